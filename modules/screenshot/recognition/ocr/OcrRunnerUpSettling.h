#pragma once

#include "OcrCtcDecoding.h"

#include <vector>

// Letters and digits of one word written alike. A word the model read as a mix of letters and
// digits, or in bitmap text of cases, that one or two of its runner-ups make all digits, all small
// letters, all capitals or capitalised, takes them ("INF0" -> "INFO", "jp9" -> "jpg", "cPp" ->
// "cpp"): a digit's letter or a letter's digit when it scored at least kOcrDigitLetterShare of the
// character, a letter's other case at least kOcrCaseShare. In a word that starts with a digit, a
// digit read at least kOcrSureDigit takes its letter only beside letters read at least as surely
// ("8t", a number's colon read as a t, keeps its 8). One character after a word and a dot
// takes that word's kind the same way ("cpp.0" -> "cpp.o"). Stops and commas stay as read here:
// in bitmap text their ink decides (ocrSettleMarksFromInk), and so it does for a colon read
// as a letter after a word ("couriert"). In bitmap text a letter between two digits whose
// runner-up is a colon scoring at least kOcrStopShare of it takes the colon ("10t30"). An X
// whose runner-up (at that share) is the per cent sign takes the sign ("%CPU" read "XCPU"). A
// multiplication sign read anywhere but between two numbers is the letter x read alone ("x = 7"
// read "× = 7"), whatever the scores. A
// hex number of at least kOcrHashLength characters with a digit ("0fc8962") takes the zeros its
// O's runner-ups are; a hex literal ("0x0F", read "OxOF") takes zeros for all its O's, whatever
// their runner-ups. In
// bitmap text a quote or star read below kOcrTildeScore between a colon and a slash is the tilde
// of a prompt's home folder (":~/"), and so is one between a t or plus read below that score (the
// colon as 6x13 draws it) and a slash, that t or plus the colon.
// Bitmap fonts draw these pairs nearly alike (O and 0, g and 9, p and P at 13 px) and the model
// reads them a letter at a time; words that mix on purpose (a hash, camel case in smoothed text,
// a name with a number: "QString", "project1") read clearly and stay as read, but for a bitmap
// name's last 0 or 9 (drawn as the O, o or g that end words far more often).
constexpr float kOcrDigitLetterShare = 0.01f;
constexpr float kOcrCaseShare = 0.1f;
constexpr float kOcrSureDigit = 0.9f;
constexpr float kOcrStopShare = 0.01f;
constexpr float kOcrTildeScore = 0.7f;
constexpr qsizetype kOcrHashLength = 7;

void ocrSettleMixedWords(std::vector<OcrCtcCharacter>& characters, bool bitmap);
