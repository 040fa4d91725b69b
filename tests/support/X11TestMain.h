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

    template <typename Test>
    static int run(int argc, char** argv, int width, int height)
    {
        XvfbSession x(width, height);
        if (!x.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        Test test;
        return QTest::qExec(&test, argc, argv);
    }
};
