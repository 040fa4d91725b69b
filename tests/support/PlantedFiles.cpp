/*
 * Keeps a small folder of user files and plants hazards for a program to trip over. The
 * constructor fills the folder and records its state as text; plant() then creates links, foreign
 * files or open folders, and remembers each foreign file's bytes. changes() takes the state again
 * and compares both, so it is called after the program under test has run.
 */
#include "PlantedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

PlantedFiles::PlantedFiles()
{
    QDir(m_userFiles.path()).mkpath(QStringLiteral("photos"));
    writeFile(m_userFiles.filePath(QStringLiteral("letter.txt")), "Dear reader,\n");
    writeFile(m_userFiles.filePath(QStringLiteral("photos/holiday.png")), QByteArray(4096, '\x42'));
    // Modes a private-folder fix-up would change.
    ::chmod(QFile::encodeName(m_userFiles.path()).constData(), 0755);
    ::chmod(QFile::encodeName(m_userFiles.filePath(QStringLiteral("letter.txt"))).constData(), 0644);
    // Taken last, once contents and modes are final; anything the constructor did after it would
    // show up as a change.
    m_userFilesBefore = stateOfUserFiles();
}

QList<PlantedFiles::Kind> PlantedFiles::kinds()
{
    return {Kind::LinkToUserFolder, Kind::OtherUsersFile, Kind::FolderOpenToOthers};
}

QString PlantedFiles::name(Kind kind)
{
    switch (kind) {
    case Kind::LinkToUserFolder:
        return QStringLiteral("link to user folder");
    case Kind::OtherUsersFile:
        return QStringLiteral("other user's file");
    case Kind::FolderOpenToOthers:
        return QStringLiteral("folder open to others");
    }
    return {};
}

bool PlantedFiles::canPlantOtherUsersFiles()
{
    return ::geteuid() == 0;
}

QString PlantedFiles::userFile() const
{
    return m_userFiles.filePath(QStringLiteral("letter.txt"));
}

bool PlantedFiles::plant(Kind kind, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::LinkToUserFolder:
        return ::symlink(QFile::encodeName(m_userFiles.path()).constData(), name.constData()) == 0;
    case Kind::OtherUsersFile: {
        const QByteArray bytes = "planted by another user: " + name;
        // Written while the file is still this process's own, then given away. It is recorded only
        // once both worked, so changes() does not look for a half-planted one.
        if (!canPlantOtherUsersFiles() || !writeFile(path, bytes)
            || ::chown(name.constData(), kOtherUser, kOtherUser) != 0)
            return false;
        m_othersFiles.append({path, bytes});
        return true;
    }
    case Kind::FolderOpenToOthers:
        // mkpath() creates the folder under the umask, so the open mode has to be set afterwards.
        return QDir().mkpath(path) && ::chmod(name.constData(), 0777) == 0;
    }
    return false;
}

QString PlantedFiles::stateOfUserFiles() const
{
    // Every entry's name, kind, mode and content, in a stable order.
    QStringList lines;
    struct stat info;
    if (::lstat(QFile::encodeName(m_userFiles.path()).constData(), &info) == 0)
        lines << QStringLiteral(". mode %1").arg(info.st_mode & 07777, 0, 8);
    QDirIterator it(m_userFiles.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // The mask keeps the file type bits: a plain file of mode 0644 reads 100644, so a file
        // replaced by a folder or link differs even under the same name.
        QString line = QDir(m_userFiles.path()).relativeFilePath(path)
                       + QStringLiteral(" mode %1 owner %2").arg(info.st_mode & 0177777, 0, 8).arg(info.st_uid);
        // Only regular files are opened; reading a pipe could block.
        if (S_ISREG(info.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ')
                        + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        lines << line;
    }
    // Directory order is not fixed, so unsorted lines could differ with nothing changed.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

QString PlantedFiles::changes() const
{
    const QString now = stateOfUserFiles();
    if (now != m_userFilesBefore)
        return QStringLiteral("the user's files changed:\nbefore:\n%1\nafter:\n%2").arg(m_userFilesBefore, now);
    for (const Planted& planted : m_othersFiles) {
        struct stat info;
        QFile file(planted.path);
        // lstat() looks at the path itself, so a link put in the file's place counts as a change
        // even if its target holds the same bytes.
        if (::lstat(QFile::encodeName(planted.path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != kOtherUser || !file.open(QIODevice::ReadOnly) || file.readAll() != planted.bytes)
            return QStringLiteral("another user's file changed: ") + planted.path;
    }
    return {};
}
