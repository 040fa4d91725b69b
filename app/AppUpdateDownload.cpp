#include "AppUpdateDownload.h"

#include <ScreenNetApiInterface.h>
#include <ScreenNetReply.h>

#include <ScreenshotLanguage.h>
#include <platform/PrivateFiles.h>
#include <platform/UserFileWriter.h>
#include <velkit/UiLanguage.h>

#include <QDebug>
#include <QFileInfo>
#include <QNetworkReply>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// How much the network may hold for us before we have written it out.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

const QString kDownloadNotStarted = QStringLiteral("无法发起下载");
const QString kCannotSave = QStringLiteral("无法保存安装包：%1");
const QString kDownloadFailed = QStringLiteral("下载失败");
const QString kLargerThanAnnounced = QStringLiteral("下载内容超出安装包声明的大小");
const QString kOverCap = QStringLiteral("安装包超出允许的大小，无法自动升级，请手动下载");
const QString kStalled = QStringLiteral("下载长时间没有进展，已中止，请稍后重试");
const QString kTimeLimit = QStringLiteral("下载用时过长，已中止，请稍后重试");
const QString kRedirectRefused = QStringLiteral("下载地址被重定向到不安全的地址，请手动下载");
const QString kEmptyDownload = QStringLiteral("下载内容为空");
const QString kCommitFailed = QStringLiteral("保存安装包失败：%1");
// What the network did wrong goes under the heading "下载失败".
const QString kReasonServerStatus = QStringLiteral("服务器返回 %1");
const QString kReasonNoConnection = QStringLiteral("无法连接到服务器");
const QString kReasonServerTooManyRequests = QStringLiteral("服务器返回 429（请求过于频繁），请稍后再试");
const QString kReasonTooManyRedirects = QStringLiteral("重定向次数过多");
const QString kCutShort = QStringLiteral("下载中断：只收到 %1 字节，服务器声明 %2 字节");

// The cause in the UI language already; the dialog's translation of the message keeps it as is.
QString writeCause(int systemError)
{
    return ScreenshotLanguage::writeFailureCause({UserFileWriter::failureFor(systemError), systemError});
}

// More hops than any download needs: a loop. Qt gives up on one later, and does not always
// say why: no error, and an interim status (100) or the last redirect's as the answer.
constexpr int kRedirectLimit = 10;

AppUpdateFailure downloadFailed(const QString& reason = QString())
{
    return AppUpdateFailure::headed("update.downloadFailed", kDownloadFailed, reason);
}

// Qt's own error texts are English and technical; the user reads what went wrong in a word.
AppUpdateFailure networkFailure(const QNetworkReply* reply, int redirects)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool noFinalAnswer = status != 0 && (status < 200 || (status >= 300 && status < 400));
    if (reply->error() == QNetworkReply::TooManyRedirectsError || redirects >= kRedirectLimit || noFinalAnswer)
        return downloadFailed(kReasonTooManyRedirects);
    if (status == 429)
        return downloadFailed(kReasonServerTooManyRequests);
    if (status != 0 && (status < 200 || status > 299))
        return downloadFailed(kReasonServerStatus.arg(status));
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return downloadFailed(kReasonNoConnection);
    default:
        return downloadFailed();
    }
}

bool successStatus(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

AppUpdateDownload::AppUpdateDownload(const QString& target, const Limits& limits, QObject* parent)
    : QObject(parent), m_target(target), m_limits(limits)
{
    const bool announced = limits.announcedSize > 0 && limits.announcedSize <= limits.capBytes;
    m_limit = announced ? limits.announcedSize : limits.capBytes;
    m_limitMessage = announced ? kLargerThanAnnounced : kOverCap;
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(limits.stallWindowMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &AppUpdateDownload::onStalled);
    m_timeLimitTimer.setSingleShot(true);
    m_timeLimitTimer.setInterval(limits.timeLimitMs);
    connect(&m_timeLimitTimer, &QTimer::timeout, this, &AppUpdateDownload::onTimeLimit);
}

AppUpdateDownload::~AppUpdateDownload()
{
    // A download nobody waits for stops; the unfinished file goes.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
    discardPart();
}

void AppUpdateDownload::removePackage(const QString& path)
{
    const QString downloads = PrivateFiles::folder(PrivateFiles::Place::Downloads);
    const QFileInfo package(path);
    if (!downloads.isEmpty() && package.absolutePath() == downloads)
        PrivateFiles::removeOwnedFile(downloads, package.fileName());
}

void AppUpdateDownload::discardPart()
{
    if (m_partName.isEmpty())
        return;
    m_file.close();
    PrivateFiles::removeOwnedFile(QFileInfo(m_target).absolutePath(), m_partName);
    m_partName.clear();
}

bool AppUpdateDownload::placeDownload()
{
    const QFileInfo target(m_target);
    m_file.close();
    PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
    if (PrivateFiles::renameOwnedFile(target.absolutePath(), m_partName, target.fileName(), &why)) {
        m_partName.clear();
        return true;
    }
    // Something the program did not make holds the installer's name (a link, another user's
    // file): it stays as it is, and so does whatever it names.
    qWarning() << "[APP] downloadUpgrade could not take its name:" << m_target << "reason=" << int(why);
    m_writeFailure = kCommitFailed.arg(why == PrivateFiles::Refusal::InTheWay
                                           ? UiLanguage::trChinese(PrivateFiles::refusalText(why))
                                           : writeCause(EIO));
    discardPart();
    return false;
}

bool AppUpdateDownload::start(ScreenNetApiInterface* api, const QString& url, QString* error)
{
    if (m_limits.announcedSize > m_limits.capBytes) {
        qWarning() << "[APP] downloadUpgrade refused: announced size" << m_limits.announcedSize << "exceeds the cap"
                   << m_limits.capBytes;
        *error = kOverCap;
        return false;
    }
    QNetworkReply* reply = api->getUrl(url);
    if (!reply) {
        qWarning() << "[APP] downloadUpgrade aborted: network reply is null";
        *error = kDownloadNotStarted;
        return false;
    }
    // A new part-file, unbuffered: each write reaches the file at once, so a full disk is seen
    // where it happens.
    const QFileInfo target(m_target);
    PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
    const QString part = PrivateFiles::createUniqueFile(m_file, target.absolutePath(),
                                                        QLatin1Char('.') + target.fileName() + QLatin1Char('.'),
                                                        QLatin1String(PrivateFiles::kPartSuffix), &why);
    if (part.isEmpty()) {
        const int systemError = errno;
        reply->abort();
        reply->deleteLater();
        *error = kCannotSave.arg(why == PrivateFiles::Refusal::CannotMake
                                     ? writeCause(systemError)
                                     : UiLanguage::trChinese(PrivateFiles::refusalText(why)));
        return false;
    }
    m_partName = QFileInfo(part).fileName();
    m_reply = reply;
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &AppUpdateDownload::onMetaData);
    connect(reply, &QNetworkReply::redirected, this, [this] {
        if (++m_redirects > kRedirectLimit)
            stop(downloadFailed(kReasonTooManyRedirects));
    });
    connect(reply, &QNetworkReply::readyRead, this, &AppUpdateDownload::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &AppUpdateDownload::onFinished);
    m_stallTimer.start();
    m_timeLimitTimer.start();
    return true;
}

void AppUpdateDownload::cancel()
{
    if (m_reply)
        m_reply->abort();
}

void AppUpdateDownload::onMetaData()
{
    // An abort finishes the reply at once, and Qt may still announce the headers it was handling.
    if (!m_reply)
        return;
    // A size announced by the server beyond the limit is refused before anything arrives.
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > 0 && quint64(length) > m_limit)
        stop(AppUpdateFailure::plain(m_limitMessage));
}

void AppUpdateDownload::onReadyRead()
{
    if (!m_reply || !m_stop.isEmpty())
        return;
    const QByteArray bytes = m_reply->readAll();
    // An error page is no part of the installer and no progress of its download.
    if (!successStatus(m_reply))
        return;
    if (!writeOut(bytes))
        return;
    // Only a real step forward restarts the stall window: a trickle of a few bytes does not.
    m_bytesSinceProgress += bytes.size();
    if (m_bytesSinceProgress >= kMinProgressBytes) {
        m_bytesSinceProgress = 0;
        m_stallTimer.start();
    }
    if (m_written > m_limit) {
        stop(AppUpdateFailure::plain(m_limitMessage));
        return;
    }
    // What is on disk, not what the network brought: a failed write never shows as progress.
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    emit progress(qint64(m_written), length > 0 ? length : -1);
}

bool AppUpdateDownload::writeOut(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_file.handle(), data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            const int error = errno;
            qWarning() << "[APP] downloadUpgrade write failed:" << ::strerror(error);
            m_writeFailure = kCommitFailed.arg(writeCause(error));
            stop(AppUpdateFailure::plain(m_writeFailure));
            return false;
        }
        data += written;
        left -= written;
        m_written += quint64(written);
    }
    return true;
}

void AppUpdateDownload::onStalled()
{
    qWarning() << "[APP] downloadUpgrade stalled:" << m_bytesSinceProgress << "bytes in the last"
               << m_limits.stallWindowMs << "ms";
    stop(AppUpdateFailure::plain(kStalled));
}

void AppUpdateDownload::onTimeLimit()
{
    qWarning() << "[APP] downloadUpgrade stopped: still running after" << m_limits.timeLimitMs << "ms";
    stop(AppUpdateFailure::plain(kTimeLimit));
}

void AppUpdateDownload::stop(const AppUpdateFailure& reason)
{
    if (!m_stop.isEmpty() || !m_reply)
        return;
    m_stop = reason;
    m_reply->abort();
}

void AppUpdateDownload::onFinished()
{
    m_stallTimer.stop();
    m_timeLimitTimer.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    if (reply->error() == QNetworkReply::OperationCanceledError) {
        discardPart();
        if (!m_stop.isEmpty())
            emit finished(Outcome::Failed, m_stop);
        else if (screenNetRedirectRefused(reply))
            emit finished(Outcome::Failed, AppUpdateFailure::plain(kRedirectRefused));
        else
            emit finished(Outcome::Cancelled, AppUpdateFailure());
        return;
    }
    // The size the server announced for this body, else the one the check announced.
    const qint64 contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const quint64 announced = contentLength > 0 ? quint64(contentLength) : m_limits.announcedSize;
    if (reply->error() != QNetworkReply::NoError || !successStatus(reply)) {
        qWarning() << "[APP] downloadUpgrade network failure:" << reply->errorString() << "after" << m_redirects
                   << "redirects";
        discardPart();
        // A connection that closed in the middle of the body: say how much of it came, also what
        // the network still held for us.
        const quint64 received = m_written + quint64(qMax<qint64>(reply->bytesAvailable(), 0));
        const bool cutShort = successStatus(reply) && announced > received;
        emit finished(Outcome::Failed, cutShort ? AppUpdateFailure::plain(kCutShort.arg(received).arg(announced))
                                                : networkFailure(reply, m_redirects));
        return;
    }

    // The API client's timing log reads what was still buffered when the reply finished and
    // keeps it on the reply; without it the installer would lose its tail.
    if (!writeOut(screenNetReplyBody(reply)) || !writeOut(reply->readAll())) {
        discardPart();
        emit finished(Outcome::Failed, AppUpdateFailure::plain(m_writeFailure));
        return;
    }
    emit progress(qint64(m_written), contentLength > 0 ? contentLength : qint64(m_written));
    if (contentLength > 0 && quint64(contentLength) > m_written) {
        discardPart();
        emit finished(Outcome::Failed, AppUpdateFailure::plain(kCutShort.arg(m_written).arg(contentLength)));
        return;
    }
    if (m_written > m_limit) {
        discardPart();
        emit finished(Outcome::Failed, AppUpdateFailure::plain(m_limitMessage));
        return;
    }
    if (m_written == 0) {
        discardPart();
        emit finished(Outcome::Failed, AppUpdateFailure::plain(kEmptyDownload));
        return;
    }
    // A full disk may show only when the data is placed.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL) {
        const QString cause = writeCause(errno);
        discardPart();
        emit finished(Outcome::Failed, AppUpdateFailure::plain(kCommitFailed.arg(cause)));
        return;
    }
    if (!placeDownload()) {
        emit finished(Outcome::Failed, AppUpdateFailure::plain(m_writeFailure));
        return;
    }
    emit finished(Outcome::Saved, AppUpdateFailure());
}
