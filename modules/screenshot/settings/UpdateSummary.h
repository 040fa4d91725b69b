#pragma once

#include "AppUpdateCheckResult.h"
#include "AppUpdateFailure.h"

#include <QString>

class AppUpdateChecker;
class QLabel;
class QWidget;

// The one line the update page shows about a check result, and its style state.
struct UpdateSummaryPresentation
{
    QString state;  // "idle" (also when empty), "checking", "upgrading", "appUpgrade", "force", "upToDate", "error"
    QString title;  // rich text; outside text in it is HTML-escaped
    QString detail; // plain text, may be empty
};

// A failure of the update checker as the windows show it: one heading and the reason under it.
struct UpdateFailureText
{
    const char* headingKey; // translation key of the heading
    QString reason;         // in the UI language, may be empty
};

// The rules the update page and the update dialog share: the offered version of a result, how
// two version texts compare, when the server's message is worth showing, and the summary line.
class UpdateSummary
{
public:
    UpdateSummary() = delete;

    // releaseVersion when non-empty, else latestVersion; not trimmed.
    static QString unifiedReleaseVersion(const AppUpdateCheckResult& result);
    // Negative when lhs is older, positive when newer, 0 when they name the same version.
    static int compareVersionStrings(const QString& lhs, const QString& rhs);
    static bool isMeaningfulServerMessage(const QString& message);
    // Against the running version, QCoreApplication::applicationVersion().
    static UpdateSummaryPresentation buildUpdateSummary(const AppUpdateCheckResult& result);
    // The failure the checker reported with `message`, in its parts: the checker's own record
    // when it describes this report, else the text alone as the reason.
    static AppUpdateFailure checkFailure(const AppUpdateChecker* checker, const QString& message);
    static AppUpdateFailure upgradeFailure(const AppUpdateChecker* checker, const QString& message);
    // A failure under one heading in the UI language: the checker's heading where it names one,
    // else `headingKey`; the reason never repeats the heading.
    static UpdateFailureText failureText(const AppUpdateFailure& failure, const char* headingKey);
    // Puts the line on the page's summary card; detailLabel is a hidden holder of the detail.
    static void applyUpdateSummary(const UpdateSummaryPresentation& presentation, QWidget* card,
                                   QLabel* titleLabel, QLabel* detailLabel);
};
