#pragma once

#include "XvfbSession.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// The main of a test that needs a real X server: a private server of the desktop's size, Qt on
// xcb, then the test object, made once the application exists.
class X11TestMain
{
public:
    X11TestMain() = delete;

    // The private server: its size, its depth, and whether openbox manages its windows.
    struct Display
    {
        int width = 1280;
        int height = 800;
        int depth = 24;
        bool windowManager = true;
    };

    template <typename Test, typename Application = QApplication>
    static int run(int argc, char** argv, const Display& display)
    {
        XvfbSession x(display.width, display.height, display.depth);
        if (!x.start(display.windowManager)) {
            std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        Application app(argc, argv);
        Test test;
        return QTest::qExec(&test, argc, argv);
    }

    template <typename Test>
    static int run(int argc, char** argv, int width, int height)
    {
        return run<Test>(argc, argv, Display{width, height});
    }
};
