#pragma once

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

// The records of target detection. "Native" coordinates are physical desktop pixels as the
// window system reports them; scene coordinates are the logical desktop coordinates of the
// Qt screens, which the capture scene uses.

struct ScreenDetectScreenInfo {
    QRect geometry; // logical, as QScreen::geometry()
    double devicePixelRatio = 1.0;
};

enum class ScreenDetectResultStage { Fast = 0, Fine = 1 };

struct ScreenDetectRequest {
    quint64 sessionId = 0;
    quint64 generation = 0; // the caller's counter; larger is newer
    int mode = 1;           // 1: fine detection, anything else: fast
    QPoint globalPos;       // native
    QPointF scenePos;
    QRect sceneBounds;      // scene; candidates are clipped to it
    QList<quint64> excludedNativeWindows;
    QList<ScreenDetectScreenInfo> screens;
};

struct ScreenDetectCandidate {
    QRectF sceneRect;
    QString source;
    double score = 0.0;
    int depth = 0;
    bool topLevelFallback = false;
    quint64 nativeWindow = 0;
};

struct ScreenDetectResult {
    quint64 sessionId = 0;
    quint64 generation = 0;
    QPointF scenePos;
    QList<ScreenDetectCandidate> candidates; // best first
    ScreenDetectResultStage stage = ScreenDetectResultStage::Fine;
};

Q_DECLARE_METATYPE(ScreenDetectScreenInfo)
Q_DECLARE_METATYPE(ScreenDetectRequest)
Q_DECLARE_METATYPE(ScreenDetectCandidate)
Q_DECLARE_METATYPE(ScreenDetectResult)
Q_DECLARE_METATYPE(ScreenDetectResultStage)
