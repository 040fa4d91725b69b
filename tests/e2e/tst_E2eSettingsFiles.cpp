#include "E2eCaptureSteps.h"
#include "E2eDesktop.h"

#include "support/OddFileNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

const QRect kCopied(100, 100, 200, 150);
const QRect kRecorded(360, 220, 320, 240);

enum class Root { App, UserConfig };

// Where the program looks for each file: beside it (the application root) or in the user's
// config folder.
QString settingsPath(const E2eDesktop& desktop, Root root, const QString& relative)
{
    const QString base = root == Root::App ? desktop.appRootPath() : desktop.environmentValue("XDG_CONFIG_HOME");
    return QDir(base).filePath(relative);
}

} // namespace

// Whatever sits at a settings file's name (a pipe, a socket, a folder, a file far too large), the
// program starts with its defaults: the tray is up, a capture copies, the recorder opens, and
// SIGTERM ends it. A pipe used to hang the start, or the program when the recorder opened.
class tst_E2eSettingsFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eDesktop> m_desktop;

private slots:
    void initTestCase()
    {
        m_desktop = std::make_unique<E2eDesktop>(QList<QSize>{QSize(1280, 800)});
        QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
    }

    void cleanupTestCase() { m_desktop.reset(); }

    void startsCapturesAndEnds_data()
    {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        const QList<QPair<Root, QString>> files{
            {Root::App, "config/screenshot.ini"},
            {Root::App, "config/appupdate.ini"},
            {Root::App, "config/upgrade-completed.ini"},
            {Root::UserConfig, "Opalyn/ScreenRecorder.ini"},
            {Root::UserConfig, "opalyn/registry.ini"},
        };
        const QList<OddFileNode::Kind> kinds{OddFileNode::Kind::Pipe, OddFileNode::Kind::Socket,
                                             OddFileNode::Kind::Folder, OddFileNode::Kind::LargeFile};
        for (const auto& [root, file] : files)
            for (const OddFileNode::Kind kind : kinds)
                QTest::addRow("%s, %s", qPrintable(file), qPrintable(OddFileNode::name(kind)))
                    << int(root) << file << int(kind);
    }

    void startsCapturesAndEnds()
    {
        QFETCH(int, root);
        QFETCH(QString, file);
        QFETCH(int, kind);
        E2eDesktop& desktop = *m_desktop;
        const QString path = settingsPath(desktop, Root(root), file);
        QVERIFY2(OddFileNode::plant(OddFileNode::Kind(kind), path), qPrintable(path));
        const auto removePlanted = qScopeGuard([&] {
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        });

        QProcess* lm = desktop.startLmScreen();
        QVERIFY(lm);
        // A row that fails leaves no program behind for the next.
        const auto stop = qScopeGuard([&] {
            if (lm->state() != QProcess::NotRunning)
                desktop.terminate(lm, 3000);
        });
        const qint64 pid = E2eDesktop::processId(lm);
        QVERIFY2(desktop.waitForOutput(lm, "[Screenshot] module started", 20000), desktop.output(lm).constData());
        QVERIFY2(desktop.waitForOutput(lm, "[ScreenRecorder] module started", 20000), desktop.output(lm).constData());
        QVERIFY2(QTest::qWaitFor([&] { return desktop.embeddedTrayIcon(pid) != 0; }, 10000),
                 desktop.output(lm).constData());

        // The selection's pixels, its far edge on the release point, as the screen shows them
        // before the capture covers it.
        const QImage screen = desktop.grabScreen(QRect(kCopied.topLeft(), kCopied.size() - QSize(1, 1)));
        E2eCaptureSteps steps(desktop, lm);
        QVERIFY(steps.startCapture());
        steps.select(kCopied);
        desktop.xdotool({"key", "ctrl+c"});
        QVERIFY(E2eDesktop::sameRgb(desktop.clipboardImage(10000), screen));

        QVERIFY(steps.openRecorder(kRecorded));

        QVERIFY2(desktop.terminate(lm), desktop.output(lm).constData());
        QCOMPARE(lm->exitStatus(), QProcess::NormalExit);
        // What was at the name is still there, as it was.
        const QFileInfo after(path);
        QVERIFY(after.exists());
        if (OddFileNode::Kind(kind) == OddFileNode::Kind::LargeFile)
            QCOMPARE(after.size(), OddFileNode::kLargeFileBytes);
    }
};

QTEST_GUILESS_MAIN(tst_E2eSettingsFiles)
#include "tst_E2eSettingsFiles.moc"
