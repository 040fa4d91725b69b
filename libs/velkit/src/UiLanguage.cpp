/*
 * Turns translation keys into text of the current interface language and switches that language
 * while the program runs. A preference is normalised, resolved to a table column and kept in
 * g_language, which the lookups read on each call. The reverse direction, trFrom, finds the row
 * that a finished text came from, so that text can be shown again in another language.
 * applyPreference must store the column before it chooses fonts and Qt's own translation, because
 * both read the language back from g_language.
 */
#include "velkit/UiLanguage.h"

#include "velkit/LanguageTable.h"
#include "velkit/VelkitStyle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <atomic>

namespace UiLanguage {
namespace {

constexpr int kSimplifiedChinese = LanguageTable::kSimplifiedChinese;

struct TranslationRow {
    const char* key;
    std::array<const char*, LanguageTable::kCount> text; // in the order of the table's columns
};

const TranslationRow kTranslations[] = {
#include "TranslationTable.inc"
};

// The language is one index so that worker threads can read it while the GUI thread
// changes it; nothing else about the table is mutable.
std::atomic<int> g_language{kSimplifiedChinese};
// The translator is a child of the application and dies with it; the QPointer then turns null, and
// a later applyPreference creates a new one.
QPointer<QTranslator> g_qtBaseTranslator;

const QHash<QByteArray, const TranslationRow*>& rowsByKey()
{
    // Built once (thread-safe static); the first row of a key wins, as in a linear scan.
    static const QHash<QByteArray, const TranslationRow*> index = [] {
        QHash<QByteArray, const TranslationRow*> rows;
        for (const TranslationRow& row : kTranslations) {
            // The key is not copied: the byte array points into the row's own string, which must
            // therefore live as long as the index.
            const QByteArray key = QByteArray::fromRawData(row.key, int(qstrlen(row.key)));
            if (!rows.contains(key))
                rows.insert(key, &row);
        }
        return rows;
    }();
    return index;
}

QString lookup(const QByteArray& key)
{
    // A key without a row comes back as its own text, so a missing translation shows on screen
    // instead of leaving a gap.
    const TranslationRow* row = rowsByKey().value(key, nullptr);
    if (!row)
        return QString::fromLatin1(key);
    // Relaxed order is enough, since the index is a single value and the table it selects from is
    // constant.
    return QString::fromUtf8(LanguageTable::cell(row->text.data(), g_language.load(std::memory_order_relaxed)));
}

bool equalsAnyCase(const QString& value, const char* word)
{
    return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

QString tr(const char* key)
{
    if (!key)
        return QString();
    return lookup(QByteArray(key));
}

QString tr(const QString& key)
{
    return lookup(key.toLatin1());
}

QString trChinese(const QString& chinese)
{
    return trFrom(QStringLiteral("zh_CN"), chinese);
}

// Exact matches are tried first, then rows with one or two slots, in table order, so the first
// fitting row wins. A text that fits no row comes back unchanged.
QString trFrom(const QString& language, const QString& text)
{
    if (text.isEmpty())
        return text;
    const int column = LanguageTable::column(language);
    const auto cellOf = [column](const TranslationRow& row) { return LanguageTable::cell(row.text.data(), column); };
    const QByteArray utf8 = text.toUtf8();
    for (const TranslationRow& row : kTranslations) {
        if (utf8 == cellOf(row))
            return lookup(QByteArray(row.key));
    }
    for (const TranslationRow& row : kTranslations) {
        const QString entry = QString::fromUtf8(cellOf(row));
        const qsizetype slot = entry.indexOf(QLatin1String("%1"));
        // A text that begins with its slot would match anything.
        if (slot <= 0)
            continue;
        const qsizetype second = entry.indexOf(QLatin1String("%2"));
        // With "Saved %1 of %2", slot is 6 and second is 12, so the middle is " of ". For "Saved 3
        // of 10" the filled part is "3 of 10", which splits into "3" and "10".
        const bool twoSlots = second > slot + 2;
        if (entry.indexOf(QLatin1String("%"), (twoSlots ? second : slot) + 2) >= 0)
            continue;
        const QString prefix = entry.left(slot);
        const QString middle = twoSlots ? entry.mid(slot + 2, second - slot - 2) : QString();
        const QString suffix = entry.mid((twoSlots ? second : slot) + 2);
        // The length check keeps prefix, middle and suffix from sharing characters of a short
        // text. The prefix is never empty here, so each recursive call gets a shorter text and the
        // recursion ends.
        if (text.size() < prefix.size() + middle.size() + suffix.size() || !text.startsWith(prefix)
            || !text.endsWith(suffix))
            continue;
        const QString filled = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
        if (!twoSlots) {
            // The filled-in part may be a message of the table itself (a cause after a colon).
            return lookup(QByteArray(row.key)).arg(trFrom(language, filled));
        }
        const qsizetype split = middle.isEmpty() ? -1 : filled.indexOf(middle);
        if (split < 0)
            continue;
        // Both values go into one arg call, so a "%2" inside the first value is not taken for a
        // slot.
        return lookup(QByteArray(row.key))
            .arg(trFrom(language, filled.left(split)), trFrom(language, filled.mid(split + middle.size())));
    }
    return text;
}

// Accepts stored codes as well as displayed language names; its own results map to themselves. "
// english " gives "en", while an unknown word gives "system".
QString normalizePreferenceKey(const QString& value)
{
    const QString v = value.trimmed();
    auto is = [&v](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            if (v == QString::fromUtf8(w))
                return true;
        }
        return false;
    };
    if (v.isEmpty() || is({"跟随系统", "system"}))
        return QStringLiteral("system");
    if (is({"简体中文", "zh_CN", "zh"}))
        return QStringLiteral("zh_CN");
    if (is({"繁體中文", "繁体中文", "zh_TW"}))
        return QStringLiteral("zh_TW");
    if (equalsAnyCase(v, "English") || is({"en"}))
        return QStringLiteral("en");
    if (is({"日本語", "日文", "ja"}))
        return QStringLiteral("ja");
    if (is({"한국어", "韩文", "韓文", "ko"}))
        return QStringLiteral("ko");
    // The cedilla is UTF-8 in this source, so this name cannot go through the Latin-1 helper.
    if (v.compare(QString::fromUtf8("Français"), Qt::CaseInsensitive) == 0 || equalsAnyCase(v, "French")
        || is({"法文", "fr"}))
        return QStringLiteral("fr");
    if (equalsAnyCase(v, "Deutsch") || equalsAnyCase(v, "German") || is({"德文", "de"}))
        return QStringLiteral("de");
    return QStringLiteral("system");
}

QString uiLanguageForLocale(const QLocale& locale)
{
    return LanguageTable::languageForLocale(locale);
}

QString effectiveUiLanguage(const QString& preference)
{
    const QString normalized = normalizePreferenceKey(preference);
    return normalized == QLatin1String("system") ? uiLanguageForLocale(QLocale::system()) : normalized;
}

void applyPreference(const QString& preference)
{
    g_language.store(LanguageTable::column(effectiveUiLanguage(preference)), std::memory_order_relaxed);
    applyUiFontFallbacks(currentUiLanguage());

    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "[UiLanguage] Qt translation skipped: no QCoreApplication";
        return;
    }
    if (!g_qtBaseTranslator)
        g_qtBaseTranslator = new QTranslator(app);
    // The old translation is taken out before loading, so English, or a failed load, leaves Qt's
    // built-in English texts in place.
    QCoreApplication::removeTranslator(g_qtBaseTranslator);

    const QString language = currentUiLanguage();
    if (language == QLatin1String("en"))
        return;
    const QString path = QStringLiteral(":/qtbase/qtbase_%1.qm").arg(language);
    if (!g_qtBaseTranslator->load(path)) {
        qWarning() << "[UiLanguage] Qt translation missing" << path;
        return;
    }
    if (QCoreApplication::installTranslator(g_qtBaseTranslator))
        qInfo() << "[UiLanguage] Qt dialog language" << language;
    else
        qWarning() << "[UiLanguage] Qt translation install failed" << language;
}

QString currentUiLanguage()
{
    return QLatin1String(LanguageTable::code(g_language.load(std::memory_order_relaxed)));
}

QString productDisplayName()
{
    const int language = g_language.load(std::memory_order_relaxed);
    // The numbers are table columns, so reordering the columns would change which languages get
    // which name.
    return language == 0 || language == 1 ? QString::fromUtf8("Lumaro截图") : QStringLiteral("LMScreen");
}

} // namespace UiLanguage
