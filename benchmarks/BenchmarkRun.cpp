/*
 * Gives benchmark programs their options, a Qt platform to run on, test windows, timing statistics
 * and output files. Choosing the platform sets environment variables that Qt reads when the
 * application is created, so useOffscreen() or startDisplay() has to run before that.
 * showWindowGrid() and settled() need the application to exist. The private X server belongs to
 * the object and goes away with it.
 */
#include "BenchmarkRun.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <support/XvfbSession.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <numeric>

BenchmarkRun::Spread::Spread(std::vector<double> values)
    : m_values(std::move(values))
{
    // Sorted once here, so that the figures below can read by position.
    std::sort(m_values.begin(), m_values.end());
}

double BenchmarkRun::Spread::min() const
{
    // An empty set gives 0, as in the other figures, because front() on an empty vector is
    // undefined.
    return m_values.empty() ? 0.0 : m_values.front();
}

double BenchmarkRun::Spread::max() const
{
    return m_values.empty() ? 0.0 : m_values.back();
}

double BenchmarkRun::Spread::mean() const
{
    return m_values.empty() ? 0.0 : std::accumulate(m_values.begin(), m_values.end(), 0.0) / double(m_values.size());
}

double BenchmarkRun::Spread::median() const
{
    if (m_values.empty())
        return 0.0;
    const size_t n = m_values.size();
    // For 1, 2, 3, 10 this is (2 + 3) / 2 = 2.5.
    return n % 2 ? m_values[n / 2] : (m_values[n / 2 - 1] + m_values[n / 2]) / 2.0;
}

double BenchmarkRun::Spread::at(double q) const
{
    if (m_values.empty())
        return 0.0;
    // The clamp serves q = 1: with 20 values the index would be 20, one past the end. A negative q
    // is not allowed for.
    return m_values[std::min(m_values.size() - 1, size_t(q * double(m_values.size())))];
}

BenchmarkRun::BenchmarkRun(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        m_arguments << QString::fromLocal8Bit(argv[i]);
}

// Defined here, where XvfbSession is a complete type, as unique_ptr needs to delete it.
BenchmarkRun::~BenchmarkRun() = default;

bool BenchmarkRun::flag(const QString& name) const
{
    return m_arguments.contains(name);
}

QString BenchmarkRun::value(const QString& name, const QString& fallback) const
{
    const qsizetype at = m_arguments.indexOf(name);
    // The first occurrence counts, and the next argument is taken as it is, even if it is another
    // option.
    return at >= 0 && at + 1 < m_arguments.size() ? m_arguments.at(at + 1) : fallback;
}

qint64 BenchmarkRun::number(const QString& name, qint64 fallback) const
{
    const QString text = value(name);
    // A missing option comes back as a null string and gives the fallback. Text that is not a
    // number gives 0 instead.
    return text.isNull() ? fallback : text.toLongLong();
}

int BenchmarkRun::runs(int fallback) const
{
    return int(std::max<qint64>(1, number(QStringLiteral("--runs"), fallback)));
}

qint64 BenchmarkRun::positional(int index, qint64 fallback) const
{
    // Options count as positions too; index 0 is the first argument after the program's name.
    return index < m_arguments.size() ? m_arguments.at(index).toLongLong() : fallback;
}

void BenchmarkRun::useOffscreen(const char* loggingRules)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (loggingRules)
        qputenv("QT_LOGGING_RULES", loggingRules);
}

bool BenchmarkRun::startDisplay(int width, int height, bool withWindowManager)
{
    m_display = std::make_unique<XvfbSession>(width, height);
    if (!m_display->start(withWindowManager)) {
        std::fprintf(stderr, "%s\n", qPrintable(m_display->errorString()));
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

std::vector<std::unique_ptr<QWidget>> BenchmarkRun::showWindowGrid(int count)
{
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<QWidget>();
        // Eight to a row, overlapping: window 9 stands at (240, 240).
        w->setGeometry(40 + (i % 8) * 200, 60 + (i / 8) * 180, 320, 260);
        w->show();
        windows.push_back(std::move(w));
    }
    return windows;
}

bool BenchmarkRun::settled(const std::vector<std::unique_ptr<QWidget>>& windows, const std::function<bool()>& more)
{
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    // Polls for up to 20 seconds while events are processed. more() is asked only once all windows
    // are visible.
    const bool settled = QTest::qWaitFor([&] {
        size_t managed = 0;
        for (const auto& w : windows)
            managed += system->isVisible(quint64(w->winId())) ? 1 : 0;
        return managed == windows.size() && (!more || more());
    }, 20000);
    if (!settled)
        std::fprintf(stderr, "windows did not settle under the window manager\n");
    return settled;
}

void BenchmarkRun::useOcrModelCache()
{
    // A root that is already set wins.
    if (!qEnvironmentVariableIsEmpty("OPALYN_OCR_ROOT"))
        return;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::home().filePath(QStringLiteral(".cache")));
    qputenv("OPALYN_OCR_ROOT", QDir(cache).filePath(QStringLiteral("lmscreen/ocr")).toUtf8());
}

int BenchmarkRun::cores()
{
    return QThread::idealThreadCount();
}

qint64 BenchmarkRun::statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   1234 kB" loses its label and padding, and the first word gives 1234.
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void BenchmarkRun::dumpPicture(const QString& dir, const QString& name, const QImage& picture, const QStringList& lines)
{
    QDir().mkpath(dir);
    picture.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    writeLines(dir, name + QStringLiteral(".txt"), lines);
}

void BenchmarkRun::writeLines(const QString& dir, const QString& fileName, const QStringList& lines)
{
    QDir().mkpath(dir);
    QFile text(QDir(dir).filePath(fileName));
    // If the file cannot be opened, nothing is written or reported.
    if (text.open(QIODevice::WriteOnly | QIODevice::Truncate))
        text.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}
