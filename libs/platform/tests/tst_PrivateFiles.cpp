/*
 * Exercises making, renaming, holding and removing files and folders that must be the current
 * user's alone, even when a link, another user's file or a folder open to all sits at the name.
 * Most tests build a temporary folder, plant an obstacle, call PrivateFiles, then compare the
 * result and the Refusal reason and ask PlantedFiles::changes() whether the planted thing is as it
 * was. Several run under umask 002 and 077, because the mode of a new entry would otherwise depend
 * on it. Rows that need another owner are skipped when the process can't give files away.
 */
#include "platform/PrivateFiles.h"

#include "support/PlantedFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only if the one byte was accepted too; the file closes when the QFile goes out of scope.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// lstat reads a link's own mode, not its target's. The mask keeps setuid, setgid and sticky, so a
// comparison with 0700 fails if one of them is set. A path that can't be read gives -1, which no
// real mode equals.
int modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The umask of a row while it runs.
class ScopedUmask
{
public:
    // umask() sets the new mask and returns the old one in one call. The mask belongs to the whole
    // process, so it must be put back even when a failing QVERIFY returns early; the destructor
    // sees to that.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// A group other users belong to ("users" on Debian).
constexpr gid_t kSharedGroup = 100;

} // namespace

class tst_PrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    // Sends the standard locations to Qt's test folders before a test asks for one, so the user's
    // real cache is not used.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The scratch folder is this user's alone.
    void folderIsPrivate()
    {
        const QString folder = PrivateFiles::scratchFolder();
        QVERIFY(!folder.isEmpty());
        // Qt's flags take one hex digit each for owner, user, group and other, so 0x7777 is 0777
        // on disk. The next call must return the same folder and also bring it back to 0700.
        QFile::setPermissions(folder, QFile::Permissions(0x7777)); // opened up by someone
        QCOMPARE(PrivateFiles::scratchFolder(), folder);
        struct stat info;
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
        // 0x7755 is 0755 on disk, a mode that differs from the 0700 a private folder gets. Had the
        // call followed the link and tightened the target, the comparison below would show it.
        QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::Permissions(0x7755)));
        QVERIFY(QFile::link(elsewhere.path(), cache.filePath("updates")));
        QVERIFY(PrivateFiles::privateFolder(cache.path(), "updates").isEmpty());
        QCOMPARE(modeOf(elsewhere.path() + "/."), 0755);

        // Neither new nor parent exists, so the call has to make the folders above the private one
        // as well.
        const QString made = PrivateFiles::privateFolder(cache.filePath("new/parent"), "updates");
        QCOMPARE(made, cache.filePath("new/parent/updates"));
        QCOMPARE(modeOf(made), 0700);
        // The name must be one entry inside the parent; .. would lead out of the cache.
        QVERIFY(PrivateFiles::privateFolder(cache.path(), "..").isEmpty());
    }

    // Every folder from the cache down to the private one is checked: a link, another user's
    // folder or one other users may write in anywhere on the way is refused with its reason, and
    // nothing is made through it. Folders the program makes are 0700 whatever the umask; the
    // user's own private group (umask 002) is no other user.
    void everyFolderOnTheWayIsChecked_data()
    {
        // A setup is a verb, a space and a place relative to the cache folder: "link a" puts a
        // link at cache/a, and "open ." opens the cache folder itself. An empty setup plants
        // nothing.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("refusal");
        const int none = int(PrivateFiles::Refusal::None);
        const int link = int(PrivateFiles::Refusal::Link);
        const int open = int(PrivateFiles::Refusal::OpenToOthers);
        for (const int mask : {002, 077}) {
            // No column carries the mask. The tag ends in it as three octal digits, and the test
            // reads it back from there, so the wording of the tag's end matters.
            const auto row = [mask](const char* name) -> QTestData& {
                return QTest::addRow("%s, umask %03o", name, mask);
            };
            row("nothing there yet") << "" << "LMScreen/opalyn-updates" << none;
            row("cache folder missing") << "missing ." << "LMScreen/opalyn-updates" << none;
            row("app folder replaced by a link") << "link LMScreen" << "LMScreen/opalyn-updates" << link;
            row("a link two folders up") << "link a" << "a/LMScreen/opalyn-updates" << link;
            row("private folder replaced by a link")
                << "link LMScreen/opalyn-updates" << "LMScreen/opalyn-updates" << link;
            row("a file in place of the app folder")
                << "file LMScreen" << "LMScreen/opalyn-updates" << int(PrivateFiles::Refusal::NotAFolder);
            row("a file in place of the private folder")
                << "file LMScreen/opalyn-updates" << "LMScreen/opalyn-updates" << int(PrivateFiles::Refusal::NotAFolder);
            row("app folder of another user")
                << "foreign LMScreen" << "LMScreen/opalyn-updates" << int(PrivateFiles::Refusal::NotOurs);
            row("cache folder open to others") << "open ." << "LMScreen/opalyn-updates" << open;
            row("app folder of ours open to others") << "open LMScreen" << "LMScreen/opalyn-updates" << open;
            // The mode is 0775 here and in the shared-group rows below, yet only those are
            // refused: the group decides, not the write bit alone.
            row("cache folder 0775, the user's private group") << "private-group ." << "LMScreen/opalyn-updates"
                                                                 << none;
            row("app folder 0775, the user's private group")
                << "private-group LMScreen" << "LMScreen/opalyn-updates" << none;
            row("cache folder 0775, a shared group") << "shared-group ." << "LMScreen/opalyn-updates" << open;
            row("app folder 0775, a shared group") << "shared-group LMScreen" << "LMScreen/opalyn-updates" << open;
        }
    }

    void everyFolderOnTheWayIsChecked()
    {
        QFETCH(QString, setup);
        QFETCH(QString, relative);
        QFETCH(int, refusal);
        // Set before a folder is made, so the mkpath calls of the setup run under the row's mask
        // as well.
        const ScopedUmask rowUmask{mode_t(QByteArray(QTest::currentDataTag()).endsWith("002") ? 002 : 077)};
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        // One level below the temporary folder, so that the "missing" row can leave the cache
        // folder itself out.
        const QString cache = home.filePath("cache");
        const QString what = setup.section(' ', 0, 0);
        // The place follows the first space. cleanPath turns cache/. into cache, so that where can
        // be compared with other paths; an empty setup also ends up at the cache folder.
        const QString where = QDir::cleanPath(QDir(cache).filePath(setup.section(' ', 1)));
        if (what != "missing")
            QVERIFY(QDir().mkpath(cache));
        // Under umask 002 mkpath would leave the folder group-writable, so its mode is fixed at
        // 0700 and only the row's own setup can open it. The call fails in the "missing" row,
        // where there is no folder to set.
        QVERIFY(QFile::setPermissions(cache, QFile::Permissions(0x7700)) || what == "missing");
        const QByteArray place = QFile::encodeName(where);
        if (what == "link") {
            // The folders above the place must be real: for "link LMScreen/opalyn-updates",
            // LMScreen is a plain folder and only the last step is a link.
            QVERIFY(QDir().mkpath(QFileInfo(where).path()));
            QVERIFY(QFile::link(elsewhere.path(), where));
        } else if (what == "file") {
            QVERIFY(QDir().mkpath(QFileInfo(where).path()));
            QVERIFY(touch(where));
        } else if (what == "foreign") {
            if (!PlantedFiles::canPlantOtherUsersFiles())
                QSKIP("giving a folder to another owner needs root");
            QVERIFY(QDir().mkpath(where));
            QCOMPARE(::chown(place.constData(), PlantedFiles::kOtherUser, PlantedFiles::kOtherUser), 0);
        } else if (what == "open") {
            QVERIFY(QDir().mkpath(where));
            // chmod ignores the umask. A folder made with mode 0777 would lose the mask's bits and
            // end as 0775 or 0700.
            QCOMPARE(::chmod(place.constData(), 0777), 0);
        } else if (what == "private-group" || what == "shared-group") {
            QVERIFY(QDir().mkpath(where));
            QCOMPARE(::chmod(place.constData(), 0775), 0);
            if (what == "shared-group") {
                if (!PlantedFiles::canPlantOtherUsersFiles())
                    QSKIP("giving a folder to another group needs root");
                // Only the group changes; owner and mode stay as in the private-group rows.
                QCOMPARE(::chown(place.constData(), ::geteuid(), kSharedGroup), 0);
            }
        }
        // Read after the setup and before the call, so a later difference can come only from the
        // call. Where the place is a link, this is the mode of the link itself.
        const int modeBefore = modeOf(where);

        // No row expects CannotMake, so the comparison also proves that the call writes its
        // reason, None on success included.
        PrivateFiles::Refusal why = PrivateFiles::Refusal::CannotMake;
        const QString made = PrivateFiles::privateFolderBelow(cache, relative, &why);
        QCOMPARE(int(why), refusal);
        // Path, reason and text must agree: None comes with a path and an empty text, every other
        // reason with an empty path and a text to show.
        QCOMPARE(made.isEmpty(), refusal != int(PrivateFiles::Refusal::None));
        QCOMPARE(PrivateFiles::refusalText(why).isEmpty(), refusal == int(PrivateFiles::Refusal::None));
        // Nothing was made in the folder a link names.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // A folder on the way that was there already keeps its rights.
        if (what != "missing" && where != made)
            QCOMPARE(modeOf(where), modeBefore);
        // A refused row ends here; the checks below are about a folder that was made.
        if (made.isEmpty())
            return;
        QCOMPARE(made, QDir(cache).filePath(relative));
        QCOMPARE(modeOf(made), 0700);
        // In these rows the call makes LMScreen on its way down, so it must be 0700 as well, even
        // under umask 002, where a plain mkdir would give 0775. In the "missing" row the same
        // holds for the cache folder.
        if (what == "missing" || what.isEmpty())
            QCOMPARE(modeOf(QDir(cache).filePath("LMScreen")), 0700);
        if (what == "missing")
            QCOMPARE(modeOf(cache), 0700);
    }

    // A file the program makes is new: whatever is planted at its name stays as it is, and the
    // user's files behind it are untouched. A file that is made is the user's alone.
    void filesAreMadeNew_data()
    {
        // An int and not a PlantedFiles::Kind, because -1 has to fit beside the kinds.
        QTest::addColumn<int>("kind"); // -1: nothing planted
        QTest::addColumn<int>("mask");
        for (const int mask : {002, 077}) {
            QTest::addRow("nothing there, umask %03o", mask) << -1 << mask;
            // The rows come from kinds(), so a kind added there is tested here without a change.
            for (const PlantedFiles::Kind kind : PlantedFiles::kinds())
                QTest::addRow("%s, umask %03o", qPrintable(PlantedFiles::name(kind)), mask) << int(kind) << mask;
        }
    }

    void filesAreMadeNew()
    {
        QFETCH(int, kind);
        QFETCH(int, mask);
        const ScopedUmask rowUmask{mode_t(mask)};
        QTemporaryDir cache;
        // Made before the planting: the folder itself is private, and only the name inside it is
        // contested.
        const QString folder = PrivateFiles::privateFolderBelow(cache.path(), "LMScreen/scratch");
        QVERIFY(!folder.isEmpty());
        PlantedFiles planted;
        const QString name = "package.bin";
        // The obstacle goes to exactly the name that is written next. A failed planting skips the
        // row, since without the obstacle the write would rightly succeed.
        if (kind >= 0 && !planted.plant(PlantedFiles::Kind(kind), QDir(folder).filePath(name)))
            QSKIP("planting a file of another user needs root");

        PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
        const bool written = PrivateFiles::writeNewFile(folder, name, "new bytes", &why);
        // Success is expected only where nothing was planted.
        QCOMPARE(written, kind < 0);
        // changes() is empty while the planted things are as they were; otherwise its text is the
        // failure message.
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        if (!written) {
            QCOMPARE(int(why), int(PrivateFiles::Refusal::InTheWay));
            QVERIFY(!PrivateFiles::refusalText(why).isEmpty());
            // Opened as a file, it is refused the same way.
            QFile file;
            // The second way to make a file must refuse too, and leave the QFile closed so that a
            // caller can't write through it.
            QVERIFY(!PrivateFiles::createFile(file, folder, name));
            QVERIFY(!file.isOpen());
            QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
            return;
        }
        // Holds under both masks. A plain create with mode 0666 would give 0664 under umask 002.
        QCOMPARE(modeOf(QDir(folder).filePath(name)), 0600);
        QFile back(QDir(folder).filePath(name));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("new bytes"));
        // A second file of that name is refused: the first is never written over.
        QVERIFY(!PrivateFiles::writeNewFile(folder, name, "other"));
    }

    void uniqueNamesAreFresh()
    {
        QTemporaryDir cache;
        const QString folder = PrivateFiles::privateFolderBelow(cache.path(), "scratch");
        // Both files stay open together with the same prefix and suffix, so only the part between
        // can tell their names apart.
        QFile first;
        QFile second;
        const QString firstPath = PrivateFiles::createUniqueFile(first, folder, "kept-", ".note");
        const QString secondPath = PrivateFiles::createUniqueFile(second, folder, "kept-", ".note");
        QVERIFY(!firstPath.isEmpty() && !secondPath.isEmpty());
        QVERIFY(firstPath != secondPath);
        QCOMPARE(QFileInfo(firstPath).path(), folder);
        QVERIFY(QFileInfo(firstPath).fileName().startsWith("kept-"));
        QVERIFY(firstPath.endsWith(".note"));
        // The QFile comes back open for writing. It is closed before the size is read, because
        // QFile may still hold the three bytes in its buffer.
        QCOMPARE(first.write("abc"), 3);
        first.close();
        QCOMPARE(QFileInfo(firstPath).size(), 3);
        QCOMPARE(modeOf(firstPath), 0600);

        const QString frames = PrivateFiles::createUniqueFolder(folder, "frames-");
        QVERIFY(QFileInfo(frames).fileName().startsWith("frames-"));
        QCOMPARE(modeOf(frames), 0700);
        // A slash would turn the prefix into a path, so nothing is made and the result is empty.
        QVERIFY(PrivateFiles::createUniqueFolder(folder, "a/b").isEmpty());
    }

    // A finished download takes its name from its part-file; only an earlier file of ours at that
    // name is replaced, never a link or another user's file.
    void renameReplacesOnlyOwnFiles_data()
    {
        QTest::addColumn<int>("kind"); // -1: an earlier file of ours, -2: nothing
        QTest::addColumn<bool>("renamed");
        QTest::newRow("nothing there") << -2 << true;
        QTest::newRow("an earlier file of ours") << -1 << true;
        for (const PlantedFiles::Kind kind : PlantedFiles::kinds())
            QTest::newRow(qPrintable(PlantedFiles::name(kind))) << int(kind) << false;
    }

    void renameReplacesOnlyOwnFiles()
    {
        QFETCH(int, kind);
        QFETCH(bool, renamed);
        QTemporaryDir cache;
        const QString folder = PrivateFiles::privateFolderBelow(cache.path(), "updates");
        PlantedFiles planted;
        // The old text differs from the new one, so reading "package" at the end proves a
        // replacement and not a file left alone.
        if (kind == -1)
            QVERIFY(PrivateFiles::writeNewFile(folder, "setup", "old"));
        else if (kind >= 0 && !planted.plant(PlantedFiles::Kind(kind), QDir(folder).filePath("setup")))
            QSKIP("planting a file of another user needs root");
        // The part-file is an ordinary file of this user in each row; only what sits at the target
        // name varies.
        QVERIFY(PrivateFiles::writeNewFile(folder, "setup.part", "package"));

        PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
        QCOMPARE(PrivateFiles::renameOwnedFile(folder, "setup.part", "setup", &why), renamed);
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        // The part-file goes exactly when the rename succeeds. After a refusal it is still there,
        // so a finished download isn't lost.
        QCOMPARE(QFileInfo::exists(QDir(folder).filePath("setup.part")), !renamed);
        if (renamed) {
            QFile back(QDir(folder).filePath("setup"));
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), QByteArray("package"));
        } else {
            QCOMPARE(int(why), int(PrivateFiles::Refusal::InTheWay));
        }
    }

    // What a clean-up finds, and what it may remove: only a real file or folder of this user
    // goes; whatever a link names stays whole.
    void removesOnlyWhatIsItsOwn_data()
    {
        // The same entry is asked for once as a folder and once as a file; folder says which, and
        // removed tells whether it should go.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("removed");
        for (const bool folder : {true, false}) {
            const char* what = folder ? "folder" : "file";
            QTest::addRow("%s: link to the user's folder", what) << "link" << folder << false;
            QTest::addRow("%s: another user's", what) << "foreign" << folder << false;
            // A folder is planted for both rows. Asked for as a folder it is this user's and goes,
            // although others may write in it; asked for as a file it is of the wrong kind and
            // stays.
            QTest::addRow("%s: open to others", what) << "open" << folder << folder;
            QTest::addRow("%s: real leftover", what) << "leftover" << folder << true;
        }
        QTest::newRow("folder: a file of that name") << "file" << true << false;
    }

    void removesOnlyWhatIsItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, folder);
        QFETCH(bool, removed);
        QTemporaryDir shared;
        PlantedFiles planted;
        // Has to match the pattern given to ownedEntries below, or the rows that expect 0 would
        // pass merely because the name was not found.
        const QString name = "lmscreen-anim-frames-2147480000-AbCdEf";
        const QString entry = shared.filePath(name);
        if (kind == "link") {
            QVERIFY(planted.plant(PlantedFiles::Kind::LinkToUserFolder, entry));
        } else if (kind == "open") {
            QVERIFY(planted.plant(PlantedFiles::Kind::FolderOpenToOthers, entry));
        } else if (kind == "file" || (kind == "leftover" && !folder)) {
            QVERIFY(touch(entry));
        } else if (kind == "foreign" && !folder) {
            if (!planted.plant(PlantedFiles::Kind::OtherUsersFile, entry))
                QSKIP("planting a file of another user needs root");
        } else {
            // Reached for the folder rows of "leftover" and "foreign". The nested folder makes
            // removal go down more than one level.
            QVERIFY(QDir(entry).mkpath("nested"));
            QVERIFY(touch(entry + "/frame_00000.jpg"));
            QVERIFY(touch(entry + "/nested/frame_00001.jpg"));
            // A link inside goes as a link; its target stays.
            QVERIFY(planted.plant(PlantedFiles::Kind::LinkToUserFolder, entry + "/inner-link"));
            if (kind == "foreign") {
                if (!PlantedFiles::canPlantOtherUsersFiles())
                    QSKIP("giving a folder to another owner needs root");
                // Only the top folder changes owner. What lies in it stays this user's, so the
                // refusal has to come from the folder itself.
                QCOMPARE(::chown(QFile::encodeName(entry).constData(), PlantedFiles::kOtherUser,
                                 PlantedFiles::kOtherUser),
                         0);
            }
        }
        const PrivateFiles::Kind asKind = folder ? PrivateFiles::Kind::Folder : PrivateFiles::Kind::File;
        // The question, the listing and the removal must give the same answer, and the first two
        // are asked while the entry is still there.
        QCOMPARE(PrivateFiles::isOwned(shared.path(), name, asKind), removed);
        QCOMPARE(PrivateFiles::ownedEntries(shared.path(), {"lmscreen-anim-frames-*"}, asKind).size(), removed ? 1 : 0);

        QCOMPARE(folder ? PrivateFiles::removeOwnedFolder(shared.path(), name)
                        : PrivateFiles::removeOwnedFile(shared.path(), name),
                 removed);
        // exists() follows links and is false for one whose target is gone, so isSymLink() is
        // asked too: a link that was left alone counts as still there.
        QCOMPARE(QFileInfo::exists(entry) || QFileInfo(entry).isSymLink(), !removed);
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        if (kind == "foreign" && folder)
            QVERIFY(QFileInfo::exists(entry + "/frame_00000.jpg"));
    }

    void refusesNamesOutsideTheFolder_data()
    {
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
        // a/b really exists, so the "path" row can't be refused merely for want of a folder.
        QVERIFY(QDir(shared.path()).mkpath("a/b"));
        QVERIFY(touch(shared.filePath("a/b/file")));
        QVERIFY(!PrivateFiles::removeOwnedFolder(shared.path(), name));
        // For a file the name is lengthened to a path, as .. becomes ../b/file; the empty name
        // stays empty.
        QVERIFY(!PrivateFiles::removeOwnedFile(shared.path(), name.isEmpty() ? name : name + "/b/file"));
        QVERIFY(!PrivateFiles::writeNewFile(shared.path(), name, "x"));
        QVERIFY(QFileInfo::exists(shared.filePath("a/b/file")));
    }

    // An earlier run's folder is taken over only when it is a real private folder of this user
    // that no running process holds; whatever was planted in its place stays as it was.
    void takeOverRefusesWhatIsNotALeftover_data()
    {
        QTest::addColumn<int>("kind"); // -1: an earlier run's folder, -2: one a running process holds
        QTest::addColumn<int>("mask");
        // The planted kinds have different reasons, so refusing on the wrong ground fails the row
        // as well.
        QTest::addColumn<int>("refusal");
        for (const int mask : {002, 077}) {
            QTest::addRow("earlier run's folder, umask %03o", mask) << -1 << mask << int(PrivateFiles::Refusal::None);
            QTest::addRow("held by a running process, umask %03o", mask)
                << -2 << mask << int(PrivateFiles::Refusal::InTheWay);
            QTest::addRow("link to user folder, umask %03o", mask)
                << int(PlantedFiles::Kind::LinkToUserFolder) << mask << int(PrivateFiles::Refusal::Link);
            QTest::addRow("other user's file, umask %03o", mask)
                << int(PlantedFiles::Kind::OtherUsersFile) << mask << int(PrivateFiles::Refusal::NotAFolder);
            QTest::addRow("folder open to others, umask %03o", mask)
                << int(PlantedFiles::Kind::FolderOpenToOthers) << mask << int(PrivateFiles::Refusal::OpenToOthers);
        }
    }

    void takeOverRefusesWhatIsNotALeftover()
    {
        QFETCH(int, kind);
        QFETCH(int, mask);
        QFETCH(int, refusal);
        const ScopedUmask rowUmask{mode_t(mask)};
        QTemporaryDir cache;
        const QString parent = PrivateFiles::privateFolderBelow(cache.path(), "scratch");
        QVERIFY(!parent.isEmpty());
        const QString earlier = QDir(parent).filePath("frames-1-gif10-abcdef");
        PlantedFiles planted;
        QProcess holder;
        if (kind >= 0) {
            if (!planted.plant(PlantedFiles::Kind(kind), earlier))
                QSKIP("planting a file of another user needs root");
        } else {
            // Made by the same code as a real run's folder, so it is 0700 under either mask. The
            // file in it shows later that the contents move along.
            QVERIFY(!PrivateFiles::privateFolder(parent, QFileInfo(earlier).fileName()).isEmpty());
            QVERIFY(touch(earlier + "/frame_00000.jpg"));
        }
        if (kind == -2) {
            // flock locks the folder and runs cat, which waits for input that never comes. With -o
            // the child closes its copy of the lock before it becomes cat, so the lock then rests
            // with flock alone and ends when flock is killed.
            holder.start("flock", {"-o", earlier, "cat"}); // cat ends with its input
            QVERIFY(holder.waitForStarted());
            // waitForStarted() tells only that flock runs, not that it has the lock, so this tries
            // until hold() fails. A hold that succeeds is closed at once, because keeping it would
            // shut flock out.
            QTRY_VERIFY([&earlier] {
                const int fd = PrivateFiles::hold(earlier);
                if (fd >= 0)
                    ::close(fd);
                return fd < 0;
            }());
        }

        // Starts at -1, the value it must still have after a refusal, so that a caller has nothing
        // to close.
        int hold = -1;
        PrivateFiles::Refusal why = PrivateFiles::Refusal::CannotMake;
        const QString taken = PrivateFiles::takeOverFolder(parent, QFileInfo(earlier).fileName(), "frames-2-gif10-",
                                                           &hold, &why);
        QCOMPARE(int(why), refusal);
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        // The holder was needed only during the attempt. waitForFinished() collects it before the
        // row returns.
        if (kind == -2) {
            ::kill(pid_t(holder.processId()), SIGKILL);
            QVERIFY(holder.waitForFinished());
        }
        if (refusal != int(PrivateFiles::Refusal::None)) {
            QVERIFY(taken.isEmpty());
            QCOMPARE(hold, -1);
            QVERIFY(QFileInfo::exists(earlier) || QFileInfo(earlier).isSymLink());
            return;
        }
        // Moved whole under the new name, and held: no other clean-up takes it now.
        QVERIFY(QFileInfo(taken).fileName().startsWith("frames-2-gif10-"));
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(taken + "/frame_00000.jpg"));
        QCOMPARE(modeOf(taken), 0700);
        QVERIFY(hold >= 0);
        // The hold counts even against the process that has it, since it goes with the open
        // descriptor. So the clean-up removes 0 now and exactly 1 once the descriptor is closed.
        QCOMPARE(PrivateFiles::removeUnheld(parent, {"frames-*"}, PrivateFiles::Kind::Folder), 0);
        ::close(hold);
        QCOMPARE(PrivateFiles::removeUnheld(parent, {"frames-*"}, PrivateFiles::Kind::Folder), 1);
    }

    // What a running process holds stays; what a killed one left goes at the next clean-up
    // (a folder with what it holds), and nothing planted beside it is touched.
    void cleanUpSparesHeldEntries_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("unpack folders") << true;
        QTest::newRow("part-files") << false;
    }

    void cleanUpSparesHeldEntries()
    {
        QFETCH(bool, folders);
        QTemporaryDir cache;
        const QString parent = PrivateFiles::privateFolderBelow(cache.path(), "setup-payload");
        const PrivateFiles::Kind kind = folders ? PrivateFiles::Kind::Folder : PrivateFiles::Kind::File;
        // The file pattern begins with a dot, so the clean-up has to see hidden entries too.
        const QStringList pattern{folders ? "run-*" : ".*.part"};
        // One of this process, held while it is used.
        int hold = -1;
        QFile file;
        QString ours;
        if (folders) {
            // For a folder the hold is a separate descriptor, which must stay open for as long as
            // the folder is in use.
            ours = PrivateFiles::createHeldFolder(parent, "run-", &hold);
            QVERIFY(hold >= 0);
            QCOMPARE(modeOf(ours), 0700);
            QVERIFY(touch(ours + "/payload.bin"));
        } else {
            // For a part-file the open QFile is itself the hold; there is no second descriptor,
            // and closing the file lets it go.
            ours = PrivateFiles::createUniqueFile(file, parent, ".setup.", ".part");
            QVERIFY(!ours.isEmpty());
        }
        // Unheld: what a killed run left.
        const auto leftover = [&]() {
            if (folders) {
                const QString made = PrivateFiles::createUniqueFolder(parent, "run-");
                return touch(made + "/payload.bin") ? made : QString();
            }
            // Goes out of scope on return, which closes the file and drops its hold, so the path
            // that comes back is unheld.
            QFile unheld;
            return PrivateFiles::createUniqueFile(unheld, parent, ".setup.", ".part");
        };
        // Another process's, held until that process is killed.
        const QString other = leftover();
        QVERIFY(!other.isEmpty());
        QProcess holder;
        holder.start("flock", {"-o", other, "cat"}); // cat ends with its input
        QVERIFY(holder.waitForStarted());
        // Tries to take the hold itself: failure means that another has it. Success is undone at
        // once, so that asking doesn't change the answer.
        const auto heldElsewhere = [&other] {
            const int fd = PrivateFiles::hold(other);
            if (fd >= 0)
                ::close(fd);
            return fd < 0;
        };
        // The lock must be in place before the first clean-up, or that would remove this entry as
        // well.
        QTRY_VERIFY(heldElsewhere());

        PlantedFiles planted;
        // Both planted names match the pattern, so it is the check of each entry that spares them,
        // not the name filter.
        const QString link = QDir(parent).filePath(folders ? "run-link" : ".link.part");
        QVERIFY(planted.plant(PlantedFiles::Kind::LinkToUserFolder, link));
        // The result is left unchecked on purpose: where another user's file can't be planted, the
        // rest of the test still runs.
        planted.plant(PlantedFiles::Kind::OtherUsersFile, QDir(parent).filePath(folders ? "run-foreign" : ".foreign.part"));
        const QString stale = leftover();
        QVERIFY(!stale.isEmpty());

        // Ours and other are held, the link and the other user's file are not this user's own
        // entries, so of all that match only stale goes: 1.
        QCOMPARE(PrivateFiles::removeUnheld(parent, pattern, kind), 1);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(ours));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        // flock's child shares the lock until it has closed its copy and become cat: on a loaded
        // machine that can come after flock itself is gone.
        QTRY_VERIFY(!heldElsewhere());
        // With its holder gone, other is now a leftover like stale was, while ours is still held:
        // 1 again.
        QCOMPARE(PrivateFiles::removeUnheld(parent, pattern, kind), 1);
        QVERIFY(!QFileInfo::exists(other));
        QVERIFY(QFileInfo::exists(ours));
        // Lets go of our own entry in the way it was held, which leaves it to the third clean-up.
        if (folders)
            ::close(hold);
        else
            file.close();
        QCOMPARE(PrivateFiles::removeUnheld(parent, pattern, kind), 1);
        QVERIFY(!QFileInfo::exists(ours));
        // The link matched the pattern in all three passes and is still a link.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
    }
};

QTEST_GUILESS_MAIN(tst_PrivateFiles)
#include "tst_PrivateFiles.moc"
