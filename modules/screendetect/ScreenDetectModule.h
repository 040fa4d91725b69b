#pragma once

#include <memory>

class AppEventBus;
class ScreenDetectService;
class ScreenDetectServiceInterface;

// Owns the detection service and publishes its interface to the screenshot module.
class ScreenDetectModule
{
public:
    ScreenDetectModule();
    ~ScreenDetectModule();

    void start(AppEventBus* bus);
    void stop();
    ScreenDetectServiceInterface* interface() const;
    bool workersReady() const;

private:
    std::unique_ptr<ScreenDetectService> m_service;
};
