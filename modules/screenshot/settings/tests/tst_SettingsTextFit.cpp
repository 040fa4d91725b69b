// Every page of the settings window in every language shows its texts whole: no label or
// button is cut, the window title is the whole title, and every navigation entry is whole
// inside the fixed navigation column. So does every state of the account page, and a language
// switch leaves no text of the language before it on any page.

#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsElidedLabel.h"
#include "SettingsFolderLineEdit.h"
#include "SettingsLanguageComboBox.h"
#include "SettingsNavItemDelegate.h"
#include "SettingsTestHome.h"
#include "UsageWizardDialog.h"

#include <support/WidgetTextFit.h>
#include <support/UiLanguageRows.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QHelpEvent>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QKeyEvent>

#include "CaptureExportPaths.h"
#include "LmktAccountSettings.h"
#include "LoginEmailComboBox.h"

namespace {

// The settings window's language for one test: stored as the user's choice and applied, English
// again afterwards.
struct TestUiLanguage
{
    explicit TestUiLanguage(const QString& language)
    {
        QSettings(screenshotSettingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
    }
    ~TestUiLanguage() { ScreenshotLanguage::applyPreference(QStringLiteral("en")); }
    Q_DISABLE_COPY_MOVE(TestUiLanguage)
};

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

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// Every text the window shows: labels (rich text as read), buttons, tabs, placeholders.
QStringList shownTexts(QWidget* window)
{
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->placeholderText();
    }
    texts.removeAll(QString());
    return texts;
}

// The table's texts in one language that another language says differently: the words a
// window must no longer show once it speaks the other one. Short words would be found inside
// longer ones of the new language.
QStringList wordsOnlyIn(const QString& language, const QString& other)
{
    QFile file(QStringLiteral(LM_TRANSLATIONS_TSV));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList header = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('\t'));
    const int from = header.indexOf(language);
    const int to = header.indexOf(other);
    QStringList words;
    while (!file.atEnd()) {
        const QStringList cells = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('\t'));
        if (cells.size() != header.size())
            continue;
        for (const QString& fragment : cells.at(from).split(QStringLiteral("%1"))) {
            const QString word = fragment.trimmed();
            if (word.size() >= 8 && !cells.at(to).contains(word))
                words << word;
        }
    }
    return words;
}

QStringList leftOver(QWidget* window, const QStringList& oldWords)
{
    QStringList found;
    for (const QString& text : shownTexts(window)) {
        for (const QString& word : oldWords) {
            if (text.contains(word))
                found << QStringLiteral("\"%1\" still shows \"%2\"").arg(text, word);
        }
    }
    return found;
}

// How dark a text comes out in a font: the sum of its pixels' darkness.
qint64 inkOf(const QString& text, const QFont& font)
{
    QImage image(320, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - qGray(image.pixel(x, y));
    return sum;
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

    void everyPageFits_data() { addUiLanguageRows(); }

    void everyPageFits()
    {
        QFETCH(QString, language);
        const TestUiLanguage uiLanguage(language);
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

    void usageWizardFits_data() { everyPageFits_data(); }

    // Every page of the usage wizard shows its texts whole, and the descriptions of the key
    // hints start in one column.
    void usageWizardFits()
    {
        QFETCH(QString, language);
        ScreenshotLanguage::applyPreference(language);
        UsageWizardDialog wizard;
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QStringList problems;
        for (int page = 0; page < 4; ++page) {
            wizard.goToPage(page);
            QCoreApplication::processEvents();
            for (const QString& problem : WidgetTextFit::problems(&wizard))
                problems << QStringLiteral("page %1: %2").arg(page + 1).arg(problem);
            if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
                wizard.grab().save(QStringLiteral("%1/wizard-%2-%3.png").arg(shots, language).arg(page + 1));
        }
        QSet<int> descriptionColumns;
        for (QLabel* label : wizard.findChildren<QLabel*>("usageWizardShortcutHintLabel"))
            descriptionColumns << label->mapTo(&wizard, QPoint(0, 0)).x();
        QCOMPARE(descriptionColumns.size(), 1);
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void keyRangeStaysOnOneLine_data() { everyPageFits_data(); }

    // The hint of a refused hotkey names the function keys as one range, F1–F24: no line may
    // break inside it, in the hint on the shortcut page nor at any other width.
    void keyRangeStaysOnOneLine()
    {
        QFETCH(QString, language);
        const TestUiLanguage uiLanguage(language);
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QListWidget*>("settingsNavList")->setCurrentRow(1);
        QLineEdit* edit = dialog.shortcutActionRows()[1].shortcutEdit;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        QCoreApplication::processEvents();
        auto* hint = dialog.findChild<QLabel*>("settingsConflictHintLabel");
        QVERIFY(hint->isVisible());
        const QString text = hint->text();
        QCOMPARE(text, trs("shortcuts.unusableKey"));
        const int first = text.indexOf(QLatin1String("F1"));
        const int last = text.indexOf(QLatin1String("F24"), first) + 3;
        QVERIFY(first >= 0 && last > first);

        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        breaks.setPosition(first);
        const int next = breaks.toNextBoundary();
        QVERIFY2(next >= last, qPrintable(QStringLiteral("a line may break after \"%1\"").arg(text.mid(first, next - first))));

        // As the hint lays its lines out at its width.
        QTextLayout layout(text, hint->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(hint->contentsRect().width());
        layout.endLayout();
        QCOMPARE(layout.lineForTextPosition(first).lineNumber(), layout.lineForTextPosition(last - 1).lineNumber());
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            dialog.grab().save(QStringLiteral("%1/hotkey-hint-%2.png").arg(shots, language));
    }

    void folderFieldShowsThePathsStart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    // A save folder too long for its field shows from its start, the middle left out, and whole
    // in the tool tip; while the user edits it, the field holds the whole path.
    void folderFieldShowsThePathsStart()
    {
        QFETCH(QString, language);
        const TestUiLanguage uiLanguage(language);
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QListWidget*>("settingsNavList")->setCurrentRow(2);
        QCoreApplication::processEvents();
        auto* field = dialog.findChild<SettingsUi::SettingsFolderLineEdit*>("system.screenshotSaveDirEdit");
        QVERIFY(field && field->isVisible());
        const QString path = QStringLiteral("/home/someone/Documents of the whole team/Pictures/Screenshots/LMShot");
        {
            const QSignalBlocker quiet(field); // as the dialog fills it
            field->setText(path);
        }
        field->clearFocus();
        const QString shown = field->shownText();
        QVERIFY2(shown.startsWith(QLatin1String("/home/")) && shown.endsWith(QLatin1String("LMShot"))
                     && shown.contains(QChar(0x2026)),
                 qPrintable(shown));
        QVERIFY(field->fontMetrics().horizontalAdvance(shown) <= field->contentsRect().width());
        QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(field, &tip);
        QCOMPARE(field->toolTip(), path);
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            dialog.grab().save(QStringLiteral("%1/folder-field-%2.png").arg(shots, language));

        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->shownText(), path);
        QCOMPARE(field->text(), path);
    }

    void accountStatesFit_data() { everyPageFits_data(); }

    // Each state of the account page with each text it can show: whole, inside its row, and not
    // shortened (a text of the program's own never needs the ellipsis).
    void accountStatesFit()
    {
        QFETCH(QString, language);
        const TestUiLanguage uiLanguage(language);
        SettingsDialog d(nullptr, nullptr, nullptr, nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.findChild<QListWidget*>("settingsNavList")->setCurrentRow(0);
        QStringList problems;
        const auto look = [&](const QString& state, QLabel* line, const QString& text) {
            QCoreApplication::processEvents();
            for (const QString& problem : WidgetTextFit::problems(&d))
                problems << QStringLiteral("%1: %2").arg(state, problem);
            if (line && QTextDocumentFragment::fromHtml(line->text()).toPlainText() != text)
                problems << QStringLiteral("%1: \"%2\" is shortened to \"%3\"").arg(state, text, line->text());
            if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty()) {
                QString name = state;
                name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
                d.grab().save(QStringLiteral("%1/account-%2-%3.png").arg(shots, language, name));
            }
        };

        // The WeChat sign-in surface: the code's page with each hint, the scanned and expired pages.
        d.m_accountModeStack->setCurrentIndex(0);
        d.m_loginSurfaceStack->setCurrentIndex(1);
        d.m_wechatQrStack->setCurrentIndex(0);
        for (const char* key : {"ui.fetchingLoginQr", "ui.qrExpire5", "ui.loginUnavailable", "ui.qrFetchFailedLater"}) {
            ScreenshotLanguage::bindWidgetText(d.m_wechatQrHintLabel, key);
            look(QStringLiteral("QR hint %1").arg(key), d.m_wechatQrHintLabel, trs(key));
        }
        for (const char* key : {"ui.qrGenerateFailedLater", "ui.qrFetchFailedNetwork", "ui.serverNoAnswer",
                                "ui.serviceUnavailable"}) {
            d.storeWechatFeedback(trs(key), QStringLiteral("info"), true);
            look(QStringLiteral("QR message %1").arg(key), d.m_wechatQrHintLabel, trs(key));
        }
        ScreenshotLanguage::bindWidgetText(d.m_wechatQrLabel, "ui.qrGenerateFailed");
        look(QStringLiteral("QR label"), d.m_wechatQrLabel, trs("ui.qrGenerateFailed"));
        d.showWechatQrScanned();
        look(QStringLiteral("scanned"), d.findChild<QLabel*>("settingsWechatQrScannedText"), trs("ui.confirmOnWechat"));
        d.m_wechatQrStack->setCurrentIndex(2);
        look(QStringLiteral("expired"), nullptr, QString());

        // The binding page: its hints and its message line.
        d.m_accountModeStack->setCurrentIndex(2);
        for (const char* key : {"ui.qrExpire5Spaced", "ui.sessionExpiredRefreshQr"}) {
            ScreenshotLanguage::bindWidgetText(d.m_wechatBindQrHintLabel, key);
            look(QStringLiteral("bind hint %1").arg(key), d.m_wechatBindQrHintLabel, trs(key));
        }
        for (const char* key : {"ui.connectingWechatBind", "ui.scanToBind", "ui.scannedConfirm", "ui.bindSessionExpired",
                                "ui.bindQrFailedRefresh", "ui.bindQrFetchFailed", "ui.bindNoQr", "ui.wechatBindFailed",
                                "ui.bindStatusFailed", "ui.serverNoAnswer", "ui.serviceUnavailable"}) {
            d.setAccountFeedback(d.m_wechatBindFeedbackLabel, trs(key), QStringLiteral("info"));
            look(QStringLiteral("bind message %1").arg(key), d.m_wechatBindFeedbackLabel, trs(key));
        }

        // The e-mail forms, each tab, with the messages of their line.
        d.m_accountModeStack->setCurrentIndex(0);
        d.m_loginSurfaceStack->setCurrentIndex(0);
        auto* tabs = d.findChild<QTabBar*>("settingsLoginModeTabBar");
        auto* buttons = d.findChild<QStackedWidget*>("settingsLoginButtonStack");
        QLabel* signInLine = buttons->parentWidget()->findChild<QLabel*>("settingsAccountFeedback", Qt::FindDirectChildrenOnly);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            for (const char* key : {"ui.enterValidEmail", "ui.codeSent", "ui.codeSendFailed", "ui.serverNoAnswer",
                                    "ui.serviceUnavailable", "ui.loginNoToken", "account.legalAgreeRequired"}) {
                d.setAccountFeedback(signInLine, trs(key), QStringLiteral("info"));
                look(QStringLiteral("%1 message %2").arg(tabs->tabText(tab), key), signInLine, trs(key));
            }
        }
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void accountPagesFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("longValues");
        for (const char* language : {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 short values").arg(language)))
                << QString::fromLatin1(language) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 long values").arg(language)))
                << QString::fromLatin1(language) << true;
        }
    }

    // Signed in, the profile page and the pages it opens show every text whole (row titles,
    // buttons, hints, messages). A name, ID or e-mail too long for its place ends in "…" and
    // shows whole in its tool tip; one that fits is shown as it is.
    void accountPagesFit()
    {
        QFETCH(QString, language);
        QFETCH(bool, longValues);
        const TestUiLanguage uiLanguage(language);
        const QString name = longValues ? QStringLiteral("Maximiliane Alexandra von Hohenzollern-Sigmaringen")
                                        : QStringLiteral("Mia Chen");
        const QString id = longValues ? QStringLiteral("maximiliane.alexandra.hohenzollern.sigmaringen.2024")
                                      : QStringLiteral("mia");
        const QString email = longValues
                                  ? QStringLiteral("maximiliane.alexandra.von.hohenzollern@sigmaringen-example.com")
                                  : QStringLiteral("mia@example.com");
        LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, name);
        LmktAccountSettings::setSecret(LmktAccountSettings::kUserName, id);
        LmktAccountSettings::setSecret(LmktAccountSettings::kEmail, email);
        const auto signOut = qScopeGuard([] {
            for (const char* key : {LmktAccountSettings::kNickname, LmktAccountSettings::kUserName,
                                    LmktAccountSettings::kEmail})
                LmktAccountSettings::removeSecret(key);
        });
        SettingsDialog d(nullptr, nullptr, nullptr, nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.findChild<QListWidget*>("settingsNavList")->setCurrentRow(0);
        d.refreshWechatAccount();
        QStringList problems;
        const auto look = [&](const QString& state) {
            // Nested layouts settle over a few passes.
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            for (const QString& problem : WidgetTextFit::problems(&d))
                problems << QStringLiteral("%1: %2").arg(state, problem);
            if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty()) {
                QString file = state;
                file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
                d.grab().save(QStringLiteral("%1/profile-%2-%3-%4.png")
                                  .arg(shots, language, longValues ? QStringLiteral("long") : QStringLiteral("short"), file));
            }
        };

        d.m_accountModeStack->setCurrentIndex(1);
        look(QStringLiteral("profile"));
        const std::pair<QLabel*, QString> values[] = {{d.m_profileNameLabel, name},
                                                      {d.m_profileMetaLabel, QString::fromUtf8("ID：%1").arg(id)},
                                                      {d.m_emailValueLabel, email}};
        for (const auto& [valueLabel, whole] : values) {
            auto* label = qobject_cast<SettingsUi::SettingsElidedLabel*>(valueLabel);
            QVERIFY(label);
            const QString shown = label->shownText();
            label->repaint();
            if (QFontMetricsF(label->font()).horizontalAdvance(shown) > label->contentsRect().width() + 0.5)
                problems << QStringLiteral("\"%1\" does not fit its %2 px").arg(shown).arg(label->contentsRect().width());
            if (shown == whole)
                continue;
            if (!longValues)
                problems << QStringLiteral("\"%1\" is shortened to \"%2\"").arg(whole, shown);
            if (!shown.endsWith(QChar(0x2026)) || !whole.startsWith(shown.chopped(1)))
                problems << QStringLiteral("\"%1\" is not cut with an ellipsis: \"%2\"").arg(whole, shown);
            if (label->toolTip() != whole)
                problems << QStringLiteral("\"%1\" has the tool tip \"%2\"").arg(whole, label->toolTip());
        }
        // The e-mail row's button says "Change email" once an address is linked.
        QCOMPARE(d.m_bindEmailButton->text(), trs("ui.changeEmail"));
        d.setAccountFeedback(d.m_profileFeedbackLabel, trs("ui.bindBeforeReset"), QStringLiteral("error"));
        look(QStringLiteral("profile message"));

        d.m_accountModeStack->setCurrentIndex(2);
        for (const char* key : {"ui.bindQrFetchFailed", "ui.serviceUnavailable", "ui.wechatBindFailed"}) {
            d.setAccountFeedback(d.m_wechatBindFeedbackLabel, trs(key), QStringLiteral("error"));
            look(QStringLiteral("link WeChat %1").arg(key));
        }
        for (int page = 3; page <= 5; ++page) {
            d.m_accountModeStack->setCurrentIndex(page);
            QLabel* line = d.m_accountModeStack->currentWidget()->findChild<QLabel*>("settingsAccountFeedback");
            for (const char* key : {"ui.getUnbindCode", "ui.enterEmailAndCode", "ui.getCodeThenPassword",
                                    "ui.unbindEmailFailed", "ui.bindEmailFailed", "ui.serviceUnavailable"}) {
                d.setAccountFeedback(line, trs(key), QStringLiteral("error"));
                look(QStringLiteral("page %1 %2").arg(page).arg(key));
            }
        }
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void rememberedEmailKeepsTheSignInForm_data() { everyPageFits_data(); }

    // With an e-mail remembered from an earlier sign-in (after signing out, or at the next
    // start) the sign-in form keeps its look: the WeChat button its full height, every text whole.
    void rememberedEmailKeepsTheSignInForm()
    {
        QFETCH(QString, language);
        const TestUiLanguage uiLanguage(language);
        LmktAccountSettings::setSecret(LmktAccountSettings::kLastLoginEmail, QStringLiteral("mia@example.com"));
        LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory,
                                           {QStringLiteral("mia@example.com"), QStringLiteral("leo@example.com")});
        const auto forget = qScopeGuard([] {
            LmktAccountSettings::removeSecret(LmktAccountSettings::kLastLoginEmail);
            LmktAccountSettings::setSecretList(LmktAccountSettings::kLoginEmailHistory, {});
        });
        SettingsDialog d(nullptr, nullptr, nullptr, nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.findChild<QListWidget*>("settingsNavList")->setCurrentRow(0);
        QCoreApplication::processEvents();
        QCOMPARE(d.m_loginEmailCombo->currentText(), QString("mia@example.com"));
        auto* wechat = d.findChild<QPushButton*>("settingsWechatLoginEntryButton");
        QVERIFY(wechat->isVisible());
        QVERIFY2(wechat->height() >= wechat->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 px high of %2").arg(wechat->height()).arg(wechat->sizeHint().height())));
        QStringList problems = WidgetTextFit::problems(&d);
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            d.grab().save(QStringLiteral("%1/remembered-%2.png").arg(shots, language));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A bold heading is bold in Chinese too: the face the window finds for Chinese has a bold
    // weight (or is emboldened), so the bold title carries clearly more ink than a regular one.
    void chineseHeadingIsBold()
    {
        const TestUiLanguage uiLanguage(QStringLiteral("zh_CN"));
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* title = dialog.findChild<QLabel*>("settingsWindowTitle");
        QVERIFY(title->font().bold());
        QFont regular = title->font();
        regular.setBold(false);
        const qint64 boldInk = inkOf(title->text(), title->font());
        const qint64 regularInk = inkOf(title->text(), regular);
        QVERIFY2(boldInk > regularInk * 115 / 100, qPrintable(QStringLiteral("bold %1, regular %2").arg(boldInk).arg(regularInk)));
    }

    void cjkSemiBoldTextsAreBold_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("what");
        for (const char* language : {"zh_CN", "zh_TW", "ja", "ko"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 navigation entry").arg(language)))
                << QString::fromLatin1(language) << QStringLiteral("navigation");
            QTest::newRow(qPrintable(QStringLiteral("%1 WeChat button").arg(language)))
                << QString::fromLatin1(language) << QStringLiteral("wechat");
            QTest::newRow(qPrintable(QStringLiteral("%1 sign-in button").arg(language)))
                << QString::fromLatin1(language) << QStringLiteral("button");
        }
    }

    // The navigation entries, the sign-in tabs and the buttons are set at weight 600: in Chinese,
    // Japanese and Korean they carry clearly more ink than the same words at the regular weight,
    // as they do in the other languages (a face without bold is emboldened only from 700).
    void cjkSemiBoldTextsAreBold()
    {
        QFETCH(QString, language);
        QFETCH(QString, what);
        const TestUiLanguage uiLanguage(language);
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QString text;
        QFont font;
        if (what == QLatin1String("navigation")) {
            auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
            text = nav->item(1)->text();
            font = nav->font();
        } else if (what == QLatin1String("wechat")) {
            auto* button = dialog.findChild<QAbstractButton*>("settingsWechatLoginEntryButton");
            text = button->text();
            font = button->font();
        } else {
            auto* button = dialog.findChild<QStackedWidget*>("settingsLoginButtonStack")->findChild<QAbstractButton*>();
            text = button->text();
            font = button->font();
        }
        QCOMPARE(text, ScreenshotLanguage::trSettings(what == QLatin1String("navigation") ? "nav.shortcuts"
                                                      : what == QLatin1String("wechat") ? "account.wechatLoginButton"
                                                                                         : "ui.signIn"));
        QCOMPARE(font.weight(), QFont::DemiBold);
        QFont regular = font;
        regular.setWeight(QFont::Normal);
        const qint64 boldInk = inkOf(text, font);
        const qint64 regularInk = inkOf(text, regular);
        QVERIFY2(boldInk > regularInk * 115 / 100,
                 qPrintable(QStringLiteral("\"%1\": weight 600 %2, regular %3").arg(text).arg(boldInk).arg(regularInk)));
    }

    void wechatNameIsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("card");
        for (const char* language : {"zh_CN", "zh_TW", "en", "de"})
            for (const char* card : {"settingsBugReportWechatName", "settingsAboutWechatName"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language, card)))
                    << QString::fromLatin1(language) << QString::fromLatin1(card);
    }

    // The WeChat account's name on the bug-report and about pages (the product name, "Lumaro截图"
    // in Chinese) stands on one line: Chinese text may break between any two characters, a name
    // may not.
    void wechatNameIsWhole()
    {
        QFETCH(QString, language);
        QFETCH(QString, card);
        const TestUiLanguage uiLanguage(language);
        SettingsDialog dialog(nullptr, nullptr, nullptr, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* nav = dialog.findChild<QListWidget*>("settingsNavList");
        nav->setCurrentRow(card.startsWith(QLatin1String("settingsBugReport")) ? 5 : 6);
        QCoreApplication::processEvents();
        auto* name = dialog.findChild<QLabel*>(card);
        QVERIFY(name && name->isVisibleTo(&dialog));
        // Lines are set with fractional advances: the whole name, not its rounded width.
        const qreal needed = QFontMetricsF(name->font()).horizontalAdvance(name->text());
        QVERIFY2(name->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3").arg(name->text())
                                .arg(needed).arg(name->contentsRect().width())));
    }

    void languageSwitchLeavesNoOldText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("English to German") << "en" << "de";
        QTest::newRow("German to English") << "de" << "en";
        QTest::newRow("Chinese to English") << "zh_CN" << "en";
        QTest::newRow("English to Chinese") << "en" << "zh_CN";
    }

    // With messages on the account page and the update page's last result on show, the window
    // switches language on its system page: no page shows a text of the old language after it.
    void languageSwitchLeavesNoOldText()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const TestUiLanguage uiLanguage(from);
        SettingsDialog d(nullptr, nullptr, nullptr, nullptr);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* nav = d.findChild<QListWidget*>("settingsNavList");
        nav->setCurrentRow(0);
        auto* buttons = d.findChild<QStackedWidget*>("settingsLoginButtonStack");
        QLabel* signInLine = buttons->parentWidget()->findChild<QLabel*>("settingsAccountFeedback", Qt::FindDirectChildrenOnly);
        d.setAccountFeedback(signInLine, trs("account.serverSays").arg(QStringLiteral("quota 42")),
                             QStringLiteral("error"));
        d.storeWechatFeedback(trs("ui.qrGenerateFailedLater"), QStringLiteral("error"), true);
        for (int row = 0; row < nav->count(); ++row) // the update page shows its last result
            nav->setCurrentRow(row);

        nav->setCurrentRow(2); // the system page
        ScreenshotLanguage::setLanguageComboSelection(d.findChild<SettingsUi::SettingsLanguageComboBox*>(), to);
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), to);

        const QStringList oldWords = wordsOnlyIn(from, to);
        QVERIFY(oldWords.size() > 100);
        QStringList problems;
        const auto lookAtEveryPage = [&](const QString& where) {
            for (int row = 0; row < nav->count(); ++row) {
                nav->setCurrentRow(row);
                QCoreApplication::processEvents();
                for (const QString& problem : leftOver(&d, oldWords))
                    problems << QStringLiteral("%1, %2: %3").arg(where, nav->item(row)->text(), problem);
            }
        };
        lookAtEveryPage(QStringLiteral("sign-in form"));
        // The server's words stay as it sent them, marked in the new language.
        QCOMPARE(signInLine->text(), trs("account.serverSays").arg(QStringLiteral("quota 42")));
        d.m_loginSurfaceStack->setCurrentIndex(1);
        lookAtEveryPage(QStringLiteral("WeChat code"));
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(d.m_wechatQrHintLabel->text(), trs("ui.qrGenerateFailedLater"));
    }
};

QTEST_MAIN(tst_SettingsTextFit)
#include "tst_SettingsTextFit.moc"
