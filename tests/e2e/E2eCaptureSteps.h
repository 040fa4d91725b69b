#pragma once

#include "E2eDesktop.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

// What a user does with the real program's capture and pins, step by step, on an E2eDesktop
// where LMScreen runs: open the capture overlay, drag a selection, press a button of the main tool
// bar, work a pin's menu, read the recognised text. Each step returns false or an empty value (the
// case failed, with a message through QTest) when what it waits for did not come.
class E2eCaptureSteps
{
public:
    // The main tool bar's buttons, left to right.
    enum Button { Ocr = 10, Pin = 14, Record = 16, Save = 18 };

    E2eCaptureSteps(E2eDesktop& desktop, QProcess* program);

    // The capture hotkey, then the overlay over the whole desktop.
    bool startCapture();
    // A drag from corner to corner of `selection` (its last row and column included).
    void select(const QRect& selection);
    // Where a tool bar button is: 20 buttons of 24 px, 4 apart, 6 px margins, 32 px high, right
    // edges aligned with the selection; 5 px under it, or inside it, 5 px in from its bottom-right
    // corner, when the screen has no room around it.
    QPoint button(const QRect& selection, Button which) const;
    void click(const QPoint& at);
    // Capture, select, record: the recorder's tool bar (0 when it did not come).
    quint32 openRecorder(const QRect& selection);
    // Capture, select, pin: the pin's window (0 when none came).
    quint32 pin(const QRect& selection);
    // A pin's menu, opened at `at`, then its entries by keys: the entry `downs` below the top;
    // `submenuFirst` opens its submenu and takes that one's first entry.
    void pinMenu(const QPoint& at, int downs, bool submenuFirst);
    // The text recognition window of the program, once it shows (0 when it did not).
    quint32 waitForTextRecognition();
    // The text the recognition window shows, copied from its text pane once it holds a result of
    // at least `lines` lines; empty when none came in time.
    QString recognisedText(quint32 window, int lines);
    // With "Selectable text" on the pin at `image` (its picture on the screen): the text of every
    // line the recognition found, copied by a drag over the picture; empty when none came in time.
    QString selectedPinText(const QRect& image, int lines);
    // The save button's dialog answered with `path` (without its suffix); false when no file came.
    bool saveThroughDialog(const QString& path);

    QByteArray output() { return m_desktop.output(m_program); }

private:
    // Runs `copy` until the clipboard holds text of at least `lines` lines.
    QString copiedText(const std::function<void()>& copy, int lines, const char* what);

    E2eDesktop& m_desktop;
    QProcess* m_program;
    qint64 m_pid;
};
