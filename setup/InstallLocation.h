#pragma once

#include <QString>

namespace lmScreenSetup {

// Folders as the installer checks and stores them: absolute, with every symbolic link resolved,
// compared with case (file names on Linux are case-sensitive). A link to the home folder is the
// home folder, so a guard that compares text would let it through.
class InstallLocation
{
public:
    InstallLocation() = delete;

    // The absolute form of `dir` with the links of its existing part resolved by the file system;
    // the part that does not exist yet is appended as written. Empty when `dir` is empty, passes a
    // dangling link, or has a "." or ".." step in the part that does not exist.
    static QString canonicalDirectory(const QString& dir);

    // The file-system root, the home folder and every folder above it, the standard user and data
    // folders and every folder that holds one of them. A path that cannot be made canonical counts
    // as protected.
    static bool isProtected(const QString& dir);

    // Whether `path` is `directory` or lies below it, both made canonical first.
    static bool isInside(const QString& path, const QString& directory);
    // The same for paths that are canonical already: plain text, with case.
    static bool isInsideCanonical(const QString& path, const QString& directory);
};

} // namespace lmScreenSetup
