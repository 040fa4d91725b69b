// The system page of the settings dialog: interface language, start with the system, and the
// save folders of screenshots and recordings.

#include "SettingsDialog.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsFolderLineEdit.h"
#include "SettingsLanguageComboBox.h"
#include "SettingsPageParts.h"
#include "SettingsStyledCheckBox.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Builds the page from titled sections in one card and wires its controls to saveSettings. The
// helpers create the rows and hand labels, fields and buttons back through reference parameters,
// so the dialog keeps them in members. A folder reaches its field by typing or through the picker,
// and both ways end in a save. showFolderRefusals then turns the two stored folder check results
// into marks on the fields and one message below them. A change of language is saved before it is
// applied and announced.
QWidget* sectionTitleRow(QWidget* card, const char* key, QLabel*& label)
{
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label = new QLabel(ScreenshotLanguage::trSettings(key), row);
    label->setObjectName(QStringLiteral("settingsSectionTitle"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(0);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

} // namespace

// The key serves three times: as label text, as the base of the field's object name and as the
// title of the folder picker. For "system.screenshotSaveDir" the field is named
// "system.screenshotSaveDirEdit", so a changed key also changes the name that style rules or
// lookups would use.
QWidget* SettingsDialog::createFolderRow(QWidget* parent, const char* key, QLabel*& label, QLineEdit*& edit,
                                         QPushButton*& browse)
{
    // The label sits above its field: in French or German it is wider than the space a
    // label beside the field would have.
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label = new QLabel(ScreenshotLanguage::trSettings(key), row);
    label->setObjectName(QStringLiteral("settingsFieldLabel"));
    label->setIndent(0);
    column->addWidget(label, 0, Qt::AlignLeft);
    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    edit = new SettingsUi::SettingsFolderLineEdit(row);
    edit->setObjectName(QString::fromLatin1(key) + QStringLiteral("Edit"));
    // At least the design's 220 px, and the card's width beside the button where it has room:
    // a path is read from its start.
    edit->setFixedHeight(32);
    edit->setMinimumWidth(220);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    browse = new QPushButton(ScreenshotLanguage::trSettings("system.browseFolder"), row);
    browse->setObjectName(QStringLiteral("settingsBrowseButton"));
    browse->setCursor(Qt::PointingHandCursor);
    layout->addWidget(edit, 1, Qt::AlignVCenter);
    layout->addWidget(browse, 0, Qt::AlignVCenter);
    column->addLayout(layout);

    // Fires on Return or when the field loses focus, not on each keystroke, so a half-typed path
    // is not saved letter by letter.
    connect(edit, &QLineEdit::editingFinished, this, &SettingsDialog::saveSettings);
    QLineEdit* field = edit;
    // The lambda stores the key pointer, not a copy of the text, so callers must pass a string
    // that outlives the row, as a literal does.
    connect(browse, &QPushButton::clicked, this, [this, field, key] { pickFolderFor(field, key); });
    return row;
}

// Starts the picker with the field's present text as its folder and leaves the result to a
// callback. An empty path changes nothing and saves nothing.
void SettingsDialog::pickFolderFor(QLineEdit* edit, const char* titleKey)
{
    // The callback may run after the dialog or the field is gone. QPointer turns null in that
    // case, where a plain pointer would dangle.
    const QPointer<SettingsDialog> self(this);
    const QPointer<QLineEdit> field(edit);
    ScreenshotNonModal::pickExistingDirectory(this, ScreenshotLanguage::trSettings(titleKey), edit ? edit->text() : QString(),
                                              [self, field](const QString& path) {
                                                  if (!self || path.isEmpty() || !field)
                                                      return;
                                                  // setText does not emit editingFinished, so the save
                                                  // has to be called here explicitly. absolutePath
                                                  // also tidies the text: "C:/Shots/" becomes
                                                  // "C:/Shots".
                                                  field->setText(QDir(path).absolutePath());
                                                  self->saveSettings();
                                              });
}

// Shows the results held in m_screenshotDirCheck and m_recordingDirCheck; it does not test the
// folders itself, so the checks must be up to date before the call. The message names the folder
// from the check, which need not be the text now in the field.
void SettingsDialog::showFolderRefusals()
{
    QStringList lines;
    const std::pair<QLineEdit*, const CaptureFolderCheck*> fields[] = {{m_screenshotDirEdit, &m_screenshotDirCheck},
                                                                        {m_recordingDirEdit, &m_recordingDirCheck}};
    for (const auto& [edit, check] : fields) {
        if (!edit)
            continue;
        const bool refused = !check->usable();
        if (refused) {
            // The two-argument form of arg fills both places in one pass, so a folder name that
            // contains "%2" is not mistaken for the place of the cause.
            lines << ScreenshotLanguage::trSettings("system.folderRefused")
                         .arg(QDir::toNativeSeparators(check->folder), check->causeText());
        }
        // Restyles on a change only. A property that was never set reads as false, so a field that
        // has not been refused is left alone.
        if (edit->property("folderRefused").toBool() != refused) {
            edit->setProperty("folderRefused", refused);
            edit->style()->unpolish(edit);
            edit->style()->polish(edit);
        }
    }
    if (!m_folderRefusalLabel)
        return;
    // Each refused folder gets its own line, so two refusals give two lines. With none, the text
    // is emptied and the label hidden, which clears an earlier message.
    m_folderRefusalLabel->setText(lines.join(QLatin1Char('\n')));
    m_folderRefusalLabel->setVisible(!lines.isEmpty());
}

// Creates the page as a child of the dialog and returns it for the caller to place. The fields get
// no stored values here.
QWidget* SettingsDialog::buildSystemPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settingsSystemPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 0, 16, 0);
    pageLayout->setSpacing(0);
    m_systemPageTitle = SettingsUi::createSettingsPageHeroTitle(page, ScreenshotLanguage::trSettings("system.title"));
    SettingsUi::appendSettingsPageTitle(pageLayout, m_systemPageTitle);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* languageRow = new QWidget(card);
    auto* languageLayout = new QHBoxLayout(languageRow);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    languageLayout->setSpacing(12);
    languageLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_languageCombo = new SettingsUi::SettingsLanguageComboBox(languageRow);
    m_languageCombo->setObjectName(QStringLiteral("settingsLanguageCombo"));
    // Filled before currentIndexChanged is connected at the end, because adding the first item
    // changes the index and would otherwise start a save and a language switch.
    ScreenshotLanguage::populateLanguageCombo(m_languageCombo);
    SettingsUi::applySettingsFieldSize(m_languageCombo);
    languageLayout->addWidget(m_languageCombo);
    languageLayout->addStretch(1);

    m_autoStartCheck = new SettingsUi::SettingsStyledCheckBox(QString(), card);
    m_autoStartCheck->setProperty("unifiedSettingsText", true);
    m_autoStartCheck->defaultOffHintKey = "system.autoStart";
    m_autoStartCheck->refreshDefaultOffHint();

    cardLayout->addWidget(sectionTitleRow(card, "system.languageSection", m_languageSectionLabel), 0, Qt::AlignLeft);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(languageRow, 0, Qt::AlignLeft);
    cardLayout->addSpacing(14);
    cardLayout->addWidget(SettingsUi::createSettingsSectionDivider(card));
    cardLayout->addSpacing(12);
    cardLayout->addWidget(sectionTitleRow(card, "system.startupSection", m_startupSectionLabel), 0, Qt::AlignLeft);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(m_autoStartCheck, 0, Qt::AlignLeft);
    cardLayout->addSpacing(14);
    cardLayout->addWidget(SettingsUi::createSettingsSectionDivider(card));
    cardLayout->addSpacing(12);
    cardLayout->addWidget(sectionTitleRow(card, "system.exportSection", m_exportSectionLabel), 0, Qt::AlignLeft);
    cardLayout->addSpacing(8);
    // Fills the label, field and button members, so they must not be used before this call.
    cardLayout->addWidget(createFolderRow(card, "system.screenshotSaveDir", m_screenshotDirLabel, m_screenshotDirEdit,
                                          m_screenshotDirBrowse));
    cardLayout->addSpacing(8);
    cardLayout->addWidget(createFolderRow(card, "system.recordingSaveDir", m_recordingDirLabel, m_recordingDirEdit,
                                          m_recordingDirBrowse));
    m_folderRefusalLabel = new QLabel(card);
    m_folderRefusalLabel->setObjectName(QStringLiteral("settingsFolderRefusalLabel"));
    // By default QLabel guesses the format, and a folder name that looks like markup could be
    // drawn as rich text. Plain text also keeps the line breaks between refusals.
    m_folderRefusalLabel->setTextFormat(Qt::PlainText);
    m_folderRefusalLabel->setWordWrap(true);
    // Stays hidden until showFolderRefusals has something to report.
    m_folderRefusalLabel->hide();
    cardLayout->addSpacing(8);
    cardLayout->addWidget(m_folderRefusalLabel);
    pageLayout->addWidget(card);
    pageLayout->addStretch(1);

    // Also fires when code changes the index, not just the user, so setting the combo from stored
    // values needs its signals blocked if no save is wanted. The signal goes out last, so its
    // receivers run after the dialog's own texts have been renewed.
    connect(m_languageCombo, &QComboBox::currentIndexChanged, this, [this] {
        saveSettings();
        applyUiLanguage();
        retranslateSettingsUi();
        emit uiLanguageChanged();
    });
    connect(m_autoStartCheck, &QCheckBox::toggled, this, &SettingsDialog::saveSettings);
    return page;
}
