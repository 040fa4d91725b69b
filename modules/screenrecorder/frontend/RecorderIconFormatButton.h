#pragma once

#include "RecorderFormatButton.h"

// An option button of the recorder tool bar: the style sheet's background, then its icon in a
// 16 x 16 square at the centre, faded while the button cannot be used.
class RecorderIconFormatButton : public RecorderFormatButton
{
public:
    RecorderIconFormatButton(const QString& objectName, const QString& iconPath, QWidget* parent);

    QString iconPath() const { return m_iconPath; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconPath;
};
