// The tray icon wrapper offscreen: what it relays from its QSystemTrayIcon, and how.

#include "ScreenshotTrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

// Checks a ScreenshotTrayIcon from both ends: the tests look up the QSystemTrayIcon it keeps as a
// child object, emit that object's signals or read its properties, and compare with what the
// wrapper emits or was given. No icon is shared between tests; the one common step is the resource
// registration that runs first. Activation reasons are followed through a direct spy, a queued
// connection and the meta-object's key name. The metatype declaration lets the enum serve as a
// test data column and be read back from the spy's QVariant.
Q_DECLARE_METATYPE(ScreenshotTrayIcon::ActivationReason)

class tst_ScreenshotTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(screenshot_resources); }

    void relaysActivation_data()
    {
        // An int rather than the Qt enum, so that rows can also hold values no enumerator has,
        // such as 9 and -1.
        QTest::addColumn<int>("trayReason");
        QTest::addColumn<ScreenshotTrayIcon::ActivationReason>("reason");
        // Pins the number behind each name: reordering the wrapper's enum fails here even though
        // the names still match.
        QTest::addColumn<int>("value");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << ScreenshotTrayIcon::Trigger << 3;
        QTest::newRow("right click") << int(QSystemTrayIcon::Context) << ScreenshotTrayIcon::Context << 1;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << ScreenshotTrayIcon::DoubleClick << 2;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << ScreenshotTrayIcon::MiddleClick << 4;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << ScreenshotTrayIcon::Unknown << 0;
        QTest::newRow("out of range") << 9 << ScreenshotTrayIcon::Unknown << 0;
        QTest::newRow("negative") << -1 << ScreenshotTrayIcon::Unknown << 0;
    }

    void relaysActivation()
    {
        QFETCH(int, trayReason);
        QFETCH(ScreenshotTrayIcon::ActivationReason, reason);
        QFETCH(int, value);
        ScreenshotTrayIcon icon;
        auto* tray = icon.findChild<QSystemTrayIcon*>();
        QVERIFY(tray);
        QSignalSpy spy(&icon, &ScreenshotTrayIcon::activated);
        // Emitting on the child takes the place of a real click. The spy is connected directly, so
        // its count is right as soon as emit returns.
        emit tray->activated(QSystemTrayIcon::ActivationReason(trayReason));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<ScreenshotTrayIcon::ActivationReason>(), reason);
        QCOMPARE(int(spy.at(0).at(0).value<ScreenshotTrayIcon::ActivationReason>()), value);

        // The same mapping for a caller's own notice.
        icon.notifyActivated(ScreenshotTrayIcon::ActivationReason(trayReason));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<ScreenshotTrayIcon::ActivationReason>(), reason);
    }

    void reasonReachesQueuedReceivers()
    {
        // The shell connects queued: the reason must travel through the event loop.
        ScreenshotTrayIcon icon;
        ScreenshotTrayIcon::ActivationReason received = ScreenshotTrayIcon::Unknown;
        QObject receiver;
        // The lambda runs only when QTRY_COMPARE spins the event loop. It captures a local by
        // reference; receiver is declared after that local, so it is destroyed first and takes the
        // connection with it.
        connect(&icon, &ScreenshotTrayIcon::activated, &receiver,
                [&](ScreenshotTrayIcon::ActivationReason r) { received = r; }, Qt::QueuedConnection);
        icon.notifyActivated(ScreenshotTrayIcon::Trigger);
        QTRY_COMPARE(received, ScreenshotTrayIcon::Trigger);
        // valueToKey finds the name only while the enum is registered with the class's
        // meta-object.
        QCOMPARE(QMetaEnum::fromType<ScreenshotTrayIcon::ActivationReason>().valueToKey(received), "Trigger");
    }

    void relaysMessageClick()
    {
        ScreenshotTrayIcon icon;
        QSignalSpy spy(&icon, &ScreenshotTrayIcon::messageClicked);
        emit icon.findChild<QSystemTrayIcon*>()->messageClicked();
        QCOMPARE(spy.count(), 1);
    }

    void forwardsLookAndMenu()
    {
        ScreenshotTrayIcon icon;
        auto* tray = icon.findChild<QSystemTrayIcon*>();
        const QIcon image(QStringLiteral(":/resource/trayIcon.png"));
        QVERIFY(!image.isNull());
        icon.setIcon(image);
        icon.setToolTip(QStringLiteral("LMScreen"));
        QMenu menu;
        icon.setContextMenu(&menu);
        // Copies of a QIcon share one cache key, so equal keys mean the very image was passed on.
        QCOMPARE(tray->icon().cacheKey(), image.cacheKey());
        QCOMPARE(tray->toolTip(), QStringLiteral("LMScreen"));
        QCOMPARE(tray->contextMenu(), &menu);

        icon.show();
        QVERIFY(tray->isVisible());
        icon.showMessage(QStringLiteral("title"), QStringLiteral("text"), QIcon(), 1000);
        icon.hide();
        QVERIFY(!tray->isVisible());
    }

    void deletingRemovesTheTrayIcon()
    {
        QMenu menu;
        auto* icon = new ScreenshotTrayIcon;
        icon->setContextMenu(&menu);
        icon->show();
        // A QPointer turns null when its object dies, which a raw pointer could not show after the
        // delete.
        QPointer<QSystemTrayIcon> tray = icon->findChild<QSystemTrayIcon*>();
        QVERIFY(tray);
        delete icon;
        QVERIFY(tray.isNull());
    }

    // Holds on a platform plugin without a tray, such as offscreen; a desktop with a tray would
    // fail it.
    void noTrayOffscreen() { QVERIFY(!ScreenshotTrayIcon::isSystemTrayAvailable()); }
};

QTEST_MAIN(tst_ScreenshotTrayIcon)
#include "tst_ScreenshotTrayIcon.moc"
