#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class OcrImageView;
class QAbstractButton;
class QLabel;
class QPushButton;
class QSplitter;
class QVBoxLayout;

// The frame the text, table and formula result windows share: a top-level window split into two
// equal cards, the capture in an OcrImageView under five preview tools and a zoom badge on the
// left, the window's own result pane on the right, and the image information bar below.
class RecognitionResultFrame : public QWidget
{
    Q_OBJECT

public:
    struct Options {
        QString prefix;        // object-name prefix: "ocr", "table", "formula"
        QString logName;       // word in the log lines: "OCR", "table", "formula"
        QString iconPath;
        QSize minimumSize;
        bool zoomBadgeIsButton = false; // the formula window opens a zoom menu from its badge
    };

    explicit RecognitionResultFrame(const Options& options, QWidget* parent = nullptr);

    void zoomOutPreview();
    void zoomInPreview();
    void resetOriginalScale();
    void rotatePreviewCounterClockwise();
    void rotatePreviewClockwise();
    void rotatePreviewBy(int degrees);
    virtual void updateZoomLabel();
    void refreshImageInfoBar();
    double previewScale() const;
    int previewRotationDegrees() const;
    virtual void setPreviewPixmap(const QPixmap& pixmap);
    void centerOnCurrentScreen();

    OcrImageView* imageView() const { return m_imageView; }
    QString zoomBadgeText() const;
    QString imageInfoText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QVBoxLayout* rightCardLayout() const { return m_rightLayout; }
    QWidget* rightCard() const { return m_rightCard; }
    QList<QPushButton*> toolButtons() const;
    void setToolsEnabled(bool enabled);
    void appendFrameStyleRules(const QString& rules);
    QAbstractButton* zoomBadgeButton() const;
    QPushButton* originalScaleButton() const { return m_originalScaleButton; }
    const QPixmap& sourcePixmap() const { return m_sourcePixmap; }
    const Options& frameOptions() const { return m_options; }
    void retranslateTools();

private:
    Options m_options;
    OcrImageView* m_imageView = nullptr;
    QWidget* m_zoomBadge = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_originalScaleButton = nullptr;
    QPushButton* m_rotateCcwButton = nullptr;
    QPushButton* m_rotateCwButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_rightCard = nullptr;
    QVBoxLayout* m_rightLayout = nullptr;
    QLabel* m_imageInfoLabel = nullptr;
    QPixmap m_sourcePixmap;
    bool m_firstShown = false;
};
