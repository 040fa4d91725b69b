/*
 * Judges from a file's own bytes whether its container was closed. isFinished takes the file's
 * size and first 256 bytes, picks GIF, WebP or Matroska by signature, and compares the end the
 * container declares with the real one. A file with neither a GIF nor a WebP signature takes the
 * Matroska path, where a wrong header id gives false.
 */
#include "RecorderFileCheck.h"

#include <QFile>
#include <QFileInfo>

namespace {

// An EBML variable-length number at `at`: its length in bytes, its value, and whether all its
// value bits are set (the "size unknown" of a segment written as a stream).
struct Vint
{
    // Stays 0 when no number could be read; callers test this before they use the value.
    int length = 0;
    quint64 value = 0;
    bool unknown = false;
};

Vint readVint(const QByteArray& bytes, int at, bool keepMarker)
{
    Vint vint;
    if (at >= bytes.size())
        return vint;
    const quint8 first = quint8(bytes.at(at));
    int length = 1;
    // Leading zero bits give the length: 0x1A is 0001 1010, its first set bit is the fourth, so
    // the id it opens is 4 bytes long.
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    if (length > 8 || at + length > bytes.size())
        return vint;
    // Ids are compared with their marker bit, sizes are counted without it: the one-byte size 0x9F
    // has the value 0x1F, 31.
    quint64 value = keepMarker ? first : first & (0xFF >> length);
    for (int i = 1; i < length; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    vint.length = length;
    vint.value = value;
    vint.unknown = !keepMarker && value == (quint64(1) << (7 * length)) - 1;
    return vint;
}

bool matroskaFinished(const QByteArray& head, qint64 fileSize)
{
    const Vint headerId = readVint(head, 0, true);
    const Vint headerSize = readVint(head, headerId.length, false);
    if (headerId.value != 0x1A45DFA3 || headerSize.length == 0 || headerSize.unknown)
        return false;
    const qint64 segmentAt = headerId.length + headerSize.length + qint64(headerSize.value);
    if (segmentAt >= head.size())
        return false;
    const Vint segmentId = readVint(head, int(segmentAt), true);
    const Vint segmentSize = readVint(head, int(segmentAt) + segmentId.length, false);
    if (segmentId.value != 0x18538067 || segmentSize.length == 0 || segmentSize.unknown)
        return false;
    // Both sizes count only the payload, so the id and size bytes are added to reach the segment's
    // end.
    return segmentAt + segmentId.length + segmentSize.length + qint64(segmentSize.value) == fileSize;
}

quint32 littleEndian32(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes.at(at))) | quint32(quint8(bytes.at(at + 1))) << 8
        | quint32(quint8(bytes.at(at + 2))) << 16 | quint32(quint8(bytes.at(at + 3))) << 24;
}

} // namespace

bool RecorderFileCheck::isFinished(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(256);
    if (head.startsWith("GIF8")) {
        // The signature matched, so the file has at least four bytes and size - 1 is a valid
        // position.
        char last = 0;
        return file.seek(size - 1) && file.getChar(&last) && last == 0x3B;
    }
    // The RIFF size leaves out its own 8 bytes of tag and length, hence the + 8 below.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return qint64(littleEndian32(head, 4)) + 8 == size;
    return matroskaFinished(head, size);
}
