// Kept-recording notes as the next start reads them: written by this program or by earlier
// versions (QSettings), with the names users give their files.

#include "KeptRecordingStore.h"

#include <platform/PrivateFiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_KeptRecordingStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_cache;
    QTemporaryDir m_videos;
    QByteArray m_previousCache;

    // A recording (Matroska's first bytes) at `name` in the videos folder.
    QString plantVideo(const QString& name)
    {
        const QString path = QDir(m_videos.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray("\x1a\x45\xdf\xa3 webm", 9)) != 9)
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid() && m_videos.isValid());
        m_previousCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        QVERIFY(!PrivateFiles::scratchFolder().isEmpty());
    }
    void cleanupTestCase() { qputenv("XDG_CACHE_HOME", m_previousCache); }

    void aNoteGivesBackTheNamesItKeeps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "recording.webm";
        QTest::newRow("comma, semicolon, equals") << "take 1, part 2; a=b.webm";
        QTest::newRow("quotes and backslashes") << "say \"hi\" \\ there\\.webm";
        QTest::newRow("chinese and accents") << QStringLiteral("录屏 café #2.webm");
        QTest::newRow("control character before hex digits") << "tab\tab\nfe.webm";
        QTest::newRow("leading at sign and spaces") << "@  start  .webm";
        QTest::newRow("brackets and percent") << "[General] %41 [x].webm";
    }
    void aNoteGivesBackTheNamesItKeeps()
    {
        QFETCH(QString, name);
        const QString video = plantVideo(name);
        QVERIFY(!video.isEmpty());
        KeptRecordingStore::Entry entry;
        entry.captureMode = 0;
        entry.videoFileFormat = 0;
        entry.frameRate = 24;
        entry.keptPath = video;
        entry.file = video;
        const QString note = KeptRecordingStore::write(entry);
        QVERIFY(!note.isEmpty());
        const auto removeNote = qScopeGuard([&note] { KeptRecordingStore::remove(note); });

        // Only this user may read or change it.
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(note).constData(), &info) == 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0600);

        const QList<KeptRecordingStore::Entry> loaded = KeptRecordingStore::load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().keptPath, video);
        QCOMPARE(loaded.first().file, video);
        QCOMPARE(loaded.first().frameRate, 24);
        QCOMPARE(loaded.first().note, note);
        QVERIFY(!loaded.first().pending);

        KeptRecordingStore::remove(note);
        QVERIFY(!QFileInfo::exists(note));
        QVERIFY(QFileInfo::exists(video));
    }

    // Notes left by versions that wrote them with QSettings still load.
    void aNoteOfAnEarlierVersionLoads()
    {
        const QString video = plantVideo(QStringLiteral("earlier, \"kept\" 录屏.webm"));
        QVERIFY(!video.isEmpty());
        const QString path = QDir(PrivateFiles::scratchFolder()).filePath("lmscreen-kept-earlier.note");
        {
            struct stat info;
            QVERIFY(::lstat(QFile::encodeName(video).constData(), &info) == 0);
            QSettings note(path, QSettings::IniFormat);
            note.setValue("captureMode", 0);
            note.setValue("frameRate", 15);
            note.setValue("videoFileFormat", 0);
            note.setValue("keptPath", video);
            note.setValue("framesFolder", QString());
            note.setValue("file", video);
            note.setValue("fileId", QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino)));
            note.setValue("pending", true);
            note.setValue("pid", 2147480007);
        }
        const QList<KeptRecordingStore::Entry> loaded = KeptRecordingStore::load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().keptPath, video);
        QCOMPARE(loaded.first().frameRate, 15);
        QVERIFY(loaded.first().pending);
        KeptRecordingStore::remove(path);
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_GUILESS_MAIN(tst_KeptRecordingStore)
#include "tst_KeptRecordingStore.moc"
