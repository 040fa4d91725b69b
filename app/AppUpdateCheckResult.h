#pragma once

#include "AppUpdateInfo.h"

// What the last successful check found: the answer's "app" fields after the version
// comparison, plus what the dialogs read to decide whether to offer anything.
struct AppUpdateCheckResult : AppUpdateInfo
{
    bool updateAvailable = false;
    QString releaseVersion; // "releaseVersion" at the top level of the answer's data
};
