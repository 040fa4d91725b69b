#include "E2eDesktop.h"
#include "E2ePatternWindow.h"

#include <QSettings>
#include <QTest>

#include <unistd.h>

namespace {

// The main tool bar's buttons in capture chrome, left to right.
enum Button { Rect = 0, Pen = 3, Mosaic = 6, Undo = 8, Ocr = 10, TableOcr = 11, BarcodeOcr = 12, FormulaOcr = 13, Pin = 14, ImageEdit = 15, Copy = 17, Save = 18 };

const QRgb kGreen = qRgb(0x22, 0xc5, 0x5e); // the fourth palette colour

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of `image` inside `area` that are near `colour`.
int countNear(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(image.pixel(x, y), colour);
    return n;
}

} // namespace

// The tool bar as a user meets it in the real program: select, pick the rectangle tool and a
// colour in its bubble, draw, and copy, save or pin; a pen stroke and undo.
class tst_E2eToolBar : public QObject
{
    Q_OBJECT

    const QRect m_selection{300, 150, 400, 300};
    static constexpr int kBarWidth = 6 + 20 * 24 + 19 * 4 + 6;
    // The bar sits under the selection, right edges aligned: 20 buttons of 24 px, 4 apart,
    // 6 px margins, 5 px below the selection.
    QPoint buttonCentre(int index) const
    {
        const int left = m_selection.left() + m_selection.width() - kBarWidth;
        return {left + 6 + index * 28 + 12, m_selection.top() + m_selection.height() + 5 + 16};
    }
    // The same bar when there is no room below the selection: above it, right edges aligned.
    static QPoint buttonCentreAbove(const QRect& selection, int index)
    {
        const int left = selection.left() + selection.width() - kBarWidth;
        return {left + 6 + index * 28 + 12, selection.top() - 5 - 16};
    }

    static QString settingsFile(E2eDesktop& desktop)
    {
        return QDir(QFileInfo(desktop.homePath()).dir().filePath("app")).filePath("config/screenshot.ini");
    }

    // Waits for a window of ours that the save dialog is, types `target` into it and confirms.
    static void answerSaveDialog(E2eDesktop& desktop, QProcess* lm, const QString& target)
    {
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 dialog = desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return w.geometry.width() < 1200 && w.geometry.width() > 200 && w.geometry.height() > 200;
        });
        QVERIFY2(dialog, desktop.output(lm).constData());
        QTest::qWait(500);
        desktop.xdotool({"windowactivate", "--sync", QString::number(dialog)});
        desktop.xdotool({"key", "ctrl+a"});
        desktop.xdotool({"type", "--delay", "20", target});
        desktop.xdotool({"key", "Return"});
    }

    static void click(E2eDesktop& desktop, const QPoint& at)
    {
        desktop.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(150);
        desktop.xdotool({"click", "1"});
        QTest::qWait(250);
    }

    static void drag(E2eDesktop& desktop, const QPoint& from, const QPoint& to)
    {
        desktop.xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        desktop.xdotool({"mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2)});
        desktop.xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
        QTest::qWait(250);
    }

    static bool waitForOverlay(E2eDesktop& desktop, QProcess* lm, bool shown)
    {
        const QRect whole(QPoint(0, 0), desktop.desktopSize());
        return QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : desktop.windowsOfProcess(E2eDesktop::processId(lm)))
                if (w.viewable && w.geometry == whole)
                    return shown;
            return !shown;
        }, 10000);
    }

    // Waits until the pattern window shows at `probe`, moves the pointer off it and returns the
    // desktop as the next capture will freeze it; a null image if the window never showed.
    static QImage settledDesktop(E2eDesktop& desktop, QPoint probe)
    {
        const bool shown = QTest::qWaitFor([&] {
            const QImage pixel = desktop.grabScreen(QRect(probe, QSize(1, 1)));
            return !pixel.isNull() && (pixel.pixel(0, 0) & 0xffffff) != 0;
        }, 10000);
        if (!shown)
            return {};
        QTest::qWait(300);
        desktop.xdotool({"mousemove", "5", "700"});
        return desktop.grabScreen();
    }

    // Alt+Q, a drag over the selection, and the tool bar's white strip under it.
    void select(E2eDesktop& desktop, QProcess* lm)
    {
        desktop.xdotool({"mousemove", "5", "700"});
        desktop.xdotool({"key", "alt+q"});
        QVERIFY2(waitForOverlay(desktop, lm, true), desktop.output(lm).constData());
        QTest::qWait(200);
        drag(desktop, m_selection.topLeft(), m_selection.topLeft() + QPoint(m_selection.width(), m_selection.height()));
        const QPoint probe = buttonCentre(Undo) + QPoint(14, 0); // between two buttons: the bar itself
        QVERIFY2(QTest::qWaitFor([&] {
            return near(desktop.grabScreen(QRect(probe, QSize(1, 1))).pixel(0, 0), qRgb(255, 255, 255), 6);
        }, 5000), "no tool bar under the selection");
    }

    // Picks the palette colour in the visible option bubble under the bar.
    QPoint findSwatch(E2eDesktop& desktop, QRgb colour)
    {
        const QRect below(m_selection.left() - 300, buttonCentre(0).y() + 16, 700, 60);
        const QImage shot = desktop.grabScreen(below);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                    return below.topLeft() + QPoint(x + 3, y + 3);
        return {};
    }

private slots:
    void drawCopySavePin()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(200, 100, 640, 420));
        QVERIFY(pattern.c && pattern.window);
        const QImage before = settledDesktop(desktop, QPoint(500, 300));
        QVERIFY2(!before.isNull(), "the pattern window never showed");

        // 1. Rectangle tool, green in its bubble, a rectangle, copy.
        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        click(desktop, buttonCentre(Rect));
        QPoint swatch;
        QVERIFY2(QTest::qWaitFor([&] { return !(swatch = findSwatch(desktop, kGreen)).isNull(); }, 5000),
                 "no colour bubble under the tool bar");
        click(desktop, swatch);
        const QRect drawn(360, 200, 160, 120);
        drag(desktop, drawn.topLeft(), drawn.topLeft() + QPoint(drawn.width(), drawn.height()));
        // A picture of the overlay with its tool bar and bubble, when asked for.
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            desktop.grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/toolbar.png");
        click(desktop, buttonCentre(Copy));
        QVERIFY2(waitForOverlay(desktop, lm, false), desktop.output(lm).constData());
        QImage copied;
        QVERIFY(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull();
        }, 5000));
        QCOMPARE(copied.size(), m_selection.size());
        const QRect local = drawn.translated(-m_selection.topLeft());
        // The outline in green on all four sides…
        QVERIFY(countNear(copied, QRect(local.left() - 2, local.top() + 10, 5, local.height() - 20), kGreen) >= 90);
        QVERIFY(countNear(copied, QRect(local.right() - 2, local.top() + 10, 5, local.height() - 20), kGreen) >= 90);
        QVERIFY(countNear(copied, QRect(local.left() + 10, local.top() - 2, local.width() - 20, 5), kGreen) >= 120);
        QVERIFY(countNear(copied, QRect(local.left() + 10, local.bottom() - 2, local.width() - 20, 5), kGreen) >= 120);
        // …and everything away from it is the desktop: no handles, no outline of the selection.
        int differing = 0;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const QPoint p(x, y);
                if (local.adjusted(-6, -6, 6, 6).contains(p) && !local.adjusted(6, 6, -6, -6).contains(p))
                    continue;
                differing += (copied.pixel(p) & 0xffffff) != (before.pixel(p + m_selection.topLeft()) & 0xffffff);
            }
        QCOMPARE(differing, 0);

        // 2. A pen stroke, undone; save writes the untouched region, "shot" becoming shot.png.
        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        click(desktop, buttonCentre(Pen));
        drag(desktop, QPoint(400, 250), QPoint(600, 350));
        QVERIFY(countNear(desktop.grabScreen(QRect(495, 295, 10, 10)), QRect(0, 0, 10, 10), kGreen)
                + countNear(desktop.grabScreen(QRect(495, 295, 10, 10)), QRect(0, 0, 10, 10), qRgb(0xef, 0x44, 0x44)) > 0);
        click(desktop, buttonCentre(Undo));
        click(desktop, buttonCentre(Save));
        const QString target = desktop.homePath() + "/saved/shot";
        QDir().mkpath(desktop.homePath() + "/saved");
        answerSaveDialog(desktop, lm, target);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(target + ".png"); }, 10000),
                 desktop.output(lm).constData());
        QVERIFY(waitForOverlay(desktop, lm, false));
        const QImage saved(target + ".png", "PNG");
        QCOMPARE(saved.size(), m_selection.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));

        // 3. A rectangle pinned: the pin window shows it where the selection was.
        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        click(desktop, buttonCentre(Rect));
        drag(desktop, drawn.topLeft(), drawn.topLeft() + QPoint(drawn.width(), drawn.height()));
        click(desktop, buttonCentre(Pin));
        QVERIFY(waitForOverlay(desktop, lm, false));
        QVERIFY2(QTest::qWaitFor([&] {
            const QImage screen = desktop.grabScreen();
            return countNear(screen, QRect(drawn.left() - 3, drawn.top() + 10, 7, drawn.height() - 20), kGreen) >= 90;
        }, 5000), "the pin window does not show the pinned pixels");
        QVERIFY(desktop.terminate(lm));
    }

    // A selection dragged into the bottom-right corner keeps its tool bar on the screen (above
    // it now), and the bar's save button writes the selected pixels.
    void cornerSelectionKeepsItsToolBar()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(560, 280, 720, 520));
        QVERIFY(pattern.c && pattern.window);
        const QImage before = settledDesktop(desktop, QPoint(1000, 600));
        QVERIFY2(!before.isNull(), "the pattern window never showed");

        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        // As far as the selection goes: the desktop's edges stop it in the corner.
        drag(desktop, m_selection.center(), QPoint(1279, 799));
        const QRect corner(QPoint(1280 - m_selection.width(), 800 - m_selection.height()), m_selection.size());
        const QPoint probe = buttonCentreAbove(corner, Undo) + QPoint(14, 0);
        QVERIFY2(QTest::qWaitFor([&] {
            return near(desktop.grabScreen(QRect(probe, QSize(1, 1))).pixel(0, 0), qRgb(255, 255, 255), 6);
        }, 5000), "no tool bar above the selection in the corner");
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            desktop.grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/toolbar-corner.png");

        click(desktop, buttonCentreAbove(corner, Save));
        const QString target = desktop.homePath() + "/saved/corner";
        QDir().mkpath(desktop.homePath() + "/saved");
        answerSaveDialog(desktop, lm, target);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(target + ".png"); }, 10000),
                 desktop.output(lm).constData());
        QVERIFY(waitForOverlay(desktop, lm, false));
        const QImage saved(target + ".png", "PNG");
        QCOMPARE(saved.size(), corner.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), before.copy(corner).convertToFormat(QImage::Format_RGB32));
        QVERIFY(desktop.terminate(lm));
    }

    // A quick save (double-click) into a folder that cannot be written shows an error window and
    // writes nothing; the selection is still copied.
    void quickSaveIntoAReadOnlyFolderShowsAnError()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        // Root writes into any folder whose mode forbids it; a folder of the kernel's refuses it too.
        QString folder = desktop.homePath() + "/read-only";
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            folder = QStringLiteral("/sys");
        const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        {
            QDir().mkpath(QFileInfo(settingsFile(desktop)).path());
            QSettings settings(settingsFile(desktop), QSettings::IniFormat);
            settings.setValue("export/defaultScreenshotDirectory", folder);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(200, 100, 640, 420));
        QVERIFY(pattern.c && pattern.window);
        QTest::qWait(500);

        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        const QPoint inside = m_selection.center();
        desktop.xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
        QTest::qWait(150);
        desktop.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 error = desktop.waitForVisibleWindow(pid, [](const E2eDesktop::Window& w) {
            return w.name == "Save failed" || w.name == "保存失败";
        });
        QVERIFY2(error, QByteArray("no error window\n" + desktop.output(lm)).constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), present);
        QImage copied;
        QVERIFY(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull();
        }, 5000));
        QCOMPARE(copied.size(), m_selection.size());
        QVERIFY(desktop.terminate(lm));
    }

    // A blur brush stroke changes the picture; undo takes it away again.
    void blurStrokeIsUndone()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        {
            QDir().mkpath(QFileInfo(settingsFile(desktop)).path());
            QSettings settings(settingsFile(desktop), QSettings::IniFormat);
            settings.setValue("mosaicTool/shapeMode", 1); // brush
            settings.setValue("mosaicTool/effectMode", 1); // blur
            settings.setValue("mosaicTool/brushSize", 30);
            settings.setValue("mosaicTool/blurStrength", 12);
        }
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(200, 100, 640, 420));
        QVERIFY(pattern.c && pattern.window);
        const QImage before = settledDesktop(desktop, QPoint(500, 300));
        QVERIFY2(!before.isNull(), "the pattern window never showed");

        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        click(desktop, buttonCentre(Mosaic));
        const QRect stroke(380, 280, 240, 40);
        drag(desktop, QPoint(stroke.left(), stroke.center().y()), QPoint(stroke.right(), stroke.center().y()));
        QVERIFY2(!E2eDesktop::sameRgb(desktop.grabScreen(stroke), before.copy(stroke)), "the stroke blurred nothing");
        click(desktop, buttonCentre(Undo));
        click(desktop, buttonCentre(Copy));
        QVERIFY2(waitForOverlay(desktop, lm, false), desktop.output(lm).constData());
        QImage copied;
        QVERIFY(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull();
        }, 5000));
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));
        QVERIFY(desktop.terminate(lm));
    }

    // Each recognition button ends the capture and opens its result window, whole on the
    // 1280 x 800 screen (its own size would not fit).
    void recognitionButtonsOpenTheirWindows()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(200, 100, 640, 420));
        QVERIFY(pattern.c && pattern.window);
        const qint64 pid = E2eDesktop::processId(lm);
        const struct {
            Button button;
            QByteArray english;
            QByteArray chinese;
        } buttons[] = {
            {Ocr, "Text recognition", "文字识别"},
            {TableOcr, "Table recognition", "表格识别"},
            {BarcodeOcr, "Barcode recognition", "条码识别"},
            {FormulaOcr, "Formula recognition", "公式识别"},
        };
        for (const auto& row : buttons) {
            select(desktop, lm);
            if (QTest::currentTestFailed())
                return;
            click(desktop, buttonCentre(row.button));
            QVERIFY(waitForOverlay(desktop, lm, false));
            const quint32 window = desktop.waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
                return w.name == row.english || w.name == row.chinese;
            });
            QVERIFY2(window, QByteArray(row.english + " window not opened\n" + desktop.output(lm)).constData());
            QRect frame;
            QTest::qWaitFor([&] {
                for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
                    if (w.id == window)
                        frame = w.geometry;
                return QRect(0, 0, 1280, 800).contains(frame);
            }, 3000);
            QVERIFY2(QRect(0, 0, 1280, 800).contains(frame),
                     qPrintable(QStringLiteral("%1 window at %2,%3 %4 x %5").arg(QString::fromUtf8(row.english))
                                    .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
            QTest::qWait(300); // the windows stay open: the next capture's overlay lies above them
        }
        QVERIFY(desktop.terminate(lm));
    }

    // The edit button hands the capture to the image-editing window: it shows the selected
    // pixels, copies them with Ctrl+C and stays open; closing it leaves the program ready for
    // the next capture.
    void imageEditOpensTheEditingWindow()
    {
        E2eDesktop desktop({QSize(1280, 800)});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QProcess* lm = desktop.startLmScreen();
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started"), desktop.output(lm).constData());
        E2ePatternWindow pattern(desktop.display(), QRect(200, 100, 640, 420));
        QVERIFY(pattern.c && pattern.window);
        const QImage before = settledDesktop(desktop, QPoint(500, 300));
        QVERIFY2(!before.isNull(), "the pattern window never showed");

        select(desktop, lm);
        if (QTest::currentTestFailed())
            return;
        click(desktop, buttonCentre(ImageEdit));
        QVERIFY2(waitForOverlay(desktop, lm, false), desktop.output(lm).constData());
        const qint64 pid = E2eDesktop::processId(lm);
        const quint32 window = desktop.waitForVisibleWindow(pid, [](const E2eDesktop::Window& w) {
            return w.name == "Image editing" || w.name == "图像编辑";
        });
        QVERIFY2(window, QByteArray("no image-editing window\n" + desktop.output(lm)).constData());
        QRect frame;
        for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
            if (w.id == window)
                frame = w.geometry;
        QVERIFY(frame.width() >= 640 && frame.height() >= 480);
        QTest::qWait(500);
        const QImage shown = desktop.grabScreen();
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            shown.save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/image-edit.png");
        // The canvas shows the selection at its own size on a grey ground.
        const QRgb grey = qRgb(205, 205, 205);
        const QRect canvas = frame.adjusted(0, 60, 0, -40).intersected(shown.rect());
        QRect picture;
        for (int y = canvas.top(); y <= canvas.bottom(); ++y)
            for (int x = canvas.left(); x <= canvas.right(); ++x)
                if ((shown.pixel(x, y) & 0xffffff) != (grey & 0xffffff))
                    picture |= QRect(x, y, 1, 1);
        QCOMPARE(picture.size(), m_selection.size());
        QCOMPARE(shown.copy(picture).convertToFormat(QImage::Format_RGB32),
                 before.copy(m_selection).convertToFormat(QImage::Format_RGB32));
        const QPoint middle = picture.center();
        desktop.xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
        desktop.xdotool({"key", "ctrl+c"});
        QImage copied;
        QVERIFY2(QTest::qWaitFor([&] {
            copied = QImage::fromData(desktop.clipboardPng(), "PNG");
            return !copied.isNull();
        }, 5000), desktop.output(lm).constData());
        QCOMPARE(copied.size(), m_selection.size());
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));
        QVERIFY(desktop.waitForVisibleWindow(pid, [window](const E2eDesktop::Window& w) { return w.id == window; }, 1000));

        desktop.xdotool({"key", "alt+F4"});
        QVERIFY2(QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : desktop.windowsOfProcess(pid))
                if (w.id == window && w.viewable)
                    return false;
            return true;
        }, 5000), "the image-editing window did not close");
        select(desktop, lm);
        QVERIFY(desktop.terminate(lm));
    }
};

QTEST_GUILESS_MAIN(tst_E2eToolBar)
#include "tst_E2eToolBar.moc"
