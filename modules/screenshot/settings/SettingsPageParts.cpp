/*
 * Builds the shared parts of a settings page as plain Qt widgets. The create functions return a
 * new widget owned by the parent passed in; with a null parent the caller owns it until a layout
 * or another parent takes it. The append and size functions log a warning and change nothing when
 * given null.
 */
#include "SettingsPageParts.h"

#include <velkit/VelkitStyle.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace SettingsUi {

QLabel* createSettingsPageHeroTitle(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("settingsAccountHeroTitle"));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font(defaultUiFontFamily());
    font.setPixelSize(24);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    // The label is a single unwrapped line, so the height of this same font is enough; a new pixel
    // size above carries over to it.
    label->setFixedHeight(QFontMetrics(font).height());
    return label;
}

void appendSettingsPageTitle(QVBoxLayout* pageLayout, QLabel* titleLabel)
{
    if (!pageLayout || !titleLabel) {
        qWarning() << "[Screenshot] appendSettingsPageTitle aborted: pageLayout or titleLabel is null";
        return;
    }
    pageLayout->addWidget(titleLabel, 0, Qt::AlignLeft | Qt::AlignTop);
    pageLayout->addSpacing(30);
}

QFrame* createSettingsSectionDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setObjectName(QStringLiteral("settingsShortcutDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(1);
    divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return divider;
}

void applySettingsFieldSize(QWidget* field)
{
    if (!field) {
        qWarning() << "[Screenshot] applySettingsFieldSize aborted: field is null";
        return;
    }
    field->setFixedSize(220, 32);
    field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace SettingsUi
