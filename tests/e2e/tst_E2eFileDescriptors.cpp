#include "E2eCaptureSteps.h"
#include "E2eDesktop.h"
#include "E2eImageWindow.h"
#include "OcrTestRoot.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTest>

#include <memory>


namespace {

const QSize kScreen(1280, 800);
// What a user selects: the text window below, with a margin.
const QRect kSelection(180, 130, 560, 300);
const QRect kTextWindow(200, 170, 520, 220);

const QStringList kLines{"Quarterly report draft", "revenue grew by 12 percent", "costs stayed flat this year",
                         "next review on Monday"};


QImage textPicture()
{
    QImage image(kTextWindow.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < kLines.size(); ++i)
        painter.drawText(QPoint(16, 40 + i * 44), kLines.at(i));
    return image;
}

bool isFileDialogRefusal(const E2eDesktop::Window& w)
{
    return w.viewable && (w.name.contains("Could not open the file dialog") || w.name.contains("无法打开文件对话框"));
}

} // namespace

// Near its limit of open files, with two descriptors to spare, the program's file dialogs do
// not open (a window opened then hangs or ends the program): Save in the capture and Export TXT
// in the text window say why, and the program still answers.
class tst_E2eFileDescriptors : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eImageWindow> m_text;
    std::unique_ptr<E2eCaptureSteps> m_steps;
    QProcess* m_lm = nullptr;
    qint64 m_pid = 0;

    qint64 m_savedLimit = 0;

    bool leaveRoom(int room) { return E2eDesktop::leaveDescriptorRoom(m_pid, room, &m_savedLimit); }
    bool restoreLimit() { return E2eDesktop::setDescriptorLimit(m_pid, m_savedLimit); }

    bool overlayShown() const
    {
        for (const E2eDesktop::Window& w : m_desktop->windowsOfProcess(m_pid))
            if (w.viewable && w.geometry == QRect(QPoint(0, 0), kScreen))
                return true;
        return false;
    }

    // The program on a desktop with a window of text, captured: the text window selected, the
    // capture's tool bar shown.
    void captureText()
    {
        m_desktop = std::make_unique<E2eDesktop>(QList<QSize>{kScreen});
        QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
        const QString root = installedOcrRoot();
        if (!root.isEmpty())
            m_desktop->setEnvironmentValue(QStringLiteral("OPALYN_OCR_ROOT"), root);
        m_lm = m_desktop->startLmScreen();
        QVERIFY2(m_desktop->waitForOutput(m_lm, "[Screenshot] next capture overlay prepared"),
                 m_desktop->output(m_lm).constData());
        m_pid = E2eDesktop::processId(m_lm);
        m_text = std::make_unique<E2eImageWindow>(m_desktop->display(), kTextWindow, textPicture(),
                                                  QStringLiteral("notes"));
        QVERIFY(m_text->window);

        m_steps = std::make_unique<E2eCaptureSteps>(*m_desktop, m_lm);
        QVERIFY(m_steps->startCapture());
        m_steps->select(kSelection);
        QTest::qWait(500);
    }

    // The message is shown and Enter closes it (its OK; such messages ignore Esc); the program
    // runs on.
    void refusalShownAndClosed()
    {
        const quint32 message = m_desktop->waitForVisibleWindow(m_pid, isFileDialogRefusal, 10000);
        QVERIFY2(message, m_desktop->output(m_lm).constData());
        QCOMPARE(m_lm->state(), QProcess::Running);
        QVERIFY2(m_desktop->waitForOutput(m_lm, "refused: too many open files"), m_desktop->output(m_lm).constData());
        QVERIFY2(QTest::qWaitFor([&] {
            m_desktop->xdotool({"key", "Return"});
            return QTest::qWaitFor([&] { return m_desktop->geometryOf(message).isNull() || !anyRefusalShown(); }, 1500);
        }, 10000), m_desktop->output(m_lm).constData());
        QCOMPARE(m_lm->state(), QProcess::Running);
    }

    bool anyRefusalShown() const
    {
        for (const E2eDesktop::Window& w : m_desktop->windowsOfProcess(m_pid))
            if (isFileDialogRefusal(w))
                return true;
        return false;
    }

    // With the usual limit back, a new capture opens and ends; the program ends cleanly.
    void stillAnswers()
    {
        QVERIFY(restoreLimit());
        m_desktop->xdotool({"key", "alt+q"});
        QVERIFY2(QTest::qWaitFor([this] { return overlayShown(); }, 10000), m_desktop->output(m_lm).constData());
        m_desktop->xdotool({"key", "Escape"});
        QVERIFY2(QTest::qWaitFor([this] { return !overlayShown(); }, 10000), m_desktop->output(m_lm).constData());
        // Settings read near the limit were not taken for an unusable file (nor said to be).
        QVERIFY2(!m_desktop->output(m_lm).contains("file not read, defaults used"), m_desktop->output(m_lm).constData());
        QVERIFY2(m_desktop->terminate(m_lm), "SIGTERM did not end the program");
        QCOMPARE(m_lm->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_lm->exitCode(), 0);
    }

private slots:
    void cleanup()
    {
        m_steps.reset();
        m_text.reset();
        m_desktop.reset();
        m_lm = nullptr;
    }

    void saveInTheCapture()
    {
        captureText();
        if (QTest::currentTestFailed())
            return;
        // On the button first, so that its tooltip has come and gone before the limit is lowered.
        const QPoint save = m_steps->button(kSelection, E2eCaptureSteps::Save);
        m_desktop->xdotool({"mousemove", QString::number(save.x()), QString::number(save.y())});
        QTest::qWait(1500);
        QVERIFY(leaveRoom(2));
        m_desktop->xdotool({"click", "1"});
        refusalShownAndClosed();
        if (QTest::currentTestFailed())
            return;
        // The capture is still there and Esc ends it, near the limit still.
        QVERIFY(overlayShown());
        m_desktop->xdotool({"key", "Escape"});
        QVERIFY2(QTest::qWaitFor([this] { return !overlayShown(); }, 10000), m_desktop->output(m_lm).constData());
        stillAnswers();
    }

    void exportTxtInTheTextWindow()
    {
        const QString root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(root);
        captureText();
        if (QTest::currentTestFailed())
            return;
        m_steps->click(m_steps->button(kSelection, E2eCaptureSteps::Ocr));
        const quint32 window = m_steps->waitForTextRecognition();
        QVERIFY(window);

        // Once the text is in, all of it selected, and the editor's menu open: Export TXT is its
        // third entry.
        QVERIFY(m_steps->recognisedText(window, kLines.size()).contains(QLatin1String("report")));
        const QRect shown = m_desktop->geometryOf(window);
        const QPoint pane(shown.x() + shown.width() * 3 / 4, shown.y() + shown.height() / 2);
        m_desktop->xdotool({"mousemove", QString::number(pane.x()), QString::number(pane.y()), "click", "3"});
        QTest::qWait(1000);
        QVERIFY(leaveRoom(2));
        for (const char* key : {"Down", "Down", "Down"}) {
            m_desktop->xdotool({"key", key});
            QTest::qWait(150);
        }
        m_desktop->xdotool({"key", "Return"});
        refusalShownAndClosed();
        if (QTest::currentTestFailed())
            return;
        // The text window is still there, its text still in the editor.
        QVERIFY(!m_desktop->geometryOf(window).isNull());
        stillAnswers();
    }
};

QTEST_MAIN(tst_E2eFileDescriptors)
#include "tst_E2eFileDescriptors.moc"
