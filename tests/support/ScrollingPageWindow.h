#pragma once

#include "ScrollingPage.h"

#include <QWidget>

#include <functional>

// A frameless window that shows a ScrollingPage and scrolls it by a fixed number of pixels per
// wheel notch, clamped at both ends, as a browser or a document viewer does. For tests of the
// long screenshot on a real X server.
class ScrollingPageWindow : public QWidget
{
public:
    ScrollingPageWindow(const ScrollingPage::Options& options, int notchPixels);

    const ScrollingPage& page() const { return m_page; }
    int scroll() const { return m_scroll; }
    // Called after every wheel event with the new offset.
    std::function<void(int scroll)> onScrolled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ScrollingPage m_page;
    int m_notchPixels;
    int m_scroll = 0;
    int m_accumulated = 0;
};
