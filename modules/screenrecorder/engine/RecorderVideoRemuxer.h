#pragma once

#include <QString>

#include <atomic>
#include <functional>

// Finishes a WebM or MKV file whose recording was cut off (the program was killed): the muxer
// never wrote its length and index. Its packets are copied as they are into a new file of the
// same kind, which then replaces it whole.
class RecorderVideoRemuxer
{
public:
    RecorderVideoRemuxer() = delete;

    // False, with the file left as it was, when FFmpeg is not ready, the file does not open, its
    // first video frame does not decode, the new file could not be written, or `cancel` was set
    // meanwhile. `progress` hears the percentage of the file read so far, on the calling thread.
    static bool finish(const QString& path, const std::function<void(int)>& progress = {},
                       const std::atomic<bool>* cancel = nullptr);
};
