// A window for end-to-end tests of the long screenshot: the ScrollingPage fixture with its
// default options, scrolled by the wheel. It prints its offset after every wheel event.
//
//     e2e_scrolling_page <x> <y> <pixels per notch> [numbered <width> <content height>]
//
// "numbered" shows a numbered log instead: every line the same but for its number.
#include "support/ScrollingPageWindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int x = args.value(1, QStringLiteral("100")).toInt();
    const int y = args.value(2, QStringLiteral("100")).toInt();
    const int notchPixels = args.value(3, QStringLiteral("60")).toInt();
    ScrollingPage::Options options;
    if (args.value(4) == QLatin1String("numbered")) {
        options.content = ScrollingPage::Content::Numbered;
        options.width = args.value(5, QStringLiteral("711")).toInt();
        options.contentHeight = args.value(6, QStringLiteral("3000")).toInt();
    }
    ScrollingPageWindow window(options, notchPixels);
    window.onScrolled = [](int scroll) {
        std::printf("scroll %d\n", scroll);
        std::fflush(stdout);
    };
    window.move(x, y);
    window.show();
    std::printf("ready %d %d %d %d\n", x, y, window.width(), window.height());
    std::fflush(stdout);
    return app.exec();
}
