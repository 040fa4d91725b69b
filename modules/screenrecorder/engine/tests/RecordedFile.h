#pragma once

#include <QImage>
#include <QList>
#include <QString>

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
    double durationSeconds = -1.0;
    QImage firstFrame;            // RGB32

    static RecordedFile read(const QString& path);
};
