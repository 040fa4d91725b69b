/*
 * Points the home variables and standard paths into a temporary folder; construct it before
 * anything reads them.
 */
#include "PrivateTestHome.h"

#include <QStandardPaths>

PrivateTestHome::PrivateTestHome()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", m_folder.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_folder.filePath("config").toUtf8());
    qputenv("OPALYN_CI_TEST_APP_ROOT", m_folder.filePath("app").toUtf8());
}
