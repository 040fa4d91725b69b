#include "SetupStyledCheckBox.h"

#include "InstallerLook.h"
#include "SetupLanguage.h"

#include <QEvent>

namespace lmScreenSetup {

SetupStyledCheckBox::SetupStyledCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setObjectName(QStringLiteral("setupStyledCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

void SetupStyledCheckBox::refreshAutoStartHint()
{
    if (!m_autoStart)
        return;
    setText(trSetup("setup.autoStart"));
    updateGeometry();
}

void SetupStyledCheckBox::paintEvent(QPaintEvent*)
{
    InstallerLook::paintCheckBox(this, 13, QColor(0x33, 0x41, 0x5c));
}

void SetupStyledCheckBox::changeEvent(QEvent* event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void SetupStyledCheckBox::checkStateSet()
{
    QCheckBox::checkStateSet();
    refreshAutoStartHint();
    update();
}

void SetupStyledCheckBox::nextCheckState()
{
    QCheckBox::nextCheckState();
    refreshAutoStartHint();
    update();
}

} // namespace lmScreenSetup
