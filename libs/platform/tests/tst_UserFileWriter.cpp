#include "platform/UserFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/TinyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Failure = UserFileWriter::Failure;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool put(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A picture's worth of bytes, larger than a full disk's last page.
QByteArray newBytes()
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

} // namespace

class tst_UserFileWriter : public QObject
{
    Q_OBJECT

private slots:
    // Every way of writing a user's file, in every situation a user meets: the target holds
    // either its old bytes or the whole new file, never a cut or empty one; nothing else is left
    // in the folder; a failure says why.
    void targetIsWholeOrUntouched_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("failure");
        const QStringList situations{"new file",  "existing target", "link at the target name",
                                     "full disk", "full disk, no old file", "file size limit",
                                     "read-only folder", "missing folder", "folder at the target name"};
        for (const char* operation : {"write", "copy", "move"}) {
            for (const QString& situation : situations) {
                // A rename within one file system writes nothing, so a size limit cannot stop it.
                if (situation == "file size limit" && qstrcmp(operation, "move") == 0)
                    continue;
                const bool written = situation == "new file" || situation == "existing target"
                                     || situation == "link at the target name";
                const Failure failure = written                                ? Failure::None
                                        : situation.contains("full") || situation.contains("limit")
                                            ? Failure::DiskFull
                                        : situation == "read-only folder"      ? Failure::ReadOnly
                                        : situation == "missing folder"        ? Failure::FolderMissing
                                                                               : Failure::IsFolder;
                QTest::addRow("%s, %s", operation, qPrintable(situation))
                    << QString(operation) << situation << written << int(failure);
            }
        }
    }

    void targetIsWholeOrUntouched()
    {
        QFETCH(QString, operation);
        QFETCH(QString, situation);
        QFETCH(bool, written);
        QFETCH(int, failure);

        std::unique_ptr<TinyFileSystem> disk;
        QTemporaryDir home;
        QString folder = home.path();
        if (situation.startsWith("full disk") || situation == "read-only folder") {
            disk = std::make_unique<TinyFileSystem>(64);
            if (!disk->isMounted())
                QSKIP("mounting a small file system needs root");
            folder = disk->path();
        }
        const QString target = situation == "missing folder" ? QDir(folder).filePath("gone/shot.png")
                                                             : QDir(folder).filePath("shot.png");
        const bool hasOld = situation != "new file" && situation != "full disk, no old file"
                            && situation != "missing folder" && situation != "folder at the target name";
        const QString real = home.filePath("real.png");
        if (situation == "link at the target name") {
            QVERIFY(put(real, "old", 0640));
            QVERIFY(QFile::link(real, target));
        } else if (situation == "folder at the target name") {
            QVERIFY(QDir(folder).mkdir("shot.png"));
        } else if (hasOld) {
            QVERIFY(put(target, "old", 0640));
        }
        const QByteArray bytes = newBytes();
        QTemporaryDir sources;
        const QString source = sources.filePath("staged.png");
        // Made as a recorder makes its file: with the umask's permissions.
    QVERIFY(put(source, bytes, 0666 & ~currentUmask()));
        if (disk && situation.startsWith("full disk"))
            QVERIFY(disk->fill());
        if (situation == "read-only folder")
            QVERIFY(disk->setReadOnly(true));
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        UserFileWriter::Result result;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (situation == "file size limit")
                limit = std::make_unique<FileSizeLimit>(4096);
            if (operation == "write")
                result = UserFileWriter::write(target, bytes);
            else if (operation == "copy")
                result = UserFileWriter::copy(source, target);
            else
                result = UserFileWriter::move(source, target);
        }

        QCOMPARE(int(result.failure), failure);
        const QString holder = situation == "link at the target name" ? real : target;
        if (written) {
            QCOMPARE(contents(holder), bytes);
            // A replaced file keeps its mode; a new one has the umask's.
            QCOMPARE(int(modeOf(holder)), hasOld ? 0640 : int(0666 & ~currentUmask()));
        } else if (hasOld) {
            QCOMPARE(contents(holder), QByteArray("old"));
            QCOMPARE(int(modeOf(holder)), 0640);
        } else if (situation != "folder at the target name") {
            QVERIFY(!QFileInfo::exists(target));
        }
        if (situation == "link at the target name")
            QVERIFY(QFileInfo(target).isSymLink());
        // No partial file beside the target.
        QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (written && !before.contains("shot.png"))
            after.removeOne("shot.png");
        QCOMPARE(after, before);
        // A move takes the source only when the target is whole.
        if (operation == "move")
            QCOMPARE(QFileInfo::exists(source), !written);
        else
            QCOMPARE(contents(source), bytes);
        if (disk)
            disk->setReadOnly(false);
    }

    // The quick save's way: whatever holds the name keeps it, a link included (one that leads
    // nowhere too), and the caller learns so; nothing is written through the link.
    void keepingAnExistingName_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("file") << "file";
        QTest::newRow("link to a file") << "link to a file";
        QTest::newRow("dangling link at a quick-save name") << "dangling link";
    }

    void keepingAnExistingName()
    {
        QFETCH(QString, holder);
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        const QString target = home.filePath("shot.png");
        const QString pointed = elsewhere.filePath("outside.png");
        if (holder == "file")
            QVERIFY(put(target, "old"));
        if (holder == "link to a file")
            QVERIFY(put(pointed, "old"));
        if (holder != "file")
            QVERIFY(QFile::link(pointed, target));

        const UserFileWriter::Result kept = UserFileWriter::write(target, "new", UserFileWriter::Existing::Keep);
        QCOMPARE(int(kept.failure), int(Failure::TargetExists));
        if (holder == "file")
            QCOMPARE(contents(target), QByteArray("old"));
        else
            QCOMPARE(QFileInfo(target).symLinkTarget(), pointed);
        QCOMPARE(contents(pointed), holder == "link to a file" ? QByteArray("old") : QByteArray("<none>"));
        QVERIFY(UserFileWriter::write(home.filePath("other.png"), "new", UserFileWriter::Existing::Keep).ok());
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"other.png", "shot.png"}));
    }

    // A pipe, socket or device at the name is never opened (a pipe would wait for a reader for
    // ever): the save fails at once, says why, and the node stays as it was.
    void nodeThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("node");
        for (const char* operation : {"write", "replace kept", "copy", "move"}) {
            for (const char* node : {"pipe", "socket", "device", "link to a pipe"})
                QTest::addRow("%s, %s", operation, node) << QString(operation) << QString(node);
        }
    }

    void nodeThatIsNoFileIsRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QString, node);
        QTemporaryDir home;
        const QString target = home.filePath("shot.png");
        const QString pipe = home.filePath("pipe");
        std::unique_ptr<QLocalServer> socket;
        if (node == "pipe" || node == "link to a pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(node == "pipe" ? target : pipe).constData(), 0600), 0);
        if (node == "link to a pipe")
            QVERIFY(QFile::link(pipe, target));
        if (node == "socket") {
            socket = std::make_unique<QLocalServer>();
            socket->setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(socket->listen(target));
        }
        if (node == "device") {
            // A character device of our own: the null device's numbers.
            struct stat null;
            QCOMPARE(::stat("/dev/null", &null), 0);
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, null.st_rdev) != 0)
                QSKIP("making a device node needs root");
        }
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        const QByteArray bytes = newBytes();
        QTemporaryDir sources;
        const QString source = sources.filePath("staged.png");
        QVERIFY(put(source, bytes));

        UserFileWriter::Result result;
        if (operation == "write")
            result = UserFileWriter::write(target, bytes);
        else if (operation == "replace kept")
            result = UserFileWriter::write(target, bytes, UserFileWriter::Existing::Keep);
        else if (operation == "copy")
            result = UserFileWriter::copy(source, target);
        else
            result = UserFileWriter::move(source, target);

        QCOMPARE(int(result.failure), int(operation == "replace kept" ? Failure::TargetExists : Failure::NotRegularFile));
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(QFileInfo(target).isSymLink(), node == "link to a pipe");
        QCOMPARE(contents(source), bytes);
        const QStringList expected = node == "link to a pipe" ? QStringList{"pipe", "shot.png"} : QStringList{"shot.png"};
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 expected);
    }

    // A copy never waits on a pipe put where its source was.
    void pipeAsSourceIsRefused()
    {
        QTemporaryDir home;
        const QString source = home.filePath("clip.webm");
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        const UserFileWriter::Result result = UserFileWriter::copy(source, home.filePath("copy.webm"));
        QCOMPARE(int(result.failure), int(Failure::SourceUnreadable));
        QVERIFY(!QFileInfo::exists(home.filePath("copy.webm")));
    }

    // A save killed half-way leaves its part-file; the next save into that folder removes it,
    // and only such: not one that a save still writes (locked) or has just written, not another
    // program's file, not another user's, never a link or what it points to.
    void partFileOfAKilledSaveIsRemovedByTheNextSave()
    {
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        const QString folder = home.path();
        const QString target = home.filePath("shot.png");

        // A real save, killed by the kernel half-way through its writes.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            UserFileWriter::write(target, newBytes());
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        const QString killed = left.first();
        QVERIFY(UserFileWriter::isPartFileName(QFile::encodeName(killed)));
        QVERIFY(!QFileInfo::exists(target));

        const auto age = [](const QString& path) {
            const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, AT_SYMLINK_NOFOLLOW) == 0;
        };
        QVERIFY(age(home.filePath(killed)));
        // A save still writing: old, but locked.
        const QString writing = home.filePath(".other.png.lmscreen-part-abc1234");
        QVERIFY(put(writing, "busy"));
        QVERIFY(age(writing));
        QFile busy(writing);
        QVERIFY(busy.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(busy.handle(), LOCK_EX | LOCK_NB), 0);
        // A save that has just closed its part-file and is about to rename it.
        const QString fresh = home.filePath(".third.png.lmscreen-part-def5678");
        QVERIFY(put(fresh, "fresh"));
        // Another program's temporary file of the same shape as ours once was.
        const QString foreign = home.filePath(".shot.png.Xy12Ab");
        QVERIFY(put(foreign, "theirs"));
        QVERIFY(age(foreign));
        // A link named like ours, to a file that must stay.
        const QString pointed = elsewhere.filePath("keep.png");
        QVERIFY(put(pointed, "keep"));
        const QString link = home.filePath(".link.png.lmscreen-part-ghi9012");
        QVERIFY(QFile::link(pointed, link));
        QVERIFY(age(link));
        QStringList kept{QFileInfo(writing).fileName(), QFileInfo(fresh).fileName(), QFileInfo(foreign).fileName(),
                         QFileInfo(link).fileName()};
        // Another user's, where we can make one.
        const QString strangers = home.filePath(".theirs.png.lmscreen-part-jkl3456");
        QVERIFY(put(strangers, "theirs"));
        QVERIFY(age(strangers));
        if (::geteuid() == 0 && ::lchown(QFile::encodeName(strangers).constData(), 65534, 65534) == 0)
            kept << QFileInfo(strangers).fileName();
        else
            QVERIFY(QFile::remove(strangers));

        QVERIFY(UserFileWriter::write(home.filePath("next.png"), "next").ok());

        kept << "next.png";
        kept.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), kept);
        QCOMPARE(contents(pointed), QByteArray("keep"));
        QCOMPARE(contents(writing), QByteArray("busy"));
    }

    // A copy whose source is gone fails as such, and the target stays.
    void unreadableSourceKeepsTheTarget()
    {
        QTemporaryDir home;
        const QString target = home.filePath("clip.webm");
        QVERIFY(put(target, "old"));
        const UserFileWriter::Result result = UserFileWriter::copy(home.filePath("missing.webm"), target);
        QCOMPARE(int(result.failure), int(Failure::SourceUnreadable));
        QCOMPARE(contents(target), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(tst_UserFileWriter)
#include "tst_UserFileWriter.moc"
