#include "SettingsFile.h"

#include "HeldFolder.h"
#include "PrivateFiles.h"
#include "UserFileWriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

const QLatin1String kCopiesPrefix("settings-");
// QSettings' own lock beside the file: writers that still use it wait for us, and we for them.
constexpr int kLockWaitMs = 2000;

using Refusal = UserFileReader::Refusal;

bool isRefused(Refusal refusal)
{
    return refusal != Refusal::None && refusal != Refusal::Missing;
}

// The copy of one settings file that the objects on it share.
struct SharedCopy
{
    QString copy;         // its path
    QByteArray original;  // what the file held when read, or when last written from here
    Refusal refusal = Refusal::Missing;
    bool copied = false;  // false: the copy could not be made, so nothing may be written back
    int users = 0;
};

QMutex g_mutex;
QHash<QString, SharedCopy> g_copies; // by the file's absolute path

// This process's folder for the copies: held while the process runs, so another run never takes
// it; the folders of killed runs go when one is made. Made anew if something removed it.
QString copiesFolder()
{
    static std::unique_ptr<HeldFolder> held;
    static std::unique_ptr<QTemporaryDir> fallback;
    if (held && QFileInfo(held->path()).isDir())
        return held->path();
    if (fallback && QFileInfo(fallback->path()).isDir())
        return fallback->path();
    if (held)
        held->setAutoRemove(false);
    held.reset();
    const QString scratch = PrivateFiles::scratchFolder();
    if (!scratch.isEmpty()) {
        PrivateFiles::removeUnheld(scratch, {kCopiesPrefix + QLatin1Char('*')}, PrivateFiles::Kind::Folder);
        held = HeldFolder::create(scratch, kCopiesPrefix);
        if (held)
            return held->path();
    }
    // Without the cache folder, QTemporaryDir's own 0700 folder serves.
    fallback = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("lmscreen-settings-XXXXXX")));
    qWarning() << "[Platform] no private folder for settings copies; using" << fallback->path();
    return fallback->path();
}

// A copy under a name never used before in this run: QSettings caches files by name.
QString newCopy(const QByteArray& bytes, bool* made)
{
    static quint64 counter = 0;
    const QString folder = copiesFolder();
    const QString name = QStringLiteral("s-%1.ini").arg(++counter);
    const bool written = PrivateFiles::writeNewFile(folder, name, bytes);
    if (made)
        *made = written;
    return QDir(folder).filePath(name);
}

void removeCopy(const QString& copy)
{
    const QFileInfo info(copy);
    PrivateFiles::removeOwnedFile(info.absolutePath(), info.fileName());
}

std::optional<QByteArray> copyBytes(const QString& copy)
{
    return UserFileReader::read(copy, SettingsFile::kMaxBytes);
}

UserFileReader::Result readSettings(const QString& path)
{
    UserFileReader::Result read = UserFileReader::readFile(path, SettingsFile::kMaxBytes);
    UserFileReader::logRefusal(path, read.refusal);
    return read;
}

// What `mine` changed against `original`, applied to `current`.
QByteArray merged(const QString& mine, const QByteArray& original, const QByteArray& current)
{
    const QString beforePath = newCopy(original, nullptr);
    const QString afterPath = newCopy(current, nullptr);
    {
        // A fresh view of the copy, at the top level whatever group a caller is in.
        const QSettings changed(mine, QSettings::IniFormat);
        const QSettings before(beforePath, QSettings::IniFormat);
        QSettings after(afterPath, QSettings::IniFormat);
        for (const QString& key : changed.allKeys()) {
            const QVariant value = changed.value(key);
            if (!before.contains(key) || before.value(key) != value)
                after.setValue(key, value);
        }
        for (const QString& key : before.allKeys())
            if (!changed.contains(key))
                after.remove(key);
        after.sync();
    }
    const QByteArray bytes = copyBytes(afterPath).value_or(current);
    removeCopy(beforePath);
    removeCopy(afterPath);
    return bytes;
}

// The shared copy of `path`, read now: made for the first user, brought up to date with the
// file for a later one (what another program wrote meanwhile).
QString useCopy(const QString& key, const QString& path)
{
    const QMutexLocker lock(&g_mutex);
    auto found = g_copies.find(key);
    if (found == g_copies.end()) {
        SharedCopy shared;
        const UserFileReader::Result read = readSettings(path);
        shared.refusal = read.refusal;
        shared.original = read.bytes;
        shared.copy = newCopy(shared.original, &shared.copied);
        if (!shared.copied)
            qWarning() << "[Platform] settings read as defaults and kept unchanged:" << path
                       << "(no private copy could be made)";
        found = g_copies.insert(key, shared);
    } else {
        const UserFileReader::Result read = readSettings(path);
        SharedCopy& shared = *found;
        shared.refusal = read.refusal;
        const std::optional<QByteArray> copy = copyBytes(shared.copy);
        // Nothing of ours waits in the copy: it takes what the file holds now.
        if (!isRefused(read.refusal) && read.bytes != shared.original && copy && *copy == shared.original
            && UserFileWriter::write(shared.copy, read.bytes).ok())
            shared.original = read.bytes;
    }
    ++found->users;
    return found->copy;
}

} // namespace

SettingsFile::SettingsFile(const QString& path)
    : SettingsFile(path, useCopy(QFileInfo(path).absoluteFilePath(), path))
{
}

SettingsFile::SettingsFile(const QString& path, const QString& copy)
    : QSettings(copy, QSettings::IniFormat)
    , m_path(path)
    , m_key(QFileInfo(path).absoluteFilePath())
{
}

SettingsFile::~SettingsFile()
{
    commit();
    const QMutexLocker lock(&g_mutex);
    const auto found = g_copies.find(m_key);
    if (found != g_copies.end() && --found->users == 0) {
        removeCopy(found->copy);
        g_copies.erase(found);
    }
}

void SettingsFile::sync()
{
    commit();
}

QSettings::Status SettingsFile::status() const
{
    return m_failed || isRefused(refusal()) ? QSettings::AccessError : QSettings::status();
}

UserFileReader::Refusal SettingsFile::refusal() const
{
    const QMutexLocker lock(&g_mutex);
    return g_copies.value(m_key).refusal;
}

bool SettingsFile::commit()
{
    QSettings::sync();
    const QMutexLocker lock(&g_mutex);
    SharedCopy& shared = g_copies[m_key];
    const std::optional<QByteArray> mine = copyBytes(shared.copy);
    if (QSettings::status() != QSettings::NoError || !mine) {
        qWarning() << "[Platform] settings not saved:" << m_path << "(its private copy could not be written)";
        m_failed = true;
        return false;
    }
    if (*mine == shared.original)
        return !m_failed;
    if (!shared.copied || isRefused(shared.refusal)) {
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileReader::describe(shared.refusal);
        m_failed = true;
        return false;
    }

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QLockFile fileLock(m_path + QLatin1String(".lock"));
    fileLock.tryLock(kLockWaitMs);
    const UserFileReader::Result current = readSettings(m_path);
    if (isRefused(current.refusal)) {
        shared.refusal = current.refusal;
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileReader::describe(current.refusal);
        m_failed = true;
        return false;
    }
    const bool changedMeanwhile = current.bytes != shared.original;
    const QByteArray bytes = changedMeanwhile ? merged(shared.copy, shared.original, current.bytes) : *mine;
    const UserFileWriter::Result written = UserFileWriter::write(m_path, bytes);
    if (!written.ok()) {
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileWriter::causeKey(written.failure);
        m_failed = true;
        return false;
    }
    shared.original = bytes;
    shared.refusal = Refusal::None;
    m_failed = false;
    if (changedMeanwhile && UserFileWriter::write(shared.copy, bytes).ok())
        QSettings::sync(); // shows what the file holds now, as QSettings does after it merged
    return true;
}

QString SettingsFile::userScopePath(const QString& organization, const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organization
           + QLatin1Char('/') + application + QLatin1String(".ini");
}
