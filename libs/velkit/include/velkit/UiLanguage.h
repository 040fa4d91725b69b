#pragma once

#include <velkit/velkit_export.h>

#include <QLocale>
#include <QString>

class QWidget;

// Every user-visible text comes from one table with seven languages:
// "zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de". A key without a row shows the key itself.
namespace UiLanguage {

// Safe to call from worker threads while the GUI thread changes the language.
VELKIT_EXPORT QString tr(const char* key);
VELKIT_EXPORT QString tr(const QString& key);
// A message given by its Chinese text (how the lower layers report), in the UI language: the
// row whose Chinese entry it is, where a "%1" in the entry stands for any text that is carried
// over. A text no row has comes back unchanged.
VELKIT_EXPORT QString trChinese(const QString& chinese);
// The same for a text shown in any of the seven languages ("de", "zh_CN", ...): what it says in
// the UI language now.
VELKIT_EXPORT QString trFrom(const QString& language, const QString& text);

// "system" or a language code for a stored or displayed preference.
VELKIT_EXPORT QString normalizePreferenceKey(const QString& value);
VELKIT_EXPORT QString uiLanguageForLocale(const QLocale& locale);
VELKIT_EXPORT QString effectiveUiLanguage(const QString& preference);
// Makes the preference's language current and switches Qt's base translation.
VELKIT_EXPORT void applyPreference(const QString& preference);
VELKIT_EXPORT QString currentUiLanguage();
VELKIT_EXPORT QString productDisplayName();

// Binding stores the key on the widget, so retranslateBoundWidgets can redo the text after
// a language change. Each returns the widget it was given.
VELKIT_EXPORT QWidget* bindWidgetText(QWidget* widget, const char* key);
VELKIT_EXPORT QWidget* bindWidgetTextArg(QWidget* widget, const char* key, const QString& first);
VELKIT_EXPORT QWidget* bindWidgetTextArg2(QWidget* widget, const char* key, const QString& first,
                                          const QString& second);
VELKIT_EXPORT QWidget* bindWidgetTip(QWidget* widget, const char* key);
VELKIT_EXPORT QWidget* bindWidgetPlaceholder(QWidget* widget, const char* key);
VELKIT_EXPORT QWidget* bindWidgetTitle(QWidget* widget, const char* key);
// A label's text put together from table texts (and words that are no table text, such as a
// server's message): a language change maps it through the table from the language it was
// shown in (trFrom); the words no row has stay as they are.
VELKIT_EXPORT QWidget* bindWidgetShownText(QWidget* widget, const QString& text);
VELKIT_EXPORT void retranslateBoundWidgets(QWidget* root);

} // namespace UiLanguage
