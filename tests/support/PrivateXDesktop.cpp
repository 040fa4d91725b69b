#include "support/PrivateXDesktop.h"

#include <QDir>
#include <QFile>

PrivateXDesktop::PrivateXDesktop(const QString& folder, const QList<QSize>& screens)
    : m_folder(folder), m_screens(screens)
{
}

bool PrivateXDesktop::start()
{
    const QDir root(m_folder);
    for (const char* folder : {"home", "config", "data", "cache", "runtime"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder holds single-instance locks and sockets: this user's only.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    // No session bus: a tray icon takes the XEmbed road, and nothing may start a bus daemon of
    // its own for us.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                         QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-session-bus")));
    m_environment.remove(QStringLiteral("SESSION_MANAGER"));

    m_xvfb = std::make_unique<XvfbSession>(m_screens);
    m_xvfb->setChildEnvironment(m_environment);
    if (!m_xvfb->start()) {
        m_error = m_xvfb->errorString();
        return false;
    }
    m_environment.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
    return true;
}
