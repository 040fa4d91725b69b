#pragma once

#include "E2eDesktop.h"
#include "support/RealProgramDesktop.h"

#include <QObject>
#include <QProcess>
#include <QSize>
#include <QStringList>

#include <memory>

// The ground of the end-to-end tests that recognise real program windows: a private desktop of
// the given size on a plain dark ground, the installed recognition runtime handed to the
// program, and after each case the program stopped and the windows closed. A test without the
// runtime is skipped whole.
class E2eRealProgramTest : public QObject
{
    Q_OBJECT

protected:
    explicit E2eRealProgramTest(QSize screen) : m_screen(screen) {}

    // The lines of a text that hold more than blanks, trimmed.
    static QStringList nonBlank(const QString& text);

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<RealProgramDesktop> m_windows;
    QProcess* m_lm = nullptr;

protected slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

private:
    QSize m_screen;
};
