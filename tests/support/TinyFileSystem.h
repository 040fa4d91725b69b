#pragma once

#include <QString>
#include <QTemporaryDir>

// A tmpfs of a few kilobytes mounted on a private folder, to meet a full or read-only disk for
// real. Mounting needs root; elsewhere isMounted() is false and the test skips. Unmounted (and
// its folder removed) when it goes.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(int kilobytes = 64);
    ~TinyFileSystem();
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

    // Takes every free byte with a filler file, so the next write finds the disk full.
    bool fill();
    bool setReadOnly(bool readOnly);

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};
