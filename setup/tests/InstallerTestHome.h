#pragma once

// A private user for the installer window tests: HOME, XDG folders, runtime and temporary
// folder inside a temporary folder, fake registry and processes, and a small package whose
// payload holds a program that notes when it is started.

#include "InstallEngine.h"
#include "InstallLock.h"
#include "InstallerTestFiles.h"

#include <platform/fake/FakeProcessControl.h>
#include <platform/fake/FakeRegistryStore.h>

#include <QStandardPaths>
#include <QTemporaryDir>

class InstallerTestHome : public InstallerTestFiles
{
public:
    bool setUp() { return setUpHome() && makePayload(); }

    // The folders and the environment alone, without the package.
    bool setUpHome()
    {
        if (!m_root.isValid())
            return false;
        m_base = QFileInfo(m_root.path()).canonicalFilePath();
        const QString home = path(QStringLiteral("home"));
        const QString runtime = path(QStringLiteral("runtime"));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (!QDir().mkpath(home) || !QDir().mkpath(runtime) || !QDir().mkpath(path(QStringLiteral("tmp")))
            || !QFile::setPermissions(runtime, ownerOnly))
            return false;
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DESKTOP_DIR", (home + QStringLiteral("/Desktop")).toUtf8());
        qputenv("TMPDIR", path(QStringLiteral("tmp")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        // A lock of our own: installer tests elsewhere on the machine must not meet it.
        return lmScreenSetup::InstallLock::lockFilePath().startsWith(runtime);
    }

    // Fresh fakes for each test function, the package as the engine's payload.
    void reset()
    {
        resetFakes();
        lmScreenSetup::InstallEngine::setPayloadDirectoryOverride(payload());
    }

    void resetFakes()
    {
        registry = FakeRegistryStore();
        processes = FakeProcessControl();
        processes.ownPid = 4242;
        RegistryStore::setCurrent(&registry);
        ProcessControl::setCurrent(&processes);
    }

    void tearDown()
    {
        RegistryStore::setCurrent(nullptr);
        ProcessControl::setCurrent(nullptr);
        lmScreenSetup::InstallEngine::setPayloadDirectoryOverride(QString());
    }

    // The temporary folder with its links resolved, as the engine reports paths.
    QString base() const { return m_base; }
    QString path(const QString& relative) const { return m_base + QLatin1Char('/') + relative; }
    QString home(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? path(QStringLiteral("home")) : path(QStringLiteral("home/") + relative);
    }
    QString payload() const { return path(QStringLiteral("package/payload")); }

    FakeRegistryStore registry;
    FakeProcessControl processes;

private:
    bool makePayload()
    {
        // The "program" writes a note beside itself when started.
        const QString program = payload() + QStringLiteral("/LMScreen");
        if (!writeFile(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/launched.txt\"\n"))
            return false;
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        return writeFile(payload() + QStringLiteral("/lib/data.txt"), "data");
    }

    QTemporaryDir m_root;
    QString m_base;
};
