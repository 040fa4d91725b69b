#include "SettingsFile.h"

#include "HeldFolder.h"
#include "PrivateFiles.h"
#include "UserFileWriter.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

const QLatin1String kCopiesPrefix("settings-");
// QSettings' own lock beside the file, so writers that still use it wait for us and we for them.
constexpr int kLockWaitMs = 2000;

// This process's folder for the copies QSettings works on: held while the process runs, so
// another run never takes it, and the folders of killed runs go when the first one is made.
QString copiesFolder()
{
    static const QString folder = [] {
        static std::unique_ptr<HeldFolder> held;
        static std::unique_ptr<QTemporaryDir> fallback;
        const QString scratch = PrivateFiles::scratchFolder();
        if (!scratch.isEmpty()) {
            PrivateFiles::removeUnheld(scratch, {kCopiesPrefix + QLatin1Char('*')}, PrivateFiles::Kind::Folder);
            held = HeldFolder::create(scratch, kCopiesPrefix);
            if (held)
                return held->path();
        }
        // Without the cache folder QTemporaryDir's own 0700 folder serves.
        fallback = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("lmscreen-settings-XXXXXX")));
        qWarning() << "[Platform] no private folder for settings copies; using" << fallback->path();
        return fallback->path();
    }();
    return folder;
}

QString nextCopyName()
{
    static QAtomicInteger<quint64> counter;
    // Never a name used before in this run: QSettings caches files by name.
    return QStringLiteral("s-%1.ini").arg(counter.fetchAndAddRelaxed(1));
}

QString copyPath(const QString& name)
{
    return QDir(copiesFolder()).filePath(name);
}

QByteArray copyBytes(const QString& name)
{
    UserFileReader::Result copy = UserFileReader::readFile(copyPath(name), SettingsFile::kMaxBytes);
    return copy.ok() ? copy.bytes : QByteArray();
}

} // namespace

SettingsFile::SettingsFile(const QString& path)
    : SettingsFile(readIntoCopy(path))
{
}

SettingsFile::SettingsFile(Copy copy)
    : QSettings(copyPath(copy.copyName), QSettings::IniFormat)
    , m_path(copy.path)
    , m_copyName(copy.copyName)
    , m_refusal(copy.refusal)
    , m_original(copy.original)
{
}

SettingsFile::~SettingsFile()
{
    commit();
    PrivateFiles::removeOwnedFile(copiesFolder(), m_copyName);
}

SettingsFile::Copy SettingsFile::readIntoCopy(const QString& path)
{
    Copy copy;
    copy.path = path;
    copy.copyName = nextCopyName();
    UserFileReader::Result read = UserFileReader::readFile(path, kMaxBytes);
    UserFileReader::logRefusal(path, read.refusal);
    copy.refusal = read.refusal;
    copy.original = read.bytes;
    // Should the copy fail (a full disk), QSettings finds no file and reads defaults.
    PrivateFiles::writeNewFile(copiesFolder(), copy.copyName, copy.original);
    return copy;
}

void SettingsFile::sync()
{
    commit();
}

QSettings::Status SettingsFile::status() const
{
    return m_failed ? QSettings::AccessError : QSettings::status();
}

bool SettingsFile::commit()
{
    QSettings::sync();
    if (QSettings::status() != QSettings::NoError) {
        qWarning() << "[Platform] settings not saved:" << m_path << "(its private copy could not be written)";
        m_failed = true;
        return false;
    }
    const QByteArray mine = copyBytes(m_copyName);
    if (mine == m_original)
        return !m_failed;
    if (m_refusal != UserFileReader::Refusal::None && m_refusal != UserFileReader::Refusal::Missing) {
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileReader::describe(m_refusal);
        m_failed = true;
        return false;
    }

    const QFileInfo target(m_path);
    QDir().mkpath(target.absolutePath());
    QLockFile lock(m_path + QLatin1String(".lock"));
    lock.tryLock(kLockWaitMs);
    const UserFileReader::Result current = UserFileReader::readFile(m_path, kMaxBytes);
    if (!current.ok() && current.refusal != UserFileReader::Refusal::Missing) {
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileReader::describe(current.refusal);
        m_failed = true;
        return false;
    }
    const bool changedMeanwhile = current.bytes != m_original;
    const QByteArray bytes = changedMeanwhile ? mergedInto(current.bytes) : mine;
    const UserFileWriter::Result written = UserFileWriter::write(m_path, bytes);
    if (!written.ok()) {
        qWarning() << "[Platform] settings not saved:" << m_path << UserFileWriter::causeKey(written.failure);
        m_failed = true;
        return false;
    }
    m_original = bytes;
    m_failed = false;
    if (changedMeanwhile) {
        // Show what the file holds now, as QSettings does after it merged.
        UserFileWriter::write(copyPath(m_copyName), bytes);
        QSettings::sync();
    }
    return true;
}

QByteArray SettingsFile::mergedInto(const QByteArray& current) const
{
    const QString beforeName = nextCopyName();
    const QString afterName = nextCopyName();
    PrivateFiles::writeNewFile(copiesFolder(), beforeName, m_original);
    PrivateFiles::writeNewFile(copiesFolder(), afterName, current);
    QByteArray bytes;
    {
        // A fresh view of this object's copy, at the top level whatever group the caller is in.
        const QSettings mine(copyPath(m_copyName), QSettings::IniFormat);
        const QSettings before(copyPath(beforeName), QSettings::IniFormat);
        QSettings after(copyPath(afterName), QSettings::IniFormat);
        for (const QString& key : mine.allKeys()) {
            const QVariant value = mine.value(key);
            if (!before.contains(key) || before.value(key) != value)
                after.setValue(key, value);
        }
        for (const QString& key : before.allKeys())
            if (!mine.contains(key))
                after.remove(key);
        after.sync();
    }
    bytes = copyBytes(afterName);
    PrivateFiles::removeOwnedFile(copiesFolder(), beforeName);
    PrivateFiles::removeOwnedFile(copiesFolder(), afterName);
    return bytes;
}

QString SettingsFile::userScopePath(const QString& organization, const QString& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organization
           + QLatin1Char('/') + application + QLatin1String(".ini");
}
