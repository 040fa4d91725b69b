#pragma once

#include <QLabel>
#include <QList>

namespace SettingsUi {

// A hint label that keeps the room of the tallest text it may show, shown or hidden, so the
// widgets below it never move when a hint comes or goes (a click aimed at one field would land
// in the next).
class SettingsReservedHintLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SettingsReservedHintLabel(QWidget* parent = nullptr);

    // Translation keys of the texts it may show; measured in the UI language of the moment.
    void setReservedTextKeys(const QList<const char*>& keys);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QList<const char*> m_keys;
};

} // namespace SettingsUi
