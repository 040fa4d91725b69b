// The usage guide: asking it to show itself only logs; the dialog itself shows the user's
// shortcuts as key chips, steps through its four pages and keeps its size.

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "UsageWizardDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>

// The slots run in the order they are declared and share m_root, so the shortcuts stored by one
// slot are still on disk for the slots after it.
class tst_UsageWizardDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

    // Finds the key hosts by object name and reads the chips of the host at index `card`.
    // QList::value() gives a null pointer for an index past the end, so the card must exist.
    QStringList chips(UsageWizardDialog& wizard, int card)
    {
        const QList<QWidget*> hosts = wizard.findChildren<QWidget*>("usageWizardShortcutKeysHost");
        QStringList texts;
        for (QLabel* chip : hosts.value(card)->findChildren<QLabel*>("usageWizardKeyChip"))
            texts << chip->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        // Has to be set before anything asks for the settings path: screenshotSettingsPath() then
        // answers with config/screenshot.ini below m_root, and the user's own settings stay
        // untouched.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        ScreenshotLanguage::applyPreference("en");
    }

    void showModalOnlyLogs()
    {
        // The expected message must be announced before the call; QTest fails the slot if it never
        // arrives.
        QTest::ignoreMessage(QtInfoMsg, "[Screenshot] usage wizard disabled");
        UsageWizardDialog::showModal(nullptr);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<UsageWizardDialog*>(top));
    }

    void splitShortcutKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("plain") << "Alt+Q" << QStringList{"Alt", "Q"};
        // The full-width plus separates keys just like the ASCII one, and the blanks around each
        // key are dropped, so three keys remain.
        QTest::newRow("full-width plus and blanks") << QString::fromUtf8("Ctrl \uFF0B Shift + A")
                                                    << QStringList{"Ctrl", "Shift", "A"};
        // A plus with nothing around it is the key itself, not a separator between two empty
        // names.
        QTest::newRow("only a plus") << "+" << QStringList{"+"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void splitShortcutKeys()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QCOMPARE(UsageWizardDialog::splitShortcutKeys(text), keys);
    }

    void cardsShowTheStoredShortcuts()
    {
        {
            // The inner scope destroys the QSettings object, which writes its pending values to
            // the file before the wizard is built.
            QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
            settings.beginWriteArray("shortcutActions/items");
            settings.setArrayIndex(0);
            settings.setValue("name", QString::fromUtf8("截图"));
            settings.setValue("shortcut", "Ctrl+F1");
            // A disabled action still has its keys shown: card 0 is expected to read Ctrl and F1.
            settings.setValue("enabled", false);
            settings.setArrayIndex(1);
            settings.setValue("name", QString::fromUtf8("自定义截图"));
            settings.setValue("shortcut", "F2");
            // The entry added by the user must not stand in for the built-in action of that name,
            // so card 1 is expected to show Alt and W instead of F2.
            settings.setValue("userAdded", true);
            settings.endArray();
        }
        UsageWizardDialog wizard;
        QCOMPARE(chips(wizard, 0), (QStringList{"Ctrl", "F1"}));
        QCOMPARE(chips(wizard, 1), (QStringList{"Alt", "W"}));
    }

    void pagesAndButtons()
    {
        UsageWizardDialog wizard;
        auto* back = wizard.findChild<QPushButton*>("usageWizardBackButton");
        auto* next = wizard.findChild<QPushButton*>("usageWizardNextButton");
        auto* title = wizard.findChild<QLabel*>("usageWizardPageTitle");
        QVERIFY(!back->isEnabled());
        QCOMPARE(title->text(), ScreenshotLanguage::trSettings("wizard.page1.title"));
        // Three clicks lead from page index 0 to index 3, the last one; the indicator counts from
        // one and reads "4 / 4".
        next->click();
        next->click();
        next->click();
        QCOMPARE(wizard.currentPage(), 3);
        QCOMPARE(next->text(), ScreenshotLanguage::trSettings("wizard.finish"));
        QCOMPARE(wizard.findChild<QLabel*>("usageWizardStepIndicator")->text(), QString("4 / 4"));
        wizard.show();
        next->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        wizard.resize(900, 700);
        QCOMPARE(wizard.size(), QSize(720, 480));
    }

    void iconsRenderInTheAccentColour()
    {
        // Compares the fully opaque pixels alone, because antialiased edges carry partial alpha.
        const QPixmap pixmap = UsageWizardDialog::renderSvgIcon(":/resource/icons/wizard/wizard-tray.svg", QSize(36, 36),
                                                                QColor(0x01, 0x53, 0xe5));
        const QImage image = pixmap.toImage();
        int painted = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ++painted;
                    QCOMPARE(image.pixelColor(x, y).rgb() & 0xffffff, QColor(0x01, 0x53, 0xe5).rgb() & 0xffffff);
                }
        // Without a minimum number of painted pixels, an empty image would pass the colour loop
        // unnoticed.
        QVERIFY(painted > 20);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to load SVG"));
        // A missing icon logs a warning but still yields a pixmap that is not null.
        QVERIFY(!UsageWizardDialog::renderSvgIcon(":/missing.svg", QSize(8, 8), Qt::red).isNull());
    }
};

QTEST_MAIN(tst_UsageWizardDialog)
#include "tst_UsageWizardDialog.moc"
