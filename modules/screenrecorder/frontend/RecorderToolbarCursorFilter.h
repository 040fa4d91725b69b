#pragma once

#include <QObject>

class QWidget;

// Sets the cursor of a recorder tool-bar control again when it gains the focus, so a control
// that can be clicked keeps the pointing hand after focus changes.
class RecorderToolbarCursorFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The pointing hand shows over enabled buttons and over widgets named "...Button", unless their
// "interactionEnabled" property says they cannot be used now.
bool shouldUseRecorderPointingHandCursor(const QWidget* widget);
// Gives the tool bar and its clickable descendants their cursor and the filter above.
void installRecorderToolbarCursorSupport(QWidget* toolbar);
