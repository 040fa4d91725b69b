/*
 * Posts the recorder's state, progress, result and error events on the bus, and turns the
 * controller's first frame into a PNG that progress and ready events point to. The first progress
 * event that needs the picture writes it; later ones and the ready event reuse the cached path.
 * The ready event then drops both frame and cache, and remembers the path so that the file can be
 * deleted later. Without a bus nothing is posted.
 */
#include "RecordingAnnouncer.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <platform/PrivateFiles.h>

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace {

// Longest side of a preview in pixels: a 1920x1080 frame becomes 720x405, and a smaller frame is
// enlarged to fit.
constexpr int kPreviewBox = 720;
// Prefix and suffix build the file name in writePreview() and the search pattern in
// removeStalePreviews(), so both must keep using the same pair.
const QLatin1String kPreviewPrefix("opalyn-rec-preview-");
const QLatin1String kPreviewSuffix(".png");

QString prop(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Both pointers are borrowed and may be null; the methods check them before use.
RecordingAnnouncer::RecordingAnnouncer(AppEventBus* bus, RecorderController* controller)
    : m_eventBus(bus), m_controller(controller)
{
}

void RecordingAnnouncer::publishState(RecorderController::State state, const QString& message,
                                       const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishState aborted: eventBus is null";
        return;
    }
    // An empty path means the controller's current one, or stays empty without a controller.
    const QString path = !outputPath.isEmpty() ? outputPath : m_controller ? m_controller->outputPath() : QString();
    m_eventBus->postEvent(Event(prop(RecorderTopic::StateChangedTopic),
                                {{prop(RecorderProps::State), int(state)},
                                 {prop(RecorderProps::Message), message},
                                 {prop(RecorderProps::OutputPath), path}}));
}

void RecordingAnnouncer::publishRecordingProcessing(const QString& outputPath, int percent, const QString& keptPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingProcessing aborted: eventBus is null";
        return;
    }
    // Receivers get 0 to 100 only: -5 is sent as 0 and 130 as 100, while the log line below shows
    // the raw value.
    const int clamped = percent <= 0 ? 0 : percent < 100 ? percent : 100;
    // Building this event can write the preview file. A kept recording gets an empty preview path,
    // and neither the cache nor the frame is touched for it.
    m_eventBus->postEvent(Event(prop(RecorderTopic::RecordingProcessingTopic),
                                {{prop(RecorderProps::OutputPath), outputPath},
                                 {prop(RecorderProps::Message), QStringLiteral("recording_processing")},
                                 {prop(RecorderProps::State), int(RecorderController::Stopping)},
                                 {prop(RecorderProps::ProgressPercent), clamped},
                                 {prop(RecorderProps::KeptPath), keptPath},
                                 {prop(RecorderProps::PreviewPath),
                                  keptPath.isEmpty() ? ensureRecordingPreviewPath(outputPath) : QString()}}));
    qDebug() << "[ScreenRecorder] recordingProcessing published:" << outputPath << "percent=" << percent;
}

void RecordingAnnouncer::publishRecordingReady(const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingReady aborted: eventBus is null";
        return;
    }
    // Must come before the frame is cleared, because the PNG is made from it when no cached file
    // exists. An empty result is only logged; the ready event still goes out.
    const QString preview = ensureRecordingPreviewPath(outputPath);
    if (preview.isEmpty())
        qWarning() << "[ScreenRecorder] recording preview missing first frame for:" << outputPath;
    if (m_controller)
        m_controller->clearFirstPreviewFrame();
    m_eventBus->postEvent(Event(prop(RecorderTopic::RecordingReadyTopic),
                                {{prop(RecorderProps::OutputPath), outputPath},
                                 {prop(RecorderProps::Message), QStringLiteral("recording_ready")},
                                 {prop(RecorderProps::State), int(RecorderController::Idle)},
                                 {prop(RecorderProps::PreviewPath), preview}}));
    // The cache does not record which recording it belongs to, so leaving it set would show this
    // picture for the next one.
    m_cachedPreviewPath.clear();
    // Keeps the path for removeLastPublishedPreview(); when there was no preview, the earlier path
    // is forgotten too.
    m_lastPublishedPreviewPath = preview;
}

void RecordingAnnouncer::publishError(const QString& message, const QString& outputPath, const QString& keptPath,
                                      const char* kind)
{
    if (!m_eventBus)
        return;
    // The controller is asked about the kept file only when there is a path and a controller.
    // Otherwise the suffix is empty and the run-only flag false, though the path itself is still
    // sent. A null kind is reported as RecordingFailed.
    const bool kept = !keptPath.isEmpty() && m_controller;
    m_eventBus->postEvent(
        Event(prop(RecorderTopic::ErrorTopic),
              {{prop(RecorderProps::State), int(RecorderController::Idle)},
               {prop(RecorderProps::Message), message},
               {prop(RecorderProps::OutputPath), outputPath},
               {prop(RecorderProps::KeptPath), keptPath},
               {prop(RecorderProps::KeptSuffix), kept ? m_controller->keptRecordingSuffix(keptPath) : QString()},
               {prop(RecorderProps::KeptForRunOnly), kept && m_controller->keptRecordingLastsOnlyWhileRunning(keptPath)},
               {prop(RecorderProps::ErrorKind), QString::fromLatin1(kind ? kind : RecorderErrorKind::RecordingFailed)}}));
}

void RecordingAnnouncer::publishAlreadyRunning()
{
    if (m_eventBus)
        m_eventBus->postEvent(Event(prop(RecorderTopic::AlreadyRunningTopic)));
    else
        qWarning() << "[ScreenRecorder] StartRequest already recording but eventBus is null";
}

QString RecordingAnnouncer::previewDirectory()
{
    // A folder of the program's own: a link or another user's folder in its place is refused.
    return PrivateFiles::folder(PrivateFiles::Place::Previews);
}

QString RecordingAnnouncer::ensureRecordingPreviewPath(const QString& outputPath)
{
    // The file is checked as well as the path, since it may have been deleted meanwhile; it is
    // then written again if the controller still holds the frame.
    if (!m_cachedPreviewPath.isEmpty() && QFileInfo::exists(m_cachedPreviewPath))
        return m_cachedPreviewPath;
    if (!m_controller || m_controller->firstPreviewFrame().isNull())
        return QString();
    const QString path = writePreview(m_controller->firstPreviewFrame(), outputPath);
    if (path.isEmpty())
        return QString();
    // Only a successful write is cached, so after a failure the next call tries again.
    m_cachedPreviewPath = path;
    return path;
}

QString RecordingAnnouncer::writePreview(const QImage& frame, const QString& outputPath)
{
    // Only the last suffix is dropped: "clip.v2.mp4" gives "opalyn-rec-preview-clip.v2.png".
    // Recordings with the same base name share one preview name, and the later one replaces the
    // earlier.
    QString base = QFileInfo(outputPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("recording");
    const QString name = kPreviewPrefix + base + kPreviewSuffix;
    const QImage scaled = frame.scaled(kPreviewBox, kPreviewBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString dir = previewDirectory();
    // The PNG is encoded in memory first, so its full size is known and a short write to disk can
    // be detected.
    QByteArray png;
    QBuffer buffer(&png);
    QString path;
    if (!dir.isEmpty() && buffer.open(QIODevice::WriteOnly) && scaled.save(&buffer, "PNG")) {
        // Written whole under a new name, then put in place of an earlier preview of ours only.
        QFile part;
        const QString partPath = PrivateFiles::createUniqueFile(part, dir, QStringLiteral(".") + name + QLatin1Char('.'),
                                                                QLatin1String(PrivateFiles::kPartSuffix));
        if (!partPath.isEmpty()) {
            const QString partName = QFileInfo(partPath).fileName();
            const bool written = part.write(png) == png.size();
            // Closed before the rename, so that buffered bytes are flushed and no open handle
            // blocks the move.
            part.close();
            // The path is set only after the rename succeeds; otherwise the part file is removed
            // and the empty result tells the caller that there is no preview.
            if (written && PrivateFiles::renameOwnedFile(dir, partName, name))
                path = QDir(dir).filePath(name);
            else
                PrivateFiles::removeOwnedFile(dir, partName);
        }
    }
    if (path.isEmpty())
        qWarning() << "[ScreenRecorder] recording preview save failed:" << QDir(dir).filePath(name);
    else
        qDebug() << "[ScreenRecorder] recording preview saved:" << path << scaled.size();
    return path;
}

void RecordingAnnouncer::removeStalePreviews()
{
    // The toast has long read a preview an hour old; without this one image per recording stays.
    const QString folder = previewDirectory();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Age is counted from the last modification: at 10:00, files last written before 9:00 go.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& name : PrivateFiles::ownedEntries(folder, {kPreviewPrefix + QLatin1Char('*') + kPreviewSuffix},
                                                          PrivateFiles::Kind::File)) {
        if (QFileInfo(dir.filePath(name)).lastModified() < limit)
            PrivateFiles::removeOwnedFile(folder, name);
    }
    // What a killed save left.
    PrivateFiles::removeLeftovers(PrivateFiles::Place::Previews);
}

// Forgets the frame and the cached path without announcing anything, so the next recording starts
// with its own picture. A PNG already written stays on disk.
void RecordingAnnouncer::clearRecordingPreviewCache()
{
    m_cachedPreviewPath.clear();
    if (m_controller)
        m_controller->clearFirstPreviewFrame();
}

void RecordingAnnouncer::removeLastPublishedPreview()
{
    if (m_lastPublishedPreviewPath.isEmpty())
        return;
    const QString folder = previewDirectory();
    const QFileInfo preview(m_lastPublishedPreviewPath);
    // Deletes only a file lying directly in the preview folder, whatever path was remembered.
    if (!folder.isEmpty() && preview.absolutePath() == folder)
        PrivateFiles::removeOwnedFile(folder, preview.fileName());
    // Forgotten even when nothing was deleted, so a second call does nothing.
    m_lastPublishedPreviewPath.clear();
}
