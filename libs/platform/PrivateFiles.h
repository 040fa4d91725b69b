#pragma once

#include <QString>
#include <QStringList>

class QFile;

// The one way the program makes, keeps and removes its own files (scratch, previews, downloads,
// notes, unpacked packages): in folders below the user's cache that only this user may write.
//
// - A folder it makes is made 0700, whatever the umask. A folder on the way is accepted when only
//   the user, or the user's own private group (umask 002 with user private groups), may write in
//   it; when another user may, it is refused with the reason.
// - Files are created new (O_EXCL, no link followed, 0600): never opened through something
//   already at that name, never over a file the program did not make.
// - Removals take only real files and folders of this user (no link) at a name inside the
//   folder given, never a path: a name read from a file is checked the same way.
class PrivateFiles
{
public:
    PrivateFiles() = delete;

    // Why a private folder or file was refused.
    enum class Refusal {
        None,
        Link,         // a folder on the way is a link
        NotAFolder,   // a file, or anything else but a folder, stands where a folder on the way should be
        NotOurs,      // a folder on the way belongs to another user
        OpenToOthers, // another user may write in a folder on the way
        CannotMake,   // a folder or file could not be made (disk, permissions)
        InTheWay,     // something the program did not make holds the name of a file it makes
    };

    // The program's own folders below the user's cache.
    enum class Place {
        Scratch,   // recording frames, kept-recording notes, typesetting runs (per program)
        Previews,  // recording preview pictures (per program)
        Downloads, // downloaded update packages, shared by the program and its installer
        Unpack,    // packages unpacked by the installer, one held "run-" folder each
    };
    // The folder of `place`, made when missing and closed to others; empty when refused, with
    // the reason in `why`.
    static QString folder(Place place, Refusal* why = nullptr);
    static QString scratchFolder(Refusal* why = nullptr) { return folder(Place::Scratch, why); }
    // The names an installer run's unpack folder starts with.
    static constexpr const char* kUnpackRunPrefix = "run-";
    // A file written whole before it takes its name is first ".<name>.<6 letters>.part".
    static constexpr const char* kPartSuffix = ".part";
    // A scratch file handed to another program to open (a table for the spreadsheet program)
    // starts with this: it stays while that program may read it, and goes as a leftover at the
    // next start.
    static constexpr const char* kHandOverPrefix = "lm-open-";

    // The folder `name` in `parent` (made as needed), made when missing and closed to others;
    // empty when refused, with the reason in `why`. Every folder from the user's cache folder
    // down to it is checked, not only the last.
    static QString privateFolder(const QString& parent, const QString& name, Refusal* why = nullptr);
    // The same below `root`, which is trusted as far as it is this user's and no other user may
    // write in it: `relative` names the folders below it, separated by "/".
    static QString privateFolderBelow(const QString& root, const QString& relative, Refusal* why = nullptr);
    // The refusal as a message of the language table, by its Chinese text (as the lower layers
    // report); empty for Refusal::None.
    static QString refusalText(Refusal why);

    // A new file `name` in `folder`, opened write-only into `file` (which closes it) and held
    // while open; refused when anything is at that name, a link included. `file` is opened on
    // the new file's descriptor: its fileName() is empty.
    static bool createFile(QFile& file, const QString& folder, const QString& name, Refusal* why = nullptr);
    // The same under a fresh name: `prefix`, six random letters or digits, `suffix`. The new
    // file's path, or empty when refused (`file` is opened on its descriptor, without a name).
    static QString createUniqueFile(QFile& file, const QString& folder, const QString& prefix, const QString& suffix,
                                    Refusal* why = nullptr);
    // Writes `bytes` into the new file `name` of `folder`, every write and the flush to disk
    // checked; nothing stays when it fails.
    static bool writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes,
                             Refusal* why = nullptr);
    // The same under a fresh name (as createUniqueFile); the new file's path, or empty.
    static QString writeUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                                   const QByteArray& bytes, Refusal* why = nullptr);
    // A new folder `prefix` + six random letters or digits in `folder`, 0700; its path, or empty.
    static QString createUniqueFolder(const QString& folder, const QString& prefix, Refusal* why = nullptr);
    // The same, held by this process (see hold) from before it appears under its name, so
    // that no clean-up ever finds it unheld; the hold's descriptor in `hold`.
    static QString createHeldFolder(const QString& folder, const QString& prefix, int* hold, Refusal* why = nullptr);
    // Takes over the folder `name` of `folder` that an earlier run left: a real folder of this
    // user that only the user may enter and that no running process holds. Held by this process
    // (descriptor in `hold`) and renamed to `prefix` + six random letters or digits; its new
    // path, or empty when refused (a link, another user's, held, open to others).
    static QString takeOverFolder(const QString& folder, const QString& name, const QString& prefix, int* hold,
                                  Refusal* why = nullptr);
    // Renames the file `from` of `folder` to `to` in the same folder. Something at `to` is
    // replaced only when it is a regular file of this user (an earlier run's); a link or anything
    // else there refuses with InTheWay and both stay.
    static bool renameOwnedFile(const QString& folder, const QString& from, const QString& to, Refusal* why = nullptr);

    enum class Kind { File, Folder };
    // Whether `name` in `folder` is a real entry of this user of that kind (no link).
    static bool isOwned(const QString& folder, const QString& name, Kind kind);
    // The names in `folder` matching one of `patterns` (wildcards) that are real entries of this
    // user of that kind; links, other users' entries and other kinds are left out.
    static QStringList ownedEntries(const QString& folder, const QStringList& patterns, Kind kind);

    // Removes the file `name` of `folder` when it is a regular file of this user; a link,
    // a folder or another user's file stays. True when it is gone.
    static bool removeOwnedFile(const QString& folder, const QString& name);
    // Removes the folder `name` in `parent` with everything below it, when it is a real folder
    // owned by this user; a link, a file or another user's folder stays. Links inside are removed
    // as links. True when the folder is gone.
    static bool removeOwnedFolder(const QString& parent, const QString& name);

    // Marks the folder or file as in use by this process until the descriptor returned is closed
    // (a lock the system drops when the process ends, a kill included); -1 when it cannot be
    // held. A file made by createFile is held while it stays open.
    static int hold(const QString& path);
    // Removes the entries of `parent` matching `patterns` that are ours, of that kind, and that
    // no running process holds: what a killed run left behind. The number removed.
    static int removeUnheld(const QString& parent, const QStringList& patterns, Kind kind);
    // What killed runs left in the folder of `place`: unpack folders and part-files that no
    // running process holds, and in the scratch folder the files handed over to other programs
    // by earlier runs. The number removed.
    static int removeLeftovers(Place place);
};
