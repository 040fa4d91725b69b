#pragma once

#include <QByteArray>
#include <QCheckBox>
#include <QFont>

namespace SettingsUi {

// A check box with its own box and tick. With a label key, its text is re-read from the
// translation table on every state change.
class SettingsStyledCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit SettingsStyledCheckBox(const QString& text, QWidget* parent = nullptr);
    ~SettingsStyledCheckBox() override;

    void refreshDefaultOffHint();
    QFont hintTextFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Breaks the label between words when its place is narrower than the label (a window of
    // fixed width); off by default.
    void setWrapsText(bool wraps);
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    QByteArray defaultOffHintKey;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    int textLeft() const; // the indicator, the spacing between it and the label
    bool m_wrapsText = false;
};

} // namespace SettingsUi
