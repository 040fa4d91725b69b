#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}
} // namespace

class tst_VelkitStyle : public QObject
{
    Q_OBJECT
private slots:
    void sheetLoadsAndParsesWithoutWarnings()
    {
        const QString& sheet = velkitStyleSheet();
        QVERIFY(sheet.contains(QStringLiteral("screenshotTrayMenu")));
        QCOMPARE(&velkitStyleSheet(), &sheet); // cached, not re-read

        g_previous = qInstallMessageHandler(collect);
        QWidget window;
        auto* menu = new QMenu(&window);
        menu->setObjectName("screenshotTrayMenu");
        menu->addAction("entry");
        applyVelkitStyleSheet(&window);
        window.ensurePolished();
        menu->ensurePolished();
        menu->grab();
        qInstallMessageHandler(g_previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
        QCOMPARE(window.styleSheet(), sheet);
    }

    void nullWidgetIsRefused()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Velkit] applyVelkitStyleSheet aborted: widget is null");
        applyVelkitStyleSheet(nullptr);
    }

    void applicationFontKeepsItsSize()
    {
        QFont before = QApplication::font();
        before.setPointSize(13);
        QApplication::setFont(before);
        applyDefaultUiApplicationFont(qApp);
        QCOMPARE(QApplication::font().pointSize(), 13);
        QVERIFY(!defaultUiFontFamily().isEmpty());
        QCOMPARE(QApplication::font().family(), defaultUiFontFamily());
        QTest::ignoreMessage(QtWarningMsg, "[Velkit] applyDefaultUiApplicationFont aborted: app is null");
        applyDefaultUiApplicationFont(nullptr);
    }
};

QTEST_MAIN(tst_VelkitStyle)
#include "tst_VelkitStyle.moc"
