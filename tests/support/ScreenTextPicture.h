#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

// A whole screen drawn in code: a desktop with windows of text (a title bar, then lines in one
// font), as full-screen captures of terminals, editors and desktops show them. It keeps every
// line it drew with the box of its glyphs, window by window in the order the windows were added,
// top to bottom inside a window: the order a reader takes.
class ScreenTextPicture
{
public:
    enum class Face {
        Sans,      // DejaVu Sans, anti-aliased
        Mono,      // DejaVu Sans Mono, anti-aliased
        Chinese,   // WenQuanYi Micro Hei, Chinese with Latin words
        Fixed6x13, // the X bitmap font misc-fixed 6x13 (xterm's default), from xfonts-base
        // The other X core bitmap fonts a terminal is set in, each of one size.
        Fixed6x13Bold,
        Fixed7x13,
        Fixed7x14,
        Fixed8x13,
        Fixed9x15,
        Fixed10x20,
    };

    struct Window {
        QRect frame;
        QString title;
        Face face = Face::Sans;
        int pixelSize = 14;
        int lineStep = 0; // distance between baselines; 0 means the font's own line height
        bool dark = false;
        QStringList lines;
        int indent = 12; // left margin of the text inside the frame
        // The window manager's frame: its width and colour (an invalid colour: mid grey). With
        // decorated set, the title bar shows the program's icon at its left, the title in its
        // middle and three buttons (minimise, maximise, close) at its right, as openbox draws it.
        int frameWidth = 1;
        QColor frameColor;
        bool decorated = false;
    };

    struct Line {
        QString text;
        QRectF box;
    };

    explicit ScreenTextPicture(const QSize& size, const QColor& desktop = QColor(0x3a4a5c));

    // Draws the window over what is there; lines that do not fit in its frame are cut at a word
    // (or left out below its bottom). Returns false when its font is not installed.
    bool addWindow(const Window& window);
    // A line of text straight on the desktop (a panel's clock, an icon's label).
    void addLabel(const QPoint& topLeft, const QString& text, Face face, int pixelSize, const QColor& color);

    const QImage& image() const { return m_image; }
    // Every line drawn, in a reader's order.
    const QList<Line>& lines() const { return m_lines; }
    QStringList texts() const;
    // The lines whose boxes lie inside rect.
    QList<Line> linesInside(const QRect& rect) const;

    // The font of a face at a pixel size; false when it is not installed. The core fonts after
    // Fixed6x13 share one family name and size with each other, so no QFont tells them apart:
    // they are drawn from their files (coreFont) instead.
    static bool font(Face face, int pixelSize, QFont* out);
    static bool isCoreFont(Face face);
    // A core font's file as a raw font; false when it is not installed.
    static bool coreFont(Face face, QRawFont* out);
    // Its name as the X server knows it ("6x13bold", "9x15").
    static QString coreFontName(Face face);
    // The frames of the windows added, topmost first: what the capture knows of them.
    QList<QRect> windows() const;

private:
    QImage m_image;
    QList<Line> m_lines;
    QList<QRect> m_windows; // bottom first
};
