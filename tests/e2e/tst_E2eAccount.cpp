// The account page in the real program against the loopback account service: Settings opens on
// the account page, the user signs in with an e-mail code, the profile shows the account the
// service answered with; after a restart the user is still signed in; signing out removes the
// stored login. A service that never answers leaves no dead button: the request ends at its
// time limit and the code button comes back.

#include "E2eDesktop.h"

#include "support/LoopbackAccountService.h"
#include "support/LoopbackApiServer.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QSettings>
#include <QTest>

namespace {

// Window-relative places of the account page in the 768 x 800 settings window: the content
// column starts 199 px from the left; the e-mail sign-in form's rows below the 48 px title bar.
constexpr QPoint kEmailField(330, 372);
constexpr QPoint kCodeTab(321, 318);
constexpr QPoint kGetCodeButton(688, 421);
constexpr QPoint kCodeField(300, 421);
constexpr QPoint kPasswordField(300, 421);
// Both tabs' forms stand equally tall: the rows below the field stand in one place.
constexpr QPoint kSignInButton(459, 525);
constexpr QPoint kLegalCheckBox(207, 670);
// The sign-in column.
constexpr QRect kSignInColumn(199, 60, 520, 700);
constexpr QPoint kAvatarCentre(231, 97);
constexpr QRect kProfileName(277, 66, 160, 24);
constexpr QPoint kSignOutLink(689, 77);
constexpr QPoint kCloseButton(768 - 25, 25);

void click(E2eDesktop& desktop, const QPoint& at)
{
    desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTest::qWait(150);
}

// Settings from the tray menu (its third entry); the window's top-left corner, or a null point.
QPoint openSettings(E2eDesktop& desktop, QProcess* lm)
{
    const qint64 pid = E2eDesktop::processId(lm);
    quint32 icon = 0;
    if (!QTest::qWaitFor([&] { return (icon = desktop.embeddedTrayIcon(pid)) != 0; }, 10000))
        return {};
    QList<quint32> before;
    for (const E2eDesktop::Window& window : desktop.windowsOfProcess(pid))
        if (window.viewable)
            before << window.id;
    const QPoint iconCentre = desktop.geometryOf(icon).center();
    desktop.xdotool({"mousemove", QString::number(iconCentre.x()), QString::number(iconCentre.y()), "click", "3"});
    if (!desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return !before.contains(w.id) && w.geometry.height() > 100;
        }))
        return {};
    desktop.xdotool({"key", "Down", "Down", "Down", "Return"});
    const quint32 window =
        desktop.waitForVisibleWindow(pid, [](const E2eDesktop::Window& w) { return w.geometry.size() == QSize(768, 800); });
    if (!window)
        return {};
    QTest::qWait(500);
    return desktop.geometryOf(window).topLeft();
}

// The centre of the code button's blue label (shown once the button is usable again) in the
// code row's column, or a null point.
QPoint codeButtonLabel(E2eDesktop& desktop, const QPoint& origin)
{
    const QRect strip(origin + QPoint(kGetCodeButton.x() - 48, kGetCodeButton.y() - 80), QSize(96, 160));
    const QImage image = desktop.grabScreen(strip);
    int sumX = 0;
    int sumY = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 160 && c.red() < 120 && c.blue() - c.red() > 80) {
                sumX += x;
                sumY += y;
                ++n;
            }
        }
    }
    return n > 0 ? strip.topLeft() + QPoint(sumX / n, sumY / n) : QPoint();
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// The rows of `image` that hold a pixel near `colour`, top and bottom; (-1, -1) when none does.
QPair<int, int> rowsOf(const QImage& image, const QColor& colour)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), colour)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 96;
    return n;
}

} // namespace

class tst_E2eAccount : public QObject
{
    Q_OBJECT

private slots:
    void signInWithEmailCodeRestartAndSignOut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }

    // Also: with the e-mail remembered, after the sign-out and at the next start, the WeChat
    // button stands as tall as on a first start.
    void signInWithEmailCodeRestartAndSignOut()
    {
        QFETCH(QString, language);
        LoopbackApiServer server;
        QVERIFY(server.listen());
        LoopbackAccountService service(server);
        LoopbackAccountService::Account mia;
        mia.password = "correct horse";
        mia.nickname = "Mia Chen";
        mia.userName = "mia";
        mia.userId = 4242;
        mia.withPhoto = true;
        service.addAccount("mia@example.com", mia);

        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString settingsFile =
            QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini");
        QSettings(settingsFile, QSettings::IniFormat).setValue("settings/language", language);
        const QString shots = qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/../e2e-shots/");
        QDir().mkpath(shots);
        const QColor wechatGreen(0x07, 0xc1, 0x60);
        const auto wechatRows = [&](const QPoint& at, const QString& shot) {
            desktop.xdotool({"mousemove", QString::number(at.x() + 60), QString::number(at.y() + 760)});
            QTest::qWait(300);
            const QImage column = desktop.grabScreen(kSignInColumn.translated(at));
            desktop.grabScreen().save(shots + QStringLiteral("account-%1-%2.png").arg(shot, language));
            return rowsOf(column, wechatGreen);
        };
        const auto output = [&](QProcess* p) { return desktop.output(p); };
        // The service answers only while this process runs its event loop.
        const auto waitForLog = [&](QProcess* p, const QByteArray& text) {
            return QTest::qWaitFor([&] { return output(p).contains(text); }, 15000);
        };

        QProcess* lm = desktop.startLmScreen(server.apiBase());
        QVERIFY2(waitForLog(lm, "[Screenshot] module started"), output(lm).constData());
        QPoint origin = openSettings(desktop, lm);
        QVERIFY2(!origin.isNull(), output(lm).constData());
        QVERIFY2(output(lm).contains("[Screenshot] SettingsDialog: no session token, show login"), output(lm).constData());
        const QPair<int, int> freshWechat = wechatRows(origin, QStringLiteral("sign-in-first-start"));
        QVERIFY(freshWechat.second - freshWechat.first > 30);

        // E-mail code sign-in.
        click(desktop, origin + kEmailField);
        desktop.xdotool({"type", "--delay", "20", "Mia@Example.com"});
        click(desktop, origin + kCodeTab);
        click(desktop, origin + kGetCodeButton);
        QVERIFY2(QTest::qWaitFor([&] { return !service.lastCode("mia@example.com", "login").isEmpty(); }, 10000),
                 output(lm).constData());
        const QString code = service.lastCode("mia@example.com", "login");
        click(desktop, origin + kCodeField);
        desktop.xdotool({"type", "--delay", "20", code});
        click(desktop, origin + kLegalCheckBox);
        click(desktop, origin + kSignInButton);
        QVERIFY2(waitForLog(lm, "[Screenshot] account profile shown"), output(lm).constData());
        QVERIFY(!service.lastIssuedToken().isEmpty());
        {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray raw = file.readAll();
            const qsizetype line = raw.indexOf("\nlmktToken=");
            QVERIFY2(line >= 0 && raw.mid(line, 24).contains("gmc1:"), raw.constData());
            QVERIFY(!raw.contains(service.lastIssuedToken().toUtf8()));
            QVERIFY(!raw.contains("Mia Chen"));
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
        // The profile: the service's picture in the avatar and the name beside it.
        QVERIFY2(QTest::qWaitFor([&] {
            return near(desktop.grabScreen(QRect(origin + kAvatarCentre, QSize(1, 1))).pixelColor(0, 0),
                        QColor(0xf2, 0xc9, 0x4c));
        }, 10000), "the avatar does not show the service's picture");
        QVERIFY(darkPixels(desktop.grabScreen(kProfileName.translated(origin))) > 40);
        click(desktop, origin + kCloseButton);

        // A restart: still signed in, from the stored login alone.
        QVERIFY(desktop.terminate(lm));
        const qsizetype logins = server.requests().size();
        QProcess* again = desktop.startLmScreen(server.apiBase());
        QVERIFY2(waitForLog(again, "[Screenshot] module started"), output(again).constData());
        origin = openSettings(desktop, again);
        QVERIFY2(!origin.isNull(), output(again).constData());
        QVERIFY2(waitForLog(again, "[Screenshot] SettingsDialog: restore logged-in account"), output(again).constData());
        QVERIFY2(waitForLog(again, "[Screenshot] account profile shown"), output(again).constData());
        QTest::qWait(300);
        QVERIFY(near(desktop.grabScreen(QRect(origin + kAvatarCentre, QSize(1, 1))).pixelColor(0, 0),
                     QColor(0xf2, 0xc9, 0x4c)));
        for (qsizetype i = logins; i < server.requests().size(); ++i)
            QVERIFY(!server.requests().at(i).target.contains("login/email"));

        // Sign out: the question, then Yes (Tab moves from the default No to Yes).
        const qint64 pid = E2eDesktop::processId(again);
        QList<quint32> before;
        for (const E2eDesktop::Window& window : desktop.windowsOfProcess(pid))
            if (window.viewable)
                before << window.id;
        click(desktop, origin + kSignOutLink);
        const quint32 question =
            desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) { return !before.contains(w.id); });
        QVERIFY(question);
        // The keys go to the question, also when a busy machine has not given it the focus yet.
        desktop.xdotool({"windowactivate", "--sync", QString::number(question)});
        QTest::qWait(300);
        desktop.xdotool({"key", "Tab", "space"});
        QVERIFY2(QTest::qWaitFor([&] {
            return !QSettings(settingsFile, QSettings::IniFormat).contains("account/lmktToken");
        }, 10000), output(again).constData());
        QSettings stored(settingsFile, QSettings::IniFormat);
        QVERIFY(!stored.contains("account/lmktNickname"));
        QVERIFY(!stored.contains("account/lmktUserId"));
        // The sign-in form is back: the avatar is gone.
        QTest::qWait(300);
        QVERIFY(!near(desktop.grabScreen(QRect(origin + kAvatarCentre, QSize(1, 1))).pixelColor(0, 0),
                      QColor(0xf2, 0xc9, 0x4c)));
        QCOMPARE(wechatRows(origin, QStringLiteral("sign-in-after-sign-out")), freshWechat);
        QVERIFY(desktop.terminate(again));

        // The next start, the e-mail remembered.
        QProcess* third = desktop.startLmScreen(server.apiBase());
        QVERIFY2(waitForLog(third, "[Screenshot] module started"), output(third).constData());
        origin = openSettings(desktop, third);
        QVERIFY2(!origin.isNull(), output(third).constData());
        QCOMPARE(wechatRows(origin, QStringLiteral("sign-in-remembered-email")), freshWechat);
        QVERIFY(desktop.terminate(third));
    }

    void codeButtonComesBackWhenTheServerNeverAnswers()
    {
        LoopbackApiServer server;
        QVERIFY(server.listen());
        LoopbackAccountService service(server);
        service.setNeverAnswer(true);

        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen(server.apiBase());
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        const QPoint origin = openSettings(desktop, lm);
        QVERIFY2(!origin.isNull(), desktop.output(lm).constData());

        const auto codeRequests = [&] {
            int n = 0;
            for (const LoopbackApiServer::Request& request : server.requests())
                n += request.target.endsWith("/email_code/send");
            return n;
        };
        click(desktop, origin + kEmailField);
        desktop.xdotool({"type", "--delay", "20", "mia@example.com"});
        click(desktop, origin + kCodeTab);
        click(desktop, origin + kGetCodeButton);
        QVERIFY2(QTest::qWaitFor([&] { return codeRequests() == 1; }, 10000), desktop.output(lm).constData());
        // The program's own limit (15 s) ends the request; the button is usable again.
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenNet] request stopped: \"email_code/send\" time limit reached", 30000),
                 desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] email code cooldown ended, re-enabled button"),
                 desktop.output(lm).constData());
        // The error line under the sign-in button has its room already: the button is where it was.
        QPoint button;
        QVERIFY(QTest::qWaitFor([&] { return !(button = codeButtonLabel(desktop, origin)).isNull(); }, 5000));
        QVERIFY2(qAbs(button.y() - (origin + kGetCodeButton).y()) <= 3, qPrintable(QString::number(button.y())));
        click(desktop, button);
        QVERIFY2(QTest::qWaitFor([&] { return codeRequests() == 2; }, 10000), desktop.output(lm).right(900).constData());
        QVERIFY(desktop.terminate(lm));
    }

    void messageLinesInTheRunningProgram_data()
    {
        QTest::addColumn<QString>("language");
        // "Not now" at the right end of the binding page's button row, below a caption of one
        // line in English and of two in German.
        QTest::addColumn<QPoint>("notNow");
        QTest::newRow("English") << "en" << QPoint(678, 374);
        QTest::newRow("German") << "de" << QPoint(678, 398);
    }

    // An e-mail account that must link WeChat, a linking answer without a QR code, "Not now",
    // then a refusal with a whole page of text: one message at a time, two lines at most, and
    // the form stays where it is. Screenshots go to e2e-shots/ for a person to look at.
    void messageLinesInTheRunningProgram()
    {
        QFETCH(QString, language);
        QFETCH(QPoint, notNow);
        LoopbackApiServer server;
        QVERIFY(server.listen());
        LoopbackAccountService service(server);
        LoopbackAccountService::Account leo;
        leo.password = "pw";
        leo.nickname = "Leo";
        leo.wechatBound = false;
        service.addAccount("leo@example.com", leo);
        server.route("/api/v1/front/wechat_bind/qrcode", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = LoopbackApiServer::envelope(0, {{"loginId", "bind-1"}});
            return reply;
        });

        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString shots = qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/../e2e-shots/");
        QDir().mkpath(shots);
        {
            QSettings settings(QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini"),
                               QSettings::IniFormat);
            settings.setValue("settings/language", language);
        }
        QProcess* lm = desktop.startLmScreen(server.apiBase());
        const auto waitForLog = [&](const QByteArray& text) {
            return QTest::qWaitFor([&] { return desktop.output(lm).contains(text); }, 15000);
        };
        QVERIFY2(waitForLog("[Screenshot] module started"), desktop.output(lm).constData());
        const QPoint origin = openSettings(desktop, lm);
        QVERIFY2(!origin.isNull(), desktop.output(lm).constData());
        const auto column = [&] { return desktop.grabScreen(kSignInColumn.translated(origin)); };
        const auto moveAway = [&] {
            desktop.xdotool({"mousemove", QString::number(origin.x() + 60), QString::number(origin.y() + 760)});
            QTest::qWait(200);
        };

        click(desktop, origin + kEmailField);
        desktop.xdotool({"type", "--delay", "20", "leo@example.com"});
        click(desktop, origin + kPasswordField);
        desktop.xdotool({"type", "--delay", "20", "pw"});
        click(desktop, origin + kLegalCheckBox);
        click(desktop, origin + kSignInButton);
        QVERIFY2(waitForLog("[Screenshot] email session requires WeChat bind"), desktop.output(lm).constData());
        QVERIFY2(waitForLog("path= \"wechat_bind/qrcode\""), desktop.output(lm).constData());
        QTest::qWait(500);
        desktop.grabScreen().save(shots + "account-1-bind-without-qr-" + language + ".png");

        // Not now: signed out, one red line, no green one left from the sign-in.
        click(desktop, origin + notNow);
        QVERIFY2(waitForLog("closeWechatBind: abort incomplete email registration"), desktop.output(lm).constData());
        moveAway();
        const QImage afterNotNow = column();
        afterNotNow.save(shots + "account-2-not-now-" + language + ".png");
        QVERIFY(rowsOf(afterNotNow, QColor(0xd5, 0x4f, 0x63)).first >= 0);
        QCOMPARE(rowsOf(afterNotNow, QColor(0x24, 0x84, 0x57)).first, -1);

        // A refusal with a whole page of text.
        QString page;
        while (page.size() < 780)
            page += QStringLiteral("The account service could not finish this request because of a problem on its side. ");
        page.truncate(780);
        server.route("/api/v1/front/login/email", [page](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = LoopbackApiServer::envelope(1020, {}, page);
            return reply;
        });
        // The e-mail field kept the address.
        click(desktop, origin + kPasswordField);
        desktop.xdotool({"key", "ctrl+a"});
        desktop.xdotool({"type", "--delay", "20", "pw"});
        moveAway();
        const QColor wechatGreen(0x07, 0xc1, 0x60);
        const QColor signInBlue(0x29, 0x73, 0xf0);
        const QImage before = column();
        click(desktop, origin + kSignInButton);
        QVERIFY2(waitForLog("jsonCode= 1020"), desktop.output(lm).constData());
        moveAway();
        const QImage after = column();
        after.save(shots + "account-3-long-message-" + language + ".png");
        // The form has not moved.
        QCOMPARE(rowsOf(after, wechatGreen), rowsOf(before, wechatGreen));
        QCOMPARE(rowsOf(after, signInBlue), rowsOf(before, signInBlue));
        // The message: red, below the button, in two lines at most, and the only one.
        const QPair<int, int> red = rowsOf(after, QColor(0xd5, 0x4f, 0x63));
        QVERIFY(red.first > rowsOf(after, signInBlue).second);
        QVERIFY2(red.second - red.first < 36, qPrintable(QStringLiteral("%1..%2").arg(red.first).arg(red.second)));
        QVERIFY(desktop.output(lm).contains("account message shortened on the page"));
        QVERIFY(desktop.terminate(lm));
    }
};

QTEST_GUILESS_MAIN(tst_E2eAccount)
#include "tst_E2eAccount.moc"
