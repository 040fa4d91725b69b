#pragma once

#include "RecorderSoundRoute.h"

#include <QSize>
#include <QString>

#include <memory>

class QImage;
class RecorderCapturePipeline;
class RecorderClock;
class RecorderEncodePipeline;
class RecorderFfmpegEncoder;
struct RecorderVideoOutputStats;

// The road of a video recording's pictures and sound into its file: the encoder (which makes
// the file new), the sound route into it and the encode worker, opened before the clock starts
// and closed at the stop.
class RecorderVideoRoad
{
public:
    struct Plan
    {
        QString path;
        int videoFileFormat = 0;
        int frameRate = 30;
        int quality = 0;
        QSize size; // the selection's; encoded at the even size below it
        bool withSound = false;
        RecorderSoundRoute::Sources sources;
    };

    RecorderVideoRoad(RecorderEncodePipeline* encodePipeline, RecorderCapturePipeline* capturePipeline,
                      RecorderSoundRoute* sound, const RecorderClock* clock);
    ~RecorderVideoRoad();
    RecorderVideoRoad(const RecorderVideoRoad&) = delete;
    RecorderVideoRoad& operator=(const RecorderVideoRoad&) = delete;

    // Everything but the clock; the user's words for what could not be opened, after what was
    // opened has been closed again and a file made here removed.
    QString open(const Plan& plan);
    // Whether the open made the file at the plan's path.
    bool madeFile() const { return m_madeFile; }
    QSize encodedSize() const { return m_size; }
    // The encoder's timeline begins with the clock.
    void begin();
    // The worker holds its timeline and the grab pauses; the sound up to `recordedMs` goes out.
    void pause(qint64 recordedMs);
    // The worker's timeline and the grab go on from the pause.
    void resume();
    // A picture for the encode worker, when one runs.
    void submit(const QImage& image);
    // Closes the road; false when the file could not be completed (trailer, close or a stuck
    // worker). With endMs (recorded time) the picture is held and the sound filled up to that
    // time, so that both end together. stats gets the worker's figures when one ran (true).
    bool close(qint64 endMs, RecorderVideoOutputStats& stats, bool* hadWorker = nullptr);

private:
    RecorderEncodePipeline* m_encodePipeline;
    RecorderCapturePipeline* m_capturePipeline;
    RecorderSoundRoute* m_sound;
    const RecorderClock* m_clock;
    std::unique_ptr<RecorderFfmpegEncoder> m_encoder;
    QString m_path;
    QSize m_size;
    int m_frameRate = 30;
    bool m_madeFile = false;
    int m_submittedFrames = 0;
    qint64 m_workerStartMs = 0;
};
