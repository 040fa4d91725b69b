// The screenshot module's start and stop: the token provider, headless and normal runs, and a
// repeated start.

#include "FakeHotkeyPart.h"
#include "LmktAccountSettings.h"
#include "ScreenshotModule.h"
#include "WindowAdmin.h"

#include <ScreenNetApiInterface.h>
#include <corelith/AppEventBus.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Only the token provider matters here.
class TokenProviderRecorder : public ScreenNetApiInterface
{
public:
    // The request methods answer with null or an empty request, so nothing goes to the network
    // while a module runs against this class.
    QNetworkReply* postJson(const QString&, const QJsonObject&, AuthMode) override { return nullptr; }
    QNetworkReply* getJson(const QString&, AuthMode) override { return nullptr; }
    QNetworkReply* getUrl(const QString&) override { return nullptr; }
    QNetworkRequest jsonRequest(const QString&, AuthMode) const override { return {}; }
    void warmupHost() override {}
    void setBearerTokenProvider(std::function<QString()> provider) override
    {
        // Counts the calls, so a test can tell a second installation from the first. The newest
        // provider replaces the one held.
        ++installs;
        this->provider = std::move(provider);
    }

    int installs = 0;
    std::function<QString()> provider;
};

} // namespace

// Each test declares the module after the bus and the API object it starts with, so the module is
// destroyed first, while they still exist.
class tst_ScreenshotModule : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    FakeHotkeys m_hotkeys;

private slots:
    // Runs once, before any module starts. The folder is checked first because an invalid
    // QTemporaryDir has an empty path, which would then become the root.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        m_hotkeys.install();
    }

    // Runs after every data row, also after a failed one, so a value set by one row does not reach
    // the "unset" row or the next test.
    void cleanup() { qunsetenv("OPALYN_RECORDER_HEADLESS_CI"); }

    void startAndStop_data()
    {
        // Just the exact value "1" makes a headless run here; "2" and "yes" have rows because they
        // must not.
        QTest::addColumn<QByteArray>("headless");
        QTest::addColumn<bool>("windowAdmin");
        QTest::newRow("headless 1") << QByteArray("1") << false;
        QTest::newRow("headless 2 is a normal run") << QByteArray("2") << true;
        QTest::newRow("headless yes is a normal run") << QByteArray("yes") << true;
        QTest::newRow("unset") << QByteArray() << true;
    }

    void startAndStop()
    {
        QFETCH(QByteArray, headless);
        QFETCH(bool, windowAdmin);
        // The "unset" row holds a null byte array, which stands for leaving the variable alone; an
        // empty but non-null one would still set it.
        if (!headless.isNull())
            qputenv("OPALYN_RECORDER_HEADLESS_CI", headless);

        AppEventBus bus;
        TokenProviderRecorder api;
        ScreenshotModule module;
        // ignoreMessage has to come before the call that logs. It also fails the test if the
        // message never arrives, so it doubles as a check.
        if (!windowAdmin)
            QTest::ignoreMessage(QtInfoMsg, "[Screenshot] headless CI session: skip desktop UI bootstrap");
        module.start(&bus, &api, nullptr, nullptr, [] {});
        // The token provider comes first, in both kinds of run.
        QCOMPARE(api.installs, 1);
        QCOMPARE(module.windowAdmin() != nullptr, windowAdmin);
        // The count shows whether the module is wired to the bus: five subscriptions in a normal
        // run, none in a headless one, and zero again after stop().
        QCOMPARE(bus.subscriptionCount(), windowAdmin ? 5 : 0);

        if (!windowAdmin)
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] module stop called without windowAdmin");
        module.stop();
        QVERIFY(!module.windowAdmin());
        QCOMPARE(bus.subscriptionCount(), 0);
    }

    void tokenProviderReadsTheStoredTokenEachTime()
    {
        TokenProviderRecorder api;
        ScreenshotModule module;
        // A headless run is enough here, since the provider is installed in that mode too, and it
        // works with a null bus.
        qputenv("OPALYN_RECORDER_HEADLESS_CI", "1");
        module.start(nullptr, &api, nullptr, nullptr, {});
        QVERIFY(api.provider);
        // Starts from a missing token, whatever was stored before; the provider then answers with
        // an empty string.
        LmktAccountSettings::removeSecret(LmktAccountSettings::kToken);
        QCOMPARE(api.provider(), QString());
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, "tok-1");
        QCOMPARE(api.provider(), QString("tok-1"));
        // A provider that had copied the token at start would still answer "tok-1" here.
        LmktAccountSettings::setSecret(LmktAccountSettings::kToken, "tok-2");
        QCOMPARE(api.provider(), QString("tok-2")); // signing in again needs no restart
        LmktAccountSettings::removeSecret(LmktAccountSettings::kToken);
        module.stop();
    }

    void secondStartKeepsTheFirstWindowAdmin()
    {
        AppEventBus bus;
        TokenProviderRecorder api;
        ScreenshotModule module;
        module.start(&bus, &api, nullptr, nullptr, [] {});
        // A QPointer turns null when its object is deleted, so the last check proves that stop()
        // destroyed the window admin and did not just drop its pointer.
        QPointer<WindowAdmin> first = module.windowAdmin();
        QVERIFY(first);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] start skipped: already started");
        module.start(&bus, &api, nullptr, nullptr, [] {});
        QCOMPARE(module.windowAdmin(), first.data());
        QCOMPARE(api.installs, 2); // steps before the check run on every call
        // Still five: a second start that subscribed again would give ten.
        QCOMPARE(bus.subscriptionCount(), 5);
        module.stop();
        QVERIFY(!first);
    }

    void withoutApiTheProviderIsReported()
    {
        AppEventBus bus;
        ScreenshotModule module;
        // Both warnings are expected from one start without an API, and the window admin must be
        // created all the same.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] start: api is null, Bearer token provider not injected");
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] ScreenNetApiInterface unavailable");
        module.start(&bus, nullptr, nullptr, nullptr, [] {});
        QVERIFY(module.windowAdmin());
        module.stop();
    }

    void destructorDeletesAHeldWindowAdmin()
    {
        AppEventBus bus;
        QPointer<WindowAdmin> admin;
        {
            // The inner scope ends without stop(), so the destructor alone has to delete the
            // window admin and end its subscriptions, while the bus is still there.
            ScreenshotModule module;
            module.start(&bus, nullptr, nullptr, nullptr, [] {});
            admin = module.windowAdmin();
            QVERIFY(admin);
        }
        QVERIFY(!admin);
        QCOMPARE(bus.subscriptionCount(), 0);
    }
};

QTEST_MAIN(tst_ScreenshotModule)
#include "tst_ScreenshotModule.moc"
