#pragma once

#include <QList>
#include <QString>

// What may sit where a program expects one of its plain files: a pipe (whose blocking open waits
// for a writer for ever), a socket, a folder, a device, a file far too large.
class OddFileNode
{
public:
    enum class Kind {
        Pipe,
        Socket,       // left bound with nobody listening: open() fails with ENXIO
        Folder,
        LinkToDevice, // a link to /dev/zero, which never ends
        LargeFile,    // 100 MB, sparse
    };

    static QList<Kind> kinds();
    static QString name(Kind kind); // for row names: "pipe", "socket", ...

    // Plants `kind` at `path` (its folder made as needed), replacing a file there; false when
    // it could not be planted.
    static bool plant(Kind kind, const QString& path);
    static constexpr qint64 kLargeFileBytes = 100 * 1024 * 1024;
};
