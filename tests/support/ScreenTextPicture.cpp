#include "ScreenTextPicture.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kTitleHeight = 28;

// Loaded once per process; empty when xfonts-base is not installed.
QString fixedFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace

ScreenTextPicture::ScreenTextPicture(const QSize& size, const QColor& desktop)
    : m_image(size, QImage::Format_RGB32)
{
    m_image.fill(desktop);
}

bool ScreenTextPicture::font(Face face, int pixelSize, QFont* out)
{
    QFont f;
    switch (face) {
    case Face::Sans: f = QFont(QStringLiteral("DejaVu Sans")); break;
    case Face::Mono: f = QFont(QStringLiteral("DejaVu Sans Mono")); break;
    case Face::Chinese: f = QFont(QStringLiteral("WenQuanYi Micro Hei")); break;
    case Face::Fixed6x13:
        if (fixedFamily().isEmpty())
            return false;
        f = QFont(fixedFamily());
        // A bitmap font has one size and no grey edges.
        pixelSize = 13;
        f.setStyleStrategy(QFont::NoAntialias);
        break;
    }
    f.setPixelSize(pixelSize);
    *out = f;
    return true;
}

bool ScreenTextPicture::addWindow(const Window& window)
{
    QFont body;
    QFont titleFont;
    if (!font(window.face, window.pixelSize, &body) || !font(Face::Sans, 13, &titleFont))
        return false;
    // What the window covers is no longer visible.
    m_lines.removeIf([&window](const Line& line) { return line.box.intersects(QRectF(window.frame)); });

    const QColor background = window.dark ? QColor(0x1e1e1e) : QColor(0xffffff);
    const QColor ink = window.dark ? QColor(0xdcdcdc) : QColor(0x1f1f1f);
    const QColor titleBar = window.dark ? QColor(0x323232) : QColor(0xe4e4e4);
    QPainter painter(&m_image);
    painter.fillRect(window.frame, background);
    const QRect bar(window.frame.left(), window.frame.top(), window.frame.width(), kTitleHeight);
    painter.fillRect(bar, titleBar);
    painter.setPen(QColor(0x808080));
    painter.drawRect(window.frame.adjusted(0, 0, -1, -1));

    const QFontMetricsF titleMetrics(titleFont);
    if (!window.title.isEmpty()) {
        const QPointF baseline(bar.left() + window.indent,
                               bar.top() + (kTitleHeight - titleMetrics.height()) / 2 + titleMetrics.ascent());
        painter.setFont(titleFont);
        painter.setPen(ink);
        painter.drawText(baseline, window.title);
        m_lines.append({window.title, titleMetrics.tightBoundingRect(window.title).translated(baseline)});
    }

    const QFontMetricsF metrics(body);
    const qreal step = window.lineStep > 0 ? window.lineStep : metrics.height();
    const qreal width = window.frame.width() - 2 * window.indent;
    painter.setFont(body);
    painter.setPen(ink);
    painter.setClipRect(window.frame.adjusted(1, kTitleHeight, -1, -1));
    qreal baselineY = window.frame.top() + kTitleHeight + 6 + metrics.ascent();
    for (QString text : window.lines) {
        if (baselineY + metrics.descent() > window.frame.bottom() - 2)
            break;
        // Cut at a word, as a narrower window would show the start of the line.
        while (metrics.horizontalAdvance(text) > width) {
            const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
            text = space > 0 ? text.left(space) : text.left(text.size() - 1);
        }
        const QPointF baseline(window.frame.left() + window.indent, baselineY);
        baselineY += step;
        if (text.trimmed().isEmpty())
            continue;
        painter.drawText(baseline, text);
        m_lines.append({text.trimmed(), metrics.tightBoundingRect(text).translated(baseline)});
    }
    return true;
}

void ScreenTextPicture::addLabel(const QPoint& topLeft, const QString& text, Face face, int pixelSize,
                                 const QColor& color)
{
    QFont f;
    if (!font(face, pixelSize, &f))
        return;
    const QFontMetricsF metrics(f);
    const QPointF baseline(topLeft.x(), topLeft.y() + metrics.ascent());
    QPainter painter(&m_image);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(baseline, text);
    m_lines.append({text, metrics.tightBoundingRect(text).translated(baseline)});
}

QStringList ScreenTextPicture::texts() const
{
    QStringList out;
    for (const Line& line : m_lines)
        out << line.text;
    return out;
}

QList<ScreenTextPicture::Line> ScreenTextPicture::linesInside(const QRect& rect) const
{
    QList<Line> inside;
    for (const Line& line : m_lines) {
        if (QRectF(rect).contains(line.box))
            inside.append(line);
    }
    return inside;
}
