// A window for end-to-end tests of the long screenshot: it shows a tall known page (the
// ScrollingPage fixture) and scrolls it by a fixed number of pixels per wheel notch, clamped at
// both ends, as a browser or a document viewer does.
//
//     e2e_scrolling_page <x> <y> <pixels per notch>
#include "support/ScrollingPage.h"

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>

namespace {

class ScrollingPageWindow : public QWidget
{
public:
    ScrollingPageWindow(const ScrollingPage::Options& options, int notchPixels)
        : m_page(options)
        , m_notchPixels(notchPixels)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("scrolling page"));
        setFixedSize(m_page.frameWidth(), m_page.frameHeight());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_page.frame(m_scroll));
    }

    void wheelEvent(QWheelEvent* event) override
    {
        m_accumulated += event->angleDelta().y();
        const int notches = m_accumulated / 120;
        m_accumulated -= notches * 120;
        const int next = m_page.clampScroll(m_scroll - notches * m_notchPixels);
        if (next != m_scroll) {
            m_scroll = next;
            repaint();
        }
        std::printf("scroll %d\n", m_scroll);
        std::fflush(stdout);
        event->accept();
    }

private:
    ScrollingPage m_page;
    int m_notchPixels;
    int m_scroll = 0;
    int m_accumulated = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int x = args.value(1, QStringLiteral("100")).toInt();
    const int y = args.value(2, QStringLiteral("100")).toInt();
    const int notchPixels = args.value(3, QStringLiteral("60")).toInt();
    ScrollingPageWindow window(ScrollingPage::Options(), notchPixels);
    window.move(x, y);
    window.show();
    std::printf("ready %d %d %d %d\n", x, y, window.width(), window.height());
    std::fflush(stdout);
    return app.exec();
}
