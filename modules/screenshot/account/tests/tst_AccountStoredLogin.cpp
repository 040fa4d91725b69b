/*
 * Follows a sign-in answer from its JSON into the settings file and out again through sign-out and
 * cache clearing. Each test gets a fresh temporary root, so the tests do not depend on their
 * order. Stored state is checked from two sides: LmktAccountSettings gives the decrypted values,
 * while plain QSettings and the raw bytes show what the file really holds. seedSignedIn() builds
 * the full state from which the tests for replacing and clearing start.
 */
#include "AccountNetworkFacade.h"
#include "AccountStoredLogin.h"
#include "LmktAccountCrypto.h"
#include "LmktAccountSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_AccountStoredLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    QString iniPath() const { return m_root->path() + QStringLiteral("/config/screenshot.ini"); }

    QByteArray rawFile() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns the value as it stands in the file, so an encrypted entry comes back as tagged text.
    QVariant readRaw(const QString& key) const
    {
        const QSettings settings(iniPath(), QSettings::IniFormat);
        return settings.value(key);
    }

    void writeRaw(const QString& key, const QVariant& value) const
    {
        // The local object writes its change out when it is destroyed at the end of the function,
        // before the code under test opens the file.
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QStringList storedKeys() const
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("account"));
        QStringList keys = settings.childKeys();
        // Sorted because the expected lists in clearing_data() are in sorted order; within the
        // group the names come without "account/".
        keys.sort();
        return keys;
    }

    // Several values carry blanks at both ends so that the tests can tell which fields are trimmed
    // on saving.
    static QJsonObject fullLogin()
    {
        return QJsonObject{
            {"token", "tok-4d1e-session"},
            {"userId", 4242},
            {"userName", " user name "},
            {"nickname", "昵称"},
            {"email", " someone@mail.example "},
            {"mobile", " 13812345678 "},
            {"primaryLoginType", " wechat "},
            {"loginMethods", QJsonArray{"wechat", "email"}},
            {"photo", " https://img.example/photo-1.png "},
        };
    }

    // A signed-in account with a cached avatar, a sign-in e-mail history and a product id.
    void seedSignedIn()
    {
        AccountStoredLogin::saveWechatLogin(fullLogin());
        // The same URL as the photo in fullLogin(), so the cached avatar counts as belonging to
        // the current photo.
        writeRaw("account/lmktAvatarPhotoUrl", "https://img.example/photo-1.png");
        LmktAccountSettings::setSecret(LmktAccountSettings::kAvatarData, QStringLiteral("iVBORw0KGgo="));
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, {"someone@mail.example"});
        LmktAccountSettings::setSecret(LmktAccountSettings::kLastLoginEmail, QStringLiteral("someone@mail.example"));
        // 7 differs from the default of 1, so a lost product id would show.
        writeRaw("account/lmktProductId", 7);
    }

private slots:
    void init()
    {
        // init() also runs before each data row, so every row starts without a settings file.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root->path().toUtf8());
    }

    void cleanup()
    {
        // Unset before the folder is removed, so the variable never names a folder that is gone.
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        m_root.reset();
    }

    void loginIsStoredWithItsSecretsEncrypted()
    {
        AccountStoredLogin::saveWechatLogin(fullLogin());

        using S = LmktAccountSettings;
        QCOMPARE(S::getSecret(S::kToken), QStringLiteral("tok-4d1e-session"));
        // The user name keeps its outer blanks, while the e-mail, mobile number and photo below
        // lose theirs.
        QCOMPARE(S::getSecret(S::kUserName), QStringLiteral(" user name "));
        QCOMPARE(S::getSecret(S::kNickname), QStringLiteral("昵称"));
        QCOMPARE(S::getSecret(S::kEmail), QStringLiteral("someone@mail.example"));
        QCOMPARE(S::getSecret(S::kMobile), QStringLiteral("13812345678"));
        QCOMPARE(S::getSecret(S::kPhoto), QStringLiteral("https://img.example/photo-1.png"));
        // The user id, sign-in type and methods are read raw and compared directly, as they are
        // stored unencrypted.
        QCOMPARE(readRaw("account/lmktUserId").toLongLong(), 4242);
        QCOMPARE(readRaw("account/lmktPrimaryLoginType").toString(), QStringLiteral("wechat"));
        QCOMPARE(readRaw("account/lmktLoginMethods").toStringList(), QStringList({"wechat", "email"}));
        QVERIFY(S::hasWechatBound());

        const QByteArray raw = rawFile();
        // Parts of the values are searched for, so a value written in plain form is found even if
        // the file puts other characters around it.
        for (const char* secret : {"tok-4d1e", "someone", "13812345678", "img.example", "user name"})
            QVERIFY2(!raw.contains(secret), secret);
        for (const char* key : {"lmktToken", "lmktUserName", "lmktNickname", "lmktEmail", "lmktMobile", "lmktPhoto"})
            QVERIFY2(LmktAccountCrypto::isCiphertext(readRaw(QStringLiteral("account/") + key).toString()), key);
    }

    void photoComesFromTheFirstFieldThatHasOne()
    {
        QJsonObject data = fullLogin();
        data.remove("photo");
        // Blanks count as no photo, so the search moves on. "avatarUrl" comes before "headImgUrl",
        // and the last field is not used although it has a value.
        data.insert("avatar", "  ");
        data.insert("avatarUrl", "https://img.example/from-avatar-url.png");
        data.insert("headImgUrl", "https://img.example/head.png");
        AccountStoredLogin::saveWechatLogin(data);
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto),
                 QStringLiteral("https://img.example/from-avatar-url.png"));
    }

    void samePhotoKeepsTheAvatarCache()
    {
        seedSignedIn();
        QJsonObject data = fullLogin();
        // An answer without any photo field leaves the stored photo in place, and the avatar cache
        // that belongs to it stays too.
        data.remove("photo");
        AccountStoredLogin::saveWechatLogin(data);
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto),
                 QStringLiteral("https://img.example/photo-1.png"));
        QCOMPARE(readRaw("account/lmktAvatarPhotoUrl").toString(), QStringLiteral("https://img.example/photo-1.png"));
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kAvatarData), QStringLiteral("iVBORw0KGgo="));
    }

    void newPhotoDropsTheAvatarCache()
    {
        seedSignedIn();
        QJsonObject data = fullLogin();
        // The cached avatar was made for photo-1, so both its URL and its data must go once
        // photo-2 is stored.
        data.insert("photo", "https://img.example/photo-2.png");
        AccountStoredLogin::saveWechatLogin(data);
        QCOMPARE(LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto),
                 QStringLiteral("https://img.example/photo-2.png"));
        QVERIFY(!storedKeys().contains("lmktAvatarPhotoUrl"));
        QVERIFY(!storedKeys().contains("lmktAvatarData"));
    }

    void loginMethodsAreTrimmedAndUnique()
    {
        QJsonObject data = fullLogin();
        // Five entries become three: " email " equals the first after trimming, the empty one is
        // dropped, and "Email" stays because the comparison is case-sensitive. The order of first
        // appearance is kept.
        data.insert("loginMethods", QJsonArray{"email", " email ", "", "wechat", "Email"});
        AccountStoredLogin::saveWechatLogin(data);
        QCOMPARE(readRaw("account/lmktLoginMethods").toStringList(), QStringList({"email", "wechat", "Email"}));
    }

    void replyWithoutTokenSignsOut()
    {
        // Starts signed in so that there is a token and a mobile number to remove; on an empty
        // file the checks below would prove nothing.
        seedSignedIn();
        QJsonObject data = fullLogin();
        data.remove("token");
        data.remove("mobile");
        AccountStoredLogin::saveWechatLogin(data);
        QCOMPARE(LmktAccountSettings::token(), QString());
        QVERIFY(!storedKeys().contains("lmktToken"));
        QVERIFY(!storedKeys().contains("lmktMobile"));
    }

    void clearing_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QStringList>("remaining");
        // Sign-out also removes the sign-in type and methods, which the cache clearing in the next
        // row keeps. The e-mail history, last e-mail and product id survive both.
        QTest::newRow("signing out") << true
                                     << QStringList({"lastLoginEmail", "lmktProductId", "loginEmailHistory"});
        QTest::newRow("dropping the cache")
            << false
            << QStringList({"lastLoginEmail", "lmktLoginMethods", "lmktPrimaryLoginType", "lmktProductId",
                            "loginEmailHistory"});
    }

    void clearing()
    {
        QFETCH(bool, signOut);
        QFETCH(QStringList, remaining);
        seedSignedIn();

        AccountNetworkFacade facade(nullptr);
        QSignalSpy cleared(&facade, &AccountNetworkFacade::accountCacheCleared);
        // A text no token has here, so a signal that never came is not mistaken for one that saw
        // an empty token.
        QString tokenWhenSignalled = QStringLiteral("not signalled");
        // The handler runs inside the signal, so it records the token at that moment. Listeners
        // can rely on the token being gone by then.
        connect(&facade, &AccountNetworkFacade::accountCacheCleared, this,
                [&] { tokenWhenSignalled = LmktAccountSettings::token(); });
        if (signOut)
            AccountStoredLogin::clearWechatLogin();
        else
            facade.clearAccountCache();

        QCOMPARE(storedKeys(), remaining);
        QCOMPARE(LmktAccountSettings::token(), QString());
        QCOMPARE(LmktAccountSettings::getSecretList(LmktAccountSettings::kLoginEmailHistory),
                 QStringList{"someone@mail.example"});
        QCOMPARE(AccountStoredLogin::lmktProductId(), 7);
        // The signal belongs to the facade. Signing out goes through AccountStoredLogin directly
        // and emits nothing on it.
        QCOMPARE(cleared.count(), signOut ? 0 : 1);
        if (!signOut)
            QCOMPARE(tokenWhenSignalled, QString());
    }

    void productId_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // Anything that is not a positive number gives 1: a missing key, 0, -5 and "abc" alike.
        // Only the last row shows a stored value coming through unchanged.
        QTest::newRow("nothing") << QVariant() << 1;
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("negative") << QVariant(-5) << 1;
        QTest::newRow("not a number") << QVariant("abc") << 1;
        QTest::newRow("7") << QVariant(7) << 7;
    }

    void productId()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        // The "nothing" row leaves the key out altogether instead of writing an invalid value.
        if (stored.isValid())
            writeRaw("account/lmktProductId", stored);
        QCOMPARE(AccountStoredLogin::lmktProductId(), expected);
    }
};

QTEST_GUILESS_MAIN(tst_AccountStoredLogin)
#include "tst_AccountStoredLogin.moc"
