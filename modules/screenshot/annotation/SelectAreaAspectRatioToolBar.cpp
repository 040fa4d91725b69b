/*
 * Lays out a row of exclusive preset buttons and paints the dark bubble with its pointer behind
 * them. A click leaves as presetSelected with the preset's id, while setCurrentPreset only changes
 * which button is checked. The arrow placement drives both the layout margins and the painted
 * shape, so the two have to change together. The tip position is limited when it is set and again
 * when painted, because the width may have changed in between.
 */
#include "SelectAreaAspectRatioToolBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotStyle.h"
#include "ScreenshotToolBarMetrics.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <velkit/VelkitPillButton.h>

namespace {

struct Preset
{
    const char* label;
    int id;
    int width;
};
// For id 0 the label is a translation key, for the others the text itself. The id is also the
// group id and the value given out by presetSelected.
const Preset kPresets[] = {{"toolbar.aspectFree", 0, 56}, {"16:9", 1, 44}, {"4:3", 2, 44}, {"1:1", 3, 44}};


} // namespace

SelectAreaAspectRatioToolBar::SelectAreaAspectRatioToolBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screenshotAspectRatioToolBar"));
    // Leaves the rounded corners and the strip beside the pointer see-through; paintEvent fills
    // only the bubble.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Holds the 24-high buttons plus 9 and 2 of arrow margin, 35 in all, whichever edge carries
    // the pointer.
    setFixedHeight(39);
    auto* row = new QHBoxLayout(this);
    updateLayoutMargins();
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const Preset& preset : kPresets) {
        // The free preset is a word, the others are ratios.
        const QString label = preset.id == 0 ? ScreenshotLanguage::trSettings(preset.label) : QString::fromUtf8(preset.label);
        auto* button = new VelkitPillButton(label, VelkitPillButton::Look(), this);
        button->setCheckable(true);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_Hover);
        button->setFixedSize(preset.width, 24);
        button->setProperty("screenshotAspectRatioOption", QStringLiteral("true"));
        button->setProperty("aspectPresetId", preset.id);
        button->setToolTip(label);
        group->addButton(button, preset.id);
        m_optionButtons.append(button);
        row->addWidget(button);
        const int id = preset.id;
        // Uses clicked rather than toggled, so setCurrentPreset can check a button without
        // emitting presetSelected.
        connect(button, &QPushButton::clicked, this, [this, id] { emit presetSelected(id); });
    }
    m_optionButtons.first()->setChecked(true);
    applyCaptureStyleSheet(this);
}

SelectAreaAspectRatioToolBar::~SelectAreaAspectRatioToolBar() = default;

void SelectAreaAspectRatioToolBar::setCurrentPreset(int presetId)
{
    for (const QPointer<QPushButton>& button : std::as_const(m_optionButtons)) {
        if (!button) {
            qWarning() << "[Screenshot] aspect toolbar: null preset button, skipped";
            continue;
        }
        // An id that no button carries leaves the present choice checked.
        if (button->property("aspectPresetId").toInt() == presetId) {
            button->setChecked(true);
            button->update();
            return;
        }
    }
}

void SelectAreaAspectRatioToolBar::setArrowPlacement(ArrowPlacement placement)
{
    if (placement == m_arrowPlacement)
        return;
    m_arrowPlacement = placement;
    updateLayoutMargins();
    update();
}

void SelectAreaAspectRatioToolBar::setArrowTipX(double x)
{
    const double w = width();
    // Keeps the tip 16 from either side: at width 200 an x of 190 becomes 184. Below a width of 32
    // the inner max makes the result 16 instead of an inverted range. The limit uses the width at
    // the time of the call, so size the bar first.
    const double tip = std::max(16.0, std::min(std::max(16.0, w - 16), x));
    if (qFuzzyCompare(tip, m_arrowTipX))
        return;
    m_arrowTipX = tip;
    // The tip is stored even without an arrow and takes effect once a placement is set.
    if (m_arrowPlacement != ArrowPlacement::NoArrow)
        update();
}

void SelectAreaAspectRatioToolBar::updateLayoutMargins()
{
    auto* row = qobject_cast<QHBoxLayout*>(layout());
    if (!row) {
        qWarning() << "[Screenshot] SelectAreaAspectRatioToolBar updateLayoutMargins aborted: layout is null";
        return;
    }
    using namespace ScreenshotToolBarMetrics;
    // The larger margin, 9, goes to the pointer's side. Both arrow cases add up to 11, so
    // switching edges shifts the buttons without squeezing them.
    row->setContentsMargins(m_arrowPlacement == ArrowPlacement::ArrowTop      ? kSelectionHudSubToolBarTopArrowMargins
                            : m_arrowPlacement == ArrowPlacement::ArrowBottom ? kSelectionHudSubToolBarBottomArrowMargins
                                                                              : kSelectionHudLayoutMargins);
}

void SelectAreaAspectRatioToolBar::paintEvent(QPaintEvent* event)
{
    if (m_arrowPlacement == ArrowPlacement::NoArrow) {
        QWidget::paintEvent(event);
        return;
    }
    const double w = width(), h = height();
    // The pointer's half width of 9 plus the corner radius of 5 makes 14, so its base stays off
    // the rounded corners.
    const double t = std::max(14.0, std::min(std::max(14.0, w - 14), m_arrowTipX));
    QPainterPath body;
    QPolygonF pointer;
    if (m_arrowPlacement == ArrowPlacement::ArrowTop) {
        body.addRoundedRect(QRectF(0, 7, w, h - 7), 5, 5);
        // The base lies at 8 while the body starts at 7; the overlap of 1 avoids a seam.
        pointer << QPointF(t, 0) << QPointF(t - 9, 8) << QPointF(t + 9, 8);
    } else {
        body.addRoundedRect(QRectF(0, 0, w, h - 7), 5, 5);
        pointer << QPointF(t, h) << QPointF(t - 9, h - 8) << QPointF(t + 9, h - 8);
    }
    QPainterPath tip;
    tip.addPolygon(pointer);
    tip.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0xa6));
    // One united path, because two translucent fills would darken the overlap.
    painter.drawPath(body.united(tip));
}
