#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

// Saves the frames of a GIF or WebP recording as numbered JPEG files on a thread of its own.
// At most 3 frames wait; further frames are refused and counted, so capture never waits for the
// disk.
class RecorderAnimFrameWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxQueued = 3;

    explicit RecorderAnimFrameWriter(QObject* parent = nullptr);

    static QString frameFileName(int index);
    // Whether a frames folder holds a frame an animation can be made of (JPEG, or the PNG frames
    // the export also reads).
    static bool holdsFrames(const QString& frameDirectory);

    void configure(const QString& frameDirectory);
    void reset();
    // Frame-delivery thread; true when the frame was accepted. A frame given its time slot (frame
    // periods since the recording began, increasing) is named by it, so a slot that got no
    // frame shows as a gap in the names and the frame before it plays longer.
    bool submitFrame(QImage image, int slot = -1);
    // The slot in a frame file's name, or -1.
    static int slotOfFileName(const QString& fileName);

    int queuedCount() const;
    int writtenCount() const;
    int droppedCount() const;

signals:
    // The first frame that could not be saved (its errno): the frames after it would be lost too.
    void saveFailed(int systemError, const QString& frameDirectory);

public slots:
    void drainQueue();
    void flushAndStop();

private:
    void scheduleDrainLocked();
    bool saveFrame(int index, const QImage& image, const char* failure);

    QString m_frameDirectory;
    mutable QMutex m_mutex;
    QList<QPair<int, QImage>> m_queue;
    bool m_drainScheduled = false;
    bool m_accepting = true;
    int m_nextIndex = 0;
    int m_written = 0;
    int m_dropped = 0;
    bool m_failed = false;
};
