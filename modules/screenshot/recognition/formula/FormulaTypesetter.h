#pragma once

#include <QByteArray>
#include <QCache>
#include <QMutex>
#include <QSizeF>
#include <QString>

#include <atomic>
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
// `latex`, then `dvisvgm --no-fonts --no-specials` turns the page into an SVG. The formula is
// model output, so TeX runs without shell escape, may read and write only inside a private folder
// made for each render (openin_any/openout_any=p), and is killed after a hard time limit: an
// endless macro cannot hang the caller. dvisvgm ignores every \special, so the text cannot reach
// raw SVG, pictures or PostScript. Renders are cached by (text, width). Thread-safe; renders on
// several threads run side by side.
class FormulaTypesetter
{
public:
    // Set by the caller to stop its render: TeX is killed and parse throws.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    struct Config {
        QString latexProgram;   // empty: looked up on PATH
        QString dvisvgmProgram; // empty: looked up on PATH
        int timeLimitMs = 15000;
        // What one render may write in its scratch folder; a run that writes more is stopped.
        qint64 scratchLimitBytes = 16 * 1024 * 1024;
    };

    static FormulaTypesetter* instance();

    // Finds the programs; false when TeX is not installed. Idempotent.
    bool init();
    bool isReady();
    // Throws std::runtime_error when TeX rejects the formula or runs out of time.
    std::unique_ptr<FormulaRender> parse(const QString& latex, int width, float textSize, float lineSpace,
                                         unsigned foreground, const CancelFlag& cancel = {});
    // Stops every running render and refuses new ones, so that quitting never waits for TeX. Runs
    // by itself when the application is about to quit.
    void shutDown();
    // Replaces the programs and time limit, drops the cache and runs init again (tests).
    void configure(const Config& config);

private:
    FormulaTypesetter() = default;
    QByteArray runTex(const QString& source, unsigned foreground, const Config& config, const QString& latex,
                      const QString& dvisvgm, const CancelFlag& cancel);

    QMutex m_mutex;
    Config m_config;
    bool m_initDone = false;
    bool m_ready = false;
    bool m_quitHooked = false;
    std::atomic<bool> m_shutDown{false};
    QString m_latex;
    QString m_dvisvgm;
    QCache<QString, QByteArray> m_cache{32};
};
