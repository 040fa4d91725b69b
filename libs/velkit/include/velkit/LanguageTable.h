#pragma once

#include <QLocale>
#include <QString>

// The seven languages of the program's and the installer's text tables, in the order of their
// columns ("zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"), and the lookup both make in a row.
// Header only: the installer uses it without linking Velkit.
class LanguageTable
{
public:
    LanguageTable() = delete;

    static constexpr int kCount = 7;
    static constexpr int kSimplifiedChinese = 0;
    static constexpr int kEnglish = 2;

    static const char* code(int column)
    {
        static constexpr const char* kCodes[kCount] = {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"};
        return kCodes[column];
    }

    // The column of a language code; an unknown code reads simplified Chinese.
    static int column(const QString& language)
    {
        for (int i = 0; i < kCount; ++i) {
            if (language == QLatin1String(code(i)))
                return i;
        }
        return kSimplifiedChinese;
    }

    // Traditional Chinese by script or territory, the five other languages by name, English for
    // every other locale.
    static QString languageForLocale(const QLocale& locale)
    {
        switch (locale.language()) {
        case QLocale::Chinese: {
            const auto territory = locale.territory();
            const bool traditional = locale.script() == QLocale::TraditionalHanScript
                                     || territory == QLocale::Taiwan || territory == QLocale::HongKong
                                     || territory == QLocale::Macao;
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

    // A row's text (its seven cells, in column order) in one column. The build refuses empty
    // cells; the fall-backs to English, then simplified Chinese, guard a hand-edited table.
    static const char* cell(const char* const* texts, int column)
    {
        const char* text = texts[column];
        if (!text || !*text)
            text = texts[kEnglish];
        if (!text || !*text)
            text = texts[kSimplifiedChinese];
        return text;
    }
};
