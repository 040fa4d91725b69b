#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lmScreenSetup {

// What one installation put into its folder: every file with its size and SHA-256, and the
// folders the installer created there. Kept as "install-manifest.txt" in the installation folder,
// written after the files it lists; an uninstall removes only what it lists and finds unchanged.
// Paths are relative to the installation folder, with '/' separators; "." is the folder itself.
// Files are reached without following any symbolic link, so nothing outside the folder is read
// or removed through one. Shortcuts (menu, desktop and autostart entries, theme icons) and the
// folders made for them lie outside the installation folder: they are kept as absolute paths, so
// that an uninstall removes exactly those whatever its language.
class InstallManifest
{
public:
    struct FileEntry
    {
        QString path;
        qint64 size = 0;
        // Lower-case hexadecimal.
        QByteArray sha256;
    };

    // What an uninstall left: paths relative to the installation folder, folders ending in '/'.
    struct Removal
    {
        // Unlisted, changed, or no longer a plain file.
        QStringList kept;
        // Listed and unchanged, but the system refused to remove them.
        QStringList failed;
    };

    static QString fileName();

    // The manifest of an installation folder (canonical); nullopt when there is none, it is not
    // a plain file, or it is not one of ours in every line. `problem` says why, in English.
    static std::optional<InstallManifest> read(const QString& installDir, QString* problem = nullptr);
    // Replaces the manifest; a link in its place is replaced, never written through.
    bool write(const QString& installDir, QString* error = nullptr) const;

    // Size and digest of a plain file below `installDir`; nullopt when it is missing, is no plain
    // file, or lies behind a link.
    static std::optional<FileEntry> inspect(const QString& installDir, const QString& relativePath);
    // Whether a path is one a manifest may hold: relative, no empty, "." or ".." step.
    static bool isSafeRelativePath(const QString& path);

    void addFile(const FileEntry& entry);
    void addCreatedFolder(const QString& relativePath);
    const QList<FileEntry>& files() const { return m_files; }
    const QStringList& createdFolders() const { return m_createdFolders; }
    // Absolute, clean paths only; anything else is not recorded.
    void addShortcut(const QString& absolutePath);
    void addShortcutFolder(const QString& absolutePath);
    const QStringList& shortcuts() const { return m_shortcuts; }
    const QStringList& shortcutFolders() const { return m_shortcutFolders; }
    static bool isSafeAbsolutePath(const QString& path);
    const FileEntry* file(const QString& relativePath) const;

    // Removes every listed file that is unchanged, each of `ownFiles` that is a plain file (files
    // the installed program writes itself), the manifest unless a removal failed, then the
    // created folders, the folders of listed files and `ownFolders` that are empty, deepest
    // first, and the installation folder
    // when it was created and is empty. What is left in the folder comes back as kept.
    Removal removeInstalled(const QString& installDir, const QStringList& ownFiles,
                            const QStringList& ownFolders) const;

private:
    QList<FileEntry> m_files;
    QStringList m_createdFolders;
    QStringList m_shortcuts;
    QStringList m_shortcutFolders;
};

} // namespace lmScreenSetup
