#include "SetupLanguage.h"

#include <cstring>

namespace lmScreenSetup {

namespace {

// Columns: key, zh_CN, zh_TW, en, ja, ko, fr, de.
const char* const kTexts[][8] = {
#include "SetupTextTable.inc"
};

constexpr int kRowCount = int(sizeof(kTexts) / sizeof(kTexts[0]));
static_assert(kRowCount == 124, "the installer's text table has one row per installer text");

enum Column { Key = 0, ZhCn = 1, ZhTw, En, Ja, Ko, Fr, De };

int columnFor(const QString& language)
{
    if (language == QLatin1String("zh_TW"))
        return ZhTw;
    if (language == QLatin1String("en"))
        return En;
    if (language == QLatin1String("ja"))
        return Ja;
    if (language == QLatin1String("ko"))
        return Ko;
    if (language == QLatin1String("fr"))
        return Fr;
    if (language == QLatin1String("de"))
        return De;
    return ZhCn;
}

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
    switch (locale.language()) {
    case QLocale::Chinese: {
        const bool traditional = locale.script() == QLocale::TraditionalHanScript
                                 || locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
                                 || locale.territory() == QLocale::Macau;
        return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    }
    case QLocale::French:
        return QStringLiteral("fr");
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    case QLocale::Korean:
        return QStringLiteral("ko");
    default:
        return QStringLiteral("en");
    }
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
    if (!languageOverride().isEmpty())
        return languageOverride();
    return setupLanguageForLocale(QLocale::system());
}

QString trSetupIn(const char* key, const QString& language)
{
    if (!key)
        return QString();
    const int column = columnFor(language);
    for (const auto& row : kTexts) {
        if (std::strcmp(row[Key], key) != 0)
            continue;
        // The build refuses empty cells; the fall-backs guard a hand-edited table all the same.
        const char* text = row[column];
        if (!text || !*text)
            text = row[En];
        if (!text || !*text)
            text = row[ZhCn];
        return QString::fromUtf8(text);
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
    return row >= 0 && row < kRowCount ? kTexts[row][Key] : nullptr;
}

} // namespace lmScreenSetup
