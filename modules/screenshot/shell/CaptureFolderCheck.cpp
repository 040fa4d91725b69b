/*
 * Tells whether a folder can take files by examining it or, if it is missing, the nearest existing
 * path above it. make() starts from the same inspection and touches the disk only when the cause
 * is Missing. causeText() then words the result from `cause` and `where`.
 */
#include "CaptureFolderCheck.h"

#include "ScreenshotLanguage.h"

#include <QDir>
#include <QFileInfo>

CaptureFolderCheck CaptureFolderCheck::inspect(const QString& folder)
{
    CaptureFolderCheck check;
    check.folder = QDir::cleanPath(folder);
    const QFileInfo info(check.folder);
    if (info.exists()) {
        if (!info.isDir())
            check.cause = Cause::NotAFolder;
        else if (!info.isWritable())
            check.cause = Cause::PermissionDenied;
        // Also set for a usable folder, where the cause keeps its default None.
        check.where = check.folder;
        return check;
    }
    // The nearest existing folder above decides whether it can be made: a file there (a path
    // below a regular file) or a folder we may not write in stops it.
    QString above = check.folder;
    // With /home/u as the deepest existing folder, /home/u/a/b passes over "a", stops at "u" and,
    // if that is writable, reports Missing with `where` still naming "b".
    for (;;) {
        const QString parent = QFileInfo(above).absolutePath();
        // The root is its own parent, which ends the climb.
        if (parent == above)
            break;
        above = parent;
        const QFileInfo parentInfo(above);
        if (!parentInfo.exists())
            continue;
        if (!parentInfo.isDir()) {
            check.cause = Cause::NotAFolder;
            check.where = above;
        } else if (!parentInfo.isWritable()) {
            check.cause = Cause::PermissionDenied;
            check.where = above;
        } else {
            check.cause = Cause::Missing;
            check.where = check.folder;
        }
        return check;
    }
    check.cause = Cause::Missing;
    check.where = check.folder;
    return check;
}

// A folder that exists or is blocked comes back exactly as inspected.
CaptureFolderCheck CaptureFolderCheck::make(const QString& folder)
{
    CaptureFolderCheck check = inspect(folder);
    if (check.cause != Cause::Missing)
        return check;
    // Success counts only when a directory is really there afterwards.
    if (QDir().mkpath(check.folder) && QFileInfo(check.folder).isDir())
        check.cause = Cause::None;
    else
        check.cause = Cause::CannotCreate;
    return check;
}

QString CaptureFolderCheck::causeText() const
{
    const QString place = QDir::toNativeSeparators(where);
    switch (cause) {
    case Cause::None:
        return {};
    case Cause::Missing:
        return ScreenshotLanguage::trSettings("export.folderMissing");
    case Cause::NotAFolder:
        return ScreenshotLanguage::trSettings("folder.cause.notFolder").arg(place);
    case Cause::PermissionDenied:
        return ScreenshotLanguage::trSettings("folder.cause.permission").arg(place);
    case Cause::CannotCreate:
        return ScreenshotLanguage::trSettings("folder.cause.cannotCreate");
    }
    return {};
}
