#pragma once

#include "UserFileReader.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

// QSettings in INI format on a settings file, without QSettings ever opening that file: its own
// open blocks, so a pipe put at the name would hang every reader for ever. The file is read
// through UserFileReader (a plain file only, bounded in size) into a private copy that QSettings
// works on. What the caller changes goes back to the file through UserFileWriter when the object
// goes (or on sync()), key by key over what another writer stored meanwhile, as QSettings merges;
// untouched files are never written.
//
// A file that was refused (a pipe, socket, device, folder, or too large) reads as empty and is
// never written over: whatever is at the name is not ours to replace. Its changes are logged and
// lost, and status() says AccessError.
//
// Used where a QSettings(path, QSettings::IniFormat) would be; fileName(), sync() and status()
// called on a SettingsFile answer for the settings file itself.
class SettingsFile : public QSettings
{
public:
    // Far above any settings file the program writes.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    explicit SettingsFile(const QString& path);
    ~SettingsFile() override;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    QString fileName() const { return m_path; }
    // Writes what changed to the settings file now.
    void sync();
    Status status() const;
    // How the file was found when it was read.
    UserFileReader::Refusal refusal() const { return m_refusal; }

    // The file QSettings uses for `organization` and `application` in INI format, user scope.
    static QString userScopePath(const QString& organization, const QString& application);

private:
    struct Copy
    {
        QString path;
        QString copyName;
        UserFileReader::Refusal refusal = UserFileReader::Refusal::Missing;
        QByteArray original;
    };
    explicit SettingsFile(Copy copy);
    static Copy readIntoCopy(const QString& path);
    bool commit();
    QByteArray mergedInto(const QByteArray& current) const;

    QString m_path;
    QString m_copyName;
    UserFileReader::Refusal m_refusal;
    QByteArray m_original; // what the file held when read, or when last written from here
    bool m_failed = false;
};
