#include "CaptureExportPaths.h"

#include <corelith/TestRoots.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace {

bool isRelocatedInstallDir(const QString& installDir)
{
    if (CaptureExportPaths::isWindowsStoreInstallDir(installDir))
        return true;
    const QFileInfo info(installDir);
    return info.exists() && !info.isWritable();
}

} // namespace

const QString& CaptureExportPaths::settingsIniRelativePath()
{
    static const QString path = QStringLiteral("config/screenshot.ini");
    return path;
}

bool CaptureExportPaths::isWindowsStoreInstallDir(const QString& dir)
{
    const QString clean = QDir::fromNativeSeparators(QDir::cleanPath(dir));
    return clean.contains(QLatin1String("/WindowsApps/"), Qt::CaseInsensitive);
}

QString CaptureExportPaths::windowsStorePackageFamilyName(const QString& installDir)
{
    QString p = QDir::cleanPath(installDir);
    for (int round = 0; round < 8; ++round) {
        const QDir parent = QFileInfo(p).dir();
        if (parent.dirName().compare(QLatin1String("WindowsApps"), Qt::CaseInsensitive) == 0) {
            const QStringList parts = QFileInfo(p).fileName().split(QLatin1Char('_'));
            if (parts.size() > 1)
                return parts.first() + QLatin1Char('_') + parts.last();
            return QString();
        }
        const QString up = QDir::cleanPath(parent.absolutePath());
        if (up.isEmpty() || up == p)
            return QString();
        p = up;
    }
    return QString();
}

QString CaptureExportPaths::productWritableRootDirFor(const QString& installDir)
{
    if (!isRelocatedInstallDir(installDir))
        return installDir;

    const QString family =
        isWindowsStoreInstallDir(installDir) ? windowsStorePackageFamilyName(installDir) : QString();
    const QString generic =
        QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!family.isEmpty() && !generic.isEmpty())
        return QDir(generic).filePath(QStringLiteral("Packages/") + family + QStringLiteral("/LocalState"));

    QString root;
    const QString appLocal = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!appLocal.isEmpty() && QDir::cleanPath(appLocal) != QDir::cleanPath(generic)) {
        root = appLocal;
    } else if (!generic.isEmpty()) {
        const QString name = QCoreApplication::applicationName().trimmed();
        root = QDir(generic).filePath(name.isEmpty() ? QStringLiteral("lmScreen") : name);
    }
    return root.isEmpty() ? installDir : root;
}

QString CaptureExportPaths::productSettingsIniPath()
{
    const QString installDir = QCoreApplication::applicationDirPath();
    const QString root = productWritableRootDirFor(installDir);
    const QString configDir = QDir(root).filePath(QStringLiteral("config"));
    QDir().mkpath(configDir);
    const QString path = QDir(configDir).filePath(QStringLiteral("screenshot.ini"));

    // One-time copy of a file left beside a relocated installation.
    if (isRelocatedInstallDir(installDir) && !QFileInfo::exists(path)) {
        const QString legacy = QDir(installDir).filePath(settingsIniRelativePath());
        if (QFileInfo::exists(legacy)
            && QDir::cleanPath(legacy).compare(QDir::cleanPath(path), Qt::CaseInsensitive) != 0)
            QFile::copy(legacy, path);
    }
    return path;
}

QString screenshotSettingsPath()
{
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    if (!testRoot.isEmpty()) {
        const QString dir = testRoot + QStringLiteral("/config");
        QDir().mkpath(dir);
        return dir + QStringLiteral("/screenshot.ini");
    }
    const QString path = CaptureExportPaths::productSettingsIniPath();
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qInfo() << "[Screenshot] settings ini" << path;
    return path;
}
