/*
 * Forwards hotkey requests to one platform part and drives its upkeep from two sources: a
 * repeating timer started in the constructor, and application signals connected right after it.
 * Instance methods accept a null platform part and then answer false or an empty list. The static
 * queries use no instance, so they can be asked without a service object.
 */
#include "WindowAdminHotkey.h"

#include "CaptureExportPaths.h"
#include "WindowAdminHotkeyFullscreenGuard.h"
#include "WindowAdminHotkey_x11.h"

#include <platform/SettingsFile.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kUpkeepIntervalMs = 400;
}

WindowAdminHotkey::Private::~Private() = default;

void WindowAdminHotkey::Private::syncOsRegistration() {}

// Falls back on the virtual sync, so a platform part that overrides only syncOsRegistration still
// reacts to activation and screen changes.
void WindowAdminHotkey::Private::forceOsReregister()
{
    syncOsRegistration();
}

QStringList WindowAdminHotkey::Private::keysHeldElsewhere() const
{
    return {};
}

QStringList WindowAdminHotkey::Private::keysNotOnKeyboard() const
{
    return {};
}

WindowAdminHotkey* WindowAdminHotkey::install(QCoreApplication* app)
{
    return new WindowAdminHotkey(app);
}

// The factory's raw pointer is owned by the unique_ptr from here on.
WindowAdminHotkey::WindowAdminHotkey(QObject* parent)
    : WindowAdminHotkey(std::unique_ptr<Private>(createWindowAdminHotkeyPrivate()), parent)
{
}

WindowAdminHotkey::WindowAdminHotkey(std::unique_ptr<Private> platformPart, QObject* parent)
    : QObject(parent), m_platform(std::move(platformPart))
{
    m_upkeepTimer = new QTimer(this);
    m_upkeepTimer->setInterval(kUpkeepIntervalMs);
    m_upkeepTimer->setTimerType(Qt::PreciseTimer);
    m_upkeepTimer->setSingleShot(false);
    connect(m_upkeepTimer, &QTimer::timeout, this, [this] {
        if (m_platform)
            m_platform->syncOsRegistration();
    });
    m_upkeepTimer->start();
    connectApplication();
}

// The body runs before m_platform is destroyed, so the platform part can still drop its
// registrations through the virtual call.
WindowAdminHotkey::~WindowAdminHotkey()
{
    if (m_platform)
        m_platform->clearAll();
}

void WindowAdminHotkey::connectApplication()
{
    // The cast gives null without a GUI application, and then only the timer does upkeep. This is
    // tried once, so the QGuiApplication must exist before the service.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const auto reregister = [this] {
        if (m_platform)
            m_platform->forceOsReregister();
    };
    // Only becoming active counts; a change to inactive or hidden leaves the registrations alone.
    connect(app, &QGuiApplication::applicationStateChanged, this, [reregister](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reregister();
    });
    // The lambda takes no arguments, so Qt drops the QScreen pointer these signals carry.
    connect(app, &QGuiApplication::primaryScreenChanged, this, reregister);
    connect(app, &QGuiApplication::screenAdded, this, reregister);
    connect(app, &QGuiApplication::screenRemoved, this, reregister);
}

bool WindowAdminHotkey::registerHotkey(const QString& keyText, std::function<void()> callback)
{
    return m_platform ? m_platform->registerHotkey(keyText, std::move(callback)) : false;
}

void WindowAdminHotkey::clearAll()
{
    if (m_platform)
        m_platform->clearAll();
}

QStringList WindowAdminHotkey::keysHeldElsewhere() const
{
    return m_platform ? m_platform->keysHeldElsewhere() : QStringList();
}

QStringList WindowAdminHotkey::keysNotOnKeyboard() const
{
    return m_platform ? m_platform->keysNotOnKeyboard() : QStringList();
}

bool WindowAdminHotkey::canRegister(const QString& keyText)
{
    // Required by resolveHotkey but discarded; only its success matters here.
    quint32 modifiers = 0;
    quint32 keysym = 0;
    return resolveHotkey(keyText, modifiers, keysym);
}

bool WindowAdminHotkey::hasHotkeyModifier(const QString& keyText)
{
    return hotkeyHasModifier(keyText);
}

bool WindowAdminHotkey::isOnKeyboard(const QString& keyText)
{
    return isWindowAdminHotkeyOnKeyboardX11(keyText);
}

bool WindowAdminHotkey::isShortcutAvailable(const QString& keyText)
{
    return isWindowAdminHotkeyAvailableX11(keyText);
}

bool WindowAdminHotkey::shouldSuppressForFullscreenGame()
{
    // The setting defaults to off and is tested first, so the foreground window is examined only
    // for users who turned it on.
    const SettingsFile settings(screenshotSettingsPath());
    if (!settings.value(QStringLiteral("shortcutActions/disableInFullscreen"), false).toBool())
        return false;
    return isForegroundFullscreenApplication();
}
