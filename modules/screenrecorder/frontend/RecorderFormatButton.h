#pragma once

#include <QWidget>

#include <functional>

// A clickable area of the recorder tool bar without any button behaviour of its own: the tool
// bar gives it a click handler. While its interaction is off it ignores clicks and the style
// sheet draws it disabled, yet it keeps its size and stays a plain enabled widget, so its tool
// tip still shows why it cannot be used.
class RecorderFormatButton : public QWidget
{
public:
    RecorderFormatButton(const QString& objectName, QWidget* parent);

    void setInteractionEnabled(bool enabled);
    bool isInteractionEnabled() const { return m_interactionEnabled; }

    std::function<void()> onClicked;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_interactionEnabled = true;
};
