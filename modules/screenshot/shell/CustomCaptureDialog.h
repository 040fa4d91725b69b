#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>

#include <utility>

class CaptureStyledCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRect;

// Asks for the fixed region of a custom capture: position, size (optionally with a locked
// aspect ratio) and a delay. A frameless window in the settings window's look: it reuses the
// settings chrome's object names so the shared style sheet styles it. Non-modal; the caller
// reads options() when it is accepted.
class CustomCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    // Desktop pixels of the virtual screen; the position is the region's top-left corner.
    struct CaptureOptions {
        int x = 0;
        int y = 0;
        int width = 500;
        int height = 500;
        double delaySeconds = 0.0;
        bool lockAspectRatio = true;
    };

    CustomCaptureDialog(const QRect& desktop, QWidget* parent);

    CaptureOptions options() const;
    // Fields clamp to their ranges; the lock then keeps the given record's ratio.
    void setOptions(const CaptureOptions& options);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Closes only with every field inside its range; otherwise says the limits and stays open.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgets(const QRect& desktop);
    void connectSignals();
    void installDragFilters();
    bool handleTitleBarDrag(QObject* watched, QEvent* event);
    void onWidthSpinChanged(double width);
    void onHeightSpinChanged(double height);
    double currentFieldRatio() const;
    bool keepsOutOfRangeEntry(QObject* watched, QEvent* event);
    void showLimitsOf(QDoubleSpinBox* field);

    QLabel* m_positionTitle = nullptr;
    QLabel* m_sizeTitle = nullptr;
    QLabel* m_delayTitle = nullptr;
    QDoubleSpinBox* m_xSpin = nullptr;
    QDoubleSpinBox* m_ySpin = nullptr;
    QDoubleSpinBox* m_widthSpin = nullptr;
    QDoubleSpinBox* m_heightSpin = nullptr;
    QDoubleSpinBox* m_delaySpin = nullptr;
    CaptureStyledCheckBox* m_lockAspect = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_limitMessage = nullptr;
    // Each field with the key of its name, for the message that states its limits.
    QList<std::pair<QDoubleSpinBox*, const char*>> m_fields;
    bool m_syncing = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    double m_aspectRatio = 1.0;
};
