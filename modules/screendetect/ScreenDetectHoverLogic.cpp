/*
 * Turns detected rectangles into ranked hover targets with functions that keep no state of their
 * own. appendUniqueCandidate clips, filters and scores a rectangle and merges it into the caller's
 * list; sortHoverCandidates then puts that list in order, which bestCandidateSignature needs, as
 * it reads only the first entry. Searches for a single smallest rectangle instead map with
 * nativeRectToSceneRect, then apply isUsableHoverSceneRect and isBetterSmallRect.
 */
#include "ScreenDetectHoverLogic.h"

#include <QDebug>

#include <cmath>

namespace ScreenDetectHoverLogic {

namespace {

bool isEmptyRect(const QRectF& r)
{
    // The negated form also treats a NaN size as empty, which "<= 0" would let through.
    return !(r.width() > 0) || !(r.height() > 0);
}

bool isValidDesktop(const QRect& d)
{
    // QRect edges are inclusive, so a one-pixel desktop has right equal to left and is valid,
    // while a default QRect has right at -1 and is not.
    return d.right() >= d.left() && d.bottom() >= d.top();
}

// Half away from zero, as the payload and signature texts expect.
int roundHalfAway(double v)
{
    return int(std::round(v));
}

} // namespace

QString sourceName(DetectSource source)
{
    switch (source) {
    case Uia: return QStringLiteral("UIA");
    case Msaa: return QStringLiteral("MSAA");
    case Hwnd: return QStringLiteral("HWND");
    case OpenCv: return QStringLiteral("OpenCV");
    case UiaBroad: return QStringLiteral("UIA-Broad");
    case TopLevel: return QStringLiteral("TopLevel");
    }
    return QStringLiteral("Unknown");
}

// Ranks interact with the area penalty of up to 80. With equal base scores, UIA over 90% of the
// desktop gets 600 - 72 = 528 and loses to a tiny MSAA rectangle near 540, but never drops to
// HWND's 480.
double sourceRank(DetectSource source)
{
    switch (source) {
    case Uia: return 600;
    case Msaa: return 540;
    case Hwnd: return 480;
    case OpenCv: return 420;
    case UiaBroad: return 180;
    case TopLevel: return 80;
    }
    return 0;
}

bool isWholeDesktopLikeRect(const QRectF& rect, const QRect& desktop)
{
    if (isEmptyRect(rect) || !isValidDesktop(desktop))
        return false;
    // Both sides must reach the limit: on a 1920 by 1080 desktop, at least 1824 wide and 1026
    // high.
    return rect.width() >= 0.95 * desktop.width() && rect.height() >= 0.95 * desktop.height();
}

bool isWholeTaskbarLikeRect(const QRectF& rect, const QRect& desktop)
{
    if (isEmptyRect(rect) || !isValidDesktop(desktop))
        return false;
    // Covers horizontal and vertical bars. On 1920 by 1080 that means at least 1344 wide and at
    // most 120 high, or at least 756 high and at most 120 wide.
    return (rect.width() >= 0.7 * desktop.width() && rect.height() <= 120)
        || (rect.height() >= 0.7 * desktop.height() && rect.width() <= 120);
}

bool isBroadHoverSceneRect(const QRectF& rect, const QRect& desktop)
{
    if (isEmptyRect(rect) || !isValidDesktop(desktop))
        return false;
    const double w = desktop.width();
    const double h = desktop.height();
    // Any one test is enough. On 1920 by 1080 the limits are 1440 wide, 810 high or an area of
    // 725760, so 1000 by 800 is broad by its area alone.
    return rect.width() >= 0.75 * w || rect.width() * rect.height() >= 0.35 * w * h || rect.height() >= 0.75 * h;
}

bool isUsableHoverSceneRect(const QRectF& rect, const QRect& desktop)
{
    if (!(rect.width() >= 2) || !(rect.height() >= 2))
        return false;
    // Without a valid desktop there is nothing to compare with, so only the minimum size counts.
    if (!isValidDesktop(desktop))
        return true;
    return !isWholeDesktopLikeRect(rect, desktop) && !isWholeTaskbarLikeRect(rect, desktop);
}

bool isSameSceneRect(const QRectF& a, const QRectF& b)
{
    // This closeness does not carry over: x values 0 and 2 match, 2 and 4 match, but 0 and 4 do
    // not. Merging can therefore depend on the order of arrival.
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 4
        && std::abs(a.height() - b.height()) <= 4;
}

bool containsPointWithTolerance(const QRectF& rect, const QPointF& point, double tolerance)
{
    const QRectF n = rect.normalized();
    return QRectF(n.x() - tolerance, n.y() - tolerance, n.width() + 2 * tolerance, n.height() + 2 * tolerance)
        .contains(point);
}

double areaPenalty(const QRectF& rect, const QRect& desktop)
{
    if (isEmptyRect(rect) || !isValidDesktop(desktop))
        return 0;
    const double desktopArea = std::max(double(desktop.width()) * double(desktop.height()), 1.0);
    // The clamp holds a rectangle larger than the desktop to the full penalty of 80.
    return std::clamp(80.0 * rect.width() * rect.height() / desktopArea, 0.0, 80.0);
}

double candidateScore(const QRectF& rect, const QRect& desktop, DetectSource source, double baseScore,
                      bool topLevelFallback)
{
    double score = sourceRank(source) + baseScore - areaPenalty(rect, desktop);
    if (topLevelFallback)
        score -= 20;
    return score;
}

void appendUniqueCandidate(QList<ScreenDetectCandidate>* candidates, const QRectF& sceneRect, const QRect& desktop,
                           DetectSource source, double baseScore, bool topLevelFallback, quint64 nativeWindow)
{
    if (!candidates) {
        qWarning() << "[ScreenDetect] appendUniqueCandidate aborted: candidates is null";
        return;
    }
    // Clipping comes first so that the filters, score and duplicate test all see the visible part.
    // An empty desktop of 0 by 0 leaves nothing, and the candidate is dropped.
    const QRectF clipped = sceneRect.normalized().intersected(QRectF(desktop.left(), desktop.top(), desktop.width(),
                                                                     desktop.height())).normalized();
    if (!(clipped.width() >= 2) || !(clipped.height() >= 2))
        return;
    // Fallbacks may cover the desktop or be a panel; finer sources may not.
    if (!topLevelFallback && source != TopLevel && isValidDesktop(desktop)
        && (isWholeTaskbarLikeRect(clipped, desktop) || isWholeDesktopLikeRect(clipped, desktop)))
        return;
    const double score = candidateScore(clipped, desktop, source, baseScore, topLevelFallback);
    for (ScreenDetectCandidate& existing : *candidates) {
        if (!isSameSceneRect(existing.sceneRect, clipped))
            continue;
        // The higher score takes over the entry in place, without moving it; a tie keeps the older
        // one. Either way the function returns, so the first near-equal entry absorbs the
        // newcomer.
        if (score > existing.score) {
            existing.sceneRect = clipped;
            existing.source = sourceName(source);
            existing.score = score;
            existing.topLevelFallback = topLevelFallback;
            existing.nativeWindow = nativeWindow;
        }
        return;
    }
    ScreenDetectCandidate candidate;
    candidate.sceneRect = clipped;
    candidate.source = sourceName(source);
    candidate.score = score;
    candidate.depth = 0;
    candidate.topLevelFallback = topLevelFallback;
    candidate.nativeWindow = nativeWindow;
    candidates->append(candidate);
}

bool isBetterSmallRect(const QRectF& candidate, const QRectF& current)
{
    if (isEmptyRect(candidate))
        return false;
    if (isEmptyRect(current))
        return true;
    return current.width() * current.height() > candidate.width() * candidate.height();
}

bool hasSmallSemanticCandidate(const QList<ScreenDetectCandidate>& candidates)
{
    for (const ScreenDetectCandidate& c : candidates) {
        // The source is compared as text, so these literals must stay equal to what sourceName
        // returns.
        if (!c.topLevelFallback && c.source != QLatin1String("UIA-Broad") && c.source != QLatin1String("TopLevel"))
            return true;
    }
    return false;
}

QString bestCandidateSignature(const QList<ScreenDetectCandidate>& candidates)
{
    if (candidates.isEmpty())
        return QStringLiteral("empty");
    const ScreenDetectCandidate& c = candidates.first();
    // Score and depth are left out, so a change in them alone gives the same text. A UIA rectangle
    // at 10.5, 20 sized 100 by 30 gives "UIA:11,20,100,30".
    return QStringLiteral("%1:%2,%3,%4,%5")
        .arg(c.source)
        .arg(roundHalfAway(c.sceneRect.x()))
        .arg(roundHalfAway(c.sceneRect.y()))
        .arg(roundHalfAway(c.sceneRect.width()))
        .arg(roundHalfAway(c.sceneRect.height()));
}

void sortHoverCandidates(QList<ScreenDetectCandidate>* candidates)
{
    if (!candidates) {
        qWarning() << "[ScreenDetect] sortHoverCandidates aborted: candidates is null";
        return;
    }
    orderByScoreThenArea(
        candidates, [](const ScreenDetectCandidate& c) { return c.score; },
        [](const ScreenDetectCandidate& c) { return c.sceneRect.width() * c.sceneRect.height(); });
}

QRectF nativeRectToSceneRect(const QRect& nativeRect, const QRect& sceneBounds,
                             const QList<ScreenDetectScreenInfo>& screens)
{
    const QRect& n = nativeRect;
    if (n.left() > n.right() || n.top() > n.bottom())
        return QRectF(0, 0, 0, 0);
    // Halving the sum in 64 bits keeps large coordinates from overflowing.
    const QPoint centre(int((qint64(n.left()) + n.right()) / 2), int((qint64(n.top()) + n.bottom()) / 2));
    // Inclusive edges need the + 1: left 0 and right 99 are 100 pixels. Converting to double first
    // avoids integer overflow.
    const double width = double(n.right()) - n.left() + 1;
    const double height = double(n.bottom()) - n.top() + 1;
    // Used as it stands, one native pixel to one scene unit, when no screen holds the centre.
    QRectF scene(n.left(), n.top(), width, height);
    for (const ScreenDetectScreenInfo& screen : screens) {
        const double r = std::max(screen.devicePixelRatio, 1.0);
        const QRect& g = screen.geometry;
        const QRect physical(roundHalfAway(g.left() * r), roundHalfAway(g.top() * r), roundHalfAway(g.width() * r),
                             roundHalfAway(g.height() * r));
        if (physical.contains(centre)) {
            // Screen geometry is in scene units, so its native origin is scaled by the ratio. With
            // geometry left 1920 and ratio 1.5 that origin is 2880; native left 3030 and width 300
            // become (3030 - 2880) / 1.5 + 1920 = 2020 and 200. The centre picks one screen, so a
            // rectangle across two screens is scaled by a single ratio.
            scene = QRectF((n.left() - physical.left()) / r + g.left(), (n.top() - physical.top()) / r + g.top(),
                           width / r, height / r);
            break;
        }
    }
    // A rectangle wholly outside the scene comes out empty, which the usability test then refuses.
    return scene.intersected(QRectF(sceneBounds.left(), sceneBounds.top(), sceneBounds.width(), sceneBounds.height()))
        .normalized();
}

} // namespace ScreenDetectHoverLogic
