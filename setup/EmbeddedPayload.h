#pragma once

#include <platform/PrivateFiles.h>

#include <QString>

namespace lmScreenSetup {

// The payload an install works from. A kit has its "payload" folder beside the installer; a
// single-file update package carries it inside the installer's file, and it is unpacked for the
// run into a new folder below a private (0700) folder of the user's cache, which goes again
// with this object.
class EmbeddedPayload
{
public:
    EmbeddedPayload() = default;
    ~EmbeddedPayload();
    EmbeddedPayload(const EmbeddedPayload&) = delete;
    EmbeddedPayload& operator=(const EmbeddedPayload&) = delete;

    // True when there is a payload to install from: the folder beside the installer, or the
    // carried archive unpacked. False with the reason in the installer's language; a kit without
    // a payload folder and without an archive gives the engine's own "missing payload" reason.
    bool prepare(QString* error);
    // As `prepare`, for the installer file `program`.
    bool prepareFrom(const QString& program, QString* error);

    // The private folder unpacked payloads go to, made when missing; empty when refused.
    static QString unpackParent(PrivateFiles::Refusal* why = nullptr);
    // Removes the installer file `program` once its upgrade is over, installed or not, when it
    // is a package the program downloaded.
    static void removeInstalledPackage(const QString& program);

private:
    QString m_unpacked; // the run's folder inside unpackParent(), while it exists
    int m_hold = -1;    // holds m_unpacked against other runs' clean-up
};

} // namespace lmScreenSetup
