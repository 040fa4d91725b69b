/*
 * Checks the shared style sheet from two sides. The text side splits the sheet into selectors and
 * declarations with regular expressions and tests them against lists and rules; the widget side
 * puts the sheet on real widgets and reads back warnings, pixels, sizes and palette colours.
 * Widgets are matched by object name and dynamic property, so the helpers set these the way the
 * rules expect, and most checks polish a widget before reading it because that is when the sheet
 * takes effect. The last slots cover null arguments and the application font.
 */
#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Filled by collect while it is installed, and cleared just before that so that only the sheet's
// own warnings count.
QStringList g_warnings;
// The handler that collect stands in for. It gets each message passed on and has to be put back
// once the collecting is over.
QtMessageHandler g_previous = nullptr;
// Qt reports style-sheet trouble, such as text it cannot parse or a property it does not know, as
// warnings rather than errors, so a message handler is the way to notice it. Other message types
// are forwarded without being recorded.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

QString sheetWithoutComments()
{
    QString text = velkitStyleSheet();
    // Comments go first because braces, commas or colons inside them would be read as rules by the
    // expressions below. The lazy match ends at the nearest closing mark; a greedy one would run
    // to the last comment and delete the rules between. The option lets the dot cross line ends,
    // for comments of several lines.
    text.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                   QRegularExpression::DotMatchesEverythingOption));
    return text;
}

// Every selector of the sheet, one entry per comma-separated part.
QStringList sheetSelectors()
{
    QStringList selectors;
    // The first group takes the run of text without braces before a body, which is the selector
    // list. It relies on rules not being nested, as in Qt style sheets.
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{[^{}]*\})"));
    const QString text = sheetWithoutComments();
    for (auto it = rule.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // A rule headed "#a, #b" yields the two entries "#a" and "#b". Using simplified turns line
        // breaks and runs of blanks into single spaces, so a selector wrapped over two lines reads
        // as one.
        for (const QString& part : match.captured(1).split(QLatin1Char(',')))
            selectors << part.simplified();
    }
    return selectors;
}

// Every "name: value" declaration of the sheet.
QList<QPair<QString, QString>> sheetDeclarations()
{
    QList<QPair<QString, QString>> declarations;
    static const QRegularExpression body(QStringLiteral(R"(\{([^{}]*)\})"));
    const QString text = sheetWithoutComments();
    for (auto it = body.globalMatch(text); it.hasNext();) {
        for (const QString& item : it.next().captured(1).split(QLatin1Char(';'))) {
            // Only the first colon separates name from value, so a declaration like "image:
            // url(:/a.png)" keeps its second colon in the value.
            const int colon = item.indexOf(QLatin1Char(':'));
            // The piece after the last semicolon is blank and has no colon, so indexOf gives -1
            // and it is dropped here.
            if (colon > 0)
                declarations.append({item.left(colon).trimmed(), item.mid(colon + 1).trimmed()});
        }
    }
    return declarations;
}

// The object name is what a "#name" selector matches, so a widget made under another name gets
// none of its rules. The parent owns the result; with a null parent it is a top-level window that
// the caller must delete.
template <typename T>
T* make(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// An attribute selector compares the property's text, hence the string "true". The button is
// checkable so that rules for the checked state can apply, and it gets no object name because
// these buttons are styled by property alone.
QPushButton* makeFlagged(QWidget* parent, const char* property)
{
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setProperty(property, QStringLiteral("true"));
    return button;
}

// A window holding one widget of each kind the sheet addresses, named as the windows name them.
void buildRepresentativeWidgets(QWidget* root)
{
    // A QMenu is a window of its own even with a parent, so grabbing root does not paint it. The
    // dialogs further down behave the same, and the loading test grabs such windows one by one.
    auto* tray = make<QMenu>(root, "screenshotTrayMenu");
    tray->addAction(QStringLiteral("Screenshot"));
    tray->addSeparator();
    tray->addAction(QStringLiteral("Quit"));

    auto* cursor = make<QWidget>(root, "CursorWidget");
    // Nested make calls read from the inside out: the inner call builds the container, the outer
    // one the label in it. The nesting lets rules that name an ancestor match.
    make<QLabel>(make<QWidget>(cursor, "cursorPixelAreaContainer"), "labelMagnifier");
    for (const char* name : {"labelPosition", "labelColor", "labelTips"})
        make<QLabel>(cursor, name)->setText(QStringLiteral("#000000"));
    make<QWidget>(cursor, "labelColorPatch");

    auto* badge = make<QWidget>(root, "SelectAreaSizeBadge");
    make<QLabel>(badge, "SelectAreaSizeBadgeLabel")->setText(QStringLiteral("100 x 100"));
    make<QPushButton>(badge, "SelectAreaAspectRatioButton")->setCheckable(true);

    auto* mainBar = make<QWidget>(root, "screenshotMainToolBar");
    for (const char* name : {"rectButton", "ellipseButton", "arrowButton", "penButton", "textButton", "serialButton",
                             "mosaicButton", "eraserButton", "canvasZoomOutButton", "canvasZoomInButton",
                             "canvasOriginalSizeButton", "canvasRotateCcwButton", "canvasRotateCwButton",
                             "canvasPanButton", "pushButton_18", "longScreenshotButton", "recordButton",
                             "pushButton_19", "pushButton_21", "pushButton_20"})
        make<QPushButton>(mainBar, name)->setCheckable(true);
    make<QLabel>(mainBar, "toolGroupSeparator")->setText(QStringLiteral("|"));
    auto* longBar = make<QWidget>(root, "longScreenshotToolBar");
    for (const char* name : {"longAutoScrollButton", "pushButton_19", "pushButton_21", "pushButton_20"})
        make<QPushButton>(longBar, name)->setCheckable(true);

    for (const char* name : {"screenshotRectToolBar", "screenshotEllipseToolBar", "screenshotArrowToolBar",
                             "screenshotPenToolBar", "screenshotTextToolBar", "screenshotSerialToolBar",
                             "screenshotMosaicToolBar", "screenshotEraserToolBar"}) {
        auto* bar = make<QWidget>(root, name);
        bar->setProperty("screenshotVerticalStrip", QStringLiteral("true"));
        // The stroke and colour buttons are checked and the clear button is not, so both states
        // get polished.
        makeFlagged(bar, "screenshotStrokeWidthButton")->setChecked(true);
        makeFlagged(bar, "screenshotColorButton")->setChecked(true);
        makeFlagged(bar, "screenshotClearButton");
        make<QLabel>(bar, "toolGroupSeparator");
    }
    // Looks up a bar the loop above has just made, so it has to stay below that loop. Without the
    // bar the result would be null, and the buttons that follow would become windows without an
    // owner.
    auto* textBar = root->findChild<QWidget*>(QStringLiteral("screenshotTextToolBar"));
    makeFlagged(textBar, "screenshotTextSizeButton");
    make<QToolButton>(textBar, "textBoldButton")->setCheckable(true);
    make<QToolButton>(textBar, "textHighlightButton")->setCheckable(true);
    auto* serialBar = root->findChild<QWidget*>(QStringLiteral("screenshotSerialToolBar"));
    makeFlagged(serialBar, "screenshotSerialSizeButton");
    make<QComboBox>(serialBar, "serialSizeCombo")->addItems({QStringLiteral("12"), QStringLiteral("16")});
    auto* mosaicBar = root->findChild<QWidget*>(QStringLiteral("screenshotMosaicToolBar"));
    make<QSlider>(mosaicBar, "mosaicBlurSlider")->setOrientation(Qt::Horizontal);
    make<QLabel>(mosaicBar, "mosaicBlurLabel");
    auto* aspectBar = make<QWidget>(root, "screenshotAspectRatioToolBar");
    makeFlagged(aspectBar, "screenshotAspectRatioOption");

    auto* preview = make<QWidget>(root, "longScreenshotPreviewPanel");
    make<QLabel>(make<QWidget>(preview, "longScreenshotSizeBadgeHost"), "longScreenshotSizeBadge");
    make<QLabel>(preview, "longScreenshotPreviewLabel");
    make<QLabel>(make<QWidget>(root, "longScreenshotEndTip"), "longScreenshotEndTipLabel");

    auto* settings = make<QDialog>(root, "screenshotSettingsDialog");
    auto* surface = make<QFrame>(settings, "settingsWindowSurface");
    make<QWidget>(surface, "settingsWindowBorderOverlay");
    auto* titleBar = make<QWidget>(surface, "settingsTitleBar");
    make<QLabel>(make<QWidget>(titleBar, "settingsTitleSidePanel"), "settingsWindowTitle");
    auto* actions = make<QWidget>(titleBar, "settingsTitleActions");
    make<QPushButton>(actions, "settingsTitleMinimizeButton");
    make<QPushButton>(actions, "settingsTitleCloseButton");
    auto* content = make<QWidget>(surface, "settingsWindowContent");
    auto* nav = make<QListWidget>(make<QFrame>(content, "settingsLeftPanel"), "settingsNavList");
    nav->addItems({QStringLiteral("Account"), QStringLiteral("Shortcuts")});
    nav->setCurrentRow(0);
    auto* right = make<QFrame>(content, "settingsRightPanel");
    auto* stack = make<QStackedWidget>(right, "settingsStack");
    auto* card = make<QFrame>(stack, "settingsCard");
    for (const char* name : {"settingsSectionTitle", "settingsFieldLabel", "settingsPlaceholderText",
                             "settingsAccountHeroTitle"})
        make<QLabel>(card, name);
    make<QPushButton>(card, "settingsPrimaryButton");
    make<QPushButton>(card, "settingsBrowseButton");
    make<QCheckBox>(card, "settingsStyledCheckBox")->setProperty("unifiedSettingsText", true);
    auto* language = make<QComboBox>(card, "settingsLanguageCombo");
    language->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    // The popup list is created by the combo box itself, so it is named through view() instead of
    // make.
    language->view()->setObjectName(QStringLiteral("settingsLanguageComboPopup"));
    make<QWidget>(card, "settingsThirdPartyLoginSection");

    auto* shortcutPage = make<QWidget>(stack, "settingsShortcutPage");
    auto* row = make<QWidget>(shortcutPage, "settingsShortcutRow");
    // The empty string stands for a field without a conflict. The fields have no object name,
    // because their look hangs on the two properties.
    for (const char* state : {"", "duplicate", "external"}) {
        auto* field = new QLineEdit(row);
        field->setProperty("shortcutCapture", true);
        field->setProperty("shortcutConflictState", QString::fromLatin1(state));
    }
    make<QFrame>(shortcutPage, "settingsShortcutDivider");
    make<QLabel>(shortcutPage, "settingsConflictHintLabel");
    make<QLineEdit>(make<QWidget>(stack, "settingsSystemPage"), "system.screenshotSaveDirEdit");

    auto* updatePage = make<QWidget>(stack, "settingsUpdatePage");
    // One card for each of the seven states that the property table of everyNamedHookHasARule also
    // lists; a new state belongs in both places.
    for (const char* state : {"idle", "checking", "upToDate", "appUpgrade", "force", "error", "upgrading"}) {
        auto* summary = make<QFrame>(updatePage, "settingsUpdateSummaryCard");
        summary->setProperty("updateSummaryState", QString::fromLatin1(state));
        make<QLabel>(summary, "settingsUpdateSummaryTitle");
    }
    auto* workspace = make<QFrame>(updatePage, "settingsUpdateWorkspace");
    // 40 of the default range 0 to 100 gives the bar a filled chunk to paint; a fresh bar has no
    // progress to show.
    make<QProgressBar>(workspace, "settingsUpdateProgressBar")->setValue(40);
    for (const char* name : {"settingsUpdatePrimaryButton", "settingsUpdateManualLink", "settingsUpdateTextLink"})
        make<QPushButton>(workspace, name);

    auto* aboutPage = make<QWidget>(stack, "settingsAboutPage");
    auto* scroll = make<QScrollArea>(aboutPage, "settingsAboutScroll");
    auto* aboutContent = make<QWidget>(scroll, "settingsAboutContent");
    // setWidget moves the content under the scroll area's viewport, which then owns it. It remains
    // a descendant of the about page, so rules that name the page still reach it.
    scroll->setWidget(aboutContent);
    for (const char* name : {"settingsNewFeatureCard", "settingsBugReportEmailCard", "settingsBugReportWechatCard",
                             "settingsBugReportStepsCard", "settingsAboutHeroCard", "settingsAboutLinksCard",
                             "settingsAboutWechatCard", "settingsAboutLinkRow"})
        make<QFrame>(aboutContent, name);
    for (const char* name : {"settingsNewFeaturePageTitle", "settingsNewFeatureBody", "settingsBugReportPageTitle",
                             "settingsBugReportWechatName", "settingsBugReportWechatHint", "settingsBugReportStepsBody",
                             "settingsAboutPageTitle", "settingsAboutHeroTitle", "settingsAboutVersion",
                             "settingsAboutFeedbackEmail", "settingsAboutWechatName", "settingsAboutWechatHint",
                             "settingsAboutCopyright"})
        make<QLabel>(aboutContent, name);
    for (const char* name : {"settingsBugReportWechatQr", "settingsAboutWechatQr"})
        make<QLabel>(aboutContent, name)->setProperty("aboutQrPlaceholder", true);
    for (const char* name : {"settingsNewFeatureEmailButton", "settingsBugReportEmailButton", "settingsAboutLinkButton"})
        make<QPushButton>(aboutContent, name);
    auto* thirdParty = make<QDialog>(settings, "settingsAboutThirdPartyDialog");
    make<QLabel>(thirdParty, "settingsAboutThirdPartyThanks");
    make<QPushButton>(thirdParty, "settingsAboutThirdPartyAboutQt");
    make<QTextEdit>(thirdParty, "settingsAboutThirdPartyBody");
    auto* aboutQt = make<QMessageBox>(thirdParty, "settingsAboutQtDialog");
    aboutQt->setText(QStringLiteral("Qt"));
    aboutQt->setStandardButtons(QMessageBox::Ok);

    auto* account = make<QWidget>(stack, "settingsAccountPage");
    for (const char* name : {"settingsAccountHeroTitle", "settingsAccountLoginHero", "settingsAccountMutedText",
                             "settingsAccountLegalText", "settingsAccountFormHint", "settingsLoginMethodCaption",
                             "settingsWechatLoginTitle", "settingsWechatQrMark", "settingsWechatQrExpiredMark",
                             "settingsWechatQrScannedMark", "settingsWechatQrScannedText", "settingsAccountAvatar",
                             "settingsAccountProfileName", "settingsAccountProfileMeta",
                             "settingsAccountProfileRowTitle", "settingsAccountProfileValue",
                             "settingsWechatBindTitle", "settingsWechatBindCaption", "settingsWechatBindQr"})
        make<QLabel>(account, name);
    for (const char* state : {"error", "success", "info"})
        make<QLabel>(account, "settingsAccountFeedback")->setProperty("accountFeedbackState", QString::fromLatin1(state));
    for (const char* name : {"settingsAccountSecondaryButton", "settingsAccountLinkButton",
                             "settingsAccountBackLinkButton", "settingsAccountForgetLinkButton",
                             "settingsAccountRegisterLinkButton", "settingsWechatLoginEntryButton",
                             "settingsLoginCodeActionButton"})
        make<QPushButton>(account, name);
    auto* login = make<QLineEdit>(account, "settingsLoginAccountInput");
    // Read-only, so that a rule for that state would have a widget to act on.
    login->setReadOnly(true);
    auto* emailCombo = make<QComboBox>(account, "settingsLoginEmailCombo");
    // Has to come first: lineEdit() returns null until the combo box is editable.
    emailCombo->setEditable(true);
    emailCombo->lineEdit()->setObjectName(QStringLiteral("settingsLoginEmailInput"));
    make<QLineEdit>(make<QFrame>(account, "settingsLoginCodeField"), "settingsLoginCodeInput");
    make<QFrame>(account, "settingsLoginMethodDivider");
    auto* tabs = make<QTabBar>(make<QWidget>(account, "settingsLoginModeTabBarHost"), "settingsLoginModeTabBar");
    tabs->addTab(QStringLiteral("Password"));
    tabs->addTab(QStringLiteral("Code"));
    make<QFrame>(make<QFrame>(account, "settingsAccountProfileCard"), "settingsAccountProfileRow");
    make<QFrame>(account, "settingsWechatQrPanel");
    make<QFrame>(account, "settingsWechatBindQrPanel");

    auto* capture = make<QDialog>(root, "customCaptureDialog");
    make<QLabel>(capture, "customCaptureFieldLabel");
    for (const char* name : {"captureXSpin", "captureYSpin", "captureWidthSpin", "captureHeightSpin", "captureDelaySpin"})
        make<QDoubleSpinBox>(capture, name);
    make<QCheckBox>(capture, "lockAspectCheck");
    make<QPushButton>(capture, "settingsPrimaryButton");
    make<QPushButton>(capture, "settingsAccountSecondaryButton");

    auto* recorder = make<QWidget>(root, "recorderToolbarWindow");
    make<QLabel>(make<QWidget>(recorder, "recorderDurationContainer"), "recorderDurationLabel");
    for (const char* name : {"recorderVideoFormatButton", "recorderFpsButton", "recorderQualityButton",
                             "recorderAudioButton", "recorderInputHintsButton", "recorderCameraButton"}) {
        auto* option = make<QWidget>(recorder, name);
        // Asks Qt to paint the style-sheet background for this widget.
        option->setAttribute(Qt::WA_StyledBackground);
        // qstrcmp returns 0 for equal strings, so only recorderFpsButton gets false and the other
        // five get true. The value is a bool, unlike the string flags above.
        option->setProperty("interactionEnabled", qstrcmp(name, "recorderFpsButton") != 0);
    }
    for (const char* name : {"recorderBeginRecordButton", "recorderPauseResumeButton", "recorderCloseButton"})
        make<QPushButton>(recorder, name);
    auto* formatMenu = make<QMenu>(recorder, "recorderVideoFormatMenu");
    formatMenu->addAction(QStringLiteral("WebM"));

    auto* wizard = make<QDialog>(root, "usageWizardDialog");
    auto* body = make<QWidget>(make<QFrame>(wizard, "usageWizardSurface"), "usageWizardBody");
    for (const char* name : {"usageWizardStepIndicator", "usageWizardPageTitle", "usageWizardIconHero",
                             "usageWizardIconInline", "usageWizardSubtitle", "usageWizardSubtitleStrong",
                             "usageWizardNumberBadge", "usageWizardNumberedItemText", "usageWizardShortcutCardTitle",
                             "usageWizardKeyChip", "usageWizardKeyPlus", "usageWizardInfoTipText",
                             "usageWizardToolItemLabel", "usageWizardShortcutHintLabel"})
        make<QLabel>(body, name)->setText(QStringLiteral("1"));
    for (const char* name : {"usageWizardStepCard", "usageWizardShortcutCard", "usageWizardInfoTip", "usageWizardToolItem"})
        make<QWidget>(body, name);
    make<QFrame>(body, "usageWizardDivider");
    for (const char* name : {"usageWizardCloseButton", "usageWizardSkipButton", "usageWizardBackButton",
                             "usageWizardNextButton"})
        make<QPushButton>(body, name);
}

using WidgetFactory = std::function<QWidget*()>;

// A top-level window of the given class and name with the sheet on it, as the windows do it.
template <typename T = QWidget>
T* styledWindow(const char* name)
{
    // Has no parent, so whoever called the factory must delete it. Children may be added after the
    // sheet is applied, as they take it from their window when they are polished.
    auto* window = make<T>(nullptr, name);
    applyVelkitStyleSheet(window);
    return window;
}

// The order is what makes the size checks work. Polishing applies the sheet's size limits, and the
// resize that follows is held within them: asked for 60 × 60, a main tool-bar button ends up 24 ×
// 24. The child is returned because it is the widget to inspect; its window can still be reached
// through window().
QWidget* polishedChild(QWidget* window, QWidget* child, QSize size)
{
    window->ensurePolished();
    child->ensurePolished();
    child->resize(size);
    return child;
}
} // namespace

// Lets a factory be a column of test data. It must stand outside the unnamed namespace and before
// the first use in addColumn. The rows store functions rather than widgets because the whole table
// is built before the first row runs, so a widget exists only while its own row is tested.
Q_DECLARE_METATYPE(WidgetFactory)

class tst_VelkitStyle : public QObject
{
    Q_OBJECT
private slots:
    void sheetLoadsAndParsesWithoutWarnings()
    {
        const QString& sheet = velkitStyleSheet();
        QVERIFY(sheet.contains(QStringLiteral("screenshotTrayMenu")));
        // Compares addresses, not contents: both calls must return a reference to the same string.
        QCOMPARE(&velkitStyleSheet(), &sheet); // cached, not re-read

        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
        QWidget window;
        buildRepresentativeWidgets(&window);
        applyVelkitStyleSheet(&window);
        window.resize(800, 600);
        window.ensurePolished();
        // Taken once, after the tree is complete; findChildren goes through all levels, and the
        // list includes the menus and dialogs.
        const auto children = window.findChildren<QWidget*>();
        for (QWidget* child : children)
            child->ensurePolished();
        // Painting walks the sub-controls (items, arrows, grooves, chunks) that polishing alone skips.
        window.grab();
        // Child windows are left out of their parent's grab, so each one is painted here by
        // itself.
        for (QWidget* child : children) {
            if (child->isWindow()) {
                // A dialog without a layout has an invalid size hint of -1 × -1, which expandedTo
                // raises to 120 × 60 so that there is an area to paint.
                child->resize(child->sizeHint().expandedTo(QSize(120, 60)));
                child->grab();
            }
        }
        // Put back before any check, because a failing QVERIFY2 leaves the slot at once and would
        // leave collect installed for the slots after it.
        qInstallMessageHandler(g_previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
        // The window must carry the sheet unaltered, with nothing added or replaced for it.
        QCOMPARE(window.styleSheet(), sheet);
    }

    // The tables are kept by hand and nothing here reads the names from the widget code, so a
    // newly styled name or property value is checked only once it is listed.
    void everyNamedHookHasARule_data()
    {
        QTest::addColumn<QString>("selector");
        // Object names the widget code sets.
        static const char* const names[] = {
            // tray menu, cursor window, size badge
            "screenshotTrayMenu", "CursorWidget", "labelPosition", "labelColor", "labelTips", "labelMagnifier",
            "labelColorPatch", "SelectAreaSizeBadge", "SelectAreaSizeBadgeLabel", "SelectAreaAspectRatioButton",
            // capture tool bars
            "screenshotMainToolBar", "longScreenshotToolBar", "rectButton", "ellipseButton", "arrowButton",
            "penButton", "textButton", "serialButton", "mosaicButton", "eraserButton", "toolGroupSeparator",
            "pushButton_18", "pushButton_19", "pushButton_20", "pushButton_21", "longScreenshotButton",
            "recordButton", "longAutoScrollButton", "canvasZoomOutButton", "canvasZoomInButton",
            "canvasOriginalSizeButton", "canvasRotateCcwButton", "canvasRotateCwButton", "canvasPanButton",
            // option bars
            "screenshotRectToolBar", "screenshotEllipseToolBar", "screenshotArrowToolBar", "screenshotPenToolBar",
            "screenshotTextToolBar", "screenshotSerialToolBar", "screenshotMosaicToolBar", "screenshotEraserToolBar",
            "screenshotAspectRatioToolBar", "textBoldButton", "textHighlightButton", "mosaicBlurSlider",
            "mosaicBlurLabel",
            // long-screenshot overlay
            "longScreenshotPreviewPanel", "longScreenshotSizeBadgeHost", "longScreenshotSizeBadge",
            "longScreenshotPreviewLabel", "longScreenshotEndTip", "longScreenshotEndTipLabel",
            // settings dialog chrome and common parts
            "screenshotSettingsDialog", "settingsWindowSurface", "settingsTitleBar", "settingsWindowTitle",
            "settingsTitleSidePanel", "settingsTitleActions", "settingsTitleMinimizeButton", "settingsTitleCloseButton",
            "settingsWindowContent", "settingsWindowBorderOverlay", "settingsLeftPanel", "settingsNavList",
            "settingsRightPanel", "settingsCard", "settingsSectionTitle", "settingsFieldLabel",
            "settingsPlaceholderText", "settingsPrimaryButton", "settingsBrowseButton", "settingsStyledCheckBox",
            "settingsLanguageCombo", "settingsLanguageComboPopup", "settingsThirdPartyLoginSection",
            // system, shortcut and update pages
            "settingsSystemPage", "settingsShortcutPage", "settingsShortcutRow", "settingsShortcutDivider",
            "settingsConflictHintLabel", "settingsUpdatePage", "settingsUpdateWorkspace", "settingsUpdateSummaryCard",
            "settingsUpdateSummaryTitle", "settingsUpdatePrimaryButton", "settingsUpdateProgressBar",
            "settingsUpdateManualLink", "settingsUpdateTextLink",
            // new-feature, bug-report and about pages
            "settingsNewFeaturePageTitle", "settingsNewFeatureCard", "settingsNewFeatureBody",
            "settingsNewFeatureEmailButton", "settingsBugReportPage", "settingsBugReportPageTitle",
            "settingsBugReportContactRow", "settingsBugReportScroll", "settingsBugReportEmailCard",
            "settingsBugReportWechatCard", "settingsBugReportStepsCard", "settingsBugReportEmailButton",
            "settingsBugReportWechatQr", "settingsBugReportWechatName", "settingsBugReportWechatHint",
            "settingsBugReportStepsBody", "settingsAboutPage", "settingsAboutPageTitle", "settingsAboutHeroTitle",
            "settingsAboutVersion", "settingsAboutMiddleRow", "settingsAboutScroll", "settingsAboutHeroCard",
            "settingsAboutLinksCard", "settingsAboutWechatCard", "settingsAboutLinkRow", "settingsAboutLinkButton",
            "settingsAboutFeedbackEmail", "settingsAboutWechatQr", "settingsAboutWechatName", "settingsAboutWechatHint",
            "settingsAboutCopyright", "settingsAboutThirdPartyDialog", "settingsAboutThirdPartyThanks",
            "settingsAboutThirdPartyAboutQt", "settingsAboutQtDialog",
            // account page and sign-in
            "settingsAccountPage", "settingsAccountHeroTitle", "settingsAccountMutedText", "settingsAccountLegalText",
            "settingsAccountLegalRow", "settingsAccountFormHint", "settingsAccountCodeRow", "settingsAccountModeStack",
            "settingsAccountLoginHero", "settingsAccountLoginColumn", "settingsAccountLoginChecksColumn",
            "settingsAccountLoginOptionsRow", "settingsAccountPasswordOptionsRow", "settingsAccountWechatWorkspace",
            "settingsAccountOrdinaryWorkspace", "settingsAccountProfilePage", "settingsAccountProfileCard",
            "settingsAccountProfileRow", "settingsAccountProfileRowTitle", "settingsAccountProfileValue",
            "settingsAccountProfileName", "settingsAccountProfileMeta", "settingsAccountAvatar",
            "settingsAccountSecondaryButton", "settingsAccountLinkButton", "settingsAccountBackLinkButton",
            "settingsAccountForgetLinkButton", "settingsAccountRegisterLinkButton", "settingsAccountFeedback",
            "settingsLoginSurfaceStack", "settingsLoginModeTabBarHost", "settingsLoginModeTabBar",
            "settingsLoginModePage", "settingsLoginMethodCaption", "settingsLoginMethodDivider",
            "settingsLoginFieldStack", "settingsLoginAccountInput", "settingsLoginEmailCombo",
            "settingsLoginCodeField", "settingsLoginCodeInput", "settingsLoginCodeActionButton",
            "settingsWechatTitleRow", "settingsWechatLoginTitle", "settingsWechatLoginEntryButton",
            "settingsWechatCenterHost", "settingsWechatCenterColumn", "settingsWechatQrPanel", "settingsWechatQrStack",
            "settingsWechatQrStatePage", "settingsWechatQrMark", "settingsWechatQrExpiredMark",
            "settingsWechatQrScannedMark", "settingsWechatQrScannedText", "settingsWechatQrHintRow",
            "settingsWechatBindTitle", "settingsWechatBindCaption", "settingsWechatBindQrPanel", "settingsWechatBindQr",
            // custom-capture dialog
            "customCaptureDialog", "customCaptureFieldLabel", "captureXSpin", "captureYSpin", "captureWidthSpin",
            "captureHeightSpin", "captureDelaySpin", "lockAspectCheck",
            // recorder tool bar
            "recorderToolbarWindow", "recorderVideoFormatButton", "recorderFpsButton", "recorderQualityButton",
            "recorderAudioButton", "recorderInputHintsButton", "recorderCameraButton", "recorderBeginRecordButton",
            "recorderPauseResumeButton", "recorderCloseButton", "recorderDurationLabel",
            // usage wizard
            "usageWizardDialog", "usageWizardSurface", "usageWizardBody", "usageWizardStepIndicator",
            "usageWizardPageTitle", "usageWizardCloseButton", "usageWizardIconHero", "usageWizardIconInline",
            "usageWizardDivider", "usageWizardSubtitle", "usageWizardSubtitleStrong", "usageWizardNumberBadge",
            "usageWizardNumberedItemText", "usageWizardStepCard", "usageWizardShortcutCard",
            "usageWizardShortcutCardTitle", "usageWizardKeyChip", "usageWizardKeyPlus", "usageWizardInfoTip",
            "usageWizardInfoTipText", "usageWizardToolItem", "usageWizardToolItemLabel",
            "usageWizardShortcutHintLabel", "usageWizardSkipButton", "usageWizardBackButton", "usageWizardNextButton",
        };
        // Each name is its own row, so a failure names the missing rule and the other rows still
        // run.
        for (const char* name : names)
            QTest::newRow(name) << QStringLiteral("#") + QLatin1String(name);

        // Dynamic properties the widget code sets, with the values the rules select on.
        static const char* const properties[][2] = {
            {"screenshotStrokeWidthButton", "true"}, {"screenshotColorButton", "true"},
            {"screenshotClearButton", "true"}, {"screenshotTextSizeButton", "true"},
            {"screenshotSerialSizeButton", "true"}, {"screenshotAspectRatioOption", "true"},
            {"screenshotVerticalStrip", "true"}, {"shortcutCapture", "true"},
            {"shortcutConflictState", "duplicate"}, {"shortcutConflictState", "external"},
            {"updateSummaryState", "idle"}, {"updateSummaryState", "checking"}, {"updateSummaryState", "upToDate"},
            {"updateSummaryState", "appUpgrade"}, {"updateSummaryState", "force"}, {"updateSummaryState", "error"},
            {"updateSummaryState", "upgrading"}, {"aboutQrPlaceholder", "true"},
            {"accountFeedbackState", "error"}, {"accountFeedbackState", "success"}, {"accountFeedbackState", "info"},
            {"interactionEnabled", "false"},
        };
        for (const auto& property : properties) {
            // Builds the selector exactly as the sheet has to spell it, for instance
            // [shortcutCapture="true"]. The comparison is textual, so a rule written with blanks
            // or without the quotes would not be found.
            const QString selector = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(property[0]), QLatin1String(property[1]));
            // newRow keeps its own copy of the tag, so the temporary behind qPrintable need not
            // live any longer.
            QTest::newRow(qPrintable(selector)) << selector;
        }
    }

    void everyNamedHookHasARule()
    {
        QFETCH(QString, selector);
        // Static because the slot runs again for every row, and the sheet need be split only once.
        static const QStringList selectors = sheetSelectors();
        // An object name must end there: "#settingsCard" is not found in "#settingsCardTitle".
        const QRegularExpression pattern(QRegularExpression::escape(selector) + QStringLiteral(R"((?![\w-]))"));
        // A match anywhere in a selector counts, so in "#page #title" both names are covered, the
        // first as an ancestor only.
        const bool found = std::any_of(selectors.cbegin(), selectors.cend(),
                                       [&](const QString& s) { return pattern.match(s).hasMatch(); });
        QVERIFY2(found, qPrintable(selector));
    }

    void everySelectorIsScoped()
    {
        // A bare type selector would restyle every such widget below a styled window.
        const QStringList selectors = sheetSelectors();
        // Guards the loop below, which would pass without checking anything if the sheet were
        // empty or the splitting found no rules.
        QVERIFY(selectors.size() > 200);
        for (const QString& selector : selectors)
            QVERIFY2(selector.contains(QLatin1Char('#')) || selector.contains(QLatin1Char('[')), qPrintable(selector));
    }

    // Only weight and pixel size may be set, which leaves the family to the application font that
    // applyDefaultUiApplicationFont installs. A rule naming a family would cut its widgets off
    // from that choice.
    void fontsAreWeightAndPixelSizeOnly()
    {
        // "600 14px" passes. "bold 14px", "14px" and "600 10pt" fail, because the weight must be a
        // round hundred from 100 to 900 and the size must be in pixels.
        static const QRegularExpression shorthand(QStringLiteral(R"(^[1-9]00 \d+px$)"));
        int fonts = 0;
        for (const auto& [name, value] : sheetDeclarations()) {
            QVERIFY2(name != QLatin1String("font-family"), qPrintable(value));
            if (name == QLatin1String("font")) {
                ++fonts;
                QVERIFY2(shorthand.match(value).hasMatch(), qPrintable(value));
            }
        }
        // As with the selector count, this makes sure that the loop had declarations to judge.
        QVERIFY(fonts > 50);
    }

    // Each row has a factory, a point in the coordinates of the widget it returns, and the colour
    // expected there. Points are picked to hit the wanted surface: (12, 20) in a 120 × 40 button
    // is at half height near the left edge, clear of the corners and of the middle.
    void looksAreApplied_data()
    {
        QTest::addColumn<WidgetFactory>("factory");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("settings primary button is accent blue") << WidgetFactory([] {
            auto* dialog = styledWindow<QDialog>("screenshotSettingsDialog");
            return polishedChild(dialog, make<QPushButton>(dialog, "settingsPrimaryButton"), {120, 40});
        }) << QPoint(12, 20) << QColor("#2973f0");
        // The same button name as in the row above under another dialog, so the blue must not
        // depend on the settings dialog being the ancestor.
        QTest::newRow("custom-capture primary button is accent blue") << WidgetFactory([] {
            auto* dialog = styledWindow<QDialog>("customCaptureDialog");
            return polishedChild(dialog, make<QPushButton>(dialog, "settingsPrimaryButton"), {77, 32});
        }) << QPoint(8, 16) << QColor("#2973f0");
        // Here the styled window itself is the widget to grab. It needs an action before sizeHint
        // is asked, so that the menu has an item to make room for.
        QTest::newRow("tray menu background") << WidgetFactory([] {
            auto* menu = styledWindow<QMenu>("screenshotTrayMenu");
            menu->addAction(QStringLiteral("Screenshot"));
            menu->resize(menu->sizeHint());
            return menu;
        }) << QPoint(4, 20) << QColor("#f7f9fc");
        QTest::newRow("duplicate shortcut background") << WidgetFactory([] {
            auto* window = styledWindow("screenshotSettingsDialog");
            auto* field = new QLineEdit(window);
            field->setProperty("shortcutCapture", true);
            field->setProperty("shortcutConflictState", QStringLiteral("duplicate"));
            return polishedChild(window, field, {220, 32});
        }) << QPoint(10, 16) << QColor("#fff1f2");
        // The same field as in the row above, read on its top edge: y = 0 lies on the border, and
        // x = 110, half of 220, keeps away from the corners.
        QTest::newRow("duplicate shortcut border") << WidgetFactory([] {
            auto* window = styledWindow("screenshotSettingsDialog");
            auto* field = new QLineEdit(window);
            field->setProperty("shortcutCapture", true);
            field->setProperty("shortcutConflictState", QStringLiteral("duplicate"));
            return polishedChild(window, field, {220, 32});
        }) << QPoint(110, 0) << QColor("#ef4444");
        QTest::newRow("external shortcut background") << WidgetFactory([] {
            auto* window = styledWindow("screenshotSettingsDialog");
            auto* field = new QLineEdit(window);
            field->setProperty("shortcutCapture", true);
            field->setProperty("shortcutConflictState", QStringLiteral("external"));
            return polishedChild(window, field, {220, 32});
        }) << QPoint(10, 16) << QColor("#fff8eb");
        // The property is present but empty, which must match neither the duplicate nor the
        // external rule.
        QTest::newRow("shortcut without conflict stays white") << WidgetFactory([] {
            auto* window = styledWindow("screenshotSettingsDialog");
            auto* field = new QLineEdit(window);
            field->setProperty("shortcutCapture", true);
            field->setProperty("shortcutConflictState", QString());
            return polishedChild(window, field, {220, 32});
        }) << QPoint(10, 16) << QColor("#ffffff");
        QTest::newRow("settings navigation panel") << WidgetFactory([] {
            auto* dialog = styledWindow<QDialog>("screenshotSettingsDialog");
            return polishedChild(dialog, make<QFrame>(dialog, "settingsLeftPanel"), {150, 300});
        }) << QPoint(75, 100) << QColor("#f6f7f9");
        QTest::newRow("cursor information window") << WidgetFactory([] {
            auto* cursor = styledWindow("CursorWidget");
            cursor->resize(182, 160);
            return cursor;
        }) << QPoint(90, 40) << QColor("#273057");
        QTest::newRow("update error summary card") << WidgetFactory([] {
            auto* window = styledWindow("screenshotSettingsDialog");
            auto* card = make<QFrame>(window, "settingsUpdateSummaryCard");
            card->setProperty("updateSummaryState", QStringLiteral("error"));
            return polishedChild(window, card, {300, 80});
        }) << QPoint(150, 40) << QColor("#fff1f2");
        QTest::newRow("wizard next button") << WidgetFactory([] {
            auto* dialog = styledWindow<QDialog>("usageWizardDialog");
            return polishedChild(dialog, make<QPushButton>(dialog, "usageWizardNextButton"), {108, 36});
        }) << QPoint(10, 18) << QColor("#0153e5");
        // The button is checked before it is polished and grabbed, so the colour is that of the
        // checked state.
        QTest::newRow("checked drawing tool") << WidgetFactory([] {
            auto* bar = styledWindow("screenshotMainToolBar");
            auto* button = make<QPushButton>(bar, "rectButton");
            button->setCheckable(true);
            button->setChecked(true);
            return polishedChild(bar, button, {24, 24});
        }) << QPoint(12, 12) << QColor("#eaf3ff");
        // rgba() with a fractional alpha: 0.78 of #0f172a over white.
        QTest::newRow("long-screenshot end tip over white") << WidgetFactory([] {
            auto* window = styledWindow("longScreenshotEndTipHost");
            // The tip is translucent, so its visible colour depends on what lies behind it; a
            // white palette with automatic filling makes that known.
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, Qt::white);
            window->setPalette(palette);
            window->setAutoFillBackground(true);
            auto* tip = make<QWidget>(window, "longScreenshotEndTip");
            tip->setGeometry(0, 0, 80, 30);
            window->resize(80, 30);
            // The window is returned instead of the tip so that the white is part of the picture.
            // Per channel the result is 0.78 × tip + 0.22 × 255: red 11.7 + 56.1 = 68, green 17.9
            // + 56.1 = 74, blue 32.8 + 56.1 = 89, rounded.
            return window;
        }) << QPoint(40, 15) << QColor(68, 74, 89);
    }

    void looksAreApplied()
    {
        QFETCH(WidgetFactory, factory);
        QFETCH(QPoint, point);
        QFETCH(QColor, expected);
        QWidget* widget = factory();
        // The factory may return a child or the window itself; window() gives the top of the tree
        // in both cases. Owning that deletes the child too, even when the check below fails and
        // leaves the slot early.
        std::unique_ptr<QWidget> window(widget->window());
        // grab paints into a pixmap without the window being shown.
        const QColor actual = widget->grab().toImage().pixelColor(point);
        // Two steps of difference per channel are allowed, which absorbs rounding in blending and
        // pixel conversion but still separates the colours of neighbouring rows such as #fff1f2
        // and #fff8eb.
        const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
        QVERIFY2(near(actual.red(), expected.red()) && near(actual.green(), expected.green())
                     && near(actual.blue(), expected.blue()),
                 qPrintable(actual.name() + QStringLiteral(" instead of ") + expected.name()));
    }

    // Every row asks for more than the expected size in both directions, so the smaller result can
    // only come from a limit the sheet sets. A row that asked for exactly the expected size would
    // pass without any rule.
    void fixedSizesApply_data()
    {
        QTest::addColumn<WidgetFactory>("factory");
        QTest::addColumn<QSize>("expected");

        QTest::newRow("main tool-bar button") << WidgetFactory([] {
            auto* bar = styledWindow("screenshotMainToolBar");
            // The name pinButton has no row in the hook table, so the size has to reach the bar's
            // buttons in general and not just the listed ones.
            return polishedChild(bar, make<QPushButton>(bar, "pinButton"), {60, 60});
        }) << QSize(24, 24);
        QTest::newRow("option-bar button") << WidgetFactory([] {
            auto* bar = styledWindow("screenshotRectToolBar");
            return polishedChild(bar, makeFlagged(bar, "screenshotStrokeWidthButton"), {60, 60});
        }) << QSize(26, 26);
        QTest::newRow("palette swatch") << WidgetFactory([] {
            auto* bar = styledWindow("screenshotTextToolBar");
            return polishedChild(bar, makeFlagged(bar, "screenshotColorButton"), {60, 60});
        }) << QSize(21, 21);
        QTest::newRow("font-size button") << WidgetFactory([] {
            auto* bar = styledWindow("screenshotSerialToolBar");
            return polishedChild(bar, makeFlagged(bar, "screenshotSerialSizeButton"), {100, 60});
        }) << QSize(64, 22);
        QTest::newRow("custom-capture cancel button") << WidgetFactory([] {
            auto* dialog = styledWindow<QDialog>("customCaptureDialog");
            return polishedChild(dialog, make<QPushButton>(dialog, "settingsAccountSecondaryButton"), {200, 60});
        }) << QSize(77, 32);
        QTest::newRow("shortcut capture field") << WidgetFactory([] {
            // The page itself is the styled window here, so the field's size must not need the
            // settings dialog above it.
            auto* window = styledWindow("settingsShortcutPage");
            auto* field = new QLineEdit(window);
            field->setProperty("shortcutCapture", true);
            return polishedChild(window, field, {400, 60});
        }) << QSize(220, 32);
        QTest::newRow("recorder close button") << WidgetFactory([] {
            auto* bar = styledWindow("recorderToolbarWindow");
            return polishedChild(bar, make<QPushButton>(bar, "recorderCloseButton"), {60, 60});
        }) << QSize(24, 24);
    }

    void fixedSizesApply()
    {
        QFETCH(WidgetFactory, factory);
        QFETCH(QSize, expected);
        QWidget* widget = factory();
        std::unique_ptr<QWidget> window(widget->window());
        // Needs no showing or layout, because the factory has already polished and resized the
        // widget.
        QCOMPARE(widget->size(), expected);
    }

    // An empty property name means that the label is styled by its object name alone; its value is
    // then an unused, invalid QVariant.
    void textColoursApply_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QColor>("expected");

        const QString settings = QStringLiteral("screenshotSettingsDialog");
        const QString recorder = QStringLiteral("recorderToolbarWindow");
        QTest::newRow("account feedback error") << settings << "settingsAccountFeedback" << "accountFeedbackState"
                                                << QVariant(QStringLiteral("error")) << QColor("#d54f63");
        QTest::newRow("account feedback success") << settings << "settingsAccountFeedback" << "accountFeedbackState"
                                                  << QVariant(QStringLiteral("success")) << QColor("#248457");
        QTest::newRow("account feedback info") << settings << "settingsAccountFeedback" << "accountFeedbackState"
                                               << QVariant(QStringLiteral("info")) << QColor("#0f172a");
        QTest::newRow("shortcut conflict hint")
            << settings << "settingsConflictHintLabel" << "" << QVariant() << QColor("#d23d52");
        QTest::newRow("settings window title") << settings << "settingsWindowTitle" << "" << QVariant() << QColor("#111827");
        QTest::newRow("wizard page title")
            << "usageWizardDialog" << "usageWizardPageTitle" << "" << QVariant() << QColor("#111318");
        // The recorder sets the flag as a bool; the rule matches its text.
        QTest::newRow("recorder option, interaction off")
            << recorder << "recorderFpsButton" << "interactionEnabled" << QVariant(false) << QColor("#b0b0b0");
        // Differs from the row above in the property value alone, so the two colours together show
        // that the rule really selects on it.
        QTest::newRow("recorder option, interaction on")
            << recorder << "recorderFpsButton" << "interactionEnabled" << QVariant(true) << QColor("#262626");
    }

    void textColoursApply()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, label);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QColor, expected);
        QDialog window;
        window.setObjectName(dialog);
        auto* text = new QLabel(&window);
        text->setObjectName(label);
        // Set before the sheet is applied and the label polished. A property that changes after
        // polishing is not picked up until the widget is polished again.
        if (!property.isEmpty())
            text->setProperty(property.toLatin1().constData(), value);
        applyVelkitStyleSheet(&window);
        text->ensurePolished();
        // Polishing writes the sheet's text colour into the widget's palette, so it can be read
        // exactly, without painting and without the tolerance the pixel checks need.
        QCOMPARE(text->palette().color(QPalette::WindowText), expected);
    }

    void pageTitlesTakeTheirPageColour_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("shortcut page") << "settingsShortcutPage" << QColor("#15243b");
        QTest::newRow("system page") << "settingsSystemPage" << QColor("#15243b");
        QTest::newRow("update page") << "settingsUpdatePage" << QColor("#15243b");
        // The one page with a different colour. If the page were ignored, all four rows would get
        // the same value and at least one would fail.
        QTest::newRow("account page") << "settingsAccountPage" << QColor("#0f172a");
    }

    void pageTitlesTakeTheirPageColour()
    {
        // Every page's title label carries the same name; the page it sits on decides its colour.
        QFETCH(QString, page);
        QFETCH(QColor, expected);
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("screenshotSettingsDialog"));
        auto* pageWidget = new QWidget(&dialog);
        pageWidget->setObjectName(page);
        auto* title = make<QLabel>(pageWidget, "settingsAccountHeroTitle");
        // Applied once the title sits inside its page, so the label is polished with its full
        // chain of ancestors in place.
        applyVelkitStyleSheet(&dialog);
        title->ensurePolished();
        QCOMPARE(title->palette().color(QPalette::WindowText), expected);
        // Only the colour varies by page; the size is 24 pixels on all four.
        QCOMPARE(title->font().pixelSize(), 24);
    }

    void nullWidgetIsRefused()
    {
        // Has to precede the call, and it also demands the message: Qt Test fails the slot if the
        // announced warning never arrives. The text must match word for word.
        QTest::ignoreMessage(QtWarningMsg, "[Velkit] applyVelkitStyleSheet aborted: widget is null");
        applyVelkitStyleSheet(nullptr);
    }

    void applicationFontKeepsItsSize()
    {
        QFont before = QApplication::font();
        // A size set by the test itself shows that only the family is exchanged; whatever the
        // platform's default size is, 13 must survive.
        before.setPointSize(13);
        // Changes the font for the whole application and is not undone, which no other slot
        // notices as long as this one stays last.
        QApplication::setFont(before);
        applyDefaultUiApplicationFont(qApp);
        QCOMPARE(QApplication::font().pointSize(), 13);
        // Checked before the comparison, because two empty family names would also be equal.
        QVERIFY(!defaultUiFontFamily().isEmpty());
        QCOMPARE(QApplication::font().family(), defaultUiFontFamily());
        QTest::ignoreMessage(QtWarningMsg, "[Velkit] applyDefaultUiApplicationFont aborted: app is null");
        applyDefaultUiApplicationFont(nullptr);
    }
};

QTEST_MAIN(tst_VelkitStyle)
#include "tst_VelkitStyle.moc"
