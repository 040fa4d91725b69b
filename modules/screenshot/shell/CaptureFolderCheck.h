#pragma once

#include <QString>

// Whether a capture folder can take files, and if not, why: the settings page refuses such a
// folder, and a save that had to go elsewhere says why. Nothing here is logged.
class CaptureFolderCheck
{
public:
    enum class Cause {
        None,             // usable
        Missing,          // does not exist, but could be made
        NotAFolder,       // `where` is a file: the folder itself or one above it
        PermissionDenied, // `where` may not be written: the folder or the one it would be made in
        CannotCreate,     // making it failed for another reason
    };

    // Looks at `folder` (an absolute path) and the folders above it; makes nothing.
    static CaptureFolderCheck inspect(const QString& folder);
    // Makes `folder` with its missing parents when it can be made.
    static CaptureFolderCheck make(const QString& folder);

    bool usable() const { return cause == Cause::None; }
    // The cause in the UI language, for a sentence about the folder ("… cannot be used: %1").
    QString causeText() const;

    QString folder;
    Cause cause = Cause::None;
    QString where;
};
