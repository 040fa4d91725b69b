/*
 * Remembers on each widget which translation it shows, as dynamic properties, so that a language
 * change can fill in the text again. The bindWidget functions store key, role and arguments and
 * apply them at once; retranslateBoundWidgets later runs the same applyBinding over a widget tree.
 * A widget holds one binding: a second call replaces the first, even for another role.
 */
#include "velkit/UiLanguage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace UiLanguage {
namespace {

void applyBinding(QObject* object);

QWidget* bind(QWidget* widget, const char* key, const char* role, const QString* first,
              const QString* second)
{
    if (!widget || !key)
        return widget;
    widget->setProperty("uiKey", QByteArray(key));
    widget->setProperty("uiRole", QByteArray(role));
    // The flags are written on every call, so arguments left from an earlier binding are ignored
    // after rebinding.
    widget->setProperty("uiHasArg1", first != nullptr);
    widget->setProperty("uiHasArg2", second != nullptr);
    if (first)
        widget->setProperty("uiArg1", *first);
    if (second)
        widget->setProperty("uiArg2", *second);
    applyBinding(widget);
    return widget;
}

void applyBinding(QObject* object)
{
    // The original text and its language stay stored, so each switch translates from the source
    // and not from the previous translation.
    if (object->property("uiRole").toByteArray() == "shown") {
        if (auto* label = qobject_cast<QLabel*>(object))
            label->setText(trFrom(object->property("uiShownLanguage").toString(), object->property("uiShownText").toString()));
        return;
    }
    const QByteArray key = object->property("uiKey").toByteArray();
    // Unbound children and layouts end here, which lets the caller pass every descendant.
    if (key.isEmpty())
        return;
    const QByteArray role = object->property("uiRole").toByteArray();
    QString text = tr(QString::fromLatin1(key));
    // Two arguments set both flags, so this case must be tested first. Arguments go in as stored,
    // untranslated.
    if (object->property("uiHasArg2").toBool())
        text = text.arg(object->property("uiArg1").toString(), object->property("uiArg2").toString());
    else if (object->property("uiHasArg1").toBool())
        text = text.arg(object->property("uiArg1").toString());

    if (role == "placeholder") {
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            edit->setPlaceholderText(text);
    } else if (role == "title") {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setWindowTitle(text);
    } else if (role == "tip") {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setToolTip(text);
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(text);
    }
}

} // namespace

QWidget* bindWidgetText(QWidget* widget, const char* key)
{
    return bind(widget, key, "text", nullptr, nullptr);
}

QWidget* bindWidgetTextArg(QWidget* widget, const char* key, const QString& first)
{
    return bind(widget, key, "text", &first, nullptr);
}

QWidget* bindWidgetTextArg2(QWidget* widget, const char* key, const QString& first, const QString& second)
{
    return bind(widget, key, "text", &first, &second);
}

QWidget* bindWidgetTip(QWidget* widget, const char* key)
{
    return bind(widget, key, "tip", nullptr, nullptr);
}

QWidget* bindWidgetPlaceholder(QWidget* widget, const char* key)
{
    return bind(widget, key, "placeholder", nullptr, nullptr);
}

QWidget* bindWidgetTitle(QWidget* widget, const char* key)
{
    return bind(widget, key, "title", nullptr, nullptr);
}

// For text that is already finished and has no key at hand. It must be in the current language,
// which is recorded as its source; only a QLabel shows it.
QWidget* bindWidgetShownText(QWidget* widget, const QString& text)
{
    if (!widget)
        return widget;
    widget->setProperty("uiKey", QByteArray());
    widget->setProperty("uiRole", QByteArray("shown"));
    widget->setProperty("uiShownText", text);
    widget->setProperty("uiShownLanguage", currentUiLanguage());
    applyBinding(widget);
    return widget;
}

void retranslateBoundWidgets(QWidget* root)
{
    if (!root)
        return;
    // findChildren does not return the root itself.
    applyBinding(root);
    const QList<QObject*> descendants = root->findChildren<QObject*>();
    for (QObject* object : descendants)
        applyBinding(object);
}

} // namespace UiLanguage
