/*
 * Scores read text against the truth by character edit distance, after joining the lines and
 * evening out their white space.
 */
#include "OcrTextScore.h"

#include <algorithm>
#include <vector>

int OcrTextScore::editDistance(const QString& a, const QString& b)
{
    // Two rows of the distance table are enough: previous[j] is the cost of turning the first i -
    // 1 characters of a into the first j of b. "cat" to "cart" gives 1.
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

QString OcrTextScore::collapseSpaces(const QString& text)
{
    return text.simplified();
}

QString OcrTextScore::withoutSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

double OcrTextScore::errorRate(const QStringList& read, const QStringList& truth)
{
    const QString expected = collapseSpaces(truth.join(QLatin1Char(' ')));
    // The divisor is at least 1, for an empty truth. Extra text can push the result over 100:
    // "abcd" read for "ab" gives 100, "abcde" 150.
    return 100.0 * editDistance(collapseSpaces(read.join(QLatin1Char(' '))), expected)
        / double(std::max<qsizetype>(1, expected.size()));
}
