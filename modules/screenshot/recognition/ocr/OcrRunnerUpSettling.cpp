#include "OcrRunnerUpSettling.h"

#include <algorithm>

void ocrSettleMixedWords(std::vector<OcrCtcCharacter>& characters, bool bitmap)
{
    auto letterOrDigit = [](const QString& text) {
        return text.size() == 1 && text.at(0).unicode() < 128 && text.at(0).isLetterOrNumber();
    };
    // A letter for a digit or back; a capital for a small letter or back in bitmap text only:
    // in smoothed text the model reads case well and code writes words in camel case.
    auto likely = [bitmap](const OcrCtcCharacter& c) {
        const QChar read = c.text.at(0);
        const QChar other = c.alternative.at(0);
        const float share = read.isDigit() != other.isDigit() ? kOcrDigitLetterShare
            : bitmap && read.toLower() == other.toLower() ? kOcrCaseShare
                                                            : 2.0f;
        return c.alternativeScore >= share * c.score;
    };
    auto alike = [](const QString& word) {
        bool digits = true, lower = true, upper = true, capitalised = !word.isEmpty() && word.at(0).isUpper();
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            digits = digits && c.isDigit();
            lower = lower && c.isLower();
            upper = upper && c.isUpper();
            if (i > 0)
                capitalised = capitalised && c.isLower();
        }
        return digits || lower || upper || capitalised;
    };
    for (size_t start = 0; start < characters.size();) {
        size_t end = start;
        while (end < characters.size() && letterOrDigit(characters[end].text))
            ++end;
        if (end == start) {
            ++start;
            continue;
        }
        QString word;
        for (size_t i = start; i < end; ++i)
            word += characters[i].text;
        // One character after a dot and a word of letters or digits: a file's extension, a
        // version's last number. It takes the word's kind when its runner-up has it ("cpp.0").
        if (word.size() == 1 && start >= 2 && characters[start - 1].text == QLatin1String(".")
            && letterOrDigit(characters[start - 2].text) && letterOrDigit(characters[start].alternative)
            && likely(characters[start])) {
            QString before;
            for (size_t i = start - 1; i > 0 && letterOrDigit(characters[i - 1].text); --i)
                before.prepend(characters[i - 1].text);
            const QString taken = before + characters[start].alternative;
            if (alike(before) && alike(taken) && !alike(before + word))
                std::swap(characters[start].text, characters[start].alternative);
        }
        // A name with a number ("project1", "utf8") stays: smoothed text draws its number clearly,
        // and so does bitmap text but for a last 0 or 9, drawn there as the O, o or g that end
        // words far more often ("INF0", "jp9").
        auto numbered = [&word, bitmap] {
            qsizetype letters = 0;
            while (letters < word.size() && word.at(letters).isLetter())
                ++letters;
            qsizetype digits = letters;
            while (digits < word.size() && word.at(digits).isDigit())
                ++digits;
            const bool likeLetter = digits == letters + 1 && (word.back() == QLatin1Char('0') || word.back() == QLatin1Char('9'));
            return letters > 0 && digits > letters && digits == word.size() && !(bitmap && likeLetter);
        };
        // A hash in hex ("0fc8962"): its zeros read as the letter O, which no hex number holds.
        auto hexZeros = [&] {
            bool digit = false;
            std::vector<size_t> zeros;
            for (size_t i = start; i < end; ++i) {
                const QChar c = characters[i].text.at(0);
                if (c == QLatin1Char('O') || c == QLatin1Char('o')) {
                    if (characters[i].alternative != QLatin1String("0") || !likely(characters[i]))
                        return std::vector<size_t>();
                    zeros.push_back(i);
                } else if (c.isDigit()) {
                    digit = true;
                } else if (c < QLatin1Char('a') || c > QLatin1Char('f')) {
                    return std::vector<size_t>();
                }
            }
            return digit && word.size() >= kOcrHashLength ? zeros : std::vector<size_t>();
        };
        for (const size_t i : hexZeros())
            std::swap(characters[i].text, characters[i].alternative);
        // A hex literal ("0x0F") holds digits after its 0x, and no O: the model reads the zeros of
        // a bitmap font as the letter whatever their runner-up.
        auto hexDigit = [](QChar c) {
            return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char('O');
        };
        if (word.size() >= 3 && (word.at(0) == QLatin1Char('0') || word.at(0) == QLatin1Char('O'))
            && (word.at(1) == QLatin1Char('x') || word.at(1) == QLatin1Char('X'))
            && std::all_of(word.cbegin() + 2, word.cend(), hexDigit)) {
            for (size_t i = start; i < end; ++i) {
                if (characters[i].text == QLatin1String("O")) {
                    characters[i].alternative = characters[i].text;
                    characters[i].alternativeScore = characters[i].score;
                    characters[i].text = QStringLiteral("0");
                }
            }
            word.replace(QLatin1Char('O'), QLatin1Char('0'));
        }
        if (word.size() > 1 && !alike(word) && !numbered()) {
            // The likeliest runner-ups first; one of them, else two.
            std::vector<size_t> candidates;
            for (size_t i = start; i < end; ++i) {
                if (letterOrDigit(characters[i].alternative) && likely(characters[i]))
                    candidates.push_back(i);
            }
            std::sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
                return characters[a].alternativeScore / characters[a].score
                    > characters[b].alternativeScore / characters[b].score;
            });
            auto settles = [&](std::initializer_list<size_t> taken) {
                QString changed = word;
                for (const size_t i : taken)
                    changed[qsizetype(i - start)] = characters[i].alternative.at(0);
                if (!alike(changed))
                    return false;
                // In a word that starts as a number, a digit read surely turns a letter only to
                // agree with letters read at least as surely: a number's colon the model took for
                // a letter ("8t" for "8:") makes no word of it. An unsure one may be a mark ("d2x"
                // for "d%%"); a word of letters takes its letters ("INF0", "r00t").
                for (const size_t i : taken) {
                    if (!word.at(0).isDigit() || !characters[i].text.at(0).isDigit()
                        || characters[i].alternative.at(0).isDigit() || characters[i].score < kOcrSureDigit)
                        continue;
                    for (size_t j = start; j < end; ++j) {
                        if (std::find(taken.begin(), taken.end(), j) == taken.end()
                            && characters[j].text.at(0).isLetter() && characters[j].score < characters[i].score)
                            return false;
                    }
                }
                for (const size_t i : taken)
                    std::swap(characters[i].text, characters[i].alternative);
                return true;
            };
            bool settled = false;
            for (size_t a = 0; a < candidates.size() && !settled; ++a)
                settled = settles({candidates[a]});
            for (size_t a = 0; a < candidates.size() && !settled; ++a) {
                for (size_t b = a + 1; b < candidates.size() && !settled; ++b)
                    settled = settles({candidates[a], candidates[b]});
            }
        }
        start = end;
    }
    auto letter = [&](const OcrCtcCharacter& c) { return letterOrDigit(c.text) && c.text.at(0).isLetter(); };
    // A time's colon read as a letter between two digits ("10t30"); a per cent sign read as an X
    // ("%CPU"). A colon after a word read as a letter ("couriert") is left to its ink.
    const QString colon(QLatin1Char(':'));
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.alternativeScore < kOcrStopShare * c.score)
            continue;
        const bool time = bitmap && i > 0 && i + 1 < characters.size() && c.alternative == colon && letter(c)
            && characters[i - 1].text.at(0).isDigit() && characters[i + 1].text.at(0).isDigit();
        // A multiplication sign stands between numbers; elsewhere it is a letter x read alone
        // ("-        x = 7").
        auto digitAt = [&](size_t j, int step) {
            for (; j < characters.size(); j += size_t(step)) {
                if (!characters[j].text.trimmed().isEmpty())
                    return characters[j].text.at(0).isDigit();
            }
            return false;
        };
        const bool times = c.text == QStringLiteral("\u00d7") && !(i > 0 && digitAt(i - 1, -1) && digitAt(i + 1, 1));
        if (times) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = QStringLiteral("x");
        } else if (time || (c.text == QLatin1String("X") && c.alternative == QLatin1String("%"))) {
            std::swap(c.text, c.alternative);
        }
    }
    // A bitmap font's tilde is a small wave at the top of the cell that the model, unsure, takes
    // for a quote or a star; between a colon and a slash it is the home folder of a prompt (":~/").
    // The colon there, its dots drawn as small crosses in 6x13, reads as a t or plus that is
    // unsure or has the colon as runner-up.
    for (size_t i = 1; bitmap && i + 1 < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        OcrCtcCharacter& before = characters[i - 1];
        const bool colonRunnerUp = before.alternative == colon && before.alternativeScore >= kOcrStopShare * before.score;
        const bool colonLike = before.text == colon
            || ((before.text == QLatin1String("t") || before.text == QLatin1String("+"))
                && (before.score < kOcrTildeScore || colonRunnerUp));
        if ((c.text == QLatin1String("\"") || c.text == QLatin1String("*")) && c.score < kOcrTildeScore && colonLike
            && characters[i + 1].text == QLatin1String("/")) {
            before.text = colon;
            c.text = QStringLiteral("~");
        }
    }
}
