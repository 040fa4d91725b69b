/*
 * Extends the base combo box by painting the down arrow over what the base has drawn and by
 * applying the settings popup style before the popup opens.
 */
#include "SettingsLanguageComboBox.h"

namespace SettingsUi {

SettingsLanguageComboBox::SettingsLanguageComboBox(QWidget* parent)
    : SettingsArrowComboBox(parent)
{
}

SettingsLanguageComboBox::~SettingsLanguageComboBox() = default;

void SettingsLanguageComboBox::paintEvent(QPaintEvent* event)
{
    SettingsArrowComboBox::paintEvent(event);
    paintDownArrow();
}

void SettingsLanguageComboBox::showPopup()
{
    applySettingsComboPopupStyle(this, QStringLiteral("settingsLanguageComboPopup"));
    SettingsArrowComboBox::showPopup();
}

} // namespace SettingsUi
