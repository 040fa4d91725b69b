/*
 * Shows one picture centred in a label while keeping the full-size original in m_pixmap. New
 * pictures and resizes both go through updateScaled, which derives the shown pixmap from that
 * original, so repeated resizing does not blur it further. The context menu copies nothing itself:
 * it emits a signal and leaves the clipboard to the receiver.
 */
#include "FormulaPreviewWidget.h"

#include "ScreenshotLanguage.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

FormulaPreviewWidget::FormulaPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("formulaPreviewImage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumHeight(80);
    m_label->setScaledContents(false);
    // The label must not grow with its picture: it follows the window and the picture follows it.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_label->setStyleSheet(
        QStringLiteral("background: rgb(232, 232, 255); border:1px solid #E2E8F0; border-radius:8px;"));
    layout->addWidget(m_label, 1);
}

void FormulaPreviewWidget::setFormulaPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    updateScaled();
}

void FormulaPreviewWidget::updateScaled()
{
    if (m_pixmap.isNull()) {
        // A null picture clears the label, so the previous formula does not stay on screen.
        m_label->setPixmap(QPixmap());
        return;
    }
    const QSize size = m_label->contentsRect().size();
    // A label not yet laid out may have almost no room; the picture is then set unscaled and a
    // later resize scales it.
    if (size.width() < 8 || size.height() < 8)
        m_label->setPixmap(m_pixmap);
    else
        m_label->setPixmap(m_pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FormulaPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScaled();
}

void FormulaPreviewWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyText = menu.addAction(ScreenshotLanguage::trSettings("formulaOcr.copyText"));
    QAction* copyImage = menu.addAction(ScreenshotLanguage::trSettings("formulaOcr.copyImage"));
    // The text entry stays enabled, since this widget does not hold the text.
    copyImage->setEnabled(!m_pixmap.isNull());
    // exec returns null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copyText)
        emit copyTextRequested();
    else if (chosen == copyImage)
        emit copyImageRequested();
}
