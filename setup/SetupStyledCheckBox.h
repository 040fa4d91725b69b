#pragma once

#include <QCheckBox>

namespace lmScreenSetup {

// The installer's check box, painted: an accent square with a white tick, or a light outline.
// The wizard's label is smaller and lighter than the uninstall dialog's.
class SetupStyledCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    enum class Look { Wizard, Uninstall };

    SetupStyledCheckBox(const QString& text, QWidget* parent = nullptr, Look look = Look::Wizard);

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
    Look m_look;
    bool m_autoStart = false;
};

} // namespace lmScreenSetup
