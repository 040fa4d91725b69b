#pragma once

#include "OcrResult.h"
#include "support/RealProgramDesktop.h"

#include <QObject>
#include <QRectF>
#include <QSize>

#include <memory>

// The ground of the tests that read real program windows: the installed recognition runtime,
// English messages, and a desktop of the given size started once, its windows closed after
// each case. A test without the runtime is skipped whole.
class OcrRealDesktopTest : public QObject
{
    Q_OBJECT

protected:
    explicit OcrRealDesktopTest(QSize screen) : m_screen(screen) {}

    std::unique_ptr<RealProgramDesktop> m_desktop;

    // What the lines whose middles lie in a row of the picture read, in their order, runs of
    // spaces as one.
    static QString readOverRow(const QList<OcrLine>& lines, const QRectF& row);

protected slots:
    // A test with more to set up calls these from its own; m_desktop stays empty when skipped.
    void initTestCase();
    void cleanup();

private:
    QSize m_screen;
};
