#include "platform/UserFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/TinyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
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
                                        : situation == "read-only folder"      ? Failure::PermissionDenied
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

    // The quick save's way: a file already at the name stays as it was, and the caller learns so.
    void keepingAnExistingFile()
    {
        QTemporaryDir home;
        const QString target = home.filePath("shot.png");
        QVERIFY(put(target, "old"));
        const UserFileWriter::Result kept = UserFileWriter::write(target, "new", UserFileWriter::Existing::Keep);
        QCOMPARE(int(kept.failure), int(Failure::TargetExists));
        QCOMPARE(contents(target), QByteArray("old"));
        QVERIFY(UserFileWriter::write(home.filePath("other.png"), "new", UserFileWriter::Existing::Keep).ok());
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"other.png", "shot.png"}));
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
