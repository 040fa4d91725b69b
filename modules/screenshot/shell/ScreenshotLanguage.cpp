/*
 * Forwards most calls straight to UiLanguage and adds three small vocabularies of its own: the
 * language choices, the save-dialog filters and the shortcut names. A language travels as a code
 * such as "ja": the combo keeps it as item data behind a translated label, and the stored
 * preference is read back and applied in the same form. Shortcut actions have a stored name, an
 * internal key and a shown label, with a method for each step between them. The class holds no
 * state.
 */
#include "ScreenshotLanguage.h"

#include "CaptureExportPaths.h"

#include <velkit/UiLanguage.h>

#include <platform/SettingsFile.h>

#include <QComboBox>
#include <QDebug>
#include <QSettings>

namespace {

struct LanguageEntry {
    const char* value;
    const char* key;
};
// Combo order follows this table. The first string is the item data that is searched and handed
// back, the second only the translation key of the label. A value must equal what
// normalizePreferenceKey returns for it, or setLanguageComboSelection cannot find its row;
// "system" must stay, being the fallback.
constexpr LanguageEntry kLanguageEntries[] = {
    {"system", "language.system"}, {"zh_CN", "language.zhCn"}, {"zh_TW", "language.zhTw"},
    {"en", "language.en"},         {"ja", "language.ja"},      {"ko", "language.ko"},
    {"fr", "language.fr"},         {"de", "language.de"},
};

// Internal action keys, compared exactly and case-sensitively. Stored names are turned into these
// before a label is looked up.
const QString kScreenshotAction = QStringLiteral("screenshot");
const QString kCustomScreenshotAction = QStringLiteral("custom_screenshot");

} // namespace

QString ScreenshotLanguage::normalizePreferenceKey(const QString& value)
{
    return UiLanguage::normalizePreferenceKey(value);
}

QString ScreenshotLanguage::uiLanguageForLocale(const QLocale& locale)
{
    return UiLanguage::uiLanguageForLocale(locale);
}

QString ScreenshotLanguage::effectiveUiLanguage(const QString& preference)
{
    return UiLanguage::effectiveUiLanguage(preference);
}

void ScreenshotLanguage::applyPreference(const QString& preference)
{
    UiLanguage::applyPreference(preference);
}

QString ScreenshotLanguage::currentUiLanguage()
{
    return UiLanguage::currentUiLanguage();
}

QString ScreenshotLanguage::productDisplayName()
{
    return UiLanguage::productDisplayName();
}

QString ScreenshotLanguage::trSettings(const char* key)
{
    return UiLanguage::tr(key);
}

QWidget* ScreenshotLanguage::bindWidgetText(QWidget* widget, const char* key)
{
    return UiLanguage::bindWidgetText(widget, key);
}

QString ScreenshotLanguage::keptOnOneLine(const QString& text)
{
    QString joined;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // No joiner goes before a low surrogate, because that would tear a two-unit character
        // apart. "AB" becomes A, U+2060, B; an emoji followed by A gets one joiner, before the A.
        // Empty text stays empty.
        if (i > 0 && !text.at(i).isLowSurrogate())
            joined += QChar(0x2060);
        joined += text.at(i);
    }
    return joined;
}

QWidget* ScreenshotLanguage::bindWidgetShownText(QWidget* widget, const QString& text)
{
    return UiLanguage::bindWidgetShownText(widget, text);
}

QWidget* ScreenshotLanguage::bindWidgetTextArg(QWidget* widget, const char* key, const QString& first)
{
    return UiLanguage::bindWidgetTextArg(widget, key, first);
}

QWidget* ScreenshotLanguage::bindWidgetTextArg2(QWidget* widget, const char* key, const QString& first,
                                                const QString& second)
{
    return UiLanguage::bindWidgetTextArg2(widget, key, first, second);
}

QWidget* ScreenshotLanguage::bindWidgetTip(QWidget* widget, const char* key)
{
    return UiLanguage::bindWidgetTip(widget, key);
}

QWidget* ScreenshotLanguage::bindWidgetPlaceholder(QWidget* widget, const char* key)
{
    return UiLanguage::bindWidgetPlaceholder(widget, key);
}

QWidget* ScreenshotLanguage::bindWidgetTitle(QWidget* widget, const char* key)
{
    return UiLanguage::bindWidgetTitle(widget, key);
}

void ScreenshotLanguage::retranslateBoundWidgets(QWidget* root)
{
    UiLanguage::retranslateBoundWidgets(root);
}

void ScreenshotLanguage::applyStoredPreference()
{
    const QString path = screenshotSettingsPath();
    const SettingsFile settings(path);
    // A read error is only logged; the preference is still applied below, with "system" standing
    // in when the key is absent.
    if (settings.status() != QSettings::NoError)
        qWarning() << "[Screenshot] settings file unreadable, language follows the system:" << path;
    UiLanguage::applyPreference(settings.value(QStringLiteral("settings/language"), QStringLiteral("system")).toString());
}

QString ScreenshotLanguage::trNav(const QString& page)
{
    return UiLanguage::tr(QStringLiteral("nav.") + page);
}

QString ScreenshotLanguage::trSettingsWithCheckHint(const char* key, bool)
{
    if (!key) {
        qWarning() << "[Screenshot] trSettingsWithCheckHint skipped: labelKey is null";
        return QString();
    }
    return trSettings(key);
}

void ScreenshotLanguage::populateLanguageCombo(QComboBox* combo)
{
    if (!combo) {
        qWarning() << "[Screenshot] populateLanguageCombo aborted: combo is null";
        return;
    }
    // Read before clear(), which discards the item data. Calling this again after a language
    // change thus renews the labels and keeps the choice: with "ja" selected, "ja" is selected
    // again. Signals are not blocked, so clearing and refilling can reach handlers of
    // currentIndexChanged.
    QString remembered = combo->currentIndex() >= 0 ? combo->currentData().toString() : QStringLiteral("system");
    combo->clear();
    for (const LanguageEntry& entry : kLanguageEntries)
        combo->addItem(UiLanguage::tr(entry.key), QString::fromLatin1(entry.value));
    setLanguageComboSelection(combo, remembered.isEmpty() ? QStringLiteral("system") : remembered);
}

QString ScreenshotLanguage::languageComboStoredValue(const QComboBox* combo)
{
    // A missing combo or one without a selection counts as "system", so the caller always has a
    // value to store.
    if (!combo || combo->currentIndex() < 0)
        return QStringLiteral("system");
    return combo->currentData().toString();
}

void ScreenshotLanguage::setLanguageComboSelection(QComboBox* combo, const QString& value)
{
    if (!combo) {
        qWarning() << "[Screenshot] setLanguageComboSelection aborted: combo is null";
        return;
    }
    // An unknown value gives index -1 and leaves the current selection as it was.
    const int index = combo->findData(normalizePreferenceKey(value));
    if (index >= 0)
        combo->setCurrentIndex(index);
}

QString ScreenshotLanguage::imageSaveNameFilters()
{
    // Qt separates name filters with ";;". The entries use the same keys as
    // imageSaveSelectedFilter, so the filter it returns is one of this list.
    return QStringList{UiLanguage::tr("fileFilter.png"), UiLanguage::tr("fileFilter.jpeg"),
                       UiLanguage::tr("fileFilter.bmp")}
        .join(QStringLiteral(";;"));
}

QString ScreenshotLanguage::imageSaveSelectedFilter(const QString& suffix)
{
    // Expects a lower-case suffix without a dot: "jpg" matches, "JPG" does not. Whatever matches
    // nothing, an empty suffix included, gets the PNG filter.
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return UiLanguage::tr("fileFilter.jpeg");
    if (suffix == QLatin1String("bmp"))
        return UiLanguage::tr("fileFilter.bmp");
    return UiLanguage::tr("fileFilter.png");
}

QString ScreenshotLanguage::writeFailureCause(const UserFileWriter::Result& result)
{
    // Success gives an empty string, so a cause is looked up only for a real failure.
    return result.ok() ? QString() : trSettings(UserFileWriter::causeKey(result.failure));
}

QString ScreenshotLanguage::saveFileNameFilter(const QString& suffix, bool isImage)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("png"))
        return UiLanguage::tr("fileFilter.png");
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return UiLanguage::tr("fileFilter.jpeg");
    if (s == QLatin1String("bmp"))
        return UiLanguage::tr("fileFilter.bmp");
    if (s == QLatin1String("gif"))
        return UiLanguage::tr("fileFilter.gif");
    // The one suffix for which isImage matters: a still picture and an animation have different
    // descriptions.
    if (s == QLatin1String("webp"))
        return UiLanguage::tr(isImage ? "fileFilter.webp" : "fileFilter.webpAnim");
    if (s == QLatin1String("webm"))
        return UiLanguage::tr("fileFilter.webm");
    if (s == QLatin1String("mkv"))
        return UiLanguage::tr("fileFilter.mkv");
    // The lower-cased suffix fills the translation's placeholder, so "TIFF" is shown as "tiff".
    return UiLanguage::tr("fileFilter.generic").arg(s);
}

QString ScreenshotLanguage::trShortcutAction(const QString& actionKey)
{
    if (actionKey == kScreenshotAction)
        return UiLanguage::tr("shortcutAction.screenshot");
    if (actionKey == kCustomScreenshotAction)
        return UiLanguage::tr("shortcutAction.customScreenshot");
    // An unknown key is shown as it is rather than as an empty label.
    return actionKey;
}

QString ScreenshotLanguage::normalizeShortcutActionKey(const QString& storedName)
{
    const QString name = storedName.trimmed();
    // Accepts stored Chinese names as well as the keys themselves, so normalizing twice changes
    // nothing. Two stored names lead to custom_screenshot, but shortcutPersistenceName writes only
    // one: "自定义/延时截图" read and saved again becomes "自定义截图".
    if (name == QString::fromUtf8("截图") || name == kScreenshotAction)
        return kScreenshotAction;
    if (name == QString::fromUtf8("自定义截图") || name == QString::fromUtf8("自定义/延时截图")
        || name == kCustomScreenshotAction)
        return kCustomScreenshotAction;
    return name;
}

QString ScreenshotLanguage::shortcutPersistenceName(const QString& actionKey)
{
    // These literals are stored data, not interface text: they must not follow the UI language,
    // and normalizeShortcutActionKey has to recognize each of them.
    if (actionKey == kScreenshotAction)
        return QString::fromUtf8("截图");
    if (actionKey == kCustomScreenshotAction)
        return QString::fromUtf8("自定义截图");
    return actionKey;
}
