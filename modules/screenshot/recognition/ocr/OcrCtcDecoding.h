#pragma once

#include "OcrInkProfile.h"

#include <QList>
#include <QString>

#include <vector>

// Greedy CTC decoding of the recogniser's output against its dictionary: the characters with
// their runner-ups, the spaces the model leaves out, punctuation put right, and the dictionary's
// sources.

// One character of a greedy CTC reading: its dictionary entry, the first and last step of its run
// and its best score.
struct OcrCtcCharacter {
    QString text;
    int firstStep = 0;
    int lastStep = 0;
    float score = 0.0f;
    // An unsure space: read where the blank scored best (see kOcrSpaceScore); its steps are the
    // gap's step where the space scored best.
    bool soft = false;
    // The runner-up over the character's steps: the best other class that is no blank, and its score.
    QString alternative = QString();
    float alternativeScore = 0.0f;
};

// The characters of a greedy CTC reading, as ocrCtcGreedyDecode reads them.
std::vector<OcrCtcCharacter> ocrCtcGreedyCharacters(const float* logits, int steps, int classes,
                                                    const QList<QString>& dictionary);

// The glyphs the blank won alone: steps whose best class is the blank while the classes drawn as
// ASCII glyphs (full-width forms and a zero's θ, ⊙ and ○ counted as theirs) score at least
// kOcrOutvotedShare together, most of it for one glyph: a lone 0 the model reads as 0, θ and ⊙
// at once. One character per run of such steps, that glyph where it scores most, scored by its
// share. The greedy reading leaves them out; they only settle which of the glyphs the picture
// reads surely elsewhere a left-out glyph's ink is (ocrSettleGlyphsFromInk).
constexpr float kOcrOutvotedShare = 0.3f;
std::vector<OcrCtcCharacter> ocrCtcOutvotedCharacters(const float* logits, int steps, int classes,
                                                      const QList<QString>& dictionary);

// The characters as one text, with the spaces the model leaves out: its training text rarely
// has them next to a Chinese, Japanese or Korean character, and it drops some between Latin
// words in monospaced text. A space goes where the crop shows a blank gap between two characters
// wider than a fraction of the ink height that depends on the two (after a comma or semicolon
// too, and after a colon in smoothed text, bitmap false; around other punctuation only where the
// gap spans cells, as before a diff's indented line; between two bars only where it is nearly a
// cell wide). In bitmap text a space the model reads after a stop or comma between digits, or
// after a stop between letters or digits, goes where the gap is narrower than a cell ("918, 004"
// is "918,004", "app. py" is "app.py").
// steps is the reading's length over the input width inputWidth, of which the crop, scaled, fills
// cropInputWidth columns.
QString ocrJoinCharacters(const std::vector<OcrCtcCharacter>& characters, const OcrInkProfile& ink, int cropCols,
                          int steps, int inputWidth, int cropInputWidth, bool bitmap = false);

// On small screen text the model often sees a word gap but scores the blank above the space
// there. Blank steps between two characters still read as a space when the space class's scores
// over them add up to at least this, between two Latin letters or digits (monospaced fonts leave
// gaps as wide as a word's around punctuation, dashes and underscores).
constexpr float kOcrSpaceScore = 0.12f;

// Greedy CTC: the best class per step, repeats merged, blanks (class 0) dropped; class k is the
// dictionary entry k - 1, and a last class past the dictionary is the space; the unsure spaces
// above are added. logits holds steps x classes floats.
QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary);

// The same, also giving ocrCtcConfidence of the characters kept.
QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary,
                           float* confidence);

// The mean of the best scores of the characters, the unsure spaces left out (0 when none is left).
float ocrCtcConfidence(const std::vector<OcrCtcCharacter>& characters);

// The recognition model reads Chinese and Latin text alike and often takes an ASCII comma,
// parenthesis or colon between Latin letters for its full-width form. A full-width punctuation
// mark (U+FF01..U+FF5E, and the ideographic comma and full stop) or a Chinese angle or square
// bracket ("《" for a tall "<", "【") whose nearest characters on both sides are not Chinese,
// Japanese or Korean becomes its ASCII form; next to such a character it stays as it is. A full-width letter or digit in a line holding ASCII letters or digits becomes
// ASCII the same way (the model gives a lone "1" as "１"); a line of full-width letters alone keeps
// them. A theta or a circled digit alone in a line of ASCII letters, digits and marks is a zero
// ("θx0F", "= ①"): no such text writes them. Curly quotes are left alone.
QString ocrNormalizePunctuation(const QString& text);

// Whether a reading is Latin text: its characters, their full-width marks read among Latin
// letters taken as ASCII (ocrNormalizePunctuation), all Latin script, marks and digits.
bool ocrIsLatinReading(const std::vector<OcrCtcCharacter>& characters);

// A dictionary carried in model metadata: one entry per line, or per character when it has none.
QList<QString> ocrSplitCharacterPayload(const QString& payload);

// A dictionary file, one entry per line (a line holding a single space is the space entry).
QList<QString> ocrReadDictFile(const QString& path);
