/*
 * Produces one output file for a recipe row and picks the route by the extension: an .svg is
 * copied, an .ico gets its sizes rendered and merged, and other paths are rendered once and
 * written as PNG. bake() is the entry point, and both image routes draw through render(). Rows
 * must satisfy the rules of IconRecipe::parse(), since the first layer or size is taken without a
 * check. Failures return false or a null image and write to *error, which must not be null.
 */
#include "IconBaker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

IconBaker::IconBaker(QString lucideDir, QString ownDir)
    : m_lucideDir(std::move(lucideDir)), m_ownDir(std::move(ownDir))
{
}

// The prefixes are 7 and 4 characters long, so "lucide:star" becomes star.svg in the Lucide
// directory. A layer without "lucide:" is taken for "own:".
QString IconBaker::sourcePath(const QString& layer) const
{
    if (layer.startsWith(QLatin1String("lucide:")))
        return m_lucideDir + u'/' + layer.mid(7) + QLatin1String(".svg");
    return m_ownDir + u'/' + layer.mid(4) + QLatin1String(".svg");
}

QImage IconBaker::render(const IconRecipeEntry& entry, int size, QString* error) const
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A blank icon is a transparent image, not a null one, so callers do not mistake it for a
    // failure.
    if (entry.isBlank())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QString& layer : entry.layers) {
        QFile file(sourcePath(layer));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
            return {};
        }
        QByteArray svg = file.readAll();
        // The colour goes in as text before parsing: pure red puts #ff0000 wherever currentColor
        // stands. HexRgb leaves out alpha.
        if (entry.colour)
            svg.replace("currentColor", entry.colour->name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            *error = QStringLiteral("invalid SVG %1").arg(file.fileName());
            return {};
        }
        // Layers share one canvas in recipe order, so later ones cover earlier ones.
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Qt's ICO writer stores one image per file; Windows and Qt's reader both expect every size
// in one directory, so the single-image files are merged here.
bool IconBaker::writeIco(const IconRecipeEntry& entry, const QString& outputPath, QString* error) const
{
    QList<QByteArray> headers;
    QList<QByteArray> bodies;
    for (int size : entry.sizes) {
        const QImage image = render(entry, size, error);
        if (image.isNull())
            return false;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (!writer.write(image)) {
            *error = QStringLiteral("ICO writer failed: %1").arg(writer.errorString());
            return false;
        }
        const QByteArray single = buffer.data();
        // An ICO file has a 6-byte header, then 16-byte entries; an entry keeps its image offset
        // at byte 12, here byte 18 of the file.
        const quint32 offset = qFromLittleEndian<quint32>(single.constData() + 6 + 12);
        headers.append(single.mid(6, 16));
        bodies.append(single.mid(offset));
    }
    QByteArray out;
    // Reserved 0, type 1 for icons, then the number of images.
    const quint16 header[3] = {0, qToLittleEndian<quint16>(1), qToLittleEndian<quint16>(quint16(headers.size()))};
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    // The first image follows the directory: three sizes give 6 + 48 = 54.
    quint32 offset = quint32(6 + 16 * headers.size());
    for (int i = 0; i < headers.size(); ++i) {
        QByteArray entryBytes = headers.at(i);
        // Only length and offset are rewritten; the rest of the entry still describes the same
        // image.
        qToLittleEndian<quint32>(quint32(bodies.at(i).size()), entryBytes.data() + 8);
        qToLittleEndian<quint32>(offset, entryBytes.data() + 12);
        out.append(entryBytes);
        offset += quint32(bodies.at(i).size());
    }
    for (const QByteArray& body : bodies)
        out.append(body);

    // The target is replaced at commit(), so a failed write leaves the earlier file in place.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(outputPath);
        return false;
    }
    return true;
}

bool IconBaker::bake(const IconRecipeEntry& entry, const QString& outputPath, QString* error) const
{
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    if (entry.path.endsWith(QLatin1String(".svg"))) {
        const QString source = sourcePath(entry.layers.constFirst());
        // QFile::copy() does not overwrite, so an earlier output has to go first.
        QFile::remove(outputPath);
        if (!QFile::copy(source, outputPath)) {
            *error = QStringLiteral("cannot copy %1").arg(source);
            return false;
        }
        // The copy keeps the cache's read-only bits; the next bake must be able to replace it.
        QFile::setPermissions(outputPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return true;
    }
    if (entry.path.endsWith(QLatin1String(".ico")))
        return writeIco(entry, outputPath, error);

    const QImage image = render(entry, entry.sizes.constFirst(), error);
    if (image.isNull())
        return false;
    QImageWriter writer(outputPath, "png");
    if (!writer.write(image)) {
        *error = QStringLiteral("cannot write %1: %2").arg(outputPath, writer.errorString());
        return false;
    }
    return true;
}
