#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a user's file back (a preview of what was just saved, say) without ever waiting on what
// sits at its name: the file is opened without blocking and read only when it is a regular file,
// so a pipe or device put there is refused at once instead of hanging the GUI thread.
class UserFileReader
{
public:
    UserFileReader() = delete;

    // The whole file; nothing when it is no regular file, cannot be read, or is larger than
    // `maxBytes`.
    static std::optional<QByteArray> read(const QString& path, qint64 maxBytes);
    // Whether a regular file is at the path (through links); looks without opening.
    static bool isRegularFile(const QString& path);
};
