#pragma once

#include "RecorderController.h"

#include <QString>

class AppEventBus;
class QImage;

// What the recorder tells the rest of the program on the bus: its states, the progress of a
// recording being finished, the finished file with its preview picture, and errors. The
// preview pictures live in a private cache folder.
class RecordingAnnouncer
{
public:
    RecordingAnnouncer(AppEventBus* bus, RecorderController* controller);

    void detachBus() { m_eventBus = nullptr; }
    bool hasBus() const { return m_eventBus != nullptr; }

    void publishState(RecorderController::State state, const QString& message, const QString& outputPath);
    // keptPath: a kept recording is being finished (its card, not a new recording's).
    void publishRecordingProcessing(const QString& outputPath, int percent, const QString& keptPath = QString());
    void publishRecordingReady(const QString& outputPath);
    // keptPath: the recording waits to be saved elsewhere or discarded (its file type and whether
    // it outlasts the program go with it); kind: a RecorderErrorKind, what the card is about.
    void publishError(const QString& message, const QString& outputPath, const QString& keptPath = QString(),
                      const char* kind = nullptr);
    void publishAlreadyRunning();

    QString ensureRecordingPreviewPath(const QString& outputPath);
    void clearRecordingPreviewCache();
    // The last toast has its picture by the time the next recording starts.
    void removeLastPublishedPreview();
    static void removeStalePreviews();
    // The private folder of the preview images (0700), never a shared temporary folder; empty
    // when refused.
    static QString previewDirectory();

    // Writes the preview picture of the recording `outputPath` (`frame` scaled into 720 x 720)
    // whole into the preview folder, in place of an earlier one of ours; its path, or empty.
    static QString writePreview(const QImage& frame, const QString& outputPath);

private:

    AppEventBus* m_eventBus = nullptr;
    RecorderController* m_controller = nullptr;
    QString m_cachedPreviewPath;
    QString m_lastPublishedPreviewPath;
};
