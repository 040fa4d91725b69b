#include "KeptRecordingStore.h"

#include <platform/PrivateFiles.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kNotePrefix("lmscreen-kept-");
const QLatin1String kNoteSuffix(".note");

// A real entry (no link) of this user; with closed, nobody else may read or enter it.
bool ownedByUs(const QString& path, bool directory, bool closed)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    if (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return false;
    return !closed || (info.st_mode & 077) == 0;
}

} // namespace

QString KeptRecordingStore::write(const Entry& entry)
{
    const QString scratch = PrivateFiles::scratchFolder();
    if (scratch.isEmpty())
        return {};
    // Made under a unique name with owner-only rights, then filled by QSettings.
    QTemporaryFile file(QDir(scratch).filePath(kNotePrefix + QStringLiteral("XXXXXX") + kNoteSuffix));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    const QString path = file.fileName();
    file.close();
    QSettings note(path, QSettings::IniFormat);
    note.setValue(QStringLiteral("captureMode"), entry.captureMode);
    note.setValue(QStringLiteral("frameRate"), entry.frameRate);
    note.setValue(QStringLiteral("videoFileFormat"), entry.videoFileFormat);
    note.setValue(QStringLiteral("keptPath"), entry.keptPath);
    note.setValue(QStringLiteral("framesFolder"), QFileInfo(entry.framesFolder).fileName());
    note.setValue(QStringLiteral("file"), entry.file);
    note.sync();
    if (note.status() != QSettings::NoError) {
        QFile::remove(path);
        return {};
    }
    return path;
}

void KeptRecordingStore::remove(const QString& note)
{
    if (!note.isEmpty() && ownedByUs(note, false, false))
        QFile::remove(note);
}

QStringList KeptRecordingStore::keptFrameFolderNames()
{
    QStringList names;
    for (const Entry& entry : load())
        if (!entry.framesFolder.isEmpty())
            names << QFileInfo(entry.framesFolder).fileName();
    return names;
}

QList<KeptRecordingStore::Entry> KeptRecordingStore::load()
{
    QList<Entry> entries;
    const QString scratch = PrivateFiles::scratchFolder();
    if (scratch.isEmpty())
        return entries;
    const QDir dir(scratch);
    const QStringList notes = dir.entryList({kNotePrefix + QLatin1Char('*') + kNoteSuffix}, QDir::Files | QDir::System,
                                            QDir::Name);
    for (const QString& name : notes) {
        const QString path = dir.filePath(name);
        if (!ownedByUs(path, false, false)) {
            qWarning() << "[ScreenRecorder] kept-recording note left alone (a link or not ours):" << path;
            continue;
        }
        const QSettings note(path, QSettings::IniFormat);
        Entry entry;
        entry.note = path;
        entry.captureMode = note.value(QStringLiteral("captureMode")).toInt();
        entry.frameRate = qBound(1, note.value(QStringLiteral("frameRate"), 30).toInt(), 120);
        entry.videoFileFormat = note.value(QStringLiteral("videoFileFormat")).toInt();
        entry.keptPath = note.value(QStringLiteral("keptPath")).toString();
        const QString frames = QFileInfo(note.value(QStringLiteral("framesFolder")).toString()).fileName();
        entry.file = note.value(QStringLiteral("file")).toString();
        bool usable = !entry.keptPath.isEmpty();
        if (!frames.isEmpty()) {
            entry.framesFolder = dir.filePath(frames);
            usable = usable && ownedByUs(entry.framesFolder, true, true);
        } else {
            usable = usable && !entry.file.isEmpty() && ownedByUs(entry.file, false, false);
        }
        if (!usable) {
            qInfo() << "[ScreenRecorder] kept-recording note names nothing left; removed:" << path;
            QFile::remove(path);
            continue;
        }
        entries << entry;
    }
    return entries;
}

std::shared_ptr<QTemporaryDir> KeptRecordingStore::adoptFrames(const QString& framesFolder,
                                                               const QString& folderTemplate)
{
    if (folderTemplate.isEmpty() || !ownedByUs(framesFolder, true, true))
        return nullptr;
    auto dir = std::make_shared<QTemporaryDir>(folderTemplate);
    if (!dir->isValid())
        return nullptr;
    dir->setAutoRemove(false);
    // Both lie in the one private folder: the empty new folder is replaced by the old one.
    const QByteArray target = QFile::encodeName(dir->path());
    if (::rmdir(target.constData()) != 0 || ::rename(QFile::encodeName(framesFolder).constData(), target.constData()) != 0) {
        qWarning() << "[ScreenRecorder] kept frames could not be taken over:" << framesFolder;
        QDir().rmdir(dir->path());
        return nullptr;
    }
    return dir;
}
