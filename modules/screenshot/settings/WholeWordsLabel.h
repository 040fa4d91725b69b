#pragma once

#include <QLabel>

namespace SettingsUi {

// A wrapping label that breaks only between words: it asks for the width of its widest
// blank-separated word, so a name like the Chinese product name ("…截图") is never split
// between its characters, as Qt's line breaking would do for Chinese text.
class WholeWordsLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    ~WholeWordsLabel() override;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};

} // namespace SettingsUi
