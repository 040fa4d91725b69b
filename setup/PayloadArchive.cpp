/*
 * Carries a zstd-compressed tar archive behind a program's own bytes and unpacks it from there.
 * The finished file is the program, then the archive, then a trailer with both lengths and a
 * marker. locate() reads and checks that trailer: unpack() uses it to find the archive, while
 * write() and copyProgram() use it to leave a carried archive out of the copy. Unpacking feeds
 * libarchive from that region alone and creates each entry relative to an open folder descriptor,
 * never by a full path. The first failure stops an unpacking, and entries written before it stay
 * in the destination.
 */
#include "PayloadArchive.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lmScreenSetup {

namespace {

constexpr char kMagic[] = "LMSCREEN-PAYLOAD"; // 16 bytes, without the terminating zero
// Used for copying and comparing in place of sizeof kMagic, which would be 17 with the terminating
// zero.
constexpr qint64 kMagicBytes = 16;
constexpr size_t kBlockBytes = 1024 * 1024;
// Put before each packed name and not taken off again: unpack() places "lib/a" at "payload/lib/a"
// below its destination.
const QString kPayloadPrefix = QStringLiteral("payload/");

// Lowest byte first, whatever the machine's own order: 0x1234 is stored as 34 12 followed by six
// zero bytes.
void putLittleEndian(char* out, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
}

quint64 getLittleEndian(const char* in)
{
    quint64 value = 0;
    // Starts at the highest byte and shifts it up. The cast to quint8 matters where char is
    // signed: a byte of 0xff would otherwise widen to all ones and overwrite the bytes already
    // gathered.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | quint8(in[i]);
    return value;
}

// write() may take fewer bytes than offered, so the rest is offered again. A result of zero counts
// as failure, which keeps the loop from running forever.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Copies the first `bytes` of `in` to `out`; false on a short read or a failed write.
bool copyBytes(int in, int out, qint64 bytes)
{
    // Reading starts at the current position of `in`; the callers pass freshly opened files, so
    // that is the beginning.
    QByteArray block(int(kBlockBytes), Qt::Uninitialized);
    while (bytes > 0) {
        const ssize_t got = ::read(in, block.data(), size_t(qMin<qint64>(bytes, block.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAll(out, block.constData(), size_t(got)))
            return false;
        bytes -= got;
    }
    return true;
}

// Owns one descriptor and closes it on every way out. It accepts -1, so the result of open() can
// go straight in and be tested through `fd`. Copying is deleted because two owners would close the
// same number twice.
struct FileDescriptor
{
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

struct ArchiveReader
{
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }
};

// Freeing a writer that is still open also closes the archive, which may write to its descriptor.
// It therefore has to be declared after the FileDescriptor it writes through, so that it is
// destroyed first.
struct ArchiveWriter
{
    archive* handle = archive_write_new();
    ~ArchiveWriter() { archive_write_free(handle); }
};

// The archive's bytes inside the program file, read with pread so that nothing moves the
// file position under libarchive.
struct RegionSource
{
    int fd = -1;
    qint64 begin = 0;
    qint64 end = 0;
    // Offset of the next read, counted from the start of the program file and not of the archive.
    qint64 position = 0;
    // libarchive reads straight from this block until it asks for the next one, so it has to live
    // as long as the reader.
    QByteArray block = QByteArray(int(kBlockBytes), Qt::Uninitialized);
};

// The read callback for libarchive: a positive result is the number of bytes in `*buffer`, 0 the
// end, and -1 an error. An archive of 2.5 MiB arrives as 1, 1 and 0.5 MiB when each read is full;
// shorter reads are fine, as the position moves by what was read.
la_ssize_t readRegion(archive* a, void* data, const void** buffer)
{
    auto* source = static_cast<RegionSource*>(data);
    const qint64 left = source->end - source->position;
    if (left <= 0)
        return 0;
    for (;;) {
        // Limited to what is left of the region, so the trailer never reaches the decompressor.
        const ssize_t got = ::pread(source->fd, source->block.data(), size_t(qMin<qint64>(left, source->block.size())),
                                    off_t(source->position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            archive_set_error(a, errno, "read failed");
            return -1;
        }
        source->position += got;
        *buffer = source->block.constData();
        return got;
    }
}

// The entry's name as folder steps, or nothing when it may not be unpacked: absolute, with a
// ".." step, or naming nothing at all. "./" steps and doubled slashes are dropped.
std::optional<QStringList> relativeSteps(const QString& name)
{
    // A zero character is refused because system calls would end the name there, and the file made
    // would differ from the name checked.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    QStringList steps;
    // "./payload//a" becomes the steps "payload" and "a"; "payload/../a" is refused as a whole,
    // even though it would stay inside.
    for (const QString& step : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String(".."))
            return std::nullopt;
        steps << step;
    }
    if (steps.isEmpty())
        return std::nullopt;
    return steps;
}

// Opens (making it when missing) the folder `steps` below the folder open at `root`, step by
// step without following a link. -1 when a step is not a real folder.
int openFolder(int root, const QStringList& steps)
{
    // Works on a duplicate, so the loop can close each folder it leaves while the caller's `root`
    // stays open. With no steps the duplicate itself is returned; the caller closes the result in
    // either case.
    int current = ::dup(root);
    for (const QString& step : steps) {
        const QByteArray name = QFile::encodeName(step);
        // Something already there is no error at this point; the openat() below decides whether it
        // is a real folder.
        if (::mkdirat(current, name.constData(), 0700) != 0 && errno != EEXIST) {
            ::close(current);
            return -1;
        }
        // O_NOFOLLOW guards only the last part of a path, which is why each step is opened on its
        // own.
        const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        if (next < 0)
            return -1;
        current = next;
    }
    return current;
}

// Writes the current entry's data to the new file `name` in the folder open at `folder`.
PayloadArchive::Failure writeEntryFile(archive* reader, int folder, const QString& name, bool executable)
{
    const QByteArray native = QFile::encodeName(name);
    // O_EXCL with O_NOFOLLOW: an entry never lands on something already there, a link least of all.
    const FileDescriptor out(::openat(folder, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      executable ? 0755 : 0644));
    if (out.fd < 0)
        return errno == ENOSPC ? PayloadArchive::Failure::NoSpace : PayloadArchive::Failure::WriteFailed;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        // The normal end. An empty entry arrives here at once, its file already created.
        if (status == ARCHIVE_EOF)
            return PayloadArchive::Failure::None;
        // Warnings from libarchive count as damage too, not just fatal errors.
        if (status != ARCHIVE_OK) {
            qWarning() << "[setup] payload entry unreadable:" << name << archive_error_string(reader);
            return PayloadArchive::Failure::Damaged;
        }
        const char* bytes = static_cast<const char*>(block);
        while (size > 0) {
            // Written at the offset libarchive gives, since blocks of a sparse entry may leave
            // gaps between them.
            const ssize_t written = ::pwrite(out.fd, bytes, size, off_t(offset));
            if (written < 0 && errno == EINTR)
                continue;
            // A used-up disk quota is reported like a full disk.
            if (written <= 0)
                return errno == ENOSPC || errno == EDQUOT ? PayloadArchive::Failure::NoSpace
                                                          : PayloadArchive::Failure::WriteFailed;
            bytes += written;
            size -= size_t(written);
            offset += written;
        }
    }
}

// Written at the current position, so `fd` must stand right behind the archive. The lengths lie at
// 0 and 8 and the marker at 16, where locate() reads them. fsync() makes errors that appear only
// on reaching the disk count as failure.
bool writeTrailer(int fd, qint64 programBytes, qint64 archiveBytes)
{
    char trailer[PayloadArchive::kTrailerBytes];
    putLittleEndian(trailer, quint64(programBytes));
    putLittleEndian(trailer + 8, quint64(archiveBytes));
    std::memcpy(trailer + 16, kMagic, kMagicBytes);
    return writeAll(fd, trailer, sizeof trailer) && ::fsync(fd) == 0;
}

} // namespace

std::optional<PayloadArchive::Location> PayloadArchive::locate(const QString& program)
{
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    // The size check comes before the read below, whose offset would otherwise be negative.
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kTrailerBytes)
        return std::nullopt;
    char trailer[kTrailerBytes];
    if (::pread(in.fd, trailer, sizeof trailer, info.st_size - kTrailerBytes) != kTrailerBytes)
        return std::nullopt;
    if (std::memcmp(trailer + 16, kMagic, kMagicBytes) != 0)
        return std::nullopt;
    const quint64 offset = getLittleEndian(trailer);
    const quint64 size = getLittleEndian(trailer + 8);
    // Each length is compared with the total before they are added, so huge values cannot wrap
    // round to a matching sum. With a 32-byte trailer, a program of 1000 bytes and an archive of
    // 500 fit a file of exactly 1532 bytes.
    const auto total = quint64(info.st_size);
    // Both values must describe the file exactly: a cut or padded file carries no archive.
    if (offset == 0 || size == 0 || offset > total || size > total || offset + size + kTrailerBytes != total)
        return std::nullopt;
    return Location{qint64(offset), qint64(size)};
}

// Tells whether the file goes on behind its ELF section header table, taking that table as the
// program's end. The marker is not looked at, so a file whose trailer locate() rejects can still
// give true. A table at 10000 with 30 entries of 64 bytes ends at 11920; one byte more counts as
// trailing.
bool PayloadArchive::hasTrailingBytes(const QString& program)
{
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    char header[64];
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || ::pread(in.fd, header, sizeof header, 0) != qint64(sizeof header))
        return false;
    // 64-bit little-endian ELF only: e_shoff at 0x28, e_shentsize at 0x3a, e_shnum at 0x3c.
    if (std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
        return false;
    const quint64 tableOffset = getLittleEndian(header + 0x28);
    // Two-byte fields, low byte first: 40 00 in hexadecimal gives 64.
    const quint64 entrySize = quint8(header[0x3a]) | quint64(quint8(header[0x3b])) << 8;
    const quint64 entries = quint8(header[0x3c]) | quint64(quint8(header[0x3d])) << 8;
    return tableOffset > 0 && quint64(info.st_size) > tableOffset + entrySize * entries;
}

bool PayloadArchive::write(const QString& program, const QString& folder, const QStringList& files,
                           const QString& output, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0)
        return fail(QStringLiteral("cannot read %1").arg(program));
    // A program that carries an archive already goes in without it.
    const std::optional<Location> carried = locate(program);
    const qint64 programBytes = carried ? carried->offset : qint64(info.st_size);
    // O_TRUNC empties an existing output before anything is copied, so `output` must be a
    // different file from `program`.
    const FileDescriptor out(
        ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (out.fd < 0)
        return fail(QStringLiteral("cannot write %1").arg(output));
    if (!copyBytes(in.fd, out.fd, programBytes))
        return fail(QStringLiteral("cannot copy %1").arg(program));

    ArchiveWriter writer;
    archive_write_set_format_pax_restricted(writer.handle);
    if (archive_write_add_filter_zstd(writer.handle) != ARCHIVE_OK)
        return fail(QStringLiteral("no zstd support: %1").arg(QString::fromUtf8(archive_error_string(writer.handle))));
    // One means no padding of the last block, so the length in the trailer covers real archive
    // bytes only.
    archive_write_set_bytes_in_last_block(writer.handle, 1);
    // libarchive continues at the descriptor's position, directly behind the program bytes just
    // copied.
    if (archive_write_open_fd(writer.handle, out.fd) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(writer.handle)));

    QByteArray block(int(kBlockBytes), Qt::Uninitialized);
    for (const QString& relative : files) {
        const QString source = folder + QLatin1Char('/') + relative;
        const FileDescriptor file(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
        struct stat fileInfo;
        if (file.fd < 0 || ::fstat(file.fd, &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode))
            return fail(QStringLiteral("not a readable file: %1").arg(source));
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, (kPayloadPrefix + relative).toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        // Permissions are reduced to two cases, the same two that writeEntryFile() creates: 0700
        // is packed as 0755 and 0600 as 0644.
        archive_entry_set_perm(entry, (fileInfo.st_mode & 0111) ? 0755 : 0644);
        archive_entry_set_size(entry, fileInfo.st_size);
        archive_entry_set_mtime(entry, fileInfo.st_mtime, 0);
        const int header = archive_write_header(writer.handle, entry);
        // Freed before the result is checked, so the early return has nothing left to release.
        archive_entry_free(entry);
        if (header != ARCHIVE_OK)
            return fail(QString::fromUtf8(archive_error_string(writer.handle)));
        // The header has already promised this size. A file that grows meanwhile is cut there, and
        // one that shrinks makes the read return 0 and the packing fail.
        qint64 left = fileInfo.st_size;
        while (left > 0) {
            const ssize_t got = ::read(file.fd, block.data(), size_t(qMin<qint64>(left, block.size())));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || archive_write_data(writer.handle, block.constData(), size_t(got)) != got)
                return fail(QStringLiteral("cannot pack %1").arg(source));
            left -= got;
        }
    }
    // Closed explicitly because this writes out the compressor's remaining data and the end of the
    // archive; an error in the destructor would go unnoticed.
    if (archive_write_close(writer.handle) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(writer.handle)));

    // Gives the length so far and leaves the position at the end for the trailer. With 1000
    // program bytes and an end at 1500, the archive has 500.
    const off_t end = ::lseek(out.fd, 0, SEEK_END);
    if (end < programBytes)
        return fail(QStringLiteral("cannot measure %1").arg(output));
    if (!writeTrailer(out.fd, programBytes, qint64(end) - programBytes))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return true;
}

// Joins a program and an archive that is already packed, copying both byte for byte. Unlike
// write() it does not ask locate(), so an archive the program already carries becomes part of the
// recorded program length. An empty input gives a length of zero, which locate() does not accept.
bool PayloadArchive::append(const QString& program, const QString& archive, const QString& output)
{
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor packed(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    struct stat programInfo;
    struct stat archiveInfo;
    if (in.fd < 0 || packed.fd < 0 || ::fstat(in.fd, &programInfo) != 0 || ::fstat(packed.fd, &archiveInfo) != 0)
        return false;
    const FileDescriptor out(
        ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    return out.fd >= 0 && copyBytes(in.fd, out.fd, programInfo.st_size)
           && copyBytes(packed.fd, out.fd, archiveInfo.st_size)
           && writeTrailer(out.fd, programInfo.st_size, archiveInfo.st_size);
}

PayloadArchive::Unpacked PayloadArchive::unpack(const QString& program, const QString& destination)
{
    const std::optional<Location> location = locate(program);
    if (!location)
        return {Failure::NoArchive, {}};
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    // The destination has to exist already, and its last step may not be a link.
    const FileDescriptor root(
        ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        return {Failure::Damaged, {}};
    if (root.fd < 0)
        return {Failure::WriteFailed, {}};

    // Declared before the reader, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the source outlives the reader.
    RegionSource source;
    source.fd = in.fd;
    source.begin = source.position = location->offset;
    source.end = location->offset + location->size;
    ArchiveReader reader;
    // Only zstd and tar are enabled; an archive in another form is reported as damaged.
    archive_read_support_filter_zstd(reader.handle);
    archive_read_support_format_tar(reader.handle);
    if (archive_read_open(reader.handle, &source, nullptr, readRegion, nullptr) != ARCHIVE_OK) {
        qWarning() << "[setup] payload archive unreadable:" << archive_error_string(reader.handle);
        return {Failure::Damaged, {}};
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            qWarning() << "[setup] payload archive damaged:" << archive_error_string(reader.handle);
            return {Failure::Damaged, {}};
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
        const std::optional<QStringList> steps = relativeSteps(name);
        const mode_t type = archive_entry_filetype(entry);
        // Asked separately from the type, because a hard link in a tar archive can be marked as a
        // regular file.
        const bool linked = archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
        if (!steps || linked || (type != AE_IFREG && type != AE_IFDIR)) {
            qWarning() << "[setup] payload entry refused:" << name;
            return {Failure::UnsafeEntry, name};
        }
        // A folder entry only makes sure that the folder exists; its recorded permissions are not
        // applied.
        if (type == AE_IFDIR) {
            const int folder = openFolder(root.fd, *steps);
            if (folder < 0)
                return {Failure::UnsafeEntry, name};
            ::close(folder);
            continue;
        }
        // All steps but the last. Missing parents are made here, so the archive needs no folder
        // entries; for a single step the list is empty and the folder is the destination itself.
        const FileDescriptor folder(openFolder(root.fd, steps->mid(0, steps->size() - 1)));
        if (folder.fd < 0)
            return {Failure::UnsafeEntry, name};
        const Failure written = writeEntryFile(reader.handle, folder.fd, steps->last(),
                                               (archive_entry_perm(entry) & 0111) != 0);
        // The entry's name goes along for a failed write only; lack of space and damage concern
        // more than one file.
        if (written != Failure::None)
            return {written, written == Failure::WriteFailed ? name : QString()};
    }
    return {};
}

bool PayloadArchive::copyProgram(const QString& program, const QString& target)
{
    const FileDescriptor in(::open(QFile::encodeName(program).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0)
        return false;
    const std::optional<Location> carried = locate(program);
    // `target` must not exist yet, unlike the output of write(), which is overwritten.
    const FileDescriptor out(::open(QFile::encodeName(target).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
    if (out.fd < 0)
        return false;
    // Stops at the carried archive's start, so neither it nor the trailer reaches the copy;
    // without one the whole file is taken.
    return copyBytes(in.fd, out.fd, carried ? carried->offset : qint64(info.st_size)) && ::fsync(out.fd) == 0;
}

} // namespace lmScreenSetup
