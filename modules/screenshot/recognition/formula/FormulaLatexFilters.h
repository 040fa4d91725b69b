#pragma once

#include <QString>

// Clean-up and plausibility tests for the LaTeX the formula model produces. Pure functions,
// safe to call from any thread.

// Tidies white space: a run of white space vanishes unless it separates two ASCII letters or
// follows a backslash, where it shrinks to its first character. Spaces inside \text, \mathrm,
// \mathbf and \operatorname groups without inner braces are removed.
QString normalizeFormulaLatex(const QString& latex);

// Removes a leading list marker ("1.", "3、"), up to four trailing equation numbers and a
// trailing full stop. A trailing ellipsis stays.
QString sanitizeFormulaLatex(const QString& latex);

// True when the text has no real content: empty, a stray ampersand outside an array-like
// environment, backslash soup, or an environment shell around fewer than two content characters.
bool formulaLatexLooksHollow(const QString& latex);

// True when a sanitised text counts as a formula.
bool formulaLatexLooksLikeMath(const QString& latex);
