// The update page and the update dialog for every answer of the loopback API server: the
// summary line, the primary button, when the update dialog opens, skipped versions, the
// changelog as plain text, and the download texts.

#include "AppUpdateChecker.h"
#include "AppUpdateDialog.h"
#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsLanguageComboBox.h"
#include "fake/FakeRegistryStore.h"
#include "support/LoopbackApiServer.h"
#include "support/WidgetTextFit.h"

#include <ApiClient.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <velkit/UiLanguage.h>

namespace {

// The request target is matched against this whole string, so checkRequests() counts a request
// only when its target equals the path exactly, with no query behind it.
const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");

// Wraps the app object in a success envelope with code 0. The release version sits next to "app"
// in the data, not inside it, so a test can make the two disagree: with latestVersion 1.0.4 and
// releaseVersion 1.0.10-rc the settings page is expected to offer 1.0.10-rc.
QByteArray checkAnswer(const QJsonObject& app, const QString& releaseVersion = QString())
{
    QJsonObject data{{"app", app}};
    // Without a release version the key is left out altogether, which is a different answer from
    // one that sends an empty text.
    if (!releaseVersion.isEmpty())
        data.insert("releaseVersion", releaseVersion);
    return LoopbackApiServer::envelope(0, data);
}

// Reads the state from a dynamic property of the card, so tests can compare a fixed word such as
// "upToDate" or "error" whatever the language. The card is dereferenced without a check: it has to
// exist as soon as the dialog is built.
QString summaryState(SettingsDialog& dialog)
{
    return dialog.findChild<QFrame*>("settingsUpdateSummaryCard")->property("updateSummaryState").toString();
}

// Returns the label's text as set, which is rich text with tags and entities. Callers either look
// for HTML-escaped pieces in it or turn it into plain text first.
QString summaryLine(SettingsDialog& dialog)
{
    return dialog.findChild<QLabel*>("settingsUpdateSummaryTitle")->text();
}

// A small program as the installer: an ELF header of an executable, padded so that it arrives
// in several pieces.
QByteArray fakeInstaller()
{
    // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
    // the E of ELF is one. The length 7 is given explicitly: one byte for \x7f, three letters and
    // three more bytes.
    QByteArray bytes("\x7f" "ELF\x02\x01\x01", 7);
    // Fills the identification part of the ELF header up to its 16 bytes, here with 9 zeros after
    // the 7 bytes already there.
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    // The file type follows at offset 16: 2 in little-endian order, an executable. The explicit
    // length keeps the second byte, which a plain C string would lose as its terminator.
    bytes.append("\x02\x00", 2);
    // Brings the total to exactly 512 KiB, 524288 bytes, of which 524270 are filler. At 16 KiB a
    // piece that makes 32 pieces, so a slow route needs about three seconds and a test can act in
    // the middle of the download.
    bytes.append(QByteArray(512 * 1024 - bytes.size(), 'x'));
    return bytes;
}

// Looks the text up in the language active at the moment of the call. Expected texts therefore
// have to be built after the test has chosen its language, and again after it switches.
QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// What the update window shows on its current page: the heading, the bar, the button under it
// and the reason line.
struct ShownDownload
{
    // The defaults mean "not on this page": a text stays empty and the bar numbers stay -1. The
    // ready page has no bar and is expected to give exactly -1 and -1. The order of the fields
    // matters, because downloadWindowStates() fills the struct by position.
    QString heading;
    int barValue = -1;
    int barMaximum = -1;
    QString barState;
    QString button;
    QString reason;
    QString source; // the line under the heading: where from, and what the download does
};


// Words a wrapping label cannot hold on one line: Qt lets such a word run past the label's
// edge, where it is cut. Chinese and Japanese break between any two characters and are left
// to the label.
QStringList wordsCut(QWidget* window)
{
    // Gathers one readable message per cut word instead of stopping at the first, so that a
    // failing row lists everything to correct in that language. An empty list means that every
    // measured word fits.
    QStringList found;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Visibility is asked relative to the window, so labels on pages not in front are passed
        // over, and the answer does not depend on the window itself being on screen.
        if (!label->isVisibleTo(window) || !label->wordWrap())
            continue;
        // Tags must not count towards the width, and an entity such as &lt; has to be measured as
        // the one character it shows.
        const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        // A QLabel keeps its margin inside the contents rectangle on both sides, hence twice the
        // margin is taken off the width that text can use.
        const int room = label->contentsRect().width() - 2 * label->margin();
        // One such character is enough to leave out the whole word. Hangul is not in the set, so
        // Korean is measured word by word like the European languages.
        static const QRegularExpression breaksAnywhere(QStringLiteral("[\\p{Han}\\p{Hiragana}\\p{Katakana}]"));
        // Only white space separates words here, so a hyphenated compound is measured in one
        // piece.
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (!word.contains(breaksAnywhere) && label->fontMetrics().horizontalAdvance(word) > room)
                found << QStringLiteral("\"%1\" cuts the word \"%2\" (%3 px wide)").arg(text, word).arg(room);
        }
    }
    return found;
}

// Both window tests multiply this list with their own: nine download states give 63 rows and six
// update windows give 42. A language added here is covered by both at once.
const char* const kLanguages[] = {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"};

// Takes a snapshot of the page in front, which downloadWindowStates() compares field by field with
// what it expects. It reads widgets only and changes nothing, so it can be called at any point of
// a download.
ShownDownload shownDownload(AppUpdateDialog& update)
{
    ShownDownload shown;
    // The search is limited to the current page because other pages of the stack use the same
    // object names: the download page and the installing page both have an "updateProgress" bar.
    QWidget* page = update.findChild<QStackedWidget*>()->currentWidget();
    for (QLabel* heading : page->findChildren<QLabel*>("updateHeadline"))
        shown.heading = heading->text();
    if (auto* bar = page->findChild<QProgressBar*>("updateProgress")) {
        shown.barValue = bar->value();
        shown.barMaximum = bar->maximum();
        shown.barState = bar->property("updateDownloadState").toString();
    }
    // Of several visible buttons the last one found wins. On the ready page, which also has the
    // install button, the tests expect the text of update.laterShort here, so the order of the
    // page's buttons matters to this helper.
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        if (button->isVisibleTo(&update) && (name == "updateSecondary" || name == "updatePrimary"))
            shown.button = button->text();
    }
    // A hidden reason label counts as no reason, whatever text it may still hold.
    // failedDownloadOffersRetry() relies on that for a failure without a message.
    if (auto* reason = page->findChild<QLabel*>("updateError"); reason && reason->isVisibleTo(&update))
        shown.reason = reason->text();
    // Several lines may share this object name; the one wanted is recognised by its leading "v",
    // as in a version. A translation of the "From" texts that starts otherwise would leave the
    // field empty and fail the comparison in downloadWindowStates().
    for (QLabel* line : page->findChildren<QLabel*>("updateSub")) {
        if (line->isVisibleTo(&update) && line->text().startsWith(QLatin1Char('v')))
            shown.source = line->text();
    }
    return shown;
}

} // namespace

// Catches what the program opens in the browser.
class OpenedPages : public QObject
{
    Q_OBJECT
public:
    OpenedPages()
    {
        // Qt calls the handler by its name, so "open" has to stay a slot that takes a QUrl. From
        // here until destruction, web addresses opened through QDesktopServices land in the list
        // and no browser starts.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedPages() override
    {
        // The handlers are registered for the whole process. They have to be taken out before the
        // object goes, or a later openUrl() would call into a destroyed receiver.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // In the order of opening, duplicates included, so a test can check that one click opened
    // exactly one page.
    QList<QUrl> pages;
public slots:
    void open(const QUrl& url) { pages << url; }
};

// One server serves all tests of the class, while home folder and registry store are made anew for
// every data row. Routes are not reset between tests, so a test that checks for updates sets the
// answer to kCheckPath itself before the check goes out.
class tst_SettingsUpdatePages : public QObject
{
    Q_OBJECT
    LoopbackApiServer m_server;
    // Replaced in init() for each row; replacing it deletes the previous folder with everything
    // the last row stored there, such as a skipped version.
    std::unique_ptr<QTemporaryDir> m_home;
    // RegistryStore is handed the bare pointer, so this object has to outlive its time as the
    // current store. cleanup() withdraws it before the next init() destroys it.
    std::unique_ptr<FakeRegistryStore> m_store;

    // Sets the answer to every following check. A second call for the same path takes over from
    // the first, which lets a test change the server's mind between two checks. The body is
    // captured by value because the route lives on after this call returns.
    void serve(const QByteArray& body)
    {
        m_server.route(kCheckPath, [body](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = body;
            return reply;
        });
    }

    // The server takes the check and closes the connection without an answer.
    void answerNothing()
    {
        // This is a failure below HTTP, unlike a status such as 503. The page has to tell them
        // apart: here it says net.serverUnreachable, there update.reasonServerStatus with the
        // number.
        m_server.route(kCheckPath, [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.closeWithoutAnswer = true;
            return reply;
        });
    }

    // Sets the running language and the stored preference together, so that code reading either
    // one gets the same answer. The temporary QSettings writes its change out when it is destroyed
    // at the end of the statement.
    static void useLanguage(const QString& language)
    {
        ScreenshotLanguage::applyPreference(language);
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", language);
    }

    // Counts the update checks the server has recorded. Callers note the number first and compare
    // it afterwards, so they do not depend on how many checks went before.
    int checkRequests() const
    {
        int count = 0;
        for (const LoopbackApiServer::Request& request : m_server.requests())
            count += request.target == kCheckPath.toUtf8() ? 1 : 0;
        return count;
    }

    // A user check from the tray, through the settings window, until the checker answered.
    void trayCheck(SettingsDialog& dialog, AppUpdateChecker& checker)
    {
        // The spy has to exist before the check starts, since an answer given from memory can
        // arrive within the call itself.
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        dialog.openUpdatePageAndCheck();
        // wait() looks for a further signal, so calling it after the answer has already come would
        // run into the ten seconds. A failure here ends only this helper: it is recorded, but the
        // calling test carries on with its next line.
        if (done.isEmpty())
            QVERIFY(done.wait(10000));
    }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources by hand. When they come from a static library the
        // linker may otherwise drop them, because nothing refers to them.
        Q_INIT_RESOURCE(screenshot_resources);
        // Moves the standard locations away from the user's own configuration and cache, so the
        // tests neither read nor change them.
        QStandardPaths::setTestModeEnabled(true);
        // A failure in initTestCase() keeps QTest from running any test function, which is right
        // here: without the server no answer could be played.
        QVERIFY(m_server.listen());
        // Has to come after listen(), when the server knows its address, and before the first
        // ApiClient is built by a test.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        QCoreApplication::setApplicationVersion("1.0.5");
    }

    // Runs before every data row, not just once per test function, so no row sees settings, cache
    // files or registry values of the one before it.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home->filePath("cache").toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home->filePath("app").toUtf8());
        m_store = std::make_unique<FakeRegistryStore>();
        RegistryStore::setCurrent(m_store.get());
        // The language belongs to the process and some tests end in German or another one. Tests
        // that compare English texts without choosing a language depend on this line.
        ScreenshotLanguage::applyPreference("en");
    }

    // Also runs after a failed row, where the test returned early and skipped its own tidying.
    void cleanup()
    {
        // The store object stays alive until the next init() replaces it; taking it out first
        // means the current store never points to a deleted object.
        RegistryStore::setCurrent(nullptr);
        // A window left open could disturb the next test:
        // pausingOrCancellingADownloadWarnsOfNothing() looks through all top-level windows for a
        // visible warning.
        for (QWidget* top : QApplication::topLevelWidgets())
            top->hide();
    }

    // Each row gives the server's answer, then the state word, a piece of the summary's rich text,
    // and whether the page button and the update dialog are to be seen.
    void checkResults_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("lineContains");
        QTest::addColumn<bool>("primaryVisible");
        QTest::addColumn<bool>("updateDialogShown");
        // Nothing is downloaded in this test, so the address only has to be there. It never has to
        // lead anywhere.
        const QString url = QStringLiteral("https://h/dl/lmScreenSetup");
        QTest::newRow("newer version")
            << checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", url}}) << "appUpgrade"
            << "Update available, current: <b>1.0.5</b>, latest: <b style=\"color:#c7375e;\">1.0.6</b>" << true << true;
        // The release version decides, not the older latestVersion of 1.0.4. Its parts are
        // compared as numbers, 10 against 5, where a text comparison would put "10" first and miss
        // the update. The tag is shown as sent.
        QTest::newRow("release version, tagged")
            << checkAnswer({{"latestVersion", "1.0.4"}, {"downloadUrl", url}}, "1.0.10-rc") << "appUpgrade"
            << "latest: <b style=\"color:#c7375e;\">1.0.10-rc</b>" << true << true;
        QTest::newRow("same version") << checkAnswer({{"latestVersion", "1.0.5"}}) << "upToDate"
                                      << "You are up to date. Current: <b>1.0.5</b>, cloud: <b>1.0.5</b>" << false
                                      << false;
        // A missing fourth part counts as zero. The answer does carry a download address, so the
        // hidden button shows that the version comparison decides and not the address.
        QTest::newRow("1.0.5.0 is the same version")
            << checkAnswer({{"latestVersion", "1.0.5.0"}, {"downloadUrl", url}}) << "upToDate" << "cloud: <b>1.0.5.0</b>"
            << false << false;
        // The notice goes into a rich-text label, so its markup has to be escaped. Otherwise the
        // label would treat the img tag as a picture instead of showing what the server wrote.
        QTest::newRow("forced upgrade with a notice")
            << checkAnswer({{"latestVersion", "1.0.6"}, {"forceUpgrade", true}, {"downloadUrl", url},
                            {"message", "<img src=\"http://127.0.0.1:1/x\">Security fix"}})
            << "force" << "&lt;img src=&quot;http://127.0.0.1:1/x&quot;&gt;Security fix" << true << true;
        // The state is "force" although the cloud version 1.0.4 is below the installed one,
        // because the version is blocked. Without a download address there is nothing to offer, so
        // neither button nor dialog appears.
        QTest::newRow("blocked below the minimum")
            << checkAnswer({{"latestVersion", "1.0.4"}, {"minSupportedVersion", "1.0.5"}, {"blocked", true}})
            << "force" << "The cloud latest version is 1.0.4, below the minimum supported version 1.0.5" << false
            << false;
        // The version text itself can carry markup: it still counts as newer than 1.0.5, and its
        // angle brackets are escaped on the line.
        QTest::newRow("version with markup")
            << checkAnswer({{"latestVersion", "1.0.6<b>"}, {"downloadUrl", url}}) << "appUpgrade"
            << "1.0.6&lt;b&gt;" << true << true;
    }

    // Runs one answer through the path of a tray check and compares settings page and update
    // dialog. Client, checker and dialog are declared in this order so that they are destroyed in
    // reverse, each before what it points to.
    void checkResults()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, state);
        QFETCH(QString, lineContains);
        QFETCH(bool, primaryVisible);
        QFETCH(bool, updateDialogShown);
        serve(answer);
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        dialog.show();
        trayCheck(dialog, checker);
        QCOMPARE(summaryState(dialog), state);
        QVERIFY2(summaryLine(dialog).contains(lineContains), qPrintable(summaryLine(dialog)));
        // isVisibleTo() asks whether the button would show if the dialog did. A plain isVisible()
        // would be false in the update rows, where the settings window has been hidden by then.
        QCOMPARE(dialog.findChild<QPushButton*>("settingsUpdatePrimaryButton")->isVisibleTo(&dialog), primaryVisible);
        // May be null when no offer was ever made. For the rows that expect no dialog, null and
        // hidden are equally right.
        AppUpdateDialog* update = dialog.appUpdateDialog();
        QCOMPARE(update && update->isVisible(), updateDialogShown);
        if (updateDialogShown) {
            QVERIFY(!dialog.isVisible()); // the update dialog took over
            QCOMPARE(update->currentPage(), AppUpdateDialog::Page::Discover);
            // Plain text format keeps the label from guessing that a server text is HTML and
            // rendering it.
            for (QLabel* label : update->findChildren<QLabel*>("updateChangeText"))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // All three answers arrive intact over HTTP and carry an error code in the envelope. The text
    // sent with 500 is shown as it is, even in an English interface, while both messages sent with
    // 401 give way to a general hint.
    void failedChecks_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("detail");
        QTest::newRow("server message") << LoopbackApiServer::envelope(500, {}, "网络异常，请稍后重试")
                                        << "网络异常，请稍后重试";
        QTest::newRow("sign-in message hidden") << LoopbackApiServer::envelope(401, {}, "登录已失效")
                                                << "Please try again later.";
        QTest::newRow("token message hidden") << LoopbackApiServer::envelope(401, {}, "Bad TOKEN")
                                              << "Please try again later.";
    }

    void failedChecks()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, detail);
        serve(answer);
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        trayCheck(dialog, checker);
        QCOMPARE(summaryState(dialog), "error");
        // The line is rich text, so the expected detail is escaped the same way before the search.
        QVERIFY2(summaryLine(dialog).contains(detail.toHtmlEscaped()), qPrintable(summaryLine(dialog)));
        QVERIFY(!dialog.appUpdateDialog() || !dialog.appUpdateDialog()->isVisible());
    }

    void noAnswerSaysTheServerWasNotReached_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }

    void noAnswerSaysTheServerWasNotReached()
    {
        QFETCH(QString, language);
        useLanguage(language);
        answerNothing();
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        dialog.show();
        trayCheck(dialog, checker);
        QCOMPARE(summaryState(dialog), "error");
        // Looked up after useLanguage(), so the German row compares with the German text.
        const QString reached = ScreenshotLanguage::trSettings("net.serverUnreachable");
        QVERIFY2(summaryLine(dialog).contains(reached.toHtmlEscaped()), qPrintable(summaryLine(dialog)));
        // The long reason wraps inside the page instead of running off its edge.
        auto* line = dialog.findChild<QLabel*>("settingsUpdateSummaryTitle");
        QVERIFY(line->wordWrap());
        // heightForWidth() gives the height the wrapped text needs at the present width; one pixel
        // is allowed for rounding. The check is repeated for a while because the layout settles
        // only once events are processed.
        QTRY_VERIFY(line->heightForWidth(line->width()) <= line->height() + 1);
        // The label's geometry is in its parent's coordinates, so the parent's width is the edge
        // to compare with.
        QVERIFY(line->geometry().right() <= line->parentWidget()->width());

        // Opened again, the page still says the check failed: a failure is not "up to date".
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        // Selecting the row that is already current changes nothing, so the test leaves for row 2
        // first. Row 3 is the update page, and coming back to it makes the page build its summary
        // again.
        nav->setCurrentRow(2);
        nav->setCurrentRow(3);
        QCOMPARE(summaryState(dialog), "error");
        QVERIFY2(summaryLine(dialog).contains(reached.toHtmlEscaped()), qPrintable(summaryLine(dialog)));
    }

    // The window checks by itself when it opens; the user's check from the tray right after
    // that check ended is sent all the same, and the page names why it failed.
    void trayCheckAfterTheWindowsOwnCheckIsSent()
    {
        QFETCH(QString, language);
        useLanguage(language);
        answerNothing();
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        // Created before show(), because showing the window is what starts the automatic check.
        QSignalSpy automatic(&checker, &AppUpdateChecker::checkCompleted);
        dialog.show();
        QVERIFY(automatic.wait(10000));
        // Taken only after the automatic check has ended, so a higher number later can come only
        // from the tray check.
        const int sent = checkRequests();

        trayCheck(dialog, checker);
        QVERIFY(checkRequests() > sent);
        QCOMPARE(summaryState(dialog), "error");
        const QString line = summaryLine(dialog);
        const QString unreachable = ScreenshotLanguage::trSettings("net.serverUnreachable").toHtmlEscaped();
        // The second check follows the first within moments. This is the message that would appear
        // if it were held back as too frequent, hiding the real reason from the user.
        const QString tooFrequent = ScreenshotLanguage::trSettings("update.msgTooFrequent").toHtmlEscaped();
        QVERIFY2(line.contains(unreachable), qPrintable(line));
        QVERIFY2(!line.contains(tooFrequent), qPrintable(line));
    }

    // Runs over the same two languages as the test it borrows the rows from; a row added there is
    // run here as well.
    void trayCheckAfterTheWindowsOwnCheckIsSent_data()
    {
        noAnswerSaysTheServerWasNotReached_data();
    }

    // The dialog is not shown at first, so its automatic check does not start and the page really
    // has no result to report.
    void pageBeforeAnyCheckSaysSo()
    {
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        nav->setCurrentRow(3);
        QVERIFY(summaryLine(dialog).contains(ScreenshotLanguage::trSettings("update.noCheckYet")));
        // Only the part in front of the first placeholder is compared, since the rest depends on
        // the version filled in: a template "A %1 B" gives "A ".
        QVERIFY(!summaryLine(dialog).contains(ScreenshotLanguage::trSettings("ui.alreadyLatest").section('%', 0, 0)));

        // After a successful check the page shows its result, also when opened again later.
        serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        trayCheck(dialog, checker);
        nav->setCurrentRow(2);
        nav->setCurrentRow(3);
        QCOMPARE(summaryState(dialog), "upToDate");
    }

    // The rows mix the direction of the switch, the kind of failure and what the earlier check had
    // found, since each of them could bring back an old text.
    void failedCheckSurvivesALanguageSwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("answers"); // the server answers 503, or closes without an answer
        QTest::addColumn<bool>("offered"); // the earlier check offered an update
        QTest::newRow("English to German, 503") << "en" << "de" << true << false;
        QTest::newRow("German to Chinese, no answer") << "de" << "zh_CN" << false << false;
        QTest::newRow("Chinese to English, 503") << "zh_CN" << "en" << true << false;
        QTest::newRow("Chinese to English, 503, after an offer") << "zh_CN" << "en" << true << true;
        QTest::newRow("English to German, no answer, after an offer") << "en" << "de" << false << true;
    }

    // An earlier check found this version up to date, or offered an update; a later one failed.
    // Switching the language on the system page and coming back shows the failure, in the new
    // language, with its heading once, and not the older result nor its offer.
    void failedCheckSurvivesALanguageSwitch()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, answers);
        QFETCH(bool, offered);
        // Both the language and the first answer have to be set before the dialog is shown,
        // because showing it starts the first check.
        useLanguage(from);
        if (offered)
            serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "https://downloads.example.invalid/lmScreenSetup"},
                               {"sha256", QString(64, QLatin1Char('a'))}}));
        else
            serve(checkAnswer({{"latestVersion", "1.0.5"}}));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        // The checker reads the time through this variable, captured by reference. Assigning to it
        // later moves the checker's clock without the test having to wait.
        QDateTime clock = QDateTime::currentDateTime();
        checker.setClock([&clock] { return clock; });
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        dialog.show(); // checks by itself
        QVERIFY(done.wait(10000));
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        nav->setCurrentRow(3);
        // Confirms the starting point. Without an earlier success on the page, the later checks
        // could not show that the failure replaced it.
        QCOMPARE(summaryState(dialog), offered ? "appUpgrade" : "upToDate");
        auto* offer = dialog.findChild<QPushButton*>("settingsUpdatePrimaryButton");
        QCOMPARE(offer->isVisibleTo(&dialog), offered);

        if (answers) {
            // An HTTP answer with an error status, in contrast to answerNothing(), so the reason
            // expected below names the number 503.
            m_server.route(kCheckPath, [](const LoopbackApiServer::Request&) {
                LoopbackApiServer::Reply reply;
                reply.status = 503;
                return reply;
            });
        } else {
            answerNothing();
        }
        // Ten minutes are 600 seconds against 300 for the remembered answer. Without the jump the
        // second check could be answered by the earlier success and would never reach the failing
        // route.
        clock = clock.addSecs(600); // past the checker's five minutes of answering from memory
        // Drops the signal of the first check, so that the test below cannot take it for the
        // answer to the second.
        done.clear();
        dialog.startUpdateCheck(false);
        if (done.isEmpty())
            QVERIFY(done.wait(10000));
        QCOMPARE(done.last().at(0).toBool(), false);
        QCOMPARE(summaryState(dialog), "error");

        nav->setCurrentRow(2);
        // Uses the combo box of the settings window, so the switch takes the path of a user's
        // choice. The next line makes sure it took effect before any text is compared.
        ScreenshotLanguage::setLanguageComboSelection(dialog.findChild<SettingsUi::SettingsLanguageComboBox*>(), to);
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), to);
        nav->setCurrentRow(3);
        QCOMPARE(summaryState(dialog), "error");
        const QString line = QTextDocumentFragment::fromHtml(summaryLine(dialog)).toPlainText();
        // Heading and reason are looked up only now, after the switch, and so in the new language.
        const QString heading = trs("ui.checkUpdateFailed");
        const QString reason = answers ? trs("update.reasonServerStatus").arg(503) : trs("net.serverUnreachable");
        QCOMPARE(line, heading + QStringLiteral(" \u00B7 ") + reason);
        // The equality above would also hold if the reason itself repeated the heading. Counting
        // it rules that out.
        QCOMPARE(line.count(heading), 1);
        QVERIFY2(!line.contains(trs("ui.alreadyLatestCloud").section('%', 0, 0)), qPrintable(line));
        QVERIFY(!offer->isVisibleTo(&dialog));
        ScreenshotLanguage::applyPreference("en");
    }

    void secondUserCheckWithinAMinuteSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the server closes without an answer
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("rateLimited"); // the line says checks are limited
        QTest::addColumn<bool>("offered");     // the update window shows the offer again
        QTest::newRow("up to date") << checkAnswer({{"latestVersion", "1.0.5"}}) << "upToDate" << false << false;
        QTest::newRow("update on offer") << checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "https://h/dl/x"}})
                                         << "appUpgrade" << false << true;
        // A failed check leaves no result that could be shown again, so the page goes back to
        // "idle" and says that checks are limited.
        QTest::newRow("the first check failed") << QByteArray() << "idle" << true << false;
    }

    // A second check from the tray moments after the first sends nothing, and says where things
    // stand: the first check's result (with its offer), or why nothing was sent.
    void secondUserCheckWithinAMinuteSendsNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, state);
        QFETCH(bool, rateLimited);
        QFETCH(bool, offered);
        if (answer.isEmpty())
            answerNothing();
        else
            serve(answer);
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        trayCheck(dialog, checker);
        // The first check may have opened the offer. It is hidden so that a visible dialog at the
        // end can only come from the second call.
        if (AppUpdateDialog* update = dialog.appUpdateDialog())
            update->hide();
        const int sent = checkRequests();
        // Called directly and not through trayCheck(). No request may go out, so the results are
        // compared as soon as the call returns.
        dialog.openUpdatePageAndCheck();
        QCOMPARE(checkRequests(), sent);
        QCOMPARE(summaryState(dialog), state);
        QCOMPARE(summaryLine(dialog).contains(ScreenshotLanguage::trSettings("update.rateLimited")), rateLimited);
        QVERIFY(!summaryLine(dialog).isEmpty());
        QCOMPARE(dialog.appUpdateDialog() && dialog.appUpdateDialog()->isVisible(), offered);
        if (dialog.appUpdateDialog())
            dialog.appUpdateDialog()->hide();
    }

    // The Updates page's button after "Skip this version": it opens the offer the user asks for.
    void skippedVersionOpensFromThePageButton()
    {
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "https://h/dl/x"}}));
        // Stored before checker and dialog are built, as if the user had skipped the version in an
        // earlier run of the program.
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("update/skippedVersion", "1.0.6");
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        trayCheck(dialog, checker);
        // Not offered again by itself.
        QVERIFY(!dialog.appUpdateDialog() || !dialog.appUpdateDialog()->isVisible());
        auto* button = dialog.findChild<QPushButton*>("settingsUpdatePrimaryButton");
        // Asks for isHidden() and not for visibility, so the answer concerns the button alone and
        // not the window around it.
        QVERIFY(button && !button->isHidden() && button->isEnabled());
        button->click();
        QVERIFY(dialog.appUpdateDialog() && dialog.appUpdateDialog()->isVisible());
        QCOMPARE(dialog.appUpdateDialog()->currentPage(), AppUpdateDialog::Page::Discover);
        // The click must stop at the offer. Starting the download remains a separate decision of
        // the user.
        QVERIFY(!checker.isDownloadInProgress());
        dialog.appUpdateDialog()->hide();
    }

    // Pausing a download is no failure: no warning box, and the page says it is paused; a
    // cancelled download leaves the offer on the page.
    void pausingOrCancellingADownloadWarnsOfNothing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("pause");
        for (const char* language : {"en", "de", "zh_CN"}) {
            QTest::addRow("%s, pause", language) << QString::fromLatin1(language) << true;
            QTest::addRow("%s, cancel", language) << QString::fromLatin1(language) << false;
        }
    }

    void pausingOrCancellingADownloadWarnsOfNothing()
    {
        QFETCH(QString, language);
        QFETCH(bool, pause);
        useLanguage(language);
        const QByteArray installer = fakeInstaller();
        // The route refers to the installer of this test by reference, so nothing may ask for this
        // path after the test has returned.
        m_server.route(QStringLiteral("/dl/slow/lmScreenSetup"), [&](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = installer;
            // 512 KiB in pieces of 16 KiB are 32 pieces, 100 ms apart, so the download runs for
            // about three seconds and can be paused or cancelled on the way.
            reply.chunkSize = 16 * 1024;
            reply.chunkIntervalMs = 100;
            return reply;
        });
        // Digest and size belong to the bytes really served, so nothing about the package itself
        // can end the download; what ends it here is the pause or the cancellation.
        serve(checkAnswer({{"latestVersion", "1.0.6"},
                           {"downloadUrl", m_server.url("/dl/slow/lmScreenSetup").toString()},
                           {"sha256", QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())},
                           {"fileSize", double(installer.size())}}));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        SettingsDialog dialog(nullptr, &client, nullptr, &checker);
        trayCheck(dialog, checker);
        dialog.show();
        QSignalSpy progress(&checker, &AppUpdateChecker::downloadProgress);
        QVERIFY(dialog.presentAppUpdateDialog(true));
        AppUpdateDialog* update = dialog.appUpdateDialog();
        // Waits for the first bytes. Acting earlier could meet a download that had not begun, and
        // then the test would prove nothing about interrupting one.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() > 0, 10000);
        if (pause)
            update->onPauseOrResume();
        else
            update->onCancelDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!checker.isDownloadInProgress(), 10000);
        // Gives a message box that was queued for later the chance to open before the test looks
        // for one.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.findChildren<QMessageBox*>().size(), 0);
        // The line above finds boxes that belong to the settings dialog. This loop also covers
        // those with another parent or none.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox*>(window) || !window->isVisible(), qPrintable(window->windowTitle()));
        // A paused download keeps the page at "idle" with its own text, since it can be resumed.
        // After a cancellation the window returns to the offer and the page to "appUpgrade".
        if (pause) {
            QCOMPARE(update->downloadState(), AppUpdateDialog::DownloadState::Paused);
            QCOMPARE(summaryState(dialog), "idle");
            QVERIFY2(summaryLine(dialog).contains(trs("update.downloadPaused")), qPrintable(summaryLine(dialog)));
        } else {
            QCOMPARE(update->currentPage(), AppUpdateDialog::Page::Discover);
            QCOMPARE(summaryState(dialog), "appUpgrade");
        }
        QVERIFY(!summaryLine(dialog).contains(trs("update.msgCancelled")));
        update->hide();
        ScreenshotLanguage::applyPreference("en");
    }

    void noCheckerMeansNotReady()
    {
        // Client and checker are both null. The tray action has to cope with that and name it on
        // the page, not start a check.
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.openUpdatePageAndCheck();
        QCOMPARE(summaryState(dialog), "error");
        QVERIFY(summaryLine(dialog).contains(ScreenshotLanguage::trSettings("ui.updateNotReady")));
    }

    void skippedVersionIsNotOfferedAgain_data()
    {
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("shown");
        QTest::newRow("skipped") << "1.0.6" << false << false;
        // Blanks around the stored version are ignored, so "  1.0.6 " still matches 1.0.6.
        QTest::newRow("skipped with blanks") << "  1.0.6 " << false << false;
        // The comparison respects case: a stored 1.0.6-RC does not silence an offered 1.0.6-rc.
        QTest::newRow("other case is another text") << "1.0.6-RC" << false << true;
        // A forced upgrade is offered even if the user has skipped exactly this version.
        QTest::newRow("forced anyway") << "1.0.6" << true << true;
    }

    void skippedVersionIsNotOfferedAgain()
    {
        QFETCH(QString, skipped);
        QFETCH(bool, force);
        QFETCH(bool, shown);
        const QString offered = skipped.contains("RC") ? "1.0.6-rc" : "1.0.6";
        serve(checkAnswer({{"latestVersion", offered}, {"forceUpgrade", force}, {"downloadUrl", "https://h/dl/x"}}));
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("update/skippedVersion", skipped);
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        AppUpdateDialog update(&checker, nullptr);
        // The return value and the visible window have to agree, since a caller learns from the
        // return value whether the offer was made.
        QCOMPARE(update.present(AppUpdateDialog::Entry::Prompt), shown);
        QCOMPARE(update.isVisible(), shown);
    }

    void skipButtonRemembersTheOfferedVersion()
    {
        // The two versions differ on purpose: 1.0.7 is the one on offer, so it has to be the one
        // remembered, not the app's 1.0.6.
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "https://h/dl/x"}}, "1.0.7"));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        AppUpdateDialog update(&checker, nullptr);
        QVERIFY(update.present(AppUpdateDialog::Entry::Prompt));
        update.onSkipVersion();
        QVERIFY(!update.isVisible());
        // Reads through a new QSettings object, so the value has to be in the stored settings and
        // not just in the dialog's memory.
        QCOMPARE(QSettings(screenshotSettingsPath(), QSettings::IniFormat).value("update/skippedVersion").toString(),
                 "1.0.7");
        // The same dialog asked again has to respect the version it has just stored, without
        // another check.
        QVERIFY(!update.present(AppUpdateDialog::Entry::Prompt));
    }

    // An address of blanks counts as none. The version is newer, but there is nothing to download,
    // so present() refuses.
    void blankDownloadAddressOffersNothing()
    {
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "   "}}));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        AppUpdateDialog update(&checker, nullptr);
        QVERIFY(!update.present(AppUpdateDialog::Entry::Prompt));
    }

    void changelog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        // A label is recognised with a colon after it or in brackets. The third line has a label
        // and no text behind it, and gives no row.
        QTest::newRow("Chinese labels") << "zh_CN" << QString::fromUtf8("新增：截图翻译\n[优化]启动更快\n修复：")
                                        << QStringList{QString::fromUtf8("新增|截图翻译"), QString::fromUtf8("优化|启动更快")};
        // Chinese labels are recognised only in the Chinese interface. In English the whole line
        // stays as it is under the general tag "Update".
        QTest::newRow("Chinese labels, English interface")
            << "en" << QString::fromUtf8("新增：截图翻译\n[优化]启动更快")
            << QStringList{QString::fromUtf8("Update|新增：截图翻译"), QString::fromUtf8("Update|[优化]启动更快")};
        // The label has to match as a whole word: "Newer" begins with "New" but is not one, so its
        // line keeps its full text.
        QTest::newRow("New and Fix in every language") << "en" << "New: pins\n[Fix] crash on exit\nNewer: no"
                                                       << QStringList{"New|pins", "Fix|crash on exit", "Update|Newer: no"};
        QTest::newRow("empty message") << "en" << ""
                                       << QStringList{"Update|" + ScreenshotLanguage::trSettings("update.fallbackBody")};
        QTest::newRow("markup stays text") << "en" << "<img src=\"http://127.0.0.1:1/x\">"
                                           << QStringList{"Update|<img src=\"http://127.0.0.1:1/x\">"};
    }

    void changelog()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        ScreenshotLanguage::applyPreference(language);
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", "https://h/dl/x"}, {"message", message}}));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        AppUpdateDialog update(&checker, nullptr);
        QVERIFY(update.present(AppUpdateDialog::Entry::Prompt));
        // Widgets given to deleteLater() remain children until the event is handled. Rows from an
        // earlier build of the page would otherwise be found next to the current ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QLabel*> tags = update.findChildren<QLabel*>("updateTag");
        const QList<QLabel*> texts = update.findChildren<QLabel*>("updateChangeText");
        QStringList seen;
        // Tag and text are paired by position. The loop stops at the shorter list, and a missing
        // partner shows up as a missing row in the comparison below.
        for (int i = 0; i < tags.size() && i < texts.size(); ++i) {
            QCOMPARE(texts[i]->textFormat(), Qt::PlainText);
            seen << tags[i]->text() + "|" + texts[i]->text();
        }
        QCOMPARE(seen, rows);
    }

    void byteAndTimeTexts_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("eta");
        QTest::newRow("nothing yet") << qint64(0) << qint64(0) << qint64(0) << "0.00 MB" << "";
        // 15728640 bytes are 15 MiB, shown with one decimal where smaller numbers have two. The
        // other 15 MiB at 1572864 bytes a second, 1.5 MiB, take 10 seconds.
        QTest::newRow("15 MB") << qint64(15728640) << qint64(31457280) << qint64(1572864) << "15.0 MB"
                               << "1.5 MB/s · 10 s left";
        // 149422080 bytes at 1572864 a second take 95 seconds, which is shown as 1 min 35 s.
        QTest::newRow("minutes left") << qint64(0) << qint64(149422080) << qint64(1572864) << "0.00 MB"
                                      << "1.5 MB/s · 1 min 35 s left";
        // 2147483648 is one more than a signed 32-bit number can hold, so the row also proves that
        // sizes are handled in 64 bits. Everything has arrived, hence no remaining time.
        QTest::newRow("2 GiB") << qint64(2147483648) << qint64(2147483648) << qint64(1) << "2.00 GB" << "";
    }

    void byteAndTimeTexts()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, speed);
        QFETCH(QString, bytes);
        QFETCH(QString, eta);
        QCOMPARE(AppUpdateDialog::formatBytes(received), bytes);
        QCOMPARE(AppUpdateDialog::formatEta(received, total, speed), eta);
    }

    void downloadProgressTexts()
    {
        AppUpdateDialog update(nullptr, nullptr);
        // A total of 0 means the size is unknown. The call also brings the download page to the
        // front, so the bar has to be looked up after it.
        update.updateDownloadProgress(0, 0);
        QCOMPARE(update.currentPage(), AppUpdateDialog::Page::Download);
        auto* bar = update.findChild<QStackedWidget*>()->currentWidget()->findChild<QProgressBar*>("updateProgress");
        // A QProgressBar whose range is 0 to 0 shows a busy indicator in place of a percentage.
        QCOMPARE(bar->maximum(), 0);
        // 52428800 of 104857600 bytes are 50 of 100 MiB, which gives the bar its 50 and the text
        // its numbers.
        update.updateDownloadProgress(52428800, 104857600);
        QCOMPARE(bar->value(), 50);
        bool found = false;
        for (QLabel* label : update.findChildren<QLabel*>("updateMeta"))
            found = found || label->text() == "50.0 MB / 100.0 MB (50%)";
        QVERIFY(found);
        // Every byte arrived, yet the file is not saved and checked: a failure can still follow,
        // and a full bar above its message would say otherwise.
        update.updateDownloadProgress(104857600, 104857600);
        QCOMPARE(bar->value(), 99);
        // Then it failed: the bar stands at what arrived, all of it, in the failure's colour.
        update.onUpgradeFinished(false, QStringLiteral("保存安装包失败：磁盘空间不足"));
        QCOMPARE(bar->value(), 100);
        QCOMPARE(bar->property("updateDownloadState").toString(), "failed");
        QCOMPARE(update.downloadState(), AppUpdateDialog::DownloadState::Failed);
    }

    // A failed download ends the busy bar: nothing is running any more.
    void aFailedDownloadStopsTheBar()
    {
        AppUpdateDialog update(nullptr, nullptr);
        update.updateDownloadProgress(0, 0);
        auto* bar = update.findChild<QStackedWidget*>()->currentWidget()->findChild<QProgressBar*>("updateProgress");
        QCOMPARE(bar->maximum(), 0);
        update.onUpgradeFinished(false, QStringLiteral("下载失败：服务器返回 404"));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    // Downloaded and checked is not installed: the last page says the package is ready to
    // install, and nothing says the update is complete.
    void readyPageSaysReadyToInstall()
    {
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
        AppUpdateDialog update(nullptr, nullptr);
        update.setPage(AppUpdateDialog::Page::Ready);
        QStringList shown;
        // Takes the texts of every page, not only of the one in front, so a claim of completion is
        // found wherever it stands.
        for (QLabel* label : update.findChildren<QLabel*>())
            shown << label->text();
        for (QPushButton* button : update.findChildren<QPushButton*>())
            shown << button->text();
        QVERIFY2(shown.contains("Ready to install"), qPrintable(shown.join(" | ")));
        QVERIFY2(shown.contains("Install and restart"), qPrintable(shown.join(" | ")));
        for (const QString& text : shown)
            QVERIFY2(!text.contains("complete", Qt::CaseInsensitive) && !text.startsWith("Updated"), qPrintable(text));
    }

    // An installer that cannot be started leaves the disabled ready page for the reason, with
    // the window usable again.
    void aFailedHandOffShowsWhy()
    {
        ScreenshotLanguage::applyPreference(QStringLiteral("de"));
        AppUpdateDialog update(nullptr, nullptr);
        update.setPage(AppUpdateDialog::Page::Ready);
        // Puts the window into the disabled state that the failure has to undo; without this line
        // isEnabled() below would be true in any case.
        update.setEnabled(false);
        update.onUpgradeFinished(false, QStringLiteral("无法启动安装程序"));
        QVERIFY(update.isEnabled());
        QCOMPARE(update.currentPage(), AppUpdateDialog::Page::Download);
        auto* error = update.findChild<QLabel*>("updateError");
        QVERIFY(error && !error->isHidden());
        // The checker reports its reason in Chinese. The window has to show the entry for it in
        // the chosen language, here German, and not pass the text on.
        QCOMPARE(error->text(), UiLanguage::tr("update.msgInstallerNotStarted"));
        QVERIFY(error->text() != QStringLiteral("无法启动安装程序"));
        QCOMPARE(shownDownload(update).heading, UiLanguage::tr("ui.upgradeFailed")); // not a failed download
    }

    // A failure without a reason: the heading says the download failed, the button retries.
    void failedDownloadOffersRetry()
    {
        AppUpdateDialog update(nullptr, nullptr);
        update.setPage(AppUpdateDialog::Page::Download);
        // An empty reason must not leave an empty or old message visible: the reason label has to
        // be hidden, which shownDownload() reports as an empty text.
        update.onUpgradeFinished(false, QString());
        const ShownDownload shown = shownDownload(update);
        QCOMPARE(shown.heading, trs("update.downloadFailed"));
        QCOMPARE(shown.button, trs("ui.retry"));
        QCOMPARE(shown.reason, QString());
        // The progress texts never carry the failure.
        for (QLabel* label : update.findChildren<QLabel*>("updateMeta"))
            QVERIFY(!label->text().contains(shown.heading));
    }

    void failureReasonsInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason"); // as the checker reports it
        QTest::addColumn<QString>("shown");
        QTest::newRow("English, digest") << "en" << "安装包校验失败（sha256 不匹配）" << "The package failed its SHA-256 integrity check";
        // Only the known beginning is translated. What follows the colon comes from the system and
        // is kept word for word.
        QTest::newRow("French, cannot save") << "fr" << "无法保存安装包：No space left on device"
                                             << "Impossible d'enregistrer le paquet : No space left on device";
        QTest::newRow("Chinese stays") << "zh_CN" << "下载内容为空" << "下载内容为空";
    }

    void failureReasonsInTheUiLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        ScreenshotLanguage::applyPreference(language);
        AppUpdateDialog update(nullptr, nullptr);
        update.setPage(AppUpdateDialog::Page::Download);
        update.onUpgradeFinished(false, reason);
        QCOMPARE(update.findChild<QLabel*>("updateError")->text(), shown);
    }

    // The checker's parts: the reason under the checker's heading, not said twice.
    void failureInPartsShowsItsReasonOnce()
    {
        ScreenshotLanguage::applyPreference(QStringLiteral("de"));
        AppUpdateDialog update(nullptr, nullptr);
        update.setPage(AppUpdateDialog::Page::Download);
        // Heading and reason arrive separately, so the dialog can translate each and put them in
        // their own labels. The error label holds the reason alone, without "Download
        // fehlgeschlagen" in front.
        update.onUpgradeFailed(AppUpdateFailure::headed("update.downloadFailed", QStringLiteral("下载失败"),
                                                        QStringLiteral("服务器返回 404")));
        QCOMPARE(update.findChild<QLabel*>("updateError")->text(), QStringLiteral("Der Server antwortete 404"));
        QCOMPARE(shownDownload(update).heading, QStringLiteral("Download fehlgeschlagen"));
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
    }

    void readyPageClaimsOnlyTheChecksumCheck()
    {
        AppUpdateCheckResult result;
        result.sha256 = QString(64, QLatin1Char('a'));
        result.fileSize = 1048576;
        AppUpdateDialog update(nullptr, nullptr);
        // Fills the ready page directly from a result made by hand, so no server, checker or
        // download is involved.
        update.refreshReadyMeta(result);
        bool found = false;
        for (QLabel* label : update.findChildren<QLabel*>()) {
            // What was compared is a checksum. No label on any page may suggest that a signature
            // was verified.
            QVERIFY2(!label->text().contains("Signature", Qt::CaseInsensitive), qPrintable(label->text()));
            found = found || label->text().contains("SHA-256 integrity check passed");
        }
        QVERIFY(found);
    }

    void downloadWindowStates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        for (const char* language : kLanguages) {
            for (const char* state : {"downloading", "paused", "failed download", "failed checksum",
                                      "download folder refused", "unsafe address", "no checksum", "verified",
                                      "ready to install"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, state)))
                    << QString::fromLatin1(language) << QString::fromLatin1(state);
        }
    }

    // The update window's heading, bar and button say what the download really does: it runs,
    // it is paused, it failed (the bar stands at what arrived, the button retries), the package
    // passed its check, it is ready to install. Every text of each state fits the window's fixed
    // width in every language, wrapped between words where it needs two lines.
    void downloadWindowStates()
    {
        QFETCH(QString, language);
        QFETCH(QString, state);
        useLanguage(language);
        const QByteArray installer = fakeInstaller();
        // Every state gets a path of its own, such as /dl/failed-download/lmScreenSetup. The state
        // is copied first because replace() changes the string it is called on.
        const QString path = QStringLiteral("/dl/%1/lmScreenSetup").arg(QString(state).replace(' ', '-'));
        m_server.route(path, [&](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = installer;
            if (state == "failed download") {
                reply.status = 404;
                reply.body = "not here";
            }
            if (state == "downloading" || state == "paused") { // slow enough to be seen running
                reply.chunkSize = 16 * 1024;
                reply.chunkIntervalMs = 100;
            }
            return reply;
        });
        // Three cases: a digest that does not belong to the file, none at all, and the real one
        // for every other state.
        const QString digest = state == "failed checksum" ? QString(64, QLatin1Char('0'))
                               : state == "no checksum"
                                   ? QString()
                                   : QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        const QString address = state == "unsafe address" ? QStringLiteral("http://downloads.example.invalid/lmScreenSetup")
                                                          : m_server.url(path).toString();
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", address},
                           {"sha256", digest}, {"fileSize", double(installer.size())}}));
        const QString folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath("LMScreen/opalyn-updates");
        // Each row starts without the folder. The first call clears a directory, the second a file
        // or link that stands in its place.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        if (state == "download folder refused") { // a link in its place is never used
            QVERIFY(QDir().mkpath(m_home->filePath("elsewhere")));
            QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
            QVERIFY(QFile::link(m_home->filePath("elsewhere"), folder));
        }

        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QSignalSpy checked(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(checked.wait(10000));
        AppUpdateDialog update(&checker, nullptr);
        // All spies are set up before present(), since with AutoUpgrade that call starts the
        // download at once.
        QSignalSpy progress(&checker, &AppUpdateChecker::downloadProgress);
        QSignalSpy finished(&checker, &AppUpdateChecker::upgradeFinished);
        QSignalSpy ready(&checker, &AppUpdateChecker::upgradeReady);
        QVERIFY(update.present(AppUpdateDialog::Entry::AutoUpgrade));

        OpenedPages browser;
        ShownDownload expected;
        const qint64 total = installer.size();
        if (state == "downloading" || state == "paused") {
            QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() > 0, 10000);
            qint64 received = progress.last().at(0).toLongLong();
            if (state == "paused") {
                // No events are handled between reading the progress and this call, so the number
                // read is still the one the window shows.
                update.onPauseOrResume(); // the bar stops where the pause found it
                QTRY_VERIFY_WITH_TIMEOUT(!checker.isDownloadInProgress(), 10000);
                // The percentage is cut, not rounded: 16384 of 524288 bytes are 3.125 percent and
                // give 3.
                expected = {trs("update.downloadPaused"), int(received * 100 / total), 100, "paused",
                            trs("update.resume"), QString(), trs("update.downloadPausedFrom").arg("1.0.6")};
            } else {
                expected = {trs("update.downloading"), int(received * 100 / total), 100, "downloading",
                            trs("update.pause"), QString(), trs("update.downloadingFrom").arg("1.0.6")};
            }
            // Makes sure the test caught the download on its way; a finished one would say nothing
            // about these two states.
            QVERIFY(received < total);
        } else if (state == "verified" || state == "ready to install") {
            QVERIFY(ready.wait(10000));
            QCOMPARE(update.currentPage(), AppUpdateDialog::Page::Installing);
            expected = {trs("update.downloaded"), 0, 100, QString(), QString(), QString()};
            // The window moves on from installing to ready by itself after a while. That page has
            // no bar, hence the two values of -1.
            if (state == "ready to install") {
                QTRY_COMPARE_WITH_TIMEOUT(update.currentPage(), AppUpdateDialog::Page::Ready, 10000);
                expected = {trs("update.readyToInstall"), -1, -1, QString(), trs("update.laterShort"), QString()};
            }
        } else {
            // wait() needs a signal that comes after this line. Refusals that never touch the
            // network, such as the unsafe address, therefore have to be reported through the event
            // loop as well, and not from within present().
            QVERIFY(finished.wait(10000));
            QCOMPARE(finished.last().at(0).toBool(), false);
            const qint64 arrived = progress.isEmpty() ? 0 : progress.last().at(0).toLongLong();
            const QString reason = state == "failed download"   ? trs("update.reasonServerStatus").arg(404)
                                   : state == "failed checksum" ? trs("update.msgDigestMismatch")
                                   : state == "unsafe address"  ? trs("update.msgUnsafeDownloadUrl")
                                   : state == "no checksum"     ? trs("update.msgNoDigest")
                                                                : trs("update.msgDownloadFolderRefusedBecause").arg(trs("folder.refusedLink"));
            // Trying again cannot help a package nothing vouches for: the user downloads it by hand.
            const bool byHand = state == "unsafe address" || state == "no checksum";
            expected = {trs("update.downloadFailed"), int(arrived * 100 / total), 100, "failed",
                        trs(byHand ? "update.downloadFromWebsite" : "ui.retry"), reason,
                        trs("update.downloadFailedFrom").arg("1.0.6")};
            // The checksum can be compared only when the whole file is there, so that bar stands
            // at 100. In all the other failures nothing of the package has arrived, and the body
            // of the 404 answer does not count.
            QCOMPARE(arrived, state == "failed checksum" ? total : 0);
        }
        QCoreApplication::processEvents();
        if (state == "downloading") { // it went on meanwhile
            // The events handled just before may have brought further pieces, so the expected bar
            // value is worked out again from the latest progress.
            const qint64 received = progress.last().at(0).toLongLong();
            expected.barValue = int(received * 100 / total);
            QVERIFY(received < total);
        }
        const ShownDownload shown = shownDownload(update);
        // Saves a picture of each state into the folder named by the variable. When it is not set,
        // the test runs without touching the disk here.
        if (const QString shots = qEnvironmentVariable("LM_UPDATE_SHOTS"); !shots.isEmpty())
            update.grab().save(QStringLiteral("%1/update-%2-%3.png").arg(shots, language, QString(state).replace(' ', '-')));
        QCOMPARE(shown.heading, expected.heading);
        if (state != "verified") // the preparing bar moves on by itself
            QCOMPARE(shown.barValue, expected.barValue);
        QCOMPARE(shown.barMaximum, expected.barMaximum);
        QCOMPARE(shown.barState, expected.barState);
        QCOMPARE(shown.button, expected.button);
        QCOMPARE(shown.reason, expected.reason);
        if (update.currentPage() == AppUpdateDialog::Page::Download)
            QCOMPARE(shown.source, expected.source);
        if (expected.button == trs("update.downloadFromWebsite")) {
            // The button name occurs on several pages; the visibility test picks the one on the
            // page in front.
            for (QPushButton* button : update.findChildren<QPushButton*>("updateSecondary")) {
                if (button->isVisibleTo(&update))
                    button->click();
            }
            // One click opens one page, and it is the website's download page, not the refused
            // package address.
            QCOMPARE(browser.pages.size(), 1);
            QCOMPARE(browser.pages.first().path(), QStringLiteral("/download"));
            QVERIFY(!checker.isDownloadInProgress());
        }
        // One heading: the reason does not say it again.
        if (!shown.reason.isEmpty())
            QVERIFY2(!shown.reason.contains(shown.heading, Qt::CaseInsensitive), qPrintable(shown.reason));
        const QStringList problems = WidgetTextFit::problems(&update) + wordsCut(&update);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The slow route still refers to this test's installer, and the checker is about to be
        // destroyed. The download is stopped and its end awaited before either of them goes.
        update.onCancelDownload();
        QTRY_VERIFY_WITH_TIMEOUT(!checker.isDownloadInProgress(), 10000);
        QFile::remove(folder);
    }

    void updateWindowsFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("what");
        for (const char* language : kLanguages) {
            for (const char* what : {"offer", "page checking", "page failed", "page offers an update", "page upgrade failed",
                                     "page up to date"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, what)))
                    << QString::fromLatin1(language) << QString::fromLatin1(what);
        }
    }

    // The update offer and the settings window's update page in each of their states: no text is
    // wider than its place, none is cut inside a word.
    void updateWindowsFit()
    {
        QFETCH(QString, language);
        QFETCH(QString, what);
        useLanguage(language);
        serve(checkAnswer({{"latestVersion", "1.0.6"}, {"downloadUrl", m_server.url("/dl/none/lmScreenSetup").toString()},
                           {"sha256", QString(64, QLatin1Char('a'))}, {"fileSize", 24222105.0},
                           {"message", QString::fromUtf8("新增：长截图支持自动滚动到页面底部\n[优化]启动更快\nFix: crash when a second screen is unplugged")}}));
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        QWidget* window = nullptr;
        // Both windows are declared after the checker they use and are therefore destroyed before
        // it. Only one of them is created, and the plain pointer above refers to it.
        std::unique_ptr<AppUpdateDialog> update;
        std::unique_ptr<SettingsDialog> settings;
        if (what == "offer") {
            QSignalSpy checked(&checker, &AppUpdateChecker::checkCompleted);
            checker.checkForUpdates(true);
            QVERIFY(checked.wait(10000));
            update = std::make_unique<AppUpdateDialog>(&checker, nullptr);
            QVERIFY(update->present(AppUpdateDialog::Entry::Prompt));
            window = update.get();
        } else {
            // The window checks by itself when it shows; the server's answer decides the state.
            if (what == "page up to date")
                serve(checkAnswer({{"latestVersion", "1.0.5"}}));
            if (what == "page checking" || what == "page failed") {
                // Replaces the answer set above. For "page checking" the request stays open, so
                // the page remains in the middle of its check; for "page failed" status 429 ends
                // it. The state is captured by value because the route outlives this block.
                m_server.route(kCheckPath, [what](const LoopbackApiServer::Request&) {
                    LoopbackApiServer::Reply reply;
                    reply.neverAnswer = what == "page checking";
                    reply.status = 429;
                    return reply;
                });
            }
            settings = std::make_unique<SettingsDialog>(nullptr, &client, nullptr, &checker);
            QSignalSpy checked(&checker, &AppUpdateChecker::checkCompleted);
            settings->show();
            QVERIFY(QTest::qWaitForWindowExposed(settings.get()));
            settings->findChild<QListWidget*>("settingsNavList")->setCurrentRow(3);
            // The answer may already have come while the test waited for the window to be exposed.
            // In the checking state none will ever come, so waiting would only run into the limit.
            if (what != "page checking" && checked.isEmpty())
                QVERIFY(checked.wait(10000));
            // Sends the checker's own signal, so the page shows a failed upgrade with a long
            // reason without any download taking place.
            if (what == "page upgrade failed")
                emit checker.upgradeFinished(false, QStringLiteral("安装包超出允许的大小，无法自动升级，请手动下载"));
            // Reports 5 of 23 MiB as received, about 21 percent, again without a download.
            if (what == "page offers an update")
                emit checker.downloadProgress(5 * 1048576, 23 * 1048576);
            window = settings.get();
        }
        // Wrapped lines take their height once the layouts have settled.
        (void)QTest::qWaitFor([window] { return WidgetTextFit::problems(window).isEmpty(); }, 3000);
        if (const QString shots = qEnvironmentVariable("LM_UPDATE_SHOTS"); !shots.isEmpty())
            window->grab().save(QStringLiteral("%1/fit-%2-%3.png").arg(shots, language, QString(what).replace(' ', '-')));
        // Measured once more after the wait, whose result was not kept, so that a failure lists
        // the texts that still do not fit.
        const QStringList problems = WidgetTextFit::problems(window) + wordsCut(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        for (QWidget* top : QApplication::topLevelWidgets())
            top->hide(); // warning boxes
    }

    // The rows are the awkward cases: different numbers of parts in either order, tags, and an
    // empty part as in 1..6. None of them states the right answer, only that both places must give
    // the same one.
    void checkerAndSummaryAgreeOnVersions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::newRow("tagged newer") << "1.0.5" << "1.0.10-rc";
        QTest::newRow("1.0 and 1.0.0") << "1.0" << "1.0.0";
        QTest::newRow("1.0.0 and 1.0") << "1.0.0" << "1.0";
        QTest::newRow("beta of the same") << "1.0.5" << "1.0.5-beta";
        QTest::newRow("empty part") << "1.0.5" << "1..6";
        QTest::newRow("older") << "1.0.5" << "1.0.4";
    }

    void checkerAndSummaryAgreeOnVersions()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        // The checker answers yes or no, the summary gives a sign. A negative sign means the
        // current version is the older one, for example 1.0.5 against 1.0.10-rc. If they
        // disagreed, the page could announce an update that the checker does not offer.
        QCOMPARE(AppUpdateChecker::isNewerVersion(current, offered),
                 UpdateSummary::compareVersionStrings(current, offered) < 0);
    }
};

// Creates the QApplication that the widgets need and runs the class. The moc file has to be
// included after it, because the classes with Q_OBJECT are defined in this source file and not in
// a header.
QTEST_MAIN(tst_SettingsUpdatePages)
#include "tst_SettingsUpdatePages.moc"
