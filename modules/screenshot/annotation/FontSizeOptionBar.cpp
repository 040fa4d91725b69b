/*
 * Builds an option bubble with a row of controls and, below it, a grid of font sizes that folds in
 * and out. buildRow() has to come first: the size button and the colour row are created as
 * children of that row, and updateLayoutMargins() expects it as the first item of the layout. The
 * size button and callers open or close the grid through setSizePanelVisible(), which keeps the
 * flag, the panel and the button in step. A click on a size or colour just runs the callback given
 * at build time; the stored font size changes through setCurrentFontSizeValue().
 */
#include "FontSizeOptionBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotToolSettings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Keep the sizes ascending, as the check below takes the last one for the largest.
constexpr int kPanelSizes[] = {12, 14, 16, 18, 20, 24, 28, 32};
static_assert(kPanelSizes[std::size(kPanelSizes) - 1] == ScreenshotToolSettings::kLargestFontSize,
              "stored sizes are clamped to the panel's largest");

// The size button: a white field with the size and a chevron that points up while the panel
// is open.
class FontSizeButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Replaces the whole drawing of QPushButton, so hover, focus and style sheet looks do not
    // appear unless painted here.
    void paintEvent(QPaintEvent*) override
    {
        const int w = width(), h = height();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xd1, 0xd5, 0xdb), 1));
        painter.setBrush(QColor(0xff, 0xff, 0xff));
        // The half-pixel offset centres the one-pixel border on whole pixels, which keeps it sharp
        // under antialiasing.
        painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
        QFont f = font();
        f.setPixelSize(12);
        painter.setFont(f);
        painter.setPen(QColor(0x26, 0x26, 0x26));
        // Leaves 10 pixels on the left and 22 on the right for the chevron; a 64-pixel button has
        // 32 for the number.
        painter.drawText(QRect(10, 0, w - 10 - 22, h), Qt::AlignLeft | Qt::AlignVCenter, text());
        // Centre of the chevron: 51 and 11.5 on a 64 by 22 button. When checked, its base lies at
        // 13.5 and its tip at 8.5, so it points up.
        const double c = w - 13, m = h / 2 + 0.5;
        QPolygonF chevron;
        if (isChecked())
            chevron << QPointF(c - 4, m + 2) << QPointF(c + 4, m + 2) << QPointF(c, m - 3);
        else
            chevron << QPointF(c - 4, m - 2) << QPointF(c + 4, m - 2) << QPointF(c, m + 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x4b, 0x55, 0x63));
        painter.drawPolygon(chevron);
    }
};

} // namespace

FontSizeOptionBar::FontSizeOptionBar(QWidget* parent)
    : OptionBubbleBar(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
}

QHBoxLayout* FontSizeOptionBar::buildRow(const QString& rowName)
{
    m_row = new QWidget(this);
    if (!rowName.isEmpty())
        m_row->setObjectName(rowName);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(ScreenshotToolBarMetrics::kPlainLayoutMargins);
    row->setSpacing(0);
    layout()->addWidget(m_row);
    return row;
}

// The button is a child of the row but not yet in its layout; the caller places the returned
// pointer.
QPushButton* FontSizeOptionBar::buildSizeButton(const char* marker)
{
    m_sizeButton = new FontSizeButton(m_row);
    m_sizeButton->setFlat(true);
    m_sizeButton->setCursor(Qt::PointingHandCursor);
    m_sizeButton->setFocusPolicy(Qt::StrongFocus);
    // The checked state stands for an open panel, and paintEvent() picks the chevron's direction
    // from it.
    m_sizeButton->setCheckable(true);
    m_sizeButton->setFixedSize(64, 22);
    m_sizeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_sizeButton->setToolTip(ScreenshotLanguage::trSettings("toolbar.fontSize"));
    m_sizeButton->setText(QString::number(m_currentFontSize));
    m_sizeButton->setProperty(marker, QStringLiteral("true"));
    // The panel's state decides, not the click's own toggle.
    connect(m_sizeButton, &QPushButton::clicked, this, [this] { setSizePanelVisible(!m_sizePanelVisible); });
    return m_sizeButton;
}

void FontSizeOptionBar::buildSizePanel(const QString& objectName, const char* sizeProperty,
                                       const std::function<void(int)>& chosen)
{
    // Just the pointer is kept and refreshSizeButtonChecks() reads it later, so the string must
    // outlive the bar, as a literal does.
    m_sizeProperty = sizeProperty;
    m_sizePanel = new QWidget(this);
    m_sizePanel->setObjectName(objectName);
    // Lets a plain QWidget draw the background and border from its style sheet.
    m_sizePanel->setAttribute(Qt::WA_StyledBackground);
    // The rules are tied to the object name, so they leave other widgets alone; objectName must be
    // usable as a style sheet id.
    m_sizePanel->setStyleSheet(
        QStringLiteral("QWidget#%1 {  background: #ffffff;  border: 1px solid #d1d5db;  border-radius: 6px;}"
                       "QWidget#%1 QPushButton {  min-width: 36px;  max-width: 36px;  min-height: 22px;  "
                       "max-height: 22px;  border: none;  border-radius: 4px;  background: #ffffff;  color: "
                       "#262626;}QWidget#%1 QPushButton:hover {  background: #e5e7eb;}QWidget#%1 "
                       "QPushButton:checked {  background: #dbeafe;  color: #1d4ed8;}")
            .arg(objectName));
    auto* grid = new QGridLayout(m_sizePanel);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < int(std::size(kPanelSizes)); ++i) {
        const int size = kPanelSizes[i];
        auto* button = new QPushButton(QString::number(size), m_sizePanel);
        button->setCheckable(true);
        button->setProperty(sizeProperty, size);
        group->addButton(button, size);
        // Four buttons to a line: index 5, size 24, lands in row 1, column 1, counted from 0.
        grid->addWidget(button, i / 4, i % 4);
        m_sizeButtons.append(button);
        // The lambda copies chosen, because the reference parameter may be gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [chosen, size] { chosen(size); });
    }
    // Starts hidden to agree with m_sizePanelVisible, which is false at first; otherwise the first
    // request to close the panel would return early and leave it open.
    m_sizePanel->hide();
    layout()->addWidget(m_sizePanel);
    refreshSizeButtonChecks();
}

// Returns the container without adding it to the row's layout, so the caller decides where it
// goes.
QWidget* FontSizeOptionBar::buildColorRow(const char* property, Qt::Alignment buttonAlignment,
                                          const std::function<void(const QColor&)>& chosen)
{
    auto* colors = new QWidget(m_row);
    auto* colorRow = new QHBoxLayout(colors);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    m_colorButtons = makeColorButtons(group, property);
    for (const QPointer<QPushButton>& button : std::as_const(m_colorButtons)) {
        button->setParent(colors);
        colorRow->addWidget(button, 0, buttonAlignment);
        // The colour is read from the button's property once, here; changing the property later
        // does not alter what a click reports.
        const QColor color(button->property(property).toString());
        connect(button, &QPushButton::clicked, this, [chosen, color] { chosen(color); });
    }
    return colors;
}

void FontSizeOptionBar::updateLayoutMargins()
{
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    if (!outer || outer->count() == 0) {
        qWarning() << "[Screenshot] updateLayoutMargins aborted: root layout is null";
        return;
    }
    // Relies on the row being item 0; with the size panel there instead, the cast below would fail
    // and the margins would stay as they were.
    QWidget* rowWidget = outer->itemAt(0)->widget();
    auto* row = rowWidget ? qobject_cast<QHBoxLayout*>(rowWidget->layout()) : nullptr;
    if (!row) {
        qWarning() << "[Screenshot] updateLayoutMargins aborted: horizontalLayout is null";
        return;
    }
    using namespace ScreenshotToolBarMetrics;
    const BubbleArrowPlacement placement = arrowPlacement();
    row->setContentsMargins(placement == BubbleArrowPlacement::NoArrow ? kPlainLayoutMargins
                                                                       : kArrowBodyLayoutMargins);
    row->setSpacing(5);
    // Keeps 8 pixels free on the side where the arrow sits: ArrowTop gives 8 above and 0 below,
    // ArrowBottom the reverse, and other placements none.
    outer->setContentsMargins(0, placement == BubbleArrowPlacement::ArrowTop ? 8 : 0, 0,
                              placement == BubbleArrowPlacement::ArrowBottom ? 8 : 0);
}

void FontSizeOptionBar::setSizePanelVisible(bool visible)
{
    // Compares with the flag and not with isVisible(), which is false for an open panel while the
    // bar itself is hidden.
    if (visible == m_sizePanelVisible)
        return;
    m_sizePanelVisible = visible;
    if (m_sizePanel)
        m_sizePanel->setVisible(visible);
    // setChecked() does not emit clicked, so this cannot call back into the method.
    if (m_sizeButton)
        m_sizeButton->setChecked(visible);
    // A hidden panel takes no room in the layout, so the bar is resized after the switch and
    // before layoutChanged tells listeners.
    adjustSize();
    updateGeometry();
    emit layoutChanged();
}

// Changes the label alone; the stored size and the checked panel button stay as they are.
void FontSizeOptionBar::setFontSizeButtonText(int size)
{
    if (!m_sizeButton) {
        qWarning() << "[Screenshot] setFontSizeButtonText aborted: sizeButton is null";
        return;
    }
    m_sizeButton->setText(QString::number(size));
    m_sizeButton->update();
}

// Checks the button whose size equals the stored one, and the exclusive group then unchecks the
// previous one. Store the new size before calling. For a size not in the panel, such as 15, no
// button matches and the earlier check remains.
void FontSizeOptionBar::refreshSizeButtonChecks()
{
    for (const QPointer<QPushButton>& button : std::as_const(m_sizeButtons)) {
        if (!button) {
            qWarning().noquote() << QStringLiteral("[Screenshot] %1: null size button, skipped")
                                        .arg(QLatin1String(metaObject()->className()));
            continue;
        }
        if (button->property(m_sizeProperty).toInt() == m_currentFontSize)
            button->setChecked(true);
    }
}
