// The setup wizard offscreen: its pages, the checks before the copy, the running-program banner,
// the install on its work thread, and what Finish and Cancel leave behind.
#include "InstallerTestHome.h"
#include "MessageBoxCatcher.h"

#include "PathLineEdit.h"
#include "SetupLanguage.h"
#include "SetupStyledCheckBox.h"
#include "SetupWizard.h"
#include "WinShellUtil.h"

#include <support/DescriptorRoom.h>
#include <support/UiLanguageRows.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

using namespace lmScreenSetup;

namespace {

// Matches the whole caption with its ampersand, so callers pass "&Cancel", not "Cancel". The first
// match wins, and null comes back when no button bears the text.
QPushButton* footerButton(SetupWizard& wizard, const QString& text)
{
    for (QPushButton* button : wizard.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Found by object name, because the caption changes: the same button reads "&Finish" on the last
// page, and the tests click it there too.
QPushButton* nextButton(SetupWizard& wizard)
{
    return wizard.findChild<QPushButton*>(QStringLiteral("primaryButton"));
}

// The main program of the folder the wizard proposes.
QString installedProgram()
{
    return InstallEngine::defaultInstallDirectory() + QStringLiteral("/LMScreen");
}

// Several labels may share one object name, and index picks among them in the order findChildren
// returns them. An index past the end gives null instead of an assertion inside QList.
QLabel* label(SetupWizard& wizard, const char* name, int index = 0)
{
    const QList<QLabel*> labels = wizard.findChildren<QLabel*>(QLatin1String(name));
    return index < labels.size() ? labels.at(index) : nullptr;
}

// Boxes are found by their English text, so this works only while the language override is "en".
// Null when no box has that text.
SetupStyledCheckBox* box(SetupWizard& wizard, const QString& text)
{
    for (SetupStyledCheckBox* candidate : wizard.findChildren<SetupStyledCheckBox*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

// Each test builds its own wizard and drives it through its widgets, then reads the outcome from
// the page, the files under m_home, its registry or its process list. The lookups above depend on
// object names and English captions, so a renamed widget or a reworded text shows up here first.
class tst_SetupWizard : public QObject
{
    Q_OBJECT

    InstallerTestHome m_home;

    // Setting the text stands for typing a path. The tests check the banner and the copy note
    // right after this call without running the event loop, so the wizard must react to the text
    // change itself.
    void setFolder(SetupWizard& wizard, const QString& dir)
    {
        wizard.findChild<PathLineEdit*>(QStringLiteral("installPathEdit"))->setText(dir);
    }

private slots:
    // The language is set before any wizard is built, since nearly all checks compare English
    // texts. A test that changes it has to set it back.
    void initTestCase()
    {
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QVERIFY(m_home.setUp());
    }

    // Qt Test calls init() before and cleanup() after each test function and each data row, also
    // when a check failed, so every row starts from a reset home.
    void init() { m_home.reset(); }
    void cleanup() { m_home.tearDown(); }

    // Covers the state before any input, then one step forward and back. Next on the first page
    // only leads to the confirm page; the copy needs a second click there.
    void firstPageAndFooter()
    {
        SetupWizard wizard;
        wizard.show();
        QCOMPARE(wizard.currentPage(), int(SetupWizard::DirectoryPage));
        QCOMPARE(wizard.windowTitle(), QStringLiteral("LMScreen 1.0.5 Setup"));
        QCOMPARE(wizard.size(), QSize(620, 468));
        QCOMPARE(wizard.findChild<PathLineEdit*>(QStringLiteral("installPathEdit"))->text(),
                 InstallEngine::defaultInstallDirectory());
        // The figure has one decimal, and the package of the test home comes to 0.0 MB.
        QCOMPARE(label(wizard, "hintLabel")->text(),
                 QStringLiteral("About %1 of disk space is required.").arg(QStringLiteral("0.0 MB")));
        // isVisible() is true only when the widget and all its parents are shown. Without the
        // show() above, the negated checks here would pass for the wrong reason.
        QVERIFY(!footerButton(wizard, QStringLiteral("< &Back"))->isVisible());
        QVERIFY(footerButton(wizard, QStringLiteral("&Cancel"))->isVisible());
        QVERIFY(nextButton(wizard)->isEnabled());
        QVERIFY(box(wizard, QStringLiteral("Add to the applications menu"))->isChecked());
        QVERIFY(box(wizard, QStringLiteral("Create a desktop shortcut"))->isChecked());
        QVERIFY(!wizard.findChild<QFrame*>(QStringLiteral("warningBanner"))->isVisible());

        nextButton(wizard)->click();
        QCOMPARE(wizard.currentPage(), int(SetupWizard::ConfirmPage));
        QVERIFY(footerButton(wizard, QStringLiteral("< &Back"))->isVisible());
        footerButton(wizard, QStringLiteral("< &Back"))->click();
        QCOMPARE(wizard.currentPage(), int(SetupWizard::DirectoryPage));
    }

    // Takes a folder that already holds a user's file, unticks one box, and reads back what the
    // confirm page makes of it.
    void confirmPageShowsTheChoices()
    {
        SetupWizard wizard;
        wizard.show();
        const QString work = m_home.home(QStringLiteral("work"));
        QVERIFY(InstallerTestHome::writeFile(work + QStringLiteral("/thesis.odt")));
        // The spaces around the path must be dropped: the page is expected to show the path
        // without them.
        setFolder(wizard, QStringLiteral("  ") + work + QStringLiteral("  "));
        box(wizard, QStringLiteral("Create a desktop shortcut"))->click();
        nextButton(wizard)->click();
        // A folder with the user's files gets a folder of its own: the page says where.
        QCOMPARE(label(wizard, "confirmPathValue")->text(), work + QStringLiteral("/LMScreen"));
        // Both values share one object name. Index 0 is the applications menu and index 1 the
        // desktop shortcut, so swapping the rows on the page breaks these checks.
        QLabel* startMenu = label(wizard, "confirmBoolValue", 0);
        QLabel* desktop = label(wizard, "confirmBoolValue", 1);
        QCOMPARE(startMenu->text(), QStringLiteral("Yes"));
        // The property holds the text "true" or "false" rather than a bool. "No" sets it to
        // "true", and the two colours checked below go with its two values.
        QCOMPARE(startMenu->property("noValue").toString(), QStringLiteral("false"));
        QCOMPARE(desktop->text(), QStringLiteral("No"));
        QCOMPARE(desktop->property("noValue").toString(), QStringLiteral("true"));
        // The style sheet's grey for "No".
        QCOMPARE(desktop->palette().color(QPalette::WindowText), QColor(0x8a, 0x94, 0xa6));
        QCOMPARE(startMenu->palette().color(QPalette::WindowText), QColor(0x01, 0x53, 0xe5));
    }

    // Supplies the language column that the test fetches, so the layout is measured once for each
    // language row.
    void confirmValuesStartInOneColumn_data() { addUiLanguageRows(); }

    // The three values of the confirm page start at one x, whatever the lengths of their keys.
    void confirmValuesStartInOneColumn()
    {
        QFETCH(QString, language);
        // The override must be in place before the wizard is built and the page is opened, so that
        // the labels are measured in the language of the row.
        setSetupUiLanguageOverride(language);
        SetupWizard wizard;
        wizard.show();
        nextButton(wizard)->click();
        // Back to English before the first check: a failed check returns from the function at
        // once, and the tests after it would otherwise run in the language of this row.
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QCOMPARE(wizard.currentPage(), int(SetupWizard::ConfirmPage));
        // Positions are read only after the window is exposed, when the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // One path value and two yes/no values, which are all the values the page lines up.
        QList<QLabel*> values{label(wizard, "confirmPathValue"), label(wizard, "confirmBoolValue", 0),
                              label(wizard, "confirmBoolValue", 1)};
        QStringList starts;
        for (QLabel* value : values) {
            // Where the text itself begins, in window coordinates.
            const QRect text = value->contentsRect();
            // mapTo turns the label's own coordinates into those of the window, so labels with
            // different parents can be compared. contentsRect leaves out frame and margins, which
            // could differ between labels.
            starts << QString::number(value->mapTo(&wizard, text.topLeft()).x());
        }
        // One entry is left if all three start at the same x. Starts of 210, 210 and 214 leave two
        // entries, and the failure message reads "210 / 214".
        starts.removeDuplicates();
        QVERIFY2(starts.size() == 1, qPrintable(starts.join(QLatin1String(" / "))));
        // Each key ends before its value begins.
        for (QLabel* key : wizard.findChildren<QLabel*>(QStringLiteral("confirmKeyLabel")))
            QVERIFY2(key->mapTo(&wizard, QPoint(key->sizeHint().width(), 0)).x() <= starts.first().toInt(),
                     qPrintable(key->text()));
    }

    // case_ selects the folder the test prepares, and message is a part of the expected text. An
    // empty message accepts any text but still demands exactly one message box.
    void foldersAreCheckedBeforeTheCopy_data()
    {
        // The trailing underscore is there because case is a C++ keyword and the test fetches the
        // column into a variable of the same name.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty" << "Choose an install folder.";
        QTest::newRow("a file") << "file" << "must be a folder";
        // The path contains "..", which is refused as it stands, although a/../b would come down
        // to a plain folder beside a.
        QTest::newRow("a step up") << "dots" << "";
        QTest::newRow("the home folder") << "home" << "is a personal or system folder";
        // The link has a harmless name of its own, so comparing the typed path with the home
        // folder's path is not enough: the check has to follow the link.
        QTest::newRow("a link to the home folder") << "home link" << "is a personal or system folder";
        QTest::newRow("the desktop") << "desktop" << "is a personal or system folder";
        QTest::newRow("the subfolder holds other files too") << "busy subfolder" << "already holds other files";
    }

    // Each row must be refused at the second click. The wizard stays on the confirm page with one
    // message box, no work begins, and neither files nor registry change.
    void foldersAreCheckedBeforeTheCopy()
    {
        QFETCH(QString, case_);
        QFETCH(QString, message);
        // Stays empty for the "empty" row, which matches none of the branches below.
        QString dir;
        if (case_ == QLatin1String("file")) {
            dir = m_home.home(QStringLiteral("notes.txt"));
            QVERIFY(InstallerTestHome::writeFile(dir));
        } else if (case_ == QLatin1String("dots")) {
            dir = m_home.home(QStringLiteral("a/../b"));
        } else if (case_ == QLatin1String("home")) {
            dir = m_home.home();
        } else if (case_ == QLatin1String("home link")) {
            dir = m_home.home(QStringLiteral("me"));
            // QFile::link does not replace an existing file, so whatever bears this name has to go
            // first.
            QFile::remove(dir);
            QVERIFY(QFile::link(m_home.home(), dir));
        } else if (case_ == QLatin1String("desktop")) {
            dir = m_home.home(QStringLiteral("Desktop"));
            QVERIFY(QDir().mkpath(dir));
        } else if (case_ == QLatin1String("busy subfolder")) {
            // mine.txt makes the wizard turn to the subfolder busy/LMScreen, as with any folder
            // holding other files. That subfolder holds notes.txt, so it cannot be used either,
            // and the install is refused.
            dir = m_home.home(QStringLiteral("busy"));
            QVERIFY(InstallerTestHome::writeFile(dir + QStringLiteral("/mine.txt")));
            QVERIFY(InstallerTestHome::writeFile(dir + QStringLiteral("/LMScreen/notes.txt")));
        }
        // Taken after the row's own files and links are in place, so a later difference can only
        // come from the wizard.
        const QStringList before = InstallerTestHome::snapshot(m_home.home());
        // Records titles, texts and icons of message boxes. It has to exist before the click that
        // opens one.
        MessageBoxCatcher boxes;
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, dir);
        // The first click moves on to the confirm page even with a bad folder. The second one asks
        // for the install and meets the check.
        nextButton(wizard)->click();
        nextButton(wizard)->click();
        // Runs the event loop until the box has been recorded. A plain comparison could look too
        // early.
        QTRY_COMPARE(boxes.texts.size(), 1);
        if (!message.isEmpty())
            QVERIFY2(boxes.texts.first().contains(message), qPrintable(boxes.texts.first()));
        QCOMPARE(boxes.titles.first(), QStringLiteral("Install"));
        QCOMPARE(wizard.currentPage(), int(SetupWizard::ConfirmPage));
        QVERIFY(!wizard.isWorking());
        QCOMPARE(InstallerTestHome::snapshot(m_home.home()), before);
        // A null value means that the refused install did not register itself for uninstall.
        QVERIFY(m_home.registry.value(RegistryStore::Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(),
                                      QStringLiteral("InstallLocation"))
                    .isNull());
    }

    // Calls the engine directly, with a folder whose parent does not exist yet either. The check
    // has to answer for such a path, and the last line makes sure it creates nothing on the way.
    void freeSpaceIsChecked()
    {
        QString error;
        QVERIFY(InstallEngine::checkFreeSpace(m_home.home(QStringLiteral("new/LMScreen")), 1024, &error));
        // 1 << 60 bytes is one exbibyte, far more than the disk has free. The qint64 cast is
        // needed, since shifting a 32-bit int by 60 is undefined.
        QVERIFY(!InstallEngine::checkFreeSpace(m_home.home(QStringLiteral("new/LMScreen")), qint64(1) << 60, &error));
        QVERIFY2(error.startsWith(QLatin1String("Not enough free disk space: ")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(m_home.home(QStringLiteral("new"))));
    }

    // Goes through both ways out of the blocked state: the program ends by itself, or the wizard
    // ends it. Next has to come back in both.
    void runningProgramBlocksNextUntilItEnds()
    {
        // Added before the wizard is built, so the banner can be checked right after show()
        // without waiting for a poll.
        m_home.processes.addProgram(100, installedProgram());
        SetupWizard wizard;
        wizard.show();
        auto* banner = wizard.findChild<QFrame*>(QStringLiteral("warningBanner"));
        QVERIFY(banner->isVisible());
        QVERIFY(!nextButton(wizard)->isEnabled());
        QCOMPARE(label(wizard, "warningLabel")->text(), QStringLiteral("The app is running. Close it before continuing."));
        auto* closeApp = wizard.findChild<QPushButton*>(QStringLiteral("warningActionButton"));
        QVERIFY(closeApp->isEnabled());

        // The user quits it: the poll notices.
        m_home.processes.remove(100);
        // The process list sends no signal to the wizard. QTRY keeps the event loop turning, so
        // that the wizard's own poll can see the change.
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(nextButton(wizard)->isEnabled());

        // It starts again and the wizard closes it on its work thread.
        m_home.processes.addProgram(101, installedProgram());
        QTRY_VERIFY(banner->isVisible());
        closeApp->click();
        QTRY_VERIFY(!banner->isVisible());
        // Shows that the program is gone because the wizard asked it to stop. In the first half of
        // the test the entry was simply removed.
        QVERIFY(m_home.processes.stopRequests.contains(101));
        QVERIFY(nextButton(wizard)->isEnabled());
    }

    // After a failed close the user must be able to try again but not to go on: the banner's
    // button is enabled, Next stays disabled, and the page does not change.
    void failedCloseKeepsTheMessageInTheBanner()
    {
        // With false as the last argument the program stays in the list when asked to stop, which
        // makes the close fail.
        m_home.processes.addProgram(100, installedProgram(), false);
        MessageBoxCatcher boxes;
        SetupWizard wizard;
        wizard.show();
        wizard.findChild<QPushButton*>(QStringLiteral("warningActionButton"))->click();
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(), QStringLiteral("Couldn't close the running LMScreen."));
        QCOMPARE(label(wizard, "warningLabel")->text(), boxes.texts.first());
        QVERIFY(wizard.findChild<QPushButton*>(QStringLiteral("warningActionButton"))->isEnabled());
        QVERIFY(!nextButton(wizard)->isEnabled());
        QCOMPARE(wizard.currentPage(), int(SetupWizard::DirectoryPage));
    }

    // Two copies in two folders, one of them running: only the program the install would
    // replace counts. The banner follows the chosen folder, its button ends only that folder's
    // program, and an install into the other folder leaves the running copy alone.
    void onlyTheChosenFoldersProgramCounts()
    {
        const QString mine = m_home.home(QStringLiteral("two copies/LMScreen"));
        const QString other = m_home.home(QStringLiteral("two copies/LM Screen Portable"));
        QVERIFY(QDir().mkpath(mine));
        QVERIFY(QDir().mkpath(other));
        // Runs on every way out of the test, including the early return of a failed check, so
        // neither folder is left behind.
        const auto removeBoth = qScopeGuard([this] { QDir(m_home.home(QStringLiteral("two copies"))).removeRecursively(); });
        // Process 100 belongs to the other folder and has to survive the whole test.
        m_home.processes.addProgram(100, other + QStringLiteral("/LMScreen"));
        SetupWizard wizard;
        wizard.show();
        auto* banner = wizard.findChild<QFrame*>(QStringLiteral("warningBanner"));
        setFolder(wizard, mine);
        // No waiting here or after the next change of folder: the banner has to follow the text at
        // once, not at the next poll.
        QVERIFY(!banner->isVisible());
        QVERIFY(nextButton(wizard)->isEnabled());

        setFolder(wizard, other);
        QVERIFY(banner->isVisible());
        QVERIFY(!nextButton(wizard)->isEnabled());

        // Both run; the button ends the chosen folder's program only.
        m_home.processes.addProgram(101, mine + QStringLiteral("/LMScreen"));
        // Process 101 was just added. Changing the text from the other folder back to this one
        // makes the wizard look at the list again.
        setFolder(wizard, mine);
        QVERIFY(banner->isVisible());
        wizard.findChild<QPushButton*>(QStringLiteral("warningActionButton"))->click();
        QTRY_VERIFY(!banner->isVisible());
        // The exact list, not just contains(): a stop request for 100 would fail here.
        QCOMPARE(m_home.processes.stopRequests, QList<qint64>{101});
        QVERIFY(nextButton(wizard)->isEnabled());

        nextButton(wizard)->click();
        nextButton(wizard)->click();
        // The copy runs on a work thread and may take longer than the five seconds QTRY waits by
        // default, hence 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), int(SetupWizard::FinishPage), 20000);
        QCOMPARE(label(wizard, "finishTitleLabel")->text(), QStringLiteral("Installation complete"));
        QVERIFY(QFileInfo::exists(mine + QStringLiteral("/LMScreen")));
        // Still only the one request from the banner's button, so the install itself stopped
        // nothing. The one process left below is number 100.
        QCOMPARE(m_home.processes.stopRequests, QList<qint64>{101});
        QCOMPARE(m_home.processes.snapshot()->size(), 1);
    }

    // The banner blocks Next only on the first page. A program that starts while the confirm page
    // is open has to be caught by a second check, made when the install is requested.
    void programStartedAfterTheFirstPageIsCaught()
    {
        MessageBoxCatcher boxes;
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, m_home.home(QStringLiteral("apps/LMScreen")));
        nextButton(wizard)->click();
        // Only the path counts: no such file exists on disk, yet the program is taken as running
        // from the chosen folder.
        m_home.processes.addProgram(100, m_home.home(QStringLiteral("apps/LMScreen/LMScreen")));
        nextButton(wizard)->click();
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(), QStringLiteral("The app is running. Close it before continuing the installation."));
        QCOMPARE(wizard.currentPage(), int(SetupWizard::ConfirmPage));
        // Not even the parent folder was made, so the check comes before the first write.
        QVERIFY(!QFileInfo::exists(m_home.home(QStringLiteral("apps"))));
    }

    // The lock held by the test keeps the install in its running state for as long as the checks
    // need, without any timing. Releasing it lets the same install run to its end, and Finish is
    // checked after that.
    void installCannotBeClosedWhileItRunsThenFinishes()
    {
        const QString dir = m_home.home(QStringLiteral("apps/LMScreen"));
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, dir);
        // Another installer holds the lock for now: this install waits on its work thread.
        QLockFile other(lmScreenSetup::InstallLock::lockFilePath());
        // A timeout of 0 means no waiting: if the lock is already held elsewhere, the test fails
        // here and not in a confusing place further down.
        QVERIFY(other.tryLock(0));
        nextButton(wizard)->click();
        nextButton(wizard)->click();
        QTRY_VERIFY(wizard.isWorking());
        QCOMPARE(wizard.currentPage(), int(SetupWizard::ProgressPage));
        QVERIFY(!nextButton(wizard)->isVisible());
        QVERIFY(!footerButton(wizard, QStringLiteral("&Cancel"))->isVisible());
        // Three ways to leave are tried: the Escape key, the close event, for which close()
        // returns false when it is refused, and a direct reject().
        QTest::keyClick(&wizard, Qt::Key_Escape);
        QVERIFY(!wizard.close());
        wizard.reject();
        QVERIFY(wizard.isVisible());
        // A result of 0 alone would prove little, because QDialog::Rejected is 0 as well. It
        // counts together with the window still being visible.
        QCOMPARE(wizard.result(), 0);
        // Has to come before the wait for the finish page, since the install goes on only once it
        // gets the lock.
        other.unlock();

        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), int(SetupWizard::FinishPage), 20000);
        QCOMPARE(label(wizard, "finishTitleLabel")->text(), QStringLiteral("Installation complete"));
        QCOMPARE(label(wizard, "finishPathValue")->text(), dir);
        QCOMPARE(nextButton(wizard)->text(), QStringLiteral("&Finish"));
        QVERIFY(!footerButton(wizard, QStringLiteral("&Cancel"))->isVisible());
        // The content is compared too, so an empty or cut-off copy does not pass.
        QCOMPARE(InstallerTestHome::readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        QVERIFY(QFileInfo::exists(WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen/LMScreen.desktop")));
        QCOMPARE(wizard.exitCode(), 0);

        // Finish: auto-start written, the program started.
        nextButton(wizard)->click();
        QVERIFY(!wizard.isVisible());
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        // The started program writes this file from a process of its own, so it appears some time
        // after the wizard has closed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir + QStringLiteral("/launched.txt")), 10000);
        // The choice is kept in two places: the program's own settings in the install folder and
        // the desktop's autostart file. Both are checked.
        const QSettings settings(dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("settings/autoStart")).toBool(), true);
        QVERIFY(QFileInfo::exists(WinShellUtil::autoStartFilePath()));
    }

    // The counterpart of the test before: with both boxes cleared, Finish must neither start the
    // program nor write its settings.
    void finishWithoutTheBoxesDoesNothingMore()
    {
        const QString dir = m_home.home(QStringLiteral("quiet/LMScreen"));
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, dir);
        nextButton(wizard)->click();
        nextButton(wizard)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), int(SetupWizard::FinishPage), 20000);
        // Both boxes start out ticked, so one click clears each.
        box(wizard, QStringLiteral("Launch LMScreen"))->click();
        box(wizard, QStringLiteral("Launch at startup"))->click();
        nextButton(wizard)->click();
        // There is no event to wait for when nothing should happen. The pause gives a program
        // started by mistake some time to write its file.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/launched.txt")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/config/screenshot.ini")));
    }

    // Near the limit of open files the folder dialog does not open (a window opened then hangs
    // the installer): a message says why, and the chosen folder stays.
    void browsingShortOfDescriptorsSaysWhy()
    {
        MessageBoxCatcher boxes;
        // Counts the folder dialogs that opened after all; the test expects none.
        int dialogs = 0;
        QTimer closeDialogs;
        // A folder dialog would keep the click below inside its own event loop. This timer still
        // fires there and rejects the dialog, so the test fails on the count instead of hanging.
        // The cast gives null for a message box, which is left alone.
        connect(&closeDialogs, &QTimer::timeout, this, [&dialogs] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        closeDialogs.start(20);
        SetupWizard wizard;
        wizard.show();
        const QString chosen = m_home.home(QStringLiteral("Programs/LMScreen"));
        setFolder(wizard, chosen);
        {
            // The shortage lasts only for this block. It ends before the wait below, so the checks
            // that follow have descriptors again.
            const DescriptorRoom room(2);
            wizard.findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
        }
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(), QStringLiteral("Too many files are open to choose a folder. Close some windows or "
                                                     "programs and try again."));
        QCOMPARE(boxes.icons.first(), QMessageBox::Warning);
        QCOMPARE(dialogs, 0);
        QCOMPARE(wizard.findChild<PathLineEdit*>(QStringLiteral("installPathEdit"))->text(), chosen);
    }

    // Unlike a refused folder, a failure during the copy does lead to the finish page, which then
    // shows the reason in place of success.
    void failedInstallShowsItsReasonAndExitsWith1()
    {
        MessageBoxCatcher boxes;
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, m_home.home(QStringLiteral("broken/LMScreen")));
        nextButton(wizard)->click();
        // The package folder goes away between the wizard's start and the copy.
        InstallEngine::setPayloadDirectoryOverride(m_home.path(QStringLiteral("package/gone")));
        nextButton(wizard)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), int(SetupWizard::FinishPage), 20000);
        // Waited for separately, because the message box may come later than the page change.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.first(), QStringLiteral("Installation failed"));
        QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
        QLabel* title = label(wizard, "finishTitleLabel");
        QCOMPARE(title->text(), QStringLiteral("Installation failed"));
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0xdc, 0x26, 0x26));
        // The message box holds the bare reason, and the subtitle repeats it behind a prefix, so
        // both must come from the same error.
        QCOMPARE(label(wizard, "finishSubtitleLabel")->text(),
                 QStringLiteral("Installation failed: %1").arg(boxes.texts.first()));
        // With nothing installed there is nothing to launch, so the box is hidden and the click on
        // Finish below must not start a program.
        QVERIFY(!box(wizard, QStringLiteral("Launch LMScreen"))->isVisible());
        QCOMPARE(wizard.exitCode(), 1);
        nextButton(wizard)->click();
        QVERIFY(!wizard.isVisible());
        QVERIFY(!QFileInfo::exists(m_home.home(QStringLiteral("broken/LMScreen/launched.txt"))));
    }

    // Only one installation owns the menu, desktop, autostart and uninstall entries. The first is
    // made through the engine, the second through the wizard in another folder, and afterwards the
    // entries must still belong to the first.
    void anotherFolderBesideAnInstallationIsACopyWithoutEntries()
    {
        InstallOptions first;
        first.installDir = m_home.home(QStringLiteral("apps/LMScreen"));
        first.createStartMenuFolder = true;
        first.createDesktopShortcut = true;
        const InstallResult installed = InstallEngine::install(first);
        QVERIFY2(installed.ok, qPrintable(installed.errorMessage));
        const QString menuEntry = WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen/LMScreen.desktop");
        // The content is kept, not just the fact that the file exists: an entry rewritten to point
        // at the copy would still exist.
        const QByteArray entry = InstallerTestHome::readFile(menuEntry);
        const QByteArray autoStart = InstallerTestHome::readFile(WinShellUtil::autoStartFilePath());

        SetupWizard wizard;
        wizard.show();
        // The installation's own folder is proposed, with its entries.
        QCOMPARE(wizard.findChild<PathLineEdit*>(QStringLiteral("installPathEdit"))->text(), installed.installDir);
        QLabel* note = label(wizard, "copyNoteLabel");
        QVERIFY(!note->isVisible());
        SetupStyledCheckBox* startMenu = box(wizard, QStringLiteral("Add to the applications menu"));
        SetupStyledCheckBox* desktop = box(wizard, QStringLiteral("Create a desktop shortcut"));
        // A choice that differs from the default, so the test can tell whether it is remembered or
        // merely reset.
        desktop->click();

        const QString other = m_home.home(QStringLiteral("other/LMScreen"));
        setFolder(wizard, other);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("LMScreen is already installed in %1. Installed into another folder, "
                                              "it is a copy of its own without menu, desktop or uninstall entries: "
                                              "they stay with that installation.")
                                   .arg(installed.installDir));
        // The menu box is cleared as well, although the user left it ticked. The wizard has to
        // keep the user's choice apart from what the box shows.
        QVERIFY(!startMenu->isEnabled() && !startMenu->isChecked());
        QVERIFY(!desktop->isEnabled() && !desktop->isChecked());
        // Back at the installation's folder, the user's choices are as they were.
        setFolder(wizard, installed.installDir);
        QVERIFY(!note->isVisible());
        QVERIFY(startMenu->isEnabled() && startMenu->isChecked());
        QVERIFY(desktop->isEnabled() && !desktop->isChecked());

        setFolder(wizard, other);
        nextButton(wizard)->click();
        // The confirm page has to follow the cleared boxes, not the remembered choices, one of
        // which is still yes.
        QCOMPARE(label(wizard, "confirmBoolValue", 0)->text(), QStringLiteral("No"));
        QCOMPARE(label(wizard, "confirmBoolValue", 1)->text(), QStringLiteral("No"));
        nextButton(wizard)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentPage(), int(SetupWizard::FinishPage), 20000);
        QCOMPARE(label(wizard, "finishPathValue")->text(), other);
        // The autostart entry, too, stays the installation's.
        QVERIFY(!box(wizard, QStringLiteral("Launch at startup"))->isVisible());
        // Unticked, so that Finish does not start the copy.
        box(wizard, QStringLiteral("Launch LMScreen"))->click();
        nextButton(wizard)->click();
        QCOMPARE(InstallerTestHome::readFile(WinShellUtil::autoStartFilePath()), autoStart);
        QCOMPARE(InstallerTestHome::readFile(menuEntry), entry);
        // The registry still names the first folder, so an uninstall from there removes that
        // installation and not the copy.
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), installed.installDir);
        // The copy has a manifest of its own, although it has no uninstall entry.
        QVERIFY(QFileInfo::exists(other + QStringLiteral("/install-manifest.txt")));
    }

    // Cancels from the confirm page, the last point before anything is written.
    void cancelBeforeTheCopyLeavesNothingBehind()
    {
        const QStringList before = InstallerTestHome::snapshot(m_home.home());
        SetupWizard wizard;
        wizard.show();
        setFolder(wizard, m_home.home(QStringLiteral("cancelled/LMScreen")));
        nextButton(wizard)->click();
        footerButton(wizard, QStringLiteral("&Cancel"))->click();
        QVERIFY(!wizard.isVisible());
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        // A cancel is not a failure: the dialog is rejected, yet the exit code is 0, whereas a
        // failed install gives 1.
        QCOMPARE(wizard.exitCode(), 0);
        QCOMPARE(InstallerTestHome::snapshot(m_home.home()), before);
        QVERIFY(m_home.registry.value(RegistryStore::Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(),
                                      QStringLiteral("InstallLocation"))
                    .isNull());
    }
};

// Creates the QApplication that widgets need and runs the private slots. The moc file is included
// after it because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_SetupWizard)
#include "tst_SetupWizard.moc"
