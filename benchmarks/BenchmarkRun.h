#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QImage;
class QWidget;
class XvfbSession;

// What every benchmark program repeats: its arguments, the display or platform it runs on, the
// core count its figures are printed with, and the spread of its timings. Made first in main,
// before the application, so that a private X server outlives it.
class BenchmarkRun
{
public:
    // Timings in the unit they were taken in, sorted.
    class Spread
    {
    public:
        explicit Spread(std::vector<double> values);
        size_t count() const { return m_values.size(); }
        double min() const;
        double max() const;
        double mean() const;
        // Between the two middle values when the count is even.
        double median() const;
        // The nearest rank: the value at share q of the sorted timings (0.5 is the upper middle).
        double at(double q) const;

    private:
        std::vector<double> m_values;
    };

    BenchmarkRun(int argc, char** argv);
    ~BenchmarkRun();

    // The arguments after the program's name.
    QStringList arguments() const { return m_arguments; }
    bool flag(const QString& name) const;
    // "--name VALUE", or the fallback when the option or its value is missing.
    QString value(const QString& name, const QString& fallback = {}) const;
    qint64 number(const QString& name, qint64 fallback) const;
    // "--runs N", at least one.
    int runs(int fallback) const;
    // The index-th argument as a number, for programs that take their figures by position.
    qint64 positional(int index, qint64 fallback) const;

    // Qt without a display, for benchmarks that draw but show nothing; logging rules when given.
    static void useOffscreen(const char* loggingRules = nullptr);
    // A private X server of this size (with openbox unless told otherwise) and Qt on xcb; false,
    // with the reason on stderr, when it does not start.
    bool startDisplay(int width, int height, bool withWindowManager = true);
    // Plain top-level windows in a grid over a 1920x1080 desktop, shown: what hover benchmarks
    // move the mouse over.
    static std::vector<std::unique_ptr<QWidget>> showWindowGrid(int count);
    // Waits until the window manager shows every window (and more() holds, when given); false,
    // said on stderr, when they do not settle.
    static bool settled(const std::vector<std::unique_ptr<QWidget>>& windows, const std::function<bool()>& more = {});
    // The OCR models from the dependency cache unless OPALYN_OCR_ROOT names them.
    static void useOcrModelCache();
    // Writes a picture of a text set and its text, a line each, as DIR/NAME.png and DIR/NAME.txt.
    static void dumpPicture(const QString& dir, const QString& name, const QImage& picture, const QStringList& lines);
    // Writes lines of text, a line each, as DIR/FILENAME.
    static void writeLines(const QString& dir, const QString& fileName, const QStringList& lines);
    // The cores this process may run on (its affinity, as taskset sets it).
    static int cores();
    // A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:", "RssAnon:"...); -1 when absent.
    static qint64 statusKb(const char* field);

    // How long one call of work takes.
    template <typename Work>
    static double milliseconds(Work&& work)
    {
        return double(nanoseconds(work)) / 1e6;
    }
    template <typename Work>
    static double microseconds(Work&& work)
    {
        return double(nanoseconds(work)) / 1e3;
    }
    // Milliseconds of each of runs calls.
    template <typename Work>
    static std::vector<double> repeat(int runs, Work&& work)
    {
        std::vector<double> ms;
        ms.reserve(size_t(runs));
        for (int i = 0; i < runs; ++i)
            ms.push_back(milliseconds(work));
        return ms;
    }

private:
    template <typename Work>
    static qint64 nanoseconds(Work&& work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed();
    }

    QStringList m_arguments;
    std::unique_ptr<XvfbSession> m_display;
};
