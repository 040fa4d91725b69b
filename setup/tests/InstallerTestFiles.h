#pragma once

// Small file helpers of the installer tests: write and read a file, list a folder's tree.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

class InstallerTestFiles
{
public:
    // Writes `content`, making the folders on the way.
    static bool writeFile(const QString& file, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
    }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Every entry below `dir`, relative to it and sorted, to show that a run left it as it was.
    static QStringList snapshot(const QString& dir)
    {
        QStringList entries;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(dir).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    // Every file below `dir` whose name ends in `suffix`, links included, sorted.
    static QStringList filesEndingIn(const QString& dir, const QString& suffix)
    {
        QStringList found;
        QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(suffix))
                found << path;
        }
        found.sort();
        return found;
    }
};
