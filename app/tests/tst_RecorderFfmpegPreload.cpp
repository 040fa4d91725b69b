/*
 * Checks how preloadRecorderBundledFfmpegFrom treats a program folder, by its warnings, the loaded
 * libraries and QT_PLUGIN_PATH. Each test lays out a temporary program folder, calls the function
 * and compares the warnings a message handler gathered in a shared list. That handler is installed
 * before each test and taken out after it, so the list holds the warnings of one test. The FFmpeg
 * library used is a link to one found on the system.
 */
#include "RecorderFfmpegPreload.h"

#include <platform/DynamicLibrary.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings are kept, but everything is passed on, so the test log stays complete.
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

QString systemLibrary(const QString& pattern)
{
    for (const QString& dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib64"),
                               QStringLiteral("/usr/lib")}) {
        // The pattern may match several versions; entryList sorts by name and the first is taken.
        const QStringList found = QDir(dir).entryList({pattern}, QDir::Files);
        if (!found.isEmpty())
            return QDir(dir).filePath(found.first());
    }
    return QString();
}
} // namespace

class tst_RecorderFfmpegPreload : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanup() { qInstallMessageHandler(g_previous); }

    void missingFolderOnlyWarns()
    {
        QTemporaryDir program;
        const QByteArray pluginPath = qgetenv("QT_PLUGIN_PATH");
        QDir(program.path()).mkdir("plugins");
        preloadRecorderBundledFfmpegFrom(program.path());
        // Comparing the whole list also proves that no second warning was given.
        QCOMPARE(g_warnings, QStringList{"[ScreenRecorder] preload FFmpeg directory missing: \""
                                         + program.path() + "/ffmpeg\""});
        QCOMPARE(qgetenv("QT_PLUGIN_PATH"), pluginPath); // nothing else was done
    }

    void bundleWithoutAvcodecIsReportedIncomplete()
    {
        QTemporaryDir program;
        QDir(program.path()).mkdir("ffmpeg");
        const QString avutil = systemLibrary("libavutil.so.*");
        QVERIFY2(!avutil.isEmpty(), "libavutil is installed by scripts/setup");
        // The link keeps the versioned file name, so it can still match a pattern such as
        // libavutil.so*.
        const QString bundled = program.filePath("ffmpeg/" + QFileInfo(avutil).fileName());
        QVERIFY(QFile::link(avutil, bundled));

        preloadRecorderBundledFfmpegFrom(program.path());
        QVERIFY(DynamicLibrary::isLoaded(bundled));
        QVERIFY(g_warnings.contains("[ScreenRecorder] preload missing DLL pattern \"libavcodec.so*\" in \""
                                    + program.path() + "/ffmpeg\""));
        QCOMPARE(g_warnings.last(), QStringLiteral("[ScreenRecorder] bundled FFmpeg preload incomplete (avcodec not loaded)"));
        QVERIFY(!g_warnings.join('\n').contains("libavutil"));
    }

    void pluginFolderJoinsQtPluginPath()
    {
        QTemporaryDir program;
        QDir(program.path()).mkdir("ffmpeg");
        QDir(program.path()).mkdir("plugins");
        qputenv("QT_PLUGIN_PATH", "/old");
        preloadRecorderBundledFfmpegFrom(program.path());
        // The new folder goes in front and the old value stays behind the colon: /old becomes
        // <program>/plugins:/old.
        QCOMPARE(qgetenv("QT_PLUGIN_PATH"), QFile::encodeName(program.path() + "/plugins") + ":/old");
    }
};

QTEST_GUILESS_MAIN(tst_RecorderFfmpegPreload)
#include "tst_RecorderFfmpegPreload.moc"
