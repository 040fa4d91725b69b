// Kept-recording notes as the next start reads them: written by this program or by earlier
// versions (QSettings), with the names users give their files.

#include "KeptRecordingStore.h"
#include "KeptRecordings.h"

#include <platform/PrivateFiles.h>
#include <support/TinyFileSystem.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The notes in the scratch folder now.
static QStringList notesIn(const QString& scratch)
{
    return QDir(scratch).entryList({"lmscreen-kept-*.note"}, QDir::Files);
}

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
    void cleanup()
    {
        // Each case starts without notes.
        const QDir scratch(PrivateFiles::scratchFolder());
        for (const QString& note : scratch.entryList({"lmscreen-kept-*.note"}, QDir::Files))
            QFile::remove(scratch.filePath(note));
    }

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

    // A recording kept again (taken over at a start, saved and failed again) gets a new note,
    // written whole before the old one goes: on a full cache disk the old note stays, and the
    // recording still outlives the program.
    void keepingAgainWritesTheNewNoteFirst_data()
    {
        QTest::addColumn<bool>("cacheFull");
        QTest::newRow("room for the new note") << false;
        QTest::newRow("cache disk full") << true;
    }
    void keepingAgainWritesTheNewNoteFirst()
    {
        QFETCH(bool, cacheFull);
        TinyFileSystem cache(256);
        if (!cache.isMounted())
            QSKIP("mounting a small file system needs root");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const auto backToTheCase = qScopeGuard([this] { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); });
        const QString scratch = PrivateFiles::scratchFolder();
        QVERIFY(!scratch.isEmpty());
        const QString video = plantVideo(QStringLiteral("kept again.webm"));
        KeptRecordingStore::Entry entry;
        entry.videoFileFormat = 6;
        entry.keptPath = entry.file = video;
        const QString old = KeptRecordingStore::write(entry);
        QVERIFY(!old.isEmpty());
        if (cacheFull)
            QVERIFY(cache.fill());

        KeptRecordings kept(nullptr);
        KeptRecordings::Recording recording;
        recording.videoFileFormat = 6;
        recording.file = video;
        recording.note = old;
        QVERIFY(kept.keep(video, recording));
        QVERIFY(!kept.lastsOnlyWhileRunning(video));
        const QStringList notes = notesIn(scratch);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first() == QFileInfo(old).fileName(), cacheFull);
        const QList<KeptRecordingStore::Entry> loaded = KeptRecordingStore::load();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().keptPath, video);
    }

    // A noted video whose disk is not there at this start (a USB disk, a share not mounted yet)
    // keeps its note and is offered as not found; once its disk is back, looking again finds it.
    void aNotedVideoOnAnAbsentDiskIsNotForgotten()
    {
        QVERIFY(QDir(m_videos.path()).mkpath("usb"));
        const QString video = QDir(m_videos.path()).filePath("usb/trip.mkv");
        {
            QFile file(video);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray("\x1a\x45\xdf\xa3 mkv", 8)) == 8);
        }
        KeptRecordingStore::Entry entry;
        entry.videoFileFormat = 2;
        entry.keptPath = entry.file = video;
        const QString note = KeptRecordingStore::write(entry);
        QVERIFY(!note.isEmpty());
        // The disk goes: its mount point is empty, or gone.
        const QString away = QDir(m_videos.path()).filePath("usb-away");
        QVERIFY(QDir().rename(QFileInfo(video).path(), away));

        for (int start = 0; start < 2; ++start) {
            const QList<KeptRecordingStore::Entry> loaded = KeptRecordingStore::load();
            QCOMPARE(loaded.size(), 1);
            QVERIFY(loaded.first().missing);
            QVERIFY(QFileInfo::exists(note));
        }
        KeptRecordings kept(nullptr);
        QCOMPARE(kept.restore(), QStringList{video});
        QVERIFY(kept.isMissing(video));
        QVERIFY(!kept.lookAgain(video));
        QVERIFY(kept.contains(video));

        QVERIFY(QDir().rename(away, QFileInfo(video).path()));
        QVERIFY(kept.lookAgain(video));
        QVERIFY(!kept.isMissing(video));
        QCOMPARE(kept.suffix(video), QStringLiteral("mkv"));
        // Forgotten by the user: the note goes, the file stays where it is.
        QVERIFY(kept.discard(video) || QFileInfo::exists(video));
    }

    // A discarded video whose file cannot be removed (its disk turned read-only) is not said to
    // be gone: it stays kept, and its note with it.
    void aVideoThatCannotBeRemovedStaysKept()
    {
        TinyFileSystem disk(96);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        const QString video = disk.filePath("stuck.webm");
        {
            QFile file(video);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray("\x1a\x45\xdf\xa3 webm", 9)) == 9);
        }
        KeptRecordings kept(nullptr);
        KeptRecordings::Recording recording;
        recording.videoFileFormat = 6;
        recording.file = video;
        QVERIFY(kept.keep(video, recording));
        QVERIFY(disk.setReadOnly(true));
        QVERIFY(!kept.discard(video));
        QVERIFY(kept.contains(video));
        QVERIFY(QFileInfo::exists(video));
        QCOMPARE(KeptRecordingStore::load().size(), 1);
        QVERIFY(disk.setReadOnly(false));
        QVERIFY(kept.discard(video));
        QVERIFY(!QFileInfo::exists(video));
        QVERIFY(KeptRecordingStore::load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_KeptRecordingStore)
#include "tst_KeptRecordingStore.moc"
