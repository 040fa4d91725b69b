#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The token vocabulary and special ids of the formula model, read from its tokenizer file
// (the JSON layout of a byte-level BPE tokenizer). Immutable once loaded; copy freely.
struct FormulaTokenizer
{
    QHash<int, QString> vocab; // id -> token text in the byte-level alphabet
    QSet<int> specialIds;      // added tokens flagged special; never decoded
    int bosId = 0;             // skipped by decoding
    int padId = 1;             // skipped by decoding
    int eosId = 2;             // decoding stops here
    bool valid = false;        // loading produced a non-empty vocabulary
};

// Reads "model"."vocab" and "added_tokens" from a tokenizer file. Never fails: an unreadable or
// malformed file gives the defaults, with valid false.
FormulaTokenizer loadFormulaTokenizer(const QString& path);

// The LaTeX text of a model output: special and unknown ids are skipped, the first end id ends
// the text, and the byte-level alphabet is turned back into UTF-8. The result is normalised
// with normalizeFormulaLatex().
QString decodeFormulaTokenIds(const QList<int>& ids, const FormulaTokenizer& tokenizer);
