#pragma once

#include <QObject>

class ScreenNetApiInterface;

// Carries the API client from the screenshot shell to the settings dialog and its account
// flows, and drops the cached login when the shell asks.
class AccountNetworkFacade : public QObject
{
    Q_OBJECT
public:
    // `api` is not owned and may be null.
    explicit AccountNetworkFacade(ScreenNetApiInterface* api, QObject* parent = nullptr);

    ScreenNetApiInterface* api() const { return m_api; }

    // Removes the stored session (token, profile, photo and avatar cache); the login type
    // and methods, the sign-in e-mail history and the product id stay.
    void clearAccountCache();

signals:
    void accountCacheCleared();

private:
    ScreenNetApiInterface* m_api = nullptr;
};
