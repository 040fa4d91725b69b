/*
 * Checks how an update check result becomes the text and colour of the update card. Most tests are
 * tables: a function ending in _data fills the rows, and the function of the same name runs once
 * per row. A result goes through buildUpdateSummary, which yields a state, a title and a detail,
 * and applyUpdateSummary puts such a triple on a card and two labels. Failures take a separate
 * path through failureText, which gives a heading key and a translated reason. The UI language and
 * the application version are shared by the whole process, so they are set before a call and reset
 * around each row.
 */
#include "UpdateSummary.h"

#include "ScreenshotLanguage.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Expected markup of the latest version inside a title. It has to match the built title character
// by character, since the titles are compared as strings.
const QString kLatest = QStringLiteral("<b style=\"color:#c7375e;\">%1</b>");
const QString kPolicy = QStringLiteral("The cloud latest version is %1, below the minimum supported version %2. No "
                                       "upgrade package is available. Fix the version policy in the admin console.");

// Reduces a comparison result to -1, 0 or 1, so the tests fix only its sign and leave its size
// open.
int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

class tst_UpdateSummary : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every row, not just once, so a row that chose another language does not affect
    // the next.
    void init() { ScreenshotLanguage::applyPreference("en"); }
    // Also runs after a failed row, so the running version set by buildUpdateSummary does not leak
    // into other tests.
    void cleanup() { QCoreApplication::setApplicationVersion(QString()); }

    void compareVersionStrings_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<int>("expected");
        // Parts compare as numbers: 10 is above 9, although as text "1.10" would sort before
        // "1.9".
        QTest::newRow("1.10 vs 1.9") << "1.10" << "1.9" << 1;
        QTest::newRow("2 vs 1.99") << "2" << "1.99" << 1;
        QTest::newRow("1.0.9 vs 1.0.10") << "1.0.9" << "1.0.10" << -1;
        QTest::newRow("same text") << "1.0.5" << "1.0.5" << 0;
        QTest::newRow("missing part counts as 0") << "1.0" << "1.0.1" << -1;
        QTest::newRow("trailing zero part") << "1.0" << "1.0.0" << 0;
        // Blanks around a part do not count, and neither do leading zeros. An empty part, as
        // between two dots, is 0.
        QTest::newRow("trailing blank") << "1.0.5 " << "1.0.5" << 0;
        QTest::newRow("blanks around parts") << " 1 . 2 " << "1.2" << 0;
        QTest::newRow("leading zeros") << "1.02" << "1.2" << 0;
        QTest::newRow("two dots in a row") << "1..2" << "1.0.2" << 0;
        QTest::newRow("empty vs 0") << "" << "0" << 0;
        QTest::newRow("empty vs 0.0.1") << "" << "0.0.1" << -1;
        // A part is read up to its first character that is no digit. "v2" has no digit in front
        // and gives 0, which is below 1, while "3-beta" in the next row gives 3, which is below 4.
        QTest::newRow("letter first counts as 0") << "v2" << "1" << -1;
        QTest::newRow("suffix ends a part") << "1.2.3-beta" << "1.2.4" << -1;
        // Tags matter only once the numbers are equal. Having a tag then ranks above having none,
        // and two tags compare as text, so "beta" comes before "rc".
        QTest::newRow("tag after equal numbers") << "1.2.3-beta" << "1.2.3" << 1;
        QTest::newRow("two tags") << "1.2.3-beta" << "1.2.3-rc" << -1;
        // The comparison is case sensitive: capital B has the lower character code and comes
        // first.
        QTest::newRow("tags differ only in case") << "1.0-Beta" << "1.0-beta" << -1;
        // 99999999999 is above the int maximum of 2147483647, so the part becomes 0 and loses
        // against 1.
        QTest::newRow("out of int range counts as 0") << "99999999999" << "1" << -1;
        // The third part decides, 5 against 10, before the tag is looked at.
        QTest::newRow("tagged newer numbers") << "1.0.5" << "1.0.10-rc" << -1;
        // A text without numbers counts as 0, so any release above 0 is newer than an unknown
        // running version.
        QTest::newRow("unknown running version") << "Unknown" << "0.0.1" << -1;
    }

    void compareVersionStrings()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(int, expected);
        QCOMPARE(sign(UpdateSummary::compareVersionStrings(lhs, rhs)), expected);
        // Swapping the sides has to turn the sign round, so each row covers both directions and
        // equal versions stay at 0.
        QCOMPARE(sign(UpdateSummary::compareVersionStrings(rhs, lhs)), -expected);
    }

    void offeredVersion_data()
    {
        QTest::addColumn<QString>("releaseVersion");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<QString>("expected");
        // The release version is taken because it is there, not because it is higher: here it is
        // the lower of the two.
        QTest::newRow("release wins") << "1.0.6" << "1.0.9" << "1.0.6";
        QTest::newRow("latest without release") << "" << "1.0.9" << "1.0.9";
        QTest::newRow("neither") << "" << "" << "";
        // Blanks are kept as they came. Comparing ignores them, but the title shows them.
        QTest::newRow("not trimmed") << " 1.0.6 " << "1.0.9" << " 1.0.6 ";
    }

    void offeredVersion()
    {
        QFETCH(QString, releaseVersion);
        QFETCH(QString, latestVersion);
        QFETCH(QString, expected);
        AppUpdateCheckResult result;
        result.releaseVersion = releaseVersion;
        result.latestVersion = latestVersion;
        QCOMPARE(UpdateSummary::unifiedReleaseVersion(result), expected);
    }

    void meaningfulServerMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text") << "Security fix" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \n " << false;
        // Placeholders that a server may send instead of a text. "xxx" matches in any case and
        // with blanks around it, whereas "null" matches in lower case only.
        QTest::newRow("xxx") << "xxx" << false;
        QTest::newRow("XxX with blanks") << " XxX " << false;
        QTest::newRow("dash") << "-" << false;
        QTest::newRow("null") << "null" << false;
        // Only a single dash is a placeholder, so two of them pass as a message.
        QTest::newRow("two dashes") << "--" << true;
        QTest::newRow("NULL is text") << "NULL" << true;
    }

    void meaningfulServerMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, expected);
        QCOMPARE(UpdateSummary::isMeaningfulServerMessage(message), expected);
    }

    void buildUpdateSummary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("releaseVersion");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<QString>("minSupported");
        // A letter that is absent leaves its flag false, so an empty text means that the server
        // set none of the three.
        QTest::addColumn<QString>("flags"); // b = blocked, f = forceUpgrade, u = upgradable
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");

        // With no flag at all, the comparison alone offers the update: 1.0.6 is above 1.0.5.
        const QString newer = "Update available, current: <b>1.0.5</b>, latest: " + kLatest.arg("1.0.6");
        QTest::newRow("newer release") << "en" << "1.0.5" << "1.0.6" << "" << "" << "" << "" << "appUpgrade"
                                       << newer << "";
        // The message "Fixes" is not shown, because the detail stays empty for an upgrade that is
        // not forced.
        QTest::newRow("newer, upgradable") << "en" << "1.0.5" << "1.0.6" << "" << "" << "u" << "Fixes"
                                           << "appUpgrade" << newer << "";
        const QString forced = "App upgrade required, current: <b>1.0.5</b>, latest: " + kLatest.arg("1.0.6");
        // A forced upgrade shows the server's message as detail, with the blanks and the line
        // break around it removed.
        QTest::newRow("forced with message") << "en" << "1.0.5" << "1.0.6" << "" << "" << "f" << "  Security fix\n"
                                             << "force" << forced << "Security fix";
        // This row and the three after it send placeholders or blanks. The upgrade stays forced,
        // but the detail is empty instead of showing "null" or a dash to the user.
        QTest::newRow("forced, message null") << "en" << "1.0.5" << "1.0.6" << "" << "" << "f" << "null" << "force"
                                              << forced << "";
        QTest::newRow("forced, message dash") << "en" << "1.0.5" << "1.0.6" << "" << "" << "f" << "-" << "force"
                                              << forced << "";
        QTest::newRow("forced, message XXX") << "en" << "1.0.5" << "1.0.6" << "" << "" << "f" << "XXX" << "force"
                                             << forced << "";
        QTest::newRow("forced, message blank") << "en" << "1.0.5" << "1.0.6" << "" << "" << "f" << "   " << "force"
                                               << forced << "";
        // Blocked leads to the same state and title as forceUpgrade as long as there is a newer
        // version to go to.
        QTest::newRow("blocked and newer") << "en" << "1.0.5" << "1.0.6" << "" << "" << "b" << "Old" << "force"
                                           << forced << "Old";
        QTest::newRow("latest equals running")
            << "en" << "1.0.5" << "" << "1.0.5" << "" << "" << "" << "upToDate"
            << "You are up to date. Current: <b>1.0.5</b>, cloud: <b>1.0.5</b>" << "";
        // Without any version from the server the title leaves out the cloud part altogether,
        // rather than showing it empty.
        QTest::newRow("no versions") << "en" << "1.0.5" << "" << "" << "" << "" << "" << "upToDate"
                                     << "You are up to date. Current: <b>1.0.5</b>" << "";
        // The second part decides, 1 against 0, so the 9 at the end of the cloud version has no
        // weight.
        QTest::newRow("running is newer") << "en" << "1.1" << "1.0.9" << "" << "" << "" << "" << "upToDate"
                                          << "You are up to date. Current: <b>1.1</b>, cloud: <b>1.0.9</b>" << "";
        // The upgradable flag is enough to offer an update even when the versions are equal. The
        // title then names no latest version, as it would repeat the running one.
        QTest::newRow("upgradable, not newer") << "en" << "1.0.5" << "1.0.5" << "" << "" << "u" << "" << "appUpgrade"
                                               << "Update available, current: <b>1.0.5</b>" << "";
        // The user is blocked, yet 1.0.4 is not newer than 1.0.5, so there is nothing to upgrade
        // to. The title reports a policy error, and the policy text takes the place of the
        // server's message.
        QTest::newRow("blocked below minimum")
            << "en" << "1.0.5" << "" << "1.0.4" << "1.0.5" << "b" << "Ignored" << "force"
            << "Version policy error, current: <b>1.0.5</b>" << kPolicy.arg("1.0.4", "1.0.5");
        // The upgradable flag does not help here, since force without a newer version is still a
        // policy error. Versions that are absent appear as "Unknown".
        QTest::newRow("forced, not newer, no versions")
            << "en" << "1.0.5" << "" << "" << "" << "fu" << "" << "force"
            << "Version policy error, current: <b>1.0.5</b>" << kPolicy.arg("Unknown", "Unknown");
        // Both values have to go in with one arg call. In two calls the inserted "%2" would be
        // taken for a place mark, and the second call would put "%1" in both places.
        QTest::newRow("policy text is not substituted twice")
            << "en" << "1.0.5" << "" << "%2" << "%1" << "b" << "" << "force"
            << "Version policy error, current: <b>1.0.5</b>" << kPolicy.arg("%2", "%1");
        // An empty running version is shown as "Unknown" and compares as 0, so 0.0.1 is already an
        // update.
        QTest::newRow("unknown running version")
            << "en" << "" << "0.0.1" << "" << "" << "" << "" << "appUpgrade"
            << "Update available, current: <b>Unknown</b>, latest: " + kLatest.arg("0.0.1") << "";
        // The title is rich text, so characters from the server's version must not act as markup.
        // The comparison still reads 2 and 0 from it, which is above 1.0.5.
        QTest::newRow("markup in the version is escaped")
            << "en" << "1.0.5" << "2.0<i>&" << "" << "" << "" << "" << "appUpgrade"
            << "Update available, current: <b>1.0.5</b>, latest: " + kLatest.arg("2.0&lt;i&gt;&amp;") << "";
        // Equal in the comparison but different as text: the state follows the comparison, while
        // the title shows the version as it was sent, blank included.
        QTest::newRow("same version with a trailing blank")
            << "en" << "1.0.5" << "1.0.5 " << "" << "" << "" << "" << "upToDate"
            << "You are up to date. Current: <b>1.0.5</b>, cloud: <b>1.0.5 </b>" << "";
        QTest::newRow("same version with a trailing zero")
            << "en" << "1.0" << "1.0.0" << "" << "" << "" << "" << "upToDate"
            << "You are up to date. Current: <b>1.0</b>, cloud: <b>1.0.0</b>" << "";
        QTest::newRow("chinese") << "zh_CN" << "1.0.5" << "1.0.6" << "" << "" << "" << "" << "appUpgrade"
                                 << "发现新版本，当前版本：<b>1.0.5</b>，最新版本：" + kLatest.arg("1.0.6") << "";
    }

    void buildUpdateSummary()
    {
        QFETCH(QString, language);
        QFETCH(QString, running);
        QFETCH(QString, releaseVersion);
        QFETCH(QString, latestVersion);
        QFETCH(QString, minSupported);
        QFETCH(QString, flags);
        QFETCH(QString, message);
        // Language and running version are not part of the result, so both have to be set before
        // the summary is built.
        ScreenshotLanguage::applyPreference(language);
        QCoreApplication::setApplicationVersion(running);
        AppUpdateCheckResult result;
        result.releaseVersion = releaseVersion;
        result.latestVersion = latestVersion;
        result.minSupportedVersion = minSupported;
        result.blocked = flags.contains('b');
        result.forceUpgrade = flags.contains('f');
        result.upgradable = flags.contains('u');
        result.message = message;

        const UpdateSummaryPresentation summary = UpdateSummary::buildUpdateSummary(result);

        // QTEST compares with the column of that name in the current row, so these three need no
        // QFETCH.
        QTEST(summary.state, "state");
        QTEST(summary.title, "title");
        QTEST(summary.detail, "detail");
    }

    void failureText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("headingKey"); // the checker's; empty: none of its own
        QTest::addColumn<QString>("reason");        // as the checker hands it over
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("shownReason");
        // The reason arrives in Chinese and is turned into the UI language, with the status number
        // carried over: 503 appears in both texts.
        QTest::newRow("check, server status") << "en" << QByteArray("ui.checkUpdateFailed") << "服务器返回 503"
                                              << "Couldn't check for updates" << "The server answered 503";
        // With a Chinese UI the reason comes out unchanged.
        QTest::newRow("check, not understood, Chinese") << "zh_CN" << QByteArray("ui.checkUpdateFailed")
                                                        << "服务器的回复无法识别" << "检查更新失败"
                                                        << "服务器的回复无法识别";
        QTest::newRow("check timed out") << "en" << QByteArray("ui.checkUpdateTimeout") << "请稍后再试。"
                                         << "Update check timed out" << "Please try again later.";
        QTest::newRow("check not started") << "fr" << QByteArray("ui.checkUpdateFailed") << "请稍后再试。"
                                           << "Impossible de rechercher des mises à jour"
                                           << "Veuillez réessayer plus tard.";
        QTest::newRow("download, no connection, Japanese") << "ja" << QByteArray("update.downloadFailed")
                                                           << "无法连接到服务器" << "ダウンロードに失敗しました"
                                                           << "サーバーに接続できません";
        // An empty reason stays empty, so the heading stands alone and no general advice is added.
        QTest::newRow("download failed, nothing more") << "en" << QByteArray("update.downloadFailed") << ""
                                                       << "Download failed" << "";
        // An empty key stands for a failure without a heading of its own, so the one passed in by
        // the caller is used.
        QTest::newRow("server unreachable") << "en" << QByteArray() << "无法连接到服务器，请检查网络后重试"
                                            << "Couldn't check for updates"
                                            << "The server could not be reached. Check your network and try again.";
        // This reason is none of the known ones. It is shown as received, even in an English UI,
        // rather than being dropped or replaced.
        QTest::newRow("server's own words") << "en" << QByteArray() << "网络异常，请稍后重试"
                                            << "Couldn't check for updates" << "网络异常，请稍后重试";
        QTest::newRow("package check") << "en" << QByteArray() << "安装包校验失败（sha256 不匹配）"
                                       << "Couldn't check for updates"
                                       << "The package failed its SHA-256 integrity check";
    }

    // A failure is said under one heading: the checker's heading where it names one, else the
    // window's, and the reason in the UI language.
    void failureText()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, headingKey);
        QFETCH(QString, reason);
        QFETCH(QString, heading);
        QFETCH(QString, shownReason);
        ScreenshotLanguage::applyPreference(language);
        // An empty column has to become a null pointer here: constData of an empty QByteArray
        // points to an empty string and is not null. For the other rows the pointer stays valid,
        // as headingKey lives to the end of the test.
        const AppUpdateFailure failure =
            AppUpdateFailure::under(headingKey.isEmpty() ? nullptr : headingKey.constData(), reason, reason);
        const UpdateFailureText text = UpdateSummary::failureText(failure, "ui.checkUpdateFailed");
        QCOMPARE(ScreenshotLanguage::trSettings(text.headingKey), heading);
        QCOMPARE(text.reason, shownReason);
    }

    // A text the checker did not describe in parts (another report than its record) is one reason
    // of its own, whatever it looks like: no text is taken apart.
    void failureNotDescribedStandsWhole()
    {
        // Looks like a heading, a colon and a reason with status 404, which makes it tempting to
        // split.
        const QString message = QStringLiteral("下载失败：服务器返回 404");
        for (const AppUpdateFailure& failure :
             {UpdateSummary::upgradeFailure(nullptr, message), UpdateSummary::checkFailure(nullptr, message)}) {
            // A null key tells failureText to use the caller's heading. The full text stands as
            // both reason and message, and the failure does not count as a cancellation.
            QVERIFY(!failure.headingKey);
            QCOMPARE(failure.reason, message);
            QCOMPARE(failure.message, message);
            QVERIFY(!failure.cancelled);
        }
    }

    void applyUpdateSummary_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shownLine"); // empty: the summary label is hidden
        QTest::addColumn<QString>("cardState");
        const QString rateLimited = "Update checks are limited to once every 60 seconds.";
        // The general heading says nothing new on an idle card without detail, so the line is
        // hidden. The next row has the Chinese heading under an English UI, so the check does not
        // depend on the current language.
        QTest::newRow("idle generic heading") << "idle" << "Version Update" << "" << "" << "idle";
        QTest::newRow("idle chinese heading") << "idle" << "版本更新" << "" << "" << "idle";
        // Once there is a detail, the heading is kept and the two are joined by a middle dot.
        QTest::newRow("idle heading with detail") << "idle" << "Version Update" << rateLimited
                                                  << "Version Update · " + rateLimited << "idle";
        // An empty state is written to the card as "idle", so the style rules for idle apply to it
        // as well.
        QTest::newRow("empty state counts as idle") << "" << "Version Update" << "" << "" << "idle";
        QTest::newRow("idle other heading") << "" << "Updates" << "" << "Updates" << "idle";
        // The heading is left out in the idle state only. While checking, the same text is shown.
        QTest::newRow("heading while checking") << "checking" << "Version Update" << "" << "Version Update"
                                                << "checking";
        // The detail is plain text and gets escaped for the rich text label, whereas the title is
        // taken as finished markup.
        QTest::newRow("detail only, escaped") << "error" << "" << "a < b & c" << "a &lt; b &amp; c" << "error";
        // Equal texts are shown once and not joined with themselves.
        QTest::newRow("title equal to detail") << "error" << "Same" << "Same" << "Same" << "error";
        QTest::newRow("rich title, escaped detail") << "force" << "<b>1.0.6</b>" << "x<y" << "<b>1.0.6</b> · x&lt;y"
                                                    << "force";
        QTest::newRow("nothing") << "upToDate" << "" << "" << "" << "upToDate";
    }

    void applyUpdateSummary()
    {
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, shownLine);
        QFETCH(QString, cardState);
        QFrame card;
        auto* titleLabel = new QLabel(&card);
        auto* detailLabel = new QLabel(&card);
        // Hidden before the card is shown, because showing a parent also shows the children that
        // were not hidden explicitly.
        detailLabel->hide();
        // isVisible is false for a child of a hidden parent, so without this the check on the
        // title label would fail for rows that expect a line.
        card.show();

        UpdateSummary::applyUpdateSummary({state, title, detail}, &card, titleLabel, detailLabel);

        QCOMPARE(titleLabel->isVisible(), !shownLine.isEmpty());
        QCOMPARE(titleLabel->text(),
                 shownLine.isEmpty() ? QString() : "<p style=\"margin:0;padding:0;\">" + shownLine + "</p>");
        QCOMPARE(titleLabel->textFormat(), Qt::RichText);
        // The label holds the detail without escaping and stays hidden, as the user reads the
        // joined line in the title label.
        QCOMPARE(detailLabel->text(), detail);
        QVERIFY(detailLabel->isHidden());
        // Style sheets select on this property, so its text has to match the state names used in
        // their rules.
        QCOMPARE(card.property("updateSummaryState").toString(), cardState);
    }

    void styleRulesFollowTheStateAtOnce()
    {
        QWidget page;
        // Qt does not apply such rules again by itself when a dynamic property changes on a widget
        // that is already styled. Two plain colours make it visible whether applyUpdateSummary
        // refreshes the style.
        page.setStyleSheet("QFrame#updateSummaryCard[updateSummaryState=\"idle\"] { background: #00ff00; }"
                           "QFrame#updateSummaryCard[updateSummaryState=\"force\"] { background: #ff0000; }");
        auto* card = new QFrame(&page);
        card->setObjectName("updateSummaryCard");
        card->setGeometry(0, 0, 80, 40);
        auto* titleLabel = new QLabel(card);
        // Kept in the top left corner, away from the pixel at 60, 30 that is read as the card's
        // colour.
        titleLabel->setGeometry(0, 0, 10, 10);
        auto* detailLabel = new QLabel(card);
        page.resize(80, 40);
        page.show();
        const auto cardColour = [card] { return card->grab().toImage().pixelColor(60, 30); };

        UpdateSummary::applyUpdateSummary({"idle", "Updates", ""}, card, titleLabel, detailLabel);
        QCOMPARE(cardColour(), QColor(0, 255, 0));
        // Second call on the same card, already painted green. It turns red only if the style is
        // worked out anew.
        UpdateSummary::applyUpdateSummary({"force", "Required", ""}, card, titleLabel, detailLabel);
        QCOMPARE(cardColour(), QColor(255, 0, 0));
    }

    void missingWidgetsChangeNothing()
    {
        QLabel detailLabel("kept");
        // Has to be announced before the call. The test also fails if the warning does not come,
        // so this line checks the message as well.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] applyUpdateSummary aborted: updateSummaryCard is null");
        // The detail label is valid, but without a card the function stops before writing to it,
        // so no half-updated view is left.
        UpdateSummary::applyUpdateSummary({"force", "Required", "now"}, nullptr, nullptr, &detailLabel);
        QCOMPARE(detailLabel.text(), QString("kept"));
    }
};

// Creates the QApplication that the labels and frames need before the first test runs.
QTEST_MAIN(tst_UpdateSummary)
#include "tst_UpdateSummary.moc"
