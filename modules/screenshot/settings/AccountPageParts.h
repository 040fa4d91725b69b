#pragma once

#include "CodeActionButton.h"
#include "ScreenshotLanguage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QString>

class QFont;
class QLabel;
class QStackedWidget;
class SettingsDialog;

namespace SettingsUi {
class AccountTextLinkButton;
} // namespace SettingsUi

// The pieces the account page's workspaces and form pages are made of: titles, buttons, inputs,
// the code field, feedback labels, and the few rules they share.
namespace AccountPageParts {

QString trs(const char* key);
// Texts the server sends are shown as they are: never as markup, never without bound.
void showPlainText(QLabel* label, const QString& text);

template <typename W>
W* named(W* widget, const char* objectName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// What a message line shows of a text: as much as fits `lines` lines of `width` pixels, cut with
// an ellipsis. Servers have sent whole pages; the caller logs the full text. The default is the
// sign-in column of the narrowest settings window.
constexpr int kNarrowestMessageWidth = 400;
constexpr int kReservedMessageLines = 2;
// A line free to grow (it keeps no room of its own) takes the longest of the program's own
// messages, German and French included, whole.
constexpr int kFreeMessageLines = 4;
QString readableMessage(const QString& text, int width = kNarrowestMessageWidth, int lines = kReservedMessageLines);
// A message line of the sign-in column keeps the room of two lines, shown or not, so the form
// around it does not move when a message appears.
void reserveMessageRoom(QLabel* label);
// How many lines `label` shows of a message: two where it keeps their room, more where it grows.
int messageLinesOf(const QLabel* label);
// Each surface owns its message lines: leaving it clears them, and a surface shows one message
// at a time (all but `keep` go). The hidden holder of the last WeChat message is not a line and
// keeps its text.
void clearMessageLines(QWidget* surface, const QLabel* keep = nullptr);
void clearMessageLinesWhenLeft(QStackedWidget* stack);

QFont heroFont();
QLabel* createSettingsPageHeroTitle(QWidget* parent, const QString& text);
void applyLoginInputFieldShape(QWidget* field);
void styleLoginPlaceholder(QLineEdit* edit);
void styleAccountFormPlaceholder(QLineEdit* edit);
QPushButton* primaryButton(QWidget* parent, const char* key);
QPushButton* secondaryButton(QWidget* parent, const char* key);
QLabel* feedbackLabel(QWidget* parent);
SettingsUi::AccountTextLinkButton* linkButton(QWidget* parent, const char* key, const char* objectName);

// A text input of the sign-in column: placeholder bound to its key, the input shape.
template <typename Edit>
Edit* loginInput(QWidget* parent, const char* placeholderKey, bool password, bool formPage = false)
{
    auto* edit = named(new Edit(parent), "settingsLoginAccountInput");
    ScreenshotLanguage::bindWidgetPlaceholder(edit, placeholderKey);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    applyLoginInputFieldShape(edit);
    if (formPage)
        styleAccountFormPlaceholder(edit);
    else
        styleLoginPlaceholder(edit);
    return edit;
}

struct CodeField
{
    QFrame* frame = nullptr;
    QLineEdit* input = nullptr;
    QPushButton* button = nullptr;
};

// The verification-code field: a framed six-digit input with its get-code button inside.
template <typename Edit>
CodeField codeField(QWidget* parent, const char* placeholderKey, bool formPage = false)
{
    CodeField field;
    field.frame = named(new QFrame(parent), "settingsLoginCodeField");
    field.frame->setAttribute(Qt::WA_StyledBackground);
    applyLoginInputFieldShape(field.frame);
    auto* layout = new QHBoxLayout(field.frame);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(8);
    auto* input = named(new Edit(field.frame), "settingsLoginCodeInput");
    ScreenshotLanguage::bindWidgetPlaceholder(input, placeholderKey);
    input->setMaxLength(6);
    input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), input));
    input->setFrame(false);
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (formPage)
        styleAccountFormPlaceholder(input);
    else
        styleLoginPlaceholder(input);
    layout->addWidget(input, 1, Qt::AlignVCenter);
    field.button = named(new SettingsUi::CodeActionButton(field.frame), "settingsLoginCodeActionButton");
    ScreenshotLanguage::bindWidgetText(field.button, "ui.getCode");
    field.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    field.button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(field.button, 0, Qt::AlignRight | Qt::AlignVCenter);
    field.input = input;
    return field;
}

// A hidden panel takes no height, so the column closes up behind it; its message lines go.
void showPanel(QWidget* panel, bool show);
bool cycleFocusAmong(const QList<QPointer<QWidget>>& widgets, bool forward);
void wireAccountLegalLabel(QLabel* label, SettingsDialog* context);
// The agreement line with its two links, in the UI language (again after a language switch).
void showAccountLegalText(QLabel* label);
bool codeHasSix(const QLineEdit* input);
// Takes a row out of the layout it is in, so it can be put into another form.
void detachFromParentLayout(QWidget* row);
void showInvalidEmail(SettingsDialog* dialog, QLabel* feedback);

} // namespace AccountPageParts
