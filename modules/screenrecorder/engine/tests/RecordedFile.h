#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// What a written recording holds, read back through the same FFmpeg binding the engine uses.
struct RecordedFile
{
    bool opened = false;
    QString containerName;  // the demuxer's name
    QByteArray docType;     // Matroska's "webm" or "matroska"
    int videoCodecId = 0;   // AVCodecID
    int audioCodecId = 0;   // 0 without an audio stream
    int width = 0;
    int height = 0;
    int decodedVideoFrames = 0;
    QList<qint64> videoPtsMs;     // each video packet's pts in milliseconds
    QList<bool> videoKeyPackets;
    double audioSeconds = 0.0;    // samples decoded / sample rate
    // The file's times in milliseconds (the sound's may be a little below 0, where Opus's
    // pre-skip is rounded): where the picture ends (the last frame's end), where the sound starts
    // and ends, and its first sample above a quiet level when it has one (audible).
    qint64 videoEndMs = 0;
    qint64 audioStartMs = 0;
    qint64 audioEndMs = 0;
    bool audible = false;
    qint64 firstAudibleMs = 0;
    // The longest stretch of quiet between two audible samples: a hole in a sound that played on.
    qint64 longestQuietMs = 0;
    double durationSeconds = -1.0;
    QImage firstFrame;            // RGB32

    // eachFrame, when given, sees every decoded picture in the order it is shown.
    static RecordedFile read(const QString& path, const std::function<void(const QImage&)>& eachFrame = {});
    // Empty when the file plays to its end: pictures in it, a length, and nothing that ffprobe
    // (where it is installed) finds wrong, such as "File ended prematurely"; else what is wrong.
    // An animated WebP, which FFmpeg here does not read, is judged by its chunks.
    static QString faultsOf(const QString& path);
};
