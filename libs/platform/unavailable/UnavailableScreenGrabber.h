#pragma once

#include "platform/ScreenGrabber.h"

// Used without a display: no pixels, and the reason, quietly.
class UnavailableScreenGrabber : public ScreenGrabber
{
public:
    explicit UnavailableScreenGrabber(QString reason) : m_reason(std::move(reason)) {}

    QString backendName() const override { return QStringLiteral("unavailable"); }
    QString unavailableReason() const override { return m_reason; }
    QSize rootSize() const override { return {}; }
    QImage grab(const QRect&) override { return {}; }

private:
    QString m_reason;
};
