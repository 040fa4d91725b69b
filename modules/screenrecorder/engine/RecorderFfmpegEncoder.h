#pragma once

#include "RecorderFormatProfile.h"
#include "RecorderVideoPicture.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct AVFrame;
class QAudioFormat;
class QImage;

// Writes one WebM, MKV, GIF or WebP file through the run-time FFmpeg binding: a muxer, one
// video stream and, for the video formats, an optional Opus audio stream. A video thread and an
// audio path may write at the same time: each stream encodes under its own lock and only the
// muxer writes are serialised, so audio never waits for a video frame's encode; closing waits
// for both. open() must finish before the encoder is shared.
class RecorderFfmpegEncoder
{
public:
    // RecorderController::VideoQualityLevel values; anything else behaves as High.
    enum Quality { High = 0, Medium = 1, Low = 2 };

    RecorderFfmpegEncoder();
    ~RecorderFfmpegEncoder();
    RecorderFfmpegEncoder(const RecorderFfmpegEncoder&) = delete;
    RecorderFfmpegEncoder& operator=(const RecorderFfmpegEncoder&) = delete;

    // width and height are the encoded size; callers pass even sizes of at least 2. The file at
    // path is made new (nothing that stands at the name is written through), or with a
    // descriptor, the caller's open file that lies at path is written. openError() tells why
    // the file could not be made.
    bool open(const RecorderFormatProfile& profile, const QString& path, int fps, int width, int height,
              bool withAudio, int quality, int descriptor = -1);
    // The errno of a file that could not be made by open(), or 0.
    int openError() const;
    // Whether open() made the file at its path (and it is so this encoder's to remove).
    bool madeFile() const;
    // Shown at frameIndex / fps seconds; indices increase, gaps hold the previous frame.
    bool writeVideoFrame(const QImage& image, qint64 frameIndex);
    bool writeVideoFrame(const QImage& image);
    // The colour conversion of writeVideoFrame on its own, outside the encode lock: one thread
    // converts the next picture while another encodes this one. Null for GIF or when closed.
    // The pixels of reuse, a picture already encoded, are written over when they fit.
    RecorderVideoPicture convertVideoFrame(const QImage& image, RecorderVideoPicture reuse = RecorderVideoPicture());
    // A picture for convertVideoFrame to reuse, its memory written once: new memory faults its
    // pages in at the first write, which a conversion would otherwise pay. Null for GIF or when
    // closed.
    RecorderVideoPicture newVideoPicture();
    bool writeVideoPicture(const RecorderVideoPicture& picture, qint64 frameIndex);
    void requestKeyframe();
    // Interleaved PCM in any Qt sample format, rate and channel count.
    bool writeAudioPcm(const QByteArray& pcm, const QAudioFormat& format);
    // Flushes, finishes and closes the file; false when the trailer or the close failed, or
    // the header was never written, so the file is not a complete recording.
    bool closeAndFinalize();
    qint64 videoFramesWritten() const;
    // Ends the muxer's current cluster and hands the written bytes to the system, so a recording
    // is on disk within moments even when the picture stands still. False on a write error.
    bool flushToDisk();
    // The FFmpeg error of the first failed write, or 0. AVERROR(ENOSPC) for a full disk, reported
    // while room for the file's end is still kept: then the file closes complete.
    int writeError() const;

    // GIF and WebP: the frame files of a recording folder turned into one animation. A frame
    // plays until the slot of the next one (the number in its name), so missed slots lengthen
    // the frame before them. writeError (an errno) tells a file that could not be made or written
    // completely (a full disk, a vanished folder) from an encoder that could not start; a file
    // made here is removed then. With a descriptor, the caller's open file at outputPath is
    // written and left to the caller.
    static bool exportImageSequence(const RecorderFormatProfile& profile, const QString& frameDirectory,
                                    const QString& fileNamePattern, int fps, const QString& outputPath,
                                    const std::function<void(int)>& progress, int* writeError = nullptr,
                                    int descriptor = -1);
    static bool exportImageSequenceViaQt(const RecorderFormatProfile& profile, const QString& frameDirectory,
                                         int fps, const QString& outputPath,
                                         const std::function<void(int)>& progress, int* writeError = nullptr,
                                         int descriptor = -1);

private:
    void noteWriteError();
    void noteDiskFull();

    struct Impl;
    Impl* d;
    bool isOpen = false;

    bool encodeVideoFrameLocked(const QImage& image, qint64 frameIndex);
    bool sendVideoFrameLocked(AVFrame* frame, qint64 frameIndex);
};
