#pragma once

#include "AppUpdateFailure.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QFile>
#include <QString>
#include <QTimer>

class ScreenNetApiInterface;

// One installer download, written to its file as the bytes arrive, so that the installer is
// never held in memory. It stops at its size limit (the announced size, else a hard cap),
// when the transfer stalls, when it runs past its time limit, and when a redirect would leave
// https; the file appears under its name only when the whole body has arrived. The bytes go to a
// new part-file of the private download folder (never through something already there), which
// takes the installer's name at the end; a killed download's part-file goes at the next start.
class AppUpdateDownload : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Saved, Cancelled, Failed };
    Q_ENUM(Outcome)

    struct Limits
    {
        quint64 announcedSize = 0; // 0: none announced
        quint64 capBytes = 0;      // the most any download may bring
        int stallWindowMs = 30000; // this long without progress stops the download
        // A download still running after this long stops, however steadily it trickles in:
        // 30 minutes bring a large installer even over a slow line.
        int timeLimitMs = 30 * 60 * 1000;
    };

    AppUpdateDownload(const QString& target, const Limits& limits, QObject* parent);
    ~AppUpdateDownload() override;

    // Sends the request and opens the file; false with the reason when the download cannot start.
    bool start(ScreenNetApiInterface* api, const QString& url, QString* error);
    void cancel();
    QNetworkReply* reply() const { return m_reply; }

    // Removes a package of the download folder (one that failed its check, or was replaced);
    // only a file the program downloaded there goes.
    static void removePackage(const QString& path);

    // Progress means this many new bytes; fewer, however often they come, is a stall.
    static constexpr qint64 kMinProgressBytes = 16 * 1024;

signals:
    void progress(qint64 received, qint64 total);
    // Saved and Cancelled carry no failure.
    void finished(AppUpdateDownload::Outcome outcome, const AppUpdateFailure& failure);

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onStalled();
    void onTimeLimit();
    void stop(const AppUpdateFailure& reason);
    // Writes to the file, each byte accounted for; false once the disk refused (the download stops).
    bool writeOut(const QByteArray& bytes);
    void discardPart();
    // Gives the part-file the installer's name; false with the reason in m_writeFailure.
    bool placeDownload();

    QString m_target;
    Limits m_limits;
    quint64 m_limit = 0;
    QString m_limitMessage;
    QPointer<QNetworkReply> m_reply;
    QFile m_file; // the part-file while it is written
    QString m_partName;
    QTimer m_stallTimer;
    QTimer m_timeLimitTimer;
    qint64 m_bytesSinceProgress = 0;
    quint64 m_written = 0;
    QString m_writeFailure;
    AppUpdateFailure m_stop;
    int m_redirects = 0;
};
