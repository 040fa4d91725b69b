/*
 * Builds a row of stroke-width dots and colour swatches, reports clicks as signals and can show a
 * stored style silently. Widths and colours form two separate exclusive groups, so one of each is
 * checked. m_currentColor links them: it tints the checked width dot, so a change of either choice
 * ends in refreshStrokeWidthButtons.
 */
#include "RectToolBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotStyle.h"
#include "ScreenshotToolSettings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

const QColor kInactiveStrokeWidthColor(0xae, 0xae, 0xae);

// The tooltip is a translation key; the width also serves as the button's group id.
struct WidthChoice
{
    const char* tooltip;
    int width;
};
const WidthChoice kWidths[] = {{"toolbar.widthThin", 1}, {"toolbar.widthMedium", 2}, {"toolbar.widthThick", 4}};

} // namespace

RectToolBar::RectToolBar(QWidget* parent)
    : OptionBubbleBar(parent)
{
    setObjectName(QStringLiteral("screenshotRectToolBar"));
    auto* row = new QHBoxLayout(this);
    // Needs the layout created just above, since it sets that layout's margins.
    updateLayoutMargins();
    auto* widthGroup = new QButtonGroup(this);
    auto* colorGroup = new QButtonGroup(this);
    widthGroup->setExclusive(true);
    colorGroup->setExclusive(true);
    for (const WidthChoice& choice : kWidths) {
        auto* button = new QPushButton(this);
        button->setToolTip(ScreenshotLanguage::trSettings(choice.tooltip));
        button->setProperty("strokeWidth", choice.width);
        button->setCheckable(true);
        button->setProperty("screenshotStrokeWidthButton", QStringLiteral("true"));
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        // With the width as id, idClicked delivers the value that strokeWidthSelected passes on.
        widthGroup->addButton(button, choice.width);
        m_strokeWidthButtons.append(button);
    }
    // Index 1 is the width of 2 in kWidths.
    m_strokeWidthButtons[1]->setChecked(true);
    row->addWidget(makeSeparator());
    m_colorButtons = makeColorButtons(colorGroup, "strokeColor");
    for (const QPointer<QPushButton>& button : std::as_const(m_colorButtons))
        row->addWidget(button);
    // Needs a palette with at least one colour, as first() on an empty list is invalid.
    m_colorButtons.first()->setChecked(true);
    refreshStrokeWidthButtons();
    connect(widthGroup, &QButtonGroup::idClicked, this, [this](int id) {
        refreshStrokeWidthButtons();
        emit strokeWidthSelected(id);
    });
    // The id is used as an index into the palette, hence the range check.
    connect(colorGroup, &QButtonGroup::idClicked, this, [this](int index) {
        const QList<ScreenshotPaletteColor>& palette = screenshotAnnotationPalette();
        if (index < 0 || index >= palette.size())
            return;
        m_currentColor = QColor(palette[index].hex);
        refreshStrokeWidthButtons();
        emit strokeColorSelected(m_currentColor);
    });
    applyCaptureStyleSheet(this);
}

void RectToolBar::refreshStrokeWidthButtons()
{
    for (const QPointer<QPushButton>& button : std::as_const(m_strokeWidthButtons)) {
        if (!button)
            continue;
        const int width = button->property("strokeWidth").toInt();
        // Widths 1, 2 and 4 become dots 3, 6 and 12 across, all within the 18-pixel icon size.
        button->setIcon(dotIcon(3 * width, button->isChecked() ? m_currentColor : kInactiveStrokeWidthColor));
    }
}

void RectToolBar::setCurrentStroke(int width, const QColor& color)
{
    // An invalid colour keeps the previous one, and the swatch search below then uses that.
    if (color.isValid())
        m_currentColor = color;
    // Remembers each button's earlier blocking state, so a block set by a caller survives this
    // call.
    QList<QPair<QPushButton*, bool>> blocked;
    for (const auto* list : {&m_strokeWidthButtons, &m_colorButtons}) {
        for (const QPointer<QPushButton>& button : *list) {
            if (!button) {
                qWarning() << (list == &m_colorButtons ? "[Screenshot] RectToolBar: null color button, skipped"
                                                       : "[Screenshot] RectToolBar: null width button, skipped");
                continue;
            }
            blocked.append({button, button->blockSignals(true)});
        }
    }
    const int target = std::max(1, width);
    QPushButton* nearest = nullptr;
    int best = 0;
    for (const QPointer<QPushButton>& button : std::as_const(m_strokeWidthButtons)) {
        if (!button)
            continue;
        const int distance = std::abs(button->property("strokeWidth").toInt() - target);
        // The strict comparison gives ties to the thinner button: a width of 3 is 1 away from both
        // 2 and 4 and checks 2. A width of 0 is raised to 1, and 10 checks 4.
        if (!nearest || distance < best) {
            nearest = button;
            best = distance;
        }
    }
    if (nearest)
        nearest->setChecked(true);
    // name() has the form #rrggbb, so alpha plays no part in the match. Without a match the
    // checked swatch stays, while the width dot still takes the new colour.
    const QString name = m_currentColor.name().toLower();
    bool matched = false;
    for (const QPointer<QPushButton>& button : std::as_const(m_colorButtons)) {
        if (button && button->property("strokeColor").toString().toLower() == name) {
            button->setChecked(true);
            matched = true;
            break;
        }
    }
    if (!matched)
        qDebug() << "[Screenshot] RectToolBar setCurrentStroke: color not in palette, keep width UI" << name << "width"
                 << width;
    for (const auto& entry : blocked)
        entry.first->blockSignals(entry.second);
    // setChecked does not emit idClicked, so the icons have to be redrawn here.
    refreshStrokeWidthButtons();
}
