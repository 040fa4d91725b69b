// Every text of the capture overlay's small boxes, in every language, shows whole: the option
// bubbles, the aspect-ratio bar, the selection's size badge and the magnifier's readout.

#include "CaptureChromeOverlay.h"
#include "CaptureOverlayFixture.h"
#include "CaptureSceneFixture.h"
#include "CursorWidget.h"
#include "MosaicToolBar.h"
#include "RectToolBar.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "SerialToolBar.h"
#include "TextToolBar.h"

#include <ScreenshotLanguage.h>
#include <support/WidgetTextFit.h>
#include <support/UiLanguageRows.h>

#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

QStringList problemsOf(QWidget* box)
{
    box->show();
    box->adjustSize();
    QCoreApplication::processEvents();
    if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
        box->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots, box->objectName(), ScreenshotLanguage::currentUiLanguage()));
    QStringList found;
    for (const QString& problem : WidgetTextFit::problems(box))
        found << QStringLiteral("%1: %2").arg(box->objectName(), problem);
    return found;
}

// Columns of the panel next to its left and right edges that a text line must leave free.
constexpr int kEdgeRoom = 4;

} // namespace

class tst_CaptureTextFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QStandardPaths::setTestModeEnabled(true);
        installFakeScreenGrabber();
    }

    void cleanupTestCase() { ScreenshotLanguage::applyPreference(QStringLiteral("en")); }

    void everyBoxFits_data() { addUiLanguageRows(); }

    void everyBoxFits()
    {
        QFETCH(QString, language);
        ScreenshotLanguage::applyPreference(language);
        QStringList problems;

        std::vector<std::unique_ptr<OptionBubbleBar>> bubbles;
        bubbles.push_back(std::make_unique<RectToolBar>());
        auto text = std::make_unique<TextToolBar>();
        text->setSizePanelVisible(true);
        bubbles.push_back(std::move(text));
        auto serial = std::make_unique<SerialToolBar>();
        serial->setSizePanelVisible(true);
        bubbles.push_back(std::move(serial));
        bubbles.push_back(std::make_unique<MosaicToolBar>(nullptr, true));
        auto eraser = std::make_unique<MosaicToolBar>(nullptr, false);
        eraser->setObjectName(QStringLiteral("screenshotEraserToolBar"));
        eraser->setClearEnabled(true);
        bubbles.push_back(std::move(eraser));
        for (const auto& bubble : bubbles) {
            bubble->setArrowPlacement(ScreenshotToolBarMetrics::BubbleArrowPlacement::ArrowTop);
            problems << problemsOf(bubble.get());
        }

        SelectAreaAspectRatioToolBar aspect;
        problems << problemsOf(&aspect);

        // The size badge with its aspect-ratio trigger, as a selection shows it.
        CaptureOverlayFixture session(QRectF(1500, 900, 400, 150));
        session.scene.chrome()->updateSelectionSizeBadge();
        QWidget* badge = session.scene.selectionSizeBadgeWidget;
        QVERIFY(badge && badge->isVisible());
        problems << problemsOf(badge);

        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The magnifier's readout, its longest lines included (the copied mark, a 4K position), is
    // whole and keeps clear of the panel's edges.
    void magnifierReadoutFits_data() { everyBoxFits_data(); }

    void magnifierReadoutFits()
    {
        QFETCH(QString, language);
        ScreenshotLanguage::applyPreference(language);
        CursorWidget magnifier;
        QImage desktop(4, 4, QImage::Format_RGB32);
        desktop.fill(Qt::red);
        magnifier.updateCursorInfo(QRect(0, 0, 4, 4), desktop, QPoint(3839, 2159));
        magnifier.showColorCopiedFeedback();
        const QStringList problems = problemsOf(&magnifier);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        const QImage shot = magnifier.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // LM_TEXTFIT_SHOTS=<folder> keeps a picture of each language's readout, to look at by eye.
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            shot.save(QStringLiteral("%1/magnifier-%2.png").arg(shots, language));
        for (const char* name : {"labelPosition", "labelTips"}) {
            const auto* label = magnifier.findChild<QLabel*>(QLatin1String(name));
            const QRect rows(label->mapTo(&magnifier, QPoint(0, 0)), label->size());
            for (int y = rows.top(); y <= rows.bottom(); ++y) {
                for (int dx = 1; dx <= kEdgeRoom; ++dx) {
                    for (const int x : {dx, shot.width() - 1 - dx}) {
                        // The panel is dark blue; the text is white (the copied mark red).
                        QVERIFY2(qGray(shot.pixel(x, y)) < 100,
                                 qPrintable(QStringLiteral("%1 reaches the edge at %2,%3").arg(name).arg(x).arg(y)));
                    }
                }
            }
        }
    }
};

QTEST_MAIN(tst_CaptureTextFit)
#include "tst_CaptureTextFit.moc"
