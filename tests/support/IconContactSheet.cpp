/*
 * Draws a titled grid of icon previews into one image and writes such an image as a PNG. Rendering
 * sizes the sheet from the number of paths, then draws cell by cell with a single painter whose
 * font is set beforehand. Saving is a separate step that takes any image, so a sheet can be
 * rendered without touching the disk.
 */
#include "IconContactSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QPainter>

namespace {

constexpr int kColumns = 6;
constexpr int kCellWidth = 168;
constexpr int kCellHeight = 78;
constexpr int kTitleHeight = 32;
constexpr int kBig = 40;
constexpr int kToolBarSize = 18;

void drawCell(QPainter& painter, const QRect& cell, const QString& path)
{
    const QIcon icon(path);
    const QRect big(cell.left() + 6, cell.top() + 6, kBig, kBig);
    // Centred vertically beside the big box: (40 - 24) / 2 puts it 8 px below the big box's top.
    const QRect small(big.right() + 8, big.top() + (kBig - 24) / 2, 24, 24);
    const QRect dark(small.right() + 8, big.top(), kBig, kBig);
    painter.fillRect(big, Qt::white);
    painter.fillRect(small, Qt::white);
    painter.fillRect(dark, QColor(0x30, 0x30, 0x30));
    // An icon that cannot be loaded still gets its cell and file name, so the gap shows on the
    // sheet.
    if (icon.isNull()) {
        painter.setPen(Qt::red);
        painter.drawText(big, Qt::AlignCenter, QStringLiteral("missing"));
    } else {
        icon.paint(&painter, big.adjusted(2, 2, -2, -2));
        // (24 - 18) / 2 = 3 px off each side leaves exactly the 18 px tool bar size.
        const int inset = (small.width() - kToolBarSize) / 2;
        icon.paint(&painter, small.adjusted(inset, inset, -inset, -inset));
        icon.paint(&painter, dark.adjusted(2, 2, -2, -2));
    }
    painter.setPen(QColor(0x26, 0x26, 0x26));
    const QRect label(cell.left() + 4, big.bottom() + 4, cell.width() - 8, cell.bottom() - big.bottom() - 4);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, QFileInfo(path).fileName());
}

} // namespace

QImage IconContactSheet::render(const QString& title, const QStringList& paths)
{
    // Rounds up so a part-filled row gets its full height: 7 paths give (7 + 5) / 6 = 2 rows. No
    // paths give 0 rows and a sheet with only the title.
    const int rows = (int(paths.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCellWidth, kTitleHeight + rows * kCellHeight, QImage::Format_ARGB32);
    sheet.fill(QColor(0xee, 0xf0, 0xf3));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 0, sheet.width() - 16, kTitleHeight), Qt::AlignVCenter, title);
    font.setPixelSize(10);
    font.setBold(false);
    painter.setFont(font);
    for (int i = 0; i < paths.size(); ++i) {
        // Fills row by row: index 7 lands in column 1, row 1, at x = 168, y = 32 + 78 = 110.
        const QRect cell((i % kColumns) * kCellWidth, kTitleHeight + (i / kColumns) * kCellHeight,
                         kCellWidth, kCellHeight);
        drawCell(painter, cell.adjusted(2, 2, -2, -2), paths.at(i));
    }
    return sheet;
}

QString IconContactSheet::save(const QImage& sheet, const QString& name)
{
    const QByteArray binDir = qgetenv("LM_BUILD_BIN_DIR");
    QDir dir(binDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(binDir) + QLatin1String("/.."));
    if (!dir.mkpath(QStringLiteral("contact-sheets")))
        return {};
    const QString path = QDir::cleanPath(dir.filePath(QStringLiteral("contact-sheets/") + name + QLatin1String(".png")));
    return sheet.save(path) ? path : QString();
}
