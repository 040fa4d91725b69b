#include "AppUpdateDownload.h"

#include <ApiClient.h>
#include <EmbeddedPayload.h>
#include <FormulaTypesetter.h>
#include <KeptRecordingStore.h>
#include <KeptRecordings.h>
#include <RecorderAnimFrameWriter.h>
#include <PayloadArchive.h>
#include <RecordingAnnouncer.h>
#include <platform/HeldFolder.h>
#include <platform/PrivateFiles.h>

#include "support/LoopbackApiServer.h"
#include "support/PlantedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Where each of the program's folders lies below the cache, the folder on the way to it, and
// the name of the file it writes there under a name known beforehand.
struct Place
{
    const char* name;
    const char* folder;
    const char* onTheWay;
    const char* file;
};

const Place kPlaces[] = {
    {"scratch", "Opalyn/LMScreen/scratch", "Opalyn/LMScreen", nullptr},
    {"kept notes", "Opalyn/LMScreen/scratch", "Opalyn/LMScreen", nullptr},
    {"recording frames", "Opalyn/LMScreen/scratch", "Opalyn/LMScreen", nullptr},
    {"earlier frames", "Opalyn/LMScreen/scratch", "Opalyn/LMScreen", "lmscreen-anim-frames-1-gif10-clip"},
    {"previews", "Opalyn/LMScreen/recording-previews", "Opalyn/LMScreen", "opalyn-rec-preview-clip.png"},
    {"downloads", "LMScreen/opalyn-updates", "LMScreen", "lmScreenSetup"},
    {"unpack", "LMScreen/setup-payload", "LMScreen", nullptr},
};

// The umask of a row while it runs.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

// Every folder and file the program keeps in the user's cache, with something planted where it
// writes: a link to a folder of the user's own files, another user's file, a folder others may
// write in. The program refuses or passes it by, and the user's files stay as they were; with
// nothing planted it works under a user-private-group umask (002) as under 077.
class tst_PrivateFilesInUse : public QObject
{
    Q_OBJECT

    LoopbackApiServer m_server;
    QByteArray m_package; // a program with a payload, as the update brings it
    QTemporaryDir m_work;

    // Does what the program does in `place`; true when it worked.
    bool use(const QString& place)
    {
        if (place == "scratch") {
            // A render of its own, not one cached by an earlier row.
            FormulaTypesetter::instance()->configure({});
            try {
                return FormulaTypesetter::instance()->parse(QStringLiteral("$x^2$"), 600, 10.0f, 0.0f, 0xff000000)
                       != nullptr;
            } catch (const std::runtime_error& error) {
                qInfo() << "typesetting refused:" << error.what();
                return false;
            }
        }
        if (place == "kept notes") {
            KeptRecordingStore::Entry entry;
            entry.captureMode = 1;
            entry.keptPath = QStringLiteral("/recordings/clip.gif");
            entry.framesFolder = KeptRecordingStore::framesFolderPrefix() + QStringLiteral("1-gif10-clip");
            const QString note = KeptRecordingStore::write(entry);
            KeptRecordingStore::remove(note);
            return !note.isEmpty() && !QFileInfo::exists(note);
        }
        if (place == "recording frames") {
            // A GIF's frames folder with a frame in it, removed when the recording is done with.
            std::unique_ptr<HeldFolder> frames = KeptRecordings::createFrameFolder(RecorderEncodePipeline::Gif, 10);
            if (!frames)
                return false;
            const QString path = frames->path();
            RecorderAnimFrameWriter writer;
            writer.configure(path);
            QImage frame(64, 48, QImage::Format_RGB32);
            frame.fill(Qt::darkCyan);
            writer.submitFrame(frame, 0);
            writer.flushAndStop();
            const bool written = writer.writtenCount() == 1
                                 && QFileInfo::exists(QDir(path).filePath(RecorderAnimFrameWriter::frameFileName(0)));
            frames.reset();
            return written && !QFileInfo::exists(path);
        }
        if (place == "earlier frames") {
            // Frames a killed run left, taken over to be offered again; made here when nothing
            // was planted at their name.
            const QString scratch = PrivateFiles::scratchFolder();
            if (scratch.isEmpty())
                return false;
            const QString name = QStringLiteral("lmscreen-anim-frames-1-gif10-clip");
            const QString earlier = QDir(scratch).filePath(name);
            struct stat info;
            if (::lstat(QFile::encodeName(earlier).constData(), &info) != 0
                && (PrivateFiles::privateFolder(scratch, name).isEmpty()
                    || !PrivateFiles::writeNewFile(earlier, QStringLiteral("frame_00000.jpg"), "frame")))
                return false;
            std::shared_ptr<HeldFolder> frames =
                KeptRecordingStore::adoptFrames(earlier, KeptRecordingStore::framesFolderPrefix() + QStringLiteral("2-gif10-"));
            if (!frames)
                return false;
            frames->setAutoRemove(true);
            return QFileInfo::exists(QDir(frames->path()).filePath(QStringLiteral("frame_00000.jpg")));
        }
        if (place == "previews") {
            QImage frame(64, 48, QImage::Format_RGB32);
            frame.fill(Qt::darkCyan);
            return !RecordingAnnouncer::writePreview(frame, QStringLiteral("/recordings/clip.webm")).isEmpty();
        }
        if (place == "downloads") {
            const QString folder = PrivateFiles::folder(PrivateFiles::Place::Downloads);
            if (folder.isEmpty())
                return false;
            ApiClient client;
            AppUpdateDownload::Limits limits;
            limits.capBytes = 1024 * 1024;
            AppUpdateDownload download(QDir(folder).filePath("lmScreenSetup"), limits, nullptr);
            QSignalSpy finished(&download, &AppUpdateDownload::finished);
            QString error;
            if (!download.start(&client, m_server.url("/dl/lmScreenSetup").toString(), &error))
                return false;
            return finished.wait(20000)
                   && finished.first().first().value<AppUpdateDownload::Outcome>() == AppUpdateDownload::Outcome::Saved;
        }
        const QString package = m_work.filePath("package");
        lmScreenSetup::EmbeddedPayload payload;
        QString error;
        return payload.prepareFrom(package, &error);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Opalyn");
        QCoreApplication::setApplicationName("LMScreen");
        qputenv("OPALYN_CI_TEST_APP_ROOT", QFile::encodeName(m_work.filePath("app")));
        QVERIFY(m_server.listen());
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        m_server.route("/dl/lmScreenSetup", [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = QByteArray(64 * 1024, 'p');
            return reply;
        });
        QVERIFY2(FormulaTypesetter::instance()->init(), "TeX (latex, dvisvgm) is installed by scripts/setup");
        // An installer with its payload: this test's own program and a main program to install.
        const QString kit = m_work.filePath("kit");
        QVERIFY(QDir().mkpath(kit));
        QFile program(kit + "/LMScreen");
        QVERIFY(program.open(QIODevice::WriteOnly) && program.write("program") == 7);
        program.close();
        QString error;
        QVERIFY2(lmScreenSetup::PayloadArchive::write(QCoreApplication::applicationFilePath(), kit, {"LMScreen"},
                                                      m_work.filePath("package"), &error),
                 qPrintable(error));
    }

    void plantedFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("where"); // below the cache; empty: nothing planted
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("works");
        for (const int mask : {002, 077}) {
            for (const Place& place : kPlaces) {
                const auto row = [&](const QString& what) -> QTestData& {
                    return QTest::addRow("%s: %s, umask %03o", place.name, qPrintable(what), mask);
                };
                row("nothing planted") << place.name << QString() << -1 << mask << true;
                for (const PlantedFiles::Kind kind : PlantedFiles::kinds()) {
                    const QString kindName = PlantedFiles::name(kind);
                    row(kindName + " on the way") << place.name << place.onTheWay << int(kind) << mask << false;
                    // A folder of its own that others could write in is closed to them and used.
                    row(kindName + " as its folder") << place.name << place.folder << int(kind) << mask
                                                     << (kind == PlantedFiles::Kind::FolderOpenToOthers);
                    if (place.file)
                        row(kindName + " at its file") << place.name << QString(place.folder) + "/" + place.file
                                                       << int(kind) << mask << false;
                }
            }
        }
    }

    void plantedFilesAreLeftAlone()
    {
        QFETCH(QString, place);
        QFETCH(QString, where);
        QFETCH(int, kind);
        QFETCH(int, mask);
        QFETCH(bool, works);
        const ScopedUmask rowUmask{mode_t(mask)};
        QTemporaryDir home;
        const QString cache = home.filePath("cache");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        PlantedFiles planted;
        if (kind >= 0) {
            // The folders up to the planted one as the program makes them.
            const QString parent = QFileInfo(where).path();
            QVERIFY(parent == "." ? QDir().mkpath(cache) : !PrivateFiles::privateFolderBelow(cache, parent).isEmpty());
            if (!planted.plant(PlantedFiles::Kind(kind), QDir(cache).filePath(where)))
                QSKIP("planting a file of another user needs root");
        }

        QCOMPARE(use(place), works);
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        // Nothing written through a link or into another user's folder.
        QVERIFY(!QFileInfo::exists(planted.userFolder() + "/lmScreenSetup"));
        QVERIFY(!QFileInfo::exists(planted.userFolder() + "/opalyn-rec-preview-clip.png"));
        if (works) {
            // The program's own folder is the user's alone, whatever the umask.
            const Place* own = std::find_if(std::begin(kPlaces), std::end(kPlaces),
                                            [&place](const Place& p) { return place == p.name; });
            const QString folder = QDir(cache).filePath(own->folder);
            struct stat info;
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0700);
        }
        qunsetenv("XDG_CACHE_HOME");
    }
};

QTEST_MAIN(tst_PrivateFilesInUse)
#include "tst_PrivateFilesInUse.moc"
