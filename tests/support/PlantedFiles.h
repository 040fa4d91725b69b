#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// What another user, or a mistake, may leave where the program keeps its own files, planted at
// a path a test names; and the user's own files, whose state is taken when the fixture is made
// and compared afterwards, so that a test can tell whether the program wrote, changed or deleted
// anything of the user's through what was planted.
class PlantedFiles
{
public:
    enum class Kind {
        LinkToUserFolder,   // a link to a folder of the user's own files
        OtherUsersFile,     // a file of another user (nobody); needs root
        FolderOpenToOthers, // a folder any user may write in (0777)
    };

    PlantedFiles();

    static QList<Kind> kinds();
    static QString name(Kind kind); // for row names: "link to user folder", ...
    // Whether this process may give a file to another user (tests run as root do).
    static bool canPlantOtherUsersFiles();

    // Plants `kind` at `path` (its folder made as needed); false when it could not be planted.
    bool plant(Kind kind, const QString& path);

    // The folder of the user's own files and one of them (for notes that name it).
    QString userFolder() const { return m_userFiles.path(); }
    QString userFile() const;

    // Empty when the user's files are as they were and every planted file of another user still
    // holds what it held, with its owner; else what changed.
    QString changes() const;

    // The user id files of another user are given to.
    static constexpr uid_t kOtherUser = 65534;

private:
    struct Planted
    {
        QString path;
        QByteArray bytes;
    };
    QString stateOfUserFiles() const;

    QTemporaryDir m_userFiles;
    QString m_userFilesBefore;
    QList<Planted> m_othersFiles;
};
