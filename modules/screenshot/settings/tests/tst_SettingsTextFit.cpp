// Every page of the settings window in every language shows its texts whole: no label or
// button is cut, the window title is the whole title, and every navigation entry is whole
// inside the fixed navigation column.

#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsNavItemDelegate.h"
#include "SettingsTestHome.h"

#include <support/WidgetTextFit.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include "CaptureExportPaths.h"

namespace {

// The navigation entries are painted by their delegate: each must be set whole (no ellipsis),
// its lines must fit the height of its row, and every row must lie inside the list.
QStringList navigationProblems(QListWidget* nav)
{
    QStringList problems;
    const QRect shown = nav->viewport()->rect();
    for (int row = 0; row < nav->count(); ++row) {
        const QString text = nav->item(row)->text();
        const QRect itemRect = nav->visualItemRect(nav->item(row));
        const QRect textRect = SettingsUi::SettingsNavItemDelegate::textRect(itemRect);
        const auto layout = SettingsUi::SettingsNavItemDelegate::layoutText(text, nav->font(), textRect.width());
        const int textHeight = int(layout.lines.size()) * QFontMetrics(layout.font).lineSpacing();
        if (!layout.whole || layout.lines.join(QLatin1Char(' ')) != text)
            problems << QStringLiteral("navigation entry \"%1\" is not whole: %2").arg(text, layout.lines.join(" / "));
        else if (textHeight > itemRect.height())
            problems << QStringLiteral("navigation entry \"%1\" is %2 px high in a %3 px row")
                            .arg(text).arg(textHeight).arg(itemRect.height());
        if (!shown.contains(itemRect))
            problems << QStringLiteral("navigation entry \"%1\" is cut off by the list").arg(text);
    }
    return problems;
}

} // namespace

class tst_SettingsTextFit : public QObject
{
    Q_OBJECT
    SettingsTestHome m_home;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_home.isValid());
    }

    void everyPageFits_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* language : {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void everyPageFits()
    {
        QFETCH(QString, language);
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        QStringList problems;
        for (int row = 0; row < nav->count(); ++row) {
            nav->setCurrentRow(row);
            QCoreApplication::processEvents();
            for (const QString& problem : WidgetTextFit::problems(&dialog))
                problems << QStringLiteral("%1: %2").arg(nav->item(row)->text(), problem);
            // LM_TEXTFIT_SHOTS=<folder> keeps a picture of every page, to look at by eye.
            const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS");
            if (!shots.isEmpty())
                dialog.grab().save(QStringLiteral("%1/settings-%2-%3.png").arg(shots, language).arg(row));
        }
        problems << navigationProblems(nav);
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.findChild<QLabel*>("settingsWindowTitle")->text(), ScreenshotLanguage::trSettings("window.title"));
    }
};

QTEST_MAIN(tst_SettingsTextFit)
#include "tst_SettingsTextFit.moc"
