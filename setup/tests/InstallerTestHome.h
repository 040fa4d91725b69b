#pragma once

// A private user for the installer window tests: HOME, XDG folders, runtime and temporary
// folder inside a temporary folder, fake registry and processes, and a small package whose
// payload holds a program that notes when it is started.

#include "InstallEngine.h"
#include "InstallLock.h"

#include <platform/fake/FakeProcessControl.h>
#include <platform/fake/FakeRegistryStore.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

class InstallerTestHome
{
public:
    bool setUp()
    {
        if (!m_root.isValid())
            return false;
        m_base = QFileInfo(m_root.path()).canonicalFilePath();
        const QString home = path(QStringLiteral("home"));
        const QString runtime = path(QStringLiteral("runtime"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QDir().mkpath(path(QStringLiteral("tmp")));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DESKTOP_DIR", (home + QStringLiteral("/Desktop")).toUtf8());
        qputenv("TMPDIR", path(QStringLiteral("tmp")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        return lmScreenSetup::InstallLock::lockFilePath().startsWith(runtime) && makePayload();
    }

    // Fresh fakes for each test function.
    void reset()
    {
        registry = FakeRegistryStore();
        processes = FakeProcessControl();
        processes.ownPid = 4242;
        RegistryStore::setCurrent(&registry);
        ProcessControl::setCurrent(&processes);
        lmScreenSetup::InstallEngine::setPayloadDirectoryOverride(payload());
    }

    void tearDown()
    {
        RegistryStore::setCurrent(nullptr);
        ProcessControl::setCurrent(nullptr);
        lmScreenSetup::InstallEngine::setPayloadDirectoryOverride(QString());
    }

    QString path(const QString& relative) const { return m_base + QLatin1Char('/') + relative; }
    QString home(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? path(QStringLiteral("home")) : path(QStringLiteral("home/") + relative);
    }
    QString payload() const { return path(QStringLiteral("package/payload")); }

    static bool writeFile(const QString& file, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
    }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Every entry below `dir`, to show that a run left it as it was.
    static QStringList snapshot(const QString& dir)
    {
        QStringList entries;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(dir).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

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
