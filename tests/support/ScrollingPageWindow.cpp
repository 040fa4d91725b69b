/*
 * Shows the page's frame at the current offset and turns wheel movement into whole notches,
 * repainting only when the clamped offset changes.
 */
#include "ScrollingPageWindow.h"

#include <QPainter>
#include <QWheelEvent>

ScrollingPageWindow::ScrollingPageWindow(const ScrollingPage::Options& options, int notchPixels)
    : m_page(options)
    , m_notchPixels(notchPixels)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("scrolling page"));
    setFixedSize(m_page.frameWidth(), m_page.frameHeight());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScrollingPageWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_page.frame(m_scroll));
}

void ScrollingPageWindow::wheelEvent(QWheelEvent* event)
{
    m_accumulated += event->angleDelta().y();
    // A notch is 120 units, and the remainder waits for later events: three deltas of 50 make one
    // notch and leave 30. Positive deltas scroll up.
    const int notches = m_accumulated / 120;
    m_accumulated -= notches * 120;
    const int next = m_page.clampScroll(m_scroll - notches * m_notchPixels);
    if (next != m_scroll) {
        m_scroll = next;
        repaint();
    }
    if (onScrolled)
        onScrolled(m_scroll);
    event->accept();
}
