#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The one way a user's file is written: into a new file beside the target, each write, the
// flush to disk and the close checked, then renamed over the target. A failure at any step
// (a full disk included) removes the new file and leaves the old one as it was, so the target
// holds either its old bytes or the whole new file.
//
// A new file gets the user's normal permissions (0666 less the umask), a replaced one keeps its
// mode (and its owner where we may set it). A link at the target is written through to the file
// it names and stays a link. A target that is no regular file (a pipe, a socket, a device) is
// refused before anything is opened: opening a pipe waits for a reader, for ever.
//
// The new file is named `.<name>.lmscreen-part-<7 letters or digits>` and is locked while it is
// written. One that a killed save left behind is removed by the next save into its folder: ours
// (that name, our user, a plain file, no link), unlocked and not touched for a while.
class UserFileWriter
{
public:
    UserFileWriter() = delete;

    enum class Failure {
        None,
        DiskFull,
        PermissionDenied,
        ReadOnly,         // the file system takes no writes at all (mounted read-only)
        FolderMissing,
        IsFolder,
        NotRegularFile,   // a pipe, socket or device at the target: never opened
        TargetExists,     // only when the caller asked not to replace
        SourceUnreadable, // a copy or move whose source could not be read
        Other,
    };

    struct Result
    {
        Failure failure = Failure::None;
        int systemError = 0; // errno of the call that failed
        bool ok() const { return failure == Failure::None; }
    };

    // Keep: anything at the name counts as taken, a link included (dangling or not); the new
    // file never goes through a link to somewhere else.
    enum class Existing { Replace, Keep };

    static Result write(const QString& path, const QByteArray& bytes, Existing existing = Existing::Replace);
    // The new file's bytes written by `fill` into the open part-file it is given (its descriptor;
    // the part-file lies in the target's folder); what fill returns decides, as a write would.
    using Fill = std::function<Result(int descriptor)>;
    static Result stream(const QString& path, const Fill& fill, Existing existing = Existing::Replace);
    // Streams `source` into `path`; the source is left as it was.
    static Result copy(const QString& source, const QString& path);
    // Renames `source` to `path` when both lie on one file system, else copies and removes it.
    static Result move(const QString& source, const QString& path);

    static Failure failureFor(int systemError);
    // The language table's key that words a failure's cause ("the disk is full", ...); empty
    // for None. Windows pass it to their translation.
    static const char* causeKey(Failure failure);

    // Whether `fileName` is the name of a part-file that this writer makes.
    static bool isPartFileName(const QByteArray& fileName);
    // How long a part-file stays untouched before the next save takes it for a killed save's.
    static constexpr int kLeftoverPartAgeSeconds = 120;
};
