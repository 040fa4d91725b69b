/*
 * Takes an update package through AppUpdateChecker from the offer to the start of the installer:
 * download, size and time limits, digest check, saving in a private cache folder, hand-off.
 * offered() runs a check so that a checker holds an offer, download() runs startAutoUpgrade to
 * upgradeReady or upgradeFinished, and launchPreparedUpgrade then starts the package, a small real
 * program. The server, the home folder and the fake registry are shared by the tests; init()
 * empties the download folder before each of them. The UI language is global too, so a test that
 * changes it sets zh_CN again.
 */
#include "AppUpdateChecker.h"

#include <ApiClient.h>

#include "fake/FakeRegistryStore.h"
#include "support/DescriptorRoom.h"
#include "support/FileSizeLimit.h"
#include "support/LoopbackApiServer.h"
#include "support/PlantedFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <velkit/UiLanguage.h>


namespace {

const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");
// The tests write InstallLocation under this key, for the user or for the machine, to tell the
// checker where the program is installed.
const QString kUninstallKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen");
// These texts are compared in full with what the checker reports, so a change of wording there has
// to be made here as well.
const QString kNoDigest = QStringLiteral("安装包缺少 sha256 校验值，无法自动升级，请手动下载");
const QString kUnsafeUrl = QStringLiteral("下载地址不安全（仅支持 https），请手动下载");
const QString kMismatch = QStringLiteral("安装包校验失败（sha256 不匹配）");
const QString kNotInstaller = QStringLiteral("自动升级仅支持 Setup.exe（单文件安装器），不支持 zip/7z");
const QString kTooLarge = QStringLiteral("下载内容超出安装包声明的大小");
const QString kOverCap = QStringLiteral("安装包超出允许的大小，无法自动升级，请手动下载");
const QString kStalled = QStringLiteral("下载长时间没有进展，已中止，请稍后重试");
const QString kTimeLimit = QStringLiteral("下载用时过长，已中止，请稍后重试");
const QString kEmpty = QStringLiteral("下载内容为空");
// %1 is the cause. Filled with an empty string it yields just the heading, which one test uses to
// accept any cause.
const QString kCommitFailed = QStringLiteral("保存安装包失败：%1");
const QString kRedirectRefused = QStringLiteral("下载地址被重定向到不安全的地址，请手动下载");
const QString kCancelled = QStringLiteral("已取消下载");
const QString kDiskFull = QStringLiteral("磁盘空间不足");
const QString kServerStatus = QStringLiteral("下载失败：服务器返回 %1");
const QString kNoConnection = QStringLiteral("下载失败：无法连接到服务器");
using Hive = RegistryStore::Hive;

// Lower-case hex, 64 characters; one row upper-cases it to show that the case does not matter.
QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The digest of `length` bytes of 'x' without holding them all in memory. Whole 64 KiB pieces are
// hashed and qMin shortens the last: 100000 bytes go in as 65536 + 34464. The byte has to match
// what the server generates for generatedLength.
QString sha256OfGenerated(qint64 length)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray piece(64 * 1024, 'x');
    for (qint64 done = 0; done < length; done += piece.size())
        hash.addData(QByteArrayView(piece.constData(), qMin<qint64>(piece.size(), length - done)));
    return QString::fromLatin1(hash.result().toHex());
}

// An address of this machine that is not a loopback address, or none.
QHostAddress nonLoopbackAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // IPv4 only. When the machine has no such address the function returns a null
        // QHostAddress, on which the caller skips its row.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    }
    return QHostAddress();
}

// A loopback port nobody listens on.
quint16 closedPort()
{
    QTcpServer probe;
    // No port is given, so the system picks a free one. The probe releases it when the function
    // returns, after which a connection to it is refused.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A file that can't be opened reads as empty, so callers compare with content that is known not to
// be empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A client that, like the timing log, reads each reply's body itself and leaves it in the
// reply's "_screenNetBody" property, so that the checker sees no data on the reply.
class BodyTakingApiClient : public ApiClient
{
public:
    QNetworkReply* getUrl(const QString& url) override
    {
        // The base class makes the request; the handlers are attached before the reply is
        // returned. Qt calls slots in the order they were connected, so these run ahead of those
        // the checker connects later.
        QNetworkReply* reply = ApiClient::getUrl(url);
        // Shared by both handlers, and freed with the connections when the reply is destroyed.
        auto body = std::make_shared<QByteArray>();
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { body->append(reply->readAll()); });
        // Collects what came after the last readyRead, then sets the property, so that the whole
        // body is there by the time later finished handlers run.
        connect(reply, &QNetworkReply::finished, reply, [reply, body] {
            body->append(reply->readAll());
            reply->setProperty("_screenNetBody", *body);
        });
        return reply;
    }
};

} // namespace

class tst_AppUpdateDownload : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    // Holds the app root, cache and data folders set in initTestCase, so nothing is written to the
    // real user's folders.
    QTemporaryDir m_home;
    // Registered as the current store in initTestCase and taken back in cleanupTestCase, before it
    // is destroyed.
    FakeRegistryStore m_registry;
    QByteArray m_installer; // a real ELF program, padded so that it arrives in many pieces

    // Where the checker is expected to put packages, given the XDG_CACHE_HOME of initTestCase.
    // This only names the folder and does not create it.
    QString downloads() const { return m_home.filePath("cache/LMScreen/opalyn-updates"); }

    // declaredLength lets the announced length differ from the body, which is how a truncated
    // download is staged.
    void serveFile(const QString& path, const QByteArray& body, const QByteArray& declaredLength = {},
                   int delayMs = 0, int status = 200)
    {
        // Captures by value, as the handler runs after serveFile has returned. Copying the
        // QByteArray shares its data, so several megabytes are not duplicated.
        m_server.route(path, [=](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.status = status;
            reply.contentType = "application/octet-stream";
            reply.body = body;
            reply.declaredLength = declaredLength;
            reply.delayMs = delayMs;
            return reply;
        });
    }

    void serve(const QString& path, const LoopbackApiServer::Reply& reply)
    {
        m_server.route(path, [reply](const LoopbackApiServer::Request&) { return reply; });
    }

    QStringList leftInDownloads() const
    {
        // QDir::Hidden makes a leftover whose name starts with a dot count as well.
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    }

    int requestsFor(const QString& path) const
    {
        // Matches the full target over the whole run, so a test that expects zero requests needs a
        // path that no other test downloads from.
        int count = 0;
        for (const LoopbackApiServer::Request& request : m_server.requests())
            count += request.target == path.toUtf8() ? 1 : 0;
        return count;
    }

    // A checker whose last result offers `url` with the given digest and size.
    std::unique_ptr<AppUpdateChecker> offered(ApiClient& client, const QString& url, const QString& sha256,
                                              double fileSize = 0)
    {
        // 1.0.6 is newer than the running 1.0.5, so the check yields an offer.
        QJsonObject app{{"latestVersion", "1.0.6"}, {"downloadUrl", url}, {"sha256", sha256}};
        // 0 means that no size is announced: the key is then missing from the answer.
        if (fileSize > 0)
            app.insert("fileSize", fileSize);
        m_server.routeEnvelope(kCheckPath, 0, {{"app", app}});
        // No parent, so the unique_ptr is the only owner. The checker keeps a pointer to the
        // client, so callers declare the client first and it is destroyed last.
        auto checker = std::make_unique<AppUpdateChecker>(&client, nullptr);
        QSignalSpy checked(checker.get(), &AppUpdateChecker::checkCompleted);
        checker->checkForUpdates(true);
        // A missing or failed check gives null, which callers have to test before using the
        // checker.
        if (!checked.wait(10000) || !checked.first().first().toBool())
            return nullptr;
        return checker;
    }

    // Runs the download to its end; returns {ready?, path or message}.
    static QPair<bool, QString> download(AppUpdateChecker& checker)
    {
        // Both spies exist before the start, because a refusal is reported inside
        // startAutoUpgrade.
        QSignalSpy ready(&checker, &AppUpdateChecker::upgradeReady);
        QSignalSpy finished(&checker, &AppUpdateChecker::upgradeFinished);
        checker.startAutoUpgrade();
        QDeadlineTimer deadline(20000);
        // Either signal can end the download, so one wait on a single spy won't do. qWait runs the
        // event loop in steps of 20 ms, for at most 20 seconds.
        while (ready.isEmpty() && finished.isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        if (!ready.isEmpty())
            return {true, ready.first().first().toString()};
        // A text the checker doesn't produce, so a download that hangs can be told from one that
        // failed.
        if (finished.isEmpty())
            return {false, QStringLiteral("no outcome")};
        return {false, finished.first().value(1).toString()};
    }

    // The failure a check or download of `kind` ends with, as the checker reports it; `parts`
    // receives the checker's record of it.
    QString failureOf(const QString& kind, AppUpdateFailure* parts = nullptr)
    {
        LoopbackApiServer::Reply reply;
        reply.contentType = "text/plain";
        // The prefix of kind decides which request fails: the check itself, or a download that
        // follows a successful check.
        const bool check = kind.startsWith(QLatin1String("check"));
        QString downloadUrl = m_server.url("/dl/failing/lmScreenSetup").toString();
        // The error bodies here are plain text, not envelopes, so the message has to be made from
        // the status.
        if (kind == "check 404" || kind == "download 404") {
            reply.status = 404;
            reply.body = "Not Found";
        } else if (kind == "check 429" || kind == "download 429") {
            reply.status = 429;
            reply.body = "Too Many Requests";
        } else if (kind == "check 503") {
            reply.status = 503;
            reply.body = "Service Unavailable";
        } else if (kind == "check unreachable") {
            reply.closeWithoutAnswer = true;
        } else if (kind == "check not understood") {
            reply.body = "<html>maintenance</html>";
        } else if (kind == "download 500") {
            reply.status = 500;
            reply.body = "Internal Server Error";
        } else if (kind == "download cut short") {
            // Sends the first 300000 bytes but declares the full length, which gives the exact
            // figure quoted in the expected text.
            reply.contentType = "application/octet-stream";
            reply.body = m_installer.left(300000);
            reply.declaredLength = QByteArray::number(m_installer.size());
        } else if (kind == "download redirect loop") {
            // Location names the URL being requested, so each redirect leads back to itself until
            // the limit on redirects ends it.
            reply.status = 302;
            reply.headers = {{"Location", downloadUrl.toUtf8()}};
        } else if (kind == "download unreachable") {
            // The check still goes to the working server; only the offered address points to a
            // port that refuses connections.
            downloadUrl = QStringLiteral("http://127.0.0.1:%1/dl/lmScreenSetup").arg(closedPort());
        } else {
            // Also taken by "download disk full": the package is good there, and the failure comes
            // from the file size limit set further down.
            reply.contentType = "application/octet-stream";
            reply.body = m_installer;
        }
        ApiClient client;
        if (check) {
            serve(kCheckPath, reply);
            AppUpdateChecker checker(&client, nullptr);
            QSignalSpy checked(&checker, &AppUpdateChecker::checkCompleted);
            checker.checkForUpdates(true);
            // A check that already ended has its signal recorded, and waiting for another would
            // time out.
            if (!checked.isEmpty() || checked.wait(10000)) {
                // Copied here because the checker is local to this block and takes its record with
                // it.
                if (parts)
                    *parts = checker.lastCheckFailure();
                return checked.first().value(1).toString();
            }
            return QStringLiteral("no check outcome");
        }
        serve("/dl/failing/lmScreenSetup", reply);
        auto checker = offered(client, downloadUrl, sha256Of(m_installer), double(m_installer.size()));
        if (!checker)
            return QStringLiteral("no offer");
        QString message;
        // The limit lasts only as long as this block, so nothing written after the download is
        // affected by it.
        if (kind == "download disk full") {
            // A full disk, as the kernel reports it to a writer past its file size limit.
            const FileSizeLimit limit(128 * 1024);
            message = download(*checker).second;
        } else {
            message = download(*checker).second;
        }
        if (parts)
            *parts = checker->lastUpgradeFailure();
        return message;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // The variables have to be set before the first checker is built. XDG_CACHE_HOME leads to
        // downloads(), XDG_DATA_HOME to the default install folder that installDirectory expects.
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home.filePath("app").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        QCoreApplication::setApplicationVersion("1.0.5");
        RegistryStore::setCurrent(&m_registry);

        // The helper program has to lie beside the test program. If it is missing, readAll returns
        // nothing and the next line stops the whole run instead of letting each test fail on its
        // own.
        m_installer = readAll(QCoreApplication::applicationDirPath() + "/fake_lmScreenSetup");
        // The literal is split because a \x escape takes in as many hex digits as follow it, and
        // 'E' is one.
        QVERIFY(m_installer.startsWith("\x7f" "ELF"));
        // A program still runs with extra bytes at its end, so this stays startable while adding
        // 3145728 bytes to transfer.
        m_installer += QByteArray(3 * 1024 * 1024, 'x');
    }

    void cleanupTestCase()
    {
        RegistryStore::setCurrent(nullptr);
    }

    void init()
    {
        // Runs before each data row too, so the checks for leftover files see only what that row
        // produced.
        QDir(downloads()).removeRecursively();
    }

    void downloadSucceeds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::addColumn<bool>("announceSize");
        QTest::newRow("named installer") << "/dl/lmScreenSetup" << "lmScreenSetup" << false << true;
        // The URL has no last path component to name the file by, so the installer's standard name
        // is expected.
        QTest::newRow("path ends with a slash") << "/dl/latest/" << "lmScreenSetup" << false << false;
        // The name is decoded for saving: %20 becomes a space.
        QTest::newRow("encoded space in the name") << "/dl/LM%20Setup" << "LM Setup" << false << true;
        QTest::newRow("upper-case digest") << "/dl/up/lmScreenSetup" << "lmScreenSetup" << true << true;
    }

    void downloadSucceeds()
    {
        QFETCH(QString, path);
        QFETCH(QString, savedAs);
        QFETCH(bool, upperCaseDigest);
        QFETCH(bool, announceSize);

        serveFile(path, m_installer); // the server routes the path as sent
        ApiClient client;
        const QString digest = upperCaseDigest ? sha256Of(m_installer).toUpper() : sha256Of(m_installer);
        // FullyEncoded keeps %20 in the offered address, matching the path the server routes.
        auto checker = offered(client, m_server.url(path).toString(QUrl::FullyEncoded), digest,
                               announceSize ? double(m_installer.size()) : 0);
        QVERIFY(checker);
        QSignalSpy progress(checker.get(), &AppUpdateChecker::downloadProgress);

        const auto [ready, setup] = download(*checker);
        QVERIFY2(ready, qPrintable(setup));
        QCOMPARE(setup, QDir(downloads()).filePath(savedAs));
        QCOMPARE(checker->pendingSetupPath(), setup);
        QVERIFY(!checker->isDownloadInProgress());
        // The sizes are compared first, so that a short file is reported by two numbers before the
        // contents are compared.
        QCOMPARE(readAll(setup).size(), m_installer.size());
        QCOMPARE(readAll(setup), m_installer);
        // In Qt's permission flags 0x0077 covers the group and other bits. None may be set: only
        // the owner gets into the folder.
        QCOMPARE(QFile::permissions(downloads()) & 0x0077, QFileDevice::Permissions());
        // The first report comes before anything is received and before the size is known, hence 0
        // of 0.
        QCOMPARE(progress.first(), (QList<QVariant>{qint64(0), qint64(0)}));
        // The progress has to end at exactly the file's size, whether or not a size was announced.
        QCOMPARE(progress.last().first().toLongLong(), qint64(m_installer.size()));
    }

    void bodyTakenByTheClientStillReachesTheFile()
    {
        serveFile("/dl/taken/lmScreenSetup", m_installer);
        // This client has emptied the reply before the checker looks at it, so the body has to be
        // taken from the property. The digest matches only if each byte arrives exactly once.
        BodyTakingApiClient client;
        auto checker = offered(client, m_server.url("/dl/taken/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, setup] = download(*checker);
        QVERIFY2(ready, qPrintable(setup));
        QCOMPARE(readAll(setup), m_installer);
    }

    void downloadFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<double>("announcedSize");
        QTest::addColumn<QByteArray>("declaredLength");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: the network's own reason

        // This page, the script and the archive are served with their correct digest, so what
        // refuses them is the check of the file's type.
        const QByteArray html("<!DOCTYPE html><html><body>Download moved</body></html>");
        const QByteArray script("#!/bin/sh\nrm -rf \"$HOME\"\n");
        // The length is given because the header contains zero bytes, at which the constructor
        // would otherwise stop. 24 is the 23 characters written plus the literal's closing zero.
        const QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00lmScreenSetup", 24);
        QTest::newRow("wrong digest") << m_installer << sha256Of("something else") << 0.0 << QByteArray() << 200
                                      << kMismatch;
        QTest::newRow("html error page") << html << sha256Of(html) << 0.0 << QByteArray() << 200 << kNotInstaller;
        QTest::newRow("shell script") << script << sha256Of(script) << 0.0 << QByteArray() << 200 << kNotInstaller;
        QTest::newRow("zip archive") << zip << sha256Of(zip) << 0.0 << QByteArray() << 200 << kNotInstaller;
        // One byte less is announced than is sent, the smallest excess that has to be noticed.
        QTest::newRow("larger than announced") << m_installer << sha256Of(m_installer)
                                               << double(m_installer.size() - 1) << QByteArray() << 200 << kTooLarge;
        // How much arrives before the connection closes depends on the network's buffers: the
        // exact figures are in failureReadsInTheUiLanguage.
        QTest::newRow("truncated") << m_installer << sha256Of(m_installer) << 0.0
                                   << QByteArray::number(m_installer.size() + 4096) << 200 << QString();
        // The digest is the right one for zero bytes, so emptiness needs a check of its own.
        QTest::newRow("empty") << QByteArray() << sha256Of(QByteArray()) << 0.0 << QByteArray() << 200
                               << QStringLiteral("下载内容为空");
        QTest::newRow("not found") << QByteArray("gone") << sha256Of("gone") << 0.0 << QByteArray() << 404
                                   << kServerStatus.arg(404);
        // The body is the genuine package with its correct digest; the status alone must make it
        // fail.
        QTest::newRow("server error") << m_installer << sha256Of(m_installer) << 0.0 << QByteArray() << 503
                                      << kServerStatus.arg(503);
    }

    void downloadFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, digest);
        QFETCH(double, announcedSize);
        QFETCH(QByteArray, declaredLength);
        QFETCH(int, status);
        QFETCH(QString, message);

        serveFile("/dl/fail/lmScreenSetup", body, declaredLength, 0, status);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/fail/lmScreenSetup").toString(), digest, announcedSize);
        QVERIFY(checker);
        QSignalSpy progress(checker.get(), &AppUpdateChecker::downloadProgress);
        const auto [ready, reason] = download(*checker);
        QVERIFY(!ready);
        // The reason reads in every UI language, not in Qt's English.
        UiLanguage::applyPreference(QStringLiteral("en"));
        // trChinese hands back the text itself when it has no translation, so an equal result
        // means a missing entry in the language table.
        QVERIFY2(UiLanguage::trChinese(reason) != reason, qPrintable(reason));
        UiLanguage::applyPreference(QStringLiteral("zh_CN"));
        // Progress counts what reached the file: never a full bar, and nothing of an error page.
        for (const QList<QVariant>& step : progress) {
            const qint64 received = step.at(0).toLongLong();
            const qint64 total = step.at(1).toLongLong();
            // The body of an error answer must not move the bar, although bytes do arrive.
            QVERIFY(status == 200 || received == 0);
            // A total of 0 or less means the size is unknown, and there is nothing to compare
            // with.
            QVERIFY(total <= 0 || received <= total);
        }
        // Only the truncated row leaves the message open, as its byte count varies; that it can be
        // translated was checked above.
        if (message.isEmpty())
            QVERIFY(!reason.isEmpty());
        else
            QCOMPARE(reason, message);
        QVERIFY(!checker->isDownloadInProgress());
        QVERIFY(checker->pendingSetupPath().isEmpty());
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void refusedBeforeDownloading_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("message");
        const QString digest = sha256Of(m_installer);
        QTest::newRow("no digest") << "/dl/refused/lmScreenSetup" << QString() << kNoDigest;
        // A digest that is not 64 hex digits counts as missing, so it is refused before the
        // download and not as a mismatch afterwards.
        QTest::newRow("digest too short") << "/dl/refused/lmScreenSetup" << QString("abc123") << kNoDigest;
        // Plain http is accepted for loopback, on which these tests rely, but not for another
        // host.
        QTest::newRow("plain http to another host") << "http://download.example.com/lmScreenSetup" << digest
                                                    << kUnsafeUrl;
        QTest::newRow("ftp") << "ftp://download.example.com/lmScreenSetup" << digest << kUnsafeUrl;
        QTest::newRow("no address") << QString() << digest << QStringLiteral("没有可用的自动升级下载地址");
    }

    void refusedBeforeDownloading()
    {
        QFETCH(QString, url);
        QFETCH(QString, digest);
        QFETCH(QString, message);
        serveFile("/dl/refused/lmScreenSetup", m_installer);
        ApiClient client;
        // Paths are completed with the test server's address; the other rows are used as they
        // stand, including the empty one.
        const QString address = url.startsWith('/') ? m_server.url(url).toString() : url;
        auto checker = offered(client, address, digest);
        QVERIFY(checker);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->startAutoUpgrade();
        // The refusal is emitted inside startAutoUpgrade, so value(0) is read without running the
        // event loop.
        QCOMPARE(finished.value(0), (QList<QVariant>{false, message}));
        QVERIFY(!checker->isDownloadInProgress());
        // This path is used by this test alone, so zero holds for the whole run.
        QCOMPARE(requestsFor("/dl/refused/lmScreenSetup"), 0);
    }

    // With a folder on the way to the private download folder replaced, nothing is downloaded
    // and the user reads why; the folder a link names gets nothing.
    void refusedDownloadFolderSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("english"); // the reason as an English user reads it
        QTest::newRow("app folder replaced by a link")
            << "link" << QStringLiteral("路径中有一个文件夹是链接") << "a folder on the way to it is a link";
        QTest::newRow("a plain file in place of the app folder")
            << "file" << QStringLiteral("路径中有一个文件占用了文件夹的位置")
            << "a file stands where a folder on the way to it should be";
        QTest::newRow("app folder of another user")
            << "foreign" << QStringLiteral("路径中有一个文件夹属于其他用户") << "a folder on the way to it belongs to another user";
    }

    void refusedDownloadFolderSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, english);
        // The parent of the download folder. The obstacle goes here because the folders on the way
        // have to be checked, not just the last one.
        const QString appFolder = m_home.filePath("cache/LMScreen");
        // Earlier tests have left a real folder here, which would prevent the link or the file
        // from being created.
        QDir(appFolder).removeRecursively();
        QTemporaryDir elsewhere;
        if (kind == "link") {
            QVERIFY(QFile::link(elsewhere.path(), appFolder));
        } else if (kind == "file") {
            QFile file(appFolder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // Changing a folder's owner needs root, so the row is skipped for other users.
            if (::geteuid() != 0)
                QSKIP("giving a folder to another owner needs root");
            QVERIFY(QDir().mkpath(appFolder));
            QCOMPARE(::chown(QFile::encodeName(appFolder).constData(), 65534, 65534), 0);
        }
        const QString message = QStringLiteral("无法创建私有的下载文件夹：") + reason;
        serveFile("/dl/folder/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/folder/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->startAutoUpgrade();
        // Taken before the cleanup and compared after it: a failing QCOMPARE leaves the function
        // at once and would leave the obstacle in the way of the tests that follow.
        const QList<QVariant> outcome = finished.value(0);
        // Removes the link or the plain file and has no effect on a folder with content; the next
        // line deals with the real folder.
        QFile::remove(appFolder);
        QDir(appFolder).removeRecursively();
        QCOMPARE(outcome, (QList<QVariant>{false, message}));
        QCOMPARE(requestsFor("/dl/folder/lmScreenSetup"), 0);
        // The link's target must be untouched, down to no empty sub-folder created through it.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // Read in the user's language, the reason with it.
        UiLanguage::applyPreference(QStringLiteral("en"));
        const QString shown = UiLanguage::trChinese(message);
        UiLanguage::applyPreference(QStringLiteral("zh_CN"));
        // Compares the start, so the heading and the translated cause are both checked while what
        // may follow them is left open.
        QVERIFY2(shown.startsWith(QStringLiteral("The private download folder cannot be made: ") + english),
                 qPrintable(shown));
    }

    // Something planted at the installer's name in the download folder is never written
    // through or over: the download fails with the reason, nothing is offered for installing,
    // and the user's files behind a link stay as they were.
    void plantedAtTheInstallerNameStays_data()
    {
        QTest::addColumn<int>("kind");
        for (const PlantedFiles::Kind kind : PlantedFiles::kinds())
            QTest::newRow(qPrintable(PlantedFiles::name(kind))) << int(kind);
    }

    void plantedAtTheInstallerNameStays()
    {
        QFETCH(int, kind);
        PlantedFiles planted;
        // init() has removed the folder, and the planted object needs it to exist before the
        // checker makes it.
        QVERIFY(QDir().mkpath(downloads()));
        // Planting happens before the download, at the exact name the package will be given when
        // it is complete.
        if (!planted.plant(PlantedFiles::Kind(kind), QDir(downloads()).filePath("lmScreenSetup")))
            QSKIP("planting a file of another user needs root");
        serveFile("/dl/planted/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/planted/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, message] = download(*checker);
        QVERIFY2(!ready, qPrintable(message));
        // An empty cause leaves only the heading, so each kind of obstacle may give its own reason
        // after it.
        QVERIFY2(message.startsWith(kCommitFailed.arg(QString())), qPrintable(message));
        QVERIFY(checker->pendingSetupPath().isEmpty());
        // changes() describes what differs from the planted state, so an empty text means nothing
        // was touched.
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        // Nor is a part-file left behind.
        QCOMPARE(QDir(downloads()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void cancelLeavesNoFile()
    {
        // The answer is held back for 3 seconds, so the download is still running at each of the
        // following steps.
        serveFile("/dl/slow/lmScreenSetup", m_installer, {}, 3000);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/slow/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->startAutoUpgrade();
        QVERIFY(checker->isDownloadInProgress());

        // A second start leaves the first download running.
        checker->startAutoUpgrade();
        // The refused second start is reported through the same signal as the end of a download,
        // so the signal alone doesn't mean that the first one ended.
        QCOMPARE(finished.value(0), (QList<QVariant>{false, QStringLiteral("已有升级任务进行中")}));
        QVERIFY(checker->isDownloadInProgress());

        checker->cancelDownload();
        // The end of a cancelled download may come later from the event loop. It is the second
        // signal, after the refusal above.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(finished.value(1), (QList<QVariant>{false, QStringLiteral("已取消下载")}));
        QVERIFY(!checker->isDownloadInProgress());
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Has to be announced before the call that logs it. The test fails if the warning does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, "[APP] cancelDownload skipped: no in-flight download to cancel");
        checker->cancelDownload();
    }

    void checkerDeletedDuringADownloadLeavesNoFile()
    {
        serveFile("/dl/orphan/lmScreenSetup", m_installer, {}, 300);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/orphan/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        checker->startAutoUpgrade();
        QVERIFY(checker->isDownloadInProgress());
        // Destroys the checker while its request is pending. The client lives on, so the reply
        // could still arrive.
        checker.reset();
        // Twice the 300 ms delay, so that the answer would have come and any late handler would
        // have run.
        QTest::qWait(600);
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void downloadStopsAtItsLimit_data()
    {
        QTest::addColumn<qint64>("generated");    // -1: the installer
        QTest::addColumn<bool>("withoutLength");
        QTest::addColumn<double>("announcedSize");
        QTest::addColumn<quint64>("cap");
        QTest::addColumn<QString>("message");     // empty: the download succeeds
        QTest::addColumn<bool>("requested");
        // 262144 bytes, far less than the package and the generated answers.
        const quint64 cap = 256 * 1024;
        QTest::newRow("no size announced, the server names a larger length")
            << qint64(64 * 1024 * 1024) << false << 0.0 << cap << kOverCap << true;
        QTest::newRow("no size announced, no length either")
            << qint64(64 * 1024 * 1024) << true << 0.0 << cap << kOverCap << true;
        // The announced size is known before the download, so this is refused without a request,
        // unlike the two rows above.
        QTest::newRow("announced size beyond the cap") << qint64(-1) << false << double(64 * 1024 * 1024) << cap
                                                       << kOverCap << false;
        // The cap equals the package's size exactly, which is still allowed.
        QTest::newRow("installer within the cap, no size announced")
            << qint64(-1) << true << 0.0 << quint64(m_installer.size()) << QString() << true;
    }

    void downloadStopsAtItsLimit()
    {
        QFETCH(qint64, generated);
        QFETCH(bool, withoutLength);
        QFETCH(double, announcedSize);
        QFETCH(quint64, cap);
        QFETCH(QString, message);
        QFETCH(bool, requested);

        // The row's name makes the path its own, so that the request count below belongs to this
        // row. Spaces become '-' to keep the URL plain.
        const QString path = QStringLiteral("/dl/capped/%1/lmScreenSetup").arg(QTest::currentDataTag()).replace(' ', '-');
        LoopbackApiServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.withoutLength = withoutLength;
        if (generated >= 0)
            reply.generatedLength = generated;
        else
            reply.body = m_installer;
        serve(path, reply);
        ApiClient client;
        // The generated rows are stopped at the cap before a digest could matter, so any
        // well-formed one will do.
        const QString digest = generated >= 0 ? sha256Of("unused") : sha256Of(m_installer);
        auto checker = offered(client, m_server.url(path).toString(), digest, announcedSize);
        QVERIFY(checker);
        // Applies to the offer already stored, so the limit has to be looked at when the download
        // starts and not when the check is read.
        checker->setDownloadCapBytes(cap);

        const auto [ready, outcome] = download(*checker);
        QCOMPARE(ready, message.isEmpty());
        if (!ready)
            QCOMPARE(outcome, message);
        QVERIFY(!checker->isDownloadInProgress());
        // Checks both ways: a request must have been made in the rows that expect one, and none in
        // the other.
        QCOMPARE(requestsFor(path) > 0, requested);
        QCOMPARE(leftInDownloads(), ready ? QStringList{"lmScreenSetup"} : QStringList());
    }

    void bytesReachTheFileAsTheyArrive()
    {
        // The installer in four pieces with pauses between them.
        LoopbackApiServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body = m_installer;
        // Rounded up so that four pieces suffice: 4000000 bytes give three pieces of 1000001 and
        // one of 999997.
        reply.chunkSize = int(m_installer.size() / 4 + 1);
        reply.chunkIntervalMs = 700;
        serve("/dl/paced/lmScreenSetup", reply);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/paced/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);

        QSignalSpy ready(checker.get(), &AppUpdateChecker::upgradeReady);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->startAutoUpgrade();
        // The unfinished file may be unnamed (O_TMPFILE) until it is complete: look at the files
        // this process holds open in the downloads folder, named or not.
        auto written = [this] {
            // Resolved to its canonical form because the links in /proc/self/fd show real paths.
            // The slash at the end keeps a neighbouring folder with a longer name from matching.
            const QString folder = QDir(downloads()).canonicalPath() + QLatin1Char('/');
            qint64 size = 0;
            // The link of an unnamed file points to a path that does not exist, and QDir lists
            // such links only with QDir::System.
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
                // The size is read through the link in /proc, which reaches the open file even
                // when it has no name. The largest one found is taken.
                if (fd.symLinkTarget().startsWith(folder))
                    size = qMax(size, QFileInfo(fd.absoluteFilePath()).size());
            }
            return size;
        };
        // One whole piece has to be in the file while the others are still to come, with 700 ms
        // between them. Bytes held in memory until the end would not show up here.
        QTRY_VERIFY_WITH_TIMEOUT(written() >= reply.chunkSize, 10000);
        QVERIFY(ready.isEmpty() && finished.isEmpty()); // still downloading: the pieces are on disk already
        QVERIFY(ready.wait(20000));
        QCOMPARE(readAll(ready.first().first().toString()), m_installer);
    }

    // A disk that fills during the download stops it: the reason names the full disk, nothing is
    // left behind, and the progress never claimed more than the file took.
    void aFullDiskStopsTheDownload()
    {
        serveFile("/dl/full/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/full/lmScreenSetup").toString(), sha256Of(m_installer),
                               double(m_installer.size()));
        QVERIFY(checker);
        QSignalSpy progress(checker.get(), &AppUpdateChecker::downloadProgress);
        // 256 KiB, well below the package of over 3 MiB, so the write is certain to hit the limit.
        constexpr qint64 kRoom = 256 * 1024;
        QPair<bool, QString> outcome;
        {
            // A full disk, as the kernel reports it to a writer past its file size limit.
            const FileSizeLimit limit(kRoom);
            // The outcome is declared outside the block, so the checks that follow run without the
            // limit.
            outcome = download(*checker);
        }
        QVERIFY(!outcome.first);
        // The cause is taken from the language table at the moment of failure, so it is compared
        // with the table's text and not with a fixed one.
        QCOMPARE(outcome.second, kCommitFailed.arg(UiLanguage::tr("export.diskFull")));
        QVERIFY(!progress.isEmpty());
        // Progress follows what was written: data received but refused by the disk must not be
        // counted.
        QVERIFY(progress.last().at(0).toLongLong() <= kRoom);
        QVERIFY(progress.last().at(0).toLongLong() < m_installer.size());
        QVERIFY(!checker->isDownloadInProgress());
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Stalled (a short stall window), or still running at the time limit although it keeps
    // making progress: stopped, nothing left half-written, and a later download starts afresh.
    void aStalledDownloadIsStoppedAndALaterOneStarts_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("chunkIntervalMs");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("stallWindowMs");
        QTest::addColumn<int>("timeLimitMs");
        QTest::addColumn<QString>("message");
        // About five bytes arrive in each 500 ms window. That still counts as a stall, so a
        // trickle of bytes is not enough to keep a download alive.
        QTest::newRow("a byte every 100 ms") << 1 << 100 << 0 << 500 << 60000 << kStalled;
        QTest::newRow("headers, a byte, then silence") << 1 << 600000 << 0 << 500 << 60000 << kStalled;
        // Good progress at the start must not excuse the silence that follows.
        QTest::newRow("a large piece, then silence") << 256 * 1024 << 600000 << 0 << 500 << 60000 << kStalled;
        // The server answers only after ten minutes, so the stall window has to run from the
        // request and not from the first byte.
        QTest::newRow("no answer at all") << 0 << 0 << 600000 << 500 << 60000 << kStalled;
        // 64 KiB pieces are progress, so only the time limit can stop it.
        QTest::newRow("steady pieces past the time limit") << 64 * 1024 << 100 << 0 << 30000 << 1000 << kTimeLimit;
    }

    void aStalledDownloadIsStoppedAndALaterOneStarts()
    {
        QFETCH(int, chunkSize);
        QFETCH(int, chunkIntervalMs);
        QFETCH(int, delayMs);
        QFETCH(int, stallWindowMs);
        QFETCH(int, timeLimitMs);
        QFETCH(QString, message);
        const QString path = QStringLiteral("/dl/stalled/lmScreenSetup");
        LoopbackApiServer::Reply slow;
        slow.contentType = "application/octet-stream";
        slow.body = m_installer;
        slow.chunkSize = chunkSize;
        slow.chunkIntervalMs = chunkIntervalMs;
        slow.delayMs = delayMs;
        serve(path, slow);
        ApiClient client;
        auto checker = offered(client, m_server.url(path).toString(), sha256Of(m_installer));
        QVERIFY(checker);
        // Both limits are shortened on the finished offer, so the check itself still runs with the
        // checker's own timeout.
        checker->setDownloadStallWindowMs(stallWindowMs);
        checker->setDownloadTimeLimitMs(timeLimitMs);

        const auto [ready, reason] = download(*checker);
        QVERIFY(!ready);
        QCOMPARE(reason, message);
        QVERIFY(!checker->isDownloadInProgress());
        QCOMPARE(leftInDownloads(), QStringList());

        // The server recovers; the next upgrade starts and completes.
        checker->setDownloadStallWindowMs(30000);
        checker->setDownloadTimeLimitMs(60000);
        // The same path now answers at full speed, so the offer stored in the checker still fits.
        serveFile(path, m_installer);
        // The same checker is used on purpose: timers, counters or a file left over from the
        // stopped download would show here.
        const auto [readyNow, setup] = download(*checker);
        QVERIFY2(readyNow, qPrintable(setup));
        QCOMPARE(readAll(setup), m_installer);
    }

    // The update dialog shows a failed download's message in the UI language.
    void downloadFailuresReadInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("stalled") << kStalled;
        QTest::newRow("time limit") << kTimeLimit;
        QTest::newRow("over the cap") << kOverCap;
        QTest::newRow("larger than announced") << kTooLarge;
        QTest::newRow("redirect refused") << kRedirectRefused;
        QTest::newRow("empty") << kEmpty;
        QTest::newRow("not saved, disk full") << QString(kCommitFailed).arg(kDiskFull);
        QTest::newRow("server answered 404") << kServerStatus.arg(404);
        QTest::newRow("no connection") << kNoConnection;
    }

    void downloadFailuresReadInTheUiLanguage()
    {
        QFETCH(QString, message);
        // zh_TW is in the list as well: returning the simplified text unchanged does not count as
        // a translation.
        for (const char* language : {"en", "ja", "ko", "fr", "de", "zh_TW"}) {
            UiLanguage::applyPreference(QString::fromLatin1(language));
            const QString shown = UiLanguage::trChinese(message);
            QVERIFY2(!shown.isEmpty() && shown != message, language);
            // The cause after the colon is translated with the rest.
            QVERIFY2(!shown.contains(kDiskFull), language);
            // The status is a value inside the message and has to survive translation; the other
            // messages pass this line without being tested.
            QVERIFY2(!message.contains(QStringLiteral("404")) || shown.contains(QStringLiteral("404")), language);
        }
        UiLanguage::applyPreference(QStringLiteral("zh_CN"));
        // In zh_CN the text is already right and must come back unchanged.
        QCOMPARE(UiLanguage::trChinese(message), message);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("target"); // "loopback", "other host", or an address
        QTest::addColumn<QString>("message"); // empty: followed and ready
        // The target is this very machine, yet through an address that isn't loopback, so it is
        // treated like any other plain http host.
        QTest::newRow("to this machine's plain http, not loopback") << "other host" << kRedirectRefused;
        // Names under .invalid are reserved and do not resolve, so a redirect followed by mistake
        // fails without reaching a real host.
        QTest::newRow("to plain http elsewhere") << "http://download.example.invalid/lmScreenSetup" << kRedirectRefused;
        QTest::newRow("from loopback to loopback (tests)") << "loopback" << QString();
    }

    void redirects()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        LoopbackApiServer other;
        QString location = target;
        if (target == "other host") {
            const QHostAddress address = nonLoopbackAddress();
            // Without such an address there is nothing to redirect to, and a loopback target would
            // test the opposite case.
            if (address.isNull())
                QSKIP("this machine has no address other than loopback");
            QVERIFY(other.listen(address));
            location = other.url("/dl/lmScreenSetup").toString();
        } else if (target == "loopback") {
            location = m_server.url("/dl/redirected/lmScreenSetup").toString();
        }
        serveFile("/dl/redirected/lmScreenSetup", m_installer);
        serveFile("/dl/lmScreenSetup", m_installer);
        // The other server would deliver the right package, so following the redirect would
        // succeed and be noticed. In the other rows it is not listening and the route goes unused.
        other.route("/dl/lmScreenSetup", [this](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = m_installer;
            return reply;
        });
        LoopbackApiServer::Reply moved;
        moved.status = 302;
        moved.headers = {{"Location", location.toUtf8()}};
        serve("/dl/moving/lmScreenSetup", moved);

        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/moving/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, outcome] = download(*checker);
        QCOMPARE(ready, message.isEmpty());
        if (!ready)
            QCOMPARE(outcome, message);
        // The refusal has to come before the new address is contacted, not after its answer.
        QCOMPARE(other.requests().size(), 0);
        QVERIFY(!checker->isDownloadInProgress());
        if (!ready)
            QCOMPARE(leftInDownloads(), QStringList());
    }

    void theDigestIsCheckedWhileTheProgramGoesOn()
    {
        // Large enough that reading it back takes a noticeable while.
        const qint64 size = qint64(512) * 1024 * 1024;
        LoopbackApiServer::Reply large;
        large.contentType = "application/octet-stream";
        // Generated on the fly, as is the expected digest, so that 536870912 bytes need not be
        // held in memory.
        large.generatedLength = size;
        serve("/dl/large/lmScreenSetup", large);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/large/lmScreenSetup").toString(), sha256OfGenerated(size));
        QVERIFY(checker);

        QSignalSpy ready(checker.get(), &AppUpdateChecker::upgradeReady);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->startAutoUpgrade();
        // The file has its name once the download is complete, and is checked after that. The
        // event loop runs meanwhile, and a cancel still applies.
        const QString target = QDir(downloads()).filePath("lmScreenSetup");
        // The second condition ends the wait early when the download fails; the next line then
        // reports it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() == size || !finished.isEmpty(), 60000);
        // The file is complete but no outcome is out yet: the digest is still being worked out
        // while this test's event loop runs.
        QVERIFY(ready.isEmpty() && finished.isEmpty());
        QVERIFY(checker->isDownloadInProgress());
        // The cancel arrives after the last byte was saved, in the checking phase, and must still
        // be honoured.
        checker->cancelDownload();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first(), (QList<QVariant>{false, kCancelled}));
        QVERIFY(!checker->isDownloadInProgress());
        // Even the complete file, already under its final name, has to go when the user cancels.
        QCOMPARE(leftInDownloads(), QStringList());
    }

    void findsTheInstallerInAFolder_data()
    {
        QTest::addColumn<QStringList>("elfFiles");
        QTest::addColumn<QStringList>("otherFiles");
        QTest::addColumn<QString>("found"); // relative to the folder; empty: none
        // Both names are present, and the current one wins although it lies a level deeper.
        QTest::newRow("installer in a sub-folder")
            << QStringList{"a/Brenvale", "b/c/lmScreenSetup"} << QStringList() << "b/c/lmScreenSetup";
        // The older name is accepted when the current one is not there.
        QTest::newRow("older installer name") << QStringList{"x/Brenvale"} << QStringList() << "x/Brenvale";
        // The right name is not enough: the content has to be a program.
        QTest::newRow("script under the installer's name") << QStringList() << QStringList{"lmScreenSetup"}
                                                          << QString();
        QTest::newRow("other programs only") << QStringList{"tool"} << QStringList() << QString();
    }

    void findsTheInstallerInAFolder()
    {
        QFETCH(QStringList, elfFiles);
        QFETCH(QStringList, otherFiles);
        QFETCH(QString, found);
        QTemporaryDir folder;
        // Creates the folders on the way first, since QFile doesn't. Returns false on a partial
        // write as well, so that a broken set-up is caught by QVERIFY.
        auto put = [&folder](const QString& name, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(folder.filePath(name)).absolutePath());
            QFile file(folder.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        for (const QString& name : elfFiles)
            QVERIFY(put(name, m_installer));
        for (const QString& name : otherFiles)
            QVERIFY(put(name, "#!/bin/sh\n"));
        // The search works on files alone, so neither a client nor an offer is needed.
        AppUpdateChecker checker(nullptr, nullptr);
        QCOMPARE(checker.findSetupExecutable(folder.path()), found.isEmpty() ? QString() : folder.filePath(found));
        // Given the script's own path instead of a folder, it must return nothing too.
        if (!otherFiles.isEmpty())
            QCOMPARE(checker.findSetupExecutable(folder.filePath(otherFiles.first())), QString());
    }

    void handOffStartsTheInstaller()
    {
        const QString installDir = m_home.filePath("installed/LMScreen");
        QVERIFY(QDir().mkpath(installDir));
        // The spaces around the path have to be trimmed: the installer is expected to receive
        // installDir without them.
        m_registry.setValue(Hive::CurrentUser, kUninstallKey, "InstallLocation", QString("  " + installDir + "  "));
        const QString record = m_home.filePath("installer-arguments.txt");
        // Removed beforehand, so that its presence later shows that the installer was started in
        // this test.
        QFile::remove(record);
        // The started program inherits the environment and writes its arguments to this file.
        qputenv("LM_FAKE_SETUP_RECORD", record.toUtf8());

        serveFile("/dl/handoff/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/handoff/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, setup] = download(*checker);
        QVERIFY2(ready, qPrintable(setup));

        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->launchPreparedUpgrade();
        QVERIFY(checker->isDownloadInProgress()); // the digest is checked once more first
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.value(0), (QList<QVariant>{true, QStringLiteral("正在完成升级并重启…")}));
        QVERIFY(!checker->isDownloadInProgress());
        // After the hand-off the package belongs to the installer, and the checker must no longer
        // offer it.
        QVERIFY(checker->pendingSetupPath().isEmpty());
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        // The owner may read, write and run it; group and others get nothing. Qt also reports the
        // current user's rights as separate bits, which the mask leaves out.
        QCOMPARE(QFile::permissions(setup) & (ownerOnly | QFileDevice::Permissions(0x0077)), ownerOnly);

        // The record is written by another process, which may still be starting when the signal
        // arrives.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        // Compared as a list, so the order of the arguments counts, and a folder name containing
        // spaces would have to stay one argument.
        QCOMPARE(QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"--upgrade", "--silent", "--launch", "--dir", installDir,
                              "--language=" + UiLanguage::currentUiLanguage()}));
        // The registry is shared, and a leftover entry would send the installers of later tests to
        // this folder.
        m_registry.removeKey(Hive::CurrentUser, kUninstallKey);
    }

    // A package handed to an installer that did not remove it (a refused package, an installer
    // killed on the way), and one prepared but never started, go when a later download starts,
    // also one the user cancels; the program that hands over may have ended in between.
    void earlierPackagesGoWithALaterDownload_data()
    {
        QTest::addColumn<bool>("handedOver"); // else prepared, never started
        QTest::newRow("handed over, the program started again") << true;
        QTest::newRow("prepared, not started") << false;
    }

    void earlierPackagesGoWithALaterDownload()
    {
        QFETCH(bool, handedOver);
        const QString record = m_home.filePath("earlier-arguments.txt");
        QFile::remove(record);
        qputenv("LM_FAKE_SETUP_RECORD", record.toUtf8());
        // The version is part of the file name, so the later 1.0.7 does not simply overwrite
        // 1.0.6: the old package has to be removed on purpose.
        serveFile("/dl/earlier/lmScreenSetup-1.0.6", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/earlier/lmScreenSetup-1.0.6").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, setup] = download(*checker);
        QVERIFY2(ready, qPrintable(setup));
        if (handedOver) {
            QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
            checker->launchPreparedUpgrade();
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
            QCOMPARE(finished.value(0).value(0).toBool(), true);
            // Waits until the installer has really run, since the signal only says that it was
            // started.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
            // The installer refused it and ended; the program starts again.
            checker.reset();
            // A new checker has no memory of the first one's download, so it has to recognise the
            // old package by something that outlasts the object.
            checker = offered(client, m_server.url("/dl/earlier/lmScreenSetup-1.0.6").toString(), sha256Of(m_installer));
            QVERIFY(checker);
        }
        // Confirms that the package is still there; otherwise its absence at the end would prove
        // nothing.
        QVERIFY(QFile::exists(setup));
        // Beside it, a file the program did not download stays.
        QVERIFY(QFile::link(m_home.filePath("installer-arguments.txt"), downloads() + "/lmScreenSetup-link"));

        // The later download: another version after a new start, or the same one again.
        std::unique_ptr<AppUpdateChecker> later;
        // Either a new checker with another file name, or the same one repeating its download.
        // Both answers are delayed by 3 seconds so that the cancel comes first.
        if (handedOver) {
            serveFile("/dl/later/lmScreenSetup-1.0.7", m_installer, {}, 3000);
            later = offered(client, m_server.url("/dl/later/lmScreenSetup-1.0.7").toString(), sha256Of(m_installer));
        } else {
            serveFile("/dl/earlier/lmScreenSetup-1.0.6", m_installer, {}, 3000);
            later = std::move(checker);
        }
        QVERIFY(later);
        QSignalSpy finished(later.get(), &AppUpdateChecker::upgradeFinished);
        later->startAutoUpgrade();
        QVERIFY(later->isDownloadInProgress());
        later->cancelDownload();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.value(0), (QList<QVariant>{false, QStringLiteral("已取消下载")}));
        // The download was cancelled before any data came, so the earlier package must have been
        // removed when it started, not when it completed.
        QVERIFY(!QFile::exists(setup));
        // QDir::System lists the link even if its target does not exist, as may be the case when
        // this test runs alone.
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"lmScreenSetup-link"});
        QFile::remove(downloads() + "/lmScreenSetup-link");
    }

    // A few descriptors short, the hand-off starts no thread and no installer: it says why, and
    // the package stays for the next try.
    void handOffAtTheDescriptorLimitSaysWhy()
    {
        const QString record = m_home.filePath("limit-arguments.txt");
        QFile::remove(record);
        qputenv("LM_FAKE_SETUP_RECORD", record.toUtf8());
        serveFile("/dl/limit/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/limit/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, setup] = download(*checker);
        QVERIFY(ready);
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        {
            // The shortage covers only the call itself. It ends before the test waits and looks at
            // files, which may need descriptors of their own.
            DescriptorRoom room(3);
            checker->launchPreparedUpgrade();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.value(0).value(0).toBool(), false);
        // The message goes through the same translation as in the window, so the comparison holds
        // for whichever language is set.
        QCOMPARE(UiLanguage::trChinese(finished.value(0).value(1).toString()),
                 UiLanguage::tr("update.msgInstallerTooManyFiles"));
        QVERIFY(QFile::exists(setup));
        // Gives an installer started by mistake time to write its record before the absence of
        // that record is taken as proof.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(record));
    }

    void changedInstallerIsNotStarted()
    {
        const QString record = m_home.filePath("tampered-arguments.txt");
        qputenv("LM_FAKE_SETUP_RECORD", record.toUtf8());
        serveFile("/dl/tamper/lmScreenSetup", m_installer);
        ApiClient client;
        auto checker = offered(client, m_server.url("/dl/tamper/lmScreenSetup").toString(), sha256Of(m_installer));
        QVERIFY(checker);
        const auto [ready, setup] = download(*checker);
        QVERIFY(ready);
        {
            // The block closes the file, so the added byte is on disk before the hand-off reads
            // it.
            QFile file(setup);
            QVERIFY(file.open(QIODevice::Append));
            // A single byte is enough to change the digest. The change comes after upgradeReady,
            // so only a second check at the hand-off can notice it.
            file.write("!");
        }
        QSignalSpy finished(checker.get(), &AppUpdateChecker::upgradeFinished);
        checker->launchPreparedUpgrade();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.value(0), (QList<QVariant>{false, kMismatch}));
        // A package that fails this check is deleted, unlike one whose start merely failed for
        // lack of descriptors.
        QVERIFY(!QFile::exists(setup));

        // Nothing is prepared any more, as after a restart.
        checker->launchPreparedUpgrade();
        // With nothing prepared the answer comes inside the call, so the second signal is read
        // without waiting.
        QCOMPARE(finished.value(1), (QList<QVariant>{false, QStringLiteral("安装包不可用，请重新下载")}));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(record));
    }

    void installDirectory_data()
    {
        QTest::addColumn<QString>("program"); // the running program, under the test home; empty: this test
        QTest::addColumn<QString>("currentUser");
        QTest::addColumn<QString>("localMachine");
        QTest::addColumn<QString>("expected");
        const QString user = m_home.filePath("dirs/user");
        const QString machine = m_home.filePath("dirs/machine");
        const QString fallback = m_home.filePath("data/Programs/LMScreen");
        // Both entries name existing folders here, so this row shows that the user's one is
        // preferred.
        QTest::newRow("current user's entry") << QString() << user << machine << user;
        QTest::newRow("machine entry when the user has none") << QString() << QString() << machine << machine;
        // An entry is used only if its folder exists; this one is not created by the test.
        QTest::newRow("entry naming a missing folder") << QString() << m_home.filePath("dirs/gone") << QString() << fallback;
        // A relative path would depend on the current folder, so it is ignored although dirs/user
        // exists under the test home.
        QTest::newRow("relative entry") << QString() << QString("dirs/user") << QString() << fallback;
        QTest::newRow("no entry") << QString() << QString() << QString() << fallback;
        // The ".." and the slash at the end are resolved: user/../user/ becomes user.
        QTest::newRow("unclean entry is cleaned") << QString() << user + "/../user/" << QString() << user;
        // The program that runs is updated where it is, also beside the recorded installation.
        QTest::newRow("copy in a folder of another name") << "dirs/Tools/LMScreen" << user << machine
                                                          << m_home.filePath("dirs/Tools");
        QTest::newRow("installation in its LMScreen folder") << "dirs/LMScreen/LMScreen" << user << QString()
                                                             << m_home.filePath("dirs/LMScreen");
        // The running program's name has to be LMScreen exactly. A name that merely starts with it
        // doesn't mark the folder as an installation, so the registry entry is used.
        QTest::newRow("another program in the folder") << "dirs/Tools/LMScreenHelper" << user << QString() << user;
    }

    void installDirectory()
    {
        QFETCH(QString, program);
        QFETCH(QString, currentUser);
        QFETCH(QString, localMachine);
        QFETCH(QString, expected);
        // The user and machine folders have to exist, or the rows that name them would end at the
        // fallback.
        QVERIFY(QDir().mkpath(m_home.filePath("dirs/user")));
        QVERIFY(QDir().mkpath(m_home.filePath("dirs/machine")));
        if (!program.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(m_home.filePath(program)).absolutePath()));
            // An empty file is enough, since it is only looked at and not run.
            QFile file(m_home.filePath(program));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A registry of its own, so that each row sees just the entries it sets.
        FakeRegistryStore registry;
        if (!currentUser.isEmpty())
            registry.setValue(Hive::CurrentUser, kUninstallKey, "InstallLocation", currentUser);
        if (!localMachine.isEmpty())
            registry.setValue(Hive::LocalMachine, kUninstallKey, "InstallLocation", localMachine);
        RegistryStore::setCurrent(&registry);
        AppUpdateChecker checker(nullptr, nullptr);
        // Without a program the checker looks at the one that is running, this test, whose name
        // doesn't match, so the registry decides. With one, the static function is given the path
        // directly.
        const QString resolved = program.isEmpty() ? checker.resolveInstallDirectory()
                                                   : AppUpdateChecker::installDirectoryFor(m_home.filePath(program));
        // Put back before the comparison: a failing QCOMPARE returns at once and would leave the
        // store pointing at a destroyed local object.
        RegistryStore::setCurrent(&m_registry);
        QCOMPARE(resolved, expected);
    }

    // What the update window and the Updates page show (both through the language table) for
    // each way an update check or download fails, in the UI language.
    void failureReadsInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        // The package includes the helper program as built, so its size is not fixed and has to be
        // put into the expected texts.
        const QString size = QString::number(m_installer.size());
        const struct
        {
            const char* kind;
            QString zh;
            QString en;
            QString de;
        } rows[] = {
            {"check 404", "检查更新失败：服务器返回 404", "Checking for updates failed: the server answered 404",
             "Suche nach Updates fehlgeschlagen: Der Server antwortete 404"},
            {"check 429", "检查更新失败：服务器返回 429（请求过于频繁），请稍后再试",
             "Checking for updates failed: the server answered 429 (too many requests). Please try again later.",
             "Suche nach Updates fehlgeschlagen: Der Server antwortete 429 (zu viele Anfragen). Bitte später erneut "
             "versuchen."},
            {"check 503", "检查更新失败：服务器返回 503", "Checking for updates failed: the server answered 503",
             "Suche nach Updates fehlgeschlagen: Der Server antwortete 503"},
            {"check not understood", "检查更新失败：服务器的回复无法识别",
             "Checking for updates failed: the server's reply was not understood",
             "Suche nach Updates fehlgeschlagen: Die Antwort des Servers ist unverständlich"},
            {"check unreachable", "无法连接到服务器，请检查网络后重试",
             "The server could not be reached. Check your network and try again.",
             "Der Server ist nicht erreichbar. Prüfen Sie Ihr Netzwerk und versuchen Sie es erneut."},
            {"download 404", "下载失败：服务器返回 404", "Download failed: the server answered 404",
             "Download fehlgeschlagen: Der Server antwortete 404"},
            {"download 429", "下载失败：服务器返回 429（请求过于频繁），请稍后再试",
             "Download failed: the server answered 429 (too many requests). Please try again later.",
             "Download fehlgeschlagen: Der Server antwortete 429 (zu viele Anfragen). Bitte später erneut versuchen."},
            {"download 500", "下载失败：服务器返回 500", "Download failed: the server answered 500",
             "Download fehlgeschlagen: Der Server antwortete 500"},
            {"download cut short", "下载中断：只收到 300000 字节，服务器声明 " + size + " 字节",
             "Download cut short: 300000 of " + size + " bytes received",
             "Download abgebrochen: 300000 von " + size + " Bytes empfangen"},
            {"download redirect loop", "下载失败：重定向次数过多", "Download failed: too many redirects",
             "Download fehlgeschlagen: zu viele Weiterleitungen"},
            {"download unreachable", "下载失败：无法连接到服务器", "Download failed: the server could not be reached",
             "Download fehlgeschlagen: Der Server ist nicht erreichbar"},
            {"download disk full", "保存安装包失败：磁盘空间不足", "Saving the package failed: the disk is full",
             "Speichern des Pakets fehlgeschlagen: der Datenträger ist voll"},
        };
        // Each of the 12 failures becomes three rows, one for each language, so 36 in all; the
        // kind in a row's name is what failureOf() acts on.
        for (const auto& row : rows) {
            QTest::addRow("%s, zh_CN", row.kind) << row.kind << "zh_CN" << row.zh;
            QTest::addRow("%s, en", row.kind) << row.kind << "en" << row.en;
            QTest::addRow("%s, de", row.kind) << row.kind << "de" << row.de;
        }
    }

    // The checker hands over a failure's heading and its reason apart: the reason in the UI
    // language never repeats the heading, and the parts make up the text of the signal.
    void failureComesInParts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading"); // empty: the window's own heading
        QTest::addColumn<QString>("reason");
        // The heading has wording of its own, and the reason starts with a capital, because it
        // stands alone under the heading and not after a colon.
        QTest::newRow("check 404, en") << "check 404" << "en" << "Couldn't check for updates" << "The server answered 404";
        QTest::newRow("check 429, de") << "check 429" << "de" << "Suche nach Aktualisierungen fehlgeschlagen"
                                       << "Der Server antwortete 429 (zu viele Anfragen). Bitte später erneut versuchen.";
        QTest::newRow("check not understood, zh_CN") << "check not understood" << "zh_CN" << "检查更新失败"
                                                     << "服务器的回复无法识别";
        // The reason is a full sentence that already says what failed, so there is no heading of
        // its own to show.
        QTest::newRow("check unreachable, en") << "check unreachable" << "en" << ""
                                               << "The server could not be reached. Check your network and try again.";
        QTest::newRow("download 404, en") << "download 404" << "en" << "Download failed" << "The server answered 404";
        QTest::newRow("download unreachable, de") << "download unreachable" << "de" << "Download fehlgeschlagen"
                                                  << "Der Server ist nicht erreichbar";
        QTest::newRow("download redirect loop, zh_CN") << "download redirect loop" << "zh_CN" << "下载失败"
                                                       << "重定向次数过多";
        const QString size = QString::number(m_installer.size());
        QTest::newRow("download cut short, en") << "download cut short" << "en" << ""
                                                << "Download cut short: 300000 of " + size + " bytes received";
    }

    void failureComesInParts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, heading);
        QFETCH(QString, reason);
        AppUpdateFailure parts;
        // Runs while zh_CN is still set. The language changes only afterwards, so the parts have
        // to be translatable when shown and not fixed when the failure happens.
        const QString message = failureOf(kind, &parts);
        UiLanguage::applyPreference(language);
        // headingKey is null when the failure has no heading of its own; the empty text then
        // matches the row's empty heading.
        const QString shownHeading = parts.headingKey ? UiLanguage::tr(parts.headingKey) : QString();
        const QString shownReason = UiLanguage::trChinese(parts.reason);
        UiLanguage::applyPreference(QStringLiteral("zh_CN"));
        // The stored record has to carry the same text as the signal, so that the two ways of
        // learning of a failure agree.
        QCOMPARE(parts.message, message);
        // The record keeps a cancel by the user apart from a failure, and none of these cases is a
        // cancel.
        QVERIFY(!parts.cancelled);
        QCOMPARE(shownHeading, heading);
        QCOMPARE(shownReason, reason);
    }

    void failureReadsInTheUiLanguage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // The disk-full cause is put in the UI language when the failure happens.
        UiLanguage::applyPreference(language);
        const QString reason = failureOf(kind);
        // The reason still has its Chinese heading, so it is translated the way the windows do it
        // before it is compared.
        QCOMPARE(UiLanguage::trChinese(reason), shown);
        UiLanguage::applyPreference(QStringLiteral("zh_CN"));
    }
};

QTEST_MAIN(tst_AppUpdateDownload)
#include "tst_AppUpdateDownload.moc"
