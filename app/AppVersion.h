#pragma once

#include <QString>

// The one comparison of version texts, shared by the update checker and the update summary.
class AppVersion
{
public:
    AppVersion() = delete;

    // Negative when lhs is older, positive when newer, 0 when both name the same version. Each
    // dot-separated part counts by its leading digits (blank, missing or other parts are 0), so
    // "1.0" equals "1.0.0" and "1.0.10-rc" is newer than "1.0.5"; only a tag such as "-beta"
    // after equal numbers lets the texts decide, which keeps the order total.
    static int compare(const QString& lhs, const QString& rhs);
};
