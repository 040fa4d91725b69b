// The settings window offscreen: every page's controls load and save "config/screenshot.ini",
// the shortcut page's conflict states, the language switch, and how a save that cannot be
// written is reported.

#include "CaptureExportPaths.h"
#include "HotkeyKeyText.h"
#include "ScreenshotLanguage.h"
#include "SettingsDialog.h"
#include "SettingsLanguageComboBox.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"
#include "fake/FakeRegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include <sys/stat.h>

namespace {

// Asked for anew on each call, because init() gives every test another home and configuration
// folder.
QString settingsPath()
{
    return screenshotSettingsPath();
}

// One entry of the array "shortcutActions/items", with the fields named like their keys in the
// file. It lets the tests prepare and inspect the file without going through the dialog.
struct StoredItem
{
    // Identifies the action and is not a translated label: the stored names stay the same whatever
    // the UI language is.
    QString name;
    // Key text in Qt's portable words, such as "Ctrl+Alt+L". An empty text means the user cleared
    // the shortcut, which differs from having no entry at all.
    QString shortcut;
    bool enabled;
    // Entries with this flag set do not feed the two built-in rows, even if their name matches
    // one.
    bool userAdded;
};

// The file is written at the latest when the local QSettings goes out of scope, so a dialog
// created after this call sees the items. No size is passed to beginWriteArray(); endArray()
// records it from the indexes written.
void writeItems(const QList<StoredItem>& items)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginWriteArray("shortcutActions/items");
    for (int i = 0; i < items.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue("name", items[i].name);
        settings.setValue("shortcut", items[i].shortcut);
        settings.setValue("enabled", items[i].enabled);
        settings.setValue("userAdded", items[i].userAdded);
    }
    settings.endArray();
}

// Returns an empty list if the array was never saved. A missing field turns into an empty text or
// false instead of an error, so a test that depends on a field compares its value.
QList<StoredItem> readItems()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QList<StoredItem> items;
    const int count = settings.beginReadArray("shortcutActions/items");
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        items.append({settings.value("name").toString(), settings.value("shortcut").toString(),
                      settings.value("enabled").toBool(), settings.value("userAdded").toBool()});
    }
    settings.endArray();
    return items;
}

// A missing key gives an invalid QVariant, which reads as false or as an empty text. Comparing
// with false therefore holds both for a stored false and for a key not yet written.
QVariant stored(const QString& key)
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(key);
}

// Row 0 is the screenshot action and row 1 the custom one. The row must exist, since its edit is
// used without a check.
QString rowText(const SettingsDialog& dialog, int row)
{
    return dialog.shortcutActionRows().value(row).shortcutEdit->text();
}

// The dialog marks a conflict through a dynamic property of the edit: "duplicate" for a clash,
// empty for none. A property that was never set reads as empty too.
QString rowState(const SettingsDialog& dialog, int row)
{
    return dialog.shortcutActionRows().value(row).shortcutEdit->property("shortcutConflictState").toString();
}

// sendEvent() delivers the key directly and returns after the field has handled it, so the results
// can be checked on the next line. It needs neither keyboard focus nor an active window.
void pressKey(QLineEdit* edit, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(edit, &press);
}

} // namespace

// Lets QList<StoredItem> serve as a column type in the test tables. The macro has to stand at
// global scope, outside the unnamed namespace, and before the first use of the type.
Q_DECLARE_METATYPE(StoredItem)

class tst_SettingsDialog : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Takes the registry writes of the auto start box, so a click changes nothing outside the
    // test. As RegistryStore holds only a pointer to it, cleanup() detaches it first.
    std::unique_ptr<FakeRegistryStore> m_store;

    // The dialog reads the settings file while it is constructed, so a test has to prepare the
    // file before calling this. Values written later are seen only by another dialog.
    std::unique_ptr<SettingsDialog> makeDialog()
    {
        return std::make_unique<SettingsDialog>(nullptr, nullptr, nullptr, nullptr);
    }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources explicitly. Resources that come from a static
        // library are otherwise dropped by the linker unless something refers to them.
        Q_INIT_RESOURCE(screenshot_resources);
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // The default folders are derived from the home folder, so it moves into the temporary
        // one. languagesLeaveNoEmptyFolders() relies on this when it lists what was created there.
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_home->filePath("app").toUtf8());
        m_store = std::make_unique<FakeRegistryStore>();
        RegistryStore::setCurrent(m_store.get());
        // The UI language is shared by the whole process. Setting it here gives each test the same
        // start, and cleanup() sets it back after tests that switch it.
        ScreenshotLanguage::applyPreference("en");
    }

    void cleanup()
    {
        // A reported save failure leaves its box open, and it would be found by the next test that
        // searches the top-level windows. The loop runs over a copy of the window list, so
        // deleting inside it does not disturb the iteration.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(top))
                delete top;
        }
        RegistryStore::setCurrent(nullptr);
        ScreenshotLanguage::applyPreference("en");
    }

    void emptyFileGivesTheDefaultsAndNamesTheFolders()
    {
        auto dialog = makeDialog();
        QCOMPARE(dialog->findChild<QComboBox*>("settingsLanguageCombo")->currentData().toString(), "system");
        QVERIFY(!dialog->findChild<QCheckBox*>("settingsUpdateAutoUpgradeCheck")->isChecked());
        QCOMPARE(dialog->shortcutActionRows().size(), 2);
        QCOMPARE(rowText(*dialog, 0), "Alt+Q");
        QCOMPARE(rowText(*dialog, 1), "Alt+W");
        QVERIFY(dialog->shortcutActionRows()[0].enabledCheck->isChecked());
        QCOMPARE(stored("settings/autoStart").toBool(), false);
        // Nothing was clicked, yet the key is filled: opening the dialog on an empty file already
        // stores the defaults.
        const QString shots = stored(CaptureExportPaths::keyDefaultScreenshotDirectory()).toString();
        QCOMPARE(shots, CaptureExportPaths::resolveScreenshotDirectory(false));
        // Named, not made: the first capture saved there makes it.
        QVERIFY(!QFileInfo::exists(shots));
        QCOMPARE(dialog->findChild<QLineEdit*>("system.screenshotSaveDirEdit")->text(), shots);
        QCOMPARE(dialog->size(), QSize(768, 800));
    }

    void storedValuesLoad_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("autoUpgrade");
        QTest::addColumn<bool>("fullscreen");
        QTest::newRow("German, auto upgrade") << "de" << true << false;
        QTest::newRow("Traditional Chinese, fullscreen guard") << "zh_TW" << false << true;
        QTest::newRow("system, both") << "system" << true << true;
    }

    void storedValuesLoad()
    {
        QFETCH(QString, language);
        QFETCH(bool, autoUpgrade);
        QFETCH(bool, fullscreen);
        {
            // The inner block ends the life of this object and so writes the file before the
            // dialog below reads it.
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue("settings/language", language);
            settings.setValue("settings/autoUpgrade", autoUpgrade);
            settings.setValue("shortcutActions/disableInFullscreen", fullscreen);
        }
        auto dialog = makeDialog();
        QCOMPARE(dialog->findChild<QComboBox*>("settingsLanguageCombo")->currentData().toString(), language);
        QCOMPARE(dialog->findChild<QCheckBox*>("settingsUpdateAutoUpgradeCheck")->isChecked(), autoUpgrade);
        auto* guard = dialog->findChild<SettingsUi::SettingsStyledCheckBox*>();
        QVERIFY(guard);
        // Checks the file rather than the box: opening the dialog, which saves defaults, must
        // leave a value that was already there as it is.
        QCOMPARE(stored("shortcutActions/disableInFullscreen").toBool(), fullscreen);
    }

    void controlsSave_data()
    {
        // Only the first row holds an object name. "autoStart" and "fullscreen" are tags that the
        // search loop below turns into a match by hint key or by label text.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("auto upgrade") << "settingsUpdateAutoUpgradeCheck" << "settings/autoUpgrade";
        QTest::newRow("auto start") << "autoStart" << "settings/autoStart";
        QTest::newRow("fullscreen guard") << "fullscreen" << "shortcutActions/disableInFullscreen";
    }

    void controlsSave()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        auto dialog = makeDialog();
        QCheckBox* box = nullptr;
        for (auto* candidate : dialog->findChildren<SettingsUi::SettingsStyledCheckBox*>()) {
            // The auto start box is known by its hint key, which does not depend on the language.
            // The fullscreen box is known by its label, so the lookup needs the same language the
            // dialog was built in.
            const bool match = candidate->objectName() == control ||
                               (control == "autoStart" && candidate->defaultOffHintKey == "system.autoStart") ||
                               (control == "fullscreen" &&
                                candidate->text() == ScreenshotLanguage::trSettings("shortcuts.disableInFullscreen"));
            if (match)
                box = candidate;
        }
        QVERIFY(box);
        QCOMPARE(stored(key).toBool(), false);
        // There is no separate save step, so each click must reach the file at once. Clicking
        // twice covers both directions and shows that switching off is written as well.
        box->click();
        QCOMPARE(stored(key).toBool(), true);
        box->click();
        QCOMPARE(stored(key).toBool(), false);
    }

    void autoStartFollowsTheRealState()
    {
        auto dialog = makeDialog();
        SettingsUi::SettingsStyledCheckBox* box = nullptr;
        for (auto* candidate : dialog->findChildren<SettingsUi::SettingsStyledCheckBox*>())
            if (candidate->defaultOffHintKey == "system.autoStart")
                box = candidate;
        QVERIFY(box);
        box->click();
        // The saved setting alone would not start anything. The click must also leave the Run
        // value that the system reads, here in the fake store.
        QVERIFY(m_store->value(RegistryStore::Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               "LMKTOpalyn")
                    .isValid());
        QCOMPARE(box->text(), ScreenshotLanguage::trSettings("system.autoStart"));
    }

    void foldersFollowTheLanguageUnlessChosen_data()
    {
        // Text put into the folder field. Only an entry with a slash is taken as a path below the
        // temporary home.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("factory");
        QTest::newRow("cleared field") << "" << true;
        QTest::newRow("blank field") << "   " << true;
        QTest::newRow("own folder") << "shots/mine" << false;
    }

    void foldersFollowTheLanguageUnlessChosen()
    {
        QFETCH(QString, typed);
        QFETCH(bool, factory);
        auto dialog = makeDialog();
        auto* edit = dialog->findChild<QLineEdit*>("system.screenshotSaveDirEdit");
        QVERIFY(edit);
        // The blank rows must reach the field exactly as typed. Prefixing them with the home
        // folder would turn "no folder given" into a real path.
        const QString text = typed.contains('/') ? m_home->filePath(typed) : typed;
        edit->setText(text);
        // setText() does not emit editingFinished(), which is the signal the dialog acts on, so
        // the test emits it itself.
        emit edit->editingFinished();
        // The settings file is empty, so the dialog's language preference is "system". The factory
        // folder therefore follows the language of the machine and not the "en" applied in init().
        const QString language = ScreenshotLanguage::effectiveUiLanguage("system");
        const QString expected = factory ? CaptureExportPaths::factoryScreenshotDirectoryForLanguage(language) : text;
        QCOMPARE(stored(CaptureExportPaths::keyDefaultScreenshotDirectory()).toString(), QDir(expected).absolutePath());
        // A cleared field is filled with the factory folder, so the user sees where captures go. A
        // folder of the user's own stays as typed.
        QCOMPARE(edit->text(), factory ? expected : text);
        // A folder the user chose is made at once; a factory folder waits for the first capture.
        QCOMPARE(QFileInfo(expected).isDir(), !factory);
    }

    void unusableFolderIsRefusedOnThePage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed"); // below the home folder, which holds the file "blocker"
        QTest::newRow("below a regular file, English") << "en" << "blocker/shots";
        // Two levels are missing here, yet the refusal has to name "blocker", the existing file
        // that stands in the way, and not the missing "deeper".
        QTest::newRow("below a regular file, German") << "de" << "blocker/deeper/shots";
        QTest::newRow("a regular file, Traditional Chinese") << "zh_TW" << "blocker";
    }

    void unusableFolderIsRefusedOnThePage()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        // The dialog takes its language from the file, while the expected texts below use the
        // language applied to the process. Both have to be set, or the comparison would mix two
        // languages.
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
        const QString blocker = m_home->filePath("blocker");
        {
            // Opening for writing creates the empty file, and leaving the block closes it before
            // the dialog looks at the path.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto dialog = makeDialog();
        auto* edit = dialog->findChild<QLineEdit*>("system.screenshotSaveDirEdit");
        auto* refusal = dialog->findChild<QLabel*>("settingsFolderRefusalLabel");
        QVERIFY(edit && refusal);
        // The dialog is never shown in this test, so isVisible() would be false in any case.
        // isHidden() tells whether the label itself was hidden.
        QVERIFY(refusal->isHidden());
        // The default folder that was stored when the dialog opened. A refused path must leave
        // exactly this value.
        const QString before = stored(CaptureExportPaths::keyDefaultScreenshotDirectory()).toString();

        const QString path = m_home->filePath(typed);
        edit->setText(path);
        emit edit->editingFinished();
        // Not stored, not made, and the page says why in the UI language.
        QCOMPARE(stored(CaptureExportPaths::keyDefaultScreenshotDirectory()).toString(), before);
        QVERIFY(QFileInfo(blocker).isFile());
        QVERIFY(!refusal->isHidden());
        const QString cause =
            ScreenshotLanguage::trSettings("folder.cause.notFolder").arg(QDir::toNativeSeparators(blocker));
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for another placeholder.
        QCOMPARE(refusal->text(),
                 ScreenshotLanguage::trSettings("system.folderRefused").arg(QDir::toNativeSeparators(path), cause));
        QVERIFY(edit->property("folderRefused").toBool());
        QCOMPARE(edit->text(), path); // the typing stays, to be mended

        // A folder that can be made is taken, and the refusal goes.
        const QString good = m_home->filePath("shots/good");
        // Both "shots" and "good" are missing, so accepting the path includes creating its parent
        // folders.
        edit->setText(good);
        emit edit->editingFinished();
        QCOMPARE(stored(CaptureExportPaths::keyDefaultScreenshotDirectory()).toString(), good);
        QVERIFY(QFileInfo(good).isDir());
        QVERIFY(refusal->isHidden());
        QVERIFY(!edit->property("folderRefused").toBool());
    }

    void languagesLeaveNoEmptyFolders()
    {
        auto dialog = makeDialog();
        auto* combo = dialog->findChild<QComboBox*>("settingsLanguageCombo");
        // Each selection switches to the factory folder of that language. If the folders were made
        // on the spot, one would remain for each language tried.
        for (int i = 0; i < combo->count(); ++i)
            combo->setCurrentIndex(i);
        QStringList made = QDir(m_home->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // "config" holds the settings file and "app" is the application root set in init(), so
        // these two may exist. Whatever else remains was created by switching languages.
        made.removeAll("config");
        made.removeAll("app");
        QVERIFY2(made.isEmpty(), qPrintable(made.join(", ")));
    }

    void storedShortcutsLoad_data()
    {
        // Items in the file before the dialog opens. The next columns give the text expected in
        // row 0 and row 1 and whether row 1 is ticked.
        QTest::addColumn<QList<StoredItem>>("items");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("customEnabled");
        QTest::newRow("stored names") << QList<StoredItem>{{"截图", "Ctrl+1", true, false}, {"自定义截图", "Ctrl+2", false, false}}
                                      << "Ctrl+1" << "Ctrl+2" << false;
        // The older name feeds the custom row, which shows F9. Row 0 has no entry and keeps its
        // default Alt+Q.
        QTest::newRow("legacy custom name") << QList<StoredItem>{{"自定义/延时截图", "F9", true, false}}
                                            << "Alt+Q" << "F9" << true;
        // The name matches the screenshot action, but the entry is marked as added by the user, so
        // F2 is passed over and both rows show their defaults.
        QTest::newRow("user-added entry ignored") << QList<StoredItem>{{"截图", "F2", true, true}}
                                                  << "Alt+Q" << "Alt+W" << true;
        // Both names stand for row 0. The entries are applied in file order, so F3 is set first
        // and then replaced by F4.
        QTest::newRow("later entry wins") << QList<StoredItem>{{"screenshot", "F3", true, false}, {"截图", "F4", true, false}}
                                          << "F4" << "Alt+W" << true;
        // An entry with an empty shortcut is a choice of the user. Only a missing entry brings
        // back Alt+Q.
        QTest::newRow("cleared shortcut kept empty") << QList<StoredItem>{{"截图", "", true, false}}
                                                     << "" << "Alt+W" << true;
    }

    void storedShortcutsLoad()
    {
        QFETCH(QList<StoredItem>, items);
        QFETCH(QString, screenshot);
        QFETCH(QString, custom);
        QFETCH(bool, customEnabled);
        writeItems(items);
        auto dialog = makeDialog();
        QCOMPARE(rowText(*dialog, 0), screenshot);
        QCOMPARE(rowText(*dialog, 1), custom);
        QCOMPARE(dialog->shortcutActionRows()[1].enabledCheck->isChecked(), customEnabled);
    }

    void conflictStates_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondEnabled");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hintShown");
        QTest::newRow("same combination") << "Alt+E" << "Alt+E" << true << "duplicate" << true;
        // The combinations are compared as keys, not as raw text, so a different spelling of the
        // same keys still clashes.
        QTest::newRow("same combination, other case") << "alt+e" << "Alt+E" << true << "duplicate" << true;
        // A disabled row claims no key, so it can share a combination with an enabled one.
        QTest::newRow("second row disabled") << "Alt+E" << "Alt+E" << false << "" << false;
        QTest::newRow("different combinations") << "Alt+E" << "Alt+R" << true << "" << false;
        // Two cleared fields have equal texts but name no key, so they must not count as a clash.
        QTest::newRow("both empty") << "" << "" << true << "" << false;
    }

    void conflictStates()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, secondEnabled);
        QFETCH(QString, state);
        QFETCH(bool, hintShown);
        writeItems({{"截图", first, true, false}, {"自定义截图", second, secondEnabled, false}});
        auto dialog = makeDialog();
        dialog->show();
        // Both rows carry the mark, not only the one changed last, because the user may mend
        // either of them.
        QCOMPARE(rowState(*dialog, 0), state);
        QCOMPARE(rowState(*dialog, 1), secondEnabled ? state : QString());
        auto* hint = dialog->findChild<QLabel*>("settingsConflictHintLabel");
        QCOMPARE(!hint->isHidden(), hintShown);
        if (hintShown) {
            QCOMPARE(hint->text(), ScreenshotLanguage::trSettings("ui.shortcutUnsavedMulti"));
            QCOMPARE(dialog->shortcutActionRows()[0].shortcutEdit->toolTip(),
                     ScreenshotLanguage::trSettings("ui.shortcutConflictMulti"));
        }
        QCOMPARE(dialog->hasShortcutConflict(), hintShown);
    }

    void duplicateSavesEverythingButTheShortcuts()
    {
        auto dialog = makeDialog();
        QSignalSpy saved(dialog.get(), &SettingsDialog::shortcutSettingsSaved);
        // The rows start with Alt+Q and Alt+W, so pressing Alt+Q in the second row makes it equal
        // to the first.
        QLineEdit* second = dialog->shortcutActionRows()[1].shortcutEdit;
        second->setFocus();
        pressKey(second, Qt::Key_Q, Qt::AltModifier);
        QCOMPARE(second->text(), QKeySequence("Alt+Q").toString(QKeySequence::NativeText));
        QCOMPARE(rowState(*dialog, 1), "duplicate");
        // While the clash lasts the shortcuts are held back and the signal stays silent, but the
        // other settings are still written, as the language key shows.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stored("settings/language").toString(), "system");
        // The file has either no shortcuts yet or the last valid ones. The test for an empty list
        // comes first and keeps the index from reaching past its end.
        QVERIFY(readItems().isEmpty() || readItems()[1].shortcut == "Alt+W");

        // Disabling one of the two clears both marks and saves.
        dialog->shortcutActionRows()[1].enabledCheck->click();
        QCOMPARE(rowState(*dialog, 0), QString());
        QCOMPARE(saved.count(), 1);
        const QList<StoredItem> items = readItems();
        QCOMPARE(items.size(), 2);
        // The window is in English here, but the file keeps the fixed names by which the actions
        // are found again on loading.
        QCOMPARE(items[0].name, QString("截图"));
        QCOMPARE(items[1].name, QString("自定义截图"));
        // The disabled row keeps its Alt+Q in the file, so enabling it again brings the clash back
        // instead of losing the key.
        QCOMPARE(items[1].shortcut, second->text());
        QCOMPARE(items[1].enabled, false);
        QCOMPARE(items[1].userAdded, false);
    }

    void keyCapture_data()
    {
        // Each row presses one key in the custom field, which starts with Alt+W. A refused key is
        // thus recognized by the text still being "Alt+W" and by the missing save.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("why"); // the hint of a refused key
        // This reason answers a key pressed without Ctrl, Alt or Meta, such as X or Shift+X. The
        // other one answers a key that stays refused even with such a modifier, such as
        // Ctrl+Alt+Left.
        const QString needsModifier = QStringLiteral("shortcuts.unusableKey");
        const QString otherKey = QStringLiteral("shortcuts.unsupportedKey");
        // A modifier on its own is the first half of a combination. It changes nothing, but it is
        // no mistake either, so no hint appears.
        QTest::newRow("Alt alone") << int(Qt::Key_Alt) << int(Qt::AltModifier) << "Alt+W" << false << "";
        QTest::newRow("Ctrl+Shift+5") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << QKeySequence("Ctrl+Shift+5").toString(QKeySequence::NativeText) << true << "";
        // Function keys and Print type no text, so they are accepted without a modifier.
        QTest::newRow("F7") << int(Qt::Key_F7) << 0 << "F7" << true << "";
        // Escape is not recorded as a key. It empties the field, and the empty shortcut is saved
        // like any other change.
        QTest::newRow("Escape clears") << int(Qt::Key_Escape) << 0 << "" << true << "";
        QTest::newRow("letter alone refused") << int(Qt::Key_X) << 0 << "Alt+W" << false << needsModifier;
        QTest::newRow("digit alone refused") << int(Qt::Key_7) << 0 << "Alt+W" << false << needsModifier;
        QTest::newRow("NumLock refused") << int(Qt::Key_NumLock) << 0 << "Alt+W" << false << needsModifier;
        // Held with Ctrl, the key itself is what cannot be used: the hint must not ask for Ctrl.
        QTest::newRow("Ctrl+NumLock refused")
            << int(Qt::Key_NumLock) << int(Qt::ControlModifier) << "Alt+W" << false << otherKey;
        QTest::newRow("Ctrl+Alt+Left refused")
            << int(Qt::Key_Left) << int(Qt::ControlModifier | Qt::AltModifier) << "Alt+W" << false << otherKey;
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << "Alt+W" << false << "";
        QTest::newRow("Ctrl+Alt+L") << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier) << "Ctrl+Alt+L"
                                    << true << "";
        // A letter of a German, French or Nordic keyboard is a letter like L; what Qt reports on
        // X11 for Ctrl+Alt+ü, with and without the AltGr group bit.
        QTest::newRow("Ctrl+Alt+Ü (German)") << int(Qt::Key_Udiaeresis) << int(Qt::ControlModifier | Qt::AltModifier)
                                             << QString::fromUtf8("Ctrl+Alt+Ü") << true << "";
        // The extra group bit must vanish from the result, or the same keys would be stored in two
        // different forms.
        QTest::newRow("Ctrl+Alt+Ü with the group bit")
            << int(Qt::Key_Udiaeresis) << int(Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier)
            << QString::fromUtf8("Ctrl+Alt+Ü") << true << "";
        QTest::newRow("Alt+ß") << int(Qt::Key_ssharp) << int(Qt::AltModifier) << QString::fromUtf8("Alt+ß") << true
                               << "";
        QTest::newRow("Ctrl+É (French)") << int(Qt::Key_Eacute) << int(Qt::ControlModifier)
                                         << QString::fromUtf8("Ctrl+É") << true << "";
        QTest::newRow("ü alone refused") << int(Qt::Key_Udiaeresis) << 0 << "Alt+W" << false << needsModifier;
        // Letters of other scripts are letters too: what Qt reports for Ctrl+Alt+ф on a Russian
        // keyboard and Alt+ω on a Greek one.
        QTest::newRow("Ctrl+Alt+Ф (Russian)") << 0x424 << int(Qt::ControlModifier | Qt::AltModifier)
                                              << QString::fromUtf8("Ctrl+Alt+Ф") << true << "";
        // For letters Qt's key code is the Unicode code point of the capital letter, so 0x3a9 is Ω
        // and 0x424 in the neighbouring rows is Ф.
        QTest::newRow("Alt+Ω (Greek)") << 0x3a9 << int(Qt::AltModifier) << QString::fromUtf8("Alt+Ω") << true << "";
        QTest::newRow("ф alone refused") << 0x424 << 0 << "Alt+W" << false << needsModifier;
        QTest::newRow("F12") << int(Qt::Key_F12) << 0 << "F12" << true << "";
        QTest::newRow("Print") << int(Qt::Key_Print) << 0 << "Print" << true << "";
        QTest::newRow("Alt+Space refused") << int(Qt::Key_Space) << int(Qt::AltModifier) << "Alt+W" << false << otherKey;
        QTest::newRow("Backspace clears") << int(Qt::Key_Backspace) << 0 << "" << true << "";
        // Shift alone is typing: Shift+X is a capital X in every other program.
        QTest::newRow("Shift+letter refused") << int(Qt::Key_X) << int(Qt::ShiftModifier) << "Alt+W" << false
                                              << needsModifier;
        QTest::newRow("Shift+digit refused") << int(Qt::Key_5) << int(Qt::ShiftModifier) << "Alt+W" << false
                                             << needsModifier;
        QTest::newRow("Shift+punctuation refused")
            << int(Qt::Key_QuoteLeft) << int(Qt::ShiftModifier) << "Alt+W" << false << needsModifier;
        // Named as the hints name the logo key.
        QTest::newRow("Meta+X") << int(Qt::Key_X) << int(Qt::MetaModifier) << "Super+X" << true << "";
        // Shift is enough for a function key, unlike for letters, digits and punctuation, where it
        // only changes the character typed.
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier)
                                  << QKeySequence("Shift+F5").toString(QKeySequence::NativeText) << true << "";
    }

    void keyCapture()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, saves);
        QFETCH(QString, why);
        auto dialog = makeDialog();
        dialog->show();
        QSignalSpy saved(dialog.get(), &SettingsDialog::shortcutSettingsSaved);
        QLineEdit* edit = dialog->shortcutActionRows()[1].shortcutEdit;
        // The table carries plain integers, which need no registered type, so both values are
        // turned back into Qt's enums here.
        pressKey(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit->text(), text);
        // Exactly one signal for each accepted key. A second one would mean that the change was
        // saved twice.
        QCOMPARE(saved.count(), saves ? 1 : 0);
        QVERIFY(dialog->isVisible()); // Escape in a capture field never closes the window
        // The file holds the portable text while the field shows the display text, so the stored
        // value is converted before the comparison. For a cleared field both sides are empty.
        if (saves)
            QCOMPARE(HotkeyKeyText::displayText(readItems().value(1).shortcut), text);
        // A refused key says why, in the field's hint.
        auto* hint = dialog->findChild<QLabel*>("settingsConflictHintLabel");
        QCOMPARE(!hint->isHidden(), !why.isEmpty());
        if (!why.isEmpty()) {
            QCOMPARE(hint->text(), ScreenshotLanguage::trSettings(why.toLatin1().constData()));
            QCOMPARE(edit->toolTip(), ScreenshotLanguage::trSettings(why.toLatin1().constData()));
        }
    }

    void hintAboveTheRowsNeverMovesThem_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }

    // The hint sits above the shortcut rows; a click aimed at one field must not land in the
    // other because a hint appeared.
    void hintAboveTheRowsNeverMovesThem()
    {
        QFETCH(QString, language);
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", language);
        ScreenshotLanguage::applyPreference(language);
        auto dialog = makeDialog();
        dialog->show();
        // Entry 1 is the shortcut page. Its rows get their final places only when the page is
        // shown, so the positions are taken after this step.
        dialog->findChild<QListWidget*>("settingsNavList")->setCurrentRow(1);
        QLineEdit* first = dialog->shortcutActionRows()[0].shortcutEdit;
        QLineEdit* second = dialog->shortcutActionRows()[1].shortcutEdit;
        auto* hint = dialog->findChild<QLabel*>("settingsConflictHintLabel");
        QTRY_VERIFY(first->isVisible());
        QVERIFY(hint->isHidden());
        // Measured in the dialog's coordinates, so that moving the window itself plays no part.
        const QPoint firstAt = first->mapTo(dialog.get(), QPoint());
        const QPoint secondAt = second->mapTo(dialog.get(), QPoint());

        pressKey(second, Qt::Key_X, Qt::ShiftModifier); // refused: the longest hint
        QVERIFY(!hint->isHidden());
        // Layout changes wait as posted events. Delivering them now lets any shift take effect,
        // because otherwise the old positions would be compared and the check would pass without
        // proving anything.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(first->mapTo(dialog.get(), QPoint()), firstAt);
        QCOMPARE(second->mapTo(dialog.get(), QPoint()), secondAt);
        // The whole hint fits the room it has.
        QVERIFY(hint->heightForWidth(hint->width()) <= hint->height());

        // Replaces the refusal hint by the conflict hint, so the rows must also hold still when
        // one text follows another.
        pressKey(second, Qt::Key_Q, Qt::AltModifier); // a duplicate of the first row
        QVERIFY(!hint->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(first->mapTo(dialog.get(), QPoint()), firstAt);
        QCOMPARE(second->mapTo(dialog.get(), QPoint()), secondAt);
    }

    void keysAreStoredPortableAndShownInTheUiLanguage()
    {
        ScreenshotLanguage::applyPreference("de");
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "de");
        auto dialog = makeDialog();
        QLineEdit* edit = dialog->shortcutActionRows()[0].shortcutEdit;
        // The field shows "Strg+Alt+L" in German while the file gets "Ctrl+Alt+L". Storing the
        // shown words would tie the file to the language in use.
        pressKey(edit, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(edit->text(), QString("Strg+Alt+L"));
        QCOMPARE(readItems().value(0).shortcut, QString("Ctrl+Alt+L"));
        // A letter of the German keyboard is stored by its letter, in Qt's words.
        pressKey(edit, Qt::Key_Udiaeresis, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(edit->text(), QString::fromUtf8("Strg+Alt+Ü"));
        QCOMPARE(readItems().value(0).shortcut, QString::fromUtf8("Ctrl+Alt+Ü"));
        // Puts L back, so that the language switch below starts from a known key.
        pressKey(edit, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);

        // Switched to English, the same key reads in English and is stored unchanged.
        auto* combo = dialog->findChild<QComboBox*>("settingsLanguageCombo");
        // Looks the entry up by its language code, as its position in the list is not fixed by
        // this test.
        combo->setCurrentIndex(combo->findData("en"));
        QCOMPARE(edit->text(), QString("Ctrl+Alt+L"));
        QCOMPARE(readItems().value(0).shortcut, QString("Ctrl+Alt+L"));

        // A value an earlier version stored in German words loads as the same key.
        writeItems({{"截图", "Strg+Umschalt+F5", true, false}});
        // The first dialog does not read the file again, so another one has to load it. The German
        // words are understood although the UI is now in English.
        auto again = makeDialog();
        QCOMPARE(rowText(*again, 0), QString("Ctrl+Shift+F5"));
    }

    void restoreDefaults()
    {
        // Every value differs from its default: other keys, both rows off and, on the next line,
        // the fullscreen guard on. What reads as default afterwards was therefore restored.
        writeItems({{"截图", "F1", false, false}, {"自定义截图", "F2", false, false}});
        QSettings(settingsPath(), QSettings::IniFormat).setValue("shortcutActions/disableInFullscreen", true);
        auto dialog = makeDialog();
        // Makes sure the stored values were loaded, since a dialog that ignored the file would
        // also show the defaults later.
        QCOMPARE(rowText(*dialog, 0), "F1");
        QPushButton* restore = nullptr;
        // The object name alone does not identify the button, so the label decides among those
        // that carry it.
        for (QPushButton* button : dialog->findChildren<QPushButton*>("settingsBrowseButton"))
            if (button->text() == ScreenshotLanguage::trSettings("shortcuts.restoreDefaults"))
                restore = button;
        QVERIFY(restore);
        restore->click();
        // deleteLater() waits for the event loop, which does not run here. Delivering the pending
        // deletions removes replaced widgets before the rows are read again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rowText(*dialog, 0), "Alt+Q");
        QCOMPARE(rowText(*dialog, 1), "Alt+W");
        const QList<StoredItem> items = readItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].shortcut, QString("Alt+Q"));
        // Restoring covers the ticks as well as the keys, as both rows had been switched off.
        QVERIFY(items[0].enabled && items[1].enabled);
        QCOMPARE(stored("shortcutActions/disableInFullscreen").toBool(), false);
    }

    void languageSwitchRetranslatesTheWindow()
    {
        auto dialog = makeDialog();
        dialog->show();
        auto* nav = dialog->findChild<QListWidget*>("settingsNavList");
        QCOMPARE(nav->item(1)->text(), "Shortcuts");
        auto* combo = dialog->findChild<QComboBox*>("settingsLanguageCombo");
        // Records what a listener finds at the moment of the signal. The window must be translated
        // and the language stored before it is emitted, so that listeners can rely on both.
        QStringList seenAtSignal;
        connect(dialog.get(), &SettingsDialog::uiLanguageChanged, this, [&] {
            seenAtSignal << nav->item(1)->text() << stored("settings/language").toString();
        });
        combo->setCurrentIndex(combo->findData("de"));
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), "de");
        // Two texts are added per signal, so a size of 2 means that it was emitted exactly once.
        QCOMPARE(seenAtSignal.size(), 2);
        QCOMPARE(seenAtSignal[0], ScreenshotLanguage::trNav("shortcuts"));
        // Without this line a missing translation would go unnoticed, because both sides of the
        // previous comparison would be the same English word.
        QVERIFY(seenAtSignal[0] != "Shortcuts");
        QCOMPARE(seenAtSignal[1], "de");
        QCOMPARE(dialog->windowTitle(), ScreenshotLanguage::trSettings("window.title"));
        QCOMPARE(dialog->findChild<QLabel*>("settingsWindowTitle")->text(), ScreenshotLanguage::trSettings("window.title"));
        // Translating the entries must neither move the selection nor add or drop a language.
        QCOMPARE(combo->currentData().toString(), "de");
        QCOMPARE(combo->count(), 8);
        QCOMPARE(dialog->shortcutActionRows()[0].enabledCheck->text(),
                 ScreenshotLanguage::trShortcutAction("screenshot"));
        QCOMPARE(dialog->shortcutActionRows()[0].shortcutEdit->placeholderText(),
                 ScreenshotLanguage::trSettings("shortcuts.placeholder"));

        // A second window open at the same time follows on its own re-translation.
        auto other = makeDialog();
        QCOMPARE(other->findChild<QListWidget*>("settingsNavList")->item(1)->text(), ScreenshotLanguage::trNav("shortcuts"));
    }

    void pagesFollowTheNavigation()
    {
        auto dialog = makeDialog();
        auto* nav = dialog->findChild<QListWidget*>("settingsNavList");
        auto* stack = dialog->findChild<QStackedWidget*>("settingsStack");
        QCOMPARE(nav->count(), 7);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The list is as tall as its entries need (an entry on two lines makes its row taller):
        // the last entry lies inside it and nothing scrolls.
        QCOMPARE(nav->minimumHeight(), nav->maximumHeight());
        QVERIFY(nav->viewport()->rect().contains(nav->visualItemRect(nav->item(6))));
        QCOMPARE(nav->verticalScrollBar()->maximum(), 0);
        // The order is that of the navigation entries: entry 0 opens the first page named here and
        // entry 6 the last.
        const QStringList pages = {"settingsAccountPage",   "settingsShortcutPage",  "settingsSystemPage",
                                   "settingsUpdatePage",    "settingsNewFeaturePage", "settingsBugReportPage",
                                   "settingsAboutPage"};
        for (int row = 0; row < nav->count(); ++row) {
            nav->setCurrentRow(row);
            QCOMPARE(stack->currentWidget()->objectName(), pages[row]);
        }
        // The window has a fixed size, so a request for 500 by 500 must have no effect.
        dialog->resize(500, 500);
        QCOMPARE(dialog->size(), QSize(768, 800));
    }

    // The end-to-end test clicks these places of the window (tests/e2e/tst_E2eSettings.cpp).
    void placesTheEndToEndTestClicks()
    {
        auto dialog = makeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* nav = dialog->findChild<QListWidget*>("settingsNavList");
        // Has to fall on the second navigation entry, index 1. A change of the layout that moves
        // the entry away from it breaks this test first.
        const QPoint navPoint(75, 133);
        // List entries are not widgets, so childAt() ends at the viewport, and the entry is then
        // found in the viewport's own coordinates.
        QCOMPARE(dialog->childAt(navPoint), nav->viewport());
        QCOMPARE(nav->row(nav->itemAt(nav->viewport()->mapFrom(dialog.get(), navPoint))), 1);
        nav->setCurrentRow(1);
        QCOMPARE(dialog->childAt(QPoint(450, 163)), dialog->shortcutActionRows().at(0).shortcutEdit);
        // 25 pixels from the right and upper edges of the 768 pixel wide window, that is the point
        // (743, 25).
        QCOMPARE(dialog->childAt(QPoint(768 - 25, 25))->objectName(), QString("settingsTitleCloseButton"));
    }

    void serverTextsAreNeverRichText()
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("wechatOa/name", "<img src=\"http://127.0.0.1:1/x.png\">name");
        settings.setValue("wechatOa/hint", "<b>hint</b>");
        // This object stays alive until the end of the test, so the values are written out by hand
        // before the dialog reads them.
        settings.sync();
        auto dialog = makeDialog();
        for (const char* name : {"settingsAboutWechatName", "settingsBugReportWechatName", "settingsAboutWechatHint"}) {
            auto* label = dialog->findChild<QLabel*>(name);
            QVERIFY2(label, name);
            // A QLabel left at its automatic format would take a text that looks like markup for
            // rich text. With plain text the tags are shown as characters, as the last comparison
            // confirms.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(dialog->findChild<QLabel*>("settingsAboutWechatName")->text(),
                 QString("<img src=\"http://127.0.0.1:1/x.png\">name"));
    }

    void saveReplacesTheFileInOneStep()
    {
        auto dialog = makeDialog();
        // The dialog stored its defaults on opening, so there is already a file whose inode number
        // can be taken.
        struct stat before {};
        // Rewriting a file in place keeps its inode number, while renaming a new file over it
        // brings another. Both files exist side by side until the rename, so the numbers cannot be
        // the same.
        QCOMPARE(::stat(QFile::encodeName(settingsPath()).constData(), &before), 0);
        dialog->findChild<QCheckBox*>("settingsUpdateAutoUpgradeCheck")->click();
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(settingsPath()).constData(), &after), 0);
        // A new file renamed over the old one, never the old one rewritten in place.
        QVERIFY(before.st_ino != after.st_ino);
        QVERIFY(!dialog->lastSaveFailed());
    }

    void unwritableSettingsFileIsReported()
    {
        auto dialog = makeDialog();
        QVERIFY(!dialog->lastSaveFailed());
        // A folder where the file should be cannot be replaced, even by root.
        QVERIFY(QFile::remove(settingsPath()));
        QVERIFY(QDir().mkpath(settingsPath()));
        // Has to be set before the click. It accepts the expected warning and also fails the test
        // if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings not saved"));
        dialog->findChild<QCheckBox*>("settingsUpdateAutoUpgradeCheck")->click();
        QVERIFY(dialog->lastSaveFailed());
        QMessageBox* box = nullptr;
        // The click has returned while the box is still open, so the report does not block the
        // caller. The box is searched for among the top-level windows and then among the dialog's
        // children, so the test does not depend on its parent.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(top))
                box = candidate;
        for (QWidget* child : dialog->findChildren<QMessageBox*>())
            box = qobject_cast<QMessageBox*>(child);
        QVERIFY(box);
        // The message has to name the file, so that the user knows which path to look at.
        QVERIFY(box->text().contains(QDir::toNativeSeparators(settingsPath())));
    }
};

QTEST_MAIN(tst_SettingsDialog)
#include "tst_SettingsDialog.moc"
