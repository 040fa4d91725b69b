/*
 * Scores recognized text against known truth in two ways. One counts how many numbers of the truth
 * turn up unchanged in the read text, with separate figures for numbers that have grouped
 * thousands. The other assigns read lines to the truth lines they overlap and lists their texts in
 * the order of the truth, so that reading order does not affect a comparison.
 */
#include "OcrReadingScore.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

// Adds counts rather than rates, so a total weighs each number equally, however many a sample
// holds.
void OcrReadingScore::Numbers::add(const Numbers& other)
{
    numbers += other.numbers;
    numbersExact += other.numbersExact;
    grouped += other.grouped;
    groupedExact += other.groupedExact;
}

double OcrReadingScore::Numbers::numbersRate() const
{
    return numbers ? 100.0 * double(numbersExact) / double(numbers) : 0.0;
}

double OcrReadingScore::Numbers::groupedRate() const
{
    return grouped ? 100.0 * double(groupedExact) / double(grouped) : 0.0;
}

QStringList OcrReadingScore::numberTokens(const QStringList& texts)
{
    // A token starts and ends with a digit, so "1,234.50," gives "1,234.50" and "12:30" stays
    // whole.
    static const QRegularExpression number(QStringLiteral("\\d(?:[\\d.,:/-]*\\d)?"));
    QStringList tokens;
    for (const QString& text : texts) {
        for (const QRegularExpressionMatch& match : number.globalMatch(text))
            tokens << match.captured();
    }
    return tokens;
}

bool OcrReadingScore::isGrouped(const QString& token)
{
    // Needs at least one separator followed by three digits: "1,234.50" matches, "1234" does not.
    static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(?:[.,]\\d{3})+(?:[.,]\\d{1,2})?$"));
    return grouped.match(token).hasMatch();
}

OcrReadingScore::Numbers OcrReadingScore::numbers(const QStringList& truth, const QStringList& read)
{
    Numbers count;
    QStringList left = numberTokens(read);
    for (const QString& token : numberTokens(truth)) {
        // Each read token is used up by its match: a truth of 5, 5 against a single read 5 scores
        // one of two. Surplus read numbers cost nothing.
        const bool exact = left.removeOne(token);
        ++count.numbers;
        count.numbersExact += exact;
        if (isGrouped(token)) {
            ++count.grouped;
            count.groupedExact += exact;
        }
    }
    return count;
}

QList<qsizetype> OcrReadingScore::truthLineOf(const QList<TruthLine>& truth, const QList<OcrLine>& read,
                                              const QPointF& offset)
{
    QList<qsizetype> owners;
    for (const OcrLine& line : read) {
        const QRectF box = line.box.translated(offset);
        // The index truth.size() means that no truth line overlaps. On equal areas the earlier
        // truth line wins.
        qsizetype best = truth.size();
        double bestArea = 0.0;
        for (qsizetype i = 0; i < truth.size(); ++i) {
            const QRectF common = box.intersected(truth.at(i).box);
            const double area = common.width() * common.height();
            if (area > bestArea) {
                bestArea = area;
                best = i;
            }
        }
        owners << best;
    }
    return owners;
}

QStringList OcrReadingScore::inTruthOrder(const QList<TruthLine>& truth, const QList<OcrLine>& read,
                                          const QPointF& offset, bool dropStray)
{
    struct Placed {
        qsizetype truth;
        double x;
        QString text;
    };
    const QList<qsizetype> owners = truthLineOf(truth, read, offset);
    std::vector<Placed> placed;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (owners.at(i) < truth.size() || !dropStray)
            placed.push_back({owners.at(i), read.at(i).box.x() + offset.x(), read.at(i).text});
    }
    // Pieces of one truth line are ordered by their left edge. Stray lines, if kept, carry the
    // highest index and so come last.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.truth != b.truth ? a.truth < b.truth : a.x < b.x; });
    QStringList texts;
    for (const Placed& p : placed)
        texts << p.text;
    return texts;
}
