#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// How the recognition windows write an export: into a temporary file beside the target, renamed
// over it once complete, so a failed or short write never leaves a half file in its place. A
// target that exists but is no regular file (a device, a pipe) is written directly: renaming
// over it would replace the device node.
class ExportFileWriter
{
public:
    static bool write(const QString& path, const QByteArray& bytes);
    // `fill` writes the whole file at the path it is given; true when it did.
    static bool writeWith(const QString& path, const std::function<bool(const QString& partialPath)>& fill);
};
