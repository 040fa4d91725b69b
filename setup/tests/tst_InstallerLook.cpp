// The installer's look: the two style sheets, the painted widgets (pixels), the small builders,
// and the texts of all seven languages fitting the windows' widgets.
#include "InstallerTestHome.h"

#include "BrandBanner.h"
#include "BrandMarkWidget.h"
#include "BusySpinnerWidget.h"
#include "FinishIconWidget.h"
#include "InstallerLook.h"
#include "SetupLanguage.h"
#include "SetupStyledCheckBox.h"
#include "SetupWizard.h"
#include "SuccessBadgeWidget.h"
#include "UninstallDialog.h"
#include "UpgradeDialog.h"

#include <support/WidgetTextFit.h>
#include <support/UiLanguageRows.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QSemaphore>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

using namespace lmScreenSetup;

namespace {

// Gives the widget's own painting as an image that the tests can read pixel by pixel. The image
// starts fully transparent, so a spot the widget leaves unpainted keeps alpha 0, which is what
// paintedMarks() checks at the badge's corner.
QImage render(QWidget* widget)
{
    // A style sheet takes effect when a widget is polished. Without this call a widget that was
    // not shown yet could be painted in its unstyled look.
    widget->ensurePolished();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which would otherwise fill the
    // transparent image with the palette's window colour.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares channel by channel and ignores alpha. With the default tolerance, a red of 0x01 accepts
// 0 to 9. Edges and scaled icons need a wider tolerance, which the callers pass themselves.
bool near(QColor a, QColor b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Measures the dialog in its present state and returns one line per problem, each starting with
// `where`; an empty list means that everything fits. There are two checks: the layout's minimum
// against the window's size, then the texts of the single widgets through WidgetTextFit.
QStringList clippedIn(QDialog* dialog, const QString& where)
{
    // A changed text or visibility only posts a layout request. Activating the layout and running
    // the event loop brings the geometry up to date; without them the old sizes would be measured.
    dialog->layout()->activate();
    QCoreApplication::processEvents();
    QStringList problems;
    // If the layout's minimum is larger than the window, widgets get squeezed or cut even where
    // each text fits its own label, so this is reported separately.
    const QSize needed = dialog->layout()->minimumSize();
    if (needed.width() > dialog->width() || needed.height() > dialog->height())
        problems << QStringLiteral("%1 needs %2x%3").arg(where).arg(needed.width()).arg(needed.height());
    for (const QString& problem : WidgetTextFit::problems(dialog))
        problems << where + QStringLiteral(": ") + problem;
    // LM_TEXTFIT_SHOTS=<folder> keeps a picture of every state, to look at by eye.
    if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty()) {
        QString name = dialog->metaObject()->className() + QLatin1Char('-') + where;
        // Each run of other characters becomes one dash, so "page 0" turns into "page-0" and the
        // name holds no character that a file name might refuse.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
        // The language is part of the name, so the rows of the language test don't overwrite each
        // other's pictures. The three-argument arg() fills all places in one pass, so a "%1"
        // inside the folder's name is left alone. The folder has to exist, and a failed save does
        // not fail the test.
        dialog->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots, setupUiLanguage(), name));
    }
    return problems;
}

// One label of the page on show, with each text it may get while the window works.
QStringList clippedWithEachText(QDialog* dialog, const char* labelName, const QStringList& texts)
{
    QStringList problems;
    QLabel* label = dialog->findChild<QLabel*>(QLatin1String(labelName));
    // A missing label comes back as a problem, so renaming a label in a window fails the test
    // instead of quietly skipping its texts.
    if (!label)
        return {QStringLiteral("no label %1").arg(QLatin1String(labelName))};
    // The label gets its first text back at the end, so that the next measurement of the same
    // window starts from its own state.
    const QString before = label->text();
    for (const QString& text : texts) {
        label->setText(text);
        problems << clippedIn(dialog, QLatin1String(labelName));
    }
    label->setText(before);
    return problems;
}

// The lookup happens at the time of the call, so the language override has to be set before the
// list is built.
QStringList texts(std::initializer_list<const char*> keys)
{
    QStringList all;
    for (const char* key : keys)
        all << trSetup(key);
    return all;
}

// Every page of a stack, with every footer button shown: the widest footer any page has.
QStringList clippedOnEveryPage(QDialog* dialog, const QList<QWidget*>& footerButtons)
{
    QStringList problems;
    // The dialog must own a QStackedWidget, as the pointer is used without a check. Afterwards the
    // last page stays current and the given buttons stay visible, so a caller that needs a certain
    // page selects it again.
    auto* pages = dialog->findChild<QStackedWidget*>();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        // Shown again after each page switch, so that a button hidden by the change of page still
        // counts towards the width.
        for (QWidget* button : footerButtons)
            button->setVisible(true);
        problems << clippedIn(dialog, QStringLiteral("page %1").arg(page));
    }
    return problems;
}

} // namespace

// Runs the installer's widgets against a private home folder and a list of pretended processes,
// both held by m_home. The home is set up once; reset() and tearDown() then surround each test
// function and each of its data rows, so folders and processes of one row don't reach the next.
class tst_InstallerLook : public QObject
{
    Q_OBJECT

    InstallerTestHome m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.setUp());
        // Several tests compare English words such as "Unknown" and "Launch at startup", so the
        // language must not depend on the machine's locale.
        setSetupUiLanguageOverride(QStringLiteral("en"));
    }

    void init() { m_home.reset(); }
    void cleanup() { m_home.tearDown(); }

    // Blank entries are dropped, the others trimmed, and the rest joined with a full-width
    // semicolon. That character is outside ASCII, which is why the expected text goes through
    // fromUtf8().
    void formatInlinePaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("text");
        QTest::newRow("only blanks") << QStringList{" ", ""} << "";
        QTest::newRow("trimmed and joined") << QStringList{" /home/me/LMShot ", "", "/data/shots"}
                                            << QString::fromUtf8("/home/me/LMShot；/data/shots");
    }

    void formatInlinePaths()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, text);
        QCOMPARE(InstallerLook::formatInlinePaths(paths), text);
    }

    // Units are powers of 1024: 1048576 is 1024 * 1024 and gives "1.0 MB" with one decimal, while
    // 2147483648 is 2 * 1024 * 1024 * 1024 and gives "2.00 GB" with two. A size of 0 counts as not
    // known rather than as an empty program.
    void formatByteSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "Unknown";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("2 GB") << qint64(2147483648LL) << "2.00 GB";
    }

    void formatByteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(InstallerLook::formatByteSize(bytes), text);
    }

    void styleSheetsParse()
    {
        // Qt only warns about a sheet it can't parse and goes on without it. This turns the
        // warning into a failure, and it must come before the windows are built, because they
        // apply their sheets from then on.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("(?i)style ?sheet")));
        SetupWizard wizard;
        wizard.show();
        UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
        dialog.show();
        QCoreApplication::processEvents();
        // The accent reaches the primary buttons through the sheet.
        QWidget* next = wizard.findChild<QWidget*>(QStringLiteral("primaryButton"));
        // Four pixels below the top edge, in the middle of the width, the sample lies in the
        // button's fill and above its caption.
        const QImage pixels = render(next);
        QVERIFY(near(pixels.pixelColor(pixels.width() / 2, 4), QColor(0x01, 0x53, 0xe5)));
    }

    // Samples single pixels of each painted widget. The widgets get exact sizes first, because the
    // coordinates below hold only for those sizes.
    void paintedMarks()
    {
        SuccessBadgeWidget badge;
        badge.setFixedSize(72, 72);
        QImage image = render(&badge);
        QVERIFY(near(image.pixelColor(10, 36), QColor(0x01, 0x53, 0xe5)));
        // This point lies on the thin white tick, where smoothed edges mix in the blue around it,
        // hence the tolerance of 40.
        QVERIFY(near(image.pixelColor(32, 46), Qt::white, 40));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);

        FinishIconWidget icon;
        icon.setFixedSize(40, 40);
        image = render(&icon);
        QVERIFY(near(image.pixelColor(3, 20), QColor(0xea, 0xf1, 0xfe)));
        QVERIFY(near(image.pixelColor(11, 20), QColor(0x01, 0x53, 0xe5)));

        BrandMarkWidget mark;
        mark.setFixedSize(56, 56);
        image = render(&mark);
        // The installer's own icon is in its resources: the mark is the icon, not the fallback.
        QVERIFY(!QIcon(QStringLiteral(":/setup/app.ico")).isNull());
        QVERIFY2(near(image.pixelColor(28, 28), QColor(0xe1, 0x1d, 0x48), 30), qPrintable(image.pixelColor(28, 28).name()));

        BrandBanner banner;
        // The two lower corners carry different blues, so a banner filled with one flat colour
        // would fail. The icon is sampled at its centre: 30 + 20 = 50 across and 32 + 20 = 52
        // down.
        banner.resize(620, 104);
        image = render(&banner);
        QVERIFY(near(image.pixelColor(2, 100), QColor(0x01, 0x53, 0xe5), 12));
        QVERIFY(near(image.pixelColor(617, 100), QColor(0x00, 0x3a, 0x9c), 12));
        // The icon at (30, 32), 40 px.
        QVERIFY(near(image.pixelColor(50, 52), QColor(0xe1, 0x1d, 0x48), 30));
    }

    // The fill depends on both states: a disabled box is grey even when checked, and its unchecked
    // fill differs from the enabled white. Both looks share the same colours in the rows given
    // here.
    void styledCheckBoxes_data()
    {
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("wizard, checked") << true << true << true << QColor(0x01, 0x53, 0xe5);
        QTest::newRow("wizard, checked, disabled") << true << true << false << QColor(0xb8, 0xbc, 0xc4);
        QTest::newRow("wizard, unchecked") << true << false << true << QColor(Qt::white);
        QTest::newRow("wizard, unchecked, disabled") << true << false << false << QColor(0xed, 0xf2, 0xf8);
        QTest::newRow("uninstall, checked") << false << true << true << QColor(0x01, 0x53, 0xe5);
        QTest::newRow("uninstall, unchecked, disabled") << false << false << false << QColor(0xed, 0xf2, 0xf8);
    }

    void styledCheckBoxes()
    {
        QFETCH(bool, wizard);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QColor, fill);
        QDialog host;
        // The sheet sits on the parent and reaches the box by inheritance. Sheet and look have to
        // belong together, so both follow from the same flag.
        host.setStyleSheet(wizard ? InstallerLook::wizardStyleSheet() : InstallerLook::uninstallStyleSheet());
        const auto look = wizard ? SetupStyledCheckBox::Look::Wizard : SetupStyledCheckBox::Look::Uninstall;
        auto* box = new SetupStyledCheckBox(QStringLiteral("Option"), &host, look);
        box->setChecked(checked);
        box->setEnabled(enabled);
        box->resize(box->sizeHint());
        host.show();
        QStyleOptionButton option;
        option.initFrom(box);
        // The sample is taken 3 px from the left and 6 px above the middle. With a box 24 px high
        // and a centred indicator from 3 to 21, that is y = 6, near the indicator's upper left
        // corner.
        const QImage image = render(box);
        // A point inside the 18 px indicator, away from the tick.
        QVERIFY2(near(image.pixelColor(3, box->height() / 2 - 6), fill),
                 qPrintable(image.pixelColor(3, box->height() / 2 - 6).name()));
        QCOMPARE(box->cursor().shape(), Qt::PointingHandCursor);
    }

    // A box marked for auto start owns its caption: the refresh replaces the constructor's text,
    // and a click brings the caption back after someone else has set another one.
    void autoStartBoxKeepsItsText()
    {
        SetupStyledCheckBox box(QStringLiteral("placeholder"));
        box.setAutoStartFlag(true);
        box.refreshAutoStartHint();
        QCOMPARE(box.text(), QStringLiteral("Launch at startup"));
        box.setText(QStringLiteral("changed"));
        box.click();
        QCOMPARE(box.text(), QStringLiteral("Launch at startup"));
    }

    // A child counts as visible only once its window is shown, so the spinner stands still after
    // construction, starts with the host and stops when it is hidden itself. The angle moves
    // later, from the event loop, so the test waits for it.
    void spinnerTurnsOnlyWhileVisible()
    {
        QWidget host;
        auto* spinner = new BusySpinnerWidget(&host);
        QVERIFY(!spinner->isTurning());
        host.show();
        QVERIFY(spinner->isTurning());
        QTRY_VERIFY(spinner->angle() != 0);
        spinner->hide();
        QVERIFY(!spinner->isTurning());
    }

    // An empty path text must produce no label at all, as an empty one would still take up room in
    // the card. The search covers all descendants, so a label nested deeper would be found too.
    void optionCardWithoutTextHasNoPathLabel()
    {
        QWidget host;
        auto* box = new SetupStyledCheckBox(QStringLiteral("Option"), &host, SetupStyledCheckBox::Look::Uninstall);
        QFrame* card = InstallerLook::createOptionCard(&host, box, QString());
        QVERIFY(card->findChildren<QLabel*>().isEmpty());
        QCOMPARE(card->objectName(), QStringLiteral("uninstallOptionCard"));
    }

    void textsFitInEveryLanguage_data() { addUiLanguageRows(); }

    // Walks through the wizard, the uninstall dialog and the upgrade dialog in one language and
    // collects the problems of all their states. The verdict comes only at the end, so one run
    // lists all texts that don't fit instead of stopping at the first.
    void textsFitInEveryLanguage()
    {
        QFETCH(QString, language);
        setSetupUiLanguageOverride(language);
        // Capture folders, so that the uninstall dialog shows all three options, each with a list
        // of folders that has to wrap.
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMShot"))));
        QVERIFY(QDir().mkpath(m_home.home(QStringLiteral("LMCapture"))));
        const QString shots = m_home.home(QStringLiteral("Pictures/Screenshots of every meeting/kept/for later"));
        const QString recordings = m_home.home(QStringLiteral("Videos/Screen recordings of every meeting/kept"));
        QVERIFY(QDir().mkpath(shots));
        QVERIFY(QDir().mkpath(recordings));
        {
            // The inner block matters: QSettings writes its values out at the latest when it is
            // destroyed, so the file is complete before the uninstall dialog further down is built
            // for this folder.
            QSettings ini(m_home.home(QStringLiteral("apps/LMScreen/config/screenshot.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), shots);
            ini.setValue(QStringLiteral("export/defaultRecordingDirectory"), recordings);
        }
        QStringList problems;
        {
            // Back, Next and Cancel show together on the confirm page.
            SetupWizard wizard;
            wizard.show();
            QList<QWidget*> footer;
            // Picks the footer buttons by their style names. Push buttons with other names are
            // left as the page shows them.
            for (QPushButton* button : wizard.findChildren<QPushButton*>()) {
                if (button->objectName() == QLatin1String("primaryButton")
                    || button->objectName() == QLatin1String("secondaryButton"))
                    footer << button;
            }
            problems << clippedOnEveryPage(&wizard, footer);
            // The warning banner with its button, as a running program shows it.
            wizard.findChild<QStackedWidget*>()->setCurrentIndex(0);
            // Pretends that process 100 runs from the default install folder. The wizard notices
            // it on its own a little later, so the next line waits for the banner, which can be
            // visible only while its page is the current one.
            m_home.processes.addProgram(100, InstallEngine::defaultInstallDirectory() + QStringLiteral("/LMScreen"));
            QTRY_VERIFY(wizard.findChild<QFrame*>(QStringLiteral("warningBanner"))->isVisible());
            problems << clippedIn(&wizard, QStringLiteral("banner"));
            // The last text has a place for a program's name, so it is filled in first; measuring
            // the bare pattern would give the wrong width.
            problems << clippedWithEachText(&wizard, "warningLabel",
                                            texts({"setup.closingApp", "setup.cannotClose", "setup.enumProcessFailed"})
                                                << trSetup("setup.cannotCloseNamed").arg(QStringLiteral("LMScreen")));
            // Removed before the other windows open, so that process 100 no longer counts as
            // running there.
            m_home.processes.remove(100);
            // The install's steps as the progress page says them.
            wizard.findChild<QStackedWidget*>()->setCurrentIndex(SetupWizard::ProgressPage);
            problems << clippedWithEachText(&wizard, "statusLabel",
                                            texts({"setup.preparingCopy", "setup.copying", "setup.checkingEnvironment",
                                                   "setup.writingUninstaller", "setup.creatingShortcuts",
                                                   "setup.writingRegistry", "setup.almostDone"}));
        }
        {
            // Each phase with its own footer: confirm, running, finished.
            UninstallDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")));
            // Starts with no permits, so the worker blocks in acquire() and the dialog stays in
            // its running phase for as long as the measuring takes. The click below returns while
            // the worker still waits.
            QSemaphore release;
            dialog.setWorker([&release](const UninstallDialog::ExtraChoices&, const InstallProgress&) {
                release.acquire();
                return InstallResult();
            });
            dialog.show();
            // Checks every option before the first measurement, so the confirm page is measured
            // with all choices made.
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                box->setChecked(true);
            problems << clippedIn(&dialog, QStringLiteral("confirm"));
            dialog.findChild<QPushButton*>(QStringLiteral("uninstallPrimaryButton"))->click();
            problems << clippedIn(&dialog, QStringLiteral("running"));
            problems << clippedWithEachText(&dialog, "uninstallStatusLabel",
                                            texts({"setup.closingApp", "setup.removingShortcuts", "setup.deletingFiles",
                                                   "setup.cleaningData", "setup.cleaningRegistry"})
                                                << trSetup("setup.deletingPath").arg(shots));
            // Lets the worker return its default result. The dialog reaches its last phase through
            // the event loop, so the next line waits instead of comparing at once.
            release.release();
            QTRY_COMPARE(dialog.phase(), int(UninstallDialog::FinishedPhase));
            problems << clippedIn(&dialog, QStringLiteral("finished"));
        }
        {
            UpgradeDialog dialog(m_home.home(QStringLiteral("apps/LMScreen")), true);
            dialog.show();
            // With an empty button list, each page keeps the footer it chooses itself.
            problems << clippedOnEveryPage(&dialog, {});
        }
        // Reset before the verdict, because a failing QVERIFY2 returns at once and would leave the
        // tests that follow in this language.
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// Painting widgets needs a full QApplication, which this macro creates.
QTEST_MAIN(tst_InstallerLook)
#include "tst_InstallerLook.moc"
