#include "FormulaTypesetter.h"

#include <platform/HeldFolder.h>
#include <platform/PrivateFiles.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QLatin1String kRenderFolderPrefix("formula-");

// A render's own folder in the scratch folder, held while the render runs and removed with what
// TeX wrote when it ends; what a killed run left goes before the first render of the next one.
std::unique_ptr<HeldFolder> makeRenderFolder()
{
    const QString scratch = PrivateFiles::scratchFolder();
    if (scratch.isEmpty())
        return nullptr;
    static std::once_flag leftovers;
    std::call_once(leftovers, [&scratch] {
        PrivateFiles::removeUnheld(scratch, {kRenderFolderPrefix + QLatin1Char('*')}, PrivateFiles::Kind::Folder);
    });
    return HeldFolder::create(scratch, kRenderFolderPrefix);
}

// TeX measures in points; a 10 pt body font drawn at the caller's text size.
constexpr double kBodyPoints = 10.0;
// How often a running program is checked for being cancelled or too large.
constexpr int kStepMs = 50;
// How much of a program's output is kept for its error message.
constexpr qsizetype kKeptOutputBytes = 64 * 1024;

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

// What the files directly in `folder` take together (TeX writes no sub-folders).
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        total += file.size();
    return total;
}

// Runs one program inside the private folder; false when it fails, outlives the limit, writes more
// than the folder may hold, or is stopped. The wait is cut into short steps so that a cancelled
// render ends at once.
bool runBounded(const QString& program, const QStringList& arguments, const QString& folder,
                const FormulaTypesetter::Config& config, const std::function<bool()>& stopped, QByteArray* output,
                QString* failure)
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
    // No single file may pass the folder's limit; the kernel stops the writer at once.
    const rlim_t fileLimit = rlim_t(std::max<qint64>(config.scratchLimitBytes, 4096));
    process.setChildProcessModifier([fileLimit] {
        const rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const QString name = QFileInfo(program).fileName();
    const auto keepOutput = [&process, output] {
        // Read as it comes, or TeX blocks on a full pipe; only the tail, where TeX puts its error.
        output->append(process.readAll());
        if (output->size() > kKeptOutputBytes)
            output->remove(0, output->size() - kKeptOutputBytes);
    };
    QElapsedTimer clock;
    clock.start();
    output->clear();
    process.start(program, arguments);
    if (!process.waitForStarted(config.timeLimitMs)) {
        *failure = name + QStringLiteral(" did not start");
        return false;
    }
    while (!process.waitForFinished(kStepMs)) {
        keepOutput();
        const bool cancelled = stopped();
        const bool tooLarge = folderBytes(folder) >= config.scratchLimitBytes;
        if (cancelled || tooLarge || clock.elapsed() >= config.timeLimitMs) {
            *failure = name + (cancelled ? QStringLiteral(" cancelled")
                               : tooLarge ? QStringLiteral(" wrote too much")
                                          : QStringLiteral(" timed out"));
            process.kill();
            process.waitForFinished(2000);
            return false;
        }
    }
    keepOutput();
    if (folderBytes(folder) >= config.scratchLimitBytes) {
        *failure = name + QStringLiteral(" wrote too much");
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *failure = name + QStringLiteral(" failed");
    return false;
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
    if (!m_quitHooked && QCoreApplication::instance()) {
        m_quitHooked = true;
        // Quitting waits for the pool's threads; a render must not hold it for its time limit.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [this] { shutDown(); });
    }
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

void FormulaTypesetter::shutDown()
{
    m_shutDown = true;
}

void FormulaTypesetter::configure(const Config& config)
{
    {
        QMutexLocker lock(&m_mutex);
        m_config = config;
        m_initDone = false;
        m_cache.clear();
        m_shutDown = false;
    }
    init();
}

std::unique_ptr<FormulaRender> FormulaTypesetter::parse(const QString& latex, int width, float textSize, float,
                                                        unsigned foreground, const CancelFlag& cancel)
{
    if (!init())
        throw std::runtime_error("TeX is not installed");
    const QString key = QString::number(width) + QLatin1Char('\n') + QString::number(foreground, 16)
                        + QLatin1Char('\n') + latex;
    QByteArray svg;
    Config config;
    QString latexProgram;
    QString dvisvgmProgram;
    {
        QMutexLocker lock(&m_mutex);
        if (const QByteArray* cached = m_cache.object(key))
            svg = *cached;
        config = m_config;
        latexProgram = m_latex;
        dvisvgmProgram = m_dvisvgm;
    }
    if (svg.isNull()) {
        // TeX runs unlocked: each render has its own folder, and a slow one must not hold others.
        svg = runTex(latex, foreground, config, latexProgram, dvisvgmProgram, cancel);
        QMutexLocker lock(&m_mutex);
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

QByteArray FormulaTypesetter::runTex(const QString& source, unsigned foreground, const Config& config,
                                     const QString& latex, const QString& dvisvgm, const CancelFlag& cancel)
{
    const auto stopped = [this, cancel] { return m_shutDown.load() || (cancel && cancel->load()); };
    if (stopped())
        throw std::runtime_error("cancelled");
    // In the user's private scratch folder; removed with everything TeX wrote when the render ends.
    const std::unique_ptr<HeldFolder> folder = makeRenderFolder();
    if (!folder)
        throw std::runtime_error("no temporary folder");
    if (!PrivateFiles::writeNewFile(folder->path(), QStringLiteral("formula.tex"), documentFor(source, foreground).toUtf8()))
        throw std::runtime_error("cannot write the TeX source");

    QByteArray log;
    QString failure;
    const QStringList latexArguments{QStringLiteral("-no-shell-escape"), QStringLiteral("-interaction=nonstopmode"),
                                     QStringLiteral("-halt-on-error"), QStringLiteral("formula.tex")};
    if (!runBounded(latex, latexArguments, folder->path(), config, stopped, &log, &failure)) {
        const bool texError = failure.endsWith(QLatin1String(" failed"));
        throw std::runtime_error((texError ? lastTexError(log) : failure).toStdString());
    }
    const QStringList svgArguments{QStringLiteral("--no-fonts"), QStringLiteral("--no-specials"),
                                   QStringLiteral("--exact-bbox"), QStringLiteral("--output=formula.svg"),
                                   QStringLiteral("formula.dvi")};
    if (!runBounded(dvisvgm, svgArguments, folder->path(), config, stopped, &log, &failure))
        throw std::runtime_error(failure.toStdString());
    QFile svg(QDir(folder->path()).filePath(QStringLiteral("formula.svg")));
    if (!svg.open(QIODevice::ReadOnly))
        throw std::runtime_error("dvisvgm wrote no picture");
    return svg.readAll();
}
