#pragma once

#include <QString>

// Loads the FFmpeg libraries shipped in the "ffmpeg" folder beside the program before
// anything else runs, so that the recording engine's late binding finds them already in
// the process, and adds a bundled "plugins" folder to Qt's plugin path. Every failure is
// a warning; the program starts regardless.
void preloadRecorderBundledFfmpegEarly();
// The same for a given program folder.
void preloadRecorderBundledFfmpegFrom(const QString& programDir);
