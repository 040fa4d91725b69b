#pragma once

#include <QByteArray>
#include <QCache>
#include <QMutex>
#include <QSizeF>
#include <QString>

#include <memory>
#include <stdexcept>

class QPainter;

// One typeset formula: its size in pixels and the vector picture that draws it.
class FormulaRender
{
public:
    FormulaRender(QByteArray svg, const QSizeF& size);

    int getWidth() const;
    int getHeight() const;
    void draw(QPainter& painter, int x, int y) const;
    const QByteArray& svg() const { return m_svg; }

private:
    QByteArray m_svg;
    QSizeF m_size;
};

// Typesets LaTeX with the TeX installation: a small amsmath/amssymb document goes through
// `latex`, then `dvisvgm --no-fonts` turns the page into an SVG. The formula is model output, so
// TeX runs without shell escape, may read and write only inside a private folder made for each
// render (openin_any/openout_any=p), and is killed after a hard time limit: an endless macro
// cannot hang the caller. Renders are cached by (text, width). Thread-safe: one render at a time.
class FormulaTypesetter
{
public:
    struct Config {
        QString latexProgram;   // empty: looked up on PATH
        QString dvisvgmProgram; // empty: looked up on PATH
        int timeLimitMs = 15000;
    };

    static FormulaTypesetter* instance();

    // Finds the programs; false when TeX is not installed. Idempotent.
    bool init();
    bool isReady();
    // Throws std::runtime_error when TeX rejects the formula or runs out of time.
    std::unique_ptr<FormulaRender> parse(const QString& latex, int width, float textSize, float lineSpace,
                                         unsigned foreground);
    // Replaces the programs and time limit, drops the cache and runs init again (tests).
    void configure(const Config& config);

private:
    FormulaTypesetter() = default;
    QByteArray runTex(const QString& source, unsigned foreground);

    QMutex m_mutex;
    Config m_config;
    bool m_initDone = false;
    bool m_ready = false;
    QString m_latex;
    QString m_dvisvgm;
    QCache<QString, QByteArray> m_cache{32};
};
