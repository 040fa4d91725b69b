#pragma once

#include <QString>

// A readable one-line plain-text version of a LaTeX formula, for when it cannot be typeset:
// Greek letters and common symbols as Unicode characters, fractions as (a)/(b), roots as √(x),
// scripts as ^ and _ followed by their argument, no braces or dollar signs.
namespace FormulaPlainText {

// The plain text of `latex`, white space simplified. Never fails.
QString flattenLatex(const QString& latex);

// The replacement of a command name (without the backslash): a null string for a name without
// one, an empty but non-null string for a style command such as mathrm.
QString greek(const QString& name);

} // namespace FormulaPlainText
