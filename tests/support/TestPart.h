#pragma once

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QMetaMethod>
#include <QStringList>
#include <QTest>

#include <vector>

// A long test runs as several ctest entries, each a part of its functions: LM_TEST_PART "k/n"
// runs every n-th function from the k-th on, so the parts run side by side. Functions named on
// the command line, or no part set, run as QTest would.
class TestPart
{
public:
    TestPart() = delete;

    static int exec(QObject* test, int argc, char** argv)
    {
        const QList<QByteArray> part = qgetenv("LM_TEST_PART").split('/');
        bool okK = false;
        bool okN = false;
        const int k = part.size() == 2 ? part[0].toInt(&okK) : 0;
        const int n = part.size() == 2 ? part[1].toInt(&okN) : 0;
        if (argc > 1 || !okK || !okN || n < 1 || k < 1 || k > n)
            return QTest::qExec(test, argc, argv);
        std::vector<QByteArray> names;
        const QMetaObject* meta = test->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QByteArray name = method.name();
            if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
                || method.parameterCount() != 0 || name.endsWith("_data") || name == "initTestCase"
                || name == "cleanupTestCase" || name == "init" || name == "cleanup")
                continue;
            names.push_back(name);
        }
        QStringList args{QString::fromLocal8Bit(argv[0])};
        for (size_t i = size_t(k - 1); i < names.size(); i += size_t(n))
            args << QString::fromLatin1(names[i]);
        return QTest::qExec(test, args);
    }
};

// QTEST_MAIN for a test that runs in parts.
#ifdef QT_WIDGETS_LIB
using TestPartApplication = QApplication;
#else
using TestPartApplication = QGuiApplication;
#endif
#define LM_TEST_MAIN_IN_PARTS(TestObject)                                                                           \
    int main(int argc, char** argv)                                                                                 \
    {                                                                                                               \
        TestPartApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                    \
        TestObject tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                  \
        return TestPart::exec(&tc, argc, argv);                                                                     \
    }
