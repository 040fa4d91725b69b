/*
 * Hands a check box's whole painting to InstallerLook::paintCheckBox(), since paintEvent() never
 * calls QCheckBox's own, and sets its object name and cursor.
 */
#include "UninstallStyledCheckBox.h"

#include "InstallerLook.h"

namespace lmScreenSetup {

UninstallStyledCheckBox::UninstallStyledCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setObjectName(QStringLiteral("uninstallStyledCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

void UninstallStyledCheckBox::paintEvent(QPaintEvent*)
{
    InstallerLook::paintCheckBox(this, 14, QColor(0x1f, 0x29, 0x37));
}

} // namespace lmScreenSetup
