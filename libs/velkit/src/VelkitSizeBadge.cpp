/*
 * Builds the badge's row once, a size label followed by a checkable preset button, and paints the
 * plate behind them. Callers fill in the label and connect the button through the accessors; both
 * are children of the badge and are deleted with it.
 */
#include <velkit/VelkitSizeBadge.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

VelkitSizeBadge::VelkitSizeBadge(const QStringList& presetNames, int partHeight, const VelkitPillButton::Look& look,
                                 QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    // The margins leave 28 of the 32 pixels of height for the parts.
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setAutoFillBackground(false);
    m_sizeLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_sizeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sizeLabel->setFixedHeight(partHeight);
    row->addWidget(m_sizeLabel);

    // An empty list gives an empty text here, and a button 16 pixels wide below.
    m_presetButton = new VelkitPillButton(presetNames.value(0), look, this);
    m_presetButton->setCheckable(true);
    m_presetButton->setFlat(true);
    m_presetButton->setCursor(Qt::PointingHandCursor);
    m_presetButton->setAttribute(Qt::WA_Hover);
    m_presetButton->setFixedHeight(partHeight);
    m_presetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QFontMetrics metrics(m_presetButton->font());
    int widest = 0;
    for (const QString& name : presetNames)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    // The width is fixed for all names, so choosing another preset does not shift the badge's
    // layout.
    m_presetButton->setFixedWidth(widest + 16);
    row->addWidget(m_presetButton, 0, Qt::AlignVCenter);
}

void VelkitSizeBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateColour());
    painter.drawRoundedRect(rect(), 5, 5);
}
