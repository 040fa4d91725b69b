/*
 * Swaps a button's text and puts it back through one single-shot timer; show() and the timeout
 * share the remembered button and text.
 */
#include "CopiedButtonFeedback.h"

#include <QPushButton>
#include <QTimer>

CopiedButtonFeedback::CopiedButtonFeedback(int durationMs, QObject* parent)
    : QObject(parent)
    , m_durationMs(durationMs)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_button)
            return;
        m_button->setText(m_restoreText);
        m_button = nullptr;
    });
}

void CopiedButtonFeedback::show(QPushButton* button, const QString& restoreText, const QString& copiedText)
{
    if (!button)
        return;
    // For the same button nothing is restored first; start() below just begins the full duration
    // again.
    if (m_button && m_button != button)
        m_button->setText(m_restoreText);
    m_button = button;
    m_restoreText = restoreText;
    button->setText(copiedText);
    m_timer->start(m_durationMs);
}
