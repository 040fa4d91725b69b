#pragma once

#include "platform/AutoStartRegistration.h"

#include <QStringList>

class RegistryStore;

// Auto-start on a Linux desktop: the registry-store value beside an XDG autostart entry
// "LMKTOpalyn.desktop", which the session reads at sign-in.
class XdgAutoStartRegistration : public AutoStartRegistration
{
public:
    // A null store follows RegistryStore::current(); empty folders follow the environment
    // at each call (see userAutostartDir and systemAutostartDirs).
    explicit XdgAutoStartRegistration(RegistryStore* store = nullptr, const QString& userDir = QString(),
                                      const QStringList& systemDirs = QStringList());

    QString storedCommandLine() const override;
    QString sessionStartProgram() const override;
    bool enable(const QString& programPath) override;
    bool disable() override;

    QString desktopFilePath() const;

    // "$XDG_CONFIG_HOME/autostart"; without an absolute XDG_CONFIG_HOME, "~/.config/autostart",
    // or Qt's test-mode config folder while QStandardPaths' test mode is on.
    static QString userAutostartDir();
    // "autostart" in each absolute folder of XDG_CONFIG_DIRS (default "/etc/xdg").
    static QStringList systemAutostartDirs();
    // The desktop file that runs exactly programPath, nothing else.
    static QByteArray desktopFileFor(const QString& programPath);

private:
    RegistryStore& store() const;
    QString userDir() const;
    QStringList systemDirs() const;
    QString systemDesktopFile() const;

    RegistryStore* m_store = nullptr;
    QString m_userDir;
    QStringList m_systemDirs;
};
