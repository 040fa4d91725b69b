#pragma once

#include <QLocale>
#include <QString>

namespace lmScreenSetup {

// The installer's own version: the application version, the default of the uninstall-entry
// mode, the %2 of the window titles and the value of the upgrade marker.
QString installerVersion();

// "zh_CN", "zh_TW", "en", "ja", "ko", "fr" or "de", from the system locale on every call.
QString setupUiLanguage();
QString setupLanguageForLocale(const QLocale& locale);
// Tests show the windows in every language without changing the process's locale; an empty
// text returns to the system locale. Set it before any window or worker reads a text.
void setSetupUiLanguageOverride(const QString& language);

// The key's text in the installer language; a key without a row comes back unchanged.
QString trSetup(const char* key);
QString trSetupIn(const char* key, const QString& language);

QString productDisplayName();
QString uninstallWindowTitle();

// The number of rows of the text table and the key of one row, for the table's own checks.
int setupTextCount();
const char* setupTextKey(int row);

} // namespace lmScreenSetup
