#include "E2eCaptureSteps.h"
#include "E2eDesktop.h"
#include "E2ePatternWindow.h"
#include "support/TinyFileSystem.h"

#include <QSettings>
#include <QTest>

#include <memory>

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
    // Each case's own 1280 x 800 desktop, the program on it and a pattern window.
    std::unique_ptr<E2eDesktop> m_desktop;
    QProcess* m_lm = nullptr;
    std::unique_ptr<E2ePatternWindow> m_pattern;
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

    QString settingsFile() const
    {
        return QDir(QFileInfo(m_desktop->homePath()).dir().filePath("app")).filePath("config/screenshot.ini");
    }

    // Settings the program finds at its start.
    void writeSettings(const QVariantMap& values) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // The program, and the pattern window at `patternArea`; false (the case failed) when either
    // did not come up.
    bool startProgram(const QRect& patternArea)
    {
        m_lm = m_desktop->startLmScreen();
        if (!QTest::qVerify(m_desktop->waitForOutput(m_lm, "[Screenshot] module started"), "module started",
                            m_desktop->output(m_lm).constData(), __FILE__, __LINE__))
            return false;
        m_pattern = std::make_unique<E2ePatternWindow>(m_desktop->display(), patternArea);
        return QTest::qVerify(m_pattern->c && m_pattern->window, "pattern window", "", __FILE__, __LINE__);
    }


    // startProgram, then the desktop once the pattern window shows at `probe`; null (the case
    // failed) when any of it did not come up.
    QImage startOverPattern(const QRect& patternArea, QPoint probe)
    {
        if (!startProgram(patternArea))
            return {};
        const QImage before = settledDesktop(probe);
        QTest::qVerify(!before.isNull(), "!before.isNull()", "the pattern window never showed", __FILE__, __LINE__);
        return before;
    }

    // Waits for a window of ours that the save dialog is, types `target` into it and confirms;
    // then the picture written to target.png, once it is there and the overlay has gone.
    QImage saveThroughDialog(const QString& target)
    {
        if (!E2eCaptureSteps(*m_desktop, m_lm).saveThroughDialog(target)
            || !QTest::qVerify(waitForOverlay(false), "overlay closed", "", __FILE__, __LINE__))
            return {};
        return QImage(target + ".png", "PNG");
    }

    void click(const QPoint& at)
    {
        m_desktop->xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(150);
        m_desktop->xdotool({"click", "1"});
        QTest::qWait(250);
    }

    void drag(const QPoint& from, const QPoint& to)
    {
        m_desktop->xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        m_desktop->xdotool({"mousemove", QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2)});
        m_desktop->xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
        QTest::qWait(250);
    }

    bool waitForOverlay(bool shown)
    {
        const QRect whole(QPoint(0, 0), m_desktop->desktopSize());
        return QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : m_desktop->windowsOfProcess(E2eDesktop::processId(m_lm)))
                if (w.viewable && w.geometry == whole)
                    return shown;
            return !shown;
        }, 10000);
    }

    // Waits until the pattern window shows at `probe`, moves the pointer off it and returns the
    // desktop as the next capture will freeze it; a null image if the window never showed.
    QImage settledDesktop(QPoint probe)
    {
        const bool shown = QTest::qWaitFor([&] {
            const QImage pixel = m_desktop->grabScreen(QRect(probe, QSize(1, 1)));
            return !pixel.isNull() && (pixel.pixel(0, 0) & 0xffffff) != 0;
        }, 10000);
        if (!shown)
            return {};
        QTest::qWait(300);
        m_desktop->xdotool({"mousemove", "5", "700"});
        return m_desktop->grabScreen();
    }

    // Alt+Q, a drag over the selection, and the tool bar's white strip under it; false (the
    // case failed) when the overlay or the bar did not show.
    bool select()
    {
        m_desktop->xdotool({"mousemove", "5", "700"});
        m_desktop->xdotool({"key", "alt+q"});
        if (!QTest::qVerify(waitForOverlay(true), "overlay shown", m_desktop->output(m_lm).constData(), __FILE__, __LINE__))
            return false;
        QTest::qWait(200);
        drag(m_selection.topLeft(), m_selection.topLeft() + QPoint(m_selection.width(), m_selection.height()));
        const QPoint probe = buttonCentre(Undo) + QPoint(14, 0); // between two buttons: the bar itself
        return QTest::qVerify(QTest::qWaitFor([&] {
            return near(m_desktop->grabScreen(QRect(probe, QSize(1, 1))).pixel(0, 0), qRgb(255, 255, 255), 6);
        }, 5000), "tool bar", "no tool bar under the selection", __FILE__, __LINE__);
    }

    // Picks the palette colour in the visible option bubble under the bar.
    QPoint findSwatch(QRgb colour)
    {
        const QRect below(m_selection.left() - 300, buttonCentre(0).y() + 16, 700, 60);
        const QImage shot = m_desktop->grabScreen(below);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                    return below.topLeft() + QPoint(x + 3, y + 3);
        return {};
    }

private slots:
    void init()
    {
        m_desktop = std::make_unique<E2eDesktop>(QList<QSize>{QSize(1280, 800)});
        QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
    }

    void cleanup()
    {
        m_pattern.reset();
        m_desktop.reset();
        m_lm = nullptr;
    }

    void drawCopySavePin()
    {
        const QImage before = startOverPattern(QRect(200, 100, 640, 420), QPoint(500, 300));
        if (before.isNull())
            return;

        // 1. Rectangle tool, green in its bubble, a rectangle, copy.
        if (!select())
            return;
        click(buttonCentre(Rect));
        QPoint swatch;
        QVERIFY2(QTest::qWaitFor([&] { return !(swatch = findSwatch(kGreen)).isNull(); }, 5000),
                 "no colour bubble under the tool bar");
        click(swatch);
        const QRect drawn(360, 200, 160, 120);
        drag(drawn.topLeft(), drawn.topLeft() + QPoint(drawn.width(), drawn.height()));
        // A picture of the overlay with its tool bar and bubble, when asked for.
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            m_desktop->grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/toolbar.png");
        click(buttonCentre(Copy));
        QVERIFY2(waitForOverlay(false), m_desktop->output(m_lm).constData());
        const QImage copied = m_desktop->clipboardImage();
        QVERIFY(!copied.isNull());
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
        if (!select())
            return;
        click(buttonCentre(Pen));
        drag(QPoint(400, 250), QPoint(600, 350));
        QVERIFY(countNear(m_desktop->grabScreen(QRect(495, 295, 10, 10)), QRect(0, 0, 10, 10), kGreen)
                + countNear(m_desktop->grabScreen(QRect(495, 295, 10, 10)), QRect(0, 0, 10, 10), qRgb(0xef, 0x44, 0x44)) > 0);
        click(buttonCentre(Undo));
        click(buttonCentre(Save));
        const QImage saved = saveThroughDialog(m_desktop->homePath() + "/saved/shot");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(saved.size(), m_selection.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));

        // 3. A rectangle pinned: the pin window shows it where the selection was.
        if (!select())
            return;
        click(buttonCentre(Rect));
        drag(drawn.topLeft(), drawn.topLeft() + QPoint(drawn.width(), drawn.height()));
        click(buttonCentre(Pin));
        QVERIFY(waitForOverlay(false));
        QVERIFY2(QTest::qWaitFor([&] {
            const QImage screen = m_desktop->grabScreen();
            return countNear(screen, QRect(drawn.left() - 3, drawn.top() + 10, 7, drawn.height() - 20), kGreen) >= 90;
        }, 5000), "the pin window does not show the pinned pixels");
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // A selection dragged into the bottom-right corner keeps its tool bar on the screen (above
    // it now), and the bar's save button writes the selected pixels.
    void cornerSelectionKeepsItsToolBar()
    {
        const QImage before = startOverPattern(QRect(560, 280, 720, 520), QPoint(1000, 600));
        if (before.isNull())
            return;

        if (!select())
            return;
        // As far as the selection goes: the desktop's edges stop it in the corner.
        drag(m_selection.center(), QPoint(1279, 799));
        const QRect corner(QPoint(1280 - m_selection.width(), 800 - m_selection.height()), m_selection.size());
        const QPoint probe = buttonCentreAbove(corner, Undo) + QPoint(14, 0);
        QVERIFY2(QTest::qWaitFor([&] {
            return near(m_desktop->grabScreen(QRect(probe, QSize(1, 1))).pixel(0, 0), qRgb(255, 255, 255), 6);
        }, 5000), "no tool bar above the selection in the corner");
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            m_desktop->grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/toolbar-corner.png");

        click(buttonCentreAbove(corner, Save));
        const QImage saved = saveThroughDialog(m_desktop->homePath() + "/saved/corner");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(saved.size(), corner.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), before.copy(corner).convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // A quick save (double-click) into a folder that cannot take the picture shows an error
    // window naming the cause in the UI language, never "saved"; no file is written, an old one
    // stays whole, and the selection is still copied.
    void quickSaveThatCannotWriteShowsTheCause_data()
    {
        QTest::addColumn<QString>("folderKind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only folder, English") << "read-only" << "en" << "Save failed" << "permission denied";
        QTest::newRow("full disk, English") << "full" << "en" << "Save failed" << "the disk is full";
        QTest::newRow("full disk, Chinese") << "full" << "zh_CN" << "保存失败" << "磁盘空间不足";
    }

    void quickSaveThatCannotWriteShowsTheCause()
    {
        QFETCH(QString, folderKind);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, cause);
        std::unique_ptr<TinyFileSystem> disk;
        QString folder = m_desktop->homePath() + "/read-only";
        if (folderKind == "full") {
            disk = std::make_unique<TinyFileSystem>(64);
            if (!disk->isMounted())
                QSKIP("mounting a small full file system needs root");
            folder = disk->path();
            QFile old(disk->filePath("old.png"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier picture");
            old.close();
            QVERIFY(disk->fill());
        } else {
            // Root writes into any folder whose mode forbids it; a folder of the kernel's refuses it too.
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (::geteuid() == 0)
                folder = QStringLiteral("/sys");
        }
        const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        writeSettings({{"export/defaultScreenshotDirectory", folder}, {"settings/language", language}});
        if (!startProgram(QRect(200, 100, 640, 420)))
            return;
        QTest::qWait(500);

        if (!select())
            return;
        const QPoint inside = m_selection.center();
        m_desktop->xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
        QTest::qWait(150);
        m_desktop->xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        const qint64 pid = E2eDesktop::processId(m_lm);
        const quint32 error = m_desktop->waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return w.name == title.toUtf8();
        });
        QVERIFY2(error, QByteArray("no error window\n" + m_desktop->output(m_lm)).constData());
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            m_desktop->grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/quick-save-" + folderKind + "-"
                                         + language + ".png");
        // The window's text is the log's: it names the cause.
        QVERIFY(m_desktop->waitForOutput(m_lm, "[Screenshot] failed to save screenshot"));
        const QString log = QString::fromUtf8(m_desktop->output(m_lm));
        QVERIFY2(log.contains(cause), qPrintable(log));
        QVERIFY(!log.contains("[Screenshot] saved screenshot"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), present);
        if (disk) {
            QFile old(disk->filePath("old.png"));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("an earlier picture"));
        }
        const QImage copied = m_desktop->clipboardImage();
        QVERIFY(!copied.isNull());
        QCOMPARE(copied.size(), m_selection.size());
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // Saving over an existing picture on a full disk: the user confirms the replacement, the
    // write fails, and the old picture is still whole; the error window names the full disk.
    void saveOverAPictureOnAFullDiskKeepsIt_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("replaceTitle");
        QTest::newRow("English") << "en" << "Save failed" << "the disk is full" << "Replace file";
        QTest::newRow("Chinese") << "zh_CN" << "保存失败" << "磁盘空间不足" << "替换文件";
    }

    void saveOverAPictureOnAFullDiskKeepsIt()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, cause);
        QFETCH(QString, replaceTitle);
        TinyFileSystem disk(64);
        if (!disk.isMounted())
            QSKIP("mounting a small full file system needs root");
        const QByteArray old(3000, 'o'); // an earlier picture's bytes
        {
            QFile file(disk.filePath("shot.png"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
        }
        QVERIFY(disk.fill());
        const QStringList present = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        writeSettings({{"settings/language", language}});
        if (!startProgram(QRect(200, 100, 640, 420)))
            return;
        QTest::qWait(500);
        if (!select())
            return;
        click(buttonCentre(Save));

        const qint64 pid = E2eDesktop::processId(m_lm);
        const quint32 dialog = m_desktop->waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return w.geometry.width() < 1200 && w.geometry.width() > 200 && w.geometry.height() > 200;
        });
        QVERIFY2(dialog, m_desktop->output(m_lm).constData());
        QTest::qWait(500);
        m_desktop->xdotool({"windowactivate", "--sync", QString::number(dialog)});
        m_desktop->xdotool({"key", "ctrl+a"});
        m_desktop->xdotool({"type", "--delay", "20", disk.filePath("shot.png")});
        m_desktop->xdotool({"key", "Return"});
        // The dialog asks before replacing, the safe No first; the user moves to Yes and takes it.
        const quint32 question = m_desktop->waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return w.name == replaceTitle.toUtf8();
        });
        QVERIFY2(question, m_desktop->output(m_lm).constData());
        QTest::qWait(300);
        m_desktop->xdotool({"key", "shift+Tab", "space"});
        const quint32 error = m_desktop->waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
            return w.name == title.toUtf8();
        });
        QVERIFY2(error, QByteArray("no error window\n" + m_desktop->output(m_lm)).constData());
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            m_desktop->grabScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/save-over-full-" + language + ".png");
        QVERIFY(m_desktop->waitForOutput(m_lm, "[Screenshot] save failed"));
        QVERIFY(QString::fromUtf8(m_desktop->output(m_lm)).contains(cause));
        QFile file(disk.filePath("shot.png"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), present);
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // A blur brush stroke changes the picture; undo takes it away again.
    void blurStrokeIsUndone()
    {
        writeSettings({{"mosaicTool/shapeMode", 1}, // brush
                       {"mosaicTool/effectMode", 1}, // blur
                       {"mosaicTool/brushSize", 30},
                       {"mosaicTool/blurStrength", 12}});
        const QImage before = startOverPattern(QRect(200, 100, 640, 420), QPoint(500, 300));
        if (before.isNull())
            return;

        if (!select())
            return;
        click(buttonCentre(Mosaic));
        const QRect stroke(380, 280, 240, 40);
        drag(QPoint(stroke.left(), stroke.center().y()), QPoint(stroke.right(), stroke.center().y()));
        QVERIFY2(!E2eDesktop::sameRgb(m_desktop->grabScreen(stroke), before.copy(stroke)), "the stroke blurred nothing");
        click(buttonCentre(Undo));
        click(buttonCentre(Copy));
        QVERIFY2(waitForOverlay(false), m_desktop->output(m_lm).constData());
        const QImage copied = m_desktop->clipboardImage();
        QVERIFY(!copied.isNull());
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // Each recognition button ends the capture and opens its result window, whole on the
    // 1280 x 800 screen (its own size would not fit).
    void recognitionButtonsOpenTheirWindows()
    {
        if (!startProgram(QRect(200, 100, 640, 420)))
            return;
        const qint64 pid = E2eDesktop::processId(m_lm);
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
            if (!select())
                return;
            click(buttonCentre(row.button));
            QVERIFY(waitForOverlay(false));
            const quint32 window = m_desktop->waitForVisibleWindow(pid, [&](const E2eDesktop::Window& w) {
                return w.name == row.english || w.name == row.chinese;
            });
            QVERIFY2(window, QByteArray(row.english + " window not opened\n" + m_desktop->output(m_lm)).constData());
            QRect frame;
            const bool onScreen = QTest::qWaitFor([&] {
                frame = m_desktop->geometryOf(window);
                return QRect(0, 0, 1280, 800).contains(frame);
            }, 3000);
            QVERIFY2(onScreen,
                     qPrintable(QStringLiteral("%1 window at %2,%3 %4 x %5").arg(QString::fromUtf8(row.english))
                                    .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
            QTest::qWait(300); // the windows stay open: the next capture's overlay lies above them
        }
        QVERIFY(m_desktop->terminate(m_lm));
    }

    // The edit button hands the capture to the image-editing window: it shows the selected
    // pixels, copies them with Ctrl+C and stays open; closing it leaves the program ready for
    // the next capture.
    void imageEditOpensTheEditingWindow()
    {
        const QImage before = startOverPattern(QRect(200, 100, 640, 420), QPoint(500, 300));
        if (before.isNull())
            return;

        if (!select())
            return;
        click(buttonCentre(ImageEdit));
        QVERIFY2(waitForOverlay(false), m_desktop->output(m_lm).constData());
        const qint64 pid = E2eDesktop::processId(m_lm);
        const quint32 window = m_desktop->waitForVisibleWindow(pid, [](const E2eDesktop::Window& w) {
            return w.name == "Image editing" || w.name == "图像编辑";
        });
        QVERIFY2(window, QByteArray("no image-editing window\n" + m_desktop->output(m_lm)).constData());
        const QRect frame = m_desktop->geometryOf(window);
        QVERIFY(frame.width() >= 640 && frame.height() >= 480);
        QTest::qWait(500);
        const QImage shown = m_desktop->grabScreen();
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
        m_desktop->xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
        m_desktop->xdotool({"key", "ctrl+c"});
        const QImage copied = m_desktop->clipboardImage();
        QVERIFY2(!copied.isNull(), m_desktop->output(m_lm).constData());
        QCOMPARE(copied.size(), m_selection.size());
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), before.copy(m_selection).convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_desktop->waitForVisibleWindow(pid, [window](const E2eDesktop::Window& w) { return w.id == window; }, 1000));

        m_desktop->xdotool({"key", "alt+F4"});
        QVERIFY2(QTest::qWaitFor([&] {
            for (const E2eDesktop::Window& w : m_desktop->windowsOfProcess(pid))
                if (w.id == window && w.viewable)
                    return false;
            return true;
        }, 5000), "the image-editing window did not close");
        select();
        QVERIFY(m_desktop->terminate(m_lm));
    }
};

QTEST_GUILESS_MAIN(tst_E2eToolBar)
#include "tst_E2eToolBar.moc"
