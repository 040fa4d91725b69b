#pragma once

#include <QString>
#include <QTemporaryDir>

// A private home for a test process while it lives: HOME, XDG_CONFIG_HOME and the application
// root (OPALYN_CI_TEST_APP_ROOT) in a temporary folder, and the standard paths in test mode, so
// that nothing a test stores reaches the user's own files.
class PrivateTestHome
{
public:
    PrivateTestHome();

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};
