/*
 * Drives a running program from the outside, by keys and mouse through the desktop's xdotool, and
 * judges each step by the windows, clipboard text or file that appear. Longer steps are built from
 * shorter ones: openRecorder() and pin() both go through startCapture(), select() and
 * click(button()). The two text readers share copiedText(), which repeats a copy until enough
 * lines arrive. Windows are looked up by the process id taken once in the constructor, so the
 * program has to be running by then.
 */
#include "E2eCaptureSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr int kBarWidth = 6 + 20 * 24 + 19 * 4 + 6;
constexpr int kResultWaitMs = 60000;

// The caller passes its own __LINE__, so the report points to the step that failed and not to this
// helper.
bool fail(const char* what, const QByteArray& detail, int line)
{
    return QTest::qVerify(false, what, detail.constData(), __FILE__, line);
}

} // namespace

E2eCaptureSteps::E2eCaptureSteps(E2eDesktop& desktop, QProcess* program)
    : m_desktop(desktop), m_program(program), m_pid(E2eDesktop::processId(program))
{
}

bool E2eCaptureSteps::startCapture()
{
    // The overlay is recognised by covering exactly this rectangle.
    const QRect screen(QPoint(0, 0), m_desktop.desktopSize());
    // The pointer off the windows' text, so no hover shows where the text is.
    m_desktop.xdotool({"mousemove", QString::number(screen.center().x()), QString::number(screen.bottom() - 100),
                       "key", "alt+q"});
    if (!m_desktop.waitForVisibleWindow(m_pid, [&](const E2eDesktop::Window& w) { return w.geometry == screen; }))
        return fail("capture overlay", output(), __LINE__);
    QTest::qWait(300);
    return true;
}

void E2eCaptureSteps::select(const QRect& selection)
{
    m_desktop.xdotool({"mousemove", QString::number(selection.left()), QString::number(selection.top()), "mousedown", "1"});
    // The stop halfway gives the program a move with the button held down before the one that ends
    // the drag.
    m_desktop.xdotool({"mousemove", QString::number(selection.center().x()), QString::number(selection.center().y())});
    m_desktop.xdotool({"mousemove", QString::number(selection.right()), QString::number(selection.bottom()), "mouseup", "1"});
    QTest::qWait(500);
}

QPoint E2eCaptureSteps::button(const QRect& selection, Button which) const
{
    // The bar goes inside once the height plus 82 px exceeds the desktop: at 1080 px high, a
    // selection of 998 still has it below, one of 999 does not.
    const bool inside = selection.height() + 5 + 32 + 45 > m_desktop.desktopSize().height();
    const int left = selection.left() + selection.width() - kBarWidth - (inside ? 5 : 0);
    const int top = inside ? selection.top() + selection.height() - 5 - 32 : selection.top() + selection.height() + 5;
    // The centre of the button. For an 800x600 selection at (100, 100) on a 1920x1080 desktop the
    // bar starts at (332, 705), so Pin, index 14, is at (332 + 6 + 392 + 12, 721) = (742, 721).
    return {left + 6 + int(which) * 28 + 12, top + 16};
}

void E2eCaptureSteps::click(const QPoint& at)
{
    m_desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(200);
    m_desktop.xdotool({"click", "1"});
}

quint32 E2eCaptureSteps::openRecorder(const QRect& selection)
{
    if (!startCapture())
        return 0;
    select(selection);
    click(button(selection, Record));
    const quint32 bar = m_desktop.waitForVisibleWindow(
        m_pid, [](const E2eDesktop::Window& w) { return w.name == "LMScreen recorder tool bar"; });
    if (!bar)
        fail("recorder tool bar", output(), __LINE__);
    return bar;
}

quint32 E2eCaptureSteps::pin(const QRect& selection)
{
    if (!startCapture())
        return 0;
    select(selection);
    click(button(selection, Pin));
    // The pin: the selection where it was, with a margin around it (a shadow, or a thin frame
    // without a compositing manager), off the screen where the selection reaches its edges.
    const QRect screen(QPoint(0, 0), m_desktop.desktopSize());
    // The overlay contains the selection too, so a window as large as the screen is ruled out, as
    // is one without any margin.
    const quint32 pin = m_desktop.waitForVisibleWindow(m_pid, [&](const E2eDesktop::Window& w) {
        return w.geometry.contains(selection) && w.geometry != selection && w.geometry != screen;
    });
    if (!pin)
        fail("pin", output(), __LINE__);
    QTest::qWait(500);
    return pin;
}

void E2eCaptureSteps::pinMenu(const QPoint& at, int downs, bool submenuFirst)
{
    m_desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    QTest::qWait(700);
    for (int i = 0; i < downs; ++i) {
        m_desktop.xdotool({"key", "Down"});
        QTest::qWait(150);
    }
    if (submenuFirst) {
        m_desktop.xdotool({"key", "Right"});
        QTest::qWait(150);
    }
    m_desktop.xdotool({"key", "Return"});
}

quint32 E2eCaptureSteps::waitForTextRecognition()
{
    // The title follows the program's language, so the English and the Chinese one both count.
    const quint32 window = m_desktop.waitForVisibleWindow(m_pid, [](const E2eDesktop::Window& w) {
        return w.name == "Text recognition" || w.name == "文字识别";
    }, 20000);
    if (!window)
        fail("text recognition window", output(), __LINE__);
    return window;
}

QString E2eCaptureSteps::copiedText(const std::function<void()>& copy, int lines, const char* what)
{
    QString text;
    // The copy is made anew on each try, because the result may not have been there for the last
    // one. Lines are counted by the breaks between them: "a\nb" has one break and counts as two.
    const bool read = QTest::qWaitFor([&] {
        copy();
        text = m_desktop.clipboardText();
        return text.count(QLatin1Char('\n')) + 1 >= lines;
    }, kResultWaitMs);
    if (!read)
        fail(what, text.toUtf8() + output(), __LINE__);
    return read ? text : QString();
}

QString E2eCaptureSteps::recognisedText(quint32 window, int lines)
{
    return copiedText([&] {
        // Where the window is now: it is centred on its screen once, after it first shows.
        const QRect shown = m_desktop.geometryOf(window);
        // Three quarters across and halfway down: for an 800x600 window at (100, 50) that is (700,
        // 350). The click gives this pane the focus, so that ctrl+a and ctrl+c act on its text.
        const QPoint pane(shown.x() + shown.width() * 3 / 4, shown.y() + shown.height() / 2);
        m_desktop.xdotool({"mousemove", QString::number(pane.x()), QString::number(pane.y()), "click", "1"});
        m_desktop.xdotool({"key", "ctrl+a", "key", "ctrl+c"});
    }, lines, "recognised text");
}

QString E2eCaptureSteps::selectedPinText(const QRect& image, int lines)
{
    // The recognition runs once the entry is on; until it is done a drag selects nothing.
    const QRect band = image.adjusted(2, 2, -2, -2);
    return copiedText([&] { select(band); }, lines, "selected text");
}

bool E2eCaptureSteps::saveThroughDialog(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    // The dialog is told from the program's other windows by size alone, so those on show at this
    // point must fall outside these bounds.
    const quint32 dialog = m_desktop.waitForVisibleWindow(m_pid, [&](const E2eDesktop::Window& w) {
        return w.geometry.width() < 1200 && w.geometry.width() > 200 && w.geometry.height() > 200;
    });
    if (!dialog)
        return fail("save dialog", output(), __LINE__);
    QTest::qWait(500);
    m_desktop.xdotool({"windowactivate", "--sync", QString::number(dialog)});
    // Selects the name already in the field, so the typed path replaces it.
    m_desktop.xdotool({"key", "ctrl+a"});
    m_desktop.xdotool({"type", "--delay", "20", path});
    m_desktop.xdotool({"key", "Return"});
    // An 8K picture takes a while to encode on a busy machine.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(path + QStringLiteral(".png")); }, 30000))
        return fail("saved", output(), __LINE__);
    return true;
}
