#include "KeptRecordings.h"

#include "KeptRecordingStore.h"
#include "RecorderPathResolver.h"

#include <platform/ScratchFolder.h>
#include <platform/UserFileWriter.h>
#include <velkit/UiLanguage.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QLatin1String kAnimFramePrefix("lmscreen-anim-frames-");

bool isAnimated(int captureMode)
{
    return captureMode == RecorderEncodePipeline::Gif || captureMode == RecorderEncodePipeline::WebP;
}

} // namespace

KeptRecordings::KeptRecordings(RecorderEncodePipeline* pipeline)
    : m_encodePipeline(pipeline)
{
}

void KeptRecordings::keep(const QString& path, Recording kept)
{
    qInfo() << "[ScreenRecorder] recording kept after a failed export:" << path;
    // Kept beyond this process (Quit, a crash): the frames stay when their owner goes, and a note
    // says what they are.
    KeptRecordingStore::remove(kept.note);
    if (kept.frames)
        kept.frames->setAutoRemove(false);
    KeptRecordingStore::Entry entry;
    entry.captureMode = kept.captureMode;
    entry.frameRate = kept.frameRate;
    entry.videoFileFormat = kept.videoFileFormat;
    entry.keptPath = path;
    entry.framesFolder = kept.frames ? kept.frames->path() : QString();
    entry.file = kept.file;
    kept.note = KeptRecordingStore::write(entry);
    if (kept.note.isEmpty())
        qWarning() << "[ScreenRecorder] kept recording not noted; it lasts only while the program runs:" << path;
    m_recordings[path] = std::move(kept);
}

bool KeptRecordings::contains(const QString& keptPath) const
{
    return m_recordings.count(keptPath) > 0;
}

QStringList KeptRecordings::paths() const
{
    QStringList paths;
    for (const auto& entry : m_recordings)
        paths << entry.first;
    return paths;
}

QString KeptRecordings::suffix(const QString& keptPath) const
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end())
        return {};
    return RecorderPathResolver::fileExtensionFor(it->second.captureMode, it->second.videoFileFormat);
}

bool KeptRecordings::exportTo(const QString& keptPath, const QString& targetPath, const Completion& completion)
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end() || targetPath.isEmpty())
        return false;
    if (m_exportRunning) {
        qWarning() << "[ScreenRecorder] a kept recording is being saved already; this one waits:" << keptPath;
        return false;
    }
    m_exportRunning = true;
    // Handed to the export; it comes back with the outcome when this export fails too.
    Recording kept = std::move(it->second);
    m_recordings.erase(it);
    std::shared_ptr<QTemporaryDir> frames = std::move(kept.frames);
    kept.frames.reset();
    // Saved, the frames go; a failed save hands them back and they are kept again.
    if (frames)
        frames->setAutoRemove(true);
    const auto done = [completion, kept](const RecorderEncodePipeline::ExportOutcome& outcome) {
        completion(outcome, kept);
    };
    if (isAnimated(kept.captureMode))
        m_encodePipeline->beginKeptFramesExportAsync(kept.captureMode, kept.frameRate, kept.videoFileFormat, targetPath,
                                                     std::move(frames), done);
    else
        m_encodePipeline->beginKeptFileMoveAsync(kept.file, targetPath, done);
    return true;
}

void KeptRecordings::discard(const QString& keptPath)
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end())
        return;
    // The frames' folder goes with its last owner; a video file only when it is still a file of
    // its own.
    const QFileInfo file(it->second.file);
    if (!it->second.file.isEmpty() && file.isFile() && !file.isSymLink())
        QFile::remove(it->second.file);
    if (it->second.frames)
        it->second.frames->setAutoRemove(true);
    KeptRecordingStore::remove(it->second.note);
    m_recordings.erase(it);
    qInfo() << "[ScreenRecorder] kept recording discarded:" << keptPath;
}

QStringList KeptRecordings::restore()
{
    QStringList restored;
    for (const KeptRecordingStore::Entry& entry : KeptRecordingStore::load()) {
        if (m_recordings.count(entry.keptPath) > 0)
            continue;
        Recording kept;
        kept.captureMode = entry.captureMode;
        kept.frameRate = entry.frameRate;
        kept.videoFileFormat = entry.videoFileFormat;
        kept.note = entry.note;
        if (!entry.framesFolder.isEmpty()) {
            kept.frames = KeptRecordingStore::adoptFrames(entry.framesFolder, frameFolderTemplate());
            if (!kept.frames)
                continue;
        } else {
            kept.file = entry.file;
        }
        keep(entry.keptPath, std::move(kept));
        restored << entry.keptPath;
    }
    return restored;
}

KeptRecordings::Settled KeptRecordings::settle(const RecorderEncodePipeline::ExportOutcome& outcome, Recording retried)
{
    Settled settled;
    if (outcome.ok) {
        KeptRecordingStore::remove(retried.note);
        settled.saved = true;
        settled.path = outcome.outputPath;
        return settled;
    }
    const int captureMode = retried.captureMode;
    // What could not be made into a file waits, under the path it was meant for, for the
    // user's next choice.
    const bool keepIt = outcome.frames || (!retried.file.isEmpty() && QFileInfo::exists(retried.file));
    if (!keepIt) {
        settled.message = exportFailureText(captureMode, outcome.failure, outcome.outputPath);
        return settled;
    }
    if (outcome.frames)
        retried.frames = outcome.frames;
    keep(outcome.outputPath, retried);
    settled.message = outcome.writerFailure != 0
                          ? failureText(captureMode, outcome.writerFailure, outcome.outputPath)
                          : exportFailureText(captureMode, outcome.failure, outcome.outputPath);
    settled.keptPath = outcome.outputPath;
    return settled;
}

QString KeptRecordings::exportFailureText(int captureMode, int failure, const QString& outputPath)
{
    const QString format = captureMode == RecorderEncodePipeline::WebP ? QStringLiteral("WebP") : QStringLiteral("GIF");
    switch (failure) {
    case RecorderEncodePipeline::NoFrames:
        return UiLanguage::tr("ui.animNoFrames").arg(format);
    case RecorderEncodePipeline::WriteFailed:
        return UiLanguage::tr("ui.animExportDiskFailed").arg(format, QDir::toNativeSeparators(outputPath));
    default:
        return UiLanguage::tr("ui.animExportFailed").arg(format);
    }
}

QString KeptRecordings::failureText(int captureMode, int writerFailure, const QString& outputPath)
{
    const QString what = captureMode == RecorderEncodePipeline::WebP ? QStringLiteral("WebP")
                         : captureMode == RecorderEncodePipeline::Gif ? QStringLiteral("GIF")
                                                                      : QFileInfo(outputPath).suffix().toUpper();
    const QFileInfo target(outputPath);
    return UiLanguage::tr("ui.recordExportKept")
        .arg(what, QDir::toNativeSeparators(target.absolutePath()),
             UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::Failure(writerFailure))));
}

QString KeptRecordings::frameFolderTemplate()
{
    // The frames stay private: another user could otherwise read them or plant a link in their place.
    const QString folder = ScratchFolder::path();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(kAnimFramePrefix + QString::number(QCoreApplication::applicationPid())
                                 + QStringLiteral("-XXXXXX"));
}

int KeptRecordings::removeStaleFrameFolders()
{
    int removed = 0;
    // The shared temporary folder too: earlier versions kept the frames there.
    QStringList parents{QDir::tempPath()};
    if (const QString scratch = ScratchFolder::path(); !scratch.isEmpty())
        parents.prepend(scratch);
    // Frames of a kept recording wait for the user, whichever process kept them.
    const QStringList kept = KeptRecordingStore::keptFrameFolderNames();
    for (const QString& parent : parents) {
        const QStringList folders = QDir(parent).entryList({kAnimFramePrefix + QLatin1Char('*')},
                                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& name : folders) {
            bool ok = false;
            const qint64 pid = name.mid(kAnimFramePrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
            // Another running instance (a test, a second user session) keeps its folder.
            if (!ok || pid == QCoreApplication::applicationPid() || QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
                continue;
            if (kept.contains(name))
                continue;
            // Only a real folder of this user goes; a link or another user's folder stays untouched.
            if (ScratchFolder::removeOwnedFolder(parent, name)) {
                ++removed;
                qInfo() << "[ScreenRecorder] removed frames left by an earlier run:" << QDir(parent).filePath(name);
            } else {
                qWarning() << "[ScreenRecorder] left alone (a link, not ours, or not removable):"
                           << QDir(parent).filePath(name);
            }
        }
    }
    return removed;
}
