// The account page against the loopback account service: each e-mail flow's success and
// refusal, the code cool-down (also across a restart), the WeChat QR sign-in with its expiry
// and refresh, the profile, sign-out, and what never reaches the log or a foreign host; the
// message lines: each surface owns its lines, a server's long text is cut to two lines, and the
// sign-in column keeps its place when a message appears.
#include "AccountClock.h"
#include "AccountTextLinkButton.h"
#include "ApiClient.h"
#include "CaptureExportPaths.h"
#include "LmktAccountSettings.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"
#include "fake/FakeRegistryStore.h"

#include "support/LoopbackAccountService.h"
#include "support/LoopbackApiServer.h"
#include "support/UiLanguageRows.h"
#include "support/WidgetTextFit.h"

#include "SettingsAccountFlows.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The key is looked up at the time of the call, so the result is in the language applied at that
// moment. A table row keeps the text it was built with, even if the test changes the language
// later.
QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// A server's words as the page shows them: as sent, marked as the server's.
QString fromServer(const char* words)
{
    // The words go in through arg(), so the phrase around them follows the language while the
    // server's text stays as it was sent.
    return ScreenshotLanguage::trSettings("account.serverSays").arg(QString::fromUtf8(words));
}

// Filled by captureLog while that is the message handler. A test clears the list before installing
// the handler and reads it after putting the previous one back.
QStringList s_log;

// While installed, this takes the place of Qt's own handler, so messages are gathered and not
// printed. The append takes no lock, so messages must not arrive from two threads at once.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_log << message;
}

// The account clock starts here, in milliseconds, for every test. Tests move it with
// advanceForTests(), so count-downs and ages do not depend on how long a run takes.
constexpr qint64 kStart = 1'800'000'000'000;

// The user's language for one test, stored as the settings window reads it; English again after.
struct UiLanguageForTest
{
    explicit UiLanguageForTest(const QString& language)
    {
        // The temporary QSettings writes its value out when it is destroyed at the end of this
        // statement, so a dialog built afterwards finds it in the file. The next line changes the
        // language of the running process as well.
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
    }
    // Declare the object before the dialog, as the tests here do: locals are destroyed in reverse
    // order, so the dialog is gone before the language changes back. This also runs when a failed
    // check returns early.
    ~UiLanguageForTest()
    {
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).remove("settings/language");
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
    }
    // A copy would run the destructor a second time and switch the language back while the test
    // still needs it.
    Q_DISABLE_COPY_MOVE(UiLanguageForTest)
};

} // namespace

// init() gives each test row a new home, registry store, service and client, while the server
// lives for the whole run. m_server is declared first so that it is destroyed last, after the
// service that is built on it. Tests read the dialog's own fields and drive its timers by hand, so
// few of them have to wait for real time.
class tst_SettingsAccount : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    // Building a new service on the same server puts back the routes that a test has replaced.
    std::unique_ptr<LoopbackAccountService> m_service;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakeRegistryStore> m_store;
    // Dialogs get this as a plain pointer, so it has to outlive them. They are locals of the test
    // functions, and cleanup() resets it only after those have returned.
    std::unique_ptr<ApiClient> m_api;

    // Builds a dialog without showing it. The agreement box is ticked so that the QR sign-in does
    // not stop at the agreement question; the test of that question unticks it again. Two dialogs
    // built one after the other in the same test stand for a restart, as both use the same home.
    std::unique_ptr<SettingsDialog> makeDialog()
    {
        auto dialog = std::make_unique<SettingsDialog>(nullptr, m_api.get(), nullptr, nullptr);
        dialog->m_legalAgreementCheckBox->setChecked(true);
        return dialog;
    }

    // Gives copies of the requests to one route, named without the common prefix. The target must
    // match exactly, so anything added to it keeps a request out of the list. Tests use size() as
    // a counter and last() for the newest request, which needs a list that is not empty.
    QList<LoopbackApiServer::Request> requestsTo(const QString& path) const
    {
        QList<LoopbackApiServer::Request> found;
        for (const LoopbackApiServer::Request& r : m_server.requests())
            if (r.target == ("/api/v1/front/" + path).toUtf8())
                found << r;
        return found;
    }

    // A body that is not a JSON object gives an empty object, so a later lookup yields an empty
    // string or zero, and the comparison fails there.
    static QJsonObject bodyOf(const LoopbackApiServer::Request& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    // Replaces the route's answer with a closed connection. The replacement stays on m_server,
    // which outlives the test, until the route is set again by a new service.
    void breakRoute(const QString& path)
    {
        m_server.route("/api/v1/front/" + path, [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.closeWithoutAnswer = true;
            return reply;
        });
    }

    // How a request fails: "closed" (the connection drops), "hang" (the server never answers;
    // the client's time limit is short here), "redirect" (a redirect whose body says success).
    void breakService(const QString& failure, const QString& path)
    {
        // An empty name matches none of the branches and leaves the service working, which the
        // success rows of the tables rely on.
        if (failure == "closed") {
            breakRoute(path);
        } else if (failure == "hang") {
            // The silence covers the whole service, so the path plays no part in this case and
            // callers may pass an empty string.
            m_service->setNeverAnswer(true);
            // With 300 ms the client gives up well within the 5000 ms that the tests wait.
            m_api->setRequestTimeLimitMs(300);
        } else if (failure == "redirect") {
            m_server.route("/api/v1/front/" + path, [](const LoopbackApiServer::Request&) {
                LoopbackApiServer::Reply reply;
                reply.status = 302;
                reply.headers = {{"Location", "https://elsewhere.example/answer"}};
                // The body reads like a full success, with a token. A client that looked at it in
                // spite of the 302 status would count the user as signed in.
                reply.body = LoopbackApiServer::envelope(0, {{"token", "tok-from-a-redirect"}, {"userId", 1}});
                return reply;
            });
        }
    }

    static QPushButton* passwordSignInButton(SettingsDialog& d)
    {
        // Page 0 of the button stack is the password button itself, not a container around it. The
        // cast would give null for any other kind of widget.
        return qobject_cast<QPushButton*>(d.findChild<QStackedWidget*>("settingsLoginButtonStack")->widget(0));
    }

    static int openPrompts(SettingsDialog& d)
    {
        // Counts the visible boxes only, because an answered box can still exist as a child of the
        // dialog after it has closed. Each true adds one.
        int n = 0;
        for (QMessageBox* box : d.findChildren<QMessageBox*>("screenshotNonModalMessageBox"))
            n += box->isVisible();
        return n;
    }

    // Several surfaces use this object name for their message label. The search therefore starts
    // at the form that holds the button stack and takes direct children only; moving the label
    // into a nested widget would make this return null.
    static QLabel* signInFeedback(SettingsDialog& d)
    {
        // The label under the sign-in buttons: the first feedback label of the sign-in form.
        auto* stack = d.findChild<QStackedWidget*>("settingsLoginButtonStack");
        for (QLabel* label : stack->parentWidget()->findChildren<QLabel*>("settingsAccountFeedback",
                                                                           Qt::FindDirectChildrenOnly))
            return label;
        return nullptr;
    }

    // As the settings window opens: its own size, on screen, so that layouts run.
    std::unique_ptr<SettingsDialog> shownDialog()
    {
        auto dialog = makeDialog();
        dialog->resize(768, 800);
        dialog->show();
        return dialog;
    }

    void refuse(const QString& path, const QString& message)
    {
        // The message is captured by value, because the handler is called long after this function
        // has returned.
        m_server.route("/api/v1/front/" + path, [message](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            // The refusal lies in the envelope's code, which is 0 in the success answers and 1020
            // here; the HTTP status is left as it is by default.
            reply.body = LoopbackApiServer::envelope(1020, {}, message);
            return reply;
        });
    }

    // Layouts settle through posted events.
    static void settle()
    {
        // Handling one layout request can post another, so a single pass may stop half-way. Five
        // rounds with 20 ms each give about 100 ms for sizes and places to come to rest.
        for (int i = 0; i < 5; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // Picks by text as well as by name, since the sign-out link and the back link share one object
    // name. The key is translated at each call, so the search works in whatever language is
    // applied. The result is null when no text matches.
    static QPushButton* button(SettingsDialog& d, const char* objectName, const char* key)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>(objectName))
            if (b->text() == trs(key))
                return b;
        return nullptr;
    }

    // Every message a user can read on the page now: the feedback lines and the QR hint lines
    // of the surfaces that show.
    static QStringList visibleLines(SettingsDialog& d)
    {
        QStringList lines;
        QList<QLabel*> labels = d.findChildren<QLabel*>("settingsAccountFeedback");
        labels << d.m_wechatQrHintLabel << d.m_wechatBindQrHintLabel;
        // isVisibleTo() asks whether a label would show if the dialog did, so lines on stack pages
        // that are not in front are left out. Labels with only blanks count as empty.
        for (QLabel* label : std::as_const(labels))
            if (label && label->isVisibleTo(&d) && !label->text().trimmed().isEmpty())
                lines << label->text();
        // Sorted, so that a comparison does not depend on the order of the child widgets; the test
        // sorts its expected lines too.
        lines.sort();
        return lines;
    }

    // Signs in as a user does: the e-mail, the password, the button.
    bool signIn(SettingsDialog& d, const QString& email, const QString& password)
    {
        d.m_loginEmailCombo->setEditText(email);
        d.m_loginPasswordInput->setText(password);
        QPushButton* signInButton =
            qobject_cast<QPushButton*>(d.findChild<QStackedWidget*>("settingsLoginButtonStack")->widget(0));
        // The click sets the busy flag before it returns, so the wait below cannot end before the
        // request has begun.
        signInButton->click();
        // True means that the request has ended, not that the user is signed in. A refusal gives
        // true as well, so callers look at the page or the message line for the outcome.
        return QTest::qWaitFor([&] { return !d.m_emailLoginBusy; }, 5000);
    }

    // One step of a user's way through the page, by its name in the table.
    bool act(SettingsDialog& d, const QString& step)
    {
        // Each step starts from the page that the step before it left, so the order in a table row
        // matters: "not now", for example, needs the binding page. A step returns true once its
        // outcome can be seen, and the test stops at the first false.
        if (step == "sign in without WeChat") {
            // An e-mail account that still has to link WeChat: the forced binding page.
            LoopbackAccountService::Account leo;
            leo.password = "pw";
            leo.nickname = "Leo";
            leo.wechatBound = false;
            m_service->addAccount("leo@example.com", leo);
            // The sign-in is over before the binding page has its answer. The wait goes on until
            // the line stops saying that it is connecting, whether a QR code or a failure comes.
            return signIn(d, "leo@example.com", "pw") && QTest::qWaitFor([&] {
                       return d.m_wechatBindFeedbackLabel->text() != trs("ui.connectingWechatBind");
                   }, 5000);
        }
        if (step == "sign in")
            return signIn(d, "mia@example.com", "correct horse") && d.m_accountModeStack->currentIndex() == 1;
        // Here success of the step means that the refusal shows; the label is hidden as long as it
        // has nothing to say.
        if (step == "wrong password")
            return signIn(d, "mia@example.com", "wrong") && !signInFeedback(d)->isHidden();
        if (step == "not now") {
            d.m_wechatBindCancelButton->click();
            return true;
        }
        if (step == "sign out") {
            // The question opens in a box that does not block, so the click returns at once and
            // the box has to be looked for afterwards.
            button(d, "settingsAccountBackLinkButton", "ui.signOut")->click();
            QMessageBox* box = nullptr;
            // The assignment inside the condition is intended: when the wait ends with true, box
            // holds the pointer that was found.
            if (!QTest::qWaitFor([&] { return (box = d.findChild<QMessageBox*>("screenshotNonModalMessageBox")); }))
                return false;
            box->button(QMessageBox::Yes)->click();
            // The stored token disappearing is the sign that signing out is done.
            return QTest::qWaitFor([] { return LmktAccountSettings::token().isEmpty(); });
        }
        if (step == "register link") {
            d.findChild<QPushButton*>("settingsAccountRegisterLinkButton")->click();
            return true;
        }
        if (step == "forgot link") {
            d.findChild<QPushButton*>("settingsAccountForgetLinkButton")->click();
            return true;
        }
        if (step == "back to sign in") {
            button(d, "settingsAccountBackLinkButton", "ui.backToLogin")->click();
            return true;
        }
        if (step == "WeChat sign-in") {
            d.m_wechatLoginEntryButton->click();
            // Waits only for the hint to leave its first text, so both a fetched QR code and a
            // failed request end the step.
            return QTest::qWaitFor([&] { return d.m_wechatQrHintLabel->text() != trs("ui.fetchingLoginQr"); }, 5000);
        }
        if (step == "back from WeChat") {
            d.m_wechatBackToLoginButton->click();
            return true;
        }
        // A misspelt step name in the table fails the test with its name in the output, instead of
        // being passed over.
        qWarning() << "unknown step" << step;
        return false;
    }

    // Judged by the stored token, not by the page shown, so tests can check the two separately.
    static bool signedIn() { return !LmktAccountSettings::token().isEmpty(); }

    // Calls the dialog's own method and passes by the input fields and the button. A timeout in
    // the macro below returns from this helper alone, not from the test, which is why callers
    // check signedIn() or the page next.
    void signInByPassword(SettingsDialog& d, const QString& email, const QString& password)
    {
        d.loginWithEmailPassword(email, password, signInFeedback(d), {});
        QTRY_VERIFY_WITH_TIMEOUT(!d.m_emailLoginBusy, 5000);
    }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources by hand, which Qt needs when they come from a static
        // library.
        Q_INIT_RESOURCE(screenshot_resources);
        // Keeps QStandardPaths away from the real user's directories for the whole run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.listen());
        // Set once the server listens and before init() builds the first ApiClient, so that the
        // client can find the loopback address.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        // The tables name texts in the language of the tests.
        ScreenshotLanguage::applyPreference("en");
    }

    void init()
    {
        // Taking a new directory deletes the old one with its files, so no token, address history
        // or running cool-down passes from one row to the next. It comes first because the lines
        // below point the process at it.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home->filePath("app").toUtf8());
        m_store = std::make_unique<FakeRegistryStore>();
        // The store is reached through a global pointer, so it must be set before a dialog is
        // built.
        RegistryStore::setCurrent(m_store.get());
        // A row before this one may have ended in another language.
        ScreenshotLanguage::applyPreference("en");
        // A new service starts with its normal routes and without accounts, whatever the row
        // before it did. The one account added below has WeChat linked, which is why signing in to
        // it leads straight to the profile.
        m_service = std::make_unique<LoopbackAccountService>(m_server);
        LoopbackAccountService::Account mia;
        mia.password = "correct horse";
        mia.nickname = "Mia Chen";
        mia.userName = "mia";
        mia.userId = 4242;
        m_service->addAccount("mia@example.com", mia);
        m_api = std::make_unique<ApiClient>();
        // The provider reads the stored secret each time it is asked. Signing in, signing out or
        // losing a session therefore shows in the next request without building a new client.
        m_api->setBearerTokenProvider([] { return LmktAccountSettings::getSecret(LmktAccountSettings::kToken); });
        // Undoes the clock steps of the row before, so count-downs begin at the same moment in
        // every row.
        AccountClock::setNowForTests(kStart);
    }

    void cleanup()
    {
        // Boxes that a test left open would still be there for the next one. topLevelWidgets()
        // returns its own list, so deleting widgets inside the loop does not disturb it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top))
                delete top;
        m_api.reset();
        AccountClock::setNowForTests(-1);
        // init() destroys the old store when it assigns the new one. Clearing the global pointer
        // here keeps it from pointing at a store that is gone until the next setCurrent().
        RegistryStore::setCurrent(nullptr);
    }

    // --- e-mail sign-in ---------------------------------------------------------------

    void emailSignIn_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("byCode");
        QTest::addColumn<QString>("codeOverride");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("expectSignedIn");
        QTest::addColumn<QString>("expectFeedback");
        // The blanks and capitals in this address check that it is trimmed and lower-cased before
        // it is sent and remembered.
        QTest::newRow("password") << " Mia@Example.com " << "correct horse" << false << "" << "" << true << "";
        QTest::newRow("wrong password") << "mia@example.com" << "wrong" << false << "" << "" << false
                                        << fromServer("账号或密码错误");
        QTest::newRow("unknown account") << "nobody@example.com" << "x" << false << "" << "" << false
                                         << fromServer("账号不存在");
        QTest::newRow("code") << "mia@example.com" << "" << true << "" << "" << true << "";
        // A code given here replaces the one the service issued; an empty field means that the
        // issued code is used.
        QTest::newRow("wrong code") << "mia@example.com" << "" << true << "000000" << "" << false
                                    << fromServer("验证码错误或已过期");
        QTest::newRow("network failure") << "mia@example.com" << "correct horse" << false << "" << "closed" << false
                                         << trs("ui.signInFailed");
        // Silence has a message of its own, unlike a dropped connection, which shows the general
        // sign-in failure.
        QTest::newRow("server never answers") << "mia@example.com" << "correct horse" << false << "" << "hang"
                                              << false << trs("ui.serverNoAnswer");
        // The redirect's body carries a token, so the row also proves that this token is not
        // stored.
        QTest::newRow("redirect with a success body") << "mia@example.com" << "correct horse" << false << ""
                                                      << "redirect" << false << trs("ui.signInFailed");
    }

    void emailSignIn()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, byCode);
        QFETCH(QString, codeOverride);
        QFETCH(QString, failure);
        QFETCH(bool, expectSignedIn);
        QFETCH(QString, expectFeedback);
        breakService(failure, "login/email");
        auto d = makeDialog();
        // The spy has to exist before the sign-in starts, or it would miss the signal.
        QSignalSpy ready(d.get(), &SettingsDialog::accountSessionReady);
        if (byCode) {
            d->sendEmailLoginCode(email, signInFeedback(*d));
            // The service knows the code only once the request has been answered, so lastCode()
            // must wait for the sending flag to clear.
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
            const QString code = codeOverride.isEmpty() ? m_service->lastCode("mia@example.com", "login") : codeOverride;
            // An empty code would mean that none was issued, and the sign-in below would then fail
            // for the wrong reason.
            QCOMPARE(code.size(), 6);
            d->loginWithEmailCode(email, code, signInFeedback(*d));
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailLoginBusy, 5000);
        } else {
            signInByPassword(*d, email, password);
        }
        QCOMPARE(signedIn(), expectSignedIn);
        // Takes the newest request, because Qt may send one a second time when the connection
        // closes before any answer.
        const QJsonObject sent = bodyOf(requestsTo("login/email").last());
        QCOMPARE(sent.value("email").toString(), email.trimmed().toLower());
        QCOMPARE(sent.value("productId").toInt(), 1);
        // The body holds either the password or the code, never both, depending on the way of
        // signing in.
        QCOMPARE(sent.contains("password"), !byCode);
        QCOMPARE(sent.contains("code"), byCode);
        if (expectSignedIn) {
            QCOMPARE(ready.count(), 1);
            // The pages of this stack as the tests use them: 0 for the sign-in surfaces, 1 for the
            // profile, 2 for linking WeChat.
            QCOMPARE(d->m_accountModeStack->currentIndex(), 1);
            QCOMPARE(d->m_profileNameLabel->text(), QString("Mia Chen"));
            // The profile shows the account's user name here, not its numeric id 4242. The colon
            // is the full-width one, so the text has to be read as UTF-8.
            QCOMPARE(d->m_profileMetaLabel->text(), QString::fromUtf8("ID：mia"));
            QCOMPARE(d->m_emailValueLabel->text(), QString("mia@example.com"));
            // The address goes to the front of the history, lower-cased.
            QCOMPARE(d->loadLoginEmailHistory().value(0), QString("mia@example.com"));
            // In the code row the request had started a cool-down of 60 seconds; signing in ends
            // it early.
            QCOMPARE(d->emailCodeCooldownSeconds(), 0);
        } else {
            QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
            QCOMPARE(signInFeedback(*d)->text(), expectFeedback);
            // The state is kept as a property beside the text, so a message with the right words
            // but the wrong state fails here.
            QCOMPARE(signInFeedback(*d)->property("accountFeedbackState").toString(), QString("error"));
        }
        m_service = std::make_unique<LoopbackAccountService>(m_server); // restores a broken route
    }

    void secondSubmitWhileBusySendsOneRequest()
    {
        auto d = makeDialog();
        // Counted beforehand, so that the check below speaks only of what this test sent.
        const qsizetype before = requestsTo("login/email").size();
        d->loginWithEmailPassword("mia@example.com", "correct horse", signInFeedback(*d), {});
        // No events run between the two calls, so the first request is certainly still out. The
        // busy flag has to turn the second call away.
        d->loginWithEmailPassword("mia@example.com", "correct horse", signInFeedback(*d), {});
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailLoginBusy, 5000);
        QCOMPARE(requestsTo("login/email").size(), before + 1);
    }

    void signInButtonComesBackWhenTheServerNeverAnswers()
    {
        breakService("hang", "login/email");
        auto d = makeDialog();
        d->m_loginEmailCombo->setEditText("mia@example.com");
        d->m_loginPasswordInput->setText("correct horse");
        QPushButton* button = passwordSignInButton(*d);
        QVERIFY(button->isEnabled());
        button->click();
        // Checked right after the click, before any event is handled: the flag and the disabled
        // button are what stop a second press.
        QVERIFY(d->m_emailLoginBusy);
        QVERIFY(!button->isEnabled());
        // The time limit of 300 ms ends the request, and that end has to clear the flag like any
        // other answer; otherwise the button would stay disabled.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailLoginBusy, 5000);
        QVERIFY(button->isEnabled());
        QCOMPARE(signInFeedback(*d)->text(), trs("ui.serverNoAnswer"));
        QVERIFY(!signedIn());
    }

    // --- codes and the cool-down ------------------------------------------------------

    void emailCode_data()
    {
        QTest::addColumn<bool>("throttled");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expectFeedback");
        QTest::addColumn<int>("expectCooldown");
        // Only the row in which the code is sent keeps its 60 seconds. The others expect 0, as a
        // user who got no code must be able to ask again.
        QTest::newRow("sent") << false << "" << trs("ui.codeSent") << 60;
        QTest::newRow("throttled by the service") << true << ""
                                                  << fromServer("验证码发送过于频繁，请稍后再试") << 0;
        QTest::newRow("network failure") << false << "closed" << trs("ui.codeSendFailed") << 0;
        // The button comes back once the time limit ends the request.
        QTest::newRow("server never answers") << false << "hang" << trs("ui.serverNoAnswer") << 0;
        QTest::newRow("redirect with a success body") << false << "redirect" << trs("ui.codeSendFailed") << 0;
    }

    void emailCode()
    {
        QFETCH(bool, throttled);
        QFETCH(QString, failure);
        QFETCH(QString, expectFeedback);
        QFETCH(int, expectCooldown);
        // Throttling is a refusal by the working service, unlike the failures below, in which no
        // usable answer arrives.
        m_service->setCodeThrottled(throttled);
        breakService(failure, "email_code/send");
        auto d = makeDialog();
        d->m_loginEmailCombo->setEditText("mia@example.com");
        QVERIFY(d->m_loginCodeButton->isEnabled());
        const qsizetype before = requestsTo("email_code/send").size();
        d->m_loginCodeButton->click();
        // The cool-down starts with the request, before any answer.
        QCOMPARE(d->emailCodeCooldownSeconds(), 60);
        QVERIFY(!d->m_loginCodeButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        QCOMPARE(signInFeedback(*d)->text(), expectFeedback);
        // A failure takes back the cool-down that the click started, from 60 to 0. After a success
        // it still reads a full 60, because the test clock stands still while the answer is on its
        // way.
        QCOMPARE(d->emailCodeCooldownSeconds(), expectCooldown);
        QCOMPARE(d->m_loginCodeButton->isEnabled(), expectCooldown == 0);
        QCOMPARE(d->m_loginCodeButton->text(),
                 expectCooldown ? trs("ui.retryIn").arg(60) : trs("ui.getCode"));
        if (expectCooldown == 0) {
            // A button that came back is usable: the next press asks the service again.
            // (Qt sends a request again once when the connection closes before any answer.)
            const qsizetype sent = requestsTo("email_code/send").size();
            // At least one request went out even in the failing rows. The exact number is left
            // open because of the repeat described above.
            QVERIFY(sent > before);
            d->m_loginCodeButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(requestsTo("email_code/send").size() > sent, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
            // Either end is right: the button is enabled after another failure, or it counts down
            // because this time the code was sent.
            QVERIFY(d->m_loginCodeButton->isEnabled() || d->emailCodeCooldownSeconds() > 0);
        }
        m_service = std::make_unique<LoopbackAccountService>(m_server);
    }

    void cooldownCountsOnTheClock()
    {
        auto d = makeDialog();
        d->m_loginEmailCombo->setEditText("mia@example.com");
        d->m_loginCodeButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        // The clock moves by 1000 ms and the tick is called by hand, so 60 becomes 59 without
        // waiting for a timer.
        AccountClock::advanceForTests(1000);
        d->tickEmailCodeCooldown();
        QCOMPARE(d->m_loginCodeButton->text(), trs("ui.retryIn").arg(59));
        // Asking again meanwhile sends nothing.
        const qsizetype before = requestsTo("email_code/send").size();
        d->sendEmailLoginCode("mia@example.com", signInFeedback(*d));
        // The refusal comes from the dialog itself and names the seconds left, and the request
        // count below stays the same.
        QCOMPARE(signInFeedback(*d)->text(), trs("ui.waitResend").arg(59));
        QCOMPARE(requestsTo("email_code/send").size(), before);
        // Together with the first step this makes 1000 + 59000 = 60000 ms, exactly the end of the
        // cool-down, and the button has to be free at that moment.
        AccountClock::advanceForTests(59000);
        d->tickEmailCodeCooldown();
        QCOMPARE(d->emailCodeCooldownSeconds(), 0);
        QCOMPARE(d->m_loginCodeButton->text(), trs("ui.getCode"));
        QVERIFY(d->m_loginCodeButton->isEnabled());
    }

    void cooldownOutlivesARestart_data()
    {
        QTest::addColumn<qint64>("restartAfterMs");
        QTest::addColumn<int>("expectSeconds");
        // The time left is 60 less the seconds passed: 20 gives 40 and 59 gives 1. After 61 the
        // result is 0, not -1.
        QTest::newRow("20 s later") << qint64(20000) << 40;
        QTest::newRow("59 s later") << qint64(59000) << 1;
        QTest::newRow("61 s later") << qint64(61000) << 0;
    }

    void cooldownOutlivesARestart()
    {
        QFETCH(qint64, restartAfterMs);
        QFETCH(int, expectSeconds);
        {
            auto d = makeDialog();
            d->m_loginEmailCombo->setEditText("mia@example.com");
            d->m_loginCodeButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        }
        // The inner block has destroyed the first dialog, so the second one can know of the
        // cool-down only from what was stored. The clock moves between the two, as if the window
        // had been closed meanwhile.
        AccountClock::advanceForTests(restartAfterMs);
        auto again = makeDialog();
        again->m_loginEmailCombo->setEditText("mia@example.com");
        QCOMPARE(again->emailCodeCooldownSeconds(), expectSeconds);
        // A button that is enabled too early would let a restart get round the waiting time.
        QCOMPARE(again->m_loginCodeButton->isEnabled(), expectSeconds == 0);
        if (expectSeconds)
            QCOMPARE(again->m_loginCodeButton->text(), trs("ui.retryIn").arg(expectSeconds));
    }

    void codeSceneDecidesTheToken_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("carriesToken");
        // The two scenes that change the signed-in account carry the token. The other two are for
        // users who cannot sign in yet and go without it, although the user here is signed in for
        // each row.
        QTest::newRow("unbind") << "unbind" << true;
        QTest::newRow("bind") << "bind" << true;
        QTest::newRow("reset_password") << "reset_password" << false;
        QTest::newRow("login") << "login" << false;
    }

    void codeSceneDecidesTheToken()
    {
        QFETCH(QString, scene);
        QFETCH(bool, carriesToken);
        auto d = makeDialog();
        signInByPassword(*d, "mia@example.com", "correct horse");
        QVERIFY(signedIn());
        d->m_accountFlows->sendEmailCode("mia@example.com", scene, nullptr, d->m_profileFeedbackLabel);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        // Copied by value, because the list that requestsTo() returns is gone at the end of the
        // statement.
        const LoopbackApiServer::Request sent = requestsTo("email_code/send").last();
        QCOMPARE(bodyOf(sent).value("scene").toString(), scene);
        // The header is looked up by its lower-case name.
        QCOMPARE(sent.headers.contains("authorization"), carriesToken);
        if (carriesToken)
            QCOMPARE(sent.headers.value("authorization"), "Bearer " + m_service->lastIssuedToken().toUtf8());
    }

    // --- registration, reset, binding -------------------------------------------------

    void registrationSignsInAndRequiresWechat()
    {
        auto d = makeDialog();
        d->sendEmailRegisterCode("new@example.com", d->m_accountFeedbackLabel);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        // The callback only sets this flag, which tells whether the form would have moved on to
        // its next step.
        bool continued = false;
        d->m_accountFlows->submitEmailRegister("new@example.com", m_service->lastCode("new@example.com", "register"),
                                               "pw-1", d->m_accountFeedbackLabel, [&] { continued = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailRegisterBusy, 5000);
        QVERIFY(continued);
        QVERIFY(m_service->hasAccount("new@example.com"));
        // The test signs in with the new password itself, so it also checks that the service
        // stored what was sent.
        signInByPassword(*d, "new@example.com", "pw-1");
        // An e-mail account without WeChat lands on the forced binding page.
        QVERIFY(signedIn());
        QCOMPARE(d->m_accountModeStack->currentIndex(), 2);
        // The binding page asks for its session after it is shown, so the id and the QR picture
        // arrive later and have to be waited for, one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->lastWechatBindId().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatBindQrLabel->pixmap().isNull(), 5000);
        // Leaving it aborts the registration: signed out, with the reason shown.
        d->closeWechatBind();
        QVERIFY(!signedIn());
        QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
        QCOMPARE(d->m_accountFeedbackLabel->text(), trs("account.wechatBindIncomplete"));
    }

    void registrationRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("rightCode");
        QTest::addColumn<QString>("expect");
        // Each row gets one thing wrong: here the code is right and the address is taken, in the
        // next row the address is free and the code is wrong. The message can therefore have one
        // cause only.
        QTest::newRow("taken address") << "mia@example.com" << true << fromServer("该邮箱已注册");
        QTest::newRow("wrong code") << "fresh@example.com" << false << fromServer("验证码错误或已过期");
    }

    void registrationRefusals()
    {
        QFETCH(QString, email);
        QFETCH(bool, rightCode);
        QFETCH(QString, expect);
        auto d = makeDialog();
        d->sendEmailRegisterCode(email, d->m_accountFeedbackLabel);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        const QString code = rightCode ? m_service->lastCode(email, "register") : QString("111111");
        bool continued = false;
        d->m_accountFlows->submitEmailRegister(email, code, "pw", d->m_accountFeedbackLabel, [&] { continued = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailRegisterBusy, 5000);
        // A refusal must not run the callback, or the form would go on as if the account existed.
        QVERIFY(!continued);
        QCOMPARE(d->m_accountFeedbackLabel->text(), expect);
    }

    void passwordReset_data()
    {
        QTest::addColumn<bool>("rightCode");
        QTest::addColumn<QString>("expect");
        QTest::newRow("accepted") << true << trs("ui.resetPasswordSuccess");
        QTest::newRow("wrong code") << false << fromServer("验证码错误或已过期");
    }

    void passwordReset()
    {
        QFETCH(bool, rightCode);
        QFETCH(QString, expect);
        auto d = makeDialog();
        d->sendPasswordResetCode("mia@example.com", nullptr, d->m_accountFeedbackLabel);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        // The right code is read under the scene it was issued for; codes of other scenes are
        // asked for by their own names.
        const QString code = rightCode ? m_service->lastCode("mia@example.com", "reset_password") : QString("999999");
        d->m_accountFlows->submitPasswordReset("mia@example.com", code, "new secret", d->m_accountFeedbackLabel, {});
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_passwordResetBusy, 5000);
        QCOMPARE(d->m_accountFeedbackLabel->text(), expect);
        // Asks the service what it has stored, so a success message without a changed password
        // fails, and so does a refusal that changed it anyway.
        QCOMPARE(m_service->account("mia@example.com").password,
                 rightCode ? QString("new secret") : QString("correct horse"));
    }

    void expiredTokenOnBindSignsOut()
    {
        auto d = makeDialog();
        signInByPassword(*d, "mia@example.com", "correct horse");
        QVERIFY(signedIn());
        // The client still holds its token and does not know that it has been revoked. It finds
        // out from the answer to the next authorised request.
        m_service->revokeTokens();
        bool continued = false;
        d->m_accountFlows->submitEmailBind("other@example.com", "123456", d->m_profileFeedbackLabel,
                                           [&] { continued = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailBindBusy, 5000);
        // A lost session must not look like a finished step, so the callback stays unused.
        QVERIFY(!continued);
        QVERIFY(!signedIn());
        // Back on the sign-in surfaces, with the WeChat QR code.
        QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
        QCOMPARE(d->m_loginSurfaceStack->currentIndex(), 1);
        // The cause is the expired sign-in, so the general text for a failed link would be wrong
        // here.
        QVERIFY(d->m_profileFeedbackLabel->text() != trs("ui.bindEmailFailed"));
    }

    void serverRefusalIsNotBlamedOnTheNetwork_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("words");
        // Long German words test the wrapping: the text needs more than one line and offers few
        // places to break.
        const QString longWords = QStringLiteral("Dieses Konto kann derzeit nicht verknüpft werden, weil die "
                                                 "Verknüpfungsdienste gewartet werden. Bitte morgen erneut versuchen.");
        // Each language gets the same five rows, because the length of the fixed words around the
        // server's text differs between them.
        for (const QString& language : uiLanguages()) {
            QTest::newRow(qPrintable(QStringLiteral("%1 link WeChat, HTTP 429 with words").arg(language)))
                << language << "wechat" << 429 << QString::fromUtf8("该账号暂不支持绑定");
            QTest::newRow(qPrintable(QStringLiteral("%1 link WeChat, HTTP 429 with long words").arg(language)))
                << language << "wechat" << 429 << longWords;
            // Without words from the server, the page falls back to its own text that the service
            // is unavailable.
            QTest::newRow(qPrintable(QStringLiteral("%1 link WeChat, HTTP 503 without words").arg(language)))
                << language << "wechat" << 503 << "";
            QTest::newRow(qPrintable(QStringLiteral("%1 link email, HTTP 429 with words").arg(language)))
                << language << "email" << 429 << QString::fromUtf8("该账号暂不支持绑定");
            QTest::newRow(qPrintable(QStringLiteral("%1 link email, HTTP 500 without words").arg(language)))
                << language << "email" << 500 << "";
        }
    }

    // A server that answers with a refusal (an HTTP error other than a lost sign-in) is not a network failure: the link
    // pages show its words, or that the service is unavailable, and the line is whole.
    void serverRefusalIsNotBlamedOnTheNetwork()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        QFETCH(int, status);
        QFETCH(QString, words);
        const UiLanguageForTest uiLanguage(language);
        auto d = shownDialog();
        signInByPassword(*d, "mia@example.com", "correct horse");
        QVERIFY(signedIn());
        // Set only after the sign-in, since the refusal would otherwise meet the sign-in request
        // as well.
        m_service->setHttpRefusal(status, words);
        QLabel* line = nullptr;
        QString networkText;
        if (page == "wechat") {
            // Showing this page sends its request by itself; the e-mail page below has to be
            // submitted.
            d->showWechatBind();
            line = d->m_wechatBindFeedbackLabel;
            networkText = trs("ui.bindQrFetchFailed");
        } else {
            d->showEmailBind();
            // Other pages have labels with the same object name, so the search is limited to the
            // page in front.
            line = d->m_accountModeStack->currentWidget()->findChild<QLabel*>("settingsAccountFeedback");
            networkText = trs("ui.bindEmailFailed");
            d->m_accountFlows->submitEmailBind("other@example.com", "123456", line, {});
        }
        // The words are compared in full and in the language of the row, so a text that was cut
        // off would fail as well.
        const QString expected = words.isEmpty() ? trs("ui.serviceUnavailable")
                                                 : trs("account.serverSays").arg(words);
        QTRY_COMPARE_WITH_TIMEOUT(line->text(), expected, 5000);
        // Only an answer that says the login has expired ends the session. A refusal leaves the
        // user signed in.
        QVERIFY(signedIn());
        QVERIFY(line->text() != networkText);
        QCOMPARE(line->property("accountFeedbackState").toString(), QString("error"));
        settle();
        const QStringList problems = WidgetTextFit::problems(d.get());
        // With this variable set to a directory, each row saves a picture to look at; without it,
        // nothing is written. The picture is taken before the check, so a failing row leaves one
        // too.
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            d->grab().save(QStringLiteral("%1/refusal-%2-%3-%4.png").arg(shots, language, page).arg(status));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // --- WeChat QR sign-in --------------------------------------------------------------

    void wechatQrSignIn_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("expectQrPage");
        QTest::addColumn<bool>("expectSignedIn");
        // Page 0 of the QR stack shows the code and page 1 the scanned notice; page 2, used in
        // another test, is the expired notice. The -1 of the confirmed row is never compared, as
        // that row ends on the profile.
        QTest::newRow("waiting") << "waiting" << 0 << false;
        QTest::newRow("scanned") << "scanned" << 1 << false;
        QTest::newRow("confirmed") << "confirmed" << -1 << true;
    }

    void wechatQrSignIn()
    {
        QFETCH(QString, state);
        QFETCH(int, expectQrPage);
        QFETCH(bool, expectSignedIn);
        auto d = makeDialog();
        d->show();
        d->showWechatQrLoginSurface();
        // The id comes with the answer to the session request and is needed below to set the state
        // of this very session.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty(), 5000);
        QVERIFY(!d->m_wechatQrLabel->pixmap().isNull());
        QVERIFY(d->m_wechatLoginPollTimer->isActive());
        m_service->setWechatLoginState(d->m_wechatLoginId, state);
        const qsizetype before = requestsTo("wechat_login_status").size();
        // Polled by hand, so the test does not have to wait for the timer's next tick.
        d->m_accountFlows->pollWechatLoginStatus();
        // Both conditions are needed. The count alone could pass before the answer is handled, and
        // the flag alone before a poll has gone out.
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("wechat_login_status").size() > before && !d->m_wechatLoginPollBusy, 5000);
        QCOMPARE(signedIn(), expectSignedIn);
        if (expectSignedIn) {
            QCOMPARE(d->m_accountModeStack->currentIndex(), 1);
            QCOMPARE(d->m_profileNameLabel->text(), QString("WeChat Friend"));
            // Polling on after the sign-in would ask about a session that is already used up.
            QVERIFY(!d->m_wechatLoginPollTimer->isActive());
        } else {
            QCOMPARE(d->m_wechatQrStack->currentIndex(), expectQrPage);
        }
    }

    void wechatQrExpiresAndRefreshes_data()
    {
        QTest::addColumn<bool>("byAge");
        QTest::newRow("five minutes old") << true;
        QTest::newRow("service says expired") << false;
    }

    void wechatQrExpiresAndRefreshes()
    {
        QFETCH(bool, byAge);
        auto d = makeDialog();
        d->show();
        d->showWechatQrLoginSurface();
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty(), 5000);
        // Kept so that the new session can be told from the old one further down.
        const QString first = d->m_wechatLoginId;
        const qsizetype sessions = requestsTo("wechat_login_qrcode").size();
        if (byAge) {
            // This is one millisecond short of five minutes, 300000 ms. The code must still stand
            // now and expire with the single millisecond added below.
            AccountClock::advanceForTests(299999);
            const qsizetype polls = requestsTo("wechat_login_status").size();
            d->m_accountFlows->pollWechatLoginStatus();
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginPollBusy, 5000);
            // Still young: the poll went out and the code stands. The poll timer may add polls
            // of its own while a loaded machine waits.
            QVERIFY(requestsTo("wechat_login_status").size() > polls);
            QCOMPARE(requestsTo("wechat_login_qrcode").size(), sessions);
            QCOMPARE(d->m_wechatLoginId, first);
            AccountClock::advanceForTests(1);
        } else {
            // The other way to expire: the code is young, but the service reports it as expired in
            // the answer to the poll.
            m_service->setWechatLoginState(first, "expired");
        }
        d->m_accountFlows->pollWechatLoginStatus();
        // The expired page, then a new session with a new code.
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo("wechat_login_qrcode").size() == sessions + 1, 5000);
        // The id has to be both present and different, as it may be empty while the new session is
        // being fetched.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty() && d->m_wechatLoginId != first, 5000);
        QCOMPARE(d->m_wechatQrStack->currentIndex(), 0);
        QVERIFY(!d->m_wechatQrLabel->pixmap().isNull());
    }

    // A WeChat request that never comes back ends at the time limit: the code still expires on
    // time, polls stop, and the user reads that the server does not answer.
    void stuckWechatRequestsEndOnTime_data()
    {
        // The three cases differ in what is on its way when the service falls silent: the request
        // for the code, one poll, or a whole row of polls.
        QTest::addColumn<QString>("what");
        QTest::newRow("session request hangs") << "session";
        QTest::newRow("code ages while a poll hangs") << "age";
        QTest::newRow("polls keep hanging") << "polls";
    }

    void stuckWechatRequestsEndOnTime()
    {
        QFETCH(QString, what);
        auto d = makeDialog();
        d->show();
        // The short time limit comes with the silence only: on a busy machine the answers
        // before it may take longer than the limit.
        if (what == "session")
            breakService("hang", QString());
        d->showWechatQrLoginSurface();
        if (what == "session") {
            QTRY_COMPARE_WITH_TIMEOUT(d->m_wechatFeedbackLabel->text(), trs("ui.serverNoAnswer"), 5000);
            QCOMPARE(d->m_wechatQrHintLabel->text(), trs("ui.loginUnavailable"));
            QVERIFY(d->m_wechatLoginId.isEmpty());
            // Without a session there is nothing to ask about, so the timer must not run.
            QVERIFY(!d->m_wechatLoginPollTimer->isActive());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty(), 5000);
        // No poll sent under the normal limit may still be out when the service falls silent.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginPollBusy, 5000);
        // The first session was fetched under the normal limit; from here on nothing is answered
        // and the limit is 300 ms.
        breakService("hang", QString());
        if (what == "age") {
            d->m_accountFlows->pollWechatLoginStatus();
            // The poll has to be out before the clock moves, as the case is about a code that ages
            // during it.
            QTRY_VERIFY_WITH_TIMEOUT(d->m_wechatLoginPollBusy, 5000);
            const qsizetype sessions = requestsTo("wechat_login_qrcode").size();
            AccountClock::advanceForTests(SettingsAccountFlows::kQrLifetimeMs);
            // This poll finds the other one still out. The age has to be looked at before the busy
            // flag, or a hanging request would keep an old code on the screen.
            d->m_accountFlows->pollWechatLoginStatus();
            // Expired at once, though a poll is still out: the expired page, then a new session.
            QCOMPARE(d->m_wechatQrStack->currentIndex(), 2);
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo("wechat_login_qrcode").size(), sessions + 1, 5000);
            // The service is still silent, so the request for a new code runs into the time limit
            // too. The page then says so and the timer rests.
            QTRY_COMPARE_WITH_TIMEOUT(d->m_wechatFeedbackLabel->text(), trs("ui.serverNoAnswer"), 5000);
            QVERIFY(!d->m_wechatLoginPollTimer->isActive());
        } else {
            // Ticks every 50 ms bring several unanswered polls into the 10 seconds allowed. The
            // timer has to stop by itself after them, with no help from the test.
            d->m_wechatLoginPollTimer->setInterval(50);
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginPollTimer->isActive(), 10000);
            QCOMPARE(d->m_wechatFeedbackLabel->text(), trs("ui.serverNoAnswer"));
            QCOMPARE(d->m_wechatQrHintLabel->text(), trs("ui.serverNoAnswer"));
        }
    }

    // The service answers the binding poll with an expired login: every poll ends, the user is
    // signed out once, and one agreement question is open, however often it would be asked.
    void expiredLoginOnTheBindingPollSignsOutOnce()
    {
        LoopbackAccountService::Account noWechat;
        noWechat.password = "pw";
        // An account without WeChat is led to the binding page, which is what starts the polls
        // this test needs.
        noWechat.wechatBound = false;
        m_service->addAccount("leo@example.com", noWechat);
        m_service->setBindPollLoginExpired(true);
        auto d = makeDialog();
        // Unticked, so that the way back to the QR sign-in has to ask the agreement question.
        d->m_legalAgreementCheckBox->setChecked(false);
        const qsizetype pollsBefore = requestsTo("wechat_bind/status").size();
        s_log.clear();
        // Installed before the sign-in, since the expired answer can arrive while
        // signInByPassword() is still waiting.
        QtMessageHandler previous = qInstallMessageHandler(captureLog);
        signInByPassword(*d, "leo@example.com", "pw");
        // The forced binding page polls at once; that answer signs out.
        QTRY_VERIFY_WITH_TIMEOUT(!signedIn() && !d->m_wechatBindPollBusy, 5000);
        QVERIFY(!d->m_wechatBindPollTimer->isActive());
        QVERIFY(!d->m_wechatLoginPollTimer->isActive());
        QVERIFY(d->m_wechatBindLoginId.isEmpty());
        // A later tick or a second question changes nothing.
        d->m_accountFlows->pollWechatBindStatus();
        // The binding id was cleared with the session, so the call returns without sending
        // anything and the flag stays down.
        QVERIFY(!d->m_wechatBindPollBusy);
        // Asks for the QR sign-in a second time. The question is already open, and no second box
        // may appear on top of it.
        d->showWechatQrLoginSurface();
        qInstallMessageHandler(previous);
        // One line in the log stands for one sign-out; the request count below shows that one poll
        // was enough.
        QCOMPARE(s_log.filter("account sign-in expired: status").size(), 1);
        QCOMPARE(requestsTo("wechat_bind/status").size(), pollsBefore + 1);
        QCOMPARE(openPrompts(*d), 1);
        QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
        // Agreeing leads to the QR sign-in.
        QMessageBox* box = d->findChild<QMessageBox*>("screenshotNonModalMessageBox");
        box->button(QMessageBox::Ok)->click();
        QVERIFY(d->isAccountLegalAgreed());
        QCOMPARE(d->m_loginSurfaceStack->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty(), 5000);
        // The answered box may still exist, but it no longer shows and so is not counted.
        QCOMPARE(openPrompts(*d), 0);
    }

    void leavingOrClosingStopsThePolls()
    {
        auto d = makeDialog();
        d->show();
        d->showWechatQrLoginSurface();
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatLoginId.isEmpty(), 5000);
        QVERIFY(d->m_wechatLoginPollTimer->isActive());
        auto* nav = d->findChild<SettingsUi::SettingsNavListWidget*>("settingsNavList");
        // Row 0 of the list is the account page. Any other row hides it, and a QR code that nobody
        // sees need not be polled for.
        nav->setCurrentRow(2);
        QVERIFY(!d->m_wechatLoginPollTimer->isActive());
        nav->setCurrentRow(0);
        // Coming back resumes the polling without a new request by the test, so the session
        // outlived the change of page.
        QVERIFY(d->m_wechatLoginPollTimer->isActive());
        // Closing goes further than changing the page: it also cancels the session, as the empty
        // id below shows.
        d->close();
        QVERIFY(!d->m_wechatLoginPollTimer->isActive());
        QVERIFY(!d->m_wechatBindPollTimer->isActive());
        // A poll answer still in flight changes nothing once the session is cancelled.
        QVERIFY(d->m_wechatLoginId.isEmpty());
    }

    // --- profile and sign-out ---------------------------------------------------------

    void restartKeepsTheProfileAndSignOutClearsIt()
    {
        {
            auto d = makeDialog();
            signInByPassword(*d, "mia@example.com", "correct horse");
            QVERIFY(signedIn());
        }
        // Nothing signs in here, so the profile page and its name can come only from what the
        // first dialog stored.
        auto d = makeDialog();
        QCOMPARE(d->m_accountModeStack->currentIndex(), 1);
        QCOMPARE(d->m_profileNameLabel->text(), QString("Mia Chen"));

        // The first match is just a starting value. The loop then picks the button by its text,
        // because the back link has the same object name.
        auto* signOut = d->findChild<QPushButton*>("settingsAccountBackLinkButton", Qt::FindChildrenRecursively);
        for (QPushButton* b : d->findChildren<QPushButton*>("settingsAccountBackLinkButton"))
            if (b->text() == trs("ui.signOut"))
                signOut = b;
        QCOMPARE(signOut->text(), trs("ui.signOut"));
        signOut->click();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = d->findChild<QMessageBox*>("screenshotNonModalMessageBox")) != nullptr);
        box->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(!signedIn());
        QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
        // Reads the file with a new QSettings, past the account functions. contains() is stricter
        // than an empty value: the keys have to be gone.
        QSettings settings(LmktAccountSettings::settingsPath(), QSettings::IniFormat);
        for (const char* key : {"account/lmktToken", "account/lmktUserId", "account/lmktNickname", "account/lmktEmail"})
            QVERIFY2(!settings.contains(key), key);

        // The next authorised request carries no token.
        QNetworkReply* reply = m_api->postJson("wechat_bind/qrcode", {}, Bearer);
        // A network reply finishes through the event loop, which has not run since the request was
        // made, so the spy is in time.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // The reply belongs to the test here, which has to delete it.
        delete reply;
        QVERIFY(!requestsTo("wechat_bind/qrcode").last().headers.contains("authorization"));
    }

    void rememberedEmailLeavesTheWechatButtonWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("restart");
        for (const QString& language : uiLanguages()) {
            QTest::newRow(qPrintable(language + QStringLiteral(", signed out in the same window"))) << language << false;
            QTest::newRow(qPrintable(language + QStringLiteral(", the next start"))) << language << true;
        }
    }

    // Once an e-mail is remembered (signed out in the same window, or at the next start with the
    // address filled in), the WeChat button keeps its full height and every text of the sign-in
    // form shows whole.
    void rememberedEmailLeavesTheWechatButtonWhole()
    {
        QFETCH(QString, language);
        QFETCH(bool, restart);
        const UiLanguageForTest uiLanguage(language);
        auto d = shownDialog();
        settle();
        // Measured before any address is remembered; this is the height that the later states are
        // compared with.
        const int freshHeight = d->m_wechatLoginEntryButton->height();
        QVERIFY(act(*d, "sign in"));
        settle();
        QVERIFY(act(*d, "sign out"));
        if (restart) {
            // The old dialog is destroyed first. With the assignment alone, both would exist for a
            // moment, which no real restart does.
            d.reset();
            d = shownDialog();
        }
        settle();
        QCOMPARE(d->m_accountModeStack->currentIndex(), 0);
        // The filled-in address is the condition this test is about. Without it the heights below
        // would prove nothing.
        QCOMPARE(d->m_loginEmailCombo->currentText(), QString("mia@example.com"));
        QPushButton* wechat = d->m_wechatLoginEntryButton;
        QVERIFY(wechat->isVisibleTo(d.get()));
        // Two comparisons, because a button squeezed from the start would equal its fresh height
        // and still be less than it asks for.
        QCOMPARE(wechat->height(), wechat->sizeHint().height());
        QCOMPARE(wechat->height(), freshHeight);
        const QStringList problems = WidgetTextFit::problems(d.get());
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            d->grab().save(QStringLiteral("%1/remembered-%2-%3.png").arg(shots, language, restart ? "restart" : "signout"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void avatarIsFetchedOnceAndCached()
    {
        LoopbackAccountService::Account account = m_service->account("mia@example.com");
        account.withPhoto = true;
        // Adding the account again under the same address replaces it, now with a picture to
        // fetch.
        m_service->addAccount("mia@example.com", account);
        {
            auto d = makeDialog();
            signInByPassword(*d, "mia@example.com", "correct horse");
            // The picture is fetched by a request of its own after the sign-in, so it arrives
            // later than the profile text.
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_avatarLabel->pixmap().isNull(), 5000);
            QCOMPARE(d->m_avatarLabel->pixmap().size(), QSize(64, 64));
        }
        const qsizetype downloads = [&] {
            qsizetype n = 0;
            for (const auto& r : m_server.requests())
                n += r.target == "/files/avatar.png";
            return n;
        }();
        QCOMPARE(downloads, 1);
        // The picture's address is the server's word: it never gets the token.
        for (const auto& r : m_server.requests())
            if (r.target == "/files/avatar.png")
                QVERIFY(!r.headers.contains("authorization"));
        // A restart shows the stored copy without asking again.
        auto d = makeDialog();
        // Checked without any waiting: the stored copy has to be there as soon as the dialog is
        // built.
        QVERIFY(!d->m_avatarLabel->pixmap().isNull());
        qsizetype after = 0;
        for (const auto& r : m_server.requests())
            after += r.target == "/files/avatar.png";
        // Counted once more after the restart; a second download would raise the number.
        QCOMPARE(after, downloads);
    }

    // The stored avatar is the small square the page draws, whatever the server sent, and a copy
    // stored whole by an earlier version shrinks on its first use.
    void storedAvatarIsThePictureShown_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("storedWholeBefore");
        QTest::newRow("small picture") << QSize(96, 96) << false;
        QTest::newRow("large picture") << QSize(1000, 800) << false;
        // In this row the test itself puts the full-size picture into the settings between the two
        // dialogs.
        QTest::newRow("copy stored whole before") << QSize(1000, 800) << true;
    }

    void storedAvatarIsThePictureShown()
    {
        QFETCH(QSize, size);
        QFETCH(bool, storedWholeBefore);
        // Noise around a yellow middle: a large picture that compresses badly, and a known
        // colour at the centre of the circle shown.
        QImage picture(size, QImage::Format_RGB32);
        // The fixed seed gives the same noise in every run.
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, random.generate() | 0xff000000u);
        // Fills the middle third, for 1000 x 800 a block of 333 x 267 that starts at (333, 266),
        // so the centre pixel lies well inside it. The painter is a temporary and ends with this
        // statement, before the picture is saved.
        QPainter(&picture).fillRect(QRect(QPoint(0, 0), size / 3).translated(size.width() / 3, size.height() / 3),
                                    QColor(0xf2, 0xc9, 0x4c));
        QByteArray original;
        {
            // The inner block closes the buffer before the bytes are copied into the route's
            // handler.
            QBuffer buffer(&original);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        // Takes the place of the service's own picture. The bytes are captured by value, as the
        // handler outlives this function.
        m_server.route("/files/avatar.png", [original](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = original;
            return reply;
        });
        LoopbackAccountService::Account account = m_service->account("mia@example.com");
        account.withPhoto = true;
        m_service->addAccount("mia@example.com", account);
        const auto downloads = [&] {
            qsizetype n = 0;
            for (const auto& r : m_server.requests())
                n += r.target == "/files/avatar.png";
            return n;
        };
        // Counted before the first dialog, so that earlier rows do not matter to the comparison
        // below.
        const qsizetype before = downloads();
        {
            auto d = makeDialog();
            signInByPassword(*d, "mia@example.com", "correct horse");
            QTRY_VERIFY_WITH_TIMEOUT(!d->m_avatarLabel->pixmap().isNull(), 5000);
        }
        if (storedWholeBefore)
            LmktAccountSettings::setSecret(LmktAccountSettings::kAvatarData, QString::fromLatin1(original.toBase64()));
        auto d = makeDialog();
        QVERIFY(!d->m_avatarLabel->pixmap().isNull());
        // One download for the first dialog and none for the second, even when the second had to
        // shrink the stored copy.
        QCOMPARE(downloads(), before + 1);
        const QImage shown = d->m_avatarLabel->pixmap().toImage();
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        // Scaling may shift a colour a little, so each channel may be off by up to 15.
        QVERIFY2(qAbs(centre.red() - 0xf2) < 16 && qAbs(centre.green() - 0xc9) < 16 && qAbs(centre.blue() - 0x4c) < 16,
                 qPrintable(centre.name()));

        const QString stored = LmktAccountSettings::getSecret(LmktAccountSettings::kAvatarData);
        // The setting holds an encoded picture as base64 text; decoding it shows that the stored
        // copy has the displayed size, not just the label's.
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(stored.toLatin1())).size(), QSize(64, 64));
        // Even without compression, 64 x 64 pixels of 4 bytes are 16384 bytes, or 21848 characters
        // in base64, so a small square stays under the 40960 allowed. The noisy original does not.
        QVERIFY2(stored.size() < 40 * 1024, qPrintable(QString::number(stored.size())));
        QVERIFY(QFileInfo(LmktAccountSettings::settingsPath()).size() < 64 * 1024);
    }

    void serverNamedFileAvatarIsNeverRead()
    {
        auto d = makeDialog();
        signInByPassword(*d, "mia@example.com", "correct horse");
        // Puts a local file address where the server's picture address is kept, then has the page
        // drawn anew from the stored values.
        LmktAccountSettings::setSecret(LmktAccountSettings::kPhoto, "file:///etc/hostname");
        d->refreshWechatAccount();
        // That nothing happens cannot be waited for with a condition; 100 ms give a mistaken load
        // the time to show.
        QTest::qWait(100);
        QVERIFY(d->m_avatarLabel->pixmap().isNull());
        // Without a picture, the page shows the first letter of the name.
        QCOMPARE(d->m_avatarLabel->text(), QString("M"));
    }

    // --- what the log and the feedback may show ---------------------------------------

    void secretsNeverReachTheLog()
    {
        s_log.clear();
        // From here until the handler is put back, everything the sign-in code logs is gathered,
        // both for the accepted code and for the refused password.
        QtMessageHandler previous = qInstallMessageHandler(captureLog);
        auto d = makeDialog();
        d->sendEmailLoginCode("mia@example.com", signInFeedback(*d));
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        const QString code = m_service->lastCode("mia@example.com", "login");
        d->loginWithEmailCode("mia@example.com", code, signInFeedback(*d));
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailLoginBusy, 5000);
        signInByPassword(*d, "mia@example.com", "wrong-secret-pw");
        qInstallMessageHandler(previous);
        // The refused password leaves the session from the code sign-in in place. That matters
        // below: every string contains the empty one, so an empty token would make each line fail.
        QVERIFY(signedIn());
        const QString token = LmktAccountSettings::token();
        for (const QString& line : s_log) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(code), qPrintable(line));
            QVERIFY2(!line.contains("wrong-secret-pw"), qPrintable(line));
            QVERIFY2(!line.contains("mia@example.com"), qPrintable(line));
        }
    }

    // Messages of the server are shown as text: markup in them is never rendered.
    void serverTextsAreShownAsText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("sign-in feedback") << "login/email";
        QTest::newRow("QR hint line") << "wechat_login_status";
    }

    void serverTextsAreShownAsText()
    {
        QFETCH(QString, path);
        // Bold text, a picture and a link: three kinds of markup that a label guessing its format
        // would render.
        const QString markup = QString::fromUtf8("<b>账号</b>已冻结<img src=\"x.png\"><a href=\"x\">x</a>");
        m_server.route("/api/v1/front/" + path, [markup](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = LoopbackApiServer::envelope(1020, {}, markup);
            return reply;
        });
        auto d = makeDialog();
        QLabel* label = nullptr;
        if (path == "login/email") {
            signInByPassword(*d, "mia@example.com", "correct horse");
            label = signInFeedback(*d);
        } else {
            d->show();
            d->showWechatQrLoginSurface();
            label = d->m_wechatQrHintLabel;
            // The hint first shows its own text and gets the server's words only with the answer
            // to a poll, so this case has to wait.
            QTRY_COMPARE_WITH_TIMEOUT(label->text(), fromServer(markup.toUtf8().constData()), 5000);
        }
        QCOMPARE(label->text(), fromServer(markup.toUtf8().constData()));
        // QLabel guesses the format by default and would render this text as rich text. The plain
        // format has to be set on the label itself.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void feedbackHidesServerInternals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("NOAUTH") << "NOAUTH Authentication required." << "error" << true;
        // This row and the next mark the border: "token" as a whole word hides the message, while
        // "tokens" lets it through.
        QTest::newRow("whole word token") << "bad token here" << "error" << true;
        QTest::newRow("longer word tokens") << "tokens are rate limited" << "error" << false;
        QTest::newRow("web address") << "see https://x.example/err" << "error" << true;
        QTest::newRow("number in brackets") << "failed [42]" << "error" << true;
        QTest::newRow("sql verb") << "could not UPDATE row" << "error" << true;
        QTest::newRow("plain message") << QString::fromUtf8("验证码错误") << "error" << false;
        // The same words are left alone in the info state, and in the next row for "Error" with a
        // capital letter: the state has to match exactly.
        QTest::newRow("info is never replaced") << "redis down" << "info" << false;
        QTest::newRow("state with capital E") << "redis down" << "Error" << false;
    }

    void feedbackHidesServerInternals()
    {
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(bool, replaced);
        auto d = makeDialog();
        QLabel* label = d->m_accountFeedbackLabel;
        d->setAccountFeedback(label, text, state);
        QCOMPARE(label->text(), replaced ? trs("ui.serviceUnavailable") : text);
        QCOMPARE(label->property("accountFeedbackState").toString(), state);
        QVERIFY(!label->isHidden());
        // Text made of blanks counts as no message and hides the line, so a caller can clear it
        // without a separate call.
        d->setAccountFeedback(label, "   ", "info");
        QVERIFY(label->isHidden());
    }

    void emailAddressCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blanks and capitals") << "  Mia.Chen@Example.COM " << true;
        QTest::newRow("dots, hyphens, labels") << "a.b-c+d@mail.sub-x.example.org" << true;
        // A top label needs more than one letter, and the row after it shows that a name without
        // any dot is refused too.
        QTest::newRow("one-letter top label") << "a@example.c" << false;
        QTest::newRow("no dot after at") << "a@example" << false;
        QTest::newRow("blank inside") << "a b@example.com" << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("邮箱@example.com") << false;
    }

    void emailAddressCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        auto d = makeDialog();
        QCOMPARE(d->isAccountIdentifierValid(text), valid);
    }


    void qrTextTooLongShowsTheFailure()
    {
        auto d = makeDialog();
        // Has to come before the call. It also makes the test fail if the warning is not logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("wechat login QR code generation failed"));
        // 8000 lower-case letters are far more than the largest QR code holds, which is 2953
        // bytes.
        d->showWechatQrCode(QString(8000, QLatin1Char('x')));
        QVERIFY(d->m_wechatQrLabel->pixmap().isNull());
        QCOMPARE(d->m_wechatQrLabel->text(), trs("ui.qrGenerateFailed"));
        QCOMPARE(d->m_wechatQrHintLabel->text(), trs("ui.qrGenerateFailedLater"));
        // A code that fits: the label shows it at its own size.
        d->showWechatQrCode("https://login.lmscreen.invalid/wechat?id=1");
        QCOMPARE(d->m_wechatQrLabel->pixmap().size(), QSize(170, 170));
        QCOMPARE(d->m_wechatQrHintLabel->text(), trs("ui.qrExpire5"));
    }

    void wechatBinding_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expectFeedback");
        QTest::addColumn<int>("expectPage");
        QTest::addColumn<bool>("expectPolling");
        QTest::newRow("waiting") << "waiting" << trs("ui.scanToBind") << 2 << true;
        QTest::newRow("scanned") << "scanned" << trs("ui.scannedConfirm") << 2 << true;
        // A failed link stays on the page so that the reason can be read, but the polling stops,
        // as this session will not change any more.
        QTest::newRow("failed") << "failed" << fromServer("该微信已绑定其他账号") << 2 << false;
        // The profile shows: the binding page's lines went with it.
        QTest::newRow("success") << "success" << QString() << 1 << false;
    }

    void wechatBinding()
    {
        QFETCH(QString, state);
        QFETCH(QString, expectFeedback);
        QFETCH(int, expectPage);
        QFETCH(bool, expectPolling);
        LoopbackAccountService::Account noWechat;
        noWechat.password = "pw";
        noWechat.nickname = "Leo";
        noWechat.wechatBound = false;
        m_service->addAccount("leo@example.com", noWechat);
        auto d = makeDialog();
        signInByPassword(*d, "leo@example.com", "pw");
        QCOMPARE(d->m_accountModeStack->currentIndex(), 2);
        // The page polls once by itself. That poll must be finished, or the one made by hand below
        // would be turned away while the flag is up.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatBindLoginId.isEmpty() && !d->m_wechatBindPollBusy, 5000);
        QVERIFY(d->m_wechatBindPollTimer->isActive());
        // The state is set for this session's id, so it can be set only after the id has arrived.
        m_service->setWechatBindState(d->m_wechatBindLoginId, state);
        d->m_accountFlows->pollWechatBindStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_wechatBindPollBusy, 5000);
        QCOMPARE(d->m_wechatBindFeedbackLabel->text(), expectFeedback);
        QCOMPARE(d->m_accountModeStack->currentIndex(), expectPage);
        QCOMPARE(d->m_wechatBindPollTimer->isActive(), expectPolling);
        // Only a reported success may mark the account as linked; a scan that is not yet confirmed
        // does not count.
        QCOMPARE(LmktAccountSettings::hasWechatBound(), state == "success");
    }

    // --- message lines ------------------------------------------------------------------

    void transitionsLeaveOnlyTheLinesThatApply_data()
    {
        QTest::addColumn<QString>("brokenRoute");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        const QStringList none;
        QTest::newRow("e-mail sign-in, Not now on the forced binding")
            << QString() << QStringList{"sign in without WeChat", "not now"}
            << QStringList{trs("account.wechatBindIncomplete")};
        // The line about the unfinished link belongs to the last attempt, so a new refusal must
        // replace it, not join it.
        QTest::newRow("Not now, then a refused sign-in")
            << QString() << QStringList{"sign in without WeChat", "not now", "wrong password"}
            << QStringList{fromServer("账号或密码错误")};
        QTest::newRow("Not now, then sign in and sign out")
            << QString() << QStringList{"sign in without WeChat", "not now", "sign in", "sign out"} << none;
        QTest::newRow("refused sign-in, then sign in") << QString() << QStringList{"wrong password", "sign in"} << none;
        QTest::newRow("refused sign-in, then create account")
            << QString() << QStringList{"wrong password", "register link"}
            << QStringList{trs("ui.enterEmailAndCode")};
        QTest::newRow("create account, back to sign in")
            << QString() << QStringList{"register link", "back to sign in"} << none;
        QTest::newRow("refused sign-in, forgotten password, back to sign in")
            << QString() << QStringList{"wrong password", "forgot link", "back to sign in"} << none;
        QTest::newRow("refused sign-in, WeChat sign-in and back")
            << QString() << QStringList{"wrong password", "WeChat sign-in", "back from WeChat"} << none;
        // Two lines are right here, because the message label and the hint under the QR code each
        // say their own part.
        QTest::newRow("linking answers without a QR code")
            << "wechat_bind/qrcode" << QStringList{"sign in without WeChat"}
            << QStringList{trs("ui.bindNoQr"), trs("ui.refreshQrRetry")};
        QTest::newRow("sign-in QR answer unreadable")
            << "wechat_login_qrcode" << QStringList{"WeChat sign-in"} << QStringList{trs("ui.qrFetchFailedLater")};
    }

    void transitionsLeaveOnlyTheLinesThatApply()
    {
        QFETCH(QString, brokenRoute);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        // This answer has a login id but nothing to draw, which is a different case from the
        // unreadable page in the other branch.
        if (brokenRoute == "wechat_bind/qrcode") {
            // Accepted, but without the code to show.
            m_server.route("/api/v1/front/" + brokenRoute, [](const LoopbackApiServer::Request&) {
                LoopbackApiServer::Reply reply;
                reply.body = LoopbackApiServer::envelope(0, {{"loginId", "bind-1"}});
                return reply;
            });
        } else if (!brokenRoute.isEmpty()) {
            m_server.route("/api/v1/front/" + brokenRoute, [](const LoopbackApiServer::Request&) {
                LoopbackApiServer::Reply reply;
                reply.body = "<html>gateway</html>";
                return reply;
            });
        }
        auto d = shownDialog();
        // The steps run in the order of the table, and a failure names the step at which the way
        // broke off.
        for (const QString& step : std::as_const(steps))
            QVERIFY2(act(*d, step), qPrintable(step));
        lines.sort();
        // The whole set is compared, so a line left over from an earlier page fails just like a
        // missing one.
        QCOMPARE(visibleLines(*d), lines);
    }

    void longServerMessageIsCutToAReadableLine_data()
    {
        QTest::addColumn<QString>("message");
        QString english;
        // Whole sentences are added until the text is long enough, then it is cut to exactly 780
        // characters, so it may end inside a word.
        while (english.size() < 780)
            english += QStringLiteral("The service could not finish this request because of a problem on its side. ");
        english.truncate(780);
        QTest::newRow("780 characters of English") << english;
        // Chinese text may break between any two characters, while the single long word in the
        // next row offers no place to break at all. The cut has to cope with both.
        QTest::newRow("780 Chinese characters") << QString(780, QChar(0x9519));
        QTest::newRow("one word of 780 letters") << QString(780, QLatin1Char('x'));
    }

    void longServerMessageIsCutToAReadableLine()
    {
        QFETCH(QString, message);
        refuse("login/email", message);
        auto d = shownDialog();
        s_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        // True says only that the request has ended; the refusal itself is checked on the line
        // below.
        const bool signedIn = signIn(*d, "mia@example.com", "correct horse");
        qInstallMessageHandler(previous);
        QVERIFY(signedIn);
        QLabel* line = signInFeedback(*d);
        QTRY_VERIFY(!line->isHidden());
        const QString shown = line->text();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // Without its ellipsis, the shown text has to be the true beginning of the full message,
        // with the words that mark it as the server's.
        QVERIFY(fromServer(message.toUtf8().constData()).startsWith(shown.chopped(1)));
        // A good part of it, in two lines at most.
        QVERIFY2(shown.size() >= 50, qPrintable(shown));
        // The rest is in the log, as far as the client keeps a server's text.
        QVERIFY(s_log.join('\n').contains(message.left(400)));
        // The line has the height its text needs: no line is cut off.
        settle();
        // heightForWidth() is the height that the wrapped text needs at the width the label has
        // now.
        QVERIFY(line->height() >= line->heightForWidth(line->width()));
    }

    void formKeepsItsPlaceWhenAMessageAppears_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("message");
        const QString one = QStringLiteral("Wrong code.");
        const QString two = QStringLiteral("The code was wrong or has expired, so the sign-in did not go through. "
                                           "Ask for a new code and enter it within ten minutes.");
        // Both tabs are tried because they show different fields, and the message could push
        // either set.
        for (int tab : {0, 1}) {
            const QByteArray name = tab == 0 ? "password tab" : "code tab";
            QTest::newRow(QByteArray(name + ", sign-in line, one line").constData()) << "sign-in" << tab << one;
            QTest::newRow(QByteArray(name + ", sign-in line, two lines").constData()) << "sign-in" << tab << two;
            QTest::newRow(QByteArray(name + ", workspace line, one line").constData()) << "workspace" << tab << one;
            QTest::newRow(QByteArray(name + ", workspace line, two lines").constData()) << "workspace" << tab << two;
        }
        QTest::newRow("registration line, two lines") << "registration" << 0 << two;
    }

    void formKeepsItsPlaceWhenAMessageAppears()
    {
        QFETCH(QString, where);
        QFETCH(int, tab);
        QFETCH(QString, message);
        auto d = shownDialog();
        d->findChild<QTabBar*>("settingsLoginModeTabBar")->setCurrentIndex(tab);
        // Starts with the line under the sign-in buttons; the other two cases put their own label
        // in its place.
        QLabel* line = signInFeedback(*d);
        if (where == "workspace") {
            line = d->m_accountFeedbackLabel;
        } else if (where == "registration") {
            QVERIFY(act(*d, "register link"));
            // The registration form is found through its step stack, and its message label is
            // looked for among the direct children of that form.
            line = d->findChild<QStackedWidget*>("settingsRegisterStepStack")
                       ->parentWidget()
                       ->findChild<QLabel*>("settingsAccountFeedback", Qt::FindDirectChildrenOnly);
            // Opening the form shows a line of its own. It is cleared so that the places are
            // measured without any message.
            d->setAccountFeedback(line, QString(), QString());
        }
        settle();
        QList<QWidget*> rows{d->findChild<QLabel*>("settingsAccountLoginHero"), d->m_loginEmailCombo,
                             d->m_loginPasswordInput, d->m_loginCodeInput,
                             d->findChild<QStackedWidget*>("settingsLoginButtonStack"),
                             d->findChild<QPushButton*>("settingsAccountRegisterLinkButton"),
                             d->findChild<QWidget*>("settingsAccountLegalRow")};
        auto places = [&] {
            QList<QPoint> points;
            // A hidden row is noted as (-1, -1), so a row that vanishes or appears counts as
            // moved.
            for (QWidget* row : std::as_const(rows))
                points << (row->isVisibleTo(d.get()) ? row->mapTo(d.get(), QPoint(0, 0)) : QPoint(-1, -1));
            return points;
        };
        const QList<QPoint> before = places();
        d->setAccountFeedback(line, message, "error");
        settle();
        QVERIFY(!line->isHidden());
        QCOMPARE(places(), before);
        // Standing still is not enough: the line must also have room for its whole text, or the
        // form would keep its place by cutting the message off.
        QVERIFY(line->height() >= line->heightForWidth(line->width()));
        d->setAccountFeedback(line, QString(), QString());
        settle();
        // Taking the message away must not move anything either.
        QCOMPARE(places(), before);
    }

    void codeTabKeepsItsPlaceThroughACodeRequest_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("outcome");
        for (const char* language : {"en", "de", "zh_CN"}) {
            for (const char* outcome : {"sent", "network failure", "throttled"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, outcome)))
                    << QString::fromLatin1(language) << QString::fromLatin1(outcome);
        }
    }

    // On the code tab a user asks for a code: the answer (sent, failed, refused by the service),
    // the count-down on the button, a second press during it and the line going away again leave
    // every field, button and row of the form where it was.
    void codeTabKeepsItsPlaceThroughACodeRequest()
    {
        QFETCH(QString, language);
        QFETCH(QString, outcome);
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
        // Puts the language back on every way out, including a failed check. The stored setting
        // goes away with the temporary home.
        const auto restore = qScopeGuard([] { ScreenshotLanguage::applyPreference("en"); });
        m_service->setCodeThrottled(outcome == "throttled");
        if (outcome == "network failure")
            breakRoute("email_code/send");
        auto d = shownDialog();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        d->m_loginEmailCombo->setEditText("mia@example.com");
        settle();
        QLabel* line = signInFeedback(*d);
        QWidget* form = d->findChild<QStackedWidget*>("settingsLoginButtonStack")->parentWidget();
        // The rows both tabs share stand where they stood on the password tab.
        const auto rows = [&] {
            QStringList shown;
            // These rows stand on both tabs, whatever the stacks inside them show, so their place
            // and size can be compared across the change.
            for (const char* name : {"settingsLoginEmailCombo", "settingsLoginFieldStack", "settingsLoginOptionsStack",
                                     "settingsLoginButtonStack", "settingsAccountLoginOptionsRow",
                                     "settingsAccountLegalRow"}) {
                auto* row = form->findChild<QWidget*>(QString::fromLatin1(name));
                shown << QStringLiteral("%1 %2,%3 %4x%5").arg(QString::fromLatin1(name))
                             .arg(row->mapTo(d.get(), QPoint(0, 0)).x()).arg(row->mapTo(d.get(), QPoint(0, 0)).y())
                             .arg(row->width()).arg(row->height());
            }
            return shown;
        };
        const QStringList onPasswordTab = rows();
        d->findChild<QTabBar*>("settingsLoginModeTabBar")->setCurrentIndex(1);
        settle();
        QCOMPARE(rows(), onPasswordTab);
        // Every widget of the form that shows, but the line itself: where it is and how big.
        const auto places = [&] {
            QStringList shown;
            for (QWidget* w : form->findChildren<QWidget*>()) {
                // Leaves out the message line, which is meant to change, and the inner widgets
                // that Qt names with "qt_" itself.
                if (w == line || !w->isVisibleTo(d.get()) || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const QPoint at = w->mapTo(d.get(), QPoint(0, 0));
                shown << QStringLiteral("%1 %2 at %3,%4 size %5x%6")
                             .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                             .arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
            }
            return shown;
        };
        const auto moved = [](const QStringList& before, const QStringList& after) {
            QStringList lines;
            // Compares the lists entry by entry, which works because both follow the order of the
            // child widgets. A different length is reported on its own below, since one extra
            // widget shifts every entry after it.
            for (qsizetype i = 0; i < qMin(before.size(), after.size()); ++i)
                if (before.at(i) != after.at(i))
                    lines << before.at(i) + QStringLiteral(" -> ") + after.at(i);
            if (before.size() != after.size())
                lines << QStringLiteral("%1 widgets shown, then %2").arg(before.size()).arg(after.size());
            return lines.join(QLatin1Char('\n'));
        };
        const QStringList before = places();

        // The click changes two things at once: the button's text turns into a count-down and,
        // with the answer, the message line appears.
        d->m_loginCodeButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        settle();
        QVERIFY(!line->isHidden());
        // The text names the widgets that moved, with the old and the new place, and is empty when
        // nothing did.
        QString shift = moved(before, places());
        QVERIFY2(shift.isEmpty(), qPrintable(QStringLiteral("after the answer:\n") + shift));

        // The count-down changes the button's text from 60 to 59; the new text must not change its
        // width.
        AccountClock::advanceForTests(1000);
        d->tickEmailCodeCooldown();
        settle();
        shift = moved(before, places());
        QVERIFY2(shift.isEmpty(), qPrintable(QStringLiteral("during the count-down:\n") + shift));

        // In the "sent" row the cool-down turns this away with a message. After a failure no
        // cool-down is left, so a new request goes out.
        d->sendEmailLoginCode("mia@example.com", line);
        // Its answer, late on a busy machine, would show the line again after it is cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_emailCodeSending, 5000);
        settle();
        shift = moved(before, places());
        QVERIFY2(shift.isEmpty(), qPrintable(QStringLiteral("after a second press:\n") + shift));

        // Added to the 1000 ms above this makes 61 seconds, past the end of the first 60, and the
        // button shows its usual text again.
        AccountClock::advanceForTests(60000);
        d->tickEmailCodeCooldown();
        d->setAccountFeedback(line, QString(), QString());
        settle();
        QVERIFY(line->isHidden());
        shift = moved(before, places());
        QVERIFY2(shift.isEmpty(), qPrintable(QStringLiteral("once the line is gone:\n") + shift));
        // Puts the e-mail code route back on the server, which goes on to serve the tests after
        // this one.
        m_service = std::make_unique<LoopbackAccountService>(m_server);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_SettingsAccount)
#include "tst_SettingsAccount.moc"
