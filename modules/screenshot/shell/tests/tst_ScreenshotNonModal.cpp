/*
 * Opens the message boxes, file pickers and print dialog of ScreenshotNonModal, drives them with
 * clicks, keys and closes, and checks what their callbacks report. The opening calls return at
 * once, so a test finds the dialog by its object name, holds it in a QPointer and waits for that
 * to turn null where the dialog should delete itself. Tests that cover several sorts of dialog
 * share one helper that opens a given kind and counts its answers. The interface language and the
 * descriptor reserve belong to the whole process, so tests that change them set them back for the
 * next one.
 */
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include <support/DescriptorRoom.h>
#include <support/WidgetTextFit.h>
#include <support/UiLanguageRows.h>

#include <platform/DescriptorReserve.h>
#include <velkit/UiLanguage.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Records every key that reaches it; accepts what it records so nothing travels further.
class KeyRecordingLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QList<int> keys;

protected:
    // The base class is not called, so a recorded key has no editing effect. An entry in the list
    // proves that no event filter or shortcut took the key first.
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        event->accept();
    }
};

// A dialog that counts the Esc presses its own handler sees before the default handling runs.
class EscapeCountingDialog : public QDialog
{
public:
    int escapes = 0;

protected:
    // The count comes before the base call, because QDialog answers a plain Esc by rejecting the
    // dialog.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QDialog::keyPressEvent(event);
    }
};

// With a parent, searches its children at any depth, shown or hidden. Without one, takes the first
// visible top-level widget of that name and type. Visibility matters there: a dialog closed with
// WA_DeleteOnClose lives on, hidden, until the event loop deletes it, and must not be taken for a
// new one. Returns null when nothing matches.
template <typename T>
T* openDialog(QWidget* parent, const char* objectName)
{
    if (parent)
        return parent->findChild<T*>(QString::fromLatin1(objectName));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible())
            if (auto* dialog = qobject_cast<T*>(widget))
                return dialog;
    }
    return nullptr;
}

// Through QDialog, as a button would: the file dialog's own accept is not public.
void acceptDialog(QDialog* dialog)
{
    // accept() is virtual, so the call still runs the file dialog's own version with its checks on
    // the name.
    dialog->accept();
}

enum class Kind { MessageBox, SaveFile, Directory, Print };

// Opens one dialog of the kind under `parent` and counts its callbacks.
struct OpenedDialog {
    // Null if the call opened no dialog, and null again once the dialog is deleted.
    QPointer<QDialog> dialog;
    // Shared with the callback, which holds its own copy of the pointer, so a late answer still
    // has a valid counter after this struct is copied or gone.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
};

// Each kind has a callback of its own shape, but all of them raise the same counter. The save and
// directory pickers are both QFileDialog, so the object name is what tells them apart in the
// lookup.
OpenedDialog openKind(Kind kind, QWidget* parent)
{
    OpenedDialog opened;
    auto calls = opened.calls;
    switch (kind) {
    case Kind::MessageBox:
        ScreenshotNonModal::askYesNo(parent, "Title", "Text", [calls](bool) { ++*calls; });
        opened.dialog = openDialog<QMessageBox>(parent, "screenshotNonModalMessageBox");
        break;
    case Kind::SaveFile:
        ScreenshotNonModal::pickSaveFile(parent, "Save", QDir::tempPath(), "PNG Image (*.png)", QString(),
                                         [calls](const QString&, const QString&) { ++*calls; });
        opened.dialog = openDialog<QFileDialog>(parent, "screenshotNonModalFileDialog");
        break;
    case Kind::Directory:
        ScreenshotNonModal::pickExistingDirectory(parent, "Folder", QDir::tempPath(),
                                                  [calls](const QString&) { ++*calls; });
        opened.dialog = openDialog<QFileDialog>(parent, "screenshotNonModalDirectoryDialog");
        break;
    case Kind::Print:
        ScreenshotNonModal::pickPrint(parent, [calls](QPrinter&) { ++*calls; });
        opened.dialog = openDialog<QPrintDialog>(parent, "screenshotNonModalPrintDialog");
        break;
    }
    return opened;
}

// Shared by the tests that run over all four kinds; a new kind needs a row here and a case in
// openKind().
void addKindRows()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("message box") << Kind::MessageBox;
    QTest::newRow("save file") << Kind::SaveFile;
    QTest::newRow("directory") << Kind::Directory;
    QTest::newRow("print") << Kind::Print;
}

} // namespace

// Lets a test data column carry a Kind. The macro has to stand at global scope, outside the
// unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(Kind)

class tst_ScreenshotNonModal : public QObject
{
    Q_OBJECT
private:
    // Serves as the working folder and as the starting folder of several save dialogs; it is
    // removed with the test object.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Test mode sends Qt's standard paths to separate locations, so the run does not touch the
        // user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        // The print dialog proposes a file in the working folder; keep it in a fresh one.
        QVERIFY(QDir::setCurrent(m_home.path()));
        // The titles and texts compared below are English, so each test starts from that language.
        ScreenshotLanguage::applyPreference("en");
    }

    // Runs after each test, also when a check failed and returned early. A dialog left open would
    // otherwise be found by openDialog() in the next test. topLevelWidgets() returns a list of its
    // own, so deleting while looping does not disturb it.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                delete widget;
    }

    void everyDialogOpensNonModalOnTopAndDeletesItselfOnClose_data() { addKindRows(); }
    void everyDialogOpensNonModalOnTopAndDeletesItselfOnClose()
    {
        QFETCH(Kind, kind);
        QWidget parent;
        OpenedDialog opened = openKind(kind, &parent);
        QVERIFY(opened.dialog);
        QVERIFY(opened.dialog->isVisible());
        QVERIFY(!opened.dialog->isModal());
        QCOMPARE(opened.dialog->windowModality(), Qt::NonModal);
        QVERIFY(opened.dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(opened.dialog->testAttribute(Qt::WA_DeleteOnClose));
        // The tests reach into the file dialog by the object names of Qt's own widgets, such as
        // the name field; a native dialog would have none of them.
        if (auto* fileDialog = qobject_cast<QFileDialog*>(opened.dialog.data()))
            QVERIFY(fileDialog->testOption(QFileDialog::DontUseNativeDialog));

        opened.dialog->close();
        // close() hides the dialog at once but deletes it through the event loop, so the pointer
        // needs a wait to turn null.
        QTRY_VERIFY(opened.dialog.isNull());
        // A print dialog closed without accepting reports nothing; the others report once.
        QCOMPARE(*opened.calls, kind == Kind::Print ? 0 : 1);
    }

    // The message box has no row here, because it is what appears in place of a refused dialog.
    void fileDialogsShortOfDescriptorsSayWhy_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("save file") << Kind::SaveFile;
        QTest::newRow("directory") << Kind::Directory;
        QTest::newRow("print") << Kind::Print;
    }

    // With two descriptors to spare a file dialog's window would hang the program on X11 (its
    // buffer never arrives) or its folder thread would end it: the dialog stays closed, a
    // message says why, the caller hears a cancel, and the next dialog opens once there is room.
    void fileDialogsShortOfDescriptorsSayWhy()
    {
        QFETCH(Kind, kind);
        QWidget parent;
        // The reserve is taken while descriptors are still plentiful, before the scope below cuts
        // the room down to two.
        DescriptorReserve::hold();
        OpenedDialog refused;
        // Starts at -1, so a count that was never read cannot pass for the expected 0.
        int heldWhileShown = -1;
        {
            // The shortage lasts for this scope alone. The held count has to be read inside it,
            // while the message is up; the answer and the second attempt come after it, with room
            // again.
            const DescriptorRoom room(2);
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] file dialog or save refused: too many open files");
            refused = openKind(kind, &parent);
            heldWhileShown = DescriptorReserve::held();
        }
        QVERIFY(!refused.dialog);
        // The print callback takes a printer and has no form for a cancel, so a refusal is silent
        // there; the file pickers report one cancel.
        QCOMPARE(*refused.calls, kind == Kind::Print ? 0 : 1);
        QPointer<QMessageBox> box = openDialog<QMessageBox>(&parent, "screenshotNonModalMessageBox");
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Could not open the file dialog"));
        QCOMPARE(box->text(), QStringLiteral("Too many files are open to choose or save a file. Close some windows "
                                             "or programs and try again."));
        // The reserve made room for the message and is held again once it is answered.
        QCOMPARE(heldWhileShown, 0);
        box->button(QMessageBox::Ok)->click();
        // The reserve is checked after the box is gone, when it must be back at its full size. It
        // is then released, so that later tests run without it.
        QTRY_VERIFY(box.isNull());
        QCOMPARE(DescriptorReserve::held(), DescriptorReserve::size());
        DescriptorReserve::release();

        // The same kind opens normally now, which shows that one refusal leaves nothing behind
        // that blocks the next dialog.
        OpenedDialog opened = openKind(kind, &parent);
        QVERIFY(opened.dialog);
        opened.dialog->close();
        QTRY_VERIFY(opened.dialog.isNull());
    }

    // The captions read OK and Cancel although the buttons are Yes and No underneath. Closing the
    // window counts as No, just as the No button does.
    void askYesNo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("yesCaption");
        QTest::addColumn<QString>("noCaption");
        QTest::newRow("yes") << "en" << "yes" << true << "OK" << "Cancel";
        QTest::newRow("no") << "en" << "no" << false << "OK" << "Cancel";
        QTest::newRow("title-bar close") << "en" << "close" << false << "OK" << "Cancel";
        QTest::newRow("yes, German interface") << "de" << "yes" << true << "OK" << "Abbrechen";
        QTest::newRow("no, Japanese interface") << "ja" << "no" << false << "OK" << QString::fromUtf8("キャンセル");
        QTest::newRow("yes, Chinese interface") << "zh_CN" << "yes" << true << QString::fromUtf8("确定")
                                                << QString::fromUtf8("取消");
    }

    void askYesNo()
    {
        QFETCH(QString, language);
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QFETCH(QString, yesCaption);
        QFETCH(QString, noCaption);
        // The language is set for the opening call alone. As it is English again before the
        // captions are read, they must have been fixed when the box was made, and a failed check
        // below leaves no foreign language behind.
        ScreenshotLanguage::applyPreference(language);
        QList<bool> answers;
        ScreenshotNonModal::askYesNo(nullptr, "Delete?", "Really?", [&answers](bool yes) { answers.append(yes); });
        ScreenshotLanguage::applyPreference("en");

        QPointer<QMessageBox> box = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Really?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->button(QMessageBox::Yes)->text(), yesCaption);
        QCOMPARE(box->button(QMessageBox::No)->text(), noCaption);
        // No is the default button, so a stray Enter does not confirm a question such as a
        // deletion.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->styleSheet(), ScreenshotNonModal::lightMessageBoxStyleSheet());
        // Opening the box must not answer it; the call has returned and the list is still empty.
        QVERIFY(answers.isEmpty());

        if (how == "yes")
            box->button(QMessageBox::Yes)->click();
        else if (how == "no")
            box->button(QMessageBox::No)->click();
        else
            box->close();
        // The answer arrives within click() or close(), before any event loop runs. The size is
        // checked again after the deletion, since the box going away must not report a second
        // answer.
        QCOMPARE(answers, QList<bool>{expected});
        QTRY_VERIFY(box.isNull());
        QCOMPARE(answers.size(), 1);
    }

    void askReportsTheButtonAndIgnoresCaptionsOfMissingButtons()
    {
        QList<QMessageBox::StandardButton> results;
        // The caption list names Retry, which is not among the buttons. Such an entry must be
        // passed over and must not add a third button.
        ScreenshotNonModal::ask(nullptr, QMessageBox::Warning, "T", "X", QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Ok, {{QMessageBox::Retry, "Again"}, {QMessageBox::Ok, "Fine"}},
                                [&results](QMessageBox::StandardButton button) { results.append(button); });
        QPointer<QMessageBox> box = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(box);
        QCOMPARE(box->buttons().size(), 2);
        QVERIFY(!box->button(QMessageBox::Retry));
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("Fine"));
        // Cancel is not the default here, so the result shows that the clicked button is reported
        // and not the preset one.
        box->button(QMessageBox::Cancel)->click();
        QCOMPARE(results, QList<QMessageBox::StandardButton>{QMessageBox::Cancel});
    }

    // The quit question's captions are longer than the standard ones they replace.
    void captionsShowWhole_data() { addUiLanguageRows(); }
    void captionsShowWhole()
    {
        QFETCH(QString, language);
        // Goes through the common language setting, as the rows come from the list of UI
        // languages, and the guard below brings English back on any way out.
        UiLanguage::applyPreference(language);
        const auto restore = qScopeGuard([] { UiLanguage::applyPreference("en"); });
        // Three of the four buttons get a caption of their own and Cancel has no entry. The
        // callback is empty because nobody answers this box.
        ScreenshotNonModal::ask(nullptr, QMessageBox::Question, ScreenshotLanguage::trSettings("tray.quitKeptTitle"),
                                ScreenshotLanguage::trSettings("tray.quitKeptText").arg("/tmp/recording.gif"),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Ignore | QMessageBox::Cancel,
                                QMessageBox::Save,
                                {{QMessageBox::Save, ScreenshotLanguage::trSettings("tray.quitKeptSave")},
                                 {QMessageBox::Discard, ScreenshotLanguage::trSettings("tray.recordingDiscard")},
                                 {QMessageBox::Ignore, ScreenshotLanguage::trSettings("tray.quitKeptLater")}},
                                {});
        QPointer<QMessageBox> box = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(box);
        // Guards run in reverse order, so the box is deleted first and the language changes back
        // after that. Deleting is harmless if the box is already gone, as the pointer is null
        // then.
        const auto close = qScopeGuard([&box] { delete box.data(); });
        // The layout settles when the window is shown, so the texts are measured after that and
        // not before.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QStringList problems = WidgetTextFit::problems(box);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void informationAndWarningHaveOneOkButton()
    {
        ScreenshotNonModal::showInformation(nullptr, "Info", "Done");
        QPointer<QMessageBox> info = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(info);
        QCOMPARE(info->icon(), QMessageBox::Information);
        QCOMPARE(info->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        info->button(QMessageBox::Ok)->click();
        // Both boxes carry the same object name, so the first must be gone before the second is
        // looked up. The second one is left to cleanup().
        QTRY_VERIFY(info.isNull());

        ScreenshotNonModal::showWarning(nullptr, "Warn", "Careful");
        QPointer<QMessageBox> warning = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(warning);
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        QCOMPARE(warning->text(), QStringLiteral("Careful"));
    }

    // Message boxes and the save dialog have no rows, because they do answer Esc; the tests for
    // them are escapeGivesEveryMessageBoxItsSafeAnswer and escapeCancelsTheSaveDialog.
    void escapeDoesNotCloseADialogMadeHere_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("directory") << Kind::Directory;
        QTest::newRow("print") << Kind::Print;
    }

    // Every message box of the capture, the recorder and the settings, opened as its place opens
    // it: Esc gives the answer that changes nothing (Cancel, No, or closing a box with one
    // button), and a window-wide Esc behind the box (the long screenshot's) never fires.
    void escapeGivesEveryMessageBoxItsSafeAnswer_data()
    {
        QTest::addColumn<QString>("opens");  // how the box's place opens it
        QTest::addColumn<int>("expected");   // the answer reported, as a QMessageBox::StandardButton
        // The first argument names the row in the test output, the second picks the branch that
        // opens the box, so several places may share one branch.
        const auto row = [](const char* box, const char* opens, QMessageBox::StandardButton answer) {
            QTest::newRow(box) << QString::fromLatin1(opens) << int(answer);
        };
        // The capture.
        row("capture: Replace file", "yesNo", QMessageBox::No);
        row("capture: Clear all annotations", "yesNo", QMessageBox::No);
        row("capture: Save failed", "warning", QMessageBox::Ok);
        row("capture: Quick save failed", "warning", QMessageBox::Ok);
        row("capture: Capture could not start", "startFailure", QMessageBox::Ok);
        row("capture: Too many open files", "tooManyFiles", QMessageBox::Ok);
        row("capture: custom region could not start", "warning", QMessageBox::Ok);
        row("pin: text recognition missing", "information", QMessageBox::Ok);
        row("pin: recognition could not start", "warning", QMessageBox::Ok);
        // The recorder's recordings, through the shell.
        row("recorder: Quit with kept recordings", "quitKept", QMessageBox::Cancel);
        row("recorder: Replace file (Save As)", "yesNo", QMessageBox::No);
        row("recorder: Save As failed", "warning", QMessageBox::Ok);
        // The settings.
        row("settings: folder refused", "warning", QMessageBox::Ok);
        row("settings: update failed", "warning", QMessageBox::Ok);
        row("settings: update information", "information", QMessageBox::Ok);
        // Esc must not follow the default button: this box presets Ok, yet Cancel is expected. The
        // quit question likewise presets Save and expects Cancel.
        row("settings: agree to the terms", "okCancel", QMessageBox::Cancel);
        row("settings: Sign out", "yesNo", QMessageBox::No);
        row("settings: About Qt", "aboutQt", QMessageBox::Ok);
    }

    void escapeGivesEveryMessageBoxItsSafeAnswer()
    {
        QFETCH(QString, opens);
        QFETCH(int, expected);
        // Stands for the window behind the box. Its shortcut holds for the whole application, so
        // it would fire on any Esc the box fails to keep, whichever window has the focus.
        QWidget overlay;
        int overlayEscapes = 0;
        auto* endCapture = new QAction(&overlay);
        endCapture->setShortcut(Qt::Key_Escape);
        endCapture->setShortcutContext(Qt::ApplicationShortcut);
        overlay.addAction(endCapture);
        connect(endCapture, &QAction::triggered, &overlay, [&overlayEscapes] { ++overlayEscapes; });
        overlay.show();

        // Filled by the branches that can listen. Warnings, information, the start failure and the
        // refusal give no callback, so the list stays empty for them and the finished signal is
        // the check.
        QList<int> answers;
        const auto answer = [&answers](QMessageBox::StandardButton button) { answers.append(int(button)); };
        // An empty caption list, so the buttons keep the captions they would have anyway.
        const QHash<QMessageBox::StandardButton, QString> none;
        if (opens == "yesNo") {
            ScreenshotNonModal::askYesNo(nullptr, "T", "X", [&answers](bool yes) {
                answers.append(int(yes ? QMessageBox::Yes : QMessageBox::No));
            });
        } else if (opens == "warning") {
            ScreenshotNonModal::showWarning(nullptr, "T", "X");
        } else if (opens == "information") {
            ScreenshotNonModal::showInformation(nullptr, "T", "X");
        } else if (opens == "startFailure") {
            ScreenshotNonModal::showStartFailure("T", "X", false);
        } else if (opens == "tooManyFiles") {
            // The shortage ends with this branch, before Esc is sent. roomForFileWork() returns
            // false and opens its own message, which the lookup below then finds.
            const DescriptorRoom room(2);
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] file dialog or save refused: too many open files");
            QVERIFY(!ScreenshotNonModal::roomForFileWork(nullptr));
        } else if (opens == "okCancel") {
            ScreenshotNonModal::ask(nullptr, QMessageBox::Question, "T", "X", QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Ok, none, answer);
        } else if (opens == "quitKept") {
            ScreenshotNonModal::ask(nullptr, QMessageBox::Question, "T", "X",
                                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Ignore | QMessageBox::Cancel,
                                    QMessageBox::Save, none, answer);
        } else if (opens == "aboutQt") {
            // This box is built by hand and only then configured, so it covers
            // configureMessageBox() on a box made elsewhere. The object name is needed for the
            // lookup below, and WA_DeleteOnClose for the wait until the box is gone.
            auto* box = new QMessageBox;
            box->setObjectName("screenshotNonModalMessageBox");
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setStandardButtons(QMessageBox::Ok);
            ScreenshotNonModal::configureMessageBox(box);
            connect(box, &QDialog::finished, box, [&answers](int result) { answers.append(result); });
            box->show();
        }
        QPointer<QMessageBox> box = openDialog<QMessageBox>(nullptr, "screenshotNonModalMessageBox");
        QVERIFY(box);
        QVERIFY(!box->isModal());
        // The spy has to be connected before the key is sent. It keeps the recorded arguments
        // after the box has deleted itself.
        QSignalSpy finished(box.data(), &QDialog::finished);
        // Esc where the keyboard is, as a user's key would reach it.
        QWidget* target = box->focusWidget() ? box->focusWidget() : box.data();
        QTest::keyClick(target, Qt::Key_Escape);
        QTRY_VERIFY(box.isNull());
        QCOMPARE(finished.count(), 1);
        // For a message box, finished() carries the value of the button that answered, so it
        // compares directly with the row's number.
        QCOMPARE(finished.first().at(0).toInt(), expected);
        // Where the box's place listens for the answer, it hears the same.
        if (!answers.isEmpty())
            QCOMPARE(answers, QList<int>{expected});
        QCOMPARE(overlayEscapes, 0);
        // Lets go of whatever reserve the "tooManyFiles" row leaves held, before the next row
        // runs.
        DescriptorReserve::release();
    }

    void escapeDoesNotCloseADialogMadeHere()
    {
        QFETCH(Kind, kind);
        OpenedDialog opened = openKind(kind, nullptr);
        QVERIFY(opened.dialog);
        // Esc aimed at the innermost widget travels up to the dialog, as a user's key would.
        QWidget* target = opened.dialog;
        // Takes a line edit if the dialog has one, otherwise a button, otherwise the dialog
        // itself, so that the key starts as deep inside as possible.
        if (auto* edit = opened.dialog->findChild<QLineEdit*>())
            target = edit;
        else if (auto* button = opened.dialog->findChild<QAbstractButton*>())
            target = button;
        // Sent twice, once from the inner widget and once straight to the dialog, since the key
        // may be stopped at either place. The events are then processed, so a queued close would
        // show in the checks.
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(opened.dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(opened.dialog);
        QVERIFY(opened.dialog->isVisible());
        QCOMPARE(*opened.calls, 0);
    }

    // Lists which Esc presses are swallowed before the dialog's own handler sees them, and which
    // go through.
    void escapeRule_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("reachesTheWindow");
        QTest::newRow("bare Esc") << Qt::KeyboardModifiers() << false;
        // The keypad flag tells where the key sits and is no modifier held down, so this counts as
        // a bare Esc.
        QTest::newRow("keypad Esc") << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
        QTest::newRow("Shift+Esc") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Esc") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Alt+Esc") << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    }

    void escapeRule()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, reachesTheWindow);
        // May live on the stack because configureDialog() does not set WA_DeleteOnClose; with that
        // flag, a close would delete an object that was not made with new.
        EscapeCountingDialog dialog;
        ScreenshotNonModal::configureDialog(&dialog);
        QVERIFY(!dialog.isModal());
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();

        QTest::keyClick(&dialog, Qt::Key_Escape, modifiers);
        // Esc with Shift, Ctrl or Alt reaches the handler once, but QDialog rejects on the plain
        // key alone. So the dialog stays open in every row: for bare Esc by the block, for the
        // others by Qt's own rule.
        QCOMPARE(dialog.escapes, reachesTheWindow ? 1 : 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(rejected.count(), 0);
    }

    // Unlike the dialogs that the module opens itself, a configured one is neither deleted on
    // close nor kept on top.
    void configureDialogKeepsLifetimeWithTheCaller()
    {
        QPointer<QDialog> dialog = new QDialog;
        ScreenshotNonModal::configureDialog(dialog);
        QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        dialog->show();
        dialog->close();
        // Gives a deferred deletion its chance to run, so the pointer check proves that closing
        // left the dialog alive. The caller deletes it.
        QCoreApplication::processEvents();
        QVERIFY(dialog);
        delete dialog;
    }

    void escapeReachesAShortcutCaptureEditor()
    {
        QDialog dialog;
        // Two editors carry the same mark but treat the key differently: one takes Esc for itself,
        // the other passes it on, and then it must still not close the dialog.
        auto* layout = new QVBoxLayout(&dialog);
        auto* capture = new KeyRecordingLineEdit;
        capture->setProperty("shortcutCapture", true);
        auto* plain = new QLineEdit;
        plain->setProperty("shortcutCapture", true); // leaves Esc to its window
        layout->addWidget(capture);
        layout->addWidget(plain);
        // A window-wide Esc action must neither fire nor take the key from the editor.
        auto* cancel = new QAction(&dialog);
        cancel->setShortcut(Qt::Key_Escape);
        dialog.addAction(cancel);
        // Checked once, at the very end, so the count covers the presses in both editors.
        QSignalSpy cancelled(cancel, &QAction::triggered);
        ScreenshotNonModal::ignoreEscapeToClose(&dialog);
        dialog.show();
        dialog.activateWindow();
        // Focus and window shortcuts work in an active window only. Without this wait the action
        // could stay silent for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        capture->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), capture);
        QTest::keyClick(capture, Qt::Key_Escape);
        QCOMPARE(capture->keys, QList<int>{Qt::Key_Escape});
        QVERIFY(dialog.isVisible());

        plain->setFocus();
        // The focus has to arrive before the key is sent, or the second press would be tried with
        // the first editor still in focus.
        QTRY_COMPARE(QApplication::focusWidget(), plain);
        QTest::keyClick(plain, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(cancelled.count(), 0);
    }

    // Here the marked editor is itself the guarded widget and not a child of one. The block must
    // still let Esc through to it.
    void aGuardedShortcutEditorKeepsItsEscape()
    {
        KeyRecordingLineEdit editor;
        editor.setProperty("shortcutCapture", true);
        ScreenshotNonModal::ignoreEscapeToClose(&editor);
        editor.show();
        QTest::keyClick(&editor, Qt::Key_Escape);
        QCOMPARE(editor.keys, QList<int>{Qt::Key_Escape});
    }

    void ignoreEscapeToCloseInstallsOneBlocker()
    {
        QWidget widget;
        ScreenshotNonModal::ignoreEscapeToClose(&widget);
        // Counted after the first call, so it does not matter how many children that one adds. A
        // second blocker would raise the number.
        const int children = widget.children().size();
        ScreenshotNonModal::ignoreEscapeToClose(&widget);
        QCOMPARE(widget.children().size(), children);
        // The property marks the widget as already guarded.
        QVERIFY(widget.property("_lmIgnoreEscapeClose").toBool());
    }

    // A null widget gives a warning and an early return instead of a crash.
    void nullWidgetsAreRefusedWithAWarning()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] ignoreEscapeToClose aborted: widget is null");
        ScreenshotNonModal::ignoreEscapeToClose(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] configureDialog aborted: dialog is null");
        ScreenshotNonModal::configureDialog(nullptr);
    }

    // The Cancel path and the window's close button must look the same to the caller.
    void saveFileCancelledReportsEmptyStrings_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("cancel") << false;
        QTest::newRow("window close") << true;
    }

    void saveFileCancelledReportsEmptyStrings()
    {
        QFETCH(bool, byCloseButton);
        QStringList answers;
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", QDir::tempPath(), "PNG Image (*.png)", "PNG Image (*.png)",
                                         [&answers](const QString& path, const QString& filter) {
                                             answers << path << filter;
                                         });
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        if (byCloseButton)
            dialog->close();
        else
            dialog->reject();
        // Each call adds two entries, so this list also proves a single callback; a second one
        // would leave four. The comparison runs right after the close, so the answer does not wait
        // for the event loop.
        QCOMPARE(answers, (QStringList{QString(), QString()}));
    }

    void escapeCancelsTheSaveDialog_data()
    {
        // These are the object names of Qt's own widgets inside the dialog; an empty name means
        // the dialog itself.
        QTest::addColumn<QString>("focus");
        QTest::newRow("in the name field") << "fileNameEdit";
        QTest::newRow("in the file list") << "treeView";
        QTest::newRow("on the dialog") << "";
    }

    // A save dialog answers Esc as Cancel; the window behind, whose Esc would end its capture
    // (an application-wide Esc, as the long screenshot's), neither sees the key nor closes.
    void escapeCancelsTheSaveDialog()
    {
        QFETCH(QString, focus);
        // The window behind, with an Esc that holds for the whole application: a press the dialog
        // let through would be counted even without focus here.
        QWidget overlay;
        int overlayEscapes = 0;
        auto* endCapture = new QAction(&overlay);
        endCapture->setShortcut(Qt::Key_Escape);
        endCapture->setShortcutContext(Qt::ApplicationShortcut);
        overlay.addAction(endCapture);
        connect(endCapture, &QAction::triggered, &overlay, [&overlayEscapes] { ++overlayEscapes; });
        overlay.show();

        QStringList answers;
        int calls = 0;
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", m_home.filePath("shot.png"), "PNG Image (*.png)",
                                         "PNG Image (*.png)", [&](const QString& path, const QString& filter) {
                                             ++calls;
                                             answers << path << filter;
                                         });
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QWidget* target = focus.isEmpty() ? dialog.data() : dialog->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        // Esc both reports and closes: the dialog must delete itself, with one callback that
        // carries two empty strings.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(calls, 1);
        QCOMPARE(answers, (QStringList{QString(), QString()}));
        QCOMPARE(overlayEscapes, 0);
        QVERIFY(overlay.isVisible());
    }

    // The counterpart to the plain key: with Shift held, Esc is no cancel, so the dialog stays and
    // nothing is reported.
    void shiftEscapeLeavesTheSaveDialogOpen()
    {
        int calls = 0;
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", m_home.filePath("shot.png"), "PNG Image (*.png)", QString(),
                                         [&calls](const QString&, const QString&) { ++calls; });
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Escape, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        // The pointer is tested first, since a dialog that did close could already be deleted.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(calls, 0);
    }

    void aNameTheFolderCannotTakeSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The text takes two numbers, the length of the name in bytes and the limit. It is read in
        // English, the language the test itself runs in.
        const QString reason = ScreenshotLanguage::trSettings("save.nameTooLong");
        // 296 letters and the four characters of ".png" make 300 bytes, over the limit of 255. In
        // the next row each of the 96 characters takes three bytes in UTF-8, so 96 * 3 + 4 = 292
        // bytes, although the name is just 100 characters long.
        QTest::newRow("300 characters") << QString(296, QLatin1Char('a')) + ".png" << reason.arg(300).arg(255);
        // Qt counts characters and offers Save; the folder counts bytes.
        QTest::newRow("100 Chinese characters") << QString(96, QChar(0x622A)) + ".png" << reason.arg(292).arg(255);
        // 251 + 4 = 255, exactly the limit, which is still allowed, so no reason is shown.
        QTest::newRow("255 characters") << QString(251, QLatin1Char('a')) + ".png" << QString();
        // Only the last part of the path is measured: the 300 letters count, "new/" does not. The
        // limit has to be known although that folder is not there.
        QTest::newRow("a folder that does not exist yet") << "new/" + QString(300, QLatin1Char('b')) << reason.arg(300).arg(255);
        QTest::newRow("a short name") << "shot.png" << QString();
    }

    // The dialog says why under the name field, in the UI language, and Save does not answer.
    void aNameTheFolderCannotTakeSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        int calls = 0;
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", m_home.filePath("shot.png"), "PNG Image (*.png)", QString(),
                                         [&calls](const QString&, const QString&) { ++calls; });
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        auto* problem = dialog->findChild<QLabel*>("saveFileNameProblem");
        QVERIFY(problem);
        QVERIFY(!problem->isVisible());
        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Setting the text signals the change at once, so the label is already up to date in the
        // next check, with no event loop in between.
        nameEdit->setText(name);
        QCOMPARE(problem->isVisible(), !reason.isEmpty());
        QCOMPARE(problem->text(), reason);
        if (reason.isEmpty())
            return;
        // Placed under the name field, whole and inside the dialog.
        QVERIFY(problem->geometry().top() >= nameEdit->geometry().bottom());
        QVERIFY(dialog->rect().contains(problem->geometry()));
        // Tries both ways to save, the Return key in the name field and a direct accept. Neither
        // may close the dialog or call back.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        acceptDialog(dialog);
        QCoreApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(calls, 0);
        // A shorter name clears the reason and saves.
        nameEdit->setText("short.png");
        QVERIFY(!problem->isVisible());
        acceptDialog(dialog);
        QCOMPARE(calls, 1);
    }

    void theDetailColumnsShowTheirTextsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    // In the dialog's own words (Qt's, in the UI language), the size, type and date of a file
    // are shown whole, and so is the reason a name is refused.
    void theDetailColumnsShowTheirTextsWhole()
    {
        QFETCH(QString, language);
        ScreenshotLanguage::applyPreference(language);
        // Brings English back however the test ends, as a failed check returns early.
        const auto english = qScopeGuard([] { ScreenshotLanguage::applyPreference("en"); });
        // A fresh folder, so the list holds exactly the two pictures saved below and the row count
        // can be compared with 2.
        QTemporaryDir folder;
        // Noise does not compress: a picture of some 140 KiB, and a JPEG, whose type is the longer.
        QImage image(220, 220, QImage::Format_RGB32);
        // A fixed seed gives the same noise in each run. The generator relies on the 32-bit value
        // wrapping around, and the shift by 8 leaves 24 bits, one byte per colour. At 220 * 220
        // pixels of three bytes, that is 145,200 bytes of raw colour.
        quint32 seed = 7;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
        QVERIFY(image.save(folder.filePath("a picture with a long name of its own.png")));
        QVERIFY(image.save(folder.filePath("a photo.jpg"), "JPG", 100));
        // Makes sure the noise did not shrink to a small file, whose size text would be shorter
        // and easier to fit.
        QVERIFY(QFileInfo(folder.filePath("a picture with a long name of its own.png")).size() > 100 * 1024);
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", folder.filePath("shot.png"), "Images (*.png *.jpg)", QString(),
                                         {});
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* view = dialog->findChild<QTreeView*>("treeView");
        QVERIFY(view && view->isVisible());
        // The file model reads the folder in the background, so the rows appear some time after
        // the window does.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
        QStringList cut;
        // The room the view's items leave their text: the style's margin on either side.
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // The size, type and date arrive after the names; each column must hold its text whole.
        const auto allWhole = [&] {
            // Emptied on every try, so a failure lists what is still cut at the last attempt and
            // not what was cut while loading.
            cut.clear();
            // Column 0, the name, is left out; columns 1 to 3 hold the size, type and date.
            for (int column = 1; column <= 3; ++column) {
                for (int rowNumber = 0; rowNumber < 2; ++rowNumber) {
                    const QModelIndex cell = view->model()->index(rowNumber, column, view->rootIndex());
                    const QString text = cell.data().toString();
                    const int needed = view->fontMetrics().horizontalAdvance(text);
                    // Only the part of the cell inside the viewport counts. A cell 120 pixels wide
                    // with 30 beyond the edge has 90, and with margins of 6 there is room for a
                    // text of 84.
                    const int room = view->visualRect(cell).intersected(view->viewport()->rect()).width() - margins;
                    // An empty text counts as cut, because it means the value has not arrived yet;
                    // otherwise the check would pass too early.
                    if (text.isEmpty() || needed > room)
                        cut << QStringLiteral("column %1 \"%2\" needs %3, has %4")
                                   .arg(column).arg(text).arg(needed).arg(room);
                }
            }
            return cut.isEmpty();
        };
        // Tries again for up to five seconds while the texts load and the columns adjust.
        QTRY_VERIFY2_WITH_TIMEOUT(allWhole(), qPrintable(cut.join(QLatin1String("; "))), 5000);

        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // 300 letters are over the limit, which brings up the reason under the name field.
        nameEdit->setText(QString(300, QLatin1Char('a')));
        auto* problem = dialog->findChild<QLabel*>("saveFileNameProblem");
        QVERIFY(problem->isVisible());
        // Lets the layout place the label that has just appeared before its geometry is measured.
        QCoreApplication::processEvents();
        QVERIFY(dialog->rect().contains(problem->geometry()));
        // The height the wrapped text needs at the label's width must fit its real height; one
        // pixel is allowed for rounding.
        QVERIFY(problem->heightForWidth(problem->width()) <= problem->height() + 1);
        // LM_TEXTFIT_SHOTS=<folder> keeps a picture of the dialog, to look at by eye.
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            dialog->grab().save(QStringLiteral("%1/save-dialog-%2.png").arg(shots, language));
    }

    void saveFileAcceptedReportsThePathAndTheSelectedFilter()
    {
        QTemporaryDir folder;
        const QString filters = "PNG Image (*.png);;JPEG Image (*.jpg *.jpeg)";
        QStringList answers;
        // Opens with the second filter preselected, so the check below shows that the request is
        // honoured and the dialog did not fall back to the first.
        ScreenshotNonModal::pickSaveFile(nullptr, "Save", folder.filePath("shot.png"), filters,
                                         "JPEG Image (*.jpg *.jpeg)",
                                         [&answers](const QString& path, const QString& filter) {
                                             answers << path << filter;
                                         });
        QPointer<QFileDialog> dialog = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save"));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("JPEG Image (*.jpg *.jpeg)"));

        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(nameEdit);
        // Replaces the proposed name, so the answer must come from the field and not from the path
        // passed in.
        nameEdit->setText("typed.jpg");
        acceptDialog(dialog);
        QCOMPARE(answers.size(), 2);
        QCOMPARE(QFileInfo(answers.at(0)).fileName(), QStringLiteral("typed.jpg"));
        QCOMPARE(QFileInfo(answers.at(0)).dir().canonicalPath(), QDir(folder.path()).canonicalPath());
        QCOMPARE(answers.at(1), QStringLiteral("JPEG Image (*.jpg *.jpeg)"));
    }

    void directoryPicker()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("shots"));
        QStringList answers;
        // Used for both pickers, so the answers pile up in one list: entry 0 from the cancelled
        // one, entry 1 from the accepted one.
        auto record = [&answers](const QString& path) { answers << path; };

        ScreenshotNonModal::pickExistingDirectory(nullptr, "Folder", folder.path(), record);
        QPointer<QFileDialog> cancelled = openDialog<QFileDialog>(nullptr, "screenshotNonModalDirectoryDialog");
        QVERIFY(cancelled);
        QCOMPARE(cancelled->fileMode(), QFileDialog::Directory);
        QVERIFY(cancelled->testOption(QFileDialog::ShowDirsOnly));
        cancelled->reject();
        // A cancel is reported as one empty path, so the caller hears about it.
        QCOMPARE(answers, QStringList{QString()});
        // The second picker has the same object name, so the first is waited out before the next
        // lookup.
        QTRY_VERIFY(cancelled.isNull());

        ScreenshotNonModal::pickExistingDirectory(nullptr, "Folder", folder.filePath("shots"), record);
        QPointer<QFileDialog> accepted = openDialog<QFileDialog>(nullptr, "screenshotNonModalDirectoryDialog");
        QVERIFY(accepted);
        // Nothing is selected in the list: accepting at once must give the folder the picker was
        // opened with.
        acceptDialog(accepted);
        QCOMPARE(answers.size(), 2);
        QCOMPARE(QDir(answers.at(1)).canonicalPath(), QDir(folder.filePath("shots")).canonicalPath());
    }

    void printAcceptedHandsOverAUsablePrinter()
    {
        QTemporaryDir folder;
        const QString pdf = folder.filePath("out.pdf");
        bool painted = false;
        int calls = 0;
        ScreenshotNonModal::pickPrint(nullptr, [&](QPrinter& printer) {
            ++calls;
            // Output goes to a PDF, so the test needs no real printer. All painting happens inside
            // the callback, while the printer reference is known to be good.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QPainter painter;
            // True only if each step works: the printer is valid, painting begins and, further
            // down, the painter ends without an error.
            painted = printer.isValid() && painter.begin(&printer);
            if (painted) {
                painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
                painted = painter.end();
            }
        });
        QPointer<QPrintDialog> dialog = openDialog<QPrintDialog>(nullptr, "screenshotNonModalPrintDialog");
        QVERIFY(dialog);
        // Compared with a printer made for screen resolution, so the expected value follows the
        // machine the test runs on.
        QCOMPARE(dialog->printer()->resolution(), QPrinter(QPrinter::ScreenResolution).resolution());
        // Where the dialog has a field for an output file, it is pointed at the temporary folder
        // in place of the proposed name. Elsewhere the field is missing and the step is skipped.
        if (auto* fileName = dialog->findChild<QLineEdit*>("filename"))
            fileName->setText(pdf);
        dialog->accept();
        QCOMPARE(calls, 1);
        QVERIFY(painted);
        QVERIFY(QFile(pdf).size() > 0);
        QTRY_VERIFY(dialog.isNull());
    }

    void printRejectedReportsNothing()
    {
        int calls = 0;
        ScreenshotNonModal::pickPrint(nullptr, [&calls](QPrinter&) { ++calls; });
        QPointer<QPrintDialog> dialog = openDialog<QPrintDialog>(nullptr, "screenshotNonModalPrintDialog");
        QVERIFY(dialog);
        dialog->reject();
        // The count is read after the dialog is gone, so a callback made during its deletion would
        // be noticed too.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(calls, 0);
    }

    void destroyingTheParentClosesTheDialogWithoutACallback_data() { addKindRows(); }
    void destroyingTheParentClosesTheDialogWithoutACallback()
    {
        QFETCH(Kind, kind);
        auto* parent = new QWidget;
        OpenedDialog opened = openKind(kind, parent);
        QVERIFY(opened.dialog);
        // Deleting the parent deletes the dialog right away, with no wait. That is not a cancel:
        // the caller may be gone along with the parent, so the callback must stay silent, unlike
        // after a close.
        delete parent;
        QVERIFY(opened.dialog.isNull());
        QCoreApplication::processEvents();
        QCOMPARE(*opened.calls, 0);
    }

    void twoPickersAreOpenAtOnceAndAnswerTheirOwnCallbacks()
    {
        QTemporaryDir folder;
        // A word no picker would report, so "not called yet" differs from the empty string of a
        // cancel.
        QString first = "unset", second = "unset";
        ScreenshotNonModal::pickExistingDirectory(nullptr, "First", folder.path(),
                                                  [&first](const QString& path) { first = path; });
        ScreenshotNonModal::pickSaveFile(nullptr, "Second", folder.filePath("a.png"), "PNG Image (*.png)", QString(),
                                         [&second](const QString& path, const QString&) { second = path; });
        QPointer<QFileDialog> directory = openDialog<QFileDialog>(nullptr, "screenshotNonModalDirectoryDialog");
        QPointer<QFileDialog> save = openDialog<QFileDialog>(nullptr, "screenshotNonModalFileDialog");
        QVERIFY(directory && save);
        QVERIFY(directory->isVisible() && save->isVisible());

        save->findChild<QLineEdit*>("fileNameEdit")->setText("b.png");
        // Answers the second picker first. The first must stay open with its variable untouched,
        // which shows that the two share neither callback nor state.
        acceptDialog(save);
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("b.png"));
        QCOMPARE(first, QStringLiteral("unset"));
        QVERIFY(directory->isVisible());
        directory->reject();
        // The cancel now reaches the first callback, turning "unset" into an empty path.
        QCOMPARE(first, QString());
    }
};

QTEST_MAIN(tst_ScreenshotNonModal)
#include "tst_ScreenshotNonModal.moc"
