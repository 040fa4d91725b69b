/*
 * Runs each case against one shared desktop: the desktop comes up first, the program windows are
 * then started in its environment, and cleanup ends only what a single case opened.
 */
#include "E2eRealProgramTest.h"

#include "OcrTestRoot.h"

#include <QColor>
#include <QTest>

QStringList E2eRealProgramTest::nonBlank(const QString& text)
{
    QStringList lines;
    // Trimming also drops a trailing carriage return, so " a \r\n\r\nb" gives "a" and "b".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

void E2eRealProgramTest::initTestCase()
{
    const QString root = installedOcrRoot();
    LM_REQUIRE_OCR_ROOT(root);
    // Sets the variable for the test process itself; programs on the desktop get it through the
    // desktop's environment below.
    qputenv("OPALYN_OCR_ROOT", root.toUtf8());
    m_desktop = std::make_unique<E2eDesktop>(QList<QSize>{m_screen});
    QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
    m_desktop->setEnvironmentValue(QStringLiteral("OPALYN_OCR_ROOT"), root);
    // environment() returns a copy, so the variable has to be in it before this call.
    m_windows = std::make_unique<RealProgramDesktop>(m_desktop->environment(), QColor(0x1e2430));
    QVERIFY2(m_windows->start(), qPrintable(m_windows->errorString()));
}

void E2eRealProgramTest::cleanupTestCase()
{
    // The windows go first, while the desktop they were started on still exists.
    m_windows.reset();
    m_desktop.reset();
}

void E2eRealProgramTest::cleanup()
{
    // Each case its own program: its windows and pins go with it.
    if (m_lm)
        m_desktop->terminate(m_lm);
    // The desktop owns the process object; clearing the pointer keeps the next cleanup from
    // terminating it again.
    m_lm = nullptr;
    if (m_windows)
        m_windows->closeWindows();
}
