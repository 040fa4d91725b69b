/*
 * Runs text recognition on a captured picture off the GUI thread and shows the outcome twice: as
 * boxes over the preview and as editable text. A start clears the old state, the future watcher
 * hands the finished result to applyRecognitionResult, and that fills m_lines, the editor and the
 * preview in turn. From then on selections are mirrored both ways by mapping editor blocks and
 * columns to OCR lines and offsets through m_lines. Both directions share m_syncGuard, which stops
 * one side's update from echoing back. Copy and export work on the editor's current text, edits
 * included, though copying a selection asks the preview first.
 */
#include "OcrResultPanel.h"

#include "ExportFileWriter.h"
#include "OcrBusySpinner.h"
#include "OcrEngine.h"
#include "OcrImageView.h"
#include "OcrPlainTextEdit.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

namespace {

constexpr int kCopyStatusMs = 3000;
// Bounds the search in syncOccurrenceHighlights: a one-letter selection in a long text could
// otherwise yield a range for nearly every word.
constexpr int kMaxOccurrences = 500;

QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

const char* kCopySelectedStyle =
    "QPushButton {  color:#0153e5;  background:transparent;  border:none;  padding:4px 0px;  font-size:13px;  "
    "font-weight:500;}QPushButton:disabled { color:#94A3B8; }QPushButton:hover:enabled { color:#073cad; }";

// The draw callback works in a 14 by 14 pixel space with a transparent background and the pen
// already set, so its coordinates must stay within 0 to 14.
QIcon paintedIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#475569")), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    return QIcon(pixmap);
}

bool isBlank(const OcrLine& line)
{
    return line.text.trimmed().isEmpty();
}

// Editor block k is the k-th OCR line whose text is not blank.
int editorBlockForOcrLine(const QList<OcrLine>& lines, int index)
{
    // A blank line has no block of its own, so it maps to -1 just like an index out of range. With
    // the texts "A", "" and "B", index 2 gives block 1 and index 1 gives -1.
    if (index < 0 || index >= int(lines.size()) || isBlank(lines.at(index)))
        return -1;
    int block = 0;
    for (int i = 0; i < index; ++i)
        if (!isBlank(lines.at(i)))
            ++block;
    return block;
}

int ocrLineForEditorBlock(const QList<OcrLine>& lines, int block)
{
    if (block < 0)
        return -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (isBlank(lines.at(i)))
            continue;
        if (block-- == 0)
            return i;
    }
    return -1;
}

// Editor column p is OCR offset p + leadingSpaces: the editor shows trimmed texts.
int leadingSpaces(const QString& text)
{
    int n = 0;
    while (n < int(text.size()) && text.at(n).isSpace())
        ++n;
    return n;
}

// Absolute document position of a column in a block, with the column clamped to the block's text,
// so a stale or too large offset lands at the line's end rather than in the next line.
int documentPositionFor(QTextDocument* document, int block, int column)
{
    if (!document)
        return 0;
    const QTextBlock b = document->findBlockByNumber(block);
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // one less; an empty document counts 1 and gives 0. A block that does not exist thus maps to
    // the end of the text.
    if (!b.isValid())
        return document->characterCount() < 2 ? 0 : document->characterCount() - 1;
    return b.position() + std::clamp(column, 0, int(b.text().size()));
}

// Fails, leaving out untouched, when either end stands in a block with no OCR line, for instance
// one the user added below the last recognised line.
bool ocrRangeFromEditorCursors(const QList<OcrLine>& lines, const QTextCursor& startCursor,
                               const QTextCursor& endCursor, OcrImageView::OcrRange* out)
{
    if (!out) {
        qWarning() << "[Screenshot] OCR range map aborted: output is null";
        return false;
    }
    const int startLine = ocrLineForEditorBlock(lines, startCursor.blockNumber());
    const int endLine = ocrLineForEditorBlock(lines, endCursor.blockNumber());
    if (startLine < 0 || endLine < 0)
        return false;
    // Adds back the spaces that trimming removed. For the OCR text "  abc", editor column 1
    // (before the b) becomes offset 3.
    out->start = {startLine, startCursor.positionInBlock() + leadingSpaces(lines.at(startLine).text)};
    out->end = {endLine, endCursor.positionInBlock() + leadingSpaces(lines.at(endLine).text)};
    return true;
}

// QTextCursor::selectedText separates blocks with U+2029 and not with a line feed, so both Unicode
// separators are tested along with the plain ones.
bool hasLineBreak(const QString& text)
{
    return text.contains(QChar(0x2029)) || text.contains(QChar(0x2028)) || text.contains(QLatin1Char('\n'))
           || text.contains(QLatin1Char('\r'));
}

RecognitionResultFrame::Options ocrFrameOptions()
{
    return {QStringLiteral("ocr"), QStringLiteral("OCR"), QStringLiteral(":/resource/icons/toolbar/tool-ocr.png"),
            QSize(800, 500), false};
}

} // namespace

// Builds the right card from top to bottom: status bar, editor, copy bar. Signals are connected
// only once the widgets exist, because their handlers use the labels, the buttons and the editor
// without checking them. The closing retranslate call supplies the visible texts, which is why the
// widgets are created without any.
OcrResultPanel::OcrResultPanel(QWidget* parent)
    : RecognitionResultFrame(ocrFrameOptions(), parent)
{
    m_watcher = new QFutureWatcher<OcrResult>(this);
    m_copyStatusTimer = new QTimer(this);
    m_copyStatusTimer->setSingleShot(true);

    QVBoxLayout* card = rightCardLayout();
    auto* statusBar = new QWidget(rightCard());
    statusBar->setObjectName(QStringLiteral("ocrStatusBar"));
    statusBar->setFixedHeight(32);
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLayout->setSpacing(8);
    m_busyWidget = new QWidget(statusBar);
    m_busyWidget->setObjectName(QStringLiteral("ocrBusyWidget"));
    // Maximum keeps the spinner and its label at their preferred width, leaving the spare room to
    // the stretch further along the bar.
    m_busyWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* busyLayout = new QHBoxLayout(m_busyWidget);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(6);
    m_spinner = new OcrBusySpinner(m_busyWidget);
    m_spinner->setObjectName(QStringLiteral("ocrBusySpinner"));
    m_busyLabel = new QLabel(m_busyWidget);
    m_busyLabel->setObjectName(QStringLiteral("ocrBusyLabel"));
    m_busyLabel->setStyleSheet(QStringLiteral("color:#10B981;"));
    busyLayout->addWidget(m_spinner);
    busyLayout->addWidget(m_busyLabel);
    m_busyWidget->hide();
    m_statusDot = makeStatusDot(statusBar, QStringLiteral("ocrStatusDot"));
    m_lineCountLabel = new QLabel(statusBar);
    m_lineCountLabel->setObjectName(QStringLiteral("ocrLineCountLabel"));
    // Engine and error texts come from outside: never read as markup.
    m_lineCountLabel->setTextFormat(Qt::PlainText);
    m_lineCountLabel->setFont(uiFont(12));
    m_lineCountLabel->setStyleSheet(QStringLiteral("color:#64748b;"));
    m_copyStatusLabel = new QLabel(statusBar);
    m_copyStatusLabel->setObjectName(QStringLiteral("ocrCopyStatusLabel"));
    m_copyStatusLabel->setTextFormat(Qt::PlainText);
    m_copyStatusLabel->setFont(uiFont(12));
    m_copyStatusLabel->setStyleSheet(QStringLiteral("color:#10b981;"));
    statusLayout->addWidget(m_busyWidget);
    statusLayout->addWidget(m_statusDot);
    statusLayout->addWidget(m_lineCountLabel);
    statusLayout->addStretch(1);
    statusLayout->addWidget(m_copyStatusLabel);
    letStatusTextWrap(statusBar, m_lineCountLabel);
    card->addWidget(statusBar);

    m_editor = new OcrPlainTextEdit(rightCard());
    m_editor->setObjectName(QStringLiteral("ocrResultEdit"));
    QFont editorFont(QStringLiteral("Consolas"));
    editorFont.setPixelSize(15);
    // If Consolas is not installed, the hint asks for another monospaced font, so columns in
    // recognised listings still line up.
    editorFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_editor->setFont(editorFont);
    m_editor->viewport()->setCursor(Qt::IBeamCursor);
    // Turns the editor's built-in menu into the customContextMenuRequested signal, which
    // showTextContextMenu answers.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The only stretch in these three rows: the bars have fixed heights of 32 and 44, so the
    // editor takes up changes in height.
    card->addWidget(m_editor, 1);

    auto* copyBar = new QWidget(rightCard());
    copyBar->setObjectName(QStringLiteral("ocrCopyBar"));
    copyBar->setFixedHeight(44);
    auto* copyLayout = new QHBoxLayout(copyBar);
    copyLayout->setContentsMargins(0, 8, 0, 4);
    copyLayout->setSpacing(8);
    m_copySelectedButton = new QPushButton(copyBar);
    m_copySelectedButton->setObjectName(QStringLiteral("ocrCopySelectedButton"));
    m_copySelectedButton->setFlat(true);
    m_copySelectedButton->setFont(uiFont(13, QFont::Medium));
    m_copyAllButton = new QPushButton(copyBar);
    m_copyAllButton->setObjectName(QStringLiteral("ocrCopyAllButton"));
    m_copyAllButton->setFont(uiFont(12, QFont::Medium));
    m_exportButton = new QPushButton(copyBar);
    m_exportButton->setObjectName(QStringLiteral("ocrExportButton"));
    m_exportButton->setFont(uiFont(12, QFont::Medium));
    for (QPushButton* button : {m_copySelectedButton, m_copyAllButton, m_exportButton})
        button->setCursor(Qt::PointingHandCursor);
    m_copyAllButton->setIcon(paintedIcon([](QPainter& p) {
        p.drawRoundedRect(QRectF(4.5, 2.5, 7.5, 8.5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(2, 4.5, 7.5, 8.5), 1.2, 1.2);
    }));
    m_exportButton->setIcon(paintedIcon([](QPainter& p) {
        p.drawLine(QPointF(7, 2), QPointF(7, 9));
        p.drawLine(QPointF(4, 6.5), QPointF(7, 9.5));
        p.drawLine(QPointF(10, 6.5), QPointF(7, 9.5));
        p.drawLine(QPointF(2.5, 11.5), QPointF(11.5, 11.5));
    }));
    m_copySelectedButton->setStyleSheet(QLatin1String(kCopySelectedStyle));
    m_copyAllButton->setStyleSheet(barButtonStyle());
    m_exportButton->setStyleSheet(barButtonStyle());
    copyLayout->addWidget(m_copySelectedButton);
    copyLayout->addStretch(1);
    copyLayout->addWidget(m_copyAllButton);
    copyLayout->addWidget(m_exportButton);
    card->addWidget(copyBar);

    appendFrameStyleRules(QStringLiteral("\n#ocrPaneSplitter::handle:horizontal {  background-color:#E2E8F0;  "
                                         "margin:0px 2px;}\n#ocrPaneSplitter::handle:horizontal:hover { "
                                         "background-color:#0153E5; }"));

    const QPointer<OcrResultPanel> guard(this);
    connect(m_watcher, &QFutureWatcher<OcrResult>::finished, this, [guard] {
        if (!guard)
            return;
        // Cleared before the cancellation test, so that a cancelled run also ends the state
        // isRecognizing reports.
        guard->m_recognizing = false;
        // A cancelled future may hold no result, and asking for one would then be invalid.
        if (guard->m_watcher->isCanceled())
            return;
        guard->applyRecognitionResult(guard->m_watcher->result());
    });
    // A selection change in the preview moves the editor first; the buttons are updated after it
    // because they depend on the selection of both.
    imageView()->setOnSelectionChanged([this] {
        syncEditorFromImage();
        updateCopyButtons();
    });
    imageView()->setOnCopyRequested([this] { copySelected(); });
    connect(m_copyStatusTimer, &QTimer::timeout, this, [guard] {
        if (!guard)
            return;
        guard->m_copyStatusLabel->clear();
        guard->m_copySelectedButton->setText(uiText("ocr.copySelected"));
        guard->m_copyAllButton->setText(uiText("ocr.copyAll"));
    });
    connect(m_copySelectedButton, &QPushButton::clicked, this, &OcrResultPanel::copySelected);
    connect(m_copyAllButton, &QPushButton::clicked, this, &OcrResultPanel::copyAll);
    connect(m_exportButton, &QPushButton::clicked, this, &OcrResultPanel::exportTxt);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, [this] {
        syncImageFromEditor();
        updateCopyButtons();
    });
    // Moving the caret without a selection emits no selectionChanged, so the focused line is
    // followed here. Moves that do have a selection are left to the handler above, which avoids
    // doing the work twice.
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_editor->textCursor().hasSelection())
            syncImageFromEditor();
    });
    // Runs for typing as well as for text set by replaceEditorText, since m_syncGuard holds back
    // only the selection sync and not these two updates.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        updateCopyButtons();
        updateLineCount();
    });
    connect(m_editor, &QWidget::customContextMenuRequested, this, &OcrResultPanel::showTextContextMenu);

    retranslate();
    updateCopyButtons();
    updateZoomLabel();
    updateLineCount();
}

// The watcher is deleted here, while the panel's members still exist, so its finished handler can
// no longer be called during the rest of the destruction. Deleting a child also takes it off its
// parent's list, so QObject does not delete it again.
OcrResultPanel::~OcrResultPanel()
{
    m_spinner->timer().stop();
    m_spinner->resetAngle();
    leaveRunning(m_watcher);
    delete m_watcher;
    m_watcher = nullptr;
}

// Takes effect at the next startWithCapture, which then uses this function instead of OcrEngine.
// An empty one brings the engine back.
void OcrResultPanel::setRecognizer(Recognizer recognizer)
{
    m_recognizer = std::move(recognizer);
}

bool OcrResultPanel::isRecognizing() const
{
    // Until the result is in the editor: the task ends before its result reaches this thread.
    return m_recognizing;
}

// A null capture goes straight to the failure state and starts no task. Otherwise the panel is
// reset before the task starts, so that no text of an earlier capture remains while the new one is
// read.
void OcrResultPanel::startWithCapture(const QPixmap& capture, const QList<QRect>& windows)
{
    setPreviewPixmap(capture);
    if (capture.isNull()) {
        qWarning() << "[Screenshot] OCR window opened with null capture pixmap";
        setMissingResources(uiText("ocr.empty"));
        return;
    }
    setRecognizing();
    m_recognizing = true;
    // ready stays false in this result, so applyRecognitionResult would show its error as a
    // failure and not as an empty page.
    OcrResult refused;
    refused.error = noThreadText();
    // The pixmap is converted here because QPixmap belongs to the GUI thread, while a QImage may
    // be read on a worker. The window rectangles are captured by value, as the caller's list may
    // be gone when the task runs; a recognizer that was set gets the image alone.
    runRecognition<OcrResult>(
        m_watcher, capture.toImage(),
        m_recognizer ? m_recognizer
                     : [windows](const QImage& image) { return OcrEngine::instance()->recognize(image, windows); },
        refused);
}

// setPlainText emits the cursor and text signals before it returns. Without the guard, a cursor in
// the new text would be mapped through m_lines and pushed to the preview halfway through a change.
// The guard is released unconditionally, so this must not be called from code that still needs it
// held.
void OcrResultPanel::replaceEditorText(const QString& text)
{
    m_syncGuard = true;
    m_editor->setPlainText(text);
    m_editor->applyLineSpacing();
    m_syncGuard = false;
}

void OcrResultPanel::setRecognizing()
{
    m_lines.clear();
    replaceEditorText(QString());
    m_editor->setPlaceholderText(uiText("ocr.recognizing"));
    // Must come before updateLineCount below, which leaves the label alone as long as m_failed is
    // set.
    m_failed = false;
    showResultStatus(m_statusDot, m_lineCountLabel);
    setBusyRecognizing(true);
    updateCopyButtons();
    updateLineCount();
}

// The spinner with its label and the dot with the line count take turns in the same bar, so each
// setVisible pair must stay opposite. Going busy also drops a copy message that refers to the
// previous text.
void OcrResultPanel::setBusyRecognizing(bool busy)
{
    m_busyWidget->setVisible(busy);
    m_lineCountLabel->setVisible(!busy);
    m_statusDot->setVisible(!busy);
    if (busy) {
        if (!m_spinner->timer().isActive())
            m_spinner->timer().start();
        m_copyStatusLabel->clear();
        m_copyStatusTimer->stop();
    } else {
        m_spinner->timer().stop();
        m_spinner->resetAngle();
    }
}

// Shows a failure in both the editor's placeholder and the status bar; an empty message falls back
// to the general text for missing resources.
void OcrResultPanel::setMissingResources(const QString& message)
{
    setBusyRecognizing(false);
    m_lines.clear();
    replaceEditorText(QString());
    const QString text = message.isEmpty() ? uiText("ocr.missing") : message;
    m_editor->setPlaceholderText(text);
    imageView()->setLines({});
    // Set after the editor was emptied and before the status text is written: emptying it may
    // still write a line count, which the failure text then replaces, and later count updates are
    // held off by the flag.
    m_failed = true;
    showFailureStatus(m_statusDot, m_lineCountLabel, text);
    updateCopyButtons();
}

// Three outcomes: not ready is a failure, ready without lines is an empty page with the error or a
// standard text as placeholder, and ready with lines fills both sides. The lines must be in
// m_lines before any sync runs, because all position mapping goes through that list.
void OcrResultPanel::applyRecognitionResult(const OcrResult& result)
{
    setBusyRecognizing(false);
    if (!result.ready) {
        setMissingResources(result.error);
        return;
    }
    m_failed = false;
    showResultStatus(m_statusDot, m_lineCountLabel);
    if (result.lines.isEmpty()) {
        m_lines.clear();
        replaceEditorText(QString());
        m_editor->setPlaceholderText(result.error.isEmpty() ? uiText("ocr.empty") : result.error);
        imageView()->setLines({});
        updateCopyButtons();
        return;
    }
    // In the engine's reading order: re-sorted without the panes it read, tiled windows' rows
    // would interleave.
    m_lines = result.lines;
    m_editor->setPlaceholderText(QString());
    // joinOcrLines trims the texts and skips blank lines, which is exactly what
    // editorBlockForOcrLine and leadingSpaces undo. Changing one without the others shifts
    // selections.
    replaceEditorText(joinOcrLines(m_lines));
    m_syncGuard = true; // the view reports its new lines; the editor already shows them
    imageView()->setLines(m_lines);
    m_syncGuard = false;
    // The syncs set off by the two calls above were held back by the guard, so the preview's
    // focused line and highlights are brought up to date once here.
    syncImageFromEditor();
    updateCopyButtons();
    updateLineCount();
    qDebug() << "[Screenshot] OCR window filled lines=" << result.lines.size();
}

void OcrResultPanel::retranslate()
{
    setWindowTitle(uiText("ocr.title"));
    m_copySelectedButton->setText(uiText("ocr.copySelected"));
    m_copyAllButton->setText(uiText("ocr.copyAll"));
    m_exportButton->setText(uiText("ocr.exportTxt"));
    retranslateTools();
    m_busyLabel->setText(uiText("ocr.statusRecognizing"));
    // isVisibleTo asks whether the widget would show if the panel did, so this also holds before
    // the window is first shown. Only the placeholder of a running recognition is rewritten; an
    // error or an empty-page text stays.
    if (m_editor->toPlainText().isEmpty() && m_busyWidget->isVisibleTo(this))
        m_editor->setPlaceholderText(uiText("ocr.recognizing"));
    updateLineCount();
}

// Text made of nothing but white space counts as none, which disables copying and export and gives
// a line count of 0.
bool OcrResultPanel::hasText() const
{
    return !m_editor->toPlainText().trimmed().isEmpty();
}

QString OcrResultPanel::editedText() const
{
    return m_editor ? m_editor->toPlainText() : QString();
}

// The preview's selection wins and the editor's is the fallback. The editor's text has its U+2029
// block separators turned into line feeds, so that it pastes as ordinary lines.
QString OcrResultPanel::selectedText() const
{
    const QString fromImage = imageView()->selectedText();
    if (!fromImage.isEmpty())
        return fromImage;
    return m_editor->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
}

void OcrResultPanel::updateCopyButtons()
{
    const bool text = hasText();
    m_copyAllButton->setEnabled(text);
    m_exportButton->setEnabled(text);
    m_copySelectedButton->setEnabled(imageView()->hasSelection() || m_editor->textCursor().hasSelection());
}

// While m_failed is set, the label holds the failure message and must not be overwritten.
void OcrResultPanel::updateLineCount()
{
    if (!m_lineCountLabel) {
        qWarning() << "[Screenshot] OCR line count update aborted: label is null";
        return;
    }
    if (m_failed)
        return;
    // An empty document still has one block, hence the test for text. Blank lines between others
    // do count: "a", an empty line and "b" give 3.
    const int count = hasText() ? m_editor->document()->blockCount() : 0;
    m_lineCountLabel->setText(uiText("ocr.lineCount").arg(count));
}

void OcrResultPanel::copySelected()
{
    const QString text = selectedText();
    // Trimming serves only this test; the text is copied with its spaces as selected.
    if (text.trimmed().isEmpty()) {
        qWarning() << "[Screenshot] OCR copy selected aborted: no selection";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] OCR copy selected aborted: clipboard is null";
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    showCopiedStatus(false);
}

void OcrResultPanel::copyAll()
{
    if (!hasText()) {
        qWarning() << "[Screenshot] OCR copy all aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] OCR copy all aborted: clipboard is null";
        return;
    }
    clipboard->setText(m_editor->toPlainText(), QClipboard::Clipboard);
    showCopiedStatus(true);
}

void OcrResultPanel::showCopiedStatus(bool all)
{
    // The label shares its place with the red failure message of saveTextAs, so the green is set
    // again each time.
    m_copyStatusLabel->setStyleSheet(QStringLiteral("color:#10b981;"));
    m_copyStatusLabel->setText(uiText(all ? "ocr.copiedAll" : "ocr.copiedSelected"));
    (all ? m_copyAllButton : m_copySelectedButton)->setText(uiText("ocr.copied"));
    // Resets the other button, so that after two quick copies only the latest one reads as copied.
    // Starting the timer again gives that message its full 3000 ms.
    if (all)
        m_copySelectedButton->setText(uiText("ocr.copySelected"));
    else
        m_copyAllButton->setText(uiText("ocr.copyAll"));
    m_copyStatusTimer->start(kCopyStatusMs);
}

void OcrResultPanel::exportTxt()
{
    if (!hasText()) {
        qWarning() << "[Screenshot] OCR export aborted: text is empty";
        return;
    }
    // The path arrives through a callback, by which time the panel may have been closed and
    // destroyed; the guarded pointer then turns the callback into a no-op.
    const QPointer<OcrResultPanel> guard(this);
    ScreenshotNonModal::pickSaveFile(this, uiText("ocr.exportTitle"), QString(), QStringLiteral("TXT (*.txt)"),
                                     QString(), [guard](const QString& path, const QString&) {
                                         if (guard)
                                             guard->saveTextAs(path);
                                     });
}

// The text is read when the writer asks for it, not when the file was chosen, so edits made in
// between are saved too. If the panel is gone by then, nullopt is returned in place of text.
void OcrResultPanel::saveTextAs(const QString& chosenPath)
{
    const QPointer<OcrResultPanel> guard(this);
    ExportFileWriter::saveChosen(
        this, chosenPath, QStringLiteral("txt"),
        [guard](const QString&) -> std::optional<QByteArray> {
            if (!guard)
                return std::nullopt;
            return guard->m_editor->toPlainText().toUtf8();
        },
        [guard](const QString&, const QString& error) {
            if (!guard || error.isEmpty())
                return;
            // A timeout still pending from an earlier copy would wipe the failure message, so it
            // is stopped; the message then stays until the next copy or recognition replaces it.
            guard->m_copyStatusTimer->stop();
            guard->m_copyStatusLabel->setStyleSheet(QStringLiteral("color:#DC2626;"));
            guard->m_copyStatusLabel->setText(uiText("ocr.saveFailed"));
        });
}

void OcrResultPanel::showTextContextMenu(const QPoint& editorPosition)
{
    QMenu menu(m_editor);
    QAction* copySelectedAction = menu.addAction(uiText("ocr.copySelected"));
    QAction* copyAllAction = menu.addAction(uiText("ocr.copyAll"));
    QAction* exportAction = menu.addAction(uiText("ocr.exportTxt"));
    copySelectedAction->setEnabled(m_editor->textCursor().hasSelection());
    copyAllAction->setEnabled(hasText());
    exportAction->setEnabled(hasText());
    // exec returns null when the menu is dismissed, which matches none of the actions below.
    QAction* chosen = menu.exec(m_editor->mapToGlobal(editorPosition));
    if (chosen == copySelectedAction)
        copySelected();
    else if (chosen == copyAllAction)
        copyAll();
    else if (chosen == exportAction)
        exportTxt();
}

QString OcrResultPanel::previewSelectedText() const
{
    return imageView()->selectedText();
}

// These selection calls act on the preview alone; the editor follows through the selection
// callback set in the constructor.
void OcrResultPanel::selectPreviewLine(int line)
{
    imageView()->selectLine(line);
}

void OcrResultPanel::selectPreviewRange(int a, int b)
{
    imageView()->selectRange(a, b);
}

void OcrResultPanel::selectPreviewCharRange(int line, int from, int to)
{
    imageView()->selectCharRange(line, from, to);
}

void OcrResultPanel::selectAllPreview()
{
    imageView()->selectAllLines();
}

// Carries the editor's selection or caret over to the preview. It does nothing while the other
// direction is running or before there are lines to map to.
void OcrResultPanel::syncImageFromEditor()
{
    if (m_syncGuard || m_lines.isEmpty())
        return;
    m_syncGuard = true;
    const QTextCursor cursor = m_editor->textCursor();
    int focused = -1;
    if (cursor.hasSelection()) {
        QTextCursor start(m_editor->document()), end(m_editor->document());
        // The anchor lies behind the position when the user selects backwards, so the ends are put
        // in document order first.
        start.setPosition(std::min(cursor.position(), cursor.anchor()));
        end.setPosition(std::max(cursor.position(), cursor.anchor()));
        OcrImageView::OcrRange range;
        if (ocrRangeFromEditorCursors(m_lines, start, end, &range)) {
            imageView()->setCaretRange(range.start, range.end);
            focused = range.start.line;
        } else {
            // A selection that touches a block without an OCR line has no counterpart, so the
            // preview's selection is cleared rather than left showing an old one.
            imageView()->setCaretRange({}, {});
        }
    } else {
        imageView()->setCaretRange({}, {});
        focused = ocrLineForEditorBlock(m_lines, cursor.blockNumber());
    }
    imageView()->setFocusedLine(focused);
    m_syncGuard = false;
    // Called after the guard is released but independent of it: the highlights depend on the
    // editor's selection and change no selection themselves.
    syncOccurrenceHighlights();
}

// Carries the preview's selection or caret over to the editor. setTextCursor emits the editor's
// signals at once, and the guard makes the resulting syncImageFromEditor calls return, which would
// otherwise set the preview's selection again while it is being read.
void OcrResultPanel::syncEditorFromImage()
{
    if (m_syncGuard)
        return;
    m_syncGuard = true;
    QTextCursor cursor = m_editor->textCursor();
    OcrImageView::OcrCaret a = imageView()->anchorCaret();
    OcrImageView::OcrCaret b = imageView()->caretPosition();
    QTextDocument* document = m_editor->document();
    if (imageView()->hasSelection()) {
        // The caret comes before the anchor after dragging upwards or leftwards; lines are
        // compared first, offsets only within the same line.
        if (b.line < a.line || (b.line == a.line && b.offset < a.offset))
            std::swap(a, b);
        const int blockA = editorBlockForOcrLine(m_lines, a.line);
        const int blockB = editorBlockForOcrLine(m_lines, b.line);
        if (blockA >= 0 && blockB >= 0 && document) {
            // Removes the leading spaces the editor does not show. In "  abc" offset 3 becomes
            // column 1, while offset 1 lies inside the removed spaces and is raised from -1 to 0.
            const int posA = documentPositionFor(document, blockA,
                                                 std::max(0, a.offset - leadingSpaces(m_lines.at(a.line).text)));
            const int posB = documentPositionFor(document, blockB,
                                                 std::max(0, b.offset - leadingSpaces(m_lines.at(b.line).text)));
            cursor.setPosition(posA);
            // The first setPosition drops the old selection and places the anchor; KeepAnchor then
            // stretches the selection to the second position.
            cursor.setPosition(posB, QTextCursor::KeepAnchor);
            m_editor->setTextCursor(cursor);
            m_editor->ensureCursorVisible();
        } else {
            cursor.clearSelection();
            m_editor->setTextCursor(cursor);
        }
    } else {
        if (a.line >= 0 && a.line < int(m_lines.size()) && document) {
            const int block = editorBlockForOcrLine(m_lines, a.line);
            if (block >= 0)
                cursor.setPosition(documentPositionFor(
                    document, block, std::max(0, a.offset - leadingSpaces(m_lines.at(a.line).text))));
            else
                cursor.clearSelection();
            imageView()->setFocusedLine(a.line);
        } else {
            cursor.clearSelection();
            imageView()->setFocusedLine(-1);
        }
        m_editor->setTextCursor(cursor);
    }
    m_syncGuard = false;
    syncOccurrenceHighlights();
}

// Marks in the preview every place where the editor's selected text occurs, up to kMaxOccurrences,
// the selected place included. With no usable needle the list stays empty and is still passed on,
// which removes the earlier highlights.
void OcrResultPanel::syncOccurrenceHighlights()
{
    QTextDocument* document = m_editor->document();
    if (!document) {
        qWarning() << "[Screenshot] OCR occurrence highlight aborted: document is null";
        return;
    }
    const QString needle = m_editor->textCursor().selectedText();
    QList<OcrImageView::OcrRange> ranges;
    // QTextDocument::find matches within one block, so a needle holding a line break could not be
    // found anyway.
    if (!m_editor->hasWholeLineSelection() && !needle.isEmpty() && !hasLineBreak(needle)) {
        QTextCursor found = document->find(needle, 0, QTextDocument::FindCaseSensitively);
        while (!found.isNull() && ranges.size() < kMaxOccurrences) {
            QTextCursor start(document), end(document);
            start.setPosition(found.selectionStart());
            end.setPosition(found.selectionEnd());
            OcrImageView::OcrRange range;
            // A match in a block that has no OCR line is skipped and does not count towards the
            // limit.
            if (ocrRangeFromEditorCursors(m_lines, start, end, &range))
                ranges.append(range);
            // The search resumes at the end of the last match, so matches do not overlap: "aa" is
            // found twice in "aaaa". That also moves it forward each time, since the needle is not
            // empty.
            found = document->find(needle, found, QTextDocument::FindCaseSensitively);
        }
    }
    imageView()->setOccurrenceHighlights(ranges);
}

// Calls QWidget's handler directly and so passes over any key handling of RecognitionResultFrame.
void OcrResultPanel::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}
