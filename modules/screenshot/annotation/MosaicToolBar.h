#pragma once

#include "OptionBubbleBar.h"

class QLabel;
class QSlider;

// The option bubble of the mosaic tool and of the eraser: rectangle or brush shape, three
// brush sizes, and the blur strength (mosaic) or a button that clears every annotation
// (eraser).
class MosaicToolBar : public OptionBubbleBar
{
    Q_OBJECT

public:
    explicit MosaicToolBar(QWidget* parent = nullptr, bool mosaicMode = true);

    // Shows stored settings; emits only layoutChanged() and, for the mosaic, effectModeChanged(1).
    void setCurrentConfig(int shape, int brush, int effect, int blur);
    void setClearEnabled(bool enabled);

    int shapeMode() const { return m_shapeMode; }
    int brushSize() const { return m_brushSize; }
    bool isMosaicMode() const { return m_mosaicMode; }
    QPushButton* rectShapeButton() const { return m_rectShapeButton; }
    QPushButton* penShapeButton() const { return m_penShapeButton; }
    const QList<QPointer<QPushButton>>& brushButtons() const { return m_brushButtons; }
    QSlider* blurSlider() const { return m_blurSlider; }
    QPushButton* clearButton() const { return m_clearButton; }

signals:
    void shapeModeChanged(int mode);
    void brushSizeChanged(int size);
    void effectModeChanged(int mode);
    void blurStrengthChanged(int strength);
    void clearRequested();

private:
    void refreshBrushButtons();
    void syncBrushControlsVisible();

    QPushButton* m_rectShapeButton = nullptr;
    QPushButton* m_penShapeButton = nullptr;
    QList<QPointer<QPushButton>> m_brushButtons;
    QSlider* m_blurSlider = nullptr;
    QLabel* m_blurLabel = nullptr;
    QLabel* m_shapeSeparator = nullptr;
    QLabel* m_blurSeparator = nullptr;
    QLabel* m_clearSeparator = nullptr;
    QPushButton* m_clearButton = nullptr;
    int m_shapeMode = 0;
    int m_brushSize = 10;
    bool m_mosaicMode = true;
};
