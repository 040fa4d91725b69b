/*
 * Supplies the installer's texts, product name and version for the user interface. A text lookup
 * takes the override language if one is set and the system locale otherwise, finds the key's row
 * and returns that language's cell. The override is shared by the whole process, so it must be set
 * before fetching the texts that should follow it.
 */
#include "SetupLanguage.h"

#include <velkit/LanguageTable.h>

#include <cstring>

namespace lmScreenSetup {

namespace {

// Columns: key, zh_CN, zh_TW, en, ja, ko, fr, de.
const char* const kTexts[][8] = {
#include "SetupTextTable.inc"
};

constexpr int kRowCount = int(sizeof(kTexts) / sizeof(kTexts[0]));
// Adding or removing a table row stops the build until this number is changed to match.
static_assert(kRowCount == 140, "the installer's text table has one row per installer text");

constexpr int kKey = 0;

bool isChinese(const QString& language)
{
    return language == QLatin1String("zh_CN") || language == QLatin1String("zh_TW");
}

} // namespace

QString installerVersion()
{
    return QStringLiteral("1.0.5");
}

QString setupLanguageForLocale(const QLocale& locale)
{
    return LanguageTable::languageForLocale(locale);
}

namespace {

QString& languageOverride()
{
    static QString language;
    return language;
}

} // namespace

void setSetupUiLanguageOverride(const QString& language)
{
    languageOverride() = language;
}

QString setupUiLanguage()
{
    // An empty override counts as none, so setting an empty string brings the system locale back.
    if (!languageOverride().isEmpty())
        return languageOverride();
    return setupLanguageForLocale(QLocale::system());
}

QString trSetupIn(const char* key, const QString& language)
{
    if (!key)
        return QString();
    const int column = LanguageTable::column(language);
    for (const auto& row : kTexts) {
        // `row + 1` steps over the key, so the cells handed on begin at zh_CN. A key without a row
        // comes back as its own text, which makes it visible on screen.
        if (std::strcmp(row[kKey], key) == 0)
            return QString::fromUtf8(LanguageTable::cell(row + 1, column));
    }
    return QString::fromLatin1(key);
}

QString trSetup(const char* key)
{
    return trSetupIn(key, setupUiLanguage());
}

QString productDisplayName()
{
    return isChinese(setupUiLanguage()) ? QStringLiteral("Lumaro截图") : QStringLiteral("LMScreen");
}

QString uninstallWindowTitle()
{
    return trSetup("setup.uninstallWindowTitle").arg(productDisplayName(), installerVersion());
}

int setupTextCount()
{
    return kRowCount;
}

const char* setupTextKey(int row)
{
    return row >= 0 && row < kRowCount ? kTexts[row][kKey] : nullptr;
}

} // namespace lmScreenSetup
