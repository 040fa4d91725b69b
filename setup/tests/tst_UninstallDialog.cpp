// The uninstall dialog offscreen: its confirmation with the optional removals, the progress
// figures, the work on its own thread (the window cannot be closed meanwhile), and the outcome.
#include "InstallerTestHome.h"

#include "BusySpinnerWidget.h"
#include "SetupEntry.h"
#include "SetupLanguage.h"
#include "SuccessBadgeWidget.h"
#include "UninstallDialog.h"
#include "SetupStyledCheckBox.h"
#include "WinShellUtil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

using namespace lmScreenSetup;

namespace {

// The first label with that object name, or null. Labels that share a name, such as the folder
// paths, are fetched as a list by the tests themselves.
QLabel* label(UninstallDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

// The caption has to match exactly, including the two spaces that begin "  Uninstall".
QPushButton* button(UninstallDialog& dialog, const QString& text)
{
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Null is a meaningful answer here: the first test uses it to show that no box offers to delete a
// screenshot folder.
SetupStyledCheckBox* box(UninstallDialog& dialog, const QString& text)
{
    for (SetupStyledCheckBox* candidate : dialog.findChildren<SetupStyledCheckBox*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

// The tests use the dialog in three ways: with no work at all, for the pages and figures; with a
// small worker of the test's own, for threads, closing and failure; and with
// SetupEntry::runUninstall on a real installation, to compare the finished page with the disk.
class tst_UninstallDialog : public QObject
{
    Q_OBJECT

    InstallerTestHome m_home;

    // Returns the folder the engine reports, not the one asked for, and an empty string if the
    // install failed. Callers check for empty before they go on, since the dialog would otherwise
    // be built on an empty path.
    QString install(const QString& relative)
    {
        InstallOptions options;
        options.installDir = m_home.home(relative);
        options.createStartMenuFolder = true;
        options.createDesktopShortcut = true;
        const InstallResult result = InstallEngine::install(options);
        return result.ok ? result.installDir : QString();
    }

private slots:
    void initTestCase()
    {
        // Widgets are looked up by their English captions, so this comes before the first dialog.
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QVERIFY(m_home.setUp());
    }

    void init() { m_home.reset(); }

    // The dialog offers to delete these two folders when they exist, so leftovers would change
    // what the next test sees on the confirm page. Qt Test calls this after a failed test too.
    void cleanup()
    {
        QDir(m_home.home(QStringLiteral("LMShot"))).removeRecursively();
        QDir(m_home.home(QStringLiteral("LMCapture"))).removeRecursively();
        m_home.tearDown();
    }

    // Nothing is installed at this path: the confirm page needs only the path itself.
    void confirmPageWithoutCaptureFolders()
    {
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("LMScreen Uninstaller 1.0.5"));
        QCOMPARE(dialog.size(), QSize(720, 480));
        QCOMPARE(label(dialog, "uninstallConfirmTitle")->text(), QStringLiteral("Uninstall LMScreen?"));
        QCOMPARE(label(dialog, "uninstallInstallPath")->text(),
                 QStringLiteral("Install folder: ") + m_home.home(QStringLiteral("apps/LMScreen")));
        QVERIFY(box(dialog, QStringLiteral("Delete user data (settings, cache)"))->isVisible());
        QVERIFY(!box(dialog, QStringLiteral("Delete the screenshot folder")));
        // The two options differ when their folder is missing. The recording box exists but is
        // hidden, while no box at all bears the screenshot text.
        QVERIFY(!box(dialog, QStringLiteral("Delete the recording folder"))->isVisible());
        box(dialog, QStringLiteral("Delete user data (settings, cache)"))->click();
        // The choices are read from the boxes as they stand, so no uninstall has to be started to
        // check them.
        const UninstallDialog::ExtraChoices choices = dialog.currentChoices();
        QVERIFY(choices.deleteUserData);
        QVERIFY(!choices.deleteScreenshots);
        QVERIFY(!choices.deleteRecordings);
        // Cancel is the default: Return does not remove anything.
        QVERIFY(button(dialog, QStringLiteral("Cancel"))->isDefault());
        QVERIFY(button(dialog, QStringLiteral("  Uninstall"))->isVisible());
        QVERIFY(!button(dialog, QStringLiteral("OK"))->isVisible());
    }

    void tickedFolderOptionsShowTheirPathsInRed()
    {
        // Both folders are made before the dialog, which offers a folder's option only if the
        // folder is there.
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMShot"))));
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMCapture"))));
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        dialog.show();
        SetupStyledCheckBox* shots = box(dialog, QStringLiteral("Delete the screenshot folder"));
        QVERIFY(shots && shots->isVisible());
        QVERIFY(box(dialog, QStringLiteral("Delete the recording folder"))->isVisible());
        // The path labels share one object name. Index 0 belongs to the screenshots.
        const QList<QLabel*> paths = dialog.findChildren<QLabel*>(QStringLiteral("uninstallInlinePath"));
        QCOMPARE(paths.size(), 2);
        // The label exists from the start but is empty: the path appears with the tick and goes
        // away with it.
        QCOMPARE(paths.at(0)->text(), QString());
        shots->click();
        QCOMPARE(paths.at(0)->text(), m_home.home(QStringLiteral("LMShot")));
        QCOMPARE(paths.at(0)->palette().color(QPalette::WindowText), QColor(0xdc, 0x26, 0x26));
        QVERIFY(dialog.currentChoices().deleteScreenshots);
        shots->click();
        QCOMPARE(paths.at(0)->text(), QString());
    }

    void folderListIsShownWhole()
    {
        // Many folders with long names: the user must see every one before ticking the box.
        const QString install = m_home.home(QStringLiteral("apps/LMScreen"));
        // Long and made of many words, so the label has to wrap it over several lines.
        const QString configured = m_home.home(QStringLiteral(
            "Pictures/Screenshots from the project meeting of the design team/2026/all of them, kept for years"));
        QVERIFY(QDir().mkpath(configured));
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMShot"))));
        QVERIFY(QDir().mkpath(m_home.home(QString::fromUtf8("Lumaro截图"))));
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMCapture"))));
        {
            // The inner block matters: QSettings writes its file at the latest when it is
            // destroyed, and the dialog built next has to find the configured folder in it.
            QSettings ini(install + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), configured);
        }
        UninstallDialog dialog(install);
        dialog.show();
        for (SetupStyledCheckBox* option : dialog.findChildren<SetupStyledCheckBox*>())
            option->setChecked(true);
        // Ticking fills the labels, and Qt applies the new layout through posted events. They are
        // run here so that the sizes measured below are final.
        QCoreApplication::processEvents();
        auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("uninstallOptionsScroll"));
        QVERIFY(scroll);
        const QList<QLabel*> lists = dialog.findChildren<QLabel*>(QStringLiteral("uninstallInlinePath"));
        QCOMPARE(lists.size(), 2);
        QVERIFY(lists.at(0)->text().contains(configured));
        for (QLabel* list : lists) {
            QVERIFY(list->wordWrap());
            // Its whole text has room in its own box, and the box can be scrolled into view whole.
            QVERIFY2(list->heightForWidth(list->width()) <= list->height() + 1, qPrintable(list->text()));
            // No wider than the viewport, so the user never has to scroll sideways to read a path.
            QVERIFY(list->width() <= scroll->viewport()->width());
            // Margins of 0 scroll no further than needed. The layout events are run again before
            // the position is judged.
            scroll->ensureWidgetVisible(list, 0, 0);
            QCoreApplication::processEvents();
            // visibleRegion is clipped by the scroll area. If it equals the label's whole
            // rectangle, the list can be seen in one piece; a list taller than the viewport would
            // fail.
            QCOMPARE(list->visibleRegion().boundingRect(), list->rect());
        }
        // cleanup() removes only LMShot and LMCapture, so the test takes away its other folders
        // and the settings file itself.
        QDir(m_home.home(QString::fromUtf8("Lumaro截图"))).removeRecursively();
        QDir(m_home.home(QStringLiteral("Pictures"))).removeRecursively();
        QFile::remove(install + QStringLiteral("/config/screenshot.ini"));
    }

    // startValue is the bar before the call under test, and step, total and text are that call's
    // arguments. A total of 0 means that the amount of work is not known.
    void progressFigures_data()
    {
        QTest::addColumn<int>("startValue");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");
        // 3 of 4 is 75 percent. In the next row 9 of 4 would be 225 and is held at 100.
        QTest::newRow("measured 3 of 4") << 0 << 3 << 4 << "" << 75;
        QTest::newRow("beyond the total") << 0 << 9 << 4 << "" << 100;
        // The bar stands at 50 before, so the 0 must come from the negative step and not from an
        // untouched bar.
        QTest::newRow("negative step") << 50 << -1 << 4 << "" << 0;
        // Without a total there is no ratio, and the figure depends on where the bar stood: 0
        // gives 45, 97 comes down to 92, and 3 goes up to 8. So an unmeasured step shows neither 0
        // nor 100.
        QTest::newRow("unmeasured at the start") << 0 << 0 << 0 << "" << 45;
        QTest::newRow("unmeasured after 97") << 97 << 0 << 0 << "" << 92;
        QTest::newRow("unmeasured after 3") << 3 << 0 << 0 << "" << 8;
        // Here the status text decides: the bar goes to 45 although it stood at 80.
        QTest::newRow("unmeasured, removing files") << 80 << 0 << 0 << "Removing program files…" << 45;
    }

    void progressFigures()
    {
        QFETCH(int, startValue);
        QFETCH(int, step);
        QFETCH(int, total);
        QFETCH(QString, text);
        QFETCH(int, percent);
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        // With a total of 100 the step is the percentage itself, so this puts the bar at
        // startValue.
        dialog.setProgress(startValue, 100, QString());
        dialog.setProgress(step, total, text);
        QCOMPARE(dialog.findChild<QProgressBar*>(QStringLiteral("uninstallProgressBar"))->value(), percent);
        // arg() replaces only the %1, and the last percent sign stays as it is: 75 becomes "75%".
        QCOMPARE(label(dialog, "uninstallPercentLabel")->text(), QStringLiteral("%1%").arg(percent));
        if (!text.isEmpty())
            QCOMPARE(label(dialog, "uninstallStatusLabel")->text(), text);
    }

    // The removed things are listed in a fixed order, user data, screenshots, recordings, joined
    // by "、". With nothing chosen there is no line at all.
    void finishedTexts_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("userData");
        QTest::addColumn<bool>("screenshots");
        QTest::addColumn<bool>("recordings");
        QTest::addColumn<QString>("detail");
        QTest::newRow("all three") << true << true << true << true
                                   << "Removed: user data、screenshot folder、recording folder";
        QTest::newRow("recordings only") << true << false << false << true << "Removed: recording folder";
        QTest::newRow("none") << true << false << false << false << "";
        // All three were chosen, yet the detail is empty: after a failure the page must not claim
        // that anything was removed.
        QTest::newRow("failed") << false << true << true << true << "";
    }

    // Both texts are built by static functions, so no dialog is needed. An empty error gives the
    // general failure sentence; a test further down shows that a given error takes its place.
    void finishedTexts()
    {
        QFETCH(bool, ok);
        QFETCH(bool, userData);
        QFETCH(bool, screenshots);
        QFETCH(bool, recordings);
        QFETCH(QString, detail);
        UninstallDialog::ExtraChoices choices;
        choices.deleteUserData = userData;
        choices.deleteScreenshots = screenshots;
        choices.deleteRecordings = recordings;
        QCOMPARE(UninstallDialog::buildFinishedDetail(ok, choices), detail);
        QCOMPARE(UninstallDialog::buildFinishedSubtitle(ok, QString()),
                 ok ? QStringLiteral("LMScreen was uninstalled.") : QStringLiteral("Something went wrong during uninstall."));
    }

    // The worker stops half way on a semaphore, which keeps the dialog in its running phase while
    // the test looks at it and tries to close it.
    void workRunsOnItsThreadAndTheWindowStays()
    {
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        // Starts with no permits, so the worker's acquire() blocks until the test calls release().
        QSemaphore release;
        Qt::HANDLE workThread = nullptr;
        UninstallDialog::ExtraChoices seen;
        // workThread and seen are written on the work thread before progress is called. The test
        // reads them only after the 25% has arrived, so both are set by then.
        dialog.setWorker([&](const UninstallDialog::ExtraChoices& choices, const InstallProgress& progress) {
            workThread = QThread::currentThreadId();
            seen = choices;
            progress(1, 4, QStringLiteral("Removing shortcuts…"));
            release.acquire();
            InstallResult result;
            result.ok = true;
            // The worker reports what was really removed, apart from what was chosen. The finished
            // page then reads "Removed: user data".
            result.removedExtras.deleteUserData = choices.deleteUserData;
            return result;
        });
        dialog.show();
        box(dialog, QStringLiteral("Delete user data (settings, cache)"))->click();
        button(dialog, QStringLiteral("  Uninstall"))->click();
        // The phase changes within the click itself, so no waiting is needed here.
        QCOMPARE(dialog.phase(), int(UninstallDialog::RunningPhase));
        // 1 of 4 is 25 percent. The figure comes from another thread and reaches the label through
        // the event loop, which QTRY keeps running.
        QTRY_COMPARE(label(dialog, "uninstallPercentLabel")->text(), QStringLiteral("25%"));
        QCOMPARE(label(dialog, "uninstallStatusLabel")->text(), QStringLiteral("Removing shortcuts…"));
        QVERIFY(workThread && workThread != QThread::currentThreadId());
        QVERIFY(seen.deleteUserData);
        QVERIFY(dialog.findChild<BusySpinnerWidget*>(QStringLiteral("uninstallBusySpinner"))->isTurning());
        QVERIFY(!button(dialog, QStringLiteral("Cancel"))->isVisible());

        // Escape, the close button and a second click change nothing while files are removed.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.close());
        button(dialog, QStringLiteral("  Uninstall"))->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.phase(), int(UninstallDialog::RunningPhase));

        // One permit frees the one waiting worker. Its result then moves the dialog to the
        // finished phase.
        release.release();
        QTRY_COMPARE(dialog.phase(), int(UninstallDialog::FinishedPhase));
        QCOMPARE(label(dialog, "uninstallFinishTitle")->text(), QStringLiteral("Uninstall complete"));
        QCOMPARE(label(dialog, "uninstallFinishSubtitle")->text(), QStringLiteral("LMScreen was uninstalled."));
        QCOMPARE(label(dialog, "uninstallFinishDetail")->text(), QStringLiteral("Removed: user data"));
        QVERIFY(dialog.findChild<SuccessBadgeWidget*>()->isVisible());
        QVERIFY(!dialog.findChild<BusySpinnerWidget*>(QStringLiteral("uninstallBusySpinner"))->isTurning());
        // Return now closes the dialog. On the confirm page the default was Cancel, so that Return
        // could not start a removal.
        QVERIFY(button(dialog, QStringLiteral("OK"))->isDefault());
        QCOMPARE(dialog.resultCode(), 0);
    }

    // Both ways of closing the finished page are tried, because the title bar takes another path
    // through the dialog than the OK button.
    void failureIsShownAndNeverExitsWith0_data()
    {
        QTest::addColumn<bool>("closeWithTitleBar");
        QTest::newRow("OK") << false;
        QTest::newRow("title-bar close") << true;
    }

    // execWithWorker returns only when the dialog closes, so the click that starts the work and
    // the checks of the page are set up beforehand and run inside its event loop.
    void failureIsShownAndNeverExitsWith0()
    {
        QFETCH(bool, closeWithTitleBar);
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        // A delay of 0 fires as soon as that loop runs, when the dialog is ready for the click.
        QTimer::singleShot(0, &dialog, [&] { button(dialog, QStringLiteral("  Uninstall"))->click(); });
        QTimer poll;
        // Looks every 20 ms and does nothing until the finished phase, since the moment the worker
        // ends is not known in advance.
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (dialog.phase() != UninstallDialog::FinishedPhase)
                return;
            // Stopped first, so the checks and the closing below happen once.
            poll.stop();
            QCOMPARE(label(dialog, "uninstallFinishTitle")->text(), QStringLiteral("Uninstall failed"));
            QCOMPARE(label(dialog, "uninstallFinishTitle")->palette().color(QPalette::WindowText), QColor(0xdc, 0x26, 0x26));
            QCOMPARE(label(dialog, "uninstallFinishSubtitle")->text(), QStringLiteral("Couldn't delete the folder: /x"));
            QVERIFY(!dialog.findChild<SuccessBadgeWidget*>()->isVisible());
            if (closeWithTitleBar)
                dialog.close();
            else
                button(dialog, QStringLiteral("OK"))->click();
        });
        poll.start(20);
        const int code = dialog.execWithWorker([](const UninstallDialog::ExtraChoices&, const InstallProgress&) {
            InstallResult result;
            // ok is left at its default, and the dialog treats the result as a failure. The
            // message becomes the subtitle.
            result.errorMessage = QStringLiteral("Couldn't delete the folder: /x");
            return result;
        });
        // The same code for both rows: closing by the title bar must not turn a failed uninstall
        // into a 0 for the caller.
        QCOMPARE(code, 1);
    }

    // The finished page against what an uninstall of a real installation left on disk.
    void finishedPageNamesWhatIsGone_data()
    {
        // screenshotsLeft lists the files expected in the screenshot folder afterwards. An empty
        // list means that the folder itself is gone.
        QTest::addColumn<QStringList>("screenshotFiles");
        QTest::addColumn<QStringList>("recordingFiles");
        QTest::addColumn<bool>("userData");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("screenshotsLeft");
        // The test writes this settings file after the install, so setup does not count it as its
        // own. It is kept and named, unless user data is to be deleted.
        const QString settingsKept = "Kept (not installed by this setup, or changed since): config/screenshot.ini";
        // The file bears the program's own kind of name with date and time, and nothing else is in
        // the folder, so the folder goes as a whole.
        QTest::newRow("only the program's screenshots")
            << QStringList{"截图_20260101_120000.png"} << QStringList{} << false
            << "Removed: screenshot folder\n" + settingsKept << QStringList{};
        // The program's screenshot is deleted and design.psd stays. Because the folder remains, it
        // is named as kept and there is no "Removed" line. <shots> marks where the test puts the
        // real path.
        QTest::newRow("screenshots beside a file of the user's")
            << QStringList{"截图_20260101_120000.png", "design.psd"} << QStringList{} << false
            << settingsKept + "\nKept (the folder holds other files): <shots>" << QStringList{"design.psd"};
        // With user data deleted the settings file is gone too, so its "Kept" line is missing. The
        // recording folder held only a file with the program's kind of name and is removed.
        QTest::newRow("user data and recordings go, the user's screenshot stays")
            << QStringList{"design.psd"} << QStringList{"录屏_20260101_120000.webm"} << true
            << "Removed: user data、recording folder\nKept (the folder holds other files): <shots>"
            << QStringList{"design.psd"};
    }

    // Runs the real uninstall on a fresh installation for each row, then holds the text of the
    // finished page against the folders on disk.
    void finishedPageNamesWhatIsGone()
    {
        QFETCH(QStringList, screenshotFiles);
        QFETCH(QStringList, recordingFiles);
        QFETCH(bool, userData);
        QFETCH(QString, detail);
        QFETCH(QStringList, screenshotsLeft);
        const QString dir = install(QStringLiteral("finished/LMScreen"));
        QVERIFY(!dir.isEmpty());
        // Written after the install on purpose: setup did not put it there, which is what the
        // "Kept" line reports.
        QVERIFY(InstallerTestHome::writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[settings]\n"));
        const QString shots = m_home.home(QStringLiteral("LMShot"));
        const QString recordings = m_home.home(QStringLiteral("LMCapture"));
        for (const QString& name : screenshotFiles)
            QVERIFY(InstallerTestHome::writeFile(shots + QLatin1Char('/') + name));
        for (const QString& name : recordingFiles)
            QVERIFY(InstallerTestHome::writeFile(recordings + QLatin1Char('/') + name));

        UninstallDialog dialog(dir);
        // dir is copied into the lambda, because the worker runs on another thread. This calls the
        // uninstall code itself, so files really are removed.
        dialog.setWorker([dir](const UninstallDialog::ExtraChoices& choices, const InstallProgress& progress) {
            return SetupEntry::runUninstall(dir, choices, progress);
        });
        dialog.show();
        box(dialog, QStringLiteral("Delete the screenshot folder"))->click();
        // Without recording files the folder is never made, and the dialog then hides this option.
        if (!recordingFiles.isEmpty())
            box(dialog, QStringLiteral("Delete the recording folder"))->click();
        if (userData)
            box(dialog, QStringLiteral("Delete user data (settings, cache)"))->click();
        button(dialog, QStringLiteral("  Uninstall"))->click();
        // Removing files takes place on the work thread, so the wait is longer than the default.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.phase(), int(UninstallDialog::FinishedPhase), 30000);
        QCOMPARE(dialog.resultCode(), 0);
        QCOMPARE(label(dialog, "uninstallFinishDetail")->text(),
                 QString(detail).replace(QStringLiteral("<shots>"), shots));

        // As the page says: a folder named removed is gone, a folder named kept is there.
        QCOMPARE(QFileInfo::exists(shots), !screenshotsLeft.isEmpty());
        if (!screenshotsLeft.isEmpty())
            QCOMPARE(InstallerTestHome::snapshot(shots), screenshotsLeft);
        // Holds for every row: the folder was either never made or removed on request.
        QVERIFY(!QFileInfo::exists(recordings));
        QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/config/screenshot.ini")), !userData);
    }

    // Escape on the confirm page closes the dialog, while during the work it is ignored. The code
    // is 0, since nothing went wrong.
    void cancelReturns0AndRemovesNothing()
    {
        const QString dir = install(QStringLiteral("apps/LMScreen"));
        QVERIFY(!dir.isEmpty());
        const QStringList before = InstallerTestHome::snapshot(m_home.home());
        UninstallDialog dialog(dir);
        // Sent from the event loop of execWithWorker, which blocks the test until the dialog
        // closes.
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        bool called = false;
        // The worker only notes that it ran. The check below makes sure that a cancelled dialog
        // never starts it.
        const int code = dialog.execWithWorker([&](const UninstallDialog::ExtraChoices&, const InstallProgress&) {
            called = true;
            return InstallResult();
        });
        QCOMPARE(code, 0);
        QVERIFY(!called);
        QCOMPARE(InstallerTestHome::snapshot(m_home.home()), before);
    }

    // The whole way round: install, add a file of the user's, uninstall, and check that only this
    // file is left and that menu entry and registration are gone.
    void uninstallsARealInstallation()
    {
        const QString dir = install(QStringLiteral("apps/LMScreen"));
        QVERIFY(!dir.isEmpty());
        // Not part of the installation, so it must survive, and the finished page has to name it.
        QVERIFY(InstallerTestHome::writeFile(dir + QStringLiteral("/notes.txt"), "mine"));
        // An empty screenshot folder holds nothing of the user's, so it is removed when the option
        // is ticked.
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMShot"))));
        UninstallDialog dialog(dir);
        dialog.setWorker([dir](const UninstallDialog::ExtraChoices& choices, const InstallProgress& progress) {
            return SetupEntry::runUninstall(dir, choices, progress);
        });
        dialog.show();
        box(dialog, QStringLiteral("Delete the screenshot folder"))->click();
        button(dialog, QStringLiteral("  Uninstall"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.phase(), int(UninstallDialog::FinishedPhase), 30000);
        QCOMPARE(dialog.resultCode(), 0);
        QCOMPARE(label(dialog, "uninstallFinishDetail")->text(),
                 QStringLiteral("Removed: screenshot folder\nKept (not installed by this setup, or changed since): notes.txt"));
        // The install folder remains only because of notes.txt. Any installed file left behind
        // would appear in this list as well.
        QCOMPARE(InstallerTestHome::snapshot(dir), QStringList{QStringLiteral("notes.txt")});
        QVERIFY(!QFileInfo::exists(m_home.home(QStringLiteral("LMShot"))));
        QVERIFY(!QFileInfo::exists(WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen")));
        // An empty answer means that the program is no longer registered, so a later setup does
        // not take this folder for an installation.
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());
    }
};

QTEST_MAIN(tst_UninstallDialog)
#include "tst_UninstallDialog.moc"
