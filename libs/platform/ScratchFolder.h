#pragma once

#include <QString>

// Where the program keeps its scratch files (recording frames, typesetting runs): a folder below
// the user's cache folder that only this user may enter (0700), so no other user can plant a
// file or a link in it. Clean-ups remove only real folders this user owns and never follow a link.
class ScratchFolder
{
public:
    ScratchFolder() = delete;

    // The folder, made when missing and closed to others; empty when it is a link, not ours, or
    // cannot be made.
    static QString path();

    // Why a private folder was refused.
    enum class Refusal {
        None,
        Link,         // a folder on the way is a link (or no folder at all)
        NotOurs,      // a folder on the way belongs to another user
        OpenToOthers, // the user's cache folder lets other users write in it
        CannotMake,   // a folder could not be made or closed (disk, permissions)
    };

    // The folder `name` in `parent` (made as needed), made when missing and closed to others in
    // the same way; empty when refused, with the reason in `why`. For other private folders of
    // the user's cache (downloaded and unpacked updates). Every folder from the user's cache
    // folder down to it is checked, not only the last: a link or another user's folder anywhere
    // on the way is refused, a folder of ours that others may write in is closed to them.
    static QString privateFolder(const QString& parent, const QString& name, Refusal* why = nullptr);
    // The same below `root`, which is trusted as far as it is this user's and closed to others:
    // `relative` names the folders below it, separated by "/".
    static QString privateFolderBelow(const QString& root, const QString& relative, Refusal* why = nullptr);
    // The refusal as a message of the language table, by its Chinese text (as the lower layers
    // report); empty for Refusal::None.
    static QString refusalText(Refusal why);

    // Removes the folder `name` in `parent` with everything below it, when it is a real folder
    // owned by this user; a link, a file or another user's folder stays. Links inside are removed
    // as links. True when the folder is gone.
    static bool removeOwnedFolder(const QString& parent, const QString& name);
};
