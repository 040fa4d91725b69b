#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lmScreenSetup {

// The payload that a single-file update package carries inside the installer's own file: a
// zstd-compressed tar archive appended to the program, with a fixed trailer at the very end
// that says where it lies. The program part runs as it is; the archive is unpacked into a
// private folder before an install.
class PayloadArchive
{
public:
    PayloadArchive() = delete;

    struct Location
    {
        qint64 offset = 0; // where the archive begins (the size of the program part)
        qint64 size = 0;
    };
    // Where the archive lies in `program`; nothing when the file carries none.
    static std::optional<Location> locate(const QString& program);

    // True when the file holds bytes past the end of its ELF program (its section table), as a
    // package whose trailer was cut off does.
    static bool hasTrailingBytes(const QString& program);

    // Writes `output`: `program`, then an archive of the `files` (paths relative to `folder`)
    // under the name "payload/...", then the trailer. Files are streamed, never held whole.
    static bool write(const QString& program, const QString& folder, const QStringList& files,
                      const QString& output, QString* error);

    // Writes `output`: `program` followed by the ready archive file `archive` and the trailer.
    static bool append(const QString& program, const QString& archive, const QString& output);

    enum class Failure { None, NoArchive, Damaged, UnsafeEntry, NoSpace, WriteFailed };
    struct Unpacked
    {
        Failure failure = Failure::None;
        QString entry; // the refused entry, for UnsafeEntry
    };
    // Unpacks the archive in `program` into the folder `destination`, which should be new and
    // private. Only plain files and folders with relative names are unpacked: an absolute name,
    // a ".." step, a link (symbolic or hard) or any other type of entry stops the whole unpack.
    // Nothing is written outside `destination`, and no link in it is followed.
    static Unpacked unpack(const QString& program, const QString& destination);

    // Copies the program part of `program` (all of it when it carries no archive) to `target`,
    // executable by its owner; the uninstaller needs no payload.
    static bool copyProgram(const QString& program, const QString& target);

    // The trailer's fixed size in bytes.
    static constexpr qint64 kTrailerBytes = 32;
};

} // namespace lmScreenSetup
