/*
 * Paints a desktop of windows and labels into one image and keeps, beside the pixels, a record of
 * the text lines with their boxes, so that a reader of the image can be checked against what was
 * drawn. Faces go one of two ways: through a QFont with its metrics, or, for the X core fonts,
 * through a raw font whose glyphs are placed cell by cell. Drawing order is stacking order: a
 * later window paints over earlier ones and takes the lines it touches out of the record. The
 * queries at the end read that record and do not look at the image.
 */
#include "ScreenTextPicture.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRegularExpression>

namespace {

constexpr int kTitleHeight = 28;

// Loaded once per process; empty when xfonts-base is not installed.
QString fixedFamily()
{
    // The static's initialiser runs at the first call, so a failed load is remembered too: the
    // family stays empty for the rest of the process.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

// Ties a face to its font file's base name, the X name it is known by, and the pixel size it is
// loaded at.
struct CoreFontFile {
    ScreenTextPicture::Face face;
    const char* file;
    const char* name;
    int pixelSize;
};

// Each core face that font() handles in its shared case needs a row here, because that case uses
// the looked-up row without a null check.
const CoreFontFile kCoreFonts[] = {
    {ScreenTextPicture::Face::Fixed6x13, "6x13-ISO8859-1", "6x13", 13},
    {ScreenTextPicture::Face::Fixed6x13Bold, "6x13B-ISO8859-1", "6x13bold", 13},
    {ScreenTextPicture::Face::Fixed7x13, "7x13-ISO8859-1", "7x13", 13},
    {ScreenTextPicture::Face::Fixed7x14, "7x14-ISO8859-1", "7x14", 14},
    {ScreenTextPicture::Face::Fixed8x13, "8x13-ISO8859-1", "8x13", 13},
    {ScreenTextPicture::Face::Fixed9x15, "9x15-ISO8859-1", "9x15", 15},
    {ScreenTextPicture::Face::Fixed10x20, "10x20-ISO8859-1", "10x20", 20},
};

const CoreFontFile* coreFontFile(ScreenTextPicture::Face face)
{
    for (const CoreFontFile& font : kCoreFonts) {
        if (font.face == face)
            return &font;
    }
    return nullptr;
}

} // namespace

// Fixed6x13 has a row in the table, and so a core font name, but is left out here: addWindow draws
// it through QFont like the scalable faces.
bool ScreenTextPicture::isCoreFont(Face face)
{
    return face != Face::Fixed6x13 && coreFontFile(face);
}

QString ScreenTextPicture::coreFontName(Face face)
{
    const CoreFontFile* font = coreFontFile(face);
    return font ? QString::fromLatin1(font->name) : QString();
}

// Leaves out untouched and returns false when the face has no row or its file cannot be loaded.
bool ScreenTextPicture::coreFont(Face face, QRawFont* out)
{
    const CoreFontFile* font = coreFontFile(face);
    if (!font)
        return false;
    QRawFont raw(QStringLiteral("/usr/share/fonts/X11/misc/%1.pcf.gz").arg(QLatin1String(font->file)), font->pixelSize,
                 QFont::PreferNoHinting);
    if (!raw.isValid())
        return false;
    *out = raw;
    return true;
}

QList<QRect> ScreenTextPicture::windows() const
{
    QList<QRect> topmostFirst;
    // m_windows is in drawing order, last one on top, so it is walked backwards.
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it)
        topmostFirst.append(*it);
    return topmostFirst;
}

ScreenTextPicture::ScreenTextPicture(const QSize& size, const QColor& desktop)
    : m_image(size, QImage::Format_RGB32)
{
    m_image.fill(desktop);
}

// Fails just for the fixed faces, when their family did not load; a missing scalable family is not
// noticed here, as Qt substitutes another. For the fixed faces the caller's pixelSize is
// overridden by the font's own.
bool ScreenTextPicture::font(Face face, int pixelSize, QFont* out)
{
    QFont f;
    switch (face) {
    case Face::Sans: f = QFont(QStringLiteral("DejaVu Sans")); break;
    case Face::Mono: f = QFont(QStringLiteral("DejaVu Sans Mono")); break;
    case Face::Chinese: f = QFont(QStringLiteral("WenQuanYi Micro Hei")); break;
    case Face::Fixed6x13Bold:
    case Face::Fixed7x13:
    case Face::Fixed7x14:
    case Face::Fixed8x13:
    case Face::Fixed9x15:
    case Face::Fixed10x20:
        // Measured and drawn from the raw font; the family stands in for callers that only
        // need some font of the size.
        if (fixedFamily().isEmpty())
            return false;
        f = QFont(fixedFamily());
        pixelSize = coreFontFile(face)->pixelSize;
        f.setStyleStrategy(QFont::NoAntialias);
        break;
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

// Draws the window on top of what is there and records its title and visible lines, title first.
// The fonts are resolved before anything changes, so a false return leaves the image and the
// records as they were.
bool ScreenTextPicture::addWindow(const Window& window)
{
    QFont body;
    QFont titleFont;
    if (!font(window.face, window.pixelSize, &body) || !font(Face::Sans, 13, &titleFont))
        return false;
    QRawFont raw;
    const bool core = isCoreFont(window.face);
    if (core && !coreFont(window.face, &raw))
        return false;
    m_windows.append(window.frame);
    // What the window covers is no longer visible.
    m_lines.removeIf([&window](const Line& line) { return line.box.intersects(QRectF(window.frame)); });

    const QColor background = window.dark ? QColor(0x1e1e1e) : QColor(0xffffff);
    const QColor ink = window.dark ? QColor(0xdcdcdc) : QColor(0x1f1f1f);
    const QColor titleBar = window.dark ? QColor(0x323232) : QColor(0xe4e4e4);
    QPainter painter(&m_image);
    painter.fillRect(window.frame, background);
    const QRect bar(window.frame.left(), window.frame.top(), window.frame.width(), kTitleHeight);
    painter.fillRect(bar, titleBar);
    const QColor frameColor = window.frameColor.isValid() ? window.frameColor : QColor(0x808080);
    for (int i = 0; i < std::max(1, window.frameWidth); ++i) {
        painter.setPen(frameColor);
        // A one-pixel pen paints one pixel past the rectangle's width and height, hence the extra
        // -1. In a frame 100 wide from x 0, ring 0 covers columns 0 to 99 and ring 1 columns 1 to
        // 98.
        painter.drawRect(window.frame.adjusted(i, i, -1 - i, -1 - i));
    }

    const QFontMetricsF titleMetrics(titleFont);
    if (window.decorated) {
        // The icon: a red cross on a light square; the buttons: a bar, a box and a cross.
        const int middle = bar.top() + kTitleHeight / 2;
        const QRect icon(bar.left() + 6, middle - 8, 16, 16);
        painter.fillRect(icon, QColor(0xf0e0d0));
        painter.setPen(QPen(QColor(0xc0302a), 3));
        painter.drawLine(icon.topLeft() + QPoint(3, 3), icon.bottomRight() - QPoint(3, 3));
        painter.drawLine(icon.topRight() + QPoint(-3, 3), icon.bottomLeft() + QPoint(3, -3));
        painter.setPen(QPen(ink, 1.5));
        // The buttons are measured leftwards from here, starting at 62, 36 and 10 pixels, so they
        // sit 26 apart. They carry no text and add nothing to m_lines.
        const int right = bar.right() - 8;
        painter.drawLine(right - 62, middle + 4, right - 52, middle + 4);
        painter.drawRect(QRect(right - 36, middle - 5, 10, 10));
        painter.drawLine(right - 10, middle - 5, right, middle + 5);
        painter.drawLine(right - 10, middle + 5, right, middle - 5);
    }
    if (!window.title.isEmpty()) {
        const qreal titleLeft = window.decorated
            ? bar.left() + (bar.width() - titleMetrics.horizontalAdvance(window.title)) / 2
            : bar.left() + window.indent;
        const QPointF baseline(titleLeft,
                               bar.top() + (kTitleHeight - titleMetrics.height()) / 2 + titleMetrics.ascent());
        painter.setFont(titleFont);
        painter.setPen(ink);
        painter.drawText(baseline, window.title);
        m_lines.append({window.title, titleMetrics.tightBoundingRect(window.title).translated(baseline)});
    }

    const QFontMetricsF metrics(body);
    const qreal ascent = core ? raw.ascent() : metrics.ascent();
    const qreal descent = core ? raw.descent() : metrics.descent();
    // A lineStep of zero or less means the font's natural line height.
    const qreal step = window.lineStep > 0 ? window.lineStep : (core ? ascent + descent : metrics.height());
    // A core font is monospaced: every glyph advances by the same width.
    const qreal cell = core ? raw.averageCharWidth() : 0.0;
    auto advance = [&](const QString& text) { return core ? cell * text.size() : metrics.horizontalAdvance(text); };
    const qreal width = window.frame.width() - 2 * window.indent;
    painter.setFont(body);
    painter.setPen(ink);
    // Set after the title is drawn, since the title bar lies outside this clip.
    painter.setClipRect(window.frame.adjusted(1, kTitleHeight, -1, -1));
    qreal baselineY = window.frame.top() + kTitleHeight + 6 + ascent;
    for (QString text : window.lines) {
        // Stops before a line that would not fit whole. With a frame 100 high from y 0, ascent 11,
        // descent 4 and step 15, baselines 45, 60, 75 and 90 pass the limit of 97, and 105 ends
        // the loop.
        if (baselineY + descent > window.frame.bottom() - 2)
            break;
        // Cut at a word, as a narrower window would show the start of the line.
        while (advance(text) > width) {
            // With 9-pixel cells and a width of 90, "hello big world" (135) becomes "hello big"
            // (81). Without a space past the first character, one character goes at a time.
            const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
            text = space > 0 ? text.left(space) : text.left(text.size() - 1);
        }
        const QPointF baseline(window.frame.left() + window.indent, baselineY);
        // Advanced before the blank check, so a blank line keeps its row on the screen though it
        // is not recorded.
        baselineY += step;
        if (text.trimmed().isEmpty())
            continue;
        if (core) {
            QGlyphRun run;
            run.setRawFont(raw);
            const QList<quint32> glyphs = raw.glyphIndexesForString(text);
            QList<QPointF> positions;
            // Positions are relative to the baseline point handed to drawGlyphRun, so the first
            // glyph sits at 0.
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                positions.append(QPointF(i * cell, 0));
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(baseline, run);
            // The ink of the line: from its first to its last character cell.
            const qsizetype lead = text.size() - QString(text).remove(QRegularExpression(QStringLiteral("^\\s+"))).size();
            // Leading spaces shift the box and trailing ones do not widen it: "  ab " with 9-pixel
            // cells gives lead 2 and used 2, a box starting 18 pixels in and 18 wide. Its height
            // is the full cell, where the other branch takes the tight ink box.
            const qsizetype used = text.trimmed().size();
            m_lines.append({text.trimmed(), QRectF(baseline.x() + lead * cell, baseline.y() - ascent, used * cell,
                                                   ascent + descent)});
        } else {
            painter.drawText(baseline, text);
            m_lines.append({text.trimmed(), metrics.tightBoundingRect(text).translated(baseline)});
        }
    }
    return true;
}

// Draws text straight onto the picture, with no background and without dropping lines beneath it.
// When the font is not available, nothing is drawn or recorded. A window added later over the
// label removes its line.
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
        // The whole box must lie inside; a line that sticks out of rect on one side is left out.
        if (QRectF(rect).contains(line.box))
            inside.append(line);
    }
    return inside;
}
