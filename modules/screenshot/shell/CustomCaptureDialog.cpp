/*
 * Builds a frameless window of fixed size in which the user enters a capture region and a delay,
 * and exchanges them with the caller as a set of options. The two size fields drive each other
 * through m_aspectRatio while the lock is on, and m_syncing keeps their handlers from answering
 * each other. Events of the dialog and its children pass through one filter, which first holds on
 * to out-of-range entries and then handles dragging by the title bar. Construction order matters:
 * translucency is settled before the widgets that depend on it, and the filters go in once all
 * children exist.
 */
#include "CustomCaptureDialog.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "ScreenshotTranslucency.h"

#include <velkit/VelkitStyle.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDialogWidth = 464;
constexpr int kDialogHeight = 504;
constexpr int kTitleBarHeight = 48;
constexpr int kContentHeight = 454;
static_assert(kTitleBarHeight + kContentHeight + 2 == kDialogHeight,
              "title bar, content and the two 1-pixel border margins make up the window");
constexpr int kFieldHeight = 34;
constexpr int kFieldRowHeight = 36;
// Also the lower bound for the desktop size used in the field ranges, so that a null or tiny
// rectangle cannot turn a range upside down.
constexpr int kMinimumRegionSide = 20;
constexpr double kMaximumDelaySeconds = 60.0;

// Reads the limits from the field itself, so the aspect calculation always agrees with what the
// field will accept.
double clampToField(double value, const QDoubleSpinBox* field)
{
    return std::max(std::min(value, field->maximum()), field->minimum());
}

QLabel* createCaptureFieldLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("customCaptureFieldLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(0);
    return label;
}

QDoubleSpinBox* createField(QWidget* parent, const char* objectName, int decimals, double step, double minimum,
                            double maximum, double value)
{
    auto* field = new QDoubleSpinBox(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setFrame(false);
    field->setDecimals(decimals);
    field->setSingleStep(step);
    field->setRange(minimum, maximum);
    field->setValue(value);
    field->setFixedHeight(kFieldHeight);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return field;
}

QWidget* createSpacerRow(QWidget* parent)
{
    auto* spacer = new QWidget(parent);
    spacer->setFixedHeight(24);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return spacer;
}

// The title-bar minimise and close buttons paint their own plate and glyph.
class CaptureTitleBarButton : public QPushButton
{
public:
    // Selects the object name, the hover colours and the glyph of the button.
    enum class Kind { Minimize = 0, Close = 1 };

    CaptureTitleBarButton(Kind kind, QWidget* parent)
        : QPushButton(parent)
        , m_kind(kind)
    {
        setFlat(true);
        // Keeps the title-bar buttons out of the tab order, and a click on them does not take the
        // focus from a field being edited.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setObjectName(kind == Kind::Minimize ? QStringLiteral("settingsTitleMinimizeButton")
                                             : QStringLiteral("settingsTitleCloseButton"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class goes first so that isDown() already has its new value when the repaint
        // runs.
        QPushButton::mousePressEvent(event);
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QPushButton::mouseReleaseEvent(event);
        update();
    }

    // Hover is tracked here rather than read from underMouse(), which only the application's
    // own mouse dispatch keeps up to date.
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        m_hovered = true;
        update();
    }

    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        m_hovered = false;
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool close = m_kind == Kind::Close;
        const bool hot = m_hovered || isDown();
        // The half-pixel inset puts the centre of a 1-pixel pen in the middle of a pixel, which
        // keeps the edge sharp. On the 32-pixel button the plate runs from 0.5 to 31.5.
        const QRectF plate(0.5, 0.5, width() - 1, height() - 1);
        if (hot) {
            const QColor fill = close ? QColor(196, 43, 28) : QColor(245, 246, 248);
            const QColor border = close ? QColor(196, 43, 28) : QColor(206, 210, 216);
            painter.setPen(QPen(border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(fill);
            painter.drawRoundedRect(plate, 5, 5);
        }

        QColor glyph;
        // A hovered or pressed button uses the strong glyph colour; otherwise the glyph fades when
        // the window is not the active one.
        if (hot)
            glyph = close ? QColor(250, 238, 237) : QColor(55, 65, 81);
        else
            glyph = isActiveWindow() ? QColor(90, 98, 110) : QColor(150, 156, 166);
        painter.setPen(QPen(glyph, 1.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal w = width();
        const qreal h = height();
        if (close) {
            // On a 32-pixel button the cross runs from 11.52 to 20.48 in both directions, and the
            // minimise line spans the same width.
            const qreal s = 0.36 * w;
            painter.drawLine(QPointF(s, s), QPointF(w - s, h - s));
            painter.drawLine(QPointF(w - s, s), QPointF(s, h - s));
        } else {
            painter.drawLine(QPointF(0.36 * w, 0.5 * h + 0.5), QPointF(0.64 * w, 0.5 * h + 0.5));
        }
    }

private:
    Kind m_kind;
    bool m_hovered = false;
};

// The white card under everything, with a thin border drawn on top of the children. Rounded
// only where the window is translucent: without a compositor the corners would show black.
class CaptureWindowSurface : public QFrame
{
public:
    // Lies over the whole card as a child widget of its own, since anything the card paints itself
    // would be covered by its children.
    class BorderOverlay : public QWidget
    {
    public:
        BorderOverlay(QWidget* parent, bool rounded)
            : QWidget(parent)
            , m_rounded(rounded)
        {
            setObjectName(QStringLiteral("settingsWindowBorderOverlay"));
            // The overlay covers every control, so without this it would receive all clicks meant
            // for them.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_NoSystemBackground);
            setAttribute(Qt::WA_TranslucentBackground);
            setAutoFillBackground(false);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(QColor(189, 189, 189), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const QRectF edge(0.5, 0.5, width() - 1, height() - 1);
            if (m_rounded)
                painter.drawRoundedRect(edge, 7.5, 7.5);
            else
                painter.drawRect(edge);
        }

    private:
        bool m_rounded;
    };

    // The overlay is made in the initialiser list, so it exists before placeOverlay() is called
    // here and from the resize and show handlers.
    CaptureWindowSurface(QWidget* parent, bool rounded)
        : QFrame(parent)
        , m_rounded(rounded)
        , m_overlay(new BorderOverlay(this, rounded))
    {
        setObjectName(QStringLiteral("settingsWindowSurface"));
        setAttribute(Qt::WA_TranslucentBackground, rounded);
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(false);
        setFixedSize(kDialogWidth, kDialogHeight);
        placeOverlay();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The braces end this painter before QFrame::paintEvent() opens its own; two painters
            // must not be active on one widget.
            QPainter painter(this);
            if (m_rounded) {
                painter.setRenderHint(QPainter::Antialiasing);
                // Source mode replaces the pixels with transparent ones. Normal blending of a
                // transparent colour would change nothing and leave old content in the corners.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(rect(), Qt::transparent);
                // Back to blending, so that the antialiased edge of the card mixes with the
                // transparent corners.
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawRoundedRect(QRectF(0, 0, width(), height()), 8, 8);
            } else {
                // An opaque window's buffer has no alpha: "transparent" would be black there.
                painter.fillRect(rect(), Qt::white);
            }
        }
        QFrame::paintEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        placeOverlay();
    }

    void showEvent(QShowEvent* event) override
    {
        QFrame::showEvent(event);
        // The title bar and content are added after the overlay and therefore stack above it.
        // Raising it again on show brings the border back to the top.
        placeOverlay();
    }

private:
    void placeOverlay()
    {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }

    bool m_rounded;
    BorderOverlay* m_overlay;
};

} // namespace

// Declared in the dialog's header, so it lives outside the anonymous namespace.
class CaptureStyledCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // Paints the box, tick and text itself but takes their rectangles from the style, so the
    // layout still follows the style sheet or platform style in use.
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        const QRect label = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        const bool enabled = isEnabled();

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int l = indicator.left();
        const int t = indicator.top();
        const int r = indicator.right();
        const int b = indicator.bottom();
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(enabled ? QColor(0, 0, 0) : QColor(184, 188, 196));
            painter.drawRoundedRect(QRectF(l, t, indicator.width(), indicator.height()), 3, 3);
            painter.setPen(QPen(enabled ? QColor(Qt::white) : QColor(243, 244, 246), 1.8, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            // The tick is measured from the edges of the box. For a 16-pixel box at the origin, r
            // and b are 15 and c is 7, so it runs from (3.5, 7.5) through (6.5, 10.5) to (11.5,
            // 5).
            const int c = (t + b) / 2;
            const QPointF corner(l + 6.5, b - 4.5);
            painter.drawLine(QPointF(l + 3.5, c + 0.5), corner);
            painter.drawLine(corner, QPointF(r - 3.5, t + 5));
        } else {
            painter.setPen(QPen(enabled ? QColor(200, 204, 212) : QColor(213, 222, 235), 1, Qt::SolidLine,
                                Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(enabled ? QColor(Qt::white) : QColor(237, 242, 248));
            // The pen adds a pixel to the outlined size, so the rectangle is one pixel smaller
            // than the filled box to look equally large.
            painter.drawRoundedRect(QRectF(l, t, indicator.width() - 1, indicator.height() - 1), 3, 3);
        }

        QFont font(defaultUiFontFamily());
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(enabled ? QColor(106, 112, 124) : QColor(184, 194, 209));
        // No mnemonic flag is passed, so an ampersand in the text is drawn as it stands.
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

    void changeEvent(QEvent* event) override
    {
        QCheckBox::changeEvent(event);
        // Enabled and disabled boxes use different colours throughout, hence the repaint on this
        // change.
        if (event->type() == QEvent::EnabledChange)
            update();
    }

    // Qt calls this when code sets the state, for example through setChecked(); the tick has to be
    // repainted then as well.
    void checkStateSet() override
    {
        QCheckBox::checkStateSet();
        update();
    }
};

// `desktop` supplies the limits of the position and size fields and is not kept afterwards.
CustomCaptureDialog::CustomCaptureDialog(const QRect& desktop, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("customCaptureDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Must run before buildWidgets(), which reads the resulting window attribute to choose rounded
    // or square corners for the card.
    applyTranslucentBackgroundIfAvailable(this);
    setAutoFillBackground(false);

    buildWidgets(desktop);
    ScreenshotNonModal::configureDialog(this);
    // Connected after the fields have their first values, so filling them in does not set off the
    // aspect calculation.
    connectSignals();
    applyScreenshotStyleSheet(this);
    // Stays last: the filter is installed on the children that exist at this moment, and a widget
    // added later would not be covered.
    installDragFilters();
}

// Nests the window as dialog, card, then title bar and content; the panel inside the content holds
// the form, the limit message and the buttons. Qt's parent links own everything, and the members
// are plain pointers to the parts used later.
void CustomCaptureDialog::buildWidgets(const QRect& desktop)
{
    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->setSpacing(0);
    // The layout and the window are both pinned, so neither the user nor a limit message appearing
    // in the panel can change the window's size.
    dialogLayout->setSizeConstraint(QLayout::SetFixedSize);
    setFixedSize(kDialogWidth, kDialogHeight);

    auto* surface = new CaptureWindowSurface(this, testAttribute(Qt::WA_TranslucentBackground));
    dialogLayout->addWidget(surface);
    auto* surfaceLayout = new QVBoxLayout(surface);
    // Leaves a free pixel on each side for the border, the 2 in the height check at the top.
    surfaceLayout->setContentsMargins(1, 1, 1, 1);
    surfaceLayout->setSpacing(0);

    // Title bar: the title, then minimise and close at the top right.
    m_titleBar = new QWidget(surface);
    m_titleBar->setObjectName(QStringLiteral("settingsTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(kTitleBarHeight);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(30, 0, 0, 0);
    titleLayout->setSpacing(0);

    // The window title follows a language change like every other text of the window.
    ScreenshotLanguage::bindWidgetTitle(this, "shortcutAction.customScreenshot");
    auto* titleLabel = new QLabel(m_titleBar);
    titleLabel->setObjectName(QStringLiteral("settingsWindowTitle"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScreenshotLanguage::bindWidgetText(titleLabel, "shortcutAction.customScreenshot");
    titleLayout->addWidget(titleLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);

    auto* actions = new QWidget(m_titleBar);
    actions->setObjectName(QStringLiteral("settingsTitleActions"));
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 8, 8, 8);
    actionsLayout->setSpacing(6);
    auto* minimizeButton = new CaptureTitleBarButton(CaptureTitleBarButton::Kind::Minimize, actions);
    auto* closeButton = new CaptureTitleBarButton(CaptureTitleBarButton::Kind::Close, actions);
    ScreenshotLanguage::bindWidgetTip(minimizeButton, "window.minimize");
    ScreenshotLanguage::bindWidgetTip(closeButton, "window.close");
    actionsLayout->addWidget(minimizeButton);
    actionsLayout->addWidget(closeButton);
    minimizeButton->raise();
    closeButton->raise();
    titleLayout->addWidget(actions, 0, Qt::AlignRight | Qt::AlignTop);
    connect(minimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    // Closing from the title bar counts as Cancel.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* content = new QWidget(surface);
    content->setObjectName(QStringLiteral("settingsWindowContent"));
    content->setFixedHeight(kContentHeight);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    surfaceLayout->addWidget(m_titleBar);
    surfaceLayout->addWidget(content);

    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("settingsRightPanel"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentLayout->addWidget(panel, 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(30, 30, 30, 30);
    panelLayout->setSpacing(0);

    // The form: position, size with the aspect lock, delay.
    auto* form = new QWidget(panel);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto sectionTitle = [form](const char* key) {
        auto* label = new QLabel(form);
        label->setObjectName(QStringLiteral("settingsSectionTitle"));
        ScreenshotLanguage::bindWidgetText(label, key);
        return label;
    };
    // The field labels and the hint are bound too, so a language change leaves no text behind.
    auto fieldLabel = [form](const char* key) {
        // The label starts empty and gets its text from the binding. The cast depends on
        // bindWidgetText() returning the label it was given.
        return static_cast<QLabel*>(ScreenshotLanguage::bindWidgetText(createCaptureFieldLabel(form, QString()), key));
    };

    const int left = desktop.left();
    const int top = desktop.top();
    const int desktopWidth = std::max(desktop.width(), kMinimumRegionSide);
    const int desktopHeight = std::max(desktop.height(), kMinimumRegionSide);
    m_positionTitle = sectionTitle("ui.position");
    // Positions are absolute desktop coordinates and may be negative when a screen lies left of
    // the main one: with left -1920 and width 3840 the field accepts -1920 to 1919.
    m_xSpin = createField(form, "captureXSpin", 0, 1, left, left + desktopWidth - 1, left);
    m_ySpin = createField(form, "captureYSpin", 0, 1, top, top + desktopHeight - 1, top);
    // Starts at 500, or at the desktop's width if that is smaller.
    m_widthSpin = createField(form, "captureWidthSpin", 0, 1, kMinimumRegionSide, desktopWidth,
                              std::min(500, desktopWidth));
    m_heightSpin = createField(form, "captureHeightSpin", 0, 1, kMinimumRegionSide, desktopHeight,
                               std::min(500, desktopHeight));
    m_delaySpin = createField(form, "captureDelaySpin", 1, 0.5, 0, kMaximumDelaySeconds, 0);
    // The size fields talk to each other through the aspect lock; while the user is still
    // typing a number, adjusting it would rewrite the digits under the cursor.
    m_widthSpin->setKeyboardTracking(false);
    m_heightSpin->setKeyboardTracking(false);

    grid->addWidget(m_positionTitle, 0, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(fieldLabel("ui.x"), 1, 0, Qt::AlignLeft);
    grid->addWidget(fieldLabel("ui.y"), 1, 1, Qt::AlignLeft);
    grid->addWidget(m_xSpin, 2, 0);
    grid->addWidget(m_ySpin, 2, 1);
    grid->setRowMinimumHeight(2, kFieldRowHeight);
    grid->addWidget(createSpacerRow(form), 3, 0, 1, 2);

    auto* sizeRow = new QWidget(form);
    auto* sizeRowLayout = new QHBoxLayout(sizeRow);
    sizeRowLayout->setContentsMargins(0, 0, 0, 0);
    sizeRowLayout->setSpacing(20);
    m_sizeTitle = sectionTitle("ui.size");
    // The helper creates the label as a child of the form, but this one belongs in the row shared
    // with the lock.
    m_sizeTitle->setParent(sizeRow);
    m_lockAspect = new CaptureStyledCheckBox(sizeRow);
    m_lockAspect->setObjectName(QStringLiteral("lockAspectCheck"));
    m_lockAspect->setCursor(Qt::PointingHandCursor);
    m_lockAspect->setChecked(true);
    ScreenshotLanguage::bindWidgetText(m_lockAspect, "ui.lockAspect");
    sizeRowLayout->addWidget(m_sizeTitle, 0, Qt::AlignLeft | Qt::AlignVCenter);
    sizeRowLayout->addWidget(m_lockAspect, 0, Qt::AlignLeft | Qt::AlignVCenter);
    sizeRowLayout->addStretch();
    grid->addWidget(sizeRow, 4, 0, 1, 2, Qt::AlignLeft);

    grid->addWidget(fieldLabel("ui.width"), 5, 0, Qt::AlignLeft);
    grid->addWidget(fieldLabel("ui.height"), 5, 1, Qt::AlignLeft);
    grid->addWidget(m_widthSpin, 6, 0);
    grid->addWidget(m_heightSpin, 6, 1);
    grid->setRowMinimumHeight(6, kFieldRowHeight);
    grid->addWidget(createSpacerRow(form), 7, 0, 1, 2);

    m_delayTitle = sectionTitle("ui.delay");
    grid->addWidget(m_delayTitle, 8, 0, 1, 2, Qt::AlignLeft);
    auto* hint = new QLabel(form);
    hint->setObjectName(QStringLiteral("settingsPlaceholderText"));
    ScreenshotLanguage::bindWidgetText(hint, "ui.secondsRange");
    grid->addWidget(m_delaySpin, 9, 0);
    grid->addWidget(hint, 9, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setRowMinimumHeight(9, kFieldRowHeight);

    // The lock was checked before its signal was connected, so the first ratio is taken by hand.
    // On a desktop 1920 by 400 the fields start at 500 and 400, which gives 1.25.
    m_aspectRatio = currentFieldRatio();
    // Pairs each field with the translation key of its name. accept() checks the fields in this
    // order, so it decides which of several wrong entries is reported first; a field left out is
    // neither checked nor guarded by the event filter.
    m_fields = {{m_xSpin, "ui.x"}, {m_ySpin, "ui.y"}, {m_widthSpin, "ui.width"}, {m_heightSpin, "ui.height"},
                {m_delaySpin, "ui.delay"}};

    m_limitMessage = new QLabel(panel);
    m_limitMessage->setObjectName(QStringLiteral("customCaptureLimitMessage"));
    m_limitMessage->setWordWrap(true);
    // Stays hidden until showLimitsOf() has something to say.
    m_limitMessage->hide();

    // Buttons: Cancel then OK at the right.
    auto* buttonRow = new QWidget(panel);
    buttonRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(10);
    m_cancelButton = new QPushButton(buttonRow);
    m_cancelButton->setObjectName(QStringLiteral("settingsAccountSecondaryButton"));
    ScreenshotLanguage::bindWidgetText(m_cancelButton, "ui.cancel");
    m_okButton = new QPushButton(buttonRow);
    m_okButton->setObjectName(QStringLiteral("settingsPrimaryButton"));
    ScreenshotLanguage::bindWidgetText(m_okButton, "ui.ok");
    for (QPushButton* button : {m_cancelButton, m_okButton}) {
        button->setFixedSize(77, 32);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
    // Enter in a field with a valid number reaches OK through the default button.
    m_okButton->setDefault(true);
    buttonLayout->addStretch();
    buttonLayout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    buttonLayout->addWidget(m_okButton, 0, Qt::AlignRight);

    panelLayout->addWidget(form);
    panelLayout->addWidget(m_limitMessage);
    panelLayout->addStretch(1);
    panelLayout->addSpacing(36);
    panelLayout->addWidget(buttonRow);
}

void CustomCaptureDialog::connectSignals()
{
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // With keyboard tracking off, typing 640 produces one change when the entry is finished rather
    // than one for each digit. Arrow steps still report at once.
    connect(m_widthSpin, &QDoubleSpinBox::valueChanged, this, &CustomCaptureDialog::onWidthSpinChanged);
    connect(m_heightSpin, &QDoubleSpinBox::valueChanged, this, &CustomCaptureDialog::onHeightSpinChanged);
    connect(m_lockAspect, &QCheckBox::toggled, this, [this](bool checked) {
        // Switching the lock on adopts the proportions now in the fields. Switching it off leaves
        // the old ratio in place, where it is ignored until the lock returns.
        if (checked)
            m_aspectRatio = currentFieldRatio();
    });
    // The message goes as soon as the user types again.
    for (const auto& [field, nameKey] : std::as_const(m_fields)) {
        // The line edit is looked up as a child because QAbstractSpinBox::lineEdit() is protected.
        // textEdited fires for typing and not for values set by code, so the message survives
        // programmatic changes.
        if (auto* edit = field->findChild<QLineEdit*>())
            connect(edit, &QLineEdit::textEdited, m_limitMessage, &QWidget::hide);
    }
}

// Closes the dialog only if every field's text is acceptable. The text is tested rather than
// value(), since value() still returns the last good number while something out of range is
// displayed.
void CustomCaptureDialog::accept()
{
    for (const auto& [field, nameKey] : std::as_const(m_fields)) {
        if (!field->hasAcceptableInput()) {
            showLimitsOf(field);
            return;
        }
    }
    QDialog::accept();
}

void CustomCaptureDialog::showLimitsOf(QDoubleSpinBox* field)
{
    const auto named = std::find_if(m_fields.cbegin(), m_fields.cend(),
                                     [field](const auto& entry) { return entry.first == field; });
    // A field without an entry has no name to put in the message.
    if (named == m_fields.cend())
        return;
    // Uses the field's own precision, so the delay limits read "0.0" and "60.0" while the smallest
    // width reads "20".
    const auto number = [field](double value) { return QString::number(value, 'f', field->decimals()); };
    m_limitMessage->setText(ScreenshotLanguage::trSettings("customCapture.outOfRange")
                                .arg(ScreenshotLanguage::trSettings(named->second), number(field->minimum()),
                                     number(field->maximum())));
    m_limitMessage->show();
    field->setFocus(Qt::OtherFocusReason);
    // With the wrong number selected, the next digit typed replaces it.
    field->selectAll();
}

// A spin box puts its last good value back, without a word, when it loses the focus or takes
// Enter with a number outside its range (a width of 10 for a minimum of 20): OK would then
// capture a region the user did not ask for. The number stays instead, and OK and Enter say
// what the limits are.
bool CustomCaptureDialog::keepsOutOfRangeEntry(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QDoubleSpinBox*>(watched);
    // Goes on only for a listed field whose text is not acceptable; events of all other widgets,
    // and of fields with a good number, take their normal way.
    if (!field || field->hasAcceptableInput()
        || std::none_of(m_fields.cbegin(), m_fields.cend(), [field](const auto& entry) { return entry.first == field; }))
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Only the text field inside hears of it, so that its cursor and selection go.
        if (auto* edit = field->findChild<QLineEdit*>()) {
            // The inner edit is filtered too, but it is not a spin box, so this event passes
            // through to it.
            QFocusEvent focusOut(QEvent::FocusOut, static_cast<QFocusEvent*>(event)->reason());
            QCoreApplication::sendEvent(edit, &focusOut);
        }
        // Consuming the event keeps the spin box itself from noticing the loss of focus, which is
        // when it would restore the old value.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key, Enter the one on the keypad. Other keys pass, so the user can go
        // on correcting the number.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showLimitsOf(field);
            return true;
        }
    }
    return false;
}

void CustomCaptureDialog::installDragFilters()
{
    // The dialog watches itself as well, because during a drag it holds the mouse grab and the
    // move and release events arrive at the dialog, not at the title bar.
    installEventFilter(this);
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    for (QWidget* widget : descendants)
        widget->installEventFilter(this);
}

// Falls back to a square ratio rather than dividing by a height of practically zero.
double CustomCaptureDialog::currentFieldRatio() const
{
    const double height = m_heightSpin->value();
    return height > 1e-9 ? m_widthSpin->value() / height : 1.0;
}

// The casts drop nothing, as these four fields have no decimals. While an unacceptable entry is
// displayed, the values are still the last good ones; after a successful accept() the two agree.
CustomCaptureDialog::CaptureOptions CustomCaptureDialog::options() const
{
    CaptureOptions options;
    options.x = static_cast<int>(m_xSpin->value());
    options.y = static_cast<int>(m_ySpin->value());
    options.width = static_cast<int>(m_widthSpin->value());
    options.height = static_cast<int>(m_heightSpin->value());
    options.delaySeconds = m_delaySpin->value();
    options.lockAspectRatio = m_lockAspect->isChecked();
    return options;
}

void CustomCaptureDialog::setOptions(const CaptureOptions& options)
{
    // Lets width and height be loaded as a pair. With the lock on and a ratio of 1, loading 800 by
    // 600 would otherwise first pull the height to 800 and then the width to 600.
    m_syncing = true;
    m_lockAspect->setChecked(options.lockAspectRatio);
    m_xSpin->setValue(options.x);
    m_ySpin->setValue(options.y);
    m_widthSpin->setValue(options.width);
    m_heightSpin->setValue(options.height);
    // NaN or infinity is replaced by no delay. A finite value outside the range is brought to the
    // nearest limit by the field.
    m_delaySpin->setValue(std::isfinite(options.delaySeconds) ? options.delaySeconds : 0.0);
    m_syncing = false;
    // A stored side of zero or less has no ratio to keep; a zero ratio would pin every
    // later width change to the field limits.
    m_aspectRatio = options.height >= 1 && options.width >= 1
        ? static_cast<double>(options.width) / options.height
        : 1.0;
}

// Fits the height to the new width without leaving either range. It computes the height, derives
// the width back from the clamped height, then the height once more. With ratio 1 on a desktop
// 1920 by 1080, a width of 1500 limits the height to 1080, and the width follows to 1080.
void CustomCaptureDialog::onWidthSpinChanged(double width)
{
    if (!m_lockAspect->isChecked() || m_syncing)
        return;
    m_syncing = true;
    const double r = m_aspectRatio;
    const double h1 = clampToField(width / r, m_heightSpin);
    // Matters at the lower end too: with ratio 4, a width of 40 asks for a height of 10, which is
    // raised to 20, and the width becomes 80.
    const double w1 = clampToField(h1 * r, m_widthSpin);
    const double h2 = clampToField(w1 / r, m_heightSpin);
    m_widthSpin->setValue(w1);
    // The fields round to whole numbers but m_aspectRatio is left alone, so rounding does not add
    // up over repeated changes.
    m_heightSpin->setValue(h2);
    m_syncing = false;
}

// The mirror image of onWidthSpinChanged(), starting from the height. With ratio 2 on a desktop
// 1920 by 1080, a height of 1000 asks for a width of 2000; that is cut to 1920, and the height
// settles at 960.
void CustomCaptureDialog::onHeightSpinChanged(double height)
{
    if (!m_lockAspect->isChecked() || m_syncing)
        return;
    m_syncing = true;
    const double r = m_aspectRatio;
    const double w1 = clampToField(height * r, m_widthSpin);
    const double h1 = clampToField(w1 / r, m_heightSpin);
    const double w2 = clampToField(h1 * r, m_widthSpin);
    m_heightSpin->setValue(h1);
    m_widthSpin->setValue(w2);
    m_syncing = false;
}

QSize CustomCaptureDialog::sizeHint() const
{
    return {kDialogWidth, kDialogHeight};
}

QSize CustomCaptureDialog::minimumSizeHint() const
{
    return {kDialogWidth, kDialogHeight};
}

// Returning true stops the event before its widget sees it. The entry guard runs first and, when
// it consumes an event, the drag handler is not asked.
bool CustomCaptureDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (keepsOutOfRangeEntry(watched, event) || handleTitleBarDrag(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// A left press on the title bar starts a drag, moves shift the window and the left release ends
// it. Apart from those, events are left to their widgets.
bool CustomCaptureDialog::handleTitleBarDrag(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The type is checked before the cast, since only these events are known here to be
    // QMouseEvents.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    if (m_dragging) {
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            m_dragging = false;
            // Releases the grab only while the dialog still holds it, so a grab taken by another
            // widget in the meantime is left alone.
            if (mouseGrabber() == this)
                releaseMouse();
            return true;
        }
        if (type == QEvent::MouseMove) {
            // Keeps the pressed point under the pointer. With the frame at (100, 100) and a press
            // at (150, 110) the offset is (50, 10), so a pointer at (250, 160) moves the frame to
            // (200, 150).
            move(global - m_dragOffset);
            return true;
        }
    }

    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Accepts the title bar and anything inside it; presses elsewhere in the window do not move
    // it.
    if (!widget || (widget != m_titleBar && !m_titleBar->isAncestorOf(widget)))
        return false;
    // Presses on the title-bar buttons must still click them.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QCheckBox*>(w))
            return false;
        // The walk ends at the dialog, so the widgets of a parent window play no part.
        if (w == this)
            break;
    }
    m_dragging = true;
    m_dragOffset = global - frameGeometry().topLeft();
    // With the grab, moves and the release still arrive when a quick pointer leaves the title bar;
    // otherwise the drag could miss its end.
    grabMouse();
    return true;
}

void CustomCaptureDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

void CustomCaptureDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}
