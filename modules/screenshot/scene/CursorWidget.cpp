/*
 * Builds a fixed-size panel of magnified pixels, position, colour and hint, and refreshes it
 * through updateCursorInfo(). That call subtracts the capture area's top-left from the global
 * point to find the image pixel, draws the grid around it and samples the same pixel for the
 * colour text and patch. The sample stays in m_currentColor, so the text format can change without
 * a new image. The constructor applies the style sheet before it measures the labels, because the
 * fonts decide their heights.
 */
#include "CursorWidget.h"

#include <ScreenshotLanguage.h>
#include <ScreenshotStyle.h>
#include <ScreenshotToolSettings.h>
#include <velkit/VelkitStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

class ColorPatchLabel : public QWidget
{
public:
    using QWidget::QWidget;
    // Written directly by updateCursorInfo(), which must call update() itself since no setter
    // schedules the repaint.
    QColor color = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, 12, 12), color);
        p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, 10, 10));
    }
};

namespace {

// 15 x 12 gives 180 and 9 x 12 gives 108, the magnifier label's size. The crosshair and frames in
// buildMagnifierPixmap() use literal coordinates for these values, so a change here has to be
// carried over to them.
constexpr int kColumns = 15;
constexpr int kRows = 9;
constexpr int kCell = 12;
// Room between the panel's edges and its texts: a hint that fills a line would touch both.
constexpr int kTextInset = 8;

// Positions outside the image, and a null image, read as black, so the grid can hang over the
// desktop's edge without bounds checks in the callers. The result is opaque: fromRgb() drops the
// alpha.
QColor pixelAt(const QImage& image, int x, int y)
{
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return Qt::black;
    return QColor::fromRgb(image.pixel(x, y));
}

} // namespace

CursorWidget::CursorWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CursorWidget"));
    // A QWidget subclass without its own paintEvent() draws a style sheet background only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 3);
    outer->setSpacing(0);

    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("cursorPixelAreaContainer"));
    // The label's 180 x 108 plus the one-pixel margin on each side.
    container->setFixedSize(182, 110);
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(1, 1, 1, 1);
    containerLayout->setSpacing(0);
    m_magnifierLabel = new QLabel(container);
    m_magnifierLabel->setObjectName(QStringLiteral("labelMagnifier"));
    m_magnifierLabel->setFixedSize(180, 108);
    m_magnifierLabel->setScaledContents(false);
    m_magnifierLabel->setFrameShape(QFrame::NoFrame);
    m_magnifierLabel->setMargin(0);
    m_magnifierLabel->setIndent(0);
    m_magnifierLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    containerLayout->addWidget(m_magnifierLabel, 0, Qt::AlignCenter);
    outer->addWidget(container, 0, Qt::AlignHCenter);

    auto* info = new QVBoxLayout;
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    m_positionLabel = new QLabel(ScreenshotLanguage::trSettings("magnifier.position").arg(0).arg(0), this);
    m_positionLabel->setObjectName(QStringLiteral("labelPosition"));
    m_positionLabel->setWordWrap(true);
    m_positionLabel->setFixedWidth(180);
    m_positionLabel->setContentsMargins(kTextInset, 0, kTextInset, 0);
    info->addWidget(m_positionLabel);
    auto* colorRow = new QHBoxLayout;
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(6);
    m_colorPatch = new ColorPatchLabel(this);
    m_colorPatch->setObjectName(QStringLiteral("labelColorPatch"));
    m_colorPatch->setFixedSize(12, 12);
    m_colorLabel = new QLabel(QStringLiteral("#000000"), this);
    m_colorLabel->setObjectName(QStringLiteral("labelColor"));
    colorRow->addStretch();
    colorRow->addWidget(m_colorPatch);
    colorRow->addWidget(m_colorLabel);
    colorRow->addStretch();
    info->addLayout(colorRow);
    m_tipsLabel = new QLabel(this);
    m_tipsLabel->setObjectName(QStringLiteral("labelTips"));
    m_tipsLabel->setTextFormat(Qt::RichText);
    m_tipsLabel->setWordWrap(true);
    m_tipsLabel->setFixedWidth(180);
    m_tipsLabel->setContentsMargins(kTextInset, 0, kTextInset, 0);
    info->addWidget(m_tipsLabel);
    outer->addLayout(info);

    applyCaptureStyleSheet(this);
    // Format 1 is hexadecimal and 0 is RGB; toggleColorFormat() stores the choice back in the same
    // setting.
    m_colorFormat = screenshotToolSettings().cursorColorHex ? 1 : 0;
    m_colorLabel->setText(formatColorText(m_currentColor));
    // The labels keep the height of the longest texts they show later: the position changes
    // with every mouse move and takes a new text without laying the widget out again, and the
    // hint grows by the copied mark. In a fixed-size panel a taller text would push the others
    // over the magnified pixels.
    ensurePolished();
    const QString shown = m_positionLabel->text();
    // A sign and five digits per coordinate stand for the widest position, in case the translated
    // text wraps at 180 pixels.
    m_positionLabel->setText(ScreenshotLanguage::trSettings("magnifier.position").arg(-88888).arg(-88888));
    m_positionLabel->setFixedHeight(m_positionLabel->heightForWidth(180));
    m_positionLabel->setText(shown);
    // updateTipsLabel() composes the text from this flag, so it is set just for the measurement
    // and cleared again before the hint is restored.
    m_colorCopied = true;
    updateTipsLabel();
    m_tipsLabel->setFixedHeight(m_tipsLabel->heightForWidth(180));
    m_colorCopied = false;
    updateTipsLabel();
    setFixedWidth(182);
    adjustSize();
    setFixedSize(182, sizeHint().height());
}

CursorWidget::~CursorWidget()
{
    qDebug() << "virtual CursorWidget::~CursorWidget()";
}

void CursorWidget::updateCursorInfo(const QRect& captureRect, const QImage& image, const QPoint& point)
{
    // The hint's rich text is laid out anew on every change: only when the mark goes away.
    if (m_colorCopied) {
        m_colorCopied = false;
        updateTipsLabel();
    }
    // An equal cache key means equal pixels, so the held image is replaced only for new content.
    // The copy shares its pixel data with the caller's image. A null image has key 0, which
    // matches the initial state of both members.
    if (image.cacheKey() != m_imageCacheKey) {
        m_imageCacheKey = image.cacheKey();
        m_cachedImage = image;
    }
    QPixmap magnifier = buildMagnifierPixmap(captureRect, m_cachedImage, point);
    magnifier.setDevicePixelRatio(1);
    m_magnifierLabel->setPixmap(magnifier);
    m_positionLabel->setText(ScreenshotLanguage::trSettings("magnifier.position").arg(point.x()).arg(point.y()));
    m_currentColor = sampleCursorColor(captureRect, m_cachedImage, point);
    // A new text lays the whole widget out again: only when it differs.
    if (const QString colorText = formatColorText(m_currentColor); colorText != m_colorLabel->text())
        m_colorLabel->setText(colorText);
    m_colorPatch->color = m_currentColor;
    m_colorPatch->update();
}

// With the capture area starting at (-1920, 0), the global point (-1900, 30) reads image pixel
// (20, 30).
QColor CursorWidget::sampleCursorColor(const QRect& captureRect, const QImage& image, const QPoint& point) const
{
    const QPoint p = point - captureRect.topLeft();
    return pixelAt(image, p.x(), p.y());
}

// Paints in layers: the enlarged pixels, the grey grid, the blue crosshair, then the centre cell
// and the white frames on top. The order matters, since each layer covers part of those before it.
QPixmap CursorWidget::buildMagnifierPixmap(const QRect& captureRect, const QImage& image, const QPoint& point) const
{
    QImage canvas(kColumns * kCell, kRows * kCell, QImage::Format_ARGB32_Premultiplied);
    const QPoint origin = point - captureRect.topLeft();
    // Every cell is one opaque desktop pixel, written straight into the rows.
    for (int r = 0; r < kRows; ++r) {
        QRgb cells[kColumns];
        // Column 7 and row 4 are the middle cell and hold the pixel under the cursor. For origin
        // (100, 100) the grid spans x 93 to 107 and y 96 to 104.
        for (int c = 0; c < kColumns; ++c)
            cells[c] = pixelAt(image, origin.x() - 7 + c, origin.y() - 4 + r).rgb();
        // The canvas starts uninitialised; these loops write all 180 x 108 pixels, so no fill is
        // needed. The alpha is 255, which makes plain and premultiplied values the same.
        for (int y = r * kCell; y < (r + 1) * kCell; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
            for (int c = 0; c < kColumns; ++c)
                std::fill_n(row + c * kCell, kCell, cells[c]);
        }
    }
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor gridColor(120, 128, 138);
    // Each cell's one-pixel outline; side by side they make whole lines, drawn as such.
    for (int c = 0; c < kColumns; ++c) {
        p.fillRect(QRect(c * kCell, 0, 1, kRows * kCell), gridColor);
        p.fillRect(QRect(c * kCell + kCell - 1, 0, 1, kRows * kCell), gridColor);
    }
    for (int r = 0; r < kRows; ++r) {
        p.fillRect(QRect(0, r * kCell, kColumns * kCell, 1), gridColor);
        p.fillRect(QRect(0, r * kCell + kCell - 1, kColumns * kCell, 1), gridColor);
    }
    // Half transparent, so the pixels under the crosshair stay readable.
    const QColor tint(42, 104, 196, 128);
    // The middle cell starts at 7 x 12 = 84 and 4 x 12 = 48 and ends before 96 and 60. The four
    // arms stop at those bounds and leave it untinted.
    p.fillRect(QRect(84, 0, 12, 48), tint);
    p.fillRect(QRect(84, 60, 12, 48), tint);
    p.fillRect(QRect(0, 48, 84, 12), tint);
    p.fillRect(QRect(96, 48, 84, 12), tint);
    const QRect centre(84, 48, 12, 12);
    // Covers the grid lines inside the cell, so it shows the same colour that sampleCursorColor()
    // reports.
    p.fillRect(centre, pixelAt(image, origin.x(), origin.y()));
    p.setPen(gridColor);
    p.drawRect(centre.adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    // The corner points are inclusive, giving a width of 11, and a one-pixel pen draws one
    // further: columns 84 to 95, exactly the cell. The outer frame likewise ends on column 179 and
    // row 107, the canvas's last.
    p.drawRect(QRect(QPoint(84, 48), QPoint(94, 58)));
    p.drawRect(QRect(QPoint(0, 0), QPoint(178, 106)));
    p.end();
    return QPixmap::fromImage(canvas);
}

// The colour (51, 136, 255) gives "RGB(51, 136, 255)" in format 0 and "#3388ff" otherwise.
QString CursorWidget::formatColorText(const QColor& color) const
{
    if (m_colorFormat == 0)
        return QStringLiteral("RGB(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
    return color.name();
}

QString CursorWidget::currentColorText() const
{
    return formatColorText(m_currentColor);
}

QString CursorWidget::positionText() const
{
    return m_positionLabel->text();
}

// Rewrites the last sampled colour at once, without waiting for a mouse move, and saves the choice
// so that a widget built later starts with it.
void CursorWidget::toggleColorFormat()
{
    m_colorFormat = m_colorFormat == 0 ? 1 : 0;
    m_colorLabel->setText(formatColorText(m_currentColor));
    screenshotToolSettings().cursorColorHex = m_colorFormat == 1;
    saveScreenshotToolSettings();
}

// The mark stays until the next updateCursorInfo() clears it.
void CursorWidget::showColorCopiedFeedback()
{
    m_colorCopied = true;
    updateTipsLabel();
}

void CursorWidget::updateTipsLabel()
{
    if (!m_tipsLabel) {
        qWarning() << "[Screenshot] CursorWidget: tips label is null";
        return;
    }
    // The hint goes in as rich text, so markup in its translation takes effect, while the copied
    // mark is escaped and shown literally.
    QString body = ScreenshotLanguage::trSettings("magnifier.hint");
    if (m_colorCopied)
        body += QStringLiteral(" <span style=\"color:#e53e3e;\">%1</span>")
                    .arg(ScreenshotLanguage::trSettings("magnifier.copied").toHtmlEscaped());
    // The body is inserted last: a marker such as %2 inside it would otherwise be replaced by a
    // later arg().
    m_tipsLabel->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:400; color:#ffffff;\">%3</span>")
                             .arg(defaultUiFontFamily())
                             .arg(13)
                             .arg(body));
}
