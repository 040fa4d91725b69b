#pragma once

#include "PrivateFiles.h"

#include <QString>

#include <memory>

// A private folder this process holds while the object lives (see PrivateFiles::hold): no
// clean-up of another run takes it meanwhile. It is removed with what is in it when the object
// goes, through PrivateFiles::removeOwnedFolder, unless it is to stay (a recording kept for the
// user); the hold ends with the object or the process.
class HeldFolder
{
public:
    // A new folder `prefix` + six random letters or digits in `parent`; null when refused, with
    // the reason in `why`.
    static std::unique_ptr<HeldFolder> create(const QString& parent, const QString& prefix,
                                              PrivateFiles::Refusal* why = nullptr);
    // The folder `name` of `parent` an earlier run left, taken over under a fresh name (see
    // PrivateFiles::takeOverFolder); it stays when the object goes until told otherwise.
    static std::unique_ptr<HeldFolder> takeOver(const QString& parent, const QString& name, const QString& prefix,
                                                PrivateFiles::Refusal* why = nullptr);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    QString path() const { return m_path; }
    bool isValid() const { return !m_path.isEmpty(); }
    bool autoRemove() const { return m_autoRemove; }
    void setAutoRemove(bool remove) { m_autoRemove = remove; }

private:
    HeldFolder(const QString& path, int hold, bool autoRemove);

    QString m_path;
    int m_hold = -1;
    bool m_autoRemove = true;
};
