#include "KeptRecordingStore.h"

#include <RecorderAnimFrameWriter.h>
#include <platform/HeldFolder.h>
#include <platform/PrivateFiles.h>
#include <platform/SettingsFile.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cctype>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kNotePrefix("lmscreen-kept-");
const QLatin1String kNoteSuffix(".note");
const QLatin1String kFramesPrefix("lmscreen-anim-frames-");
// Matroska (WebM, MKV) files begin with the EBML header's id.
const QByteArray kMatroskaMagic("\x1a\x45\xdf\xa3", 4);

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

// Device and inode: the file the note was written for, not another put under its name later.
QString fileIdentity(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

bool isRecordingFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == kMatroskaMagic;
}

// Nothing at the path, or a folder on its way missing (an unmounted disk's mount point).
bool isAbsent(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool processRuns(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// A string as QSettings' INI reader takes it back whole: quoted (commas, semicolons, spaces),
// backslash, quote and control characters escaped, a leading '@' doubled (it marks a variant).
QByteArray iniString(const QString& value)
{
    const QByteArray utf8 = (value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value).toUtf8();
    QByteArray text("\"");
    bool afterHexEscape = false;
    for (const char c : utf8) {
        const bool hexDigit = std::isxdigit(static_cast<unsigned char>(c));
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || (afterHexEscape && hexDigit)) {
            // \x reads every hex digit that follows: a digit after one is escaped too.
            text += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16);
            afterHexEscape = true;
            continue;
        } else {
            text += c;
        }
        afterHexEscape = false;
    }
    return text + '"';
}

} // namespace

QString KeptRecordingStore::write(const Entry& entry)
{
    const QString scratch = PrivateFiles::scratchFolder();
    if (scratch.isEmpty())
        return {};
    // Made new under a fresh name, owner-only, and written whole before anyone reads it; the
    // text is the INI that load() and notes of earlier versions share.
    QByteArray text("[General]\n");
    const auto add = [&text](const char* key, const QByteArray& value) { text += key + ('=' + value) + '\n'; };
    add("captureMode", QByteArray::number(entry.captureMode));
    add("frameRate", QByteArray::number(entry.frameRate));
    add("videoFileFormat", QByteArray::number(entry.videoFileFormat));
    add("keptPath", iniString(entry.keptPath));
    add("framesFolder", iniString(QFileInfo(entry.framesFolder).fileName()));
    add("file", iniString(entry.file));
    add("fileId", iniString(entry.file.isEmpty() ? QString() : fileIdentity(entry.file)));
    add("pending", entry.pending ? "true" : "false");
    add("pid", QByteArray::number(QCoreApplication::applicationPid()));
    return PrivateFiles::writeUniqueFile(scratch, kNotePrefix, kNoteSuffix, text);
}

void KeptRecordingStore::remove(const QString& note)
{
    if (!note.isEmpty())
        PrivateFiles::removeOwnedFile(QFileInfo(note).path(), QFileInfo(note).fileName());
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
        const SettingsFile note(path);
        Entry entry;
        entry.note = path;
        entry.pending = note.value(QStringLiteral("pending")).toBool();
        // A recording still being finished by a running program is that program's.
        if (entry.pending && processRuns(note.value(QStringLiteral("pid")).toLongLong()))
            continue;
        entry.captureMode = note.value(QStringLiteral("captureMode")).toInt();
        entry.frameRate = qBound(1, note.value(QStringLiteral("frameRate"), 30).toInt(), 120);
        entry.videoFileFormat = note.value(QStringLiteral("videoFileFormat")).toInt();
        entry.keptPath = note.value(QStringLiteral("keptPath")).toString();
        const QString frames = note.value(QStringLiteral("framesFolder")).toString();
        entry.file = note.value(QStringLiteral("file")).toString();
        const bool animated = entry.captureMode == 1 || entry.captureMode == 2;
        bool usable = !entry.keptPath.isEmpty();
        if (animated) {
            // Only a frames folder of our own name, directly in the scratch folder.
            usable = usable && isFramesFolderName(frames) && entry.file.isEmpty();
            entry.framesFolder = dir.filePath(frames);
            usable = usable && ownedByUs(entry.framesFolder, true, true)
                  && RecorderAnimFrameWriter::holdsFrames(entry.framesFolder);
        } else {
            // The video is the file the card names, a recording, and the very file noted: a note
            // naming any other file of the user's is not believed, and that file is never touched.
            const QString suffix = QFileInfo(entry.file).suffix().toLower();
            usable = usable && frames.isEmpty() && !entry.file.isEmpty() && entry.file == entry.keptPath
                  && suffix == (entry.videoFileFormat == 2 ? QLatin1String("mkv") : QLatin1String("webm"));
            // Not there at all is not "not ours": its disk may be mounted later.
            entry.missing = usable && QFileInfo(entry.file).isAbsolute() && isAbsent(entry.file);
            usable = usable
                  && (entry.missing
                      || (ownedByUs(entry.file, false, false)
                          && note.value(QStringLiteral("fileId")).toString() == fileIdentity(entry.file)
                          && isRecordingFile(entry.file)));
        }
        if (!usable) {
            qInfo() << "[ScreenRecorder] kept-recording note names nothing of ours; note removed:" << path;
            PrivateFiles::removeOwnedFile(scratch, name);
            continue;
        }
        entries << entry;
    }
    return entries;
}

QString KeptRecordingStore::framesFolderPrefix()
{
    return kFramesPrefix;
}

bool KeptRecordingStore::isFramesFolderName(const QString& name)
{
    if (!name.startsWith(kFramesPrefix) || name.contains(QLatin1Char('/')))
        return false;
    bool ok = false;
    name.mid(kFramesPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok;
}

std::shared_ptr<HeldFolder> KeptRecordingStore::adoptFrames(const QString& framesFolder, const QString& prefix)
{
    if (prefix.isEmpty())
        return nullptr;
    const QFileInfo folder(framesFolder);
    std::shared_ptr<HeldFolder> frames = HeldFolder::takeOver(folder.path(), folder.fileName(), prefix);
    if (!frames)
        qWarning() << "[ScreenRecorder] kept frames could not be taken over:" << framesFolder;
    return frames;
}
