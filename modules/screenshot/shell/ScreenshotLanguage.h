#pragma once

#include <platform/UserFileWriter.h>

#include <QLocale>
#include <QString>

class QComboBox;
class QWidget;

// The screenshot module's one door to the translation library, plus the module's own
// language vocabulary: stored preference, language combo, file filters, shortcut names.
class ScreenshotLanguage
{
public:
    ScreenshotLanguage() = delete;

    static QString normalizePreferenceKey(const QString& value);
    static QString uiLanguageForLocale(const QLocale& locale);
    static QString effectiveUiLanguage(const QString& preference);
    static void applyPreference(const QString& preference);
    static QString currentUiLanguage();
    static QString productDisplayName();
    // The text with word joiners between its characters, so that a wrapping label never breaks
    // it (Chinese text may otherwise break between any two characters).
    static QString keptOnOneLine(const QString& text);
    static QString trSettings(const char* key);

    static QWidget* bindWidgetText(QWidget* widget, const char* key);
    static QWidget* bindWidgetTextArg(QWidget* widget, const char* key, const QString& first);
    static QWidget* bindWidgetTextArg2(QWidget* widget, const char* key, const QString& first,
                                       const QString& second);
    static QWidget* bindWidgetTip(QWidget* widget, const char* key);
    static QWidget* bindWidgetPlaceholder(QWidget* widget, const char* key);
    static QWidget* bindWidgetTitle(QWidget* widget, const char* key);
    static QWidget* bindWidgetShownText(QWidget* widget, const QString& text);
    static void retranslateBoundWidgets(QWidget* root);

    // Reads "settings/language" (default "system") and applies it.
    static void applyStoredPreference();
    static QString trNav(const QString& page);
    static QString trSettingsWithCheckHint(const char* key, bool checkHint);

    static void populateLanguageCombo(QComboBox* combo);
    static QString languageComboStoredValue(const QComboBox* combo);
    static void setLanguageComboSelection(QComboBox* combo, const QString& value);

    static QString imageSaveNameFilters();
    static QString imageSaveSelectedFilter(const QString& suffix);
    static QString saveFileNameFilter(const QString& suffix, bool isImage);
    // Why a file could not be written, in the UI language: disk full, permission, missing folder…
    static QString writeFailureCause(const UserFileWriter::Result& result);

    static QString trShortcutAction(const QString& actionKey);
    static QString normalizeShortcutActionKey(const QString& storedName);
    static QString shortcutPersistenceName(const QString& actionKey);
};
