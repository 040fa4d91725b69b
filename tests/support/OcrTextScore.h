#pragma once

#include <QString>
#include <QStringList>

// How far a reading is from the truth, in characters: what the OCR benchmarks count.
class OcrTextScore
{
public:
    // Levenshtein distance between the two texts.
    static int editDistance(const QString& a, const QString& b);
    // Runs of white space as one space, none at the ends.
    static QString collapseSpaces(const QString& text);
    static QString withoutSpaces(const QString& text);
    // Characters wrong per hundred of the truth, lines joined by a space, runs of spaces as one.
    static double errorRate(const QStringList& read, const QStringList& truth);
};
