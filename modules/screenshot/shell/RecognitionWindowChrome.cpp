/*
 * Builds and dresses the widgets around a recognition preview, and turns image facts into one
 * status line. These are free functions that keep no state of their own: each works on the widgets
 * or values passed in. Null widgets are logged and skipped, so a window lacking one button still
 * gets the others dressed. The status text flows from size, zoom and angle through the formatting
 * helpers into a string, which a caller can put in the label that the information bar function
 * returns.
 */
#include "RecognitionWindowChrome.h"

#include "ScreenshotLanguage.h"

#include <QBoxLayout>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>

#include <climits>
#include <cmath>

namespace {

void dressPreviewButton(QPushButton* button, const QString& iconPath)
{
    if (!button) {
        qWarning() << "[Screenshot] applyRecognitionPreviewToolIcons aborted: button is null";
        return;
    }
    button->setIcon(QIcon(iconPath));
    button->setText(QString());
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(28, 28);
}

// Each limit belongs to the larger unit: 1023 gives "1023 B", 1024 gives "1.0 KB". Megabytes are
// the largest unit, so bigger images just show more digits.
QString memoryText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(QString::number(bytes / 1024.0, 'f', 1));
    return QStringLiteral("%1 MB").arg(QString::number(bytes / 1048576.0, 'f', 1));
}

int zoomPercent(double zoom)
{
    const double percent = std::round(zoom * 100.0); // halves away from zero
    // NaN has to be caught before the cast, since converting it to int is undefined. Zero,
    // negative and tiny zooms also end here: 0.004 rounds to 0 and is shown as 1.
    if (std::isnan(percent) || percent < 1.0)
        return 1;
    if (percent >= double(INT_MAX))
        return INT_MAX;
    return int(percent);
}

} // namespace

QList<int> equalHorizontalSplitterSizes(int total, int handle)
{
    // A handle wider than the total gives two empty panes, and a negative handle counts as none.
    // For 800 and 5, 795 remain and split into 397 and 398.
    const int available = qMax(0, total - qMax(0, handle));
    return {available / 2, available - available / 2};
}

void applyEqualHorizontalSplitterSizes(QSplitter* splitter)
{
    if (!splitter) {
        qWarning() << "[Screenshot] equal splitter aborted: widget is null";
        return;
    }
    // Before the splitter has a width, the halves would both be 0, so its present sizes are left
    // alone.
    if (splitter->count() < 2 || splitter->width() <= 0)
        return;
    splitter->setSizes(equalHorizontalSplitterSizes(splitter->width(), splitter->handleWidth()));
}

void applyOcrPreviewToolIcons(QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* actualSize,
                              QPushButton* rotateLeft, QPushButton* rotateRight)
{
    dressPreviewButton(zoomOut, QStringLiteral(":/resource/icons/toolbar/tool-ocr-zoom-out.png"));
    dressPreviewButton(zoomIn, QStringLiteral(":/resource/icons/toolbar/tool-ocr-zoom-in.png"));
    dressPreviewButton(actualSize, QStringLiteral(":/resource/icons/toolbar/tool-ocr-original.png"));
    dressPreviewButton(rotateLeft, QStringLiteral(":/resource/icons/toolbar/tool-ocr-rotate-ccw.png"));
    dressPreviewButton(rotateRight, QStringLiteral(":/resource/icons/toolbar/tool-ocr-rotate-cw.png"));
}

void applyRecognitionPreviewToolIcons(QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* actualSize,
                                      QPushButton* rotateLeft, QPushButton* rotateRight)
{
    applyOcrPreviewToolIcons(zoomOut, zoomIn, actualSize, rotateLeft, rotateRight);
}

QString formatRecognitionImageStatus(const QSize& imageSize, double zoom, int rotationDegrees)
{
    return formatImageStatus(ScreenshotLanguage::trSettings("ui.imageStatus"), imageSize, zoom, rotationDegrees);
}

QString formatImageStatus(const QString& pattern, const QSize& imageSize, double zoom, int rotationDegrees)
{
    // Widened to 64 bits because the byte count can pass the int range: 30000 x 30000 needs
    // 3,600,000,000 bytes. A null QSize, which holds no positive sides, counts as 0 x 0.
    qint64 w = qMax(0, imageSize.width());
    qint64 h = qMax(0, imageSize.height());
    // Only these exact angles swap the sides, so -90 or 450 would not. At 90, a 1920 x 1080 image
    // reads 1080 x 1920, with 8,294,400 bytes shown as "7.9 MB".
    if (rotationDegrees == 90 || rotationDegrees == 270)
        std::swap(w, h);
    const qint64 bytes = 4 * w * h;
    // One pass of arg() over all markers, so no replaced text is read as a marker again.
    return QString(pattern).arg(QString::number(w), QString::number(h), QString::number(zoomPercent(zoom)),
             QString::number(rotationDegrees), memoryText(bytes));
}

// The bar is a child of window and the label a child of the bar, so the caller must not delete the
// returned label. The prefix also ends up in a style sheet selector and must be valid there.
QLabel* addRecognitionImageInfoBar(QWidget* window, QBoxLayout* layout, const QString& prefix)
{
    if (!window || !layout) {
        qWarning() << "[Screenshot] addRecognitionImageInfoBar aborted: window or layout is null";
        return nullptr;
    }
    auto* bar = new QWidget(window);
    bar->setObjectName(prefix + QStringLiteral("ImageInfoBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(28);
    // Selecting by object name keeps the border off the label inside.
    bar->setStyleSheet(QStringLiteral("QWidget#%1 { background: rgb(255, 255, 255); border: none; "
                                      "border-top: 1px solid rgb(229, 229, 229); }")
                           .arg(bar->objectName()));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);

    auto* label = new QLabel(bar);
    label->setObjectName(prefix + QStringLiteral("ImageInfoLabel"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: rgb(100, 116, 139); font-size: 12px; padding-left: 10px;"));
    barLayout->addWidget(label, 1);
    layout->addWidget(bar, 0);
    return label;
}

void applyFeatureWindowIcon(QWidget* window, const QString& resourcePath)
{
    if (!window) {
        qWarning() << "[Screenshot] applyFeatureWindowIcon aborted: window is null";
        return;
    }
    const QPixmap pixmap(resourcePath);
    // An image that fails to load leaves the window's current icon in place.
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] applyFeatureWindowIcon aborted: pixmap is null" << resourcePath;
        return;
    }
    window->setWindowIcon(QIcon(pixmap));
}
