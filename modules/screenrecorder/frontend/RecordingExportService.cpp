#include "RecordingExportService.h"

#include "RecorderPathResolver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

RecordingExportService::CiAutoSaveResult RecordingExportService::performCiAutoSave(const QString& stagingPath,
                                                                                   int captureMode,
                                                                                   int videoFileFormat) const
{
    CiAutoSaveResult result;
    result.handled = true;
    const QString target = RecorderPathResolver::resolveDefaultExportPath(captureMode, videoFileFormat);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (moveRecordingToPath(stagingPath, target)) {
        removeStagingFile(stagingPath);
        result.saved = true;
        result.savedPath = target;
        return result;
    }
    qWarning() << "[ScreenRecorder] CI auto-save failed:" << stagingPath << "->" << target;
    removeStagingFile(stagingPath);
    return result;
}

bool RecordingExportService::moveRecordingToPath(const QString& from, const QString& to) const
{
    if (from.isEmpty() || to.isEmpty()) {
        qWarning() << "[ScreenRecorder] moveRecordingToPath aborted: empty path, from:" << from << "to:" << to;
        return false;
    }
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        qWarning() << "[ScreenRecorder] failed to overwrite existing file:" << to;
        return false;
    }
    if (QFile::rename(from, to))
        return true;
    if (QFile::copy(from, to)) {
        if (!QFile::remove(from))
            qWarning() << "[ScreenRecorder] copied but failed to remove staging source:" << from;
        return true;
    }
    qWarning() << "[ScreenRecorder] copy failed:" << from << "->" << to;
    return false;
}

void RecordingExportService::removeStagingFile(const QString& path) const
{
    if (!RecorderPathResolver::isStagingPath(path))
        return;
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qWarning() << "[ScreenRecorder] failed to remove staging file:" << path;
}
