/*
 * Turns LaTeX into an image in up to three stages: a structural check of the text, the TeX
 * typesetter, and a plain-text drawing when either of them turns the formula down. An empty reason
 * from formulaPreflightReason lets the text through to TeX. typesetPicture returns a null image
 * for failure and cancellation alike, so renderFormulaImage reads the flag again to tell them
 * apart. The work is done on QImage, which may be used off the GUI thread; the QPixmap functions
 * at the end convert the finished image and belong on the GUI thread.
 */
#include "FormulaRendering.h"

#include "FormulaPlainText.h"
#include "FormulaTypesetter.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFormulaImageBackground(232, 232, 255);
constexpr int kMaxTypesetLength = 2048;
constexpr int kMaxEnvironmentDepth = 16;
constexpr unsigned kForeground = 0xff1e293b;

// Digits end a command name, so \frac12 is read as frac followed by ordinary characters.
bool isNameLetter(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetter()) || (c.unicode() > 0x7f && c.isLetter());
}

bool isContent(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    return c.isLetterOrNumber();
}

QImage fallbackPicture(const QString& text, const QSize& maxSize)
{
    QString plain = FormulaPlainText::flattenLatex(text);
    // When flattening leaves nothing, the raw source is drawn, so the user still sees something of
    // the formula.
    if (plain.isEmpty())
        plain = text;
    QFont font(QStringLiteral("Times New Roman"), 22);
    font.setStyleHint(QFont::Serif);
    const QFontMetricsF metrics(font);
    const int rw = int(std::lround(metrics.horizontalAdvance(plain)));
    const int rh = int(std::lround(metrics.height()));
    // The 32 covers a 16-pixel margin on both sides. With a limit of 720, a text 100 wide gives an
    // image 132 wide and one 1000 wide is held at 720.
    const int w = std::max(80, std::min(rw + 32, std::max(120, maxSize.width())));
    const int h = std::max(48, std::min(rh + 32, std::max(64, maxSize.height())));
    QImage pixmap(w, h, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(kFormulaImageBackground);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#1e293b")));
    painter.drawText(QRect(16, 16, w - 32, h - 32), Qt::AlignCenter | Qt::TextWordWrap, plain);
    return pixmap;
}

QImage typesetPicture(const QString& text, const QSize& maxSize, const FormulaTypesetter::CancelFlag& cancel)
{
    if (!ensureTypesetter())
        return QImage();
    QString source = text.trimmed();
    // Text that brings its own display or inline delimiters keeps them; a bare \frac{a}{b} becomes
    // $$\frac{a}{b}$$.
    if (!source.startsWith(QLatin1String("$$")) && !source.startsWith(QLatin1String("\\["))
        && !source.startsWith(QLatin1String("\\(")))
        source = QStringLiteral("$$") + source + QStringLiteral("$$");
    try {
        // Holds back 24 pixels for the two 12-pixel margins, so a limit of 720 leaves 696 for the
        // layout. The floor of 144 keeps at least 120 for a very small limit.
        const std::unique_ptr<FormulaRender> render = FormulaTypesetter::instance()->parse(
            source, std::max(maxSize.width(), 144) - 24, 22.0f, 8.0f, kForeground, cancel);
        if (!render) {
            qWarning() << "[Screenshot] formula TeX parse returned null";
            return QImage();
        }
        const int w = render->getWidth(), h = render->getHeight();
        if (w < 1 || w > 8192 || h < 1 || h > 8192) {
            qWarning() << "[Screenshot] formula TeX size invalid" << w << h;
            return QImage();
        }
        // A 30 x 10 formula gets the minimum image of 80 x 40 and is drawn at (25, 15).
        const int W = std::clamp(w + 24, 80, 4096), H = std::clamp(h + 24, 40, 4096);
        QImage pixmap(W, H, QImage::Format_ARGB32_Premultiplied);
        if (pixmap.isNull()) {
            qWarning() << "[Screenshot] formula TeX pixmap alloc failed" << W << H;
            return QImage();
        }
        pixmap.fill(kFormulaImageBackground);
        {
            // The inner scope ends the painter before the image is scaled or returned, since an
            // active painter still holds its device.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // Centred when the minimum size leaves room around a small formula.
            render->draw(painter, std::max(12, (W - w) / 2), std::max(12, (H - h) / 2));
        }
        // Scales down to fit the limit and keeps the proportions; a smaller picture is not
        // enlarged.
        if (W > maxSize.width() || H > maxSize.height())
            return pixmap.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return pixmap;
    } catch (const std::exception& error) {
        // An exception after the flag was set counts as the requested stop, so it is not logged as
        // a failure.
        if (cancel && cancel->load())
            return QImage();
        qWarning() << "[Screenshot] formula TeX parse failed:" << error.what();
    } catch (...) {
        qWarning() << "[Screenshot] formula TeX parse failed: unknown";
    }
    return QImage();
}

} // namespace

bool ensureTypesetter()
{
    return FormulaTypesetter::instance()->init();
}

// Walks the text once, keeping a brace depth, the \left and \right counts and a stack of open
// environments, then tests the text as a whole. It returns at the first problem. Structure is all
// it looks at: an unknown command passes and is left to TeX.
QString formulaPreflightReason(const QString& text)
{
    if (text.size() > kMaxTypesetLength)
        return QStringLiteral("too long");
    int depth = 0, lefts = 0, rights = 0;
    QStringList environments;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (depth <= 0)
                return QStringLiteral("unbalanced }");
            --depth;
            ++i;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            ++i;
            continue;
        }
        // Guards the read of the next character below.
        if (i + 1 >= n)
            return QStringLiteral("dangling backslash");
        const QChar next = text.at(i + 1);
        // Such pairs are skipped together, so \{ leaves the depth alone, and in \\{ the brace
        // still counts because the two backslashes are used up first.
        if (QStringLiteral(" $%,\\^_{}").contains(next)) {
            i += 2;
            continue;
        }
        int end = i + 1;
        while (end < n && isNameLetter(text.at(end)))
            ++end;
        // The name is empty when no letter follows, as in \!; scanning then goes on at that
        // character, so the loop still advances.
        const QString name = text.mid(i + 1, end - i - 1);
        i = end;
        if (name == QLatin1String("left")) {
            ++lefts;
        } else if (name == QLatin1String("right")) {
            ++rights;
        } else if (name == QLatin1String("begin") || name == QLatin1String("end")) {
            while (i < n && text.at(i).isSpace())
                ++i;
            if (i >= n || text.at(i) != QLatin1Char('{'))
                return QStringLiteral("begin/end missing {");
            const int close = int(text.indexOf(QLatin1Char('}'), i + 1));
            if (close < 0)
                return QStringLiteral("begin/end unclosed {");
            const QString env = text.mid(i + 1, close - i - 1).trimmed();
            if (env.isEmpty())
                return QStringLiteral("empty env name");
            if (name == QLatin1String("begin")) {
                if (environments.size() >= kMaxEnvironmentDepth)
                    return QStringLiteral("env too nested");
                environments.append(env);
            } else {
                // Environments must close in reverse order: with a and then b open, \end{a} is a
                // mismatch.
                if (environments.isEmpty() || environments.last() != env)
                    return QStringLiteral("begin/end mismatch");
                environments.removeLast();
            }
            // Jumps past the name's closing brace, so the braces around an environment name do not
            // enter depth.
            i = close + 1;
        }
    }
    if (depth != 0)
        return QStringLiteral("unbalanced {");
    if (!environments.isEmpty())
        return QStringLiteral("unclosed \\begin{") + environments.last() + QLatin1Char('}');
    if (lefts != rights)
        return QStringLiteral("unmatched \\left/\\right");
    if (text.contains(QLatin1Char('&'))) {
        // The closing brace is left out on purpose of matching by prefix, so \begin{align also
        // accepts align* and aligned.
        static const char* const openers[] = {"\\begin{array", "\\begin{align", "\\begin{matrix", "\\begin{pmatrix",
                                              "\\begin{bmatrix", "\\begin{cases", "\\begin{gathered"};
        const bool legitimate = std::any_of(std::begin(openers), std::end(openers),
                                            [&text](const char* opener) { return text.contains(QLatin1String(opener)); });
        if (!legitimate)
            return QStringLiteral("ampersand outside array");
    }
    // Letters of command names count as content: 24 times \alpha has 120 letters and passes, while
    // 24 times \, has none and is refused. A run of 8 backslashes is refused whatever surrounds
    // it.
    int backslashes = 0, run = 0, longestRun = 0, content = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            longestRun = std::max(longestRun, ++run);
        } else {
            run = 0;
            if (isContent(c))
                ++content;
        }
    }
    if (longestRun > 7 || (backslashes >= 24 && content <= 7))
        return QStringLiteral("backslash soup");
    return QString();
}

QImage renderFormulaImage(const QString& latex, const QSize& maxSize, const FormulaTypesetter::CancelFlag& cancel)
{
    const QString text = latex.trimmed();
    if (text.isEmpty())
        return QImage();
    qDebug() << "[Screenshot] formula typeset begin latexLen=" << text.size() << "head=" << text.left(120);
    const QString reason = formulaPreflightReason(text);
    if (!reason.isEmpty()) {
        qWarning() << "[Screenshot] formula TeX skipped:" << reason << "latexLen=" << text.size();
        return fallbackPicture(text, maxSize);
    }
    const QImage picture = typesetPicture(text, maxSize, cancel);
    // Comes before the null test, because a stopped render would otherwise go on to draw the
    // fallback. It also discards a picture completed after the flag was set.
    if (cancel && cancel->load())
        return QImage();
    if (!picture.isNull()) {
        qDebug() << "[Screenshot] formula typeset done size=" << picture.size();
        return picture;
    }
    qWarning() << "[Screenshot] formula TeX missed, using fallback painter";
    return fallbackPicture(text, maxSize);
}

// Passes no cancel flag, so the caller waits for the whole TeX run.
QPixmap renderFormulaLatex(const QString& latex, const QSize& maxSize)
{
    return QPixmap::fromImage(renderFormulaImage(latex, maxSize));
}

QPixmap renderFormulaPixmap(const QString& latex, const QSize& size)
{
    return renderFormulaLatex(latex, size);
}
