#pragma once

#include <QString>

// Whether a written recording was finished: its container's end is on disk, so it plays to its
// end. Read from the file itself, not from what the writer believed: a matroska segment's size
// was patched in and reaches the file's last byte, a WebP's RIFF size is the file's, a GIF ends
// with its trailer byte.
class RecorderFileCheck
{
public:
    RecorderFileCheck() = delete;

    static bool isFinished(const QString& path);
};
