#pragma once

#include "RecorderCameraLayout.h"

#include <QString>

#include <memory>

class QSettings;
class RecorderToolBarWidget;

// The user's recorder choices from one run to the next, in the per-user INI file of
// organisation "Opalyn", application "ScreenRecorder". Every call opens, reads or writes, and
// closes the file.
class RecorderPreferencesStore
{
public:
    RecorderPreferencesStore() = default;

    static std::unique_ptr<QSettings> makeSettings();
    void loadAudioSettings(RecorderToolBarWidget* toolbar) const;
    void saveAudioSettings(const RecorderToolBarWidget* toolbar) const;
    void loadCaptureSettings(RecorderToolBarWidget* toolbar) const;
    void saveCaptureSettings(const RecorderToolBarWidget* toolbar) const;
    void loadExportSettings(QString* directory, QString* suffix) const;
    void loadCameraSettings(RecorderToolBarWidget* toolbar, RecorderCameraLayout* layout) const;
    // Of the layout only the mirror flag is written; the rest comes from the tool bar.
    void saveCameraSettings(const RecorderToolBarWidget* toolbar, const RecorderCameraLayout& layout) const;

    static int normalizedVideoFileFormat(int format);
    // "webm", "mkv", "gif" or "webp"; anything else (and empty) is "webm".
    static QString normalizedExportSuffix(const QString& suffix);
};
