#include "ExportFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {

bool isSpecialFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

bool ExportFileWriter::write(const QString& path, const QByteArray& bytes)
{
    return writeWith(path, [&bytes](const QString& partialPath) { return writeAll(partialPath, bytes); });
}

bool ExportFileWriter::writeWith(const QString& path, const std::function<bool(const QString&)>& fill)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    if (isSpecialFile(path))
        return fill(path);
    QTemporaryFile partial(path + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        return false;
    partial.close();
    if (!fill(partial.fileName()))
        return false;
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    partial.setAutoRemove(false);
    return true;
}
