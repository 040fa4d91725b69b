#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AccountNetworkFacade;
class QLabel;
class QPushButton;
class ScreenNetApiInterface;
class SettingsDialog;

// Every request of the account page: the WeChat QR sign-in and binding sessions with their
// status polls, e-mail codes, e-mail sign-in, registration, binding, unbinding and password
// reset. The state (busy marks, session ids, generations, timers) lives in the dialog; each
// reply is applied through the dialog's account methods, and only while the dialog exists.
class SettingsAccountFlows : public QObject
{
    Q_OBJECT
public:
    SettingsAccountFlows(SettingsDialog* dialog, AccountNetworkFacade* facade, ScreenNetApiInterface* api,
                         QObject* parent);

    void startWechatLoginSession();
    void pollWechatLoginStatus();
    void syncWechatLoginPolling();
    void cancelWechatLogin();
    void startWechatBindSession();
    void pollWechatBindStatus();

    void sendEmailCode(const QString& email, const QString& scene, QPushButton* button, QLabel* feedback);
    void submitEmailLogin(const QString& email, const QString& password, const QString& code, QLabel* feedback,
                          const std::function<void()>& onSuccess);
    void submitEmailRegister(const QString& email, const QString& code, const QString& password, QLabel* feedback,
                             const std::function<void()>& onSuccess);
    void submitEmailBind(const QString& email, const QString& code, QLabel* feedback,
                         const std::function<void()>& onSuccess);
    void submitEmailUnbind(const QString& email, const QString& code, QLabel* feedback,
                           const std::function<void()>& onSuccess);
    void submitPasswordReset(const QString& email, const QString& code, const QString& password, QLabel* feedback,
                             const std::function<void()>& onSuccess);

    // A QR code counts as expired at this age.
    static constexpr qint64 kQrLifetimeMs = 300000;

private:
    enum class EmailKind { Login, Register, Reset, Bind, Unbind };
    void submitEmailRequest(EmailKind kind, const QString& email, const QString& code, const QString& password,
                            QLabel* feedback, const std::function<void()>& onSuccess);
    bool qrExpired() const;

    SettingsDialog* m_dialog = nullptr;
    AccountNetworkFacade* m_facade = nullptr;
    ScreenNetApiInterface* m_api = nullptr;
};
