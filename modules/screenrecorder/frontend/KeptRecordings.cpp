#include "KeptRecordings.h"

#include "KeptRecordingStore.h"
#include "RecorderPathResolver.h"

#include <CaptureExportPaths.h>
#include <RecorderAnimFrameWriter.h>
#include <RecorderVideoRemuxer.h>
#include <platform/DescriptorReserve.h>
#include <platform/HeldFolder.h>
#include <platform/PrivateFiles.h>
#include <platform/UserFileWriter.h>
#include <platform/WorkThread.h>
#include <velkit/UiLanguage.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace {

// What finishing a video takes at once: the file read, the file written beside it, its folder.
constexpr int kFinishDescriptors = 6;

bool isAnimated(int captureMode)
{
    return captureMode == RecorderEncodePipeline::Gif || captureMode == RecorderEncodePipeline::WebP;
}

template <typename Function>
void postToGuiThread(Function function)
{
    if (QObject* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

// Whether the note at `note` still names a recording the next start offers.
bool noteStillNamesIt(const QString& note)
{
    for (const KeptRecordingStore::Entry& entry : KeptRecordingStore::load())
        if (entry.note == note)
            return true;
    return false;
}

} // namespace

KeptRecordings::KeptRecordings(RecorderEncodePipeline* pipeline)
    : m_encodePipeline(pipeline)
{
}

KeptRecordings::~KeptRecordings()
{
    m_stopFinishing->store(true);
}

bool KeptRecordings::keep(const QString& path, Recording kept)
{
    qInfo() << "[ScreenRecorder] recording kept after a failed export:" << path;
    // Kept beyond this process (Quit, a crash): the frames stay when their owner goes, and a note
    // says what they are. The new note is written whole before the old one goes: a note that
    // cannot be written (a full cache disk) leaves the old one, which may still name it.
    if (kept.frames)
        kept.frames->setAutoRemove(false);
    kept.path = path;
    kept.unfinished = false;
    kept.missing = false;
    const QString old = kept.note;
    kept.note = writeNote(kept, false);
    kept.noted = !kept.note.isEmpty();
    if (kept.noted) {
        KeptRecordingStore::remove(old);
    } else if (!old.isEmpty() && noteStillNamesIt(old)) {
        kept.note = old;
        kept.noted = true;
    }
    if (!kept.noted)
        qWarning() << "[ScreenRecorder] kept recording not noted; it lasts only while the program runs:" << path;
    m_recordings[path] = std::move(kept);
    return m_recordings[path].noted;
}

bool KeptRecordings::lastsOnlyWhileRunning(const QString& keptPath) const
{
    const auto it = m_recordings.find(keptPath);
    return it != m_recordings.end() && !it->second.noted;
}

QString KeptRecordings::notePending(const QString& path, const Recording& recording, const QString& framesFolder)
{
    Recording pending = recording;
    pending.path = path;
    return writeNote(pending, true, framesFolder);
}

void KeptRecordings::dropNote(const QString& note)
{
    KeptRecordingStore::remove(note);
}

QString KeptRecordings::writeNote(const Recording& kept, bool pending, const QString& framesFolder)
{
    KeptRecordingStore::Entry entry;
    entry.captureMode = kept.captureMode;
    entry.frameRate = kept.frameRate;
    entry.videoFileFormat = kept.videoFileFormat;
    entry.keptPath = kept.path;
    entry.framesFolder = kept.frames ? kept.frames->path() : framesFolder;
    entry.file = kept.file;
    entry.pending = pending;
    return KeptRecordingStore::write(entry);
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
    if (it == m_recordings.end() || targetPath.isEmpty() || it->second.missing)
        return false;
    if (isBeingFinished(keptPath)) {
        qWarning() << "[ScreenRecorder] a kept recording is being finished; it is saved afterwards:" << keptPath;
        return false;
    }
    if (m_exportRunning) {
        qWarning() << "[ScreenRecorder] a kept recording is being saved already; this one waits:" << keptPath;
        return false;
    }
    m_exportRunning = true;
    // Handed to the export; it comes back with the outcome when this export fails too.
    Recording kept = std::move(it->second);
    m_recordings.erase(it);
    kept.path = keptPath;
    std::shared_ptr<HeldFolder> frames = std::move(kept.frames);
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

bool KeptRecordings::discard(const QString& keptPath)
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end())
        return true;
    if (isBeingFinished(keptPath))
        return false;
    // The frames' folder goes with its last owner; a video file only when it is still a file of
    // its own. A file that stays (a read-only folder) keeps the recording, and its note.
    const QFileInfo file(it->second.file);
    if (!it->second.file.isEmpty() && file.isFile() && !file.isSymLink() && !QFile::remove(it->second.file)) {
        qWarning() << "[ScreenRecorder] kept recording could not be removed; still kept:" << keptPath;
        return false;
    }
    if (it->second.frames)
        it->second.frames->setAutoRemove(true);
    KeptRecordingStore::remove(it->second.note);
    m_recordings.erase(it);
    qInfo() << "[ScreenRecorder] kept recording discarded:" << keptPath;
    return true;
}

bool KeptRecordings::isUnfinished(const QString& keptPath) const
{
    const auto it = m_recordings.find(keptPath);
    return it != m_recordings.end() && it->second.unfinished;
}

bool KeptRecordings::isMissing(const QString& keptPath) const
{
    const auto it = m_recordings.find(keptPath);
    return it != m_recordings.end() && it->second.missing;
}

bool KeptRecordings::lookAgain(const QString& keptPath)
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end())
        return false;
    if (!it->second.missing)
        return true;
    for (const KeptRecordingStore::Entry& entry : KeptRecordingStore::load()) {
        if (entry.note != it->second.note)
            continue;
        if (entry.missing)
            return false;
        qInfo() << "[ScreenRecorder] kept recording found again:" << keptPath;
        it->second.missing = false;
        it->second.unfinished = entry.pending;
        return true;
    }
    // Its note no longer names a file of ours (another file is there now): nothing is offered.
    qWarning() << "[ScreenRecorder] kept recording's note names nothing of ours now; forgotten:" << keptPath;
    m_recordings.erase(it);
    return false;
}

bool KeptRecordings::finishUnfinished(const QString& keptPath, const std::function<void(int)>& progress,
                                      const std::function<void(bool)>& done)
{
    const auto it = m_recordings.find(keptPath);
    if (it == m_recordings.end() || !it->second.unfinished || isBeingFinished(keptPath))
        return false;
    if (!DescriptorReserve::enoughFor(kFinishDescriptors, 0)) {
        qWarning() << "[ScreenRecorder] unfinished recording not finished now: too many open files" << keptPath;
        return false;
    }
    const QString file = it->second.file;
    const std::shared_ptr<std::atomic<bool>> stop = m_stopFinishing;
    m_finishing << keptPath;
    // The program's end does not wait for it: a stopped finishing leaves the file as it was, and
    // its note, so that the next start finishes it.
    const bool started = WorkThread::start([this, stop, file, keptPath, progress, done] {
        const auto reportProgress = [stop, progress](int percent) {
            postToGuiThread([stop, progress, percent] {
                if (!stop->load() && progress)
                    progress(percent);
            });
        };
        const bool finished = RecorderVideoRemuxer::finish(file, reportProgress, stop.get());
        postToGuiThread([this, stop, keptPath, finished, done] {
            if (stop->load())
                return;
            m_finishing.removeAll(keptPath);
            const auto kept = m_recordings.find(keptPath);
            if (kept != m_recordings.end()) {
                if (!finished)
                    qWarning() << "[ScreenRecorder] unfinished recording could not be finished; offered as it is:"
                               << keptPath;
                // Noted as it is now: finished, or offered as it is from now on.
                Recording recording = std::move(kept->second);
                keep(keptPath, std::move(recording));
            }
            if (done)
                done(finished);
        });
    });
    if (!started)
        m_finishing.removeAll(keptPath);
    return started;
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
            kept.frames = KeptRecordingStore::adoptFrames(entry.framesFolder,
                                                          frameFolderPrefix(entry.captureMode, entry.frameRate));
            if (!kept.frames)
                continue;
        } else {
            kept.file = entry.file;
            // Not there at this start (a disk not mounted yet), or killed while it recorded (its
            // frames are there, its length not yet, finished later off the GUI thread): kept under
            // its note as it stands.
            kept.missing = entry.missing;
            kept.unfinished = entry.pending && !entry.missing;
            if (kept.missing || kept.unfinished) {
                if (kept.missing)
                    qInfo() << "[ScreenRecorder] kept recording not found at this start:" << entry.keptPath;
                else
                    qInfo() << "[ScreenRecorder] recording left unfinished by an earlier run:" << entry.keptPath;
                kept.path = entry.keptPath;
                kept.noted = true;
                m_recordings[entry.keptPath] = std::move(kept);
                restored << entry.keptPath;
                continue;
            }
        }
        if (entry.pending)
            qInfo() << "[ScreenRecorder] recording left unfinished by an earlier run:" << entry.keptPath;
        keep(entry.keptPath, std::move(kept));
        restored << entry.keptPath;
    }
    return restored + restoreUnnotedFrames();
}

namespace {

bool holdsFrames(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("frame_*.jpg")}, QDir::Files).isEmpty();
}

// The pid of a frames folder's name, or -1.
qint64 framesFolderPid(const QString& name)
{
    bool ok = false;
    const qint64 pid = name.mid(KeptRecordingStore::framesFolderPrefix().size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok ? pid : -1;
}

bool processRuns(qint64 pid)
{
    return pid == QCoreApplication::applicationPid() || QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

QStringList KeptRecordings::restoreUnnotedFrames()
{
    QStringList restored;
    const QString scratch = PrivateFiles::scratchFolder();
    if (scratch.isEmpty())
        return restored;
    const QDir dir(scratch);
    const QStringList noted = KeptRecordingStore::keptFrameFolderNames();
    const QString prefix = KeptRecordingStore::framesFolderPrefix();
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                             QDir::Name)) {
        const qint64 pid = framesFolderPid(name);
        const QString folder = dir.filePath(name);
        if (pid < 0 || processRuns(pid) || noted.contains(name) || !holdsFrames(folder))
            continue;
        // "<pid>-<gif|webp><fps>-…": what the frames were meant to become.
        const QString kind = name.mid(prefix.size()).section(QLatin1Char('-'), 1, 1);
        Recording kept;
        kept.captureMode = kind.startsWith(QLatin1String("webp")) ? RecorderEncodePipeline::WebP : RecorderEncodePipeline::Gif;
        bool ok = false;
        const int fps = kind.mid(kind.startsWith(QLatin1String("webp")) ? 4 : 3).toInt(&ok);
        kept.frameRate = ok ? qBound(1, fps, 120) : 8;
        kept.frames = KeptRecordingStore::adoptFrames(folder, frameFolderPrefix(kept.captureMode, kept.frameRate));
        if (!kept.frames)
            continue;
        QString home = CaptureExportPaths::resolveRecordingDirectory(false);
        if (home.isEmpty())
            home = QDir::homePath();
        const QFileInfo first(QDir(kept.frames->path()).filePath(QStringLiteral("frame_00000.jpg")));
        const QDateTime made = first.exists() ? first.lastModified() : QFileInfo(kept.frames->path()).lastModified();
        QString path;
        // Two recordings of one second are two kept recordings.
        for (int later = 0; path.isEmpty() || m_recordings.count(path) > 0; ++later)
            path = RecorderPathResolver::uniqueRecordingPath(home, made.addSecs(later),
                                                             RecorderPathResolver::fileExtensionFor(kept.captureMode, 0));
        qInfo() << "[ScreenRecorder] frames left unfinished by an earlier run:" << folder;
        keep(path, std::move(kept));
        restored << path;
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
        KeptRecordingStore::remove(retried.note);
        settled.message = exportFailureText(captureMode, outcome.failure, outcome.outputPath);
        return settled;
    }
    if (outcome.frames)
        retried.frames = outcome.frames;
    // Known by its first name however often a save of it fails: the card names the recording,
    // never a target where no file was made.
    const QString keptPath = retried.path.isEmpty() ? outcome.outputPath : retried.path;
    const bool noted = keep(keptPath, retried);
    settled.message = outcome.writerFailure != 0
                          ? failureText(captureMode, outcome.writerFailure, outcome.outputPath)
                          : exportFailureText(captureMode, outcome.failure, outcome.outputPath);
    if (!noted)
        settled.message += QLatin1Char(' ') + UiLanguage::tr("ui.recordKeptRunOnly");
    settled.keptPath = keptPath;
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
    case RecorderEncodePipeline::TooManyFiles:
        return UiLanguage::tr("ui.recordSaveTooManyFiles")
            .arg(isAnimated(captureMode) ? format : QFileInfo(outputPath).suffix().toUpper());
    default:
        return UiLanguage::tr("ui.animExportFailed").arg(format);
    }
}

QString KeptRecordings::failureText(int captureMode, int writerFailure, const QString& outputPath)
{
    const QString what = captureMode == RecorderEncodePipeline::WebP ? QStringLiteral("WebP")
                         : captureMode == RecorderEncodePipeline::Gif ? QStringLiteral("GIF")
                                                                      : QFileInfo(outputPath).suffix().toUpper();
    return UiLanguage::tr("ui.recordExportKept")
        .arg(what, QDir::toNativeSeparators(QFileInfo(outputPath).absoluteFilePath()),
             UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::Failure(writerFailure))));
}

QString KeptRecordings::frameFolderPrefix(int captureMode, int frameRate)
{
    const QString kind = captureMode == RecorderEncodePipeline::WebP ? QStringLiteral("webp") : QStringLiteral("gif");
    return KeptRecordingStore::framesFolderPrefix() + QString::number(QCoreApplication::applicationPid())
           + QLatin1Char('-') + kind + QString::number(frameRate) + QLatin1Char('-');
}

std::unique_ptr<HeldFolder> KeptRecordings::createFrameFolder(int captureMode, int frameRate, QString* refusal)
{
    // The frames stay private: another user could otherwise read them or plant a link in their place.
    PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
    const QString scratch = PrivateFiles::scratchFolder(&why);
    std::unique_ptr<HeldFolder> frames;
    errno = 0;
    if (!scratch.isEmpty())
        frames = HeldFolder::create(scratch, frameFolderPrefix(captureMode, frameRate), &why);
    const int error = scratch.isEmpty() ? 0 : errno;
    if (frames || !refusal)
        return frames;
    // A folder that could not be made says why the system refused it (a full disk, no room for
    // another open file).
    *refusal = why == PrivateFiles::Refusal::CannotMake && error != 0
                   ? UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::failureFor(error)))
                   : UiLanguage::trChinese(PrivateFiles::refusalText(why));
    return frames;
}

int KeptRecordings::removeStaleFrameFolders()
{
    int removed = 0;
    // The shared temporary folder too: earlier versions kept the frames there.
    QStringList parents{QDir::tempPath()};
    const QString scratch = PrivateFiles::scratchFolder();
    if (!scratch.isEmpty())
        parents.prepend(scratch);
    // Frames of a kept recording wait for the user, whichever process kept them.
    const QStringList kept = KeptRecordingStore::keptFrameFolderNames();
    const QString prefix = KeptRecordingStore::framesFolderPrefix();
    for (const QString& parent : parents) {
        const QStringList folders = QDir(parent).entryList({prefix + QLatin1Char('*')},
                                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& name : folders) {
            const qint64 pid = framesFolderPid(name);
            // Another running instance (a test, a second user session) keeps its folder.
            if (pid < 0 || processRuns(pid) || kept.contains(name))
                continue;
            const QString folder = QDir(parent).filePath(name);
            // Frames in the private folder are a recording: they are offered, never removed unasked.
            if (parent == scratch && !QFileInfo(folder).isSymLink() && holdsFrames(folder)) {
                qInfo() << "[ScreenRecorder] frames of an earlier run left for the user:" << folder;
                continue;
            }
            // Only a real folder of this user that no running program holds goes (held by this
            // one meanwhile); a link or another user's folder stays untouched.
            const int hold = PrivateFiles::hold(folder);
            const bool gone = hold >= 0 && PrivateFiles::removeOwnedFolder(parent, name);
            if (hold >= 0)
                ::close(hold);
            if (gone) {
                ++removed;
                qInfo() << "[ScreenRecorder] removed an empty frames folder left by an earlier run:" << folder;
            } else {
                qWarning() << "[ScreenRecorder] left alone (a link, not ours, in use, or not removable):" << folder;
            }
        }
    }
    return removed;
}
