/*
 * Builds one option bar in two variants, fixed by a constructor flag: with blur controls, or with
 * a clear button. User clicks arrive through two exclusive button groups whose ids are the values
 * themselves (shape 0 or 1, brush size 4, 10 or 18); the handlers store the value and send it on
 * as a signal. Stored settings take the opposite path through setCurrentConfig, which blocks the
 * child widgets' signals so that showing a value is not reported as a user's choice.
 */
#include "MosaicToolBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

const int kBrushSizeLevels[] = {4, 10, 18};
const QColor kInactiveBrushColor(0xae, 0xae, 0xae);
const QColor kActiveBrushColor(0x3d, 0x8e, 0xff);

// Keeps a size between 4 and 40: 0 gives 4, 60 gives 40. Sizes between the button levels, such as
// 14, pass unchanged.
int limitedBrush(int size)
{
    return size < 5 ? 4 : (size > 40 ? 40 : size);
}

QString toolbarIcon(const char* name)
{
    return QStringLiteral(":/resource/icons/toolbar/%1.png").arg(QLatin1String(name));
}

} // namespace

// The blur controls are created in both variants and hidden for the eraser, so setCurrentConfig
// can use the slider without a null check. The clear button and its separator stay null for the
// mosaic.
MosaicToolBar::MosaicToolBar(QWidget* parent, bool mosaicMode)
    : OptionBubbleBar(parent)
    , m_mosaicMode(mosaicMode)
{
    setObjectName(QStringLiteral("screenshotMosaicToolBar"));
    auto* row = new QHBoxLayout(this);
    // Needs the row created just above: it looks the layout up through layout() and gives up with
    // a warning when there is none.
    updateLayoutMargins();
    const auto addCentered = [row](QWidget* widget) { row->addWidget(widget, 0, Qt::AlignVCenter); };

    auto* shapeGroup = new QButtonGroup(this);
    shapeGroup->setExclusive(true);
    const auto makeShapeButton = [this](const char* tooltip, const char* icon) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setToolTip(ScreenshotLanguage::trSettings(tooltip));
        button->setProperty("screenshotMosaicModeButton", QStringLiteral("true"));
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        const QString base = QStringLiteral("tool-%1-%2").arg(m_mosaicMode ? "mosaic" : "eraser", icon);
        // The mosaic's rectangle button gets tool-mosaic-rect-unchecked and
        // tool-mosaic-rect-checked. The qPrintable buffers last until the end of this statement,
        // and toolbarIcon has copied them by then.
        button->setIcon(cachedCheckableIcon(toolbarIcon(qPrintable(base + QStringLiteral("-unchecked"))),
                                            toolbarIcon(qPrintable(base + QStringLiteral("-checked")))));
        return button;
    };
    m_rectShapeButton = makeShapeButton("toolbar.shapeRect", "rect");
    m_penShapeButton = makeShapeButton("toolbar.shapePen", "pen");
    shapeGroup->addButton(m_rectShapeButton, 0);
    shapeGroup->addButton(m_penShapeButton, 1);
    m_rectShapeButton->setChecked(true);
    // idClicked reports clicks, not setChecked, so presetting a shape does not come through here.
    // Clicking the shape that is already checked does, and repeats the signal.
    connect(shapeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_shapeMode = id;
        syncBrushControlsVisible();
        emit shapeModeChanged(id);
    });
    m_shapeSeparator = makeSeparator();
    addCentered(m_rectShapeButton);
    addCentered(m_shapeSeparator);
    addCentered(m_penShapeButton);

    auto* brushGroup = new QButtonGroup(this);
    brushGroup->setExclusive(true);
    const char* tooltips[] = {"toolbar.widthThin", "toolbar.widthMedium", "toolbar.widthThick"};
    for (int i = 0; i < int(std::size(kBrushSizeLevels)); ++i) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setProperty("mosaicBrushSize", kBrushSizeLevels[i]);
        button->setProperty("screenshotStrokeWidthButton", QStringLiteral("true"));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(ScreenshotLanguage::trSettings(i < 3 ? tooltips[i] : "toolbar.width"));
        button->setCursor(Qt::PointingHandCursor);
        // The size doubles as the group id, so the click handler needs no lookup; the levels must
        // therefore differ.
        brushGroup->addButton(button, kBrushSizeLevels[i]);
        m_brushButtons.append(button);
        addCentered(button);
    }
    // The middle level is 10, the initial m_brushSize, so the checked button and the stored size
    // agree from the start.
    if (m_brushButtons.size() > 1)
        m_brushButtons[1]->setChecked(true);
    refreshBrushButtons();
    connect(brushGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_brushSize = limitedBrush(id);
        refreshBrushButtons();
        emit brushSizeChanged(m_brushSize);
    });

    m_blurSeparator = makeSeparator();
    m_blurLabel = new QLabel(ScreenshotLanguage::trSettings("toolbar.blurStrength"), this);
    m_blurLabel->setObjectName(QStringLiteral("mosaicBlurLabel"));
    m_blurLabel->setToolTip(m_blurLabel->text());
    m_blurSlider = new QSlider(Qt::Horizontal, this);
    m_blurSlider->setObjectName(QStringLiteral("mosaicBlurSlider"));
    m_blurSlider->setRange(2, 40);
    m_blurSlider->setValue(8);
    m_blurSlider->setTracking(true);
    m_blurSlider->setFixedWidth(96);
    m_blurSlider->setToolTip(m_blurLabel->text());
    for (QWidget* widget : {static_cast<QWidget*>(m_blurSeparator), static_cast<QWidget*>(m_blurLabel),
                            static_cast<QWidget*>(m_blurSlider)}) {
        addCentered(widget);
        widget->setVisible(m_mosaicMode);
    }
    connect(m_blurSlider, &QSlider::sliderMoved, this, [this](int value) { emit blurStrengthChanged(value); });
    // Also covers keyboard, wheel and setValue, which sliderMoved does not report. That is why
    // setCurrentConfig blocks the slider's signals.
    connect(m_blurSlider, &QSlider::valueChanged, this, [this](int value) { emit blurStrengthChanged(value); });

    if (!m_mosaicMode) {
        m_clearSeparator = makeSeparator();
        m_clearButton = new QPushButton(ScreenshotLanguage::trSettings("toolbar.clear"), this);
        m_clearButton->setToolTip(ScreenshotLanguage::trSettings("toolbar.clearTip"));
        m_clearButton->setCheckable(false);
        m_clearButton->setEnabled(false);
        m_clearButton->setProperty("screenshotClearButton", QStringLiteral("true"));
        m_clearButton->setCursor(Qt::PointingHandCursor);
        addCentered(m_clearSeparator);
        addCentered(m_clearButton);
        connect(m_clearButton, &QPushButton::clicked, this, [this] {
            if (m_clearButton && m_clearButton->isEnabled())
                emit clearRequested();
            else
                qWarning() << "[Screenshot] MosaicToolBar: clear click ignored (disabled or null)";
        });
    }
    syncBrushControlsVisible();
    if (m_mosaicMode)
        emit effectModeChanged(1);
    applyCaptureStyleSheet(this);
}

// Takes each dot's colour from its button's check state, so it must run after that state changes.
// The dot is half the brush size, held between 4 and 10 by dotIcon: sizes 4, 10 and 18 give dots
// of 4, 5 and 9.
void MosaicToolBar::refreshBrushButtons()
{
    static bool logged = false;
    for (const QPointer<QPushButton>& button : std::as_const(m_brushButtons)) {
        if (!button) {
            if (!logged) {
                logged = true;
                qWarning() << "[Screenshot] MosaicToolBar: button is null";
            }
            continue;
        }
        const int size = button->property("mosaicBrushSize").toInt();
        button->setIcon(dotIcon(size / 2, button->isChecked() ? kActiveBrushColor : kInactiveBrushColor));
    }
}

// Hides nothing, whatever the shape: the brush buttons stay visible and enabled for the rectangle
// too. The bar is resized before layoutChanged goes out, so a receiver that positions it can read
// the new size.
void MosaicToolBar::syncBrushControlsVisible()
{
    m_shapeSeparator->show();
    for (const QPointer<QPushButton>& button : std::as_const(m_brushButtons)) {
        if (!button)
            continue;
        button->show();
        button->setEnabled(true);
    }
    adjustSize();
    updateGeometry();
    emit layoutChanged();
}

// The unnamed third argument, the effect, is ignored. Signals are blocked on the buttons and the
// slider but not on the bar, whose own signals still go out.
void MosaicToolBar::setCurrentConfig(int shape, int brush, int, int blur)
{
    m_shapeMode = shape == 1 ? 1 : 0;
    m_brushSize = limitedBrush(brush);
    const bool rectBlocked = m_rectShapeButton->blockSignals(true);
    const bool penBlocked = m_penShapeButton->blockSignals(true);
    (m_shapeMode == 0 ? m_rectShapeButton : m_penShapeButton)->setChecked(true);
    // Finds the level closest to the stored size; the strict comparison leaves a tie with the
    // smaller one. For 14, both 10 and 18 are 4 away, so 10 is checked while m_brushSize stays 14.
    int nearest = kBrushSizeLevels[0];
    for (int level : kBrushSizeLevels) {
        if (std::abs(level - m_brushSize) < std::abs(nearest - m_brushSize))
            nearest = level;
    }
    for (const QPointer<QPushButton>& button : std::as_const(m_brushButtons)) {
        if (!button)
            continue;
        const bool blocked = button->blockSignals(true);
        // An exclusive group ignores unchecking its current button. Going from 10 to 18, the false
        // on 10 does nothing and the true on 18 then clears it, so the order of the buttons does
        // not matter.
        button->setChecked(button->property("mosaicBrushSize").toInt() == nearest);
        button->blockSignals(blocked);
    }
    refreshBrushButtons();
    const bool sliderBlocked = m_blurSlider->blockSignals(true);
    // The slider limits the value to its range of 2 to 40, so a stored 0 shows as 2.
    m_blurSlider->setValue(blur);
    m_blurSlider->blockSignals(sliderBlocked);
    syncBrushControlsVisible();
    if (m_mosaicMode)
        emit effectModeChanged(1);
    // Restores the state found on entry instead of plain false, so a block set earlier by a caller
    // survives.
    m_penShapeButton->blockSignals(penBlocked);
    m_rectShapeButton->blockSignals(rectBlocked);
}

void MosaicToolBar::setClearEnabled(bool enabled)
{
    if (!m_clearButton) {
        qWarning() << "[Screenshot] MosaicToolBar: setClearEnabled ignored (clear button null)";
        return;
    }
    // Qt passes the focus of a widget being disabled to the next one in the tab order; giving it
    // up first keeps it from landing on another control.
    if (!enabled && m_clearButton->hasFocus())
        m_clearButton->clearFocus();
    m_clearButton->setEnabled(enabled);
}
