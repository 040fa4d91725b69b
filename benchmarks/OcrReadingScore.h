#pragma once

#include "OcrResult.h"
#include "support/ScreenTextPicture.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// How the OCR benchmarks score a reading against the lines a picture shows, beyond the character
// count of OcrTextScore: numbers read exactly, and read lines matched to the drawn lines they lie on.
class OcrReadingScore
{
public:
    using TruthLine = ScreenTextPicture::Line;

    // Numbers drawn and those read exactly; of them the ones in groups of three digits.
    struct Numbers {
        qint64 numbers = 0;
        qint64 numbersExact = 0;
        qint64 grouped = 0;
        qint64 groupedExact = 0;
        void add(const Numbers& other);
        // Per cent read exactly; 0 when none were drawn.
        double numbersRate() const;
        double groupedRate() const;
    };

    // The numbers a text writes, with what stands between their digits: "1,653,173", "743.041,84",
    // "10:30", "2024-03-15", "2.4.1".
    static QStringList numberTokens(const QStringList& texts);
    // A number in groups of three digits: "86,871", "6,414,554.20", "743.041,84".
    static bool isGrouped(const QString& token);
    // How many of the drawn numbers were read exactly (every digit and separator), each read
    // number counted once.
    static Numbers numbers(const QStringList& truth, const QStringList& read);

    // For each read line, the drawn line its box (moved by offset) overlaps most; truth.size()
    // for a line over none.
    static QList<qsizetype> truthLineOf(const QList<TruthLine>& truth, const QList<OcrLine>& read, const QPointF& offset);
    // The read lines in the drawn lines' order: each goes to the drawn line its box overlaps most
    // (lines that overlap none go last, or are left out with dropStray), left to right among
    // those of one drawn line.
    static QStringList inTruthOrder(const QList<TruthLine>& truth, const QList<OcrLine>& read, const QPointF& offset,
                                    bool dropStray = false);
};
