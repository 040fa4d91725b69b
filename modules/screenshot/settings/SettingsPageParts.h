#pragma once

class QFrame;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

// The pieces every settings page is made of: the page title, the section divider and the
// size of an input field.
namespace SettingsUi {

QLabel* createSettingsPageHeroTitle(QWidget* parent, const QString& text);
void appendSettingsPageTitle(QVBoxLayout* pageLayout, QLabel* titleLabel);
QFrame* createSettingsSectionDivider(QWidget* parent);
void applySettingsFieldSize(QWidget* field);

} // namespace SettingsUi
