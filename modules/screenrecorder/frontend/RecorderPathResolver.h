#pragma once

#include <QDateTime>
#include <QString>

// Where recordings are written and how they are named. Stateless; GUI thread.
class RecorderPathResolver
{
public:
    RecorderPathResolver() = delete;

    // The test modes' folder for recordings that are saved automatically at stop.
    static QString stagingDirectory();
    // True when the file sits directly in the staging folder (letter case counts).
    static bool isStagingPath(const QString& path);
    // "webp", "gif", "mkv" (video, Matroska = 2) or "webm".
    static QString fileExtensionFor(int captureMode, int videoFileFormat);
    // "OPALYN_RECORDER_SKIP_SAVE_DIALOG" or "OPALYN_RECORDER_HEADLESS_CI" set to 1.
    static bool skipSavePrompt();
    // The automatic save's destination: the movies folder (else pictures, else home).
    static QString resolveDefaultExportPath(int captureMode, int videoFileFormat);
    // Where a new recording goes when its start options carry no path: the staging folder in
    // the test modes, else the user's recording folder.
    static QString resolveStagingPath(int captureMode, int videoFileFormat);
    // The folder of resolveStagingPath, neither made nor checked.
    static QString recordingFolder();

    // "录屏_yyyyMMdd_hhmmss.<suffix>".
    static QString recordingFileName(const QDateTime& time, const QString& suffix);
    // The recording file name in `folder` for `time`, with "_1", "_2", ... before the suffix
    // when a file of that name already exists.
    static QString uniqueRecordingPath(const QString& folder, const QDateTime& time, const QString& suffix);
};
