#pragma once

#include <memory>

class ApiClient;
class ScreenNetApiInterface;

// Owns the API client and publishes it to the other modules.
class ScreenNetModule
{
public:
    ScreenNetModule();
    ~ScreenNetModule();

    void start();
    void stop();
    ScreenNetApiInterface* api() const { return m_api; }

private:
    ScreenNetApiInterface* m_api = nullptr;
    std::unique_ptr<ApiClient> m_client;
};
