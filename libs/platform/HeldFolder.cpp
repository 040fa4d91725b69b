/*
 * Ties a private folder and the lock on it to one object: the factories get both from
 * PrivateFiles, answer null when the path comes back empty, and otherwise pass path and descriptor
 * to the constructor, which owns them from then on.
 */
#include "HeldFolder.h"

#include <QDebug>
#include <QFileInfo>

#include <unistd.h>

HeldFolder::HeldFolder(const QString& path, int hold, bool autoRemove)
    : m_path(path)
    , m_hold(hold)
    , m_autoRemove(autoRemove)
{
}

HeldFolder::~HeldFolder()
{
    // The folder goes before the lock: closing m_hold first would let a removeUnheld in another
    // process take the folder while it is still being emptied.
    if (m_autoRemove) {
        const QFileInfo folder(m_path);
        if (!PrivateFiles::removeOwnedFolder(folder.absolutePath(), folder.fileName()))
            qWarning() << "[Platform] private folder not removed:" << m_path;
    }
    ::close(m_hold);
}

std::unique_ptr<HeldFolder> HeldFolder::create(const QString& parent, const QString& prefix,
                                               PrivateFiles::Refusal* why)
{
    int hold = -1;
    const QString path = PrivateFiles::createHeldFolder(parent, prefix, &hold, why);
    if (path.isEmpty())
        return nullptr;
    return std::unique_ptr<HeldFolder>(new HeldFolder(path, hold, true));
}

std::unique_ptr<HeldFolder> HeldFolder::takeOver(const QString& parent, const QString& name, const QString& prefix,
                                                 PrivateFiles::Refusal* why)
{
    int hold = -1;
    const QString path = PrivateFiles::takeOverFolder(parent, name, prefix, &hold, why);
    if (path.isEmpty())
        return nullptr;
    return std::unique_ptr<HeldFolder>(new HeldFolder(path, hold, false));
}
