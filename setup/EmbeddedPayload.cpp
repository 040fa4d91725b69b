/*
 * Provides the payload folder for an install, either one the engine already finds or one unpacked
 * from the archive inside the installer's file. The unpacked folder is announced to InstallEngine
 * through its static payload override, so the object must live until the install has finished with
 * the files. prepareFrom does the work and records the folder and its hold as soon as they exist;
 * the destructor undoes both, also after a prepare that failed halfway.
 */
#include "EmbeddedPayload.h"

#include "InstallEngine.h"
#include "PayloadArchive.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"

#include <platform/PrivateFiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace lmScreenSetup {

// An empty m_unpacked means this object made no folder, so the override is left alone. Otherwise
// the override goes first, so that the engine never points at a deleted folder, and the hold is
// closed last, so that the folder stays marked as in use until its removal is over.
EmbeddedPayload::~EmbeddedPayload()
{
    if (m_unpacked.isEmpty())
        return;
    InstallEngine::setPayloadDirectoryOverride(QString());
    const QFileInfo unpacked(m_unpacked);
    if (!PrivateFiles::removeOwnedFolder(unpacked.absolutePath(), unpacked.fileName()))
        SetupLogFile::warn(QStringLiteral("could not remove the unpacked payload ") + m_unpacked);
    ::close(m_hold);
}

void EmbeddedPayload::removeInstalledPackage(const QString& program)
{
    // Only a package the program downloaded: the user's own copy of an installer stays.
    const QString downloads = PrivateFiles::folder(PrivateFiles::Place::Downloads);
    const QFileInfo package(program);
    // Canonical paths are compared, so a link in either path does not hide that the package lies
    // directly in the downloads folder.
    if (downloads.isEmpty() || package.canonicalPath() != QFileInfo(downloads).canonicalFilePath())
        return;
    if (PrivateFiles::removeOwnedFile(downloads, package.fileName()))
        SetupLogFile::append(QStringLiteral("removed the installed package ") + program);
}

QString EmbeddedPayload::unpackParent(PrivateFiles::Refusal* why)
{
    return PrivateFiles::folder(PrivateFiles::Place::Unpack, why);
}

bool EmbeddedPayload::prepare(QString* error)
{
    return prepareFrom(QCoreApplication::applicationFilePath(), error);
}

// `error` must not be null, as a failure writes through it unchecked. A second call after a
// success finds the override set and returns true without unpacking again.
bool EmbeddedPayload::prepareFrom(const QString& program, QString* error)
{
    if (!InstallEngine::payloadDirectory().isEmpty())
        return true;
    // Every failure takes this path, so the log and the caller get the same text.
    auto fail = [error](const QString& text) {
        SetupLogFile::warn(text);
        *error = text;
        return false;
    };
    if (!PayloadArchive::locate(program)) {
        // Bytes past the program's own end without a trailer: a package cut short on its way.
        return fail(trSetup(PayloadArchive::hasTrailingBytes(program) ? "setup.packageDamaged"
                                                                      : "setup.payloadDirMissing"));
    }
    PrivateFiles::Refusal why = PrivateFiles::Refusal::None;
    const QString parent = unpackParent(&why);
    if (parent.isEmpty()) {
        // No parent folder was granted, so the message names the user's cache location instead.
        QString text = trSetup("setup.packageUnpackFailed").arg(QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
        if (why == PrivateFiles::Refusal::Link)
            text += QLatin1Char(' ') + trSetup("setup.folderRefusedLink");
        else if (why == PrivateFiles::Refusal::NotAFolder)
            text += QLatin1Char(' ') + trSetup("setup.folderRefusedNotAFolder");
        else if (why == PrivateFiles::Refusal::NotOurs)
            text += QLatin1Char(' ') + trSetup("setup.folderRefusedNotOurs");
        else if (why == PrivateFiles::Refusal::OpenToOthers)
            text += QLatin1Char(' ') + trSetup("setup.folderRefusedOpenToOthers");
        return fail(text);
    }
    // What killed installers left (hundreds of MB each) goes; a running one's folder is held.
    PrivateFiles::removeLeftovers(PrivateFiles::Place::Unpack);
    // A new folder, 0700, under a name nobody could prepare, held while this run lasts.
    m_unpacked = PrivateFiles::createHeldFolder(parent, QLatin1String(PrivateFiles::kUnpackRunPrefix), &m_hold);
    if (m_unpacked.isEmpty())
        return fail(trSetup("setup.packageUnpackFailed").arg(QDir::toNativeSeparators(parent)));

    // From here on a failure leaves m_unpacked set, and the destructor removes whatever was
    // written.
    const PayloadArchive::Unpacked unpacked = PayloadArchive::unpack(program, m_unpacked);
    switch (unpacked.failure) {
    case PayloadArchive::Failure::None:
        break;
    case PayloadArchive::Failure::UnsafeEntry:
        return fail(trSetup("setup.packageUnsafeEntry").arg(unpacked.entry));
    case PayloadArchive::Failure::NoSpace:
        return fail(trSetup("setup.packageNoSpace"));
    case PayloadArchive::Failure::WriteFailed:
        return fail(trSetup("setup.packageUnpackFailed").arg(QDir::toNativeSeparators(m_unpacked)));
    // The archive was located before, so finding none at this point is reported as damage too.
    case PayloadArchive::Failure::NoArchive:
    case PayloadArchive::Failure::Damaged:
        return fail(trSetup("setup.packageDamaged"));
    }
    // The archive must hold a top folder named "payload" with the main program directly inside it;
    // the two checks tell these cases apart in the message.
    const QString payload = QDir(m_unpacked).filePath(QStringLiteral("payload"));
    if (!QFileInfo(payload).isDir())
        return fail(trSetup("setup.payloadDirMissing"));
    if (!QFileInfo(QDir(payload).filePath(InstallEngine::mainProgramName())).isFile())
        return fail(trSetup("setup.packageNoProgram"));
    // Set only after every check has passed, so the engine never installs from a half unpacked or
    // incomplete folder.
    InstallEngine::setPayloadDirectoryOverride(payload);
    return true;
}

} // namespace lmScreenSetup
