#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The one way the program reads a file that a user or another program may have put in place
// (settings, notes, markers, previews): opened without blocking (O_NONBLOCK, O_NOCTTY), taken
// only when the opened file is a regular file, and read up to a size bound. A pipe, socket,
// device or folder at the name is refused at once instead of hanging the caller; there is no
// look before the open that something could be swapped in behind.
//
// Links are followed: settings files kept elsewhere and linked in are common, and what the link
// leads to is checked after the open all the same.
class UserFileReader
{
public:
    UserFileReader() = delete;

    enum class Refusal {
        None,
        Missing,    // nothing at the name (or a dangling link)
        Folder,
        NotRegular, // a pipe, socket or device
        TooLarge,
        Unreadable, // permissions, I/O error
        NoDescriptors, // the process (or system) has no file descriptor left: nothing wrong with the file
    };

    struct Result
    {
        Refusal refusal = Refusal::Missing;
        QByteArray bytes; // the whole file when refusal is None
        bool ok() const { return refusal == Refusal::None; }
    };

    static Result readFile(const QString& path, qint64 maxBytes);
    // The whole file; nothing when it is no regular file, cannot be read, or is larger than
    // `maxBytes`.
    static std::optional<QByteArray> read(const QString& path, qint64 maxBytes);
    // The same for a file whose absence is normal: any other refusal is logged, once per path
    // and reason in a run, and the caller goes on with its defaults.
    static std::optional<QByteArray> readOrDefaults(const QString& path, qint64 maxBytes);
    // Logs a refusal other than Missing once per path and reason in a run. Running out of file
    // descriptors is logged each time and told to no listener: it says nothing of the file.
    static void logRefusal(const QString& path, Refusal refusal);
    // Told of each refusal as it is logged, on the thread that read, so that the user can learn
    // why settings do not stick; when installed, of those logged before. Empty removes it.
    using RefusalListener = std::function<void(const QString& path, Refusal refusal)>;
    static void setRefusalListener(RefusalListener listener);
    static const char* describe(Refusal refusal);
};
