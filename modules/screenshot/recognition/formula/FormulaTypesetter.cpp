#include "FormulaTypesetter.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cmath>

namespace {

// TeX measures in points; a 10 pt body font drawn at the caller's text size.
constexpr double kBodyPoints = 10.0;

QString documentFor(const QString& source, unsigned foreground)
{
    const QColor color = QColor::fromRgba(foreground);
    return QStringLiteral("\\documentclass{article}\n"
                          "\\usepackage{amsmath}\n\\usepackage{amssymb}\n\\usepackage{color}\n"
                          "\\pagestyle{empty}\n\\begin{document}\n"
                          "\\definecolor{fg}{RGB}{%1,%2,%3}\\color{fg}\n%4\n\\end{document}\n")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(source);
}

QString lastTexError(const QByteArray& log)
{
    const QString text = QString::fromUtf8(log);
    const qsizetype at = text.indexOf(QLatin1String("\n! "));
    if (at < 0)
        return QStringLiteral("latex failed");
    return text.mid(at + 3).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Runs one program inside the private folder; false when it fails or outlives the limit.
bool runBounded(const QString& program, const QStringList& arguments, const QString& folder, int limitMs,
                QByteArray* output, bool* timedOut)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("openin_any"), QStringLiteral("p"));
    environment.insert(QStringLiteral("openout_any"), QStringLiteral("p"));
    environment.insert(QStringLiteral("shell_escape"), QStringLiteral("f"));
    environment.insert(QStringLiteral("TEXMFOUTPUT"), folder);
    environment.insert(QStringLiteral("HOME"), folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(limitMs))
        return false;
    if (!process.waitForFinished(limitMs)) {
        *timedOut = true;
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

FormulaRender::FormulaRender(QByteArray svg, const QSizeF& size)
    : m_svg(std::move(svg))
    , m_size(size)
{
}

int FormulaRender::getWidth() const
{
    return int(std::ceil(m_size.width()));
}

int FormulaRender::getHeight() const
{
    return int(std::ceil(m_size.height()));
}

void FormulaRender::draw(QPainter& painter, int x, int y) const
{
    QSvgRenderer renderer(m_svg);
    renderer.render(&painter, QRectF(QPointF(x, y), m_size));
}

FormulaTypesetter* FormulaTypesetter::instance()
{
    static FormulaTypesetter typesetter;
    return &typesetter;
}

bool FormulaTypesetter::init()
{
    QMutexLocker lock(&m_mutex);
    if (!m_initDone) {
        m_initDone = true;
        m_latex = m_config.latexProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("latex"))
                                                  : m_config.latexProgram;
        m_dvisvgm = m_config.dvisvgmProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("dvisvgm"))
                                                      : m_config.dvisvgmProgram;
        m_ready = QFile::exists(m_latex) && QFile::exists(m_dvisvgm);
    }
    return m_ready;
}

bool FormulaTypesetter::isReady()
{
    return init();
}

void FormulaTypesetter::configure(const Config& config)
{
    {
        QMutexLocker lock(&m_mutex);
        m_config = config;
        m_initDone = false;
        m_cache.clear();
    }
    init();
}

std::unique_ptr<FormulaRender> FormulaTypesetter::parse(const QString& latex, int width, float textSize, float,
                                                        unsigned foreground)
{
    if (!init())
        throw std::runtime_error("TeX is not installed");
    QMutexLocker lock(&m_mutex);
    const QString key = QString::number(width) + QLatin1Char('\n') + QString::number(foreground, 16)
                        + QLatin1Char('\n') + latex;
    QByteArray svg;
    if (const QByteArray* cached = m_cache.object(key))
        svg = *cached;
    else {
        svg = runTex(latex, foreground);
        m_cache.insert(key, new QByteArray(svg));
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw std::runtime_error("dvisvgm wrote no picture");
    // The SVG measures in points; scale so that the 10 pt body font is textSize pixels high.
    const QSizeF points = renderer.viewBoxF().size();
    const double scale = textSize / kBodyPoints;
    return std::make_unique<FormulaRender>(svg, points * scale);
}

QByteArray FormulaTypesetter::runTex(const QString& source, unsigned foreground)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    QFile tex(folder.filePath(QStringLiteral("formula.tex")));
    if (!tex.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the TeX source");
    tex.write(documentFor(source, foreground).toUtf8());
    tex.close();

    QByteArray log;
    bool timedOut = false;
    const QStringList latexArguments{QStringLiteral("-no-shell-escape"), QStringLiteral("-interaction=nonstopmode"),
                                     QStringLiteral("-halt-on-error"), QStringLiteral("formula.tex")};
    if (!runBounded(m_latex, latexArguments, folder.path(), m_config.timeLimitMs, &log, &timedOut))
        throw std::runtime_error(timedOut ? "latex timed out" : lastTexError(log).toStdString());
    const QStringList svgArguments{QStringLiteral("--no-fonts"), QStringLiteral("--exact-bbox"),
                                   QStringLiteral("--output=formula.svg"), QStringLiteral("formula.dvi")};
    if (!runBounded(m_dvisvgm, svgArguments, folder.path(), m_config.timeLimitMs, &log, &timedOut))
        throw std::runtime_error(timedOut ? "dvisvgm timed out" : "dvisvgm failed");
    QFile svg(folder.filePath(QStringLiteral("formula.svg")));
    if (!svg.open(QIODevice::ReadOnly))
        throw std::runtime_error("dvisvgm wrote no picture");
    return svg.readAll();
}
