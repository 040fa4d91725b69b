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
// a file only read is never written.
//
// Objects on one file in this process share one copy, so that one sees what another stored
// before either wrote it out, as QSettings objects on one file do.
//
// A file that was refused (a pipe, socket, device, folder, or too large) reads as empty and is
// never written over: whatever is at the name is not ours to replace. status() then says
// AccessError, and changes are logged and lost.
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
    // How the file was found when it was last read.
    UserFileReader::Refusal refusal() const;

    // The file QSettings uses for `organization` and `application` in INI format, user scope.
    static QString userScopePath(const QString& organization, const QString& application);

private:
    SettingsFile(const QString& path, const QString& copy);
    bool commit();

    QString m_path;
    QString m_key;
    bool m_failed = false;
};
