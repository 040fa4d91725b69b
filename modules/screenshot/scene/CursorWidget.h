#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QLabel;
class ColorPatchLabel;

// The magnifier that follows the cursor over the frozen desktop: 15 x 9 source pixels at 12x,
// the cursor's position, the colour under it in RGB or HEX and a short hint.
class CursorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CursorWidget(QWidget* parent = nullptr);
    ~CursorWidget() override;

    // point is a global logical position; image's top-left pixel lies at captureRect's top-left.
    void updateCursorInfo(const QRect& captureRect, const QImage& image, const QPoint& point);
    QPixmap buildMagnifierPixmap(const QRect& captureRect, const QImage& image, const QPoint& point) const;
    QColor sampleCursorColor(const QRect& captureRect, const QImage& image, const QPoint& point) const;
    QString formatColorText(const QColor& color) const;
    QString currentColorText() const;
    void toggleColorFormat();
    void showColorCopiedFeedback();
    void updateTipsLabel();
    int colorFormat() const { return m_colorFormat; }
    bool colorCopied() const { return m_colorCopied; }
    QString positionText() const;

private:
    int m_colorFormat = 1;
    bool m_colorCopied = false;
    QColor m_currentColor = Qt::black;
    qint64 m_imageCacheKey = 0;
    QImage m_cachedImage;
    QLabel* m_magnifierLabel = nullptr;
    QLabel* m_positionLabel = nullptr;
    ColorPatchLabel* m_colorPatch = nullptr;
    QLabel* m_colorLabel = nullptr;
    QLabel* m_tipsLabel = nullptr;
};
