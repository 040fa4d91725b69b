/*
 * Saves a staged recording under the default export path and clears up its staging file. The
 * auto-save resolves the target from capture mode and file format, creates its folder, moves the
 * file and then cleans up whether or not the move worked. Failures go to the log and into the
 * returned values.
 */
#include "RecordingExportService.h"

#include "RecorderPathResolver.h"

#include <platform/UserFileWriter.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

RecordingExportService::CiAutoSaveResult RecordingExportService::performCiAutoSave(const QString& stagingPath,
                                                                                   int captureMode,
                                                                                   int videoFileFormat) const
{
    CiAutoSaveResult result;
    // Set before anything can fail, so `handled` says only that the save was tried; `saved` and
    // `savedPath` tell success.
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
    // A failed move also ends with the staged recording removed; the caller gets `saved` false and
    // an empty path.
    removeStagingFile(stagingPath);
    return result;
}

bool RecordingExportService::moveRecordingToPath(const QString& from, const QString& to) const
{
    if (from.isEmpty() || to.isEmpty()) {
        qWarning() << "[ScreenRecorder] moveRecordingToPath aborted: empty path, from:" << from << "to:" << to;
        return false;
    }
    // Renamed into place, or copied whole beside it first: a failure keeps the old file and the
    // staged recording.
    const UserFileWriter::Result result = UserFileWriter::move(from, to);
    if (result.ok())
        return true;
    qWarning() << "[ScreenRecorder] move failed:" << from << "->" << to << "errno" << result.systemError;
    return false;
}

void RecordingExportService::removeStagingFile(const QString& path) const
{
    if (!RecorderPathResolver::isStagingPath(path))
        return;
    // A file already gone, as after a rename, is no failure and logs nothing.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qWarning() << "[ScreenRecorder] failed to remove staging file:" << path;
}
