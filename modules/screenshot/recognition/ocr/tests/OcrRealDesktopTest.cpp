/*
 * Prepares a desktop of real program windows for tests and joins recognised lines into the text of
 * one row. initTestCase has to succeed before a case uses the desktop; cleanup then closes the
 * windows.
 */
#include "OcrRealDesktopTest.h"

#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"
#include "support/OcrTextScore.h"

#include <QTest>

void OcrRealDesktopTest::initTestCase()
{
    const QString root = installedOcrRoot();
    LM_REQUIRE_OCR_ROOT(root);
    qputenv("OPALYN_OCR_ROOT", root.toUtf8());
    ScreenshotLanguage::applyPreference("en");
    auto desktop = std::make_unique<RealProgramDesktop>(m_screen);
    QVERIFY2(desktop->start(), qPrintable(desktop->errorString()));
    // Handed over only after start() succeeded, so a failed start leaves m_desktop empty and
    // cleanup does nothing.
    m_desktop = std::move(desktop);
}

void OcrRealDesktopTest::cleanup()
{
    if (m_desktop)
        m_desktop->closeWindows();
}

QString OcrRealDesktopTest::readOverRow(const QList<OcrLine>& lines, const QRectF& row)
{
    QStringList texts;
    for (const OcrLine& line : lines) {
        if (row.contains(line.box.center()))
            texts << line.text;
    }
    return OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')));
}
