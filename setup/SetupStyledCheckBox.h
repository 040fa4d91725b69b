#pragma once

#include <QCheckBox>

namespace lmScreenSetup {

// The wizard's check box, painted: an accent square with a white tick, or a light outline.
class SetupStyledCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    SetupStyledCheckBox(const QString& text, QWidget* parent = nullptr);

    // The box that stands for "Launch at startup" keeps that text in the current language.
    void setAutoStartFlag(bool on) { m_autoStart = on; }
    bool autoStartFlag() const { return m_autoStart; }
    void refreshAutoStartHint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    bool m_autoStart = false;
};

} // namespace lmScreenSetup
