#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QPushButton;
class QTimer;

// A copy button that says "copied" for a moment, then shows its own text again. One button at a
// time: the next copy gives the previous button its text back at once.
class CopiedButtonFeedback : public QObject
{
public:
    CopiedButtonFeedback(int durationMs, QObject* parent);

    void show(QPushButton* button, const QString& restoreText, const QString& copiedText);

private:
    int m_durationMs;
    QTimer* m_timer;
    QPointer<QPushButton> m_button;
    QString m_restoreText;
};
