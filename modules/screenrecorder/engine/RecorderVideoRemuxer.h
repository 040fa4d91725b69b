#pragma once

#include <QString>

// Finishes a WebM or MKV file whose recording was cut off (the program was killed): the muxer
// never wrote its length and index. Its packets are copied as they are into a new file of the
// same kind, which then replaces it whole.
class RecorderVideoRemuxer
{
public:
    RecorderVideoRemuxer() = delete;

    // False, with the file left as it was, when FFmpeg is not ready, the file does not open, its
    // first video frame does not decode, or the new file could not be written.
    static bool finish(const QString& path);
};
