// The recorder tool bar's own controls offscreen: option buttons that can be switched off, the
// state dot and the elapsed time's colours, the fixed-width time, the cursor rule, the option
// menus' opening and closing, the bar's layout and its transparent corners.

#include "RecorderBreathingDot.h"
#include "RecorderIconFormatButton.h"
#include "RecorderToolBarWidget.h"
#include "RecorderToolbarCursorFilter.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <velkit/UiLanguage.h>

namespace {

QImage grabbed(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Only what the widget paints itself, on a transparent image (a grab adds its parent's background).
QImage paintedAlone(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The strongest alpha over the 16 x 16 icon square in the middle of a 24 x 24 button.
int iconAlpha(const QImage& image)
{
    int alpha = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 20; ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

QWidget* child(QWidget* bar, const char* name)
{
    return bar->findChild<QWidget*>(QLatin1String(name));
}

} // namespace

class tst_RecorderToolBarControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenrecorder_resources);
    }

    // The audio and input-hint buttons say what is chosen: the checked entry's tool tip, in the
    // UI language, whether the program or the user chose it.
    void optionToolTipsNameTheChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("systemAudio");
        QTest::addColumn<QString>("microphone");
        QTest::addColumn<QString>("bothHints");
        QTest::addColumn<QString>("mouseHints");
        QTest::addColumn<QString>("unavailable");
        QTest::newRow("en") << "en" << "System audio" << "Microphone" << "Show mouse clicks and keystrokes"
                            << "Show the cursor and a click effect" << "Unavailable";
        QTest::newRow("de") << "de" << "Systemaudio" << "Mikrofon" << "Mausklicks und Tastenanschläge anzeigen"
                            << "Mauszeiger und Klickeffekt anzeigen" << "Nicht verfügbar";
    }

    void optionToolTipsNameTheChoice()
    {
        QFETCH(QString, language);
        QFETCH(QString, systemAudio);
        QFETCH(QString, microphone);
        QFETCH(QString, bothHints);
        QFETCH(QString, mouseHints);
        QFETCH(QString, unavailable);
        const QString previous = UiLanguage::currentUiLanguage();
        UiLanguage::applyPreference(language);
        RecorderToolBarWidget bar;
        QWidget* audio = child(&bar, "recorderAudioButton");
        QWidget* hints = child(&bar, "recorderInputHintsButton");
        auto entry = [](QMenu* menu, int value) {
            for (QAction* action : menu->actions())
                if (action->data().toInt() == value)
                    return action;
            return static_cast<QAction*>(nullptr);
        };

        bar.setAudioAvailability(true, true);
        bar.setAudioSelection(true, false);
        QCOMPARE(audio->toolTip(), systemAudio);
        entry(bar.audioMenu(), 2)->trigger();
        QCOMPARE(audio->toolTip(), microphone);
        bar.setAudioAvailability(true, false);
        QCOMPARE(entry(bar.audioMenu(), 3)->toolTip(), unavailable);

        bar.setInputHintMode(3);
        QCOMPARE(hints->toolTip(), bothHints);
        entry(bar.inputHintsMenu(), 1)->trigger();
        QCOMPARE(hints->toolTip(), mouseHints);
        UiLanguage::applyPreference(previous);
    }

    // A switched-off option keeps its place and size, fades its icon, shows the arrow and
    // ignores clicks; switched on again it is whole at once.
    void optionButtonInteraction()
    {
        QWidget parent;
        RecorderIconFormatButton button(QStringLiteral("recorderFpsButton"),
                                        QStringLiteral(":/ScreenRecorder/resource/icons/fps.png"), &parent);
        int clicks = 0;
        button.onClicked = [&clicks] { ++clicks; };
        const int fullAlpha = iconAlpha(paintedAlone(&button));
        QVERIFY(fullAlpha > 200);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);

        button.setInteractionEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        QCOMPARE(button.size(), QSize(24, 24));
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!button.property("interactionEnabled").toBool());
        const int fadedAlpha = iconAlpha(paintedAlone(&button));
        QVERIFY2(std::abs(fadedAlpha - qRound(fullAlpha * 0.45)) <= 2, qPrintable(QString::number(fadedAlpha)));

        button.setInteractionEnabled(true);
        QCOMPARE(iconAlpha(paintedAlone(&button)), fullAlpha);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // A wide icon is scaled into the 16 x 16 square keeping its shape, centred.
    void nonSquareIconKeepsItsShape()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QImage wide(32, 16, QImage::Format_ARGB32);
        wide.fill(QColor(255, 0, 0));
        QVERIFY(wide.save(path));
        QWidget parent;
        RecorderIconFormatButton button(QStringLiteral("wideButton"), path, &parent);
        const QImage image = paintedAlone(&button);
        // 16 x 8 in the middle of the 24 x 24 button: rows 8 to 15, columns 4 to 19.
        QCOMPARE(qAlpha(image.pixel(12, 6)), 0);
        QCOMPARE(qAlpha(image.pixel(12, 17)), 0);
        QCOMPARE(qAlpha(image.pixel(2, 12)), 0);
        QCOMPARE(image.pixelColor(5, 9), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(18, 14), QColor(255, 0, 0));
    }

    void missingIconPaintsOnlyTheBackground()
    {
        QWidget parent;
        RecorderIconFormatButton button(QStringLiteral("missingButton"), QStringLiteral(":/no/such/icon.png"), &parent);
        QCOMPARE(iconAlpha(paintedAlone(&button)), 0);
        QCOMPARE(button.size(), QSize(24, 24));
    }

    // The dot and the elapsed time in each state: idle, started but not recording, recording
    // (breathing from full opacity down to 35 %), paused.
    void dotAndTimeFollowTheState_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("sessionActive");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("breathing");
        QTest::newRow("waiting for the start") << false << false << false << kRecorderIdleCounterColor << false;
        QTest::newRow("preparing") << false << false << true << kRecorderPausedCounterColor << false;
        QTest::newRow("recording") << true << false << true << kRecorderIndicatorColor << true;
        QTest::newRow("paused") << true << true << true << kRecorderPausedCounterColor << false;
    }
    void dotAndTimeFollowTheState()
    {
        QFETCH(bool, recording);
        QFETCH(bool, paused);
        QFETCH(bool, sessionActive);
        QFETCH(QRgb, colour);
        QFETCH(bool, breathing);
        RecorderToolBarWidget bar(true, nullptr);
        bar.setRecordingControls(recording, paused, !sessionActive, sessionActive, false);
        RecorderBreathingDot* dot = bar.breathingDot();
        QCOMPARE(dot->isBreathing(), breathing);
        QCOMPARE(bar.durationLabel()->palette().color(QPalette::WindowText).rgb(), colour);
        // The 8 x 8 disc sits at 1, 8 in the 10 x 24 dot.
        const QImage image = grabbed(dot);
        QCOMPARE(qAlpha(image.pixel(0, 4)), 0);
        QCOMPARE(QColor(image.pixel(5, 12)).rgb(), QColor(colour).rgb());
        QCOMPARE(qAlpha(image.pixel(5, 12)), 255);
        if (!breathing)
            return;
        QCOMPARE(bar.durationLabel()->toolTip(), UiLanguage::tr("recorder.recording"));
        const QList<double> expected{0.961, 0.922, 0.883};
        for (double alpha : expected) {
            dot->advance();
            QVERIFY2(std::abs(dot->currentColor().alphaF() - alpha) < 0.002,
                     qPrintable(QString::number(dot->currentColor().alphaF())));
        }
        // Down to about 38 % after 16 steps, then back to near full.
        for (int i = 0; i < 13; ++i)
            dot->advance();
        QVERIFY(dot->currentColor().alphaF() < 0.4f);
        dot->advance();
        QVERIFY(dot->currentColor().alphaF() > 0.95f);
        // Pausing steadies the dot; resuming breathes again from full opacity.
        bar.setRecordingControls(true, true, false, true, false);
        QCOMPARE(dot->currentColor().rgb(), QColor(kRecorderPausedCounterColor).rgb());
        QCOMPARE(dot->currentColor().alphaF(), 1.0f);
        bar.setRecordingControls(true, false, false, true, false);
        QCOMPARE(dot->currentColor().alphaF(), 1.0f);
    }

    // Hours appearing must not widen the label or move the buttons after it.
    void elapsedTimeKeepsItsWidth()
    {
        RecorderToolBarWidget bar(true, nullptr);
        bar.setRecordingControls(true, false, false, true, false);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setElapsedSeconds(3599);
        QCoreApplication::processEvents();
        const int labelWidth = bar.durationLabel()->width();
        const int barWidth = bar.width();
        const int recordX = bar.beginRecordButton()->x();
        bar.setElapsedSeconds(3600);
        QCoreApplication::processEvents();
        QCOMPARE(bar.durationText(), QStringLiteral("01:00:00"));
        QCOMPARE(bar.durationLabel()->width(), labelWidth);
        QCOMPARE(bar.width(), barWidth);
        QCOMPARE(bar.beginRecordButton()->x(), recordX);
        // ... and the longer text fits.
        const QFontMetrics metrics(bar.durationLabel()->font());
        QVERIFY(metrics.horizontalAdvance(bar.durationText()) <= labelWidth);
    }

    void pointingHandRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVariant>("interaction");
        QTest::addColumn<bool>("hand");
        QTest::newRow("push button") << "push" << "close" << true << QVariant() << true;
        QTest::newRow("disabled push button") << "push" << "close" << false << QVariant() << false;
        QTest::newRow("widget named as a button") << "widget" << "recorderFpsButton" << true << QVariant(true) << true;
        QTest::newRow("option switched off") << "widget" << "recorderFpsButton" << true << QVariant(false) << false;
        QTest::newRow("lower-case button in the name") << "widget" << "recorderbutton" << true << QVariant() << false;
        QTest::newRow("label") << "label" << "recorderDurationLabel" << true << QVariant() << false;
    }
    void pointingHandRule()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(QVariant, interaction);
        QFETCH(bool, hand);
        QWidget parent;
        QWidget* widget = kind == QLatin1String("push")    ? new QPushButton(&parent)
                          : kind == QLatin1String("label") ? new QLabel(&parent)
                                                           : new QWidget(&parent);
        widget->setObjectName(name);
        widget->setEnabled(enabled);
        if (interaction.isValid())
            widget->setProperty("interactionEnabled", interaction);
        QCOMPARE(shouldUseRecorderPointingHandCursor(widget), hand);
        QVERIFY(!shouldUseRecorderPointingHandCursor(nullptr));
    }

    // The pointing hand comes back when a control gains the focus while it can be clicked.
    void focusRestoresThePointingHand()
    {
        RecorderToolBarWidget bar(true, nullptr);
        QPushButton* close = bar.closeButton();
        QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
        close->setCursor(Qt::ArrowCursor);
        QFocusEvent focus(QEvent::FocusIn);
        QCoreApplication::sendEvent(close, &focus);
        QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
    }

    // One option menu at a time, directly under its button; the click that closes a menu
    // leaves it closed, a later click opens it again.
    void optionMenusOpenUnderTheirButton()
    {
        RecorderToolBarWidget bar(true, nullptr);
        bar.move(100, 100);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QWidget* fpsButton = child(&bar, "recorderFpsButton");
        QWidget* qualityButton = child(&bar, "recorderQualityButton");
        QVERIFY(fpsButton && qualityButton);

        QTest::mouseClick(fpsButton, Qt::LeftButton);
        QTRY_VERIFY(bar.fpsMenu()->isVisible());
        QCOMPARE(bar.fpsMenu()->pos(), fpsButton->mapToGlobal(QPoint(0, fpsButton->height())));

        // While a menu is open its popup takes the press: the tool bar asks to open the next.
        bar.togglePopupMenu(bar.qualityMenu(), qualityButton);
        QTRY_VERIFY(bar.qualityMenu()->isVisible());
        QVERIFY(!bar.fpsMenu()->isVisible());

        // The press on the open menu's button closes the menu, the release then reaches the
        // button: the menu stays closed.
        bar.qualityMenu()->hide();
        QTest::mouseClick(qualityButton, Qt::LeftButton);
        QVERIFY(!bar.qualityMenu()->isVisible());
        QTest::qWait(350);
        QTest::mouseClick(qualityButton, Qt::LeftButton);
        QTRY_VERIFY(bar.qualityMenu()->isVisible());
        bar.qualityMenu()->hide();

        // A switched-off option never opens.
        bar.setCaptureControlsEnabled(false);
        QTest::qWait(350);
        QTest::mouseClick(qualityButton, Qt::LeftButton);
        QVERIFY(!bar.qualityMenu()->isVisible());
    }

    // Left to right: time, the six options, record, pause, close; 24-pixel controls, 4 apart,
    // 6 from the ends, centred in the 32-pixel bar. The record button's place is left when it
    // is hidden.
    void layoutOrderAndSizes()
    {
        RecorderToolBarWidget bar(true, nullptr);
        bar.setRecordingControls(false, false, true, false, false);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), 32);
        const char* const order[] = {"recorderDurationContainer", "recorderVideoFormatButton", "recorderFpsButton",
                                     "recorderQualityButton",     "recorderAudioButton",       "recorderInputHintsButton",
                                     "recorderCameraButton",      "recorderBeginRecordButton", "recorderPauseResumeButton",
                                     "recorderCloseButton"};
        int x = 6;
        for (const char* name : order) {
            QWidget* widget = child(&bar, name);
            QVERIFY2(widget, name);
            QCOMPARE(widget->height(), 24);
            QCOMPARE(widget->y(), 4);
            QVERIFY2(widget->x() == x, qPrintable(QStringLiteral("%1 at %2, expected %3").arg(name).arg(widget->x()).arg(x)));
            if (qstrcmp(name, "recorderDurationContainer") != 0)
                QCOMPARE(widget->width(), 24);
            x += widget->width() + 4;
        }
        QCOMPARE(bar.width(), x - 4 + 6);
        const QString shots = qEnvironmentVariable("LM_TEST_SHOTS");
        if (!shots.isEmpty())
            grabbed(&bar).scaled(bar.size() * 3).save(shots + QStringLiteral("/recorder-toolbar.png"));

        const int withRecord = bar.width();
        bar.setRecordingControls(false, false, false, false, false);
        QVERIFY(!bar.beginRecordButton()->isVisible());
        QCOMPARE(bar.width(), withRecord - 28);
    }

    // Rounded on a compositing desktop: the corners are see-through, the body white; without a
    // compositor the bar is an opaque rectangle.
    void cornersFollowTheCompositor_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositing") << true;
        QTest::newRow("no compositor") << false;
    }
    void cornersFollowTheCompositor()
    {
        QFETCH(bool, translucent);
        RecorderToolBarWidget bar(translucent, nullptr);
        bar.adjustSize();
        const QImage image = grabbed(&bar);
        QCOMPARE(qAlpha(image.pixel(0, 0)), translucent ? 0 : 255);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), translucent ? 0 : 255);
        QCOMPARE(image.pixelColor(image.width() / 2 + 1, 1), QColor(Qt::white));
        QCOMPARE(bar.testAttribute(Qt::WA_TranslucentBackground), translucent);
    }
};

QTEST_MAIN(tst_RecorderToolBarControls)
#include "tst_RecorderToolBarControls.moc"
