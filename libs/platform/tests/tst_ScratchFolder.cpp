/*
 * Checks how private folders are made and cleaned up, working on real folders of the file system.
 * Most tests build a situation in temporary folders, call ScratchFolder once or more, then read
 * mode and owner back with lstat or stat instead of relying on the returned value alone. A second
 * temporary folder often stands where a link points, so anything made, changed or deleted through
 * that link shows up there. Slots ending in _data supply the rows for the slot of the same name.
 * Rows that need a folder of another owner run as root and are skipped otherwise.
 */
#include "platform/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a one-byte file at the path. The folder must already be there, since QFile makes no
// folders, and the file is closed when the function returns.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Qt Test runs each private slot as a test of its own, so the temporary folders local to a slot
// are made afresh for every row. The moc include at the end is needed because the Q_OBJECT class
// is declared in a .cpp file.
class tst_ScratchFolder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other tests. Test mode makes QStandardPaths answer with test
    // locations instead of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The scratch folder is this user's alone.
    void folderIsPrivate()
    {
        const QString folder = ScratchFolder::path();
        QVERIFY(!folder.isEmpty());
        QFile::setPermissions(folder, QFile::Permissions(0x7777)); // opened up by someone
        // The second call must find the folder it gave before and tighten it again: the mode goes
        // from 0777 back to 0700 while the path stays the same.
        QCOMPARE(ScratchFolder::path(), folder);
        struct stat info;
        // With lstat a link at this path would be measured itself, not the folder behind it.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0700);
        QCOMPARE(info.st_uid, ::geteuid());
    }

    // A private folder of the cache is made as the scratch folder is: a link put in its place is
    // refused, and the folder it names is left as it was.
    void privateFolderRefusesALinkInItsPlace()
    {
        QTemporaryDir cache;
        QTemporaryDir elsewhere;
        // QTemporaryDir makes its folder 0700, the very mode a private folder gets. Set to 0755
        // first, the folder would show a mode change made through the link.
        QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::Permissions(0x7755)));
        QVERIFY(QFile::link(elsewhere.path(), cache.filePath("updates")));
        QVERIFY(ScratchFolder::privateFolder(cache.path(), "updates").isEmpty());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(elsewhere.path()).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0755);

        // Neither "new" nor "new/parent" exists yet, so the call has to make the missing parents
        // as well.
        const QString made = ScratchFolder::privateFolder(cache.filePath("new/parent"), "updates");
        QCOMPARE(made, cache.filePath("new/parent/updates"));
        QCOMPARE(::lstat(QFile::encodeName(made).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0700);
        // Joined to the cache path, ".." would lead to the folder above it, so it is refused as a
        // name.
        QVERIFY(ScratchFolder::privateFolder(cache.path(), "..").isEmpty());
    }

    // Every folder from the cache down to the private one is checked: a link or another user's
    // folder anywhere on the way is refused with its reason, and nothing is made through it.
    void everyFolderOnTheWayIsChecked_data()
    {
        // The setup is a verb, a space and a path relative to the cache folder. An empty setup
        // prepares nothing.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("refusal");
        QTest::newRow("nothing there yet") << "" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::None);
        QTest::newRow("app folder replaced by a link")
            << "link LMScreen" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::Link);
        QTest::newRow("a link two folders up")
            << "link a" << "a/LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::Link);
        QTest::newRow("private folder replaced by a link")
            << "link LMScreen/opalyn-updates" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::Link);
        // A plain file in the way is expected to give the same refusal as a link.
        QTest::newRow("a file in place of the app folder")
            << "file LMScreen" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::Link);
        QTest::newRow("app folder of another user")
            << "foreign LMScreen" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::NotOurs);
        QTest::newRow("cache folder open to others")
            << "open ." << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::OpenToOthers);
        // Unlike the cache folder in the row before, an open folder of ours below it is no reason
        // to refuse: it is accepted and loses its write bits for others, as the last check of the
        // test shows.
        QTest::newRow("app folder of ours open to others")
            << "open LMScreen" << "LMScreen/opalyn-updates" << int(ScratchFolder::Refusal::None);
    }

    void everyFolderOnTheWayIsChecked()
    {
        QFETCH(QString, setup);
        QFETCH(QString, relative);
        QFETCH(int, refusal);
        QTemporaryDir cache;
        QTemporaryDir elsewhere;
        // Fixes the starting mode at 0700, so the cache folder is open to others only in the row
        // that opens it.
        QVERIFY(QFile::setPermissions(cache.path(), QFile::Permissions(0x7700)));
        const QString what = setup.section(' ', 0, 0);
        // For "open ." this is the cache folder itself, so the chmod below opens the starting
        // point rather than a folder under it.
        const QString where = cache.filePath(setup.section(' ', 1));
        if (what == "link") {
            // A link cannot be made in a missing folder. For "link LMScreen/opalyn-updates" this
            // makes a real LMScreen first, so the link is the last step of the path and not the
            // first.
            QVERIFY(QDir().mkpath(QFileInfo(where).path()));
            QVERIFY(QFile::link(elsewhere.path(), where));
        } else if (what == "file") {
            QVERIFY(touch(where));
        } else if (what == "foreign") {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another owner needs root");
            QVERIFY(QDir().mkpath(where));
            // The test runs as user 0 here, so owner 65534 is a different user.
            QCOMPARE(::chown(QFile::encodeName(where).constData(), 65534, 65534), 0);
        } else if (what == "open") {
            QVERIFY(QDir().mkpath(where));
            QCOMPARE(::chmod(QFile::encodeName(where).constData(), 0777), 0);
        }

        // No row expects CannotMake, so the call has to set the reason itself, on success too.
        ScratchFolder::Refusal why = ScratchFolder::Refusal::CannotMake;
        const QString made = ScratchFolder::privateFolderBelow(cache.path(), relative, &why);
        QCOMPARE(int(why), refusal);
        // An empty path and a reason other than None go together, and only None has no text.
        QCOMPARE(made.isEmpty(), refusal != int(ScratchFolder::Refusal::None));
        QCOMPARE(ScratchFolder::refusalText(why).isEmpty(), refusal == int(ScratchFolder::Refusal::None));
        // Nothing was made in the folder a link names.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (made.isEmpty())
            return;
        QCOMPARE(made, cache.filePath(relative));
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(made).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0700);
        // The folders on the way keep others from writing.
        QCOMPARE(::lstat(QFile::encodeName(cache.filePath("LMScreen")).constData(), &info), 0);
        // 022 is the write bit of group and others. In the row that opened LMScreen to 0777 both
        // bits were set before the call.
        QCOMPARE(int(info.st_mode & 022), 0);
    }

    // What a clean-up finds in a shared folder, and what it may remove: only a real folder of
    // this user goes, with what it holds; whatever a link names stays whole.
    void removesOnlyRealFoldersOfItsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("link to another folder") << "link" << false;
        QTest::newRow("folder of another owner") << "foreign" << false;
        QTest::newRow("plain file") << "file" << false;
        QTest::newRow("real leftover folder") << "leftover" << true;
    }

    void removesOnlyRealFoldersOfItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        // The folder behind the links has a file at the top and one a level down, so a removal
        // that followed a link would be noticed at either depth.
        QVERIFY(QDir(elsewhere.path()).mkpath("sub"));
        QVERIFY(touch(elsewhere.filePath("keep.txt")));
        QVERIFY(touch(elsewhere.filePath("sub/keep.txt")));
        const QString name = "lmscreen-anim-frames-2147480000-AbCdEf";
        const QString entry = shared.filePath(name);
        if (kind == "link") {
            QVERIFY(QFile::link(elsewhere.path(), entry));
        } else if (kind == "file") {
            QVERIFY(touch(entry));
        } else {
            // The nested folder makes the removal go down a level; deleting only the top files
            // would leave the entry standing.
            QVERIFY(QDir(entry).mkpath("nested"));
            QVERIFY(touch(entry + "/frame_00000.jpg"));
            QVERIFY(touch(entry + "/nested/frame_00001.jpg"));
            // A link inside goes as a link; its target stays.
            QVERIFY(QFile::link(elsewhere.path(), entry + "/inner-link"));
            // The foreign folder is filled just like the leftover one, so its owner is the only
            // thing that can get it refused.
            if (kind == "foreign") {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another owner needs root");
                QCOMPARE(::chown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
            }
        }

        QCOMPARE(ScratchFolder::removeOwnedFolder(shared.path(), name), removed);
        // QFileInfo::exists follows links and answers false for a link whose target is gone.
        // Asking isSymLink too counts such a link as still present.
        QCOMPARE(QFileInfo::exists(entry) || QFileInfo(entry).isSymLink(), !removed);
        QVERIFY(QFileInfo::exists(elsewhere.filePath("keep.txt")));
        QVERIFY(QFileInfo::exists(elsewhere.filePath("sub/keep.txt")));
        // The refusal has to come before any deletion: a foreign folder keeps its contents, not
        // just its name.
        if (kind == "foreign")
            QVERIFY(QFileInfo::exists(entry + "/frame_00000.jpg"));
    }

    void refusesNamesOutsideTheFolder_data()
    {
        // "a/b" exists and belongs to this user, so it is refused for its form as a name, not for
        // its owner or absence.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "..";
        QTest::newRow("itself") << ".";
        QTest::newRow("path") << "a/b";
        QTest::newRow("empty") << "";
    }

    void refusesNamesOutsideTheFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir shared;
        QVERIFY(QDir(shared.path()).mkpath("a/b"));
        // Joined to the folder, "." and the empty name would mean the shared folder itself and
        // ".." the one above it. The surviving a/b shows that nothing was emptied on the way to
        // the refusal.
        QVERIFY(!ScratchFolder::removeOwnedFolder(shared.path(), name));
        QVERIFY(QFileInfo::exists(shared.filePath("a/b")));
    }
};

QTEST_GUILESS_MAIN(tst_ScratchFolder)
#include "tst_ScratchFolder.moc"
