/*
 * Creates, places and hides the badge and the aspect tool bar, two parentless top-level windows
 * made on first need by ensureWidgets(). Input comes from two sides: the owner passes the
 * selection to updateForSelection(), and clicks end up in toggleAspectToolbar() or choosePreset().
 * Both work in global coordinates on the last stored selection and desktop. The tool bar is placed
 * against the badge, so the badge has to be moved and shown first. After a change of position or
 * visibility m_windowsChangedHandler runs, and visibleWindowRectsGlobal() then gives the new
 * state.
 */
#include "RecorderSelectionHud.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <velkit/UiLanguage.h>
#include <velkit/VelkitPillButton.h>

#include <algorithm>

namespace {

constexpr Qt::WindowFlags kHudFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// Belongs in a constructor, before the first show, because setWindowFlags() hides a widget that is
// already visible. Showing without activation leaves the active window, and with it the keyboard,
// where it was.
void setUpHudWindow(QWidget* widget)
{
    widget->setWindowFlags(kHudFlags);
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAutoFillBackground(false);
}

QPushButton* newHudOptionButton(const QString& text, QWidget* parent)
{
    auto* button = new VelkitPillButton(text, VelkitPillButton::Look(), parent);
    button->setCheckable(true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_Hover);
    return button;
}

// Preset ids run from 0 to kPresetCount - 1 and serve as table index, button group id and
// AspectPreset value alike, so the widths below and m_presetButtons[4] have to grow together with
// this count. The widths add up to 188, which with 8 pixels of margin on either side makes a bar
// 204 wide.
constexpr int kPresetCount = 4;
constexpr int kPresetButtonWidth[kPresetCount] = {56, 44, 44, 44};

QStringList presetLabels()
{
    QStringList labels;
    for (int preset = 0; preset < kPresetCount; ++preset)
        labels << RecorderSelectionHud::presetLabel(preset);
    return labels;
}

} // namespace

// Free and any id outside the enum end in the translated label after the switch, so the result is
// usable for every int.
QString RecorderSelectionHud::presetLabel(int preset)
{
    switch (preset) {
    case Ratio16x9:
        return QStringLiteral("16:9");
    case Ratio4x3:
        return QStringLiteral("4:3");
    case Ratio1x1:
        return QStringLiteral("1:1");
    }
    return UiLanguage::tr("toolbar.aspectFree");
}

// ---- size badge

RecorderSelectionHud::SizeBadgeWidget::SizeBadgeWidget(QWidget* parent)
    : VelkitSizeBadge(presetLabels(), 28, VelkitPillButton::Look(), parent)
    , m_label(sizeLabel())
    , m_aspectButton(presetButton())
{
    setObjectName(QStringLiteral("recorderSelectionSizeBadge"));
    setUpHudWindow(this);
    m_label->setObjectName(QStringLiteral("recorderSelectionSizeBadgeLabel"));
    m_label->setStyleSheet(QStringLiteral("color:#ffffff; font-size:12px; background:transparent;"));
    m_aspectButton->setFocusPolicy(Qt::NoFocus);
    m_aspectButton->setToolTip(UiLanguage::tr("toolbar.aspectRatio"));
}

RecorderSelectionHud::SizeBadgeWidget::~SizeBadgeWidget() = default;

// Changes the button's text only; the choice itself is kept in
// RecorderSelectionHud::m_aspectPreset.
void RecorderSelectionHud::SizeBadgeWidget::setAspectPreset(int preset)
{
    m_aspectButton->setText(presetLabel(preset));
    update();
}

// ---- aspect tool bar

RecorderSelectionHud::AspectToolBarWidget::AspectToolBarWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recorderAspectRatioToolBar"));
    setUpHudWindow(this);
    // 32 pixels of body plus 5 for the arrow, the same figures paintEvent() draws with.
    setFixedHeight(37);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    updateMargins();
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int preset = 0; preset < kPresetCount; ++preset) {
        auto* button = newHudOptionButton(presetLabel(preset), this);
        button->setFixedSize(kPresetButtonWidth[preset], 28);
        // The id travels with the button: ensureWidgets() and setCurrentPreset() read it back from
        // this property.
        button->setProperty("aspectPresetId", preset);
        button->setToolTip(presetLabel(preset));
        m_group->addButton(button, preset);
        m_layout->addWidget(button);
        m_presetButtons[m_presetButtonCount++] = button;
    }
    m_presetButtons[0]->setChecked(true);
}

RecorderSelectionHud::AspectToolBarWidget::~AspectToolBarWidget() = default;

// Keeps the buttons inside the painted body whichever side the arrow is on. The arrow's side gets
// 5 pixels for the arrow and 2 of padding, the other side 2, so 7 + 28 + 2 fills the height of 37.
// It has to follow each change of m_arrowPlacement, or buttons and body drift apart.
void RecorderSelectionHud::AspectToolBarWidget::updateMargins()
{
    if (!m_layout) {
        qWarning() << "[ScreenRecorder] HUD layout missing, skip margin update";
        return;
    }
    if (m_arrowPlacement == 1)
        m_layout->setContentsMargins(8, 7, 8, 2);
    else
        m_layout->setContentsMargins(8, 2, 8, 7);
}

// The exclusive group unchecks the former button, and setChecked() emits no clicked(), so
// choosePreset() can call this without being entered again. An id that no button carries leaves
// the check where it is.
void RecorderSelectionHud::AspectToolBarWidget::setCurrentPreset(int preset)
{
    for (int i = 0; i < m_presetButtonCount; ++i) {
        QAbstractButton* button = m_presetButtons[i];
        if (button && button->property("aspectPresetId").toInt() == preset) {
            button->setChecked(true);
            button->update();
            return;
        }
    }
}

void RecorderSelectionHud::AspectToolBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int bodyTop = m_arrowPlacement == 1 ? 5 : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, bodyTop, width(), 32), 5, 5);
    // The triangle is 14 wide around m_arrowX, with its base on the body and its tip on the
    // window's edge: from y 5 up to 0 on top, or from 32 down to 37 at the bottom.
    QPolygonF arrow;
    if (m_arrowPlacement == 1)
        arrow << QPointF(m_arrowX - 7, 5) << QPointF(m_arrowX, 0) << QPointF(m_arrowX + 7, 5);
    else
        arrow << QPointF(m_arrowX - 7, bodyTop + 32) << QPointF(m_arrowX, height()) << QPointF(m_arrowX + 7, bodyTop + 32);
    path.addPolygon(arrow);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, VelkitSizeBadge::plateColour());
}

// ---- HUD

RecorderSelectionHud::RecorderSelectionHud(QObject* parent) : QObject(parent) {}

// Neither window has a parent that would delete it, so both are deleted here.
RecorderSelectionHud::~RecorderSelectionHud()
{
    m_aspectPresetSelectedHandler = nullptr;
    delete m_aspectToolBar;
    m_aspectToolBar = nullptr;
    delete m_sizeBadge;
    m_sizeBadge = nullptr;
}

void RecorderSelectionHud::setAspectPresetSelectedHandler(std::function<void(int)> handler)
{
    m_aspectPresetSelectedHandler = std::move(handler);
}

void RecorderSelectionHud::ensureWidgets()
{
    if (!m_sizeBadge) {
        m_sizeBadge = new SizeBadgeWidget();
        QPushButton* button = m_sizeBadge->m_aspectButton;
        // A checkable button switches its state before it emits clicked(), so isChecked() is
        // already the state the click asks for.
        connect(button, &QPushButton::clicked, this, [this, button] { toggleAspectToolbar(button->isChecked()); });
    }
    if (!m_aspectToolBar) {
        m_aspectToolBar = new AspectToolBarWidget();
        for (int i = 0; i < kPresetCount; ++i) {
            QAbstractButton* button = m_aspectToolBar->m_presetButtons[i];
            if (!button) {
                qWarning() << "[ScreenRecorder] HUD button null, skip";
                continue;
            }
            const int id = button->property("aspectPresetId").toInt();
            connect(button, &QAbstractButton::clicked, this, [this, id] { choosePreset(id); });
        }
    }
}

// The path of a click in the tool bar. State, badge and bar are brought up to date before the
// handler runs, so a handler that calls widthPerHeight() gets the new ratio.
void RecorderSelectionHud::choosePreset(int preset)
{
    m_aspectPreset = preset;
    m_sizeBadge->setAspectPreset(preset);
    m_aspectToolBar->setCurrentPreset(preset);
    toggleAspectToolbar(false);
    if (m_aspectPresetSelectedHandler)
        m_aspectPresetSelectedHandler(preset);
}

// For the owner: the same update as a click, but the preset handler is not called and an open bar
// stays open.
void RecorderSelectionHud::setAspectPreset(AspectPreset preset)
{
    ensureWidgets();
    m_aspectPreset = preset;
    m_sizeBadge->setAspectPreset(preset);
    m_aspectToolBar->setCurrentPreset(preset);
}

// 0.0 means that no ratio is imposed, so a caller must test for it before dividing.
double RecorderSelectionHud::widthPerHeight() const
{
    switch (m_aspectPreset) {
    case Ratio16x9:
        return 16.0 / 9.0;
    case Ratio4x3:
        return 4.0 / 3.0;
    case Ratio1x1:
        return 1.0;
    }
    return 0.0;
}

QList<QRect> RecorderSelectionHud::visibleWindowRectsGlobal() const
{
    QList<QRect> rects;
    for (const QWidget* window : {static_cast<const QWidget*>(m_sizeBadge), static_cast<const QWidget*>(m_aspectToolBar)}) {
        if (window && window->isVisible())
            rects.append(window->frameGeometry());
    }
    return rects;
}

// Showing replays the stored selection and desktop; before any were given the selection is a null
// rectangle, which is invalid, and the HUD stays hidden. Hiding also closes the bar, so it does
// not come back with the next show.
void RecorderSelectionHud::setVisible(bool visible)
{
    m_hudVisible = visible;
    ensureWidgets();
    if (visible) {
        updateForSelection(m_selectionGlobal, m_desktopGlobal);
    } else {
        toggleAspectToolbar(false);
        m_sizeBadge->hide();
        // toggleAspectToolbar() ran the handler while the badge was still visible; this second
        // call reports it gone.
        if (m_windowsChangedHandler)
            m_windowsChangedHandler();
    }
}

void RecorderSelectionHud::toggleAspectToolbar(bool open)
{
    // Asking for the bar while the badge is hidden only sets this flag; updateForSelection()
    // places the bar when it next shows the badge.
    m_aspectToolbarOpen = open;
    ensureWidgets();
    m_sizeBadge->m_aspectButton->setChecked(open);
    m_sizeBadge->m_aspectButton->update();
    if (open) {
        updateAspectToolbarPlacement();
    } else {
        qWarning() << "[ScreenRecorder] hide aspect toolbar";
        m_aspectToolBar->hide();
    }
    if (m_windowsChangedHandler)
        m_windowsChangedHandler();
}

void RecorderSelectionHud::updateForSelection(const QRect& selection, const QRect& desktop)
{
    // Stored ahead of the early returns, so a selection that arrives while the HUD is hidden is
    // there for setVisible(true).
    m_selectionGlobal = selection.normalized();
    m_desktopGlobal = desktop;
    ensureWidgets();
    if (!m_hudVisible || !m_selectionGlobal.isValid()) {
        // Hidden before toggleAspectToolbar(), whose handler call then reports both windows gone.
        m_sizeBadge->hide();
        toggleAspectToolbar(false);
        return;
    }
    QRect d = desktop;
    if (!d.isValid()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        d = primary ? primary->geometry() : QRect();
    }
    if (!d.isValid()) {
        qWarning() << "[ScreenRecorder] selection HUD update aborted: empty desktop";
        return;
    }
    const QRect& s = m_selectionGlobal;
    m_sizeBadge->setAspectPreset(m_aspectPreset);
    m_sizeBadge->m_label->setText(
        QStringLiteral("%1,%2  %3*%4").arg(s.left()).arg(s.top()).arg(s.width()).arg(s.height()));
    m_sizeBadge->m_label->adjustSize();
    m_sizeBadge->adjustSize();
    const int bw = m_sizeBadge->width();
    const int bh = m_sizeBadge->height();
    // Follows the selection's left edge but stays 8 pixels inside the desktop. With a desktop from
    // 0 to 1919, a badge 200 wide and a selection starting at 1850, x becomes 1711. The left limit
    // is applied last and wins when the badge is too wide for both.
    const int x = std::max(d.left() + 8, std::min(s.left(), d.right() - bw - 8));
    const int above = s.top() - bh - 4;
    // With a badge 28 high and the desktop at 0, a selection at top 100 puts the badge at 68,
    // above it. At top 30 the result would be -2, so the badge goes inside the selection, at 34.
    const int y = above >= d.top() + 8 ? above : s.top() + 4;
    m_sizeBadge->move(x, y);
    m_sizeBadge->show();
    m_sizeBadge->raise();
    if (m_aspectToolbarOpen)
        updateAspectToolbarPlacement();
    if (m_windowsChangedHandler)
        m_windowsChangedHandler();
}

void RecorderSelectionHud::updateAspectToolbarPlacement()
{
    if (!m_aspectToolbarOpen || !m_sizeBadge || !m_aspectToolBar || !m_sizeBadge->isVisible()) {
        if (m_aspectToolBar)
            m_aspectToolBar->hide();
        return;
    }
    m_aspectToolBar->setCurrentPreset(m_aspectPreset);
    m_aspectToolBar->adjustSize();
    QRect d = m_desktopGlobal;
    if (!d.isValid()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        d = primary ? primary->availableGeometry() : QRect();
    }
    QPoint anchor;
    if (QPushButton* button = m_sizeBadge->m_aspectButton)
        anchor = button->mapToGlobal(QPoint((button->width() - 1) / 2, (button->height() - 1) / 2));
    const int tw = m_aspectToolBar->width();
    const int th = m_aspectToolBar->height();
    const QRect badge = m_sizeBadge->frameGeometry();
    // Above needs the bar's height, a 4-pixel gap and 8 pixels to the desktop's edge. For a bar 37
    // high, a badge at 68 leaves 60, which covers the 41 needed, and the bar goes to 27 with its
    // arrow at the bottom. A badge at 34 leaves 26, so the bar goes below with its arrow on top.
    const bool fitsAbove = badge.top() - d.top() - 8 >= th + 4;
    const int placement = fitsAbove ? 2 : 1;
    int y = fitsAbove ? badge.top() - th - 4 : badge.bottom() + 4;
    int x = anchor.x() - tw / 2;
    x = std::max(d.left() + 8, std::min(x, d.right() - tw - 8));
    y = std::max(d.top() + 8, std::min(y, d.bottom() - th - 8));
    if (placement != m_aspectToolBar->m_arrowPlacement) {
        m_aspectToolBar->m_arrowPlacement = placement;
        m_aspectToolBar->updateMargins();
    }
    // The arrow keeps pointing at the button when the bar was pushed sideways, but stays 16 pixels
    // from either end, clear of the rounded corners. An unshifted bar 204 wide has it at 102.
    m_aspectToolBar->m_arrowX = std::max(16.0, std::min(double(std::max(16, tw - 16)), double(anchor.x() - x)));
    m_aspectToolBar->update();
    m_aspectToolBar->move(x, y);
    m_aspectToolBar->show();
    m_aspectToolBar->raise();
}
