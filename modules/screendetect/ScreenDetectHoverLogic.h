#pragma once

#include "ScreenDetectTypes.h"

#include <algorithm>
#include <limits>

// The stateless rule book that every detection road shares: source names and ranks, which
// rectangles are worth offering, scores, merging of near-duplicates, ordering, and the
// mapping of native rectangles to scene coordinates. Safe on any thread.
namespace ScreenDetectHoverLogic {

enum DetectSource { Uia = 0, Msaa = 1, Hwnd = 2, OpenCv = 3, UiaBroad = 4, TopLevel = 5 };

QString sourceName(DetectSource source);
double sourceRank(DetectSource source);

bool isWholeDesktopLikeRect(const QRectF& rect, const QRect& desktop);
bool isWholeTaskbarLikeRect(const QRectF& rect, const QRect& desktop);
bool isBroadHoverSceneRect(const QRectF& rect, const QRect& desktop);
bool isUsableHoverSceneRect(const QRectF& rect, const QRect& desktop);
bool isSameSceneRect(const QRectF& a, const QRectF& b);
bool containsPointWithTolerance(const QRectF& rect, const QPointF& point, double tolerance);

double areaPenalty(const QRectF& rect, const QRect& desktop);
double candidateScore(const QRectF& rect, const QRect& desktop, DetectSource source, double baseScore,
                      bool topLevelFallback);
void appendUniqueCandidate(QList<ScreenDetectCandidate>* candidates, const QRectF& sceneRect, const QRect& desktop,
                           DetectSource source, double baseScore, bool topLevelFallback, quint64 nativeWindow);

bool isBetterSmallRect(const QRectF& candidate, const QRectF& current);
bool hasSmallSemanticCandidate(const QList<ScreenDetectCandidate>& candidates);
QString bestCandidateSignature(const QList<ScreenDetectCandidate>& candidates);

// Best first: higher score; among scores equal up to Qt's fuzzy comparison, the smaller area.
void sortHoverCandidates(QList<ScreenDetectCandidate>* candidates);

// The same order for any list. "Fuzzy-equal" is not transitive, so it cannot sit inside a
// sort comparator (std::sort needs a strict weak ordering and may run off the range without
// one). Instead: sort by exact score, cut the list into runs whose scores are all fuzzy-equal
// to the run's highest, and order each run by area.
template<typename T, typename Score, typename Area>
void orderByScoreThenArea(QList<T>* items, Score score, Area area)
{
    auto key = [&](const T& item) {
        const double s = score(item);
        return s == s ? s : -std::numeric_limits<double>::infinity(); // NaN last
    };
    std::stable_sort(items->begin(), items->end(), [&](const T& a, const T& b) { return key(a) > key(b); });
    for (qsizetype begin = 0; begin < items->size();) {
        qsizetype end = begin + 1;
        while (end < items->size() && qFuzzyCompare(key(items->at(begin)), key(items->at(end))))
            ++end;
        if (end - begin > 1) {
            std::stable_sort(items->begin() + begin, items->begin() + end,
                             [&](const T& a, const T& b) { return area(a) < area(b); });
        }
        begin = end;
    }
}

QRectF nativeRectToSceneRect(const QRect& nativeRect, const QRect& sceneBounds,
                             const QList<ScreenDetectScreenInfo>& screens);

} // namespace ScreenDetectHoverLogic
