#include "RecordingAnnouncer.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace {

constexpr int kPreviewBox = 720;

QString prop(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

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
    const QString path = !outputPath.isEmpty() ? outputPath : m_controller ? m_controller->outputPath() : QString();
    m_eventBus->postEvent(Event(prop(RecorderTopic::StateChangedTopic),
                                {{prop(RecorderProps::State), int(state)},
                                 {prop(RecorderProps::Message), message},
                                 {prop(RecorderProps::OutputPath), path}}));
}

void RecordingAnnouncer::publishRecordingProcessing(const QString& outputPath, int percent)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingProcessing aborted: eventBus is null";
        return;
    }
    const int clamped = percent <= 0 ? 0 : percent < 100 ? percent : 100;
    m_eventBus->postEvent(Event(prop(RecorderTopic::RecordingProcessingTopic),
                                {{prop(RecorderProps::OutputPath), outputPath},
                                 {prop(RecorderProps::Message), QStringLiteral("recording_processing")},
                                 {prop(RecorderProps::State), int(RecorderController::Stopping)},
                                 {prop(RecorderProps::ProgressPercent), clamped},
                                 {prop(RecorderProps::PreviewPath), ensureRecordingPreviewPath(outputPath)}}));
    qDebug() << "[ScreenRecorder] recordingProcessing published:" << outputPath << "percent=" << percent;
}

void RecordingAnnouncer::publishRecordingReady(const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingReady aborted: eventBus is null";
        return;
    }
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
    m_cachedPreviewPath.clear();
    m_lastPublishedPreviewPath = preview;
}

void RecordingAnnouncer::publishError(const QString& message, const QString& outputPath, const QString& keptPath,
                                      const char* kind)
{
    if (!m_eventBus)
        return;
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
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache/LMScreen"));
    const QString dir = QDir(base).filePath(QStringLiteral("recording-previews"));
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString RecordingAnnouncer::ensureRecordingPreviewPath(const QString& outputPath)
{
    if (!m_cachedPreviewPath.isEmpty() && QFileInfo::exists(m_cachedPreviewPath))
        return m_cachedPreviewPath;
    if (!m_controller || m_controller->firstPreviewFrame().isNull())
        return QString();
    QString base = QFileInfo(outputPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("recording");
    const QString path = QDir(previewDirectory()).filePath(QStringLiteral("opalyn-rec-preview-%1.png").arg(base));
    const QImage scaled = m_controller->firstPreviewFrame().scaled(kPreviewBox, kPreviewBox, Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation);
    if (!scaled.save(path, "PNG")) {
        qWarning() << "[ScreenRecorder] recording preview save failed:" << path;
        return QString();
    }
    m_cachedPreviewPath = path;
    qDebug() << "[ScreenRecorder] recording preview saved:" << path << scaled.size();
    return path;
}

void RecordingAnnouncer::removeStalePreviews()
{
    // The toast has long read a preview an hour old; without this one image per recording stays.
    const QDir dir(previewDirectory());
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("opalyn-rec-preview-*.png")}, QDir::Files)) {
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }
}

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
    QFile::remove(m_lastPublishedPreviewPath);
    m_lastPublishedPreviewPath.clear();
}
