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

    // The folder `name` in `parent` (made as needed), made when missing and closed to others in
    // the same way; empty when it is a link, not ours, or cannot be made. For other private
    // folders of the user's cache (downloaded and unpacked updates).
    static QString privateFolder(const QString& parent, const QString& name);

    // Removes the folder `name` in `parent` with everything below it, when it is a real folder
    // owned by this user; a link, a file or another user's folder stays. Links inside are removed
    // as links. True when the folder is gone.
    static bool removeOwnedFolder(const QString& parent, const QString& name);
};
