#pragma once

#include <QString>

// A failure of an update check or an upgrade, in its parts: the heading it belongs under and the
// reason, apart, so that a window says each once and never has to take the one-line text of the
// checker's signals to pieces.
struct AppUpdateFailure
{
    // Translation key of the heading the reason belongs under ("ui.checkUpdateFailed",
    // "update.downloadFailed", ...); null when the window's own heading fits.
    const char* headingKey = nullptr;
    // Why: a Chinese text of the language table (UiLanguage::trChinese shows it in the UI
    // language), or the service's own words; may be empty.
    QString reason;
    // The user stopped the download (a pause or a cancel): nothing went wrong.
    bool cancelled = false;
    // The one-line Chinese text the signals carry.
    QString message;
    // Only a download by hand can help (an address that is not https, a package without a
    // checksum): trying again would fail the same way.
    bool byHandOnly = false;

    bool isEmpty() const { return message.isEmpty() && !cancelled; }

    // A text that needs no heading of its own.
    static AppUpdateFailure plain(const QString& text) { return {nullptr, text, false, text}; }
    // "heading：reason", where `heading` is the Chinese text of `headingKey`; only the heading
    // when there is no reason.
    static AppUpdateFailure headed(const char* headingKey, const QString& heading, const QString& reason)
    {
        return {headingKey, reason, false,
                reason.isEmpty() ? heading : heading + QStringLiteral("\uFF1A") + reason};
    }
    // A line of its own (`message`) that a window shows as `reason` under `headingKey`.
    static AppUpdateFailure under(const char* headingKey, const QString& reason, const QString& message)
    {
        return {headingKey, reason, false, message};
    }
    static AppUpdateFailure cancel(const QString& message) { return {nullptr, QString(), true, message}; }
    static AppUpdateFailure byHand(const QString& text) { return {nullptr, text, false, text, true}; }
};
