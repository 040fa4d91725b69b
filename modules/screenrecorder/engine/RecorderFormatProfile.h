#pragma once

#include <QString>

// The FFmpeg names of one output format, from the recorder's capture mode and file format.
struct RecorderFormatProfile
{
    enum Kind { WebM = 0, Mkv = 1, Gif = 2, WebP = 3 };

    int kind = WebM;
    const char* muxerName = nullptr;
    const char* videoEncoderName = nullptr; // null when the encoder is not available
    const char* audioEncoderName = nullptr; // null for the animated kinds
    bool hasAudio = false;
    QString fileExtension;                  // without the dot

    // captureMode: a RecorderController::CaptureMode value (Video 0, Gif 1, WebP 2).
    static RecorderFormatProfile forCapture(int captureMode, int videoFileFormat);
    // videoFileFormat: a QMediaFormat::FileFormat value; Matroska gives MKV, anything else WebM.
    static RecorderFormatProfile forToolbarVideoFormat(int videoFileFormat);
};
