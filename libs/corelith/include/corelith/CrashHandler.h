#pragma once

#include <corelith/corelith_export.h>

#include <QString>

namespace opalyn::core {

struct CrashHandlerOptions {
    QString reportDirectory; // empty: the per-user cache folder "lmscreen/crashes"
    bool chainPreviousHandlers = false;
};

// Installs handlers for fatal signals that write a short report (signal, program, version,
// backtrace) and then let the signal take its default course.
CORELITH_EXPORT void installCrashHandler(const CrashHandlerOptions& options = {});
// Called once the program knows its name and version, which then appear in reports.
CORELITH_EXPORT void notifyCrashHandlerReady(const QString& appName, const QString& appVersion);
// The report file a crash of this process would write; empty before installCrashHandler.
CORELITH_EXPORT QString crashReportPath();

// Hook for messages that arrive before the application object exists. On X11 there is no
// such early traffic to filter, so it passes everything through.
CORELITH_EXPORT void installEarlyWinIdeMessageHook();

} // namespace opalyn::core
