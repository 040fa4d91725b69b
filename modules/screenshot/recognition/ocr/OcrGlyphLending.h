#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// One line's reading with what it was read from: the crop as read (without the rows added above
// and below), and the reading's length steps over the input width inputWidth, of which the line,
// scaled, fills lineInputWidth columns.
struct OcrLineReading {
    std::vector<OcrCtcCharacter> characters;
    cv::Mat line;
    int steps = 0;
    int inputWidth = 0;
    int lineInputWidth = 0;
    // The glyphs the blank won alone (ocrCtcOutvotedCharacters).
    std::vector<OcrCtcCharacter> outvoted;
};

// A terminal draws each character of a font the same wherever it stands; the model reads a glyph
// alone in a column (a size's "0", a pid) far worse than the same glyph in a word, and leaves it
// out or takes it for an O. A letter or digit read at least kOcrSureGlyph whose glyph has its run
// of inked columns to itself lends its reading to the glyphs drawn like it (their ink alike to a
// quarter of its inked pixels, as the crops resample it, and clearly nearer than any other
// letter's): one read below kOcrUnsureGlyph as a character outside ASCII ("θ", "Ｏ") takes it,
// and so does a letter outside a word (a word's gap apart, or beside no letter) whose runner-up
// is that digit ("O" read for "0"); one the model left out in a Latin line (its full-width
// brackets taken as code's), a word's gap apart or between two glyphs read as letters ("www" read
// "ww"), is put in (a line read empty whose only glyph it is reads it). Ink that readings give two
// letters for lends nothing. A glyph a word's gap apart that the model scored below the blank as
// one of the glyphs drawn alike (OcrLineReading::outvoted: "== 0 ||") takes that glyph where its
// ink is nearer it than any other letter's, however little nearer.
// In a name of capitals and digits ("ISO8859", "KOI8", "LPT0") a zero and an O, a 1 and an I,
// are told apart by how the picture draws its numbers' digits (a size's, a date's): a zero after a
// capital drawn unlike them is the O, an O drawn like them the zero, where the face's shapes do
// not tell them apart (Sony's 8x16 rounds its O's corners as its zero's). Inside a name of small
// letters ("nvme0n1p1", "sda1") an O as tall as the digits and drawn like their zeros is the
// zero, and an l or I drawn like their ones (and, in a smoothed face, unlike the face's own l or
// I) is the one; so is an S or B after a digit drawn like their 5s or 8s ("50SM" for "505M").
// A bitmap glyph read as O, o or 0 in a name of letters and digits ("LPTO", "~ou") is the one
// whose pixels it has of the numbers' zeros and the Os read surely beside a letter, where the
// picture holds both; a zero turns an O only after a capital, outside a hex literal. A name
// that then holds a digit has its case settled again ("Cc0" reads "CC0").
// A name of letters and digits whose every letter is read below kOcrSureGlyph, has a digit for
// runner-up and is drawn like the glyphs read surely as that digit is a number ("ll" for "11").
constexpr float kOcrSureGlyph = 0.95f;
constexpr float kOcrUnsureGlyph = 0.9f;
void ocrSettleGlyphsFromInk(std::vector<OcrLineReading>& readings);
