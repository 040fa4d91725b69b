// Bus events, the notification toast and the file actions of the window administrator.

#include "FakeHotkeyPart.h"
#include "GraphicsScene.h"
#include "RecordingReadyToast.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaRectItem.h"
#include "WindowAdmin.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the first visible top-level widget of type T, or null. The visibility check skips dialogs
// that are closed but not yet deleted, so null also serves as "the question is gone".
template <typename T>
T* findTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Picks the dialog by object name and visibility, so a hidden one left from an earlier step is not
// mistaken for the open one. Null means no such dialog is showing, which some tests assert.
QFileDialog* saveDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("screenshotNonModalFileDialog") && widget->isVisible())
            return qobject_cast<QFileDialog*>(widget);
    }
    return nullptr;
}

// The picture format follows from the suffix of the path, as QImage::save is given none.
void writeImage(const QString& path, Qt::GlobalColor colour = Qt::red)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// WriteOnly truncates, so data rows can write the same name again. The file is closed when the
// helper returns, and the bytes are then there for whoever opens the path next.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as an empty array, so comparing it with expected content
// fails instead of stopping the helper.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Posted repeatedly with one path to move the progress of that recording; a different path counts
// as a different recording, which the dismissal rows rely on.
Event processing(const QString& path, int percent)
{
    return Event(RecorderTopic::RecordingProcessingTopic,
                 {{"outputPath", path}, {"progressPercent", percent}, {"previewPath", QString()}, {"state", 4}});
}

Event ready(const QString& path)
{
    return Event(RecorderTopic::RecordingReadyTopic, {{"outputPath", path}, {"previewPath", QString()}, {"state", 0}});
}

} // namespace

// Tests that need a window administrator build their own bus and WindowAdmin, the bus first so
// that it outlives the object using it. They drive it through bus events, the capture scene's
// signal or direct calls, and read the outcome from the toast, open dialogs, lastFilePath() and
// folder listings. The save-as copy functions are static and are also tested without an instance.
// Application root, file folder, fake hotkeys and language are shared, so a test that changes the
// language or the settings file must put it back.
class tst_WindowAdminEvents : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Not emptied between tests: a file written by one is still there for the next. Names that
    // stand for a missing file, such as gone.webm, nothing-here.png and vanished.webm, must
    // therefore not be written by any test.
    QTemporaryDir m_files;
    // A member rather than a local of initTestCase, so that it lives as long as the test object
    // and outlasts every WindowAdmin built here.
    FakeHotkeys m_hotkeys;

    // The toast pointer may be null, and a closed toast may still exist, so existence, visibility
    // and mode are checked in that order.
    bool toastShows(WindowAdmin& admin, RecordingReadyToast::Mode mode) const
    {
        RecordingReadyToast* toast = admin.recordingReadyToast();
        return toast && toast->isVisible() && toast->mode() == mode;
    }

    // A toast that was not created and one that exists but is hidden both count as no toast.
    static bool toastHidden(WindowAdmin& admin)
    {
        return !admin.recordingReadyToast() || !admin.recordingReadyToast()->isVisible();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_root.isValid() && m_files.isValid());
        // Has to be set before the first WindowAdmin is built. The settings file that
        // savedToastSaysAFallbackOnlyWhenOneHappened writes lies under this root, in a temporary
        // folder that goes away with the test object.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        m_hotkeys.install();
        // Fixes the language so the outcome does not depend on the machine's locale; the test that
        // switches languages returns to this one.
        ScreenshotLanguage::applyPreference("en");
    }

    // Runs after every test function and every data row. A file dialog left open would otherwise
    // be found by saveDialog() in the next row.
    void cleanup()
    {
        // A dialog takes its own question with it.
        QList<QPointer<QWidget>> dialogs;
        // Dialogs are gathered first and deleted afterwards, because deleting one can destroy
        // further widgets. The QPointers of those turn null, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog*>(widget))
                dialogs.append(widget);
        }
        for (const QPointer<QWidget>& dialog : dialogs)
            delete dialog.data();
    }

    void secondStartShowsTheAlreadyRunningToast()
    {
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        bus.postEvent(Event(RecorderTopic::AlreadyRunningTopic));
        // Straight after postEvent the toast must still be hidden; it may appear only once the
        // event loop has run, which the QTRY_VERIFY below allows for.
        QVERIFY2(toastHidden(admin), "shown inside the bus callback");
        QTRY_VERIFY(toastShows(admin, RecordingReadyToast::AppAlreadyRunning));
    }

    void busEventsChooseTheToast_data()
    {
        QTest::addColumn<QStringList>("steps"); // proc:<name>:<percent>, ready:<name>, dismiss, copied
        QTest::addColumn<int>("mode");          // -1: no toast visible
        QTest::addColumn<int>("progress");

        QTest::newRow("processing") << QStringList{"proc:a.webm:30"} << int(RecordingReadyToast::RecordingProcessing) << 30;
        QTest::newRow("progress updates the shown toast")
            << QStringList{"proc:a.webm:10", "proc:a.webm:55"} << int(RecordingReadyToast::RecordingProcessing) << 55;
        // The dismissal is remembered by file: the updates to 40 and 70 name the same a.webm, so
        // they must not bring the card back. The progress column is not read when the mode is -1.
        QTest::newRow("dismissed processing stays dismissed for that file")
            << QStringList{"proc:a.webm:10", "dismiss", "proc:a.webm:40", "proc:a.webm:70"} << -1 << 0;
        QTest::newRow("dismissal does not hold for another file")
            << QStringList{"proc:a.webm:10", "dismiss", "proc:b.webm:20"} << int(RecordingReadyToast::RecordingProcessing)
            << 20;
        QTest::newRow("ready after a dismissed processing toast")
            << QStringList{"proc:a.webm:10", "dismiss", "ready:a.webm"} << int(RecordingReadyToast::RecordingReady) << 0;
        // Once the recording is ready the dismissal is forgotten, so a new run on the same path
        // shows its progress again, here at 5.
        QTest::newRow("ready clears the dismissal")
            << QStringList{"proc:a.webm:10", "dismiss", "ready:a.webm", "proc:a.webm:5"}
            << int(RecordingReadyToast::RecordingProcessing) << 5;
        // busEventsChooseTheToast writes a.webm and b.webm beforehand but not this name.
        QTest::newRow("ready with a missing file is ignored") << QStringList{"ready:gone.webm"} << -1 << 0;
        QTest::newRow("progress after a screenshot notice switches back")
            << QStringList{"copied", "proc:a.webm:65"} << int(RecordingReadyToast::RecordingProcessing) << 65;
    }

    void busEventsChooseTheToast()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, mode);
        QFETCH(int, progress);
        writeBytes(m_files.filePath("a.webm"), "webm");
        writeBytes(m_files.filePath("b.webm"), "webm");

        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        for (const QString& step : steps) {
            // "proc:a.webm:30" splits into proc, a.webm and 30. The folder is added after the
            // split, so a colon in the full path does no harm.
            const QStringList parts = step.split(':');
            if (parts[0] == "proc")
                bus.postEvent(processing(m_files.filePath(parts[1]), parts[2].toInt()));
            else if (parts[0] == "ready")
                bus.postEvent(ready(m_files.filePath(parts[1])));
            else if (parts[0] == "dismiss")
                admin.recordingReadyToast()->close(); // the user closes the card
            else if (parts[0] == "copied")
                admin.showScreenshotCompletedToast("copy", QString());
            // Lets deferred work finish before the next step. "dismiss" uses the toast pointer
            // without a check, so the toast from the step before must exist by then.
            QCoreApplication::processEvents();
        }
        if (mode < 0) {
            QVERIFY(toastHidden(admin));
            return;
        }
        QVERIFY(toastShows(admin, RecordingReadyToast::Mode(mode)));
        // The bar is looked up only in this mode, as the progress column means nothing for the
        // others.
        if (mode == RecordingReadyToast::RecordingProcessing) {
            auto* bar = admin.recordingReadyToast()->findChild<QProgressBar*>("recordingReadyProgress");
            QVERIFY(bar);
            QCOMPARE(bar->value(), progress);
        }
        // The rows that end in this mode all finish with a.webm, so the name can be fixed here.
        if (mode == RecordingReadyToast::RecordingReady)
            QCOMPARE(admin.lastFilePath(), m_files.filePath("a.webm"));
    }

    void screenshotToast_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file"); // "" no path, "missing" a path without a file
        QTest::addColumn<int>("mode");     // -1: no toast
        QTest::newRow("save with a missing file") << "save" << "missing" << -1;
        QTest::newRow("save with its file") << "save" << "shot.png" << int(RecordingReadyToast::ScreenshotSaved);
        // An existing file outweighs the action: a copy that also left a file is reported as
        // saved. Without a file, "copy" and "clipboard" still get the copied card, while "save"
        // and "pin" get none.
        QTest::newRow("copy with an existing path shows saved")
            << "copy" << "shot.png" << int(RecordingReadyToast::ScreenshotSaved);
        QTest::newRow("copy without path") << "copy" << "" << int(RecordingReadyToast::ScreenshotCopied);
        QTest::newRow("clipboard without path") << "clipboard" << "" << int(RecordingReadyToast::ScreenshotCopied);
        QTest::newRow("copy with a missing file") << "copy" << "missing" << int(RecordingReadyToast::ScreenshotCopied);
        QTest::newRow("pin without path") << "pin" << "" << -1;
    }

    void screenshotToast()
    {
        QFETCH(QString, action);
        QFETCH(QString, file);
        QFETCH(int, mode);
        QString path;
        if (file == "missing")
            path = m_files.filePath("nothing-here.png");
        else if (!file.isEmpty())
            path = m_files.filePath(file);
        if (!path.isEmpty() && file != "missing")
            writeImage(path);

        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        // The capture has to be started first, because the signal emitted below belongs to the
        // scene it creates. No real selection is needed.
        admin.startCapture("tray");
        // Must be registered before the emit. It also works as a check: the test fails if the
        // warning does not come.
        if (mode < 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("screenshot toast skipped: no file for action"));
        emit admin.captureScene()->screenshotCompleted("tray", action, path);
        if (mode < 0) {
            QVERIFY(toastHidden(admin));
            QCOMPARE(admin.lastFilePath(), QString());
            return;
        }
        QVERIFY(toastShows(admin, RecordingReadyToast::Mode(mode)));
        // Only a saved screenshot becomes the last file. A copy leaves the path empty even when a
        // path was passed, as in the row with the missing file.
        QCOMPARE(admin.lastFilePath(), mode == RecordingReadyToast::ScreenshotSaved ? path : QString());
    }

    // The saved card names the file alone, unless a quick save had to put it into the factory
    // folder because the chosen folder cannot be used: then it says where the file went and why.
    // A file saved through the dialog went where the user put it, whatever the chosen folder.
    void savedToastSaysAFallbackOnlyWhenOneHappened_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("quick");     // the double-click quick save, else Save through the dialog
        QTest::addColumn<QString>("chosen"); // under a scratch folder that holds the file "blocker"
        QTest::addColumn<QString>("cause");  // translation key of the cause; "" for no note
        // Three languages times six cases give 18 rows, since the note is put together from
        // translated text.
        for (const char* language : {"en", "de", "zh_CN"}) {
            // Streams the language as the first column and returns the row, so each call below
            // adds the remaining four. A resulting tag is "de: quick save, nothing chosen".
            const auto row = [language](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", language, name) << QString::fromLatin1(language);
            };
            row("quick save, chosen folder removed") << true << "gone" << "export.folderMissing";
            // "blocker" is a plain file, so "blocker/shots" can be neither found nor created.
            // "gone" in the row above is simply absent.
            row("quick save, chosen folder below a file") << true << "blocker/shots" << "folder.cause.notFolder";
            row("quick save into the chosen folder") << true << "fine" << "";
            // The factory folder is used here too, but no chosen folder was passed over, so there
            // is nothing to explain.
            row("quick save, nothing chosen") << true << "" << "";
            row("dialog save elsewhere, chosen folder removed") << false << "gone" << "";
            row("dialog save elsewhere, chosen folder below a file") << false << "blocker/shots" << "";
        }
    }

    void savedToastSaysAFallbackOnlyWhenOneHappened()
    {
        QFETCH(QString, language);
        QFETCH(bool, quick);
        QFETCH(QString, chosen);
        QFETCH(QString, cause);
        ScreenshotLanguage::applyPreference(language);
        QTemporaryDir scratch;
        // Factory folders live in the home folder.
        const QByteArray home = qgetenv("HOME");
        // Changed before the WindowAdmin is built, so that a fallback save lands in the scratch
        // folder and not in the real home.
        qputenv("HOME", scratch.filePath("home").toUtf8());
        // QVERIFY and QCOMPARE leave the function on failure, so the restore has to hang on the
        // scope. The admin is declared later and therefore destroyed before HOME changes back.
        const auto restore = qScopeGuard([home] {
            qputenv("HOME", home);
            ScreenshotLanguage::applyPreference("en");
        });
        writeBytes(scratch.filePath("blocker"), "not a folder");
        QVERIFY(QDir(scratch.path()).mkpath("fine"));
        QVERIFY(QDir(scratch.path()).mkpath("home"));
        // An empty choice stays empty; passing it through filePath would turn it into the scratch
        // folder itself.
        const QString chosenPath = chosen.isEmpty() ? QString() : scratch.filePath(chosen);
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // out before the WindowAdmin is built.
        QSettings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat)
            .setValue("export/defaultScreenshotDirectory", chosenPath);
        // Removes the key on every way out, so later tests and rows do not inherit a folder that
        // vanishes with scratch.
        const auto unset = qScopeGuard([this] {
            QSettings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat)
                .remove("export/defaultScreenshotDirectory");
        });
        QTemporaryDir elsewhere;

        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("tray");
        GraphicsScene* scene = admin.captureScene();
        QVERIFY(scene);
        // Both ways of saving go through the selection item, so a selection must exist before
        // either is called.
        scene->applyPresetSelectionRect(QRectF(20, 20, 60, 40), false);
        QVERIFY(scene->selectionItem());
        QSignalSpy completed(scene, &GraphicsScene::screenshotCompleted);
        if (quick) {
            scene->selectionItem()->copyAndSaveToScreenshotDirectory();
        } else {
            scene->selectionItem()->handleMainToolBarSave();
            QFileDialog* dialog = nullptr;
            // The assignment sits inside the condition so that the lookup is repeated until the
            // dialog shows up.
            QTRY_VERIFY((dialog = saveDialog()) != nullptr);
            dialog->setDirectory(elsewhere.path());
            // "fileNameEdit" is the name Qt gives the input field inside its own file dialog; a
            // native dialog has no such child.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText("elsewhere.png");
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's version still runs.
            static_cast<QDialog*>(dialog)->accept();
        }
        QTRY_COMPARE(completed.count(), 1);
        // The signal carries source, action and path in that order, so index 2 is the file
        // written.
        const QString path = completed.first().at(2).toString();
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // The fallback rows are not checked for a folder here; theirs is taken from the written
        // path and must then appear in the note below.
        if (!quick)
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(elsewhere.path()).absoluteFilePath());
        else if (chosen == "fine")
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(chosenPath).absoluteFilePath());
        QVERIFY(toastShows(admin, RecordingReadyToast::ScreenshotSaved));
        // Long folder paths may wrap after a separator; the words are the same.
        QLabel* label = admin.recordingReadyToast()->findChild<QLabel*>("recordingReadyFile");
        const QString body = label->text().remove(QChar(0x200B));
        const QString name = QFileInfo(path).fileName();
        if (cause.isEmpty()) {
            QCOMPARE(body, name);
            return;
        }
        QString why = ScreenshotLanguage::trSettings(cause.toLatin1().constData());
        // This cause has a placeholder for the part of the path that is in the way: for
        // "blocker/shots" that is "blocker", not the whole chosen path.
        if (cause == "folder.cause.notFolder")
            why = why.arg(QDir::toNativeSeparators(scratch.filePath("blocker")));
        // Filled in the order actual folder, chosen folder, cause. One arg() call with three
        // strings replaces them in a single pass, so a percent sign inside a path is not taken for
        // a placeholder.
        const QString note =
            ScreenshotLanguage::trSettings("tray.savedElsewhereBody")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), QDir::toNativeSeparators(chosenPath), why);
        QCOMPARE(body, name + "\n" + note);
        // The whole note is inside the card.
        QTRY_VERIFY(label->heightForWidth(label->width()) <= label->height());
    }

    void saveAsKeepsTheType_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("typed");     // in the target folder; "same:" types into the source folder
        QTest::addColumn<QString>("written");   // expected new file, "" for none
        QTest::newRow("a.png typed b.JPG writes b.png") << "a.png" << "b.JPG" << "b.png";
        QTest::newRow("a.png typed b writes b.png") << "a.png" << "b" << "b.png";
        QTest::newRow("a.png typed b.png") << "a.png" << "b.png" << "b.png";
        QTest::newRow("clip.webm typed clip.mp4 writes clip.webm") << "clip.webm" << "clip.mp4" << "clip.webm";
        // The suffix is what follows the last dot, so archive.tar.gz counts as gz and copy.zip
        // becomes copy.gz, not copy.tar.gz.
        QTest::newRow("archive.tar.gz keeps gz") << "archive.tar.gz" << "copy.zip" << "copy.gz";
        // The typed suffix already matches when case is ignored, so it stays as typed. This row
        // and the next need a file system that tells A.PNG from a.png.
        QTest::newRow("other case is another file") << "a.png" << "same:A.PNG" << "A.PNG";
        QTest::newRow("other suffix case is another file") << "a.png" << "same:a.PNG" << "a.PNG";
        // The path resolves to the source itself, so the source must survive and no second file
        // may appear.
        QTest::newRow("same file through .. copies nothing") << "a.png" << "same:sub/../a.png" << "";
    }

    void saveAsKeepsTheType()
    {
        QFETCH(QString, source);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QTemporaryDir from;
        QTemporaryDir to;
        const QString sourcePath = from.filePath(source);
        // The content includes the source name, so a copy can be told from an empty or foreign
        // file.
        writeBytes(sourcePath, "content of " + source.toUtf8());
        const bool same = typed.startsWith("same:");
        // mid(5) drops the five characters of "same:", leaving the name to place beside the
        // source.
        const QString chosen = same ? from.filePath(typed.mid(5)) : to.filePath(typed);

        WindowAdmin::copyForSaveAs(sourcePath, chosen, QFileInfo(source).suffix().toLower());
        // The whole folder is listed, not just the expected name, so a stray file under the typed
        // suffix fails the test too.
        const QStringList targetFiles = QDir(same ? from.path() : to.path()).entryList(QDir::Files);
        if (written.isEmpty()) {
            QCOMPARE(targetFiles, QStringList{source});
        } else if (same) {
            // Both lists are sorted the same way, because entryList's own order may treat upper
            // and lower case differently.
            QStringList both{written, source};
            QStringList found = targetFiles;
            both.sort();
            found.sort();
            QCOMPARE(found, both);
            QCOMPARE(readBytes(from.filePath(written)), readBytes(sourcePath));
        } else {
            QCOMPARE(targetFiles, QStringList{written});
            QCOMPARE(readBytes(to.filePath(written)), readBytes(sourcePath));
        }
    }

    void saveAsThroughTheToastPicker()
    {
        QTemporaryDir to;
        const QString sourcePath = m_files.filePath("a.png");
        writeImage(sourcePath, Qt::blue);
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.showScreenshotCompletedToast("save", sourcePath);
        // Takes the place of a click on the card's save-as action. Asking for a copy must not
        // change which file counts as the last one.
        emit admin.recordingReadyToast()->saveAsRequested(sourcePath);
        QCOMPARE(admin.lastFilePath(), sourcePath);

        // Looked up without retrying, so the dialog has to be open by the time the signal's emit
        // returns.
        QPointer<QFileDialog> dialog = saveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), ScreenshotLanguage::trSettings("tray.recordingSaveAsTitle"));
        QCOMPARE(dialog->selectedNameFilter(), ScreenshotLanguage::saveFileNameFilter("png", true));
        dialog->setDirectory(to.path());
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("b.JPG");
        static_cast<QDialog*>(dialog.data())->accept();
        // The source is a PNG, so the typed b.JPG ends up as b.png and no file named b.JPG is
        // left.
        QCOMPARE(QDir(to.path()).entryList(QDir::Files), QStringList{"b.png"});
        QCOMPARE(readBytes(to.filePath("b.png")), readBytes(sourcePath));
    }

    // "clip.mp4" typed next to an existing "clip.webm": the copy would be clip.webm, which the
    // dialog never asked about. It is replaced only after a yes.
    void saveAsAsksBeforeReplacingTheFileTheSuffixNames_data()
    {
        QTest::addColumn<QString>("answer"); // "no", "esc" or "yes"
        QTest::newRow("no keeps the old file and the dialog") << "no";
        QTest::newRow("Esc keeps the old file and the dialog") << "esc";
        QTest::newRow("yes replaces it") << "yes";
    }

    // clip.mp4 typed for a WebM names clip.webm, which exists: the dialog asks before replacing
    // it and stays open; refused, the user is back in the dialog with the name as typed.
    void saveAsAsksBeforeReplacingTheFileTheSuffixNames()
    {
        QFETCH(QString, answer);
        QTemporaryDir to;
        const QString sourcePath = m_files.filePath("clip.webm");
        writeBytes(sourcePath, "new recording");
        writeBytes(to.filePath("clip.webm"), "older recording");
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.promptSaveAsFileCopy(sourcePath);
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = saveDialog()) != nullptr);
        dialog->setDirectory(to.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText("clip.mp4");
        static_cast<QDialog*>(dialog.data())->accept();
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = findTopLevel<QMessageBox>()) != nullptr);
        // The question must name the file that would really be replaced, clip.webm, and not the
        // typed clip.mp4.
        QVERIFY(question->text().contains(QDir::toNativeSeparators(to.filePath("clip.webm"))));
        // While the question is open nothing may have been written yet.
        QCOMPARE(readBytes(to.filePath("clip.webm")), QByteArray("older recording"));
        // The key goes to the widget that has the focus, as a real key press would; the box itself
        // is used when none has it.
        if (answer == "esc")
            QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Escape);
        else
            question->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        QTRY_VERIFY(!findTopLevel<QMessageBox>());
        // After a yes the dialog not only closes but is deleted, which the QPointer shows. After a
        // refusal the same dialog must still be visible, so name is still valid to read.
        if (answer == "yes") {
            QTRY_VERIFY(dialog.isNull());
            QCOMPARE(readBytes(to.filePath("clip.webm")), QByteArray("new recording"));
        } else {
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(name->text(), QStringLiteral("clip.mp4"));
            QCOMPARE(readBytes(to.filePath("clip.webm")), QByteArray("older recording"));
        }
        // Holds for all three answers: no clip.mp4 and no partial copy may remain beside the one
        // file.
        QCOMPARE(QDir(to.path()).entryList(QDir::Files), QStringList{"clip.webm"});
    }

    // A copy that cannot be made leaves the old file whole and says why.
    void aFailedSaveAsKeepsTheOldFileAndIsShown()
    {
        QTemporaryDir to;
        writeBytes(to.filePath("clip.webm"), "older recording");
        // The source was not written by any test, so the copy has nothing to read. The call is
        // static, so the warning must come up without a WindowAdmin.
        WindowAdmin::saveAsConfirmed(m_files.filePath("vanished.webm"), to.filePath("clip.webm"), "webm");
        QMessageBox* warning = nullptr;
        QTRY_VERIFY((warning = findTopLevel<QMessageBox>()) != nullptr);
        QCOMPARE(warning->windowTitle(), ScreenshotLanguage::trSettings("formulaOcr.saveFailed"));
        QVERIFY(warning->text().contains(QDir::toNativeSeparators(to.filePath("clip.webm"))));
        warning->close();
        QCOMPARE(readBytes(to.filePath("clip.webm")), QByteArray("older recording"));
        // A failed attempt may not leave a temporary or half-written file next to the old one.
        QCOMPARE(QDir(to.path()).entryList(QDir::Files), QStringList{"clip.webm"});
    }

    // The second column says which group of name filters is expected; gif belongs with the
    // recordings although it is an image format.
    void saveAsFilterFollowsTheKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("image");
        QTest::newRow("webp counts as an image") << "x.webp" << true;
        QTest::newRow("jpeg") << "x.jpeg" << true;
        QTest::newRow("gif counts as a recording") << "x.gif" << false;
        QTest::newRow("mkv") << "x.mkv" << false;
    }

    void saveAsFilterFollowsTheKind()
    {
        QFETCH(QString, file);
        QFETCH(bool, image);
        const QString path = m_files.filePath(file);
        // One byte of text is enough, as the kind is expected to follow from the suffix and not
        // from the content. The file must exist, or the prompt is aborted.
        writeBytes(path, "x");
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.promptSaveAsFileCopy(path);
        QFileDialog* dialog = saveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedNameFilter(),
                 ScreenshotLanguage::saveFileNameFilter(QFileInfo(file).suffix(), image));
        // The proposed name is the source's own (the picker may spell the suffix its way).
        QCOMPARE(QFileInfo(dialog->findChild<QLineEdit*>("fileNameEdit")->text()).completeBaseName(), QString("x"));
    }

    void saveAsOfAMissingFileForgetsIt()
    {
        const QString path = m_files.filePath("recording.webm");
        writeBytes(path, "x");
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        // The file has to exist at this point, since a ready event for a missing file is ignored.
        // It is removed only after its path has been taken over.
        bus.postEvent(ready(path));
        QTRY_COMPARE(admin.lastFilePath(), path);
        QFile::remove(path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("promptSaveAsFileCopy aborted: missing file"));
        // Finds the remembered path without its file, warns and forgets it, so that the second
        // click below starts from an empty path.
        admin.onTrayRecordingMessageClicked();
        QVERIFY(!saveDialog());
        QCOMPARE(admin.lastFilePath(), QString());
        admin.onTrayRecordingMessageClicked(); // nothing left to offer
        QVERIFY(!saveDialog());
    }

    void trayMessageOffersTheLastFile()
    {
        const QString path = m_files.filePath("shot.png");
        writeImage(path);
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        // Goes through the toast to fill lastFilePath(), which is the file a click on the tray
        // message then offers.
        admin.showScreenshotCompletedToast("save", path);
        admin.onTrayRecordingMessageClicked();
        QVERIFY(saveDialog());
    }

    void openFolderOfAGoneFolder()
    {
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openRecordingDirectory aborted: missing dir"));
        admin.openRecordingDirectory(m_files.filePath("gone/clip.webm"));
        // An expected message is used up by one match, so it is registered again for the second
        // call. An empty path must end in the same warning as a folder that does not exist.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openRecordingDirectory aborted: missing dir"));
        admin.openRecordingDirectory(QString());
    }
};

QTEST_MAIN(tst_WindowAdminEvents)
#include "tst_WindowAdminEvents.moc"
