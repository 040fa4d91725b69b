#pragma once

#include <QImage>

// A tall page seen through a window that scrolls it, made in code: fixed header and footer bars
// that stay put, the content between them at a scroll offset (clamped at both ends, as windows
// do), and optionally a scroll bar whose thumb moves. Offsets and sizes of frames are device
// pixels; the options are logical pixels, rendered at the device pixel ratio.
class ScrollingPage
{
public:
    enum class Content {
        Mixed,   // text lines, stripes, coloured blocks: what a real page has
        Sparse,  // a few thin grey lines on white: little differs between scrolled frames
        Stripes, // the same stripe pair over and over: every shift by the period looks alike
        Blank,   // one colour
        Numbered, // a numbered log: every line the same but for its number at the left edge
    };

    // Lines of the numbered content, in logical pixels from the top.
    static constexpr int kNumberedLinePitch = 20;

    struct Options {
        int width = 420;
        int contentHeight = 3000;
        int viewportHeight = 600;
        int headerHeight = 0;
        int footerHeight = 0;
        int scrollBarWidth = 0;
        qreal devicePixelRatio = 1.0;
        Content content = Content::Mixed;
        quint32 seed = 1;
    };

    explicit ScrollingPage(const Options& options);

    const Options& options() const { return m_options; }
    int frameWidth() const { return m_content.width(); }
    int frameHeight() const;
    int contentViewportHeight() const; // rows of content a frame shows
    int maxScroll() const;
    int clampScroll(int scroll) const;

    // The window at this scroll offset, RGB32 with the page's device pixel ratio.
    QImage frame(int scroll) const;
    // What a long screenshot from firstScroll to lastScroll shows: the header, the content from
    // firstScroll to the bottom of the view at lastScroll, the footer.
    QImage expectedLongImage(int firstScroll, int lastScroll) const;

    const QImage& content() const { return m_content; }

private:
    QImage render(int logicalHeight, const std::function<void(QPainter&)>& paint) const;
    void paintContent(QPainter& painter) const;

    Options m_options;
    QImage m_header;
    QImage m_footer;
    QImage m_content;
};
