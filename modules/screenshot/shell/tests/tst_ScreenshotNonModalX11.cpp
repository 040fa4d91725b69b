// The capture's message boxes on a real X server with a window manager that keeps new windows
// from taking the focus from the window the user works in: the box opened on a hotkey takes the
// keyboard, so Esc and Enter answer it instead of reaching the window behind.

#include "ScreenshotNonModal.h"

#include <support/X11TestMain.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("screenshotNonModalMessageBox") && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    }
    return nullptr;
}

QString activeWindowName()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    if (!xdotool.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_ScreenshotNonModalX11 : public QObject
{
    Q_OBJECT

private slots:
    void startFailureTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }

    void startFailureTakesTheKeyboard()
    {
        QFETCH(int, key);
        if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xterm and xdotool");
        // Another program's window, clicked by the user: it has the focus and the newest user time.
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-title"), QStringLiteral("behind"),
                                              QStringLiteral("-geometry"), QStringLiteral("80x20+40+40")});
        QVERIFY(xterm.waitForStarted());
        // On a loaded machine the window manager may still be settling the window closed before:
        // activate and click again until the terminal holds the focus.
        QVERIFY(QTest::qWaitFor([] {
            if (QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^behind$"),
                                   QStringLiteral("windowactivate"), QStringLiteral("--sync")}) != 0)
                return false;
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("200"),
                                                          QStringLiteral("120"), QStringLiteral("click"), QStringLiteral("1")});
            return QTest::qWaitFor([] { return activeWindowName() == QLatin1String("behind"); }, 2000);
        }, 20000));

        QMessageBox::StandardButton answered = QMessageBox::NoButton;
        ScreenshotNonModal::ask(nullptr, QMessageBox::Warning, QStringLiteral("Capture could not start"),
                                QStringLiteral("reason"), QMessageBox::Ok, QMessageBox::Ok, {},
                                [&answered](QMessageBox::StandardButton button) { answered = button; });
        QPointer<QMessageBox> box = openBox();
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), QStringLiteral("Capture could not start"), 15000);
        // The key as the user types it, through the server.
        const QString name = key == Qt::Key_Escape ? QStringLiteral("Escape") : QStringLiteral("Return");
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
        // Enter presses the default button, Esc the box's only one: the box hears either key.
        QTRY_VERIFY_WITH_TIMEOUT(!box, 15000);
        QCOMPARE(answered, QMessageBox::Ok);
        xterm.terminate();
        xterm.waitForFinished(3000);
    }
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_ScreenshotNonModalX11>(argc, argv, 1024, 768);
}

#include "tst_ScreenshotNonModalX11.moc"
