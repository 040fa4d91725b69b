/*
 * Queues recording frames under a mutex and saves them as JPEG files with the mutex released.
 * submitFrame() numbers a frame and posts drainQueue() to this object's thread; drainQueue() and
 * flushAndStop() take frames off the front and pass them to saveFrame(). configure() must name a
 * folder before frames are accepted. flushAndStop() ends acceptance and writes what still waits;
 * reset() discards it and forgets the folder.
 */
#include "RecorderAnimFrameWriter.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <utility>

#include <platform/PrivateFiles.h>

RecorderAnimFrameWriter::RecorderAnimFrameWriter(QObject* parent)
    : QObject(parent)
{
}

QString RecorderAnimFrameWriter::frameFileName(int index)
{
    // Padded to five digits: 42 gives frame_00042.jpg. Sorting by name follows the index up to
    // 99999; a six-digit name would sort before frame_99999.
    return QStringLiteral("frame_%1.jpg").arg(index, 5, 10, QLatin1Char('0'));
}

bool RecorderAnimFrameWriter::holdsFrames(const QString& frameDirectory)
{
    // QDir takes an empty path as the working directory, so that case is ruled out before listing.
    return !frameDirectory.isEmpty()
        && !QDir(frameDirectory)
                .entryList({QStringLiteral("frame_*.jpg"), QStringLiteral("frame_*.png")}, QDir::Files)
                .isEmpty();
}

void RecorderAnimFrameWriter::configure(const QString& frameDirectory)
{
    QMutexLocker locker(&m_mutex);
    m_frameDirectory = frameDirectory;
    m_queue.clear();
    // A drain event still pending from before does no harm: it finds the queue empty or writes the
    // frames that are there.
    m_drainScheduled = false;
    m_accepting = true;
    m_nextIndex = 0;
    m_written = 0;
    m_dropped = 0;
}

void RecorderAnimFrameWriter::reset()
{
    QMutexLocker locker(&m_mutex);
    m_queue.clear();
    m_drainScheduled = false;
    m_accepting = false;
    m_nextIndex = 0;
    m_written = 0;
    m_dropped = 0;
    m_failed = false;
    m_frameDirectory.clear();
}

// "frame_00042.png" has its dot at 11, so the five characters from 6 on are read as 42. Without a
// digit between prefix and dot, or with a negative number, the result is -1.
int RecorderAnimFrameWriter::slotOfFileName(const QString& fileName)
{
    static const QLatin1String prefix("frame_");
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (!fileName.startsWith(prefix) || dot <= prefix.size())
        return -1;
    bool ok = false;
    const int slot = fileName.mid(prefix.size(), dot - prefix.size()).toInt(&ok);
    return ok && slot >= 0 ? slot : -1;
}

bool RecorderAnimFrameWriter::submitFrame(QImage image, int slot)
{
    if (image.isNull())
        return false;
    QMutexLocker locker(&m_mutex);
    if (!m_accepting || m_frameDirectory.isEmpty())
        return false;
    // A refused frame leaves m_nextIndex alone, so dropping by itself makes no gap in the
    // numbering; only a later slot does.
    if (m_queue.size() >= kMaxQueued) {
        ++m_dropped;
        return false;
    }
    // Indexes only increase. With m_nextIndex at 5, slot 8 gives 8 and the next is 9, while slot 3
    // or -1 gives 5.
    const int index = slot >= m_nextIndex ? slot : m_nextIndex;
    m_nextIndex = index + 1;
    m_queue.append(qMakePair(index, std::move(image)));
    scheduleDrainLocked();
    return true;
}

void RecorderAnimFrameWriter::scheduleDrainLocked()
{
    // Called with m_mutex held. The flag keeps a burst of frames from posting one event each.
    if (m_drainScheduled || !m_accepting || m_queue.isEmpty())
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &RecorderAnimFrameWriter::drainQueue, Qt::QueuedConnection);
}

int RecorderAnimFrameWriter::queuedCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_queue.size());
}

int RecorderAnimFrameWriter::writtenCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_written;
}

int RecorderAnimFrameWriter::droppedCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_dropped;
}

bool RecorderAnimFrameWriter::saveFrame(int index, const QImage& image, const char* failure)
{
    QString directory;
    {
        QMutexLocker locker(&m_mutex);
        directory = m_frameDirectory;
    }
    const QString name = frameFileName(index);
    // Encoded in memory and written with every step checked: QImage::save into a file can report
    // success for a frame a full disk cut short, and the export would then read a broken frame.
    // The file is made new: whatever stands at its name (a link among it) is left alone.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QFile file;
    PrivateFiles::Refusal why = PrivateFiles::Refusal::CannotMake;
    const bool encoded = !directory.isEmpty() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPG", 80);
    const bool made = encoded && PrivateFiles::createFile(file, directory, name, &why);
    // Read before any other call can overwrite it. A failure to encode has no errno and is
    // reported as EIO below.
    int systemError = made || !encoded ? 0 : errno;
    const QString error = made ? QString() : qt_error_string(systemError);
    errno = 0;
    // QFile buffers, so a full disk may show only at the flush.
    const bool written = made && file.write(jpeg) == jpeg.size() && file.flush();
    // The write's errno, which QFile keeps only as text.
    if (made && !written)
        systemError = errno != 0 ? errno : EIO;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning() << failure << QDir(directory).filePath(name) << (made ? file.errorString() : error);
        // Only a file made by this call is removed, never one that already stood at the name.
        if (made)
            PrivateFiles::removeOwnedFile(directory, name);
        bool first = false;
        {
            QMutexLocker locker(&m_mutex);
            // Only the first failure since reset() sees false here, so saveFailed is emitted once.
            // It is emitted after the lock is released, so that a directly connected slot can call
            // the counters.
            first = !std::exchange(m_failed, true);
        }
        if (first)
            emit saveFailed(systemError != 0 ? systemError : EIO, directory);
        return false;
    }
    QMutexLocker locker(&m_mutex);
    ++m_written;
    return true;
}

void RecorderAnimFrameWriter::drainQueue()
{
    for (;;) {
        QPair<int, QImage> frame;
        {
            QMutexLocker locker(&m_mutex);
            m_drainScheduled = false;
            if (m_queue.isEmpty())
                return;
            frame = m_queue.takeFirst();
            // The flag stays set while this loop still has frames to take. For the last frame it
            // is clear, so a submitFrame() during the save sets it and posts an event; the loop
            // then takes that frame itself and the event finds nothing.
            if (!m_queue.isEmpty())
                m_drainScheduled = true;
        }
        if (!frame.second.isNull())
            saveFrame(frame.first, frame.second, "[ScreenRecorder] animated frame save failed:");
        QMutexLocker locker(&m_mutex);
        if (!m_drainScheduled)
            return;
    }
}

void RecorderAnimFrameWriter::flushAndStop()
{
    {
        QMutexLocker locker(&m_mutex);
        // Cleared first: no frame can join the queue any more, so the loop below must come to an
        // end.
        m_accepting = false;
    }
    for (;;) {
        QPair<int, QImage> frame;
        {
            QMutexLocker locker(&m_mutex);
            if (m_queue.isEmpty())
                break;
            frame = m_queue.takeFirst();
        }
        if (!frame.second.isNull())
            saveFrame(frame.first, frame.second, "[ScreenRecorder] animated frame flush save failed:");
    }
    QMutexLocker locker(&m_mutex);
    qDebug() << "[ScreenRecorder] anim frame writer stopped written:" << m_written << "dropped:" << m_dropped;
}
