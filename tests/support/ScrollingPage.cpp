/*
 * Draws the header, the footer and the tall content once, at construction, and then builds each
 * frame by copying rows out of those three images. Painting works in logical pixels through
 * render(), while the scrolling code after it counts rows in device pixels. frame() and
 * expectedLongImage() copy the same stored pixels, so their rows match exactly except where
 * frame() draws its scroll bar. Both clamp their offsets first, which keeps the copied rows within
 * the content.
 */
#include "ScrollingPage.h"

#include <QPainter>
#include <QRandomGenerator>

#include <cstring>

namespace {

QString randomWords(QRandomGenerator& random, int count)
{
    static const char* const kWords[] = {"capture", "window", "scroll", "stitch", "overlap", "frame", "pixel",
                                         "header",  "footer", "matrix", "screen", "region",  "anchor", "badge",
                                         "preview", "strip",  "long",   "image",  "row",     "column"};
    QStringList words;
    // bounded() excludes its upper limit, so the index stays inside the table; words may repeat.
    for (int i = 0; i < count; ++i)
        words << QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]);
    return words.join(QLatin1Char(' '));
}

// Copies whole rows and checks no bounds: the caller keeps both row ranges inside their images,
// and the target must be at least as wide as the source. With rows at 0 nothing is touched, so a
// null header or footer image is fine here.
void copyRows(QImage& target, int targetRow, const QImage& source, int sourceRow, int rows)
{
    // Both images are RGB32, which takes four bytes a pixel.
    const size_t bytes = size_t(source.width()) * 4;
    for (int i = 0; i < rows; ++i)
        std::memcpy(target.scanLine(targetRow + i), source.constScanLine(sourceRow + i), bytes);
}

} // namespace

ScrollingPage::ScrollingPage(const Options& options)
    : m_options(options)
{
    // render() reads the width and the ratio from m_options, so the options must be stored before
    // this call.
    m_header = render(options.headerHeight, [this](QPainter& p) {
        p.fillRect(QRectF(0, 0, m_options.width, m_options.headerHeight), QColor(0x24, 0x29, 0x2f));
        p.setPen(Qt::white);
        p.drawText(QRectF(12, 0, m_options.width - 24, m_options.headerHeight), Qt::AlignVCenter, QStringLiteral("Fixed header"));
        p.fillRect(QRectF(m_options.width * 0.55, 8, m_options.width * 0.35, m_options.headerHeight - 16), QColor(0x57, 0x60, 0x6a));
    });
    m_footer = render(options.footerHeight, [this](QPainter& p) {
        p.fillRect(QRectF(0, 0, m_options.width, m_options.footerHeight), QColor(0xf0, 0xe6, 0xd2));
        p.setPen(QColor(0x80, 0x40, 0x00));
        p.drawText(QRectF(12, 0, m_options.width - 24, m_options.footerHeight), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("Fixed footer  [Reply]  [Share]"));
    });
    m_content = render(options.contentHeight, [this](QPainter& p) { paintContent(p); });
}

QImage ScrollingPage::render(int logicalHeight, const std::function<void(QPainter&)>& paint) const
{
    const qreal dpr = m_options.devicePixelRatio;
    QImage image(qRound(m_options.width * dpr), qRound(logicalHeight * dpr), QImage::Format_RGB32);
    // A height of 0 gives a null image, whose height() is 0; a page without a header or footer
    // therefore needs no special case later.
    if (image.isNull())
        return image;
    // Set before the painter is opened, so that the paint callbacks can draw in logical pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels, and the callbacks leave gaps.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    return image;
}

void ScrollingPage::paintContent(QPainter& p) const
{
    // One generator serves the whole page, so adding or removing a single draw changes everything
    // painted after it for the same seed.
    QRandomGenerator random(m_options.seed);
    const int w = m_options.width;
    const int h = m_options.contentHeight;
    switch (m_options.content) {
    case Content::Blank:
        p.fillRect(QRectF(0, 0, w, h), QColor(0xee, 0xee, 0xee));
        return;
    case Content::Stripes:
        // One pair of stripes is 24 logical pixels high, so at a ratio of 1 a scroll by 24 or 48
        // shows the same picture.
        for (int y = 0; y < h; y += 24) {
            p.fillRect(QRectF(0, y, w, 12), QColor(0x30, 0x60, 0xa0));
            p.fillRect(QRectF(0, y + 12, w, 12), QColor(0xe0, 0xe8, 0xf0));
        }
        return;
    case Content::Sparse: {
        p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1));
        // The first line lies 40 to 99 pixels down and the gaps run from 160 to 299.
        for (int y = 40 + random.bounded(60); y < h; y += 160 + random.bounded(140)) {
            const int x = 10 + random.bounded(w / 2);
            // The half pixel centres the one-pixel pen on a pixel row at a ratio of 1.
            p.drawLine(QPointF(x, y + 0.5), QPointF(x + 40 + random.bounded(w / 3), y + 0.5));
        }
        return;
    }
    case Content::Numbered: {
        QFont font = p.font();
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(QColor(0x20, 0x20, 0x20));
        const QString text = QStringLiteral("INFO  capture service  heartbeat ok  status=200");
        for (int y = 0, line = 1; y < h; y += kNumberedLinePitch, ++line) {
            // The number is padded to four places; the line at y = 40 is number 3.
            p.drawText(QPointF(4, y + 15), QStringLiteral("%1").arg(line, 4));
            p.drawText(QPointF(48, y + 15), text);
        }
        return;
    }
    case Content::Mixed:
        break;
    }
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    int y = 0;
    int line = 0;
    // Every branch moves y down, so the loop ends; what the last item draws below h is clipped by
    // the image.
    while (y < h) {
        // Of ten equally likely kinds, six give text, two a block and two a band.
        const int kind = random.bounded(10);
        if (kind < 6) {
            // A line of text with its number, as in a document or a feed.
            p.setPen(QColor(0x20, 0x20, 0x20));
            p.drawText(QPointF(8, y + 15), QStringLiteral("%1").arg(++line, 4));
            p.setPen(QColor(random.bounded(80), random.bounded(80), random.bounded(120)));
            p.drawText(QPointF(48 + random.bounded(20), y + 15), randomWords(random, 3 + random.bounded(6)));
            y += 20 + random.bounded(6);
        } else if (kind < 8) {
            // A coloured block, as a picture or a card.
            const int bh = 30 + random.bounded(70);
            const QRectF block(16 + random.bounded(w / 3), y + 4, w / 3 + random.bounded(w / 3), bh);
            QLinearGradient gradient(block.topLeft(), block.bottomRight());
            gradient.setColorAt(0, QColor::fromHsv(random.bounded(360), 160, 220));
            gradient.setColorAt(1, QColor::fromHsv(random.bounded(360), 200, 140));
            p.fillRect(block, gradient);
            p.setPen(Qt::black);
            p.drawText(block.adjusted(6, 4, 0, 0), randomWords(random, 2));
            // The block starts 4 pixels below y, which leaves 6 free under it.
            y += bh + 10;
        } else {
            // A band of a few stripes of varying widths, as table rules or a separator.
            const int count = 2 + random.bounded(4);
            for (int i = 0; i < count; ++i) {
                const int sh = 2 + random.bounded(5);
                p.fillRect(QRectF(0, y, w, sh), QColor::fromHsv(random.bounded(360), 90, 200));
                y += sh + 3 + random.bounded(6);
            }
        }
    }
}

int ScrollingPage::frameHeight() const
{
    return m_header.height() + contentViewportHeight() + m_footer.height();
}

int ScrollingPage::contentViewportHeight() const
{
    const qreal dpr = m_options.devicePixelRatio;
    // Rounds the full height once and subtracts the rendered bars, so that the three parts always
    // add up to the rounded viewport. With a viewport of 600, bars of 50 and 40 and a ratio of
    // 1.5, this is 900 - 75 - 60 = 765.
    return qRound(m_options.viewportHeight * dpr) - m_header.height() - m_footer.height();
}

int ScrollingPage::maxScroll() const
{
    // Content shorter than the view gives 0, which also keeps the range in clampScroll() valid.
    return std::max(0, m_content.height() - contentViewportHeight());
}

int ScrollingPage::clampScroll(int scroll) const
{
    return std::clamp(scroll, 0, maxScroll());
}

QImage ScrollingPage::frame(int scroll) const
{
    scroll = clampScroll(scroll);
    QImage image(m_content.width(), frameHeight(), QImage::Format_RGB32);
    image.setDevicePixelRatio(m_options.devicePixelRatio);
    copyRows(image, 0, m_header, 0, m_header.height());
    copyRows(image, m_header.height(), m_content, scroll, contentViewportHeight());
    copyRows(image, m_header.height() + contentViewportHeight(), m_footer, 0, m_footer.height());
    if (m_options.scrollBarWidth > 0) {
        // The thumb spans the whole window, over the fixed bars, as a browser's page scroll bar does.
        const int barWidth = qRound(m_options.scrollBarWidth * m_options.devicePixelRatio);
        const int track = image.height();
        // The thumb's share of the track is the visible share of the content, but at least 20
        // pixels. With no bars, a view of 600 and content of 3000 it is 600 * 600 / 3000 = 120; at
        // scroll 1200 of 2400 its top is then 480 * 1200 / 2400 = 240.
        const int thumb = std::max(20, track * contentViewportHeight() / std::max(1, m_content.height()));
        const int top = maxScroll() > 0 ? (track - thumb) * scroll / maxScroll() : 0;
        QPainter p(&image);
        p.resetTransform();
        const int x = image.width() - barWidth;
        const qreal dpr = m_options.devicePixelRatio;
        // The painter still scales by the image's ratio, so device pixels are divided by it here.
        p.fillRect(QRectF(x / dpr, 0, barWidth / dpr, track / dpr), QColor(0xf4, 0xf4, 0xf4));
        p.fillRect(QRectF(x / dpr, top / dpr, barWidth / dpr, thumb / dpr), QColor(0x90, 0x90, 0x90));
    }
    return image;
}

QImage ScrollingPage::expectedLongImage(int firstScroll, int lastScroll) const
{
    firstScroll = clampScroll(firstScroll);
    lastScroll = clampScroll(lastScroll);
    // Scrolling from 100 to 700 with 600 visible rows gives 1200 rows, content rows 100 to 1299.
    const int contentRows = lastScroll + contentViewportHeight() - firstScroll;
    QImage image(m_content.width(), m_header.height() + contentRows + m_footer.height(), QImage::Format_RGB32);
    image.setDevicePixelRatio(m_options.devicePixelRatio);
    copyRows(image, 0, m_header, 0, m_header.height());
    copyRows(image, m_header.height(), m_content, firstScroll, contentRows);
    copyRows(image, m_header.height() + contentRows, m_footer, 0, m_footer.height());
    return image;
}
