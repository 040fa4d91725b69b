/*
 * Walks the chunks of a RIFF/WEBP file to collect its canvas, loop count, frame count and summed
 * duration, leaving the defaults when the file can't be opened or has another signature.
 */
#include "WebpAnimation.h"

#include <QFile>

WebpAnimation WebpAnimation::read(const QString& path)
{
    WebpAnimation result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray data = file.readAll();
    if (!data.startsWith("RIFF") || data.mid(8, 4) != "WEBP")
        return result;
    auto le = [&](int at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint32(quint8(data[at + i])) << (8 * i);
        return value;
    };
    for (int at = 12; at + 8 <= data.size();) {
        const QByteArray tag = data.mid(at, 4);
        const int size = int(le(at + 4, 4));
        // VP8X stores width and height minus one in 24 bits each, so 159 and 119 mean 160x120.
        if (tag == "VP8X")
            result.canvas = QSize(int(le(at + 12, 3)) + 1, int(le(at + 15, 3)) + 1);
        else if (tag == "ANIM")
            result.loopCount = int(le(at + 12, 2));
        else if (tag == "ANMF") {
            ++result.frames;
            result.durationMs += int(le(at + 8 + 12, 3)); // after X, Y, width and height
        }
        // RIFF pads odd payloads to an even length: size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return result;
}
