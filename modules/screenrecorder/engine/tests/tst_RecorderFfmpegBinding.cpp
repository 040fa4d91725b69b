/*
 * Tests how the table of FFmpeg functions gets bound and which folder its libraries are taken
 * from. The first two cases ask RecorderFfmpegApi and RecorderFfmpegRuntime directly. The others
 * lay out a temporary folder, filled by makeBundle() where libraries are wanted, start a helper
 * program through runCheck(), and judge it by its printed key=value lines, its warnings and, for
 * broken folders, its exit code. OPALYN_FFMPEG_RUNTIME_DIR steers the choice of folder, so each
 * case sets or removes it before anything is looked up.
 */
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegRuntime.h"

#include <platform/DynamicLibrary.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The binding against the system's FFmpeg in this process, and against broken library folders in
// a helper process each, so that nothing a broken folder loads stays in this one.
namespace {

// Lets the loader find the library by its soname and then asks where it came from, so no system
// path is written down here. The canonical path follows links down to the real file. The result is
// empty when the library can't be loaded.
QString systemLibrary(const char* soname)
{
    const DynamicLibrary::LoadResult loaded = DynamicLibrary::load(QString::fromLatin1(soname));
    return loaded ? QFileInfo(DynamicLibrary::pathOf(loaded.handle)).canonicalFilePath() : QString();
}

// A folder with the system's FFmpeg libraries linked in under their file names, one of them
// replaced by another file.
bool makeBundle(const QString& dir, const QString& replacedName = QString(), const QString& replacement = QString())
{
    // Neither QFile::link() nor QFile::copy() overwrites, so the folder must not hold these names
    // yet. The first failure ends the loop and leaves a half-filled folder behind.
    for (const RecorderFfmpegRuntime::Library& library : RecorderFfmpegRuntime::libraries()) {
        // Without a system name there is no file name to link under.
        if (!library.systemName)
            continue;
        const QString name = QString::fromLatin1(library.systemName);
        const QString target = QDir(dir).filePath(name);
        // With the default arguments replacedName is empty and matches no library, so everything
        // is linked. A name without a replacement selects the junk file, a name with one selects
        // the copy.
        if (name == replacedName && replacement.isEmpty()) {
            // Something that is no library at all.
            QFile junk(target);
            // write() gives the byte count or -1, so this catches an error as well as nothing
            // written.
            if (!junk.open(QIODevice::WriteOnly) || junk.write("not a shared object\n") <= 0)
                return false;
        } else if (name == replacedName) {
            if (!QFile::copy(replacement, target))
                return false;
        } else if (!QFile::link(systemLibrary(library.systemName), target)) {
            return false;
        }
    }
    return true;
}

// What one helper run left behind. Each non-empty line on stderr counts as one warning, which lets
// the cases check the exact number.
struct CheckRun {
    QString output;
    QStringList warnings;
    int exitCode = -1;
};

// A null runtimeDir removes the variable, so that the helper looks beside its own program.
// Anything else, even an empty value, is passed on as the setting.
CheckRun runCheck(const QString& program, const QByteArray& runtimeDir)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Debug lines would land on stderr too and be counted as warnings.
    env.insert("QT_LOGGING_RULES", "*.debug=false");
    // isNull() rather than isEmpty(): an unset variable and an empty one are different inputs for
    // the helper.
    if (runtimeDir.isNull())
        env.remove("OPALYN_FFMPEG_RUNTIME_DIR");
    else
        env.insert("OPALYN_FFMPEG_RUNTIME_DIR", QString::fromLocal8Bit(runtimeDir));
    process.setProcessEnvironment(env);
    process.start(program, {});
    process.waitForFinished(60000);
    CheckRun run;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    // Skipping empty parts drops the piece after the last newline, so two printed lines give two
    // entries and not three.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts))
        run.warnings << line;
    // The exit code means something only after a normal exit. A crash becomes -1, which can't be
    // mistaken for the 1 that the broken folders expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace

class tst_RecorderFfmpegBinding : public QObject
{
    Q_OBJECT

private slots:
    void systemLibrariesBindEveryFunction()
    {
        // A value inherited from the shell would send the lookup to some other folder. It has to
        // go before the first use of the API, which loads the libraries into this process.
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegRuntime::bundleDirectoryInUse().isEmpty());
        RecorderFfmpegApi* api = RecorderFfmpegApi::instance();
        QVERIFY(api->ensureReady());
        QVERIFY(RecorderFfmpegRuntime::isBundleLoaded());

        // The order matters: the library checks below pick entries by index, so a line added in
        // the middle shifts them.
        const void* functions[] = {
            reinterpret_cast<const void*>(api->av_strerror),
            reinterpret_cast<const void*>(api->avcodec_find_encoder_by_name),
            reinterpret_cast<const void*>(api->avcodec_find_decoder),
            reinterpret_cast<const void*>(api->avcodec_alloc_context3),
            reinterpret_cast<const void*>(api->avcodec_free_context),
            reinterpret_cast<const void*>(api->avcodec_open2),
            reinterpret_cast<const void*>(api->avcodec_parameters_from_context),
            reinterpret_cast<const void*>(api->avcodec_parameters_to_context),
            reinterpret_cast<const void*>(api->avcodec_send_frame),
            reinterpret_cast<const void*>(api->avcodec_receive_packet),
            reinterpret_cast<const void*>(api->avcodec_send_packet),
            reinterpret_cast<const void*>(api->avcodec_receive_frame),
            reinterpret_cast<const void*>(api->av_packet_alloc),
            reinterpret_cast<const void*>(api->av_packet_free),
            reinterpret_cast<const void*>(api->av_packet_unref),
            reinterpret_cast<const void*>(api->av_packet_rescale_ts),
            reinterpret_cast<const void*>(api->avformat_alloc_output_context2),
            reinterpret_cast<const void*>(api->avformat_new_stream),
            reinterpret_cast<const void*>(api->avformat_free_context),
            reinterpret_cast<const void*>(api->avformat_write_header),
            reinterpret_cast<const void*>(api->avformat_open_input),
            reinterpret_cast<const void*>(api->avformat_find_stream_info),
            reinterpret_cast<const void*>(api->avformat_close_input),
            reinterpret_cast<const void*>(api->av_read_frame),
            reinterpret_cast<const void*>(api->av_interleaved_write_frame),
            reinterpret_cast<const void*>(api->av_write_trailer),
            reinterpret_cast<const void*>(api->avio_open),
            reinterpret_cast<const void*>(api->avio_closep),
            reinterpret_cast<const void*>(api->av_write_frame),
            reinterpret_cast<const void*>(api->avio_flush),
            reinterpret_cast<const void*>(api->av_find_input_format),
            reinterpret_cast<const void*>(api->av_frame_alloc),
            reinterpret_cast<const void*>(api->av_frame_free),
            reinterpret_cast<const void*>(api->av_frame_get_buffer),
            reinterpret_cast<const void*>(api->av_frame_make_writable),
            reinterpret_cast<const void*>(api->av_channel_layout_default),
            reinterpret_cast<const void*>(api->av_channel_layout_copy),
            reinterpret_cast<const void*>(api->av_dict_set),
            reinterpret_cast<const void*>(api->av_dict_free),
            reinterpret_cast<const void*>(api->sws_getContext),
            reinterpret_cast<const void*>(api->sws_scale),
            reinterpret_cast<const void*>(api->sws_freeContext),
            reinterpret_cast<const void*>(api->swr_alloc_set_opts2),
            reinterpret_cast<const void*>(api->swr_init),
            reinterpret_cast<const void*>(api->swr_free),
            reinterpret_cast<const void*>(api->swr_convert),
        };
        // The list is kept by hand, and the fixed count notices a line that got lost. A function
        // added to the table must be added here and counted as well.
        QCOMPARE(int(std::size(functions)), 46);
        for (const void* function : functions)
            QVERIFY(function);

        // Each function comes from the library of its own name.
        QVERIFY(DynamicLibrary::pathOfLoadedAddress(functions[0]).contains("libavutil.so.57"));
        // Index 1 is an avcodec function, 16 the first avformat one, 39 the first of swscale and
        // 42 the first of swresample. The number after ".so." is the major version, so a library
        // of another major version fails here too.
        QVERIFY(DynamicLibrary::pathOfLoadedAddress(functions[1]).contains("libavcodec.so.59"));
        QVERIFY(DynamicLibrary::pathOfLoadedAddress(functions[16]).contains("libavformat.so.59"));
        QVERIFY(DynamicLibrary::pathOfLoadedAddress(functions[39]).contains("libswscale.so.6"));
        QVERIFY(DynamicLibrary::pathOfLoadedAddress(functions[42]).contains("libswresample.so.4"));

        // The bound table works: an error text and the encoders the recorder needs.
        char text[64] = {};
        // av_strerror() returns 0 when it knows the code and a negative value when it only wrote a
        // generic text.
        QCOMPARE(api->av_strerror(AVERROR(ENOENT), text, sizeof text), 0);
        QCOMPARE(QByteArray(text), QByteArray("No such file or directory"));
        for (const char* encoder : {"libvpx", "libopus", "gif", "libwebp"})
            QVERIFY2(api->avcodec_find_encoder_by_name(encoder), encoder);
    }

    void directoryRule()
    {
        QTemporaryDir root;
        // Three levels that don't exist yet, to show that the whole path gets created and not just
        // its last part.
        const QString missing = root.filePath("not/yet/there");
        // The slash at the end is expected to be gone from the answer, which is compared with the
        // plain path.
        qputenv("OPALYN_FFMPEG_RUNTIME_DIR", QFile::encodeName(missing + "/"));
        QCOMPARE(RecorderFfmpegRuntime::bundledDllDirectory(), missing);
        QVERIFY(QFileInfo(missing).isDir()); // created, and used although it holds nothing
        // A folder named by the variable stays in use even when empty. This is why the "empty
        // folder" row below ends in a failure and not with the system's libraries.
        QCOMPARE(RecorderFfmpegRuntime::bundleDirectoryInUse(), missing);

        // Set but empty counts as not set: the answer is the folder beside the program, and that
        // one is in use only if it holds libraries.
        qputenv("OPALYN_FFMPEG_RUNTIME_DIR", "");
        QCOMPARE(RecorderFfmpegRuntime::bundledDllDirectory(),
                 QDir(QCoreApplication::applicationDirPath()).filePath("ffmpeg"));
        QVERIFY(RecorderFfmpegRuntime::bundleDirectoryInUse().isEmpty()); // the system's FFmpeg
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
    }

    // "%1" in a warning stands for the temporary folder, whose path is known only when the row
    // runs. An empty replacedName leaves the folder without any files.
    void brokenFolders_data()
    {
        QTest::addColumn<QString>("replacedName");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expectedWarning");

        QTest::newRow("empty folder") << QString() << QString()
            << "[ScreenRecorder] FFmpeg missing DLL pattern \"libavutil.so*\" in \"%1\"";
        // The text stops after "error: " because the loader's own wording follows, so the warnings
        // are compared by their beginning.
        QTest::newRow("not a library") << "libavutil.so.57" << QString()
            << "[ScreenRecorder] LoadLibraryEx failed: \"%1/libavutil.so.57\" error: ";
        QTest::newRow("missing symbol") << "libavformat.so.59" << QStringLiteral(LM_FAKE_FFMPEG_SAME_MAJOR)
            << "[ScreenRecorder] FFmpeg missing symbol: avformat_alloc_output_context2 in module: \"%1/libavformat.so.59\"";
        // The copy bears the file name of version 59 and is still reported as 61, so the version
        // has to come from the loaded library and not from its name.
        QTest::newRow("other major version") << "libavcodec.so.59" << QStringLiteral(LM_FAKE_FFMPEG_OTHER_MAJOR)
            << "[ScreenRecorder] FFmpeg version mismatch: avcodec 61 loaded, 59 expected";
    }

    void brokenFolders()
    {
        QFETCH(QString, replacedName);
        QFETCH(QString, replacement);
        QFETCH(QString, expectedWarning);
        QTemporaryDir bundle;
        if (!replacedName.isEmpty())
            QVERIFY(makeBundle(bundle.path(), replacedName, replacement));

        const CheckRun run = runCheck(QStringLiteral(LM_FFMPEG_BINDING_CHECK), QFile::encodeName(bundle.path()));
        QCOMPARE(run.exitCode, 1);
        // Two attempts, neither of them ready. They go with the two warnings counted below.
        QVERIFY2(run.output.contains("ready=00"), qPrintable(run.output));
        const QString expected = expectedWarning.arg(bundle.path());
        // Every attempt reports again: no remembered failure.
        QCOMPARE(run.warnings.size(), 2);
        for (const QString& warning : run.warnings)
            QVERIFY2(warning.startsWith(expected), qPrintable(warning + "\nexpected: " + expected));
    }

    void completeFolderIsUsed()
    {
        QTemporaryDir bundle;
        QVERIFY(makeBundle(bundle.path()));
        const CheckRun run = runCheck(QStringLiteral(LM_FFMPEG_BINDING_CHECK), QFile::encodeName(bundle.path()));
        // The newline closes the match. Without it a longer path that begins with this one would
        // pass as well.
        QVERIFY2(run.output.contains("inUse=" + bundle.path() + "\n"), qPrintable(run.output));
        QVERIFY2(run.output.contains("ready=11"), qPrintable(run.output + run.warnings.join('\n')));
        QVERIFY(run.warnings.isEmpty());
    }

    // The program's folder decides: "ffmpeg" beside it, else "../ffmpeg"; one without FFmpeg
    // libraries leaves the system's in charge.
    void folderBesideTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("withLibraries");
        // An empty folder beside the program is still reported as the directory, but not as in
        // use, and the binding must succeed all the same.
        QTest::newRow("beside, empty") << "bin/ffmpeg" << false;
        QTest::newRow("beside, complete") << "bin/ffmpeg" << true;
        QTest::newRow("parent, complete") << "ffmpeg" << true;
    }

    void folderBesideTheProgram()
    {
        QFETCH(QString, folder);
        QFETCH(bool, withLibraries);
        QTemporaryDir install;
        QVERIFY(QDir(install.path()).mkpath("bin"));
        QVERIFY(QDir(install.path()).mkpath(folder));
        // The helper is copied into the temporary tree because the rule starts from the folder of
        // the running program. For "ffmpeg" as the folder, the copy in bin finds it one level up.
        const QString program = install.filePath("bin/ffmpeg_binding_check");
        QVERIFY(QFile::copy(QStringLiteral(LM_FFMPEG_BINDING_CHECK), program));
        if (withLibraries)
            QVERIFY(makeBundle(install.filePath(folder)));

        // The null array removes the variable, which would otherwise take the place of the rule
        // tested here.
        const CheckRun run = runCheck(program, QByteArray());
        const QString expectedDir = QFileInfo(install.filePath(folder)).absoluteFilePath();
        QVERIFY2(run.output.contains("directory=" + expectedDir + "\n"), qPrintable(run.output));
        // For the empty folder the expected text is "inUse=" directly followed by the newline, so
        // any path printed there fails the check.
        QVERIFY2(run.output.contains("inUse=" + (withLibraries ? expectedDir : QString()) + "\n"), qPrintable(run.output));
        QVERIFY2(run.output.contains("ready=11"), qPrintable(run.output + run.warnings.join('\n')));
    }
};

// The guiless main creates a QCoreApplication, which applicationDirPath() needs, and no display.
QTEST_GUILESS_MAIN(tst_RecorderFfmpegBinding)
#include "tst_RecorderFfmpegBinding.moc"
