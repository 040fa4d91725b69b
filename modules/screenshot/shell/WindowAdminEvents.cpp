// WindowAdmin: recorder and instance events from the bus, the notification toast, Save As
// copies and opening a file's folder.

#include "WindowAdmin.h"

#include "CaptureExportPaths.h"
#include "CaptureFolderCheck.h"
#include "GraphicsScene.h"
#include "RecordingReadyToast.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <platform/SettingsFile.h>

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace {

// Toast times in milliseconds: a failure card gets the longest, 20 s, a finished file 12 s and the
// plain notices 5 s. The processing card is given none of these, as it follows the export's
// progress.
constexpr int kAlreadyRunningToastMs = 5000;
constexpr int kReadyToastMs = 12000;
constexpr int kFailedToastMs = 20000;
constexpr int kCopiedToastMs = 5000;

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// A null pixmap stands for "no preview". Callers test isNull() and show their card either way, so
// a missing or unreadable preview does not hold back a notice.
QPixmap loadPreview(const QString& previewPath)
{
    if (previewPath.trimmed().isEmpty())
        return QPixmap();
    return RecordingReadyToast::tryLoadImagePreview(previewPath);
}

// A screenshot that went to the factory folder because the chosen one cannot be used (it was
// removed, or a path below a file was stored): where it went and why. Empty when the folder
// has become usable since.
QString savedElsewhereNote(const QString& filePath, const QString& unusableFolder)
{
    // The folder is inspected again now, not taken on the caller's word, because it may have
    // changed between the save and this card.
    const CaptureFolderCheck check = CaptureFolderCheck::inspect(unusableFolder);
    if (check.usable())
        return {};
    // %1 is the folder the file really went to, %2 the chosen one and %3 the cause. One arg() call
    // fills all three in a single pass, so a folder whose name contains "%2" is not itself
    // expanded.
    return ScreenshotLanguage::trSettings("tray.savedElsewhereBody")
        .arg(QDir::toNativeSeparators(QFileInfo(filePath).absolutePath()), QDir::toNativeSeparators(check.folder),
             check.causeText());
}

} // namespace

// Makes one subscription per topic, with this object as the listener for all of them;
// handleEvent() then sorts by topic. Each call subscribes anew, so call it once until the
// subscriptions are dropped again.
void WindowAdmin::registerRecordingReadyEventSubscription()
{
    if (!m_eventBus) {
        qWarning() << "[Screenshot] registerRecordingReadyEventSubscription aborted: eventBus is null";
        return;
    }
    for (const char* topic : {RecorderTopic::RecordingReadyTopic, RecorderTopic::RecordingProcessingTopic,
                              RecorderTopic::AlreadyRunningTopic, RecorderTopic::ErrorTopic,
                              RecorderTopic::StateChangedTopic})
        m_subscriptionIds.append(m_eventBus->subscribe(this, {QString::fromLatin1(topic)}));
}

void WindowAdmin::unregisterRecordingReadyEventSubscription()
{
    // The bus removes everything registered for this listener at once, so the stored ids are not
    // needed for it and are simply cleared afterwards.
    if (m_eventBus)
        m_eventBus->unsubscribeAll(this);
    m_subscriptionIds.clear();
}

// Turns a bus event into a queued call on this object; the arguments are copied into the call, so
// `event` need not outlive this method. The targets are found by name at run time: they must stay
// Q_INVOKABLE and the Q_ARG types must match their signatures, or the call fails with only a
// runtime warning.
void WindowAdmin::handleEvent(const Event& event)
{
    // Only read and queue here: the bus callback is no place to open windows.
    const QString topic = event.getTopic();
    const auto text = [&event](const char* name) { return event.getProperty(QString::fromLatin1(name)).toString(); };
    if (topic == QLatin1String(RecorderTopic::RecordingProcessingTopic)) {
        QMetaObject::invokeMethod(this, "deliverRecordingProcessing", Qt::QueuedConnection,
                                  Q_ARG(QString, text(RecorderProps::OutputPath)),
                                  Q_ARG(int, event.getProperty(QString::fromLatin1(RecorderProps::ProgressPercent)).toInt()),
                                  Q_ARG(QString, text(RecorderProps::PreviewPath)),
                                  Q_ARG(QString, text(RecorderProps::KeptPath)));
    } else if (topic == QLatin1String(RecorderTopic::RecordingReadyTopic)) {
        QMetaObject::invokeMethod(this, "deliverRecordingReady", Qt::QueuedConnection,
                                  Q_ARG(QString, text(RecorderProps::OutputPath)),
                                  Q_ARG(QString, text(RecorderProps::PreviewPath)));
    } else if (topic == QLatin1String(RecorderTopic::AlreadyRunningTopic)) {
        QMetaObject::invokeMethod(this, "deliverAppAlreadyRunning", Qt::QueuedConnection);
    } else if (topic == QLatin1String(RecorderTopic::StateChangedTopic)) {
        deliverRecorderStateLater(event.getProperty(QString::fromLatin1(RecorderProps::State)).toInt());
    } else if (topic == QLatin1String(RecorderTopic::ErrorTopic)) {
        // An error also means that the recorder no longer runs. State 0 is queued ahead of the
        // failure card, so the Record button of an open capture is already up to date when the
        // card appears.
        deliverRecorderStateLater(0);
        QMetaObject::invokeMethod(this, "deliverRecordingFailed", Qt::QueuedConnection,
                                  Q_ARG(QString, text(RecorderProps::OutputPath)),
                                  Q_ARG(QString, text(RecorderProps::Message)),
                                  Q_ARG(QString, text(RecorderProps::KeptPath)),
                                  Q_ARG(QString, text(RecorderProps::KeptSuffix)),
                                  Q_ARG(QString, text(RecorderProps::ErrorKind)),
                                  Q_ARG(bool, event.getProperty(QString::fromLatin1(RecorderProps::KeptForRunOnly)).toBool()));
    }
}

void WindowAdmin::deliverRecorderStateLater(int state)
{
    // State changes and errors share this queued path, so states posted one after the other are
    // also applied in that order.
    QMetaObject::invokeMethod(this, "deliverRecorderState", Qt::QueuedConnection, Q_ARG(int, state));
}

void WindowAdmin::deliverRecorderState(int state)
{
    // Only 0 means idle; 1, 2 or any other value counts as running. The flag is stored even when
    // no capture is open, and an open scene is told at once.
    m_recorderRunning = state != 0;
    if (m_scene)
        m_scene->setRecorderRunning(m_recorderRunning);
}

RecordingReadyToast* WindowAdmin::recordingReadyToast() const
{
    return m_recordingReadyToast;
}

// Makes the single toast on first use and wires its buttons; later calls return at once while it
// lives. The toast has no parent, so the QPointer is what tells whether it still exists, and
// callers test it again after this call.
void WindowAdmin::ensureRecordingReadyToast()
{
    if (m_recordingReadyToast)
        return;
    auto* toast = new RecordingReadyToast(nullptr);
    m_recordingReadyToast = toast;
    connect(toast, &RecordingReadyToast::openDirectoryRequested, this, &WindowAdmin::onRecordingOpenDirectoryRequested);
    connect(toast, &RecordingReadyToast::saveAsRequested, this, &WindowAdmin::onRecordingSaveAsRequested);
    connect(toast, &RecordingReadyToast::processingDismissed, this, &WindowAdmin::onRecordingProcessingToastDismissed);
    // A lambda, because the signal carries one argument while promptSaveKeptRecording() takes a
    // second, optional one that a direct connection would not fill in.
    connect(toast, &RecordingReadyToast::keptRecordingSaveAsRequested, this,
            [this](const QString& keptPath) { promptSaveKeptRecording(keptPath); });
    connect(toast, &RecordingReadyToast::keptRecordingDiscardRequested, this,
            [this](const QString& keptPath) { postDiscardKeptRecording(keptPath); });
    // Looking again only asks the recorder. Unlike Save As and Discard it leaves the recording
    // noted here, so the tray entry and Quit's question still cover it.
    connect(toast, &RecordingReadyToast::keptRecordingLookAgainRequested, this, [this](const QString& keptPath) {
        if (m_eventBus)
            m_eventBus->postEvent(Event(QString::fromLatin1(RecorderTopic::LookAgainKeptRecordingTopic),
                                        {{QString::fromLatin1(RecorderProps::KeptPath), keptPath}}));
    });
    // Once the toast has gone, the next ensureRecordingReadyToast() makes and wires a new one.
    connect(toast, &QObject::destroyed, this, [this] { m_recordingReadyToast = nullptr; });
}

void WindowAdmin::onRecordingOpenDirectoryRequested(const QString& path)
{
    openRecordingDirectory(path);
}

void WindowAdmin::onRecordingSaveAsRequested(const QString& path)
{
    // Remembered so that a later click on the tray message offers this same file.
    m_lastFilePath = path;
    promptSaveAsFileCopy(path);
}

void WindowAdmin::onRecordingProcessingToastDismissed()
{
    // Works together with m_lastProcessingOutputPath: deliverRecordingProcessing() drops further
    // progress for that output until another output starts, or a ready or failed recording resets
    // the flag.
    m_processingToastDismissed = true;
    qDebug() << "[Screenshot] recording processing toast dismissed by user; export continues in background";
}

void WindowAdmin::onTrayRecordingMessageClicked()
{
    // Passes a copy on purpose: promptSaveAsFileCopy() takes a reference and clears m_lastFilePath
    // when the file is missing, which would otherwise empty its own argument.
    if (!m_lastFilePath.isEmpty())
        promptSaveAsFileCopy(QString(m_lastFilePath));
}

// Leaves m_lastFilePath and the processing state as they are, since this notice concerns no file.
void WindowAdmin::deliverAppAlreadyRunning()
{
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast) {
        qWarning() << "[Screenshot] deliverAppAlreadyRunning aborted: recording ready toast is null";
        return;
    }
    m_recordingReadyToast->showForAppAlreadyRunning(kAlreadyRunningToastMs);
    qInfo() << "[Screenshot] shown already-running toast";
}

// The recorder's windows and the capture scene are gone when a recording fails: this card is
// where the user learns of it, and it replaces a processing card that would otherwise stay.
void WindowAdmin::deliverRecordingFailed(const QString& outputPath, const QString& message, const QString& keptPath,
                                         const QString& keptSuffix, const QString& kind, bool keptForRunOnly)
{
    // One not found stays noted by the recorder; Quit has nothing to ask about it.
    const bool missing = kind == QLatin1String(RecorderErrorKind::KeptMissing);
    if (!keptPath.isEmpty() && !missing)
        noteKeptRecording(keptPath, keptSuffix, message, keptForRunOnly);
    // A save asked for by Quit's question failed: the program stays, and the card says why.
    m_quitAfterSaving.clear();
    // Both are reset so that a new attempt, even one writing to the same path, shows its progress
    // again although the user had closed the earlier card.
    m_processingToastDismissed = false;
    m_lastProcessingOutputPath.clear();
    // The recording was noted before this point, so the tray entry and Quit's question know of it
    // even if the card cannot be shown.
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast) {
        qWarning() << "[Screenshot] deliverRecordingFailed aborted: recording ready toast is null";
        return;
    }
    // A recording offered again failed nothing now; a failed Save As is not a failed recording.
    const RecordingReadyToast::FailureHeading heading =
        missing                                                ? RecordingReadyToast::FailureHeading::Missing
        : kind == QLatin1String(RecorderErrorKind::KeptOffered) ? RecordingReadyToast::FailureHeading::Kept
        : kind == QLatin1String(RecorderErrorKind::SaveFailed) ? RecordingReadyToast::FailureHeading::SaveFailed
                                                               : RecordingReadyToast::FailureHeading::RecordingFailed;
    // An empty or unknown kind ends up under the RecordingFailed heading. The kept path is handed
    // to the card even for a missing recording, which was not noted above.
    m_recordingReadyToast->showForRecordingFailed(outputPath, message, kFailedToastMs, keptPath, heading);
    qInfo() << "[Screenshot] recording failure shown:" << message << "kind=" << kind;
}

void WindowAdmin::deliverRecordingProcessing(const QString& outputPath, int progressPercent, const QString& previewPath,
                                             const QString& keptPath)
{
    // Example: the user closes the card for a.mp4 at 40 %. The event with 41 % for a.mp4 stops
    // here, while the first one for b.mp4 passes, becomes the last output and clears the flag.
    if (outputPath == m_lastProcessingOutputPath && m_processingToastDismissed)
        return;
    if (outputPath != m_lastProcessingOutputPath) {
        m_lastProcessingOutputPath = outputPath;
        m_processingToastDismissed = false;
    }
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast) {
        qWarning() << "[Screenshot] deliverPreviewPath aborted: recording ready toast is null";
        return;
    }
    const QPixmap preview = loadPreview(previewPath);
    RecordingReadyToast* toast = m_recordingReadyToast;
    const bool kept = !keptPath.isEmpty();
    // A card that already shows this kind of processing is updated in place. If it is hidden,
    // shows something else, or changes between a kept and an ordinary recording, it is set up
    // afresh instead.
    if (toast->isVisible() && toast->isProcessingMode() && toast->isProcessingKept() == kept) {
        toast->setProcessingProgress(progressPercent);
        // The preview may arrive after the first progress events. It is filled in once; a card
        // that already has a background keeps it.
        if (toast->backgroundPixmap().isNull() && !preview.isNull())
            toast->applyBackgroundPreview(preview);
    } else {
        toast->showForRecordingProcessing(outputPath, preview, progressPercent, kept);
    }
    qDebug() << "[Screenshot] recording processing toast percent=" << progressPercent << "path=" << outputPath
             << "previewNull=" << boolText(preview.isNull());
}

void WindowAdmin::deliverRecordingReady(const QString& outputPath, const QString& previewPath)
{
    // A path that names no existing file changes nothing: the last file stays, and a Quit waiting
    // for its save goes on waiting.
    if (outputPath.trimmed().isEmpty() || !QFileInfo::exists(outputPath)) {
        qWarning() << "[Screenshot] deliverRecordingReady ignored: invalid path" << outputPath;
        return;
    }
    m_lastFilePath = outputPath;
    // The ready card is shown even if the progress card was closed; clearing the flag lets a later
    // export to the same path report progress again.
    m_processingToastDismissed = false;
    // Compared as files, not as text, so /v/clip.mp4 and /v/./clip.mp4 match. Another recording
    // that finishes meanwhile does not set Quit going again.
    if (!m_quitAfterSaving.isEmpty() && QFileInfo(outputPath) == QFileInfo(m_quitAfterSaving)) {
        // Saved as Quit's question asked: the next kept recording is asked about, or the program ends.
        m_quitAfterSaving.clear();
        // The wait has been cleared before this call, so the same file announced a second time
        // cannot resume Quit twice.
        onQuitActionTriggered();
    }
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast)
        return;
    const QPixmap preview = loadPreview(previewPath);
    // Warns only when a preview file is there but cannot be read; a recording without a preview is
    // an ordinary case.
    if (preview.isNull() && !previewPath.trimmed().isEmpty() && QFileInfo::exists(previewPath))
        qWarning() << "[Screenshot] recording preview load failed:" << previewPath;
    m_recordingReadyToast->showForRecording(outputPath, preview, kReadyToastMs);
    qDebug() << "[Screenshot] recordingReady toast shown:" << outputPath << "previewNull=" << boolText(preview.isNull())
             << "previewPath=" << previewPath;
}

// An existing file decides first, whatever the action is called: "copy" with a valid path still
// gives the saved card. Only without a file does the action matter, and an action other than
// "copy" or "clipboard" is just logged.
void WindowAdmin::showScreenshotCompletedToast(const QString& action, const QString& path,
                                               const QString& unusableFolder)
{
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast)
        return;
    if (!path.trimmed().isEmpty() && QFileInfo::exists(path)) {
        m_lastFilePath = path;
        const QPixmap preview = loadPreview(path);
        // The note can still come back empty, when the passed-over folder turns out to be usable
        // by now.
        const QString note = unusableFolder.isEmpty() ? QString() : savedElsewhereNote(path, unusableFolder);
        m_recordingReadyToast->showForScreenshotSaved(path, preview, kReadyToastMs, note);
        qDebug() << "[Screenshot] screenshot saved toast shown:" << path << "action=" << action
                 << "previewNull=" << boolText(preview.isNull());
        return;
    }
    if (action == QLatin1String("copy") || action == QLatin1String("clipboard")) {
        // The preview is read back from the clipboard, so it shows what is there now and may be
        // null. m_lastFilePath is not touched, so the tray message goes on offering the file saved
        // before.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QPixmap preview = clipboard ? clipboard->pixmap(QClipboard::Clipboard) : QPixmap();
        m_recordingReadyToast->showForScreenshotCopied(preview, kCopiedToastMs);
        qDebug() << "[Screenshot] screenshot copied toast shown" << "previewNull=" << boolText(preview.isNull());
        return;
    }
    qWarning() << "[Screenshot] screenshot toast skipped: no file for action" << action << path;
}

void WindowAdmin::promptSaveAsRecordingCopy(const QString& path)
{
    promptSaveAsFileCopy(path);
}

// Returns before the user has chosen anything; the copy is made from the dialog's callback.
void WindowAdmin::promptSaveAsFileCopy(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        qWarning() << "[Screenshot] promptSaveAsFileCopy aborted: missing file" << path;
        // With this empty, a click on the tray message does nothing until another file is
        // announced.
        m_lastFilePath.clear();
        return;
    }
    const QFileInfo source(path);
    // Lowercased so that SHOT.PNG is found in the list below. The suffix decides both the name
    // filter and whether the screenshot or the recording folder is proposed.
    const QString suffix = source.suffix().toLower();
    static const QStringList kImageSuffixes{"png", "jpg", "bmp", "jpeg", "webp"};
    const bool image = kImageSuffixes.contains(suffix);
    const QString filter = ScreenshotLanguage::saveFileNameFilter(suffix, image);
    QString folder = image ? CaptureExportPaths::resolveScreenshotDirectory(false)
                           : CaptureExportPaths::resolveRecordingDirectory(false);
    // Without a usable configured folder, the dialog starts where the source file lies.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = source.absolutePath();
    const QString proposed = QDir(folder).filePath(source.fileName());

    // The dialog can outlive this object, so its callback checks the guard first. It also holds
    // its own copies of path and suffix, since the caller's reference may be gone by then.
    const QPointer<WindowAdmin> guard(this);
    // The first callback maps the typed name to the one that will be written, so the dialog deals
    // with the real target: "shot" becomes "shot.png" for a PNG source.
    ScreenshotNonModal::pickSaveFile(
        nullptr, ScreenshotLanguage::trSettings("tray.recordingSaveAsTitle"), proposed, filter, filter,
        [suffix](const QString& typed, const QString&) { return saveAsTarget(typed, suffix); },
        [guard, path, suffix](const QString& target, const QString&) {
            if (!guard || target.isEmpty())
                return;
            // The name is adjusted again in there, which changes nothing: its suffix already
            // matches.
            saveAsConfirmed(path, target, suffix);
        });
}

// The recorder makes the file (a GIF's frames are no file yet): it is told where, once the user
// has chosen, and answers with a ready or a failure card.
void WindowAdmin::promptSaveKeptRecording(const QString& keptPath, const std::function<void(const QString&)>& sending)
{
    // The suffix noted with the recording wins over the kept file's own, which may not be the
    // final type. If "gif" was noted, a typed "trip" becomes "trip.gif". The file's own suffix
    // serves only when nothing was noted for this path.
    const QString suffix = m_keptRecordingSuffixes.value(keptPath, QFileInfo(keptPath).suffix()).toLower();
    const QString filter = ScreenshotLanguage::saveFileNameFilter(suffix, false);
    QString folder = CaptureExportPaths::resolveRecordingDirectory(false);
    // Falls back to the home folder, not to the kept file's own folder as promptSaveAsFileCopy()
    // does, because kept recordings lie in a private scratch folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(QFileInfo(keptPath).fileName());
    const QPointer<WindowAdmin> guard(this);
    // The order matters. The bus is checked first, so `sending` is not told of a save that cannot
    // be asked for. The recording is forgotten before the request is posted; if the save fails,
    // deliverRecordingFailed() can note it again without that entry being erased afterwards.
    const auto send = [guard, keptPath, sending](const QString& target) {
        if (!guard || !guard->m_eventBus)
            return;
        if (sending)
            sending(target);
        guard->forgetKeptRecording(keptPath);
        guard->m_eventBus->postEvent(Event(QString::fromLatin1(RecorderTopic::SaveKeptRecordingTopic),
                                           {{QString::fromLatin1(RecorderProps::KeptPath), keptPath},
                                            {QString::fromLatin1(RecorderProps::OutputPath), target}}));
    };
    ScreenshotNonModal::pickSaveFile(
        nullptr, ScreenshotLanguage::trSettings("tray.recordingSaveAsTitle"), proposed, filter, filter,
        [suffix](const QString& typed, const QString&) { return saveAsTarget(typed, suffix); },
        [send](const QString& target, const QString&) {
            // No target chosen: nothing is sent, the recording stays noted, and Quit is not left
            // waiting for a save.
            if (!target.isEmpty())
                send(target);
        });
}

QString WindowAdmin::saveAsTarget(const QString& chosenPath, const QString& sourceSuffix)
{
    // The copy keeps the source's type: clip and clip.mp4 both become clip.webm for a WebM.
    const QFileInfo chosen(chosenPath);
    // An unknown source type leaves the name as typed, and case does not count: CLIP.MP4 is kept
    // for an mp4 source.
    if (sourceSuffix.isEmpty() || chosen.suffix().compare(sourceSuffix, Qt::CaseInsensitive) == 0)
        return chosenPath;
    // Only the part after the last dot is replaced: a.b.mov becomes a.b.mp4. The result is an
    // absolute path even if the chosen one was relative.
    return QDir(chosen.absolutePath()).filePath(chosen.completeBaseName() + QLatin1Char('.') + sourceSuffix);
}

void WindowAdmin::saveAsConfirmed(const QString& source, const QString& chosenPath, const QString& sourceSuffix)
{
    const QString target = saveAsTarget(chosenPath, sourceSuffix);
    QString error;
    // The target is worked out here so that the warning can name the file really meant; the empty
    // suffix keeps copyForSaveAs() from adjusting it again. Success is not announced to the user.
    if (copyForSaveAs(source, target, QString(), &error))
        return;
    ScreenshotNonModal::showWarning(nullptr, ScreenshotLanguage::trSettings("formulaOcr.saveFailed"),
                                    ScreenshotLanguage::trSettings("save.fileFailedText")
                                        .arg(QDir::toNativeSeparators(target), error));
}

// Returns true when the target holds the file afterwards, including when it is the source itself.
// On failure the cause goes to `error`, which may be null.
bool WindowAdmin::copyForSaveAs(const QString& source, const QString& chosenPath, const QString& sourceSuffix,
                                QString* error)
{
    const QString target = saveAsTarget(chosenPath, sourceSuffix);
    // The same file under another spelling (a link, "..") is not copied onto itself; names that
    // differ only in case are different files here.
    const auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        // canonicalFilePath() is empty for a file that does not exist, as with a new target; the
        // cleaned absolute path then stands in, so two missing files are not taken for the same
        // one.
        const QString resolved = info.canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
    };
    if (canonical(target) == canonical(source))
        return true;
    // Written beside the target and renamed over it only when complete: a failure (a full disk,
    // a missing folder) leaves the old file as it was.
    const UserFileWriter::Result result = UserFileWriter::copy(source, target);
    if (!result.ok()) {
        const QString why = ScreenshotLanguage::writeFailureCause(result);
        qWarning() << "[Screenshot] Save As copy failed:" << source << "->" << target << why;
        if (error)
            *error = why;
        return false;
    }
    qDebug() << "[Screenshot] Save As copy OK:" << target;
    return true;
}

void WindowAdmin::openRecordingDirectory(const QString& path)
{
    const QFileInfo info(path);
    // Accepts a file or a folder: /v/clip.mp4 opens /v. The file itself need not exist any more,
    // only its folder.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (path.isEmpty() || folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qWarning() << "[Screenshot] openRecordingDirectory aborted: missing dir" << folder;
        return;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qDebug() << "[Screenshot] opened recording directory:" << folder;
    else
        qWarning() << "[Screenshot] openRecordingDirectory failed:" << folder;
}

// Also serves a recording reported again: its suffix and message are replaced, and it moves to the
// newest place, so noting a when the order is a, b gives b, a. A later note without runOnly lifts
// the earlier mark.
void WindowAdmin::noteKeptRecording(const QString& keptPath, const QString& suffix, const QString& message,
                                    bool runOnly)
{
    if (runOnly)
        m_keptRecordingsForRunOnly.insert(keptPath);
    else
        m_keptRecordingsForRunOnly.remove(keptPath);
    m_keptRecordingSuffixes.insert(keptPath, suffix);
    m_keptRecordingMessages.insert(keptPath, message);
    m_keptRecordingOrder.removeAll(keptPath);
    m_keptRecordingOrder.append(keptPath);
    if (m_keptRecordingAction)
        m_keptRecordingAction->setVisible(true);
}

// The order list, both hashes and the run-only set must stay in step, so entries are removed only
// here. An unknown path does no harm, and the tray entry hides with the last recording.
void WindowAdmin::forgetKeptRecording(const QString& keptPath)
{
    m_keptRecordingSuffixes.remove(keptPath);
    m_keptRecordingMessages.remove(keptPath);
    m_keptRecordingsForRunOnly.remove(keptPath);
    m_keptRecordingOrder.removeAll(keptPath);
    if (m_keptRecordingAction)
        m_keptRecordingAction->setVisible(!m_keptRecordingOrder.isEmpty());
}

void WindowAdmin::postDiscardKeptRecording(const QString& keptPath)
{
    // keptPath is used again after this call, so callers must not pass a reference into
    // m_keptRecordingOrder, whose entry has just been removed.
    forgetKeptRecording(keptPath);
    if (m_eventBus)
        m_eventBus->postEvent(Event(QString::fromLatin1(RecorderTopic::DiscardKeptRecordingTopic),
                                    {{QString::fromLatin1(RecorderProps::KeptPath), keptPath}}));
}

void WindowAdmin::showKeptRecordingCard()
{
    if (m_keptRecordingOrder.isEmpty())
        return;
    // The newest is last in the order; older ones come up once this one has been saved or
    // discarded.
    const QString keptPath = m_keptRecordingOrder.last();
    ensureRecordingReadyToast();
    if (!m_recordingReadyToast) {
        qWarning() << "[Screenshot] showKeptRecordingCard aborted: recording ready toast is null";
        return;
    }
    m_recordingReadyToast->showForRecordingFailed(keptPath, m_keptRecordingMessages.value(keptPath), kFailedToastMs,
                                                  keptPath, RecordingReadyToast::FailureHeading::Kept);
    qInfo() << "[Screenshot] kept recording card shown again:" << keptPath;
}

void WindowAdmin::askAboutKeptRecordingsBeforeQuit()
{
    QStringList names;
    // One that could not be noted is not promised for later.
    for (const QString& keptPath : m_keptRecordingOrder)
        names << (m_keptRecordingsForRunOnly.contains(keptPath)
                      ? ScreenshotLanguage::trSettings("tray.quitKeptRunOnly").arg(QDir::toNativeSeparators(keptPath))
                      : QDir::toNativeSeparators(keptPath));
    // The flag goes up before the question opens and comes down as soon as it is answered,
    // whichever button was used, so Quit can ask again later.
    if (m_askingBeforeQuit)
        return;
    m_askingBeforeQuit = true;
    const QPointer<WindowAdmin> guard(this);
    qInfo() << "[Screenshot] quit asks about kept recordings:" << m_keptRecordingOrder;
    // The question does not block. Recordings can be saved, discarded or added while it is open,
    // so the callback works with the lists as they are then, not with the names shown.
    ScreenshotNonModal::ask(
        nullptr, QMessageBox::Question, ScreenshotLanguage::trSettings("tray.quitKeptTitle"),
        ScreenshotLanguage::trSettings("tray.quitKeptText").arg(names.join(QLatin1Char('\n'))),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Ignore | QMessageBox::Cancel, QMessageBox::Save,
        {{QMessageBox::Save, ScreenshotLanguage::trSettings("tray.quitKeptSave")},
         {QMessageBox::Discard, ScreenshotLanguage::trSettings("tray.recordingDiscard")},
         {QMessageBox::Ignore, ScreenshotLanguage::trSettings("tray.quitKeptLater")}},
        [guard](QMessageBox::StandardButton button) {
            if (guard)
                guard->m_askingBeforeQuit = false;
            // If the last recording was dealt with from its card meanwhile, the answer has nothing
            // to apply to and the program stays open.
            if (!guard || guard->m_keptRecordingOrder.isEmpty())
                return;
            switch (button) {
            case QMessageBox::Save: {
                // One at a time, newest first; the program ends once the last is saved.
                const QString keptPath = guard->m_keptRecordingOrder.last();
                // Only remembers the target; quitting continues from deliverRecordingReady() once
                // that file exists. If the user cancels the file dialog the callback does not run
                // and the program simply stays.
                guard->promptSaveKeptRecording(keptPath, [guard](const QString& target) {
                    if (guard)
                        guard->m_quitAfterSaving = target;
                });
                break;
            }
            case QMessageBox::Discard:
                qInfo() << "[Screenshot] quit discards kept recordings";
                // Loops over a copy, because each discard removes its entry from
                // m_keptRecordingOrder.
                for (const QString& keptPath : QStringList(guard->m_keptRecordingOrder))
                    guard->postDiscardKeptRecording(keptPath);
                // After the recorder has taken the discards (they are queued before this).
                QTimer::singleShot(0, guard, [guard] {
                    if (guard)
                        guard->quitNow();
                });
                break;
            case QMessageBox::Ignore:
                // They stay in the private scratch folder; the next start offers them again.
                qInfo() << "[Screenshot] quit keeps recordings for later";
                // Nothing is posted to the recorder here, so no recording is discarded by this
                // choice.
                guard->quitNow();
                break;
            default:
                // Cancel, or any button not handled above, leaves the recordings noted and the
                // tray entry in place.
                qInfo() << "[Screenshot] quit cancelled";
                break;
            }
        });
}
