/*
 * Drives the formula window. A capture or a crop of it goes to a recognition worker; the returned
 * hits are sorted and outlined on the picture, and the selected hit's LaTeX fills the edit, from
 * which a second worker makes the preview. Both workers report through future watchers on the GUI
 * thread. Copy and export read the edit and the preview, not m_result, so the edit is written back
 * to its hit before the selection moves. A generation number and a cancel flag keep outdated
 * renders out of the preview.
 */
#include "FormulaResultPanel.h"

#include "CopiedButtonFeedback.h"
#include "ExportFileWriter.h"
#include "FormulaEngine.h"
#include "FormulaPreviewWidget.h"
#include "FormulaRendering.h"
#include "OcrImageView.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <velkit/UiLanguage.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QBuffer>
#include <QTextBlock>
#include <QTimer>
#include <platform/WorkThread.h>

namespace {

constexpr int kCopiedMs = 1500;
// The size limit for the typeset picture. It does not follow the window: the preview scales the
// picture itself, so resizing needs no new TeX run.
const QSize kTypesetSize(720, 280);

QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

const char* kLatexStyle =
    "QPlainTextEdit#formulaLatexEdit {  background:#1E293B;  color:#FFFFFF;  border:none;  border-radius:8px;  "
    "padding:12px;  selection-background-color:#0153E5;  selection-color:#FFFFFF;}";

// Encodes in memory, so the file writer gets finished bytes. The buffer writes straight into bytes
// and is therefore declared after it.
QByteArray pngBytes(const QPixmap& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

RecognitionResultFrame::Options formulaFrameOptions()
{
    return {QStringLiteral("formula"), QStringLiteral("formula"),
            QStringLiteral(":/resource/icons/toolbar/tool-formula-ocr.png"), QSize(820, 540), true, true};
}

QLabel* makeTitle(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedHeight(20);
    label->setFont(RecognitionResultFrame::uiFont(12, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color:#475569;"));
    return label;
}

} // namespace

FormulaResultPanel::FormulaResultPanel(QWidget* parent)
    : RecognitionResultFrame(formulaFrameOptions(), parent)
{
    // The watchers live on the panel's thread, so their finished handlers may touch widgets.
    m_watcher = new QFutureWatcher<FormulaResult>(this);
    m_typesetWatcher = new QFutureWatcher<QImage>(this);
    m_copiedFeedback = new CopiedButtonFeedback(kCopiedMs, this);
    imageView()->setOverlayInteractive(true);

    QVBoxLayout* card = rightCardLayout();
    // The status methods use both members without a check, so they must be set before the first
    // status change.
    addStatusBar(&m_statusLabel, &m_statusDot);

    auto* latexHeader = new QWidget(rightCard());
    latexHeader->setFixedHeight(20);
    auto* headerLayout = new QHBoxLayout(latexHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    m_latexTitle = makeTitle(latexHeader, "formulaLatexTitle");
    headerLayout->addWidget(m_latexTitle);
    headerLayout->addStretch(1);
    card->addWidget(latexHeader);

    m_latexEdit = new QPlainTextEdit(rightCard());
    m_latexEdit->setObjectName(QStringLiteral("formulaLatexEdit"));
    m_latexEdit->setReadOnly(true);
    m_latexEdit->setFrameShape(QFrame::NoFrame);
    m_latexEdit->setFixedHeight(100);
    QFont mono(QStringLiteral("Consolas"));
    mono.setPixelSize(12);
    mono.setStyleHint(QFont::Monospace);
    m_latexEdit->setFont(mono);
    m_latexEdit->setStyleSheet(QLatin1String(kLatexStyle));
    card->addWidget(m_latexEdit);

    m_previewTitle = makeTitle(rightCard(), "formulaPreviewTitle");
    card->addWidget(m_previewTitle);
    m_preview = new FormulaPreviewWidget(rightCard());
    m_preview->setObjectName(QStringLiteral("formulaPreviewPane"));
    // The title rows and the edit have fixed heights; the stretch gives the preview the height
    // that remains.
    card->addWidget(m_preview, 1);

    QHBoxLayout* copyLayout = addCopyBar(&m_noteLabel, QStringLiteral("formulaConfidenceLabel"));
    m_copyButton = new QPushButton(rightCard());
    m_copyButton->setObjectName(QStringLiteral("formulaCopyButton"));
    m_exportButton = new QPushButton(rightCard());
    m_exportButton->setObjectName(QStringLiteral("formulaExportButton"));
    for (QPushButton* button : {m_copyButton, m_exportButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(uiFont(12, QFont::Medium));
    }
    m_copyButton->setStyleSheet(barButtonStyle());
    m_exportButton->setStyleSheet(exportButtonStyle(14));
    m_exportButton->setIcon(QIcon(exportArrowIcon(true)));
    addExportShadow(m_exportButton);
    copyLayout->addWidget(m_copyButton);
    copyLayout->addWidget(m_exportButton);

    // Becomes null once the panel is destroyed. The image view stores plain callbacks, which,
    // unlike connections, are not cut when the receiver goes away.
    const QPointer<FormulaResultPanel> guard(this);
    connect(zoomBadgeButton(), &QAbstractButton::clicked, this, &FormulaResultPanel::showZoomMenu);
    connect(m_copyButton, &QPushButton::clicked, this, &FormulaResultPanel::showCopyFormatMenu);
    connect(m_exportButton, &QPushButton::clicked, this, &FormulaResultPanel::exportFormula);
    connect(m_preview, &FormulaPreviewWidget::copyTextRequested, this, &FormulaResultPanel::copyFormulaText);
    connect(m_preview, &FormulaPreviewWidget::copyImageRequested, this, &FormulaResultPanel::copyFormulaImage);
    imageView()->setOnOverlayChanged([guard](const QRectF& rect) {
        if (guard)
            guard->recognizeOverlay(rect);
    });
    imageView()->setOnRegionHitSelected([guard](int index) {
        if (guard)
            guard->selectFormulaHit(index);
    });
    connect(m_watcher, &QFutureWatcher<FormulaResult>::finished, this, [guard] {
        if (!guard)
            return;
        // Cleared before the cancel check, so a cancelled call does not leave the panel marked as
        // recognising.
        guard->m_recognizing = false;
        if (!guard->m_watcher || guard->m_watcher->isCanceled())
            return;
        FormulaResult result;
        try {
            // Reading the result rethrows an exception stored by the worker. It is turned into a
            // result with ready set, so applyResult shows a failed recognition and not missing
            // resources.
            result = guard->m_watcher->future().resultAt(0);
        } catch (const std::exception& error) {
            qWarning() << "[Screenshot] formula watcher result failed:" << error.what();
            result = FormulaResult{QString(), {}, uiText("formulaOcr.empty"), true};
        } catch (...) {
            qWarning() << "[Screenshot] formula watcher result failed: unknown";
            result = FormulaResult{QString(), {}, uiText("formulaOcr.empty"), true};
        }
        // Hits from a crop are relative to the crop. With a crop at (40, 30), a hit at (5, 5)
        // moves to (45, 35) in the capture. A whole capture has a null offset and needs no shift.
        if (!guard->m_overlayOffset.isNull())
            for (FormulaHit& hit : result.hits)
                hit.rect.translate(guard->m_overlayOffset);
        guard->applyResult(result);
    });
    // These calls read the labels, the edit, the preview and the buttons, so they come after all
    // of those exist.
    retranslate();
    updateCopyButtons();
    updateZoomLabel();
    updateStatusText();
}

FormulaResultPanel::~FormulaResultPanel()
{
    // Nothing here waits: TeX is stopped, the engine call finishes on its own, and neither
    // reaches this window again.
    supersedeTypesetting();
    leaveRunning(m_watcher);
    leaveRunning(m_typesetWatcher);
    // Deleted here while the panel's members still exist; as mere children they would go later, in
    // the QObject destructor, after those members are gone.
    delete m_watcher;
    m_watcher = nullptr;
    delete m_typesetWatcher;
    m_typesetWatcher = nullptr;
}

// Makes a render under way obsolete in two ways: the new generation lets its finished handler
// discard the picture, and the flag asks TeX to stop early. The reset drops this panel's reference
// alone; the worker holds its own, so the flag outlives the panel if need be.
void FormulaResultPanel::supersedeTypesetting()
{
    ++m_typesetGeneration;
    if (m_typesetCancel)
        m_typesetCancel->store(true);
    m_typesetCancel.reset();
}

// Takes effect at the next startRecognition, which uses the shared engine when no recognizer is
// set.
void FormulaResultPanel::setRecognizer(Recognizer recognizer)
{
    m_recognizer = std::move(recognizer);
}

bool FormulaResultPanel::isRecognizing() const
{
    // Until the result is shown: the task ends before its result reaches this thread.
    return m_recognizing;
}

// Follows the current watcher, so it can still be true for a superseded render whose worker has
// not ended.
bool FormulaResultPanel::isTypesetting() const
{
    return m_typesetWatcher && m_typesetWatcher->isRunning();
}

// Drops the boxes of the former picture and outlines the whole new one. A null picture goes to the
// base class and leaves the overlays as they are.
void FormulaResultPanel::setPreviewPixmap(const QPixmap& pixmap)
{
    RecognitionResultFrame::setPreviewPixmap(pixmap);
    if (pixmap.isNull())
        return;
    imageView()->setRegionHits({});
    imageView()->setTableOverlay(QRectF(0, 0, pixmap.width(), pixmap.height()), uiText("formulaOcr.badge"));
    imageView()->setOverlayInteractive(true);
}

void FormulaResultPanel::startWithCapture(const QPixmap& capture)
{
    // Undoes the offset of an earlier crop; otherwise the hits of this whole capture would be
    // shifted by it.
    m_overlayOffset = QPoint();
    setPreviewPixmap(capture);
    if (capture.isNull()) {
        qWarning() << "[Screenshot] formula window opened with null capture pixmap";
        setMissingResources(uiText("formulaOcr.empty"));
        return;
    }
    // Clears the former result first, so its formula cannot be copied while the new call runs.
    setRecognizing();
    startRecognition(capture.toImage());
}

void FormulaResultPanel::startRecognition(const QImage& image)
{
    // Set before the start, because the finished handler is what clears it.
    m_recognizing = true;
    FormulaResult refused;
    refused.ready = true; // the resources are there; the failure is the thread's
    refused.error = noThreadText();
    // The callers convert to QImage beforehand, since a QPixmap belongs to the GUI thread and the
    // recognizer runs on a worker.
    runRecognition<FormulaResult>(
        m_watcher, image,
        m_recognizer ? m_recognizer : [](const QImage& frame) { return FormulaEngine::instance()->recognize(frame); },
        refused);
}

// Recognises the part of the capture under rect. The offset is stored before the call starts,
// because the finished handler adds it to the hits to bring them back to capture coordinates.
void FormulaResultPanel::recognizeOverlay(const QRectF& rect)
{
    if (sourcePixmap().isNull()) {
        qWarning() << "[Screenshot] formula overlay recognize aborted: capture is null";
        return;
    }
    // Rounds outwards, so 10.4 to 30.2 becomes 10 to 31, then trims what lies outside the capture.
    const QRect crop = rect.toAlignedRect().intersected(sourcePixmap().rect());
    // Also catches an empty intersection. Returning before setRecognizing leaves the current
    // result on screen.
    if (crop.width() < 8 || crop.height() < 8) {
        qWarning() << "[Screenshot] formula overlay recognize aborted: crop is too small";
        return;
    }
    // A running call for the whole picture is dropped, not waited for: the watcher follows the new one.
    m_overlayOffset = crop.topLeft();
    setRecognizing();
    startRecognition(sourcePixmap().copy(crop).toImage());
}

void FormulaResultPanel::applyResult(const FormulaResult& result)
{
    if (!result.ready) {
        // The engine's own text names the part that failed; the user reads the plain statement.
        qWarning() << "[Screenshot] formula recognition not ready:" << result.error;
        // The empty message selects the standard missing-resources text; the tooltip set next
        // carries the detail.
        setMissingResources(QString());
        m_statusLabel->setToolTip(UiLanguage::trChinese(result.error));
        return;
    }
    m_result = result;
    setBusyRecognizing(false);
    m_statusLabel->setToolTip(QString());
    m_latexEdit->setPlaceholderText(QString());
    // Text without hits becomes a single hit over the whole capture, so selection and overlays
    // work on hits alone.
    if (m_result.hits.isEmpty() && !m_result.latex.trimmed().isEmpty()) {
        const QRectF whole = sourcePixmap().isNull() ? QRectF()
                                                     : QRectF(0, 0, sourcePixmap().width(), sourcePixmap().height());
        m_result.hits.append(FormulaHit{0, whole, m_result.latex});
    }
    m_result.hits = sortFormulaHits(m_result.hits);
    qDebug() << "[Screenshot] formula applyResult hits=" << m_result.hits.size() << "latexLen="
             << m_result.latex.size() << "hasError=" << (m_result.error.isEmpty() ? "false" : "true");
    // Must be reset before selectFormulaHit: with an old index, persistCurrentLatex would
    // overwrite a new hit with whatever the edit holds.
    m_selectedIndex = -1;
    if (!m_result.hits.isEmpty()) {
        // The boxes go in first, since selecting a hit marks one of them in the image view.
        refreshFormulaOverlays();
        selectFormulaHit(0);
    } else {
        // Finding nothing without an error is a regular outcome and gets the result style; the
        // failure style is kept for an actual error.
        if (m_result.error.isEmpty()) {
            showResultStatus(m_statusDot, m_statusLabel);
            m_statusLabel->setText(uiText("formulaOcr.empty"));
        } else {
            showFailureStatus(m_statusDot, m_statusLabel, m_result.error);
        }
        m_latexEdit->clear();
        applyLatexColors();
        supersedeTypesetting();
        m_preview->setFormulaPixmap(QPixmap());
        m_noteLabel->clear();
        refreshFormulaOverlays();
    }
    // Selecting a hit has already updated the buttons; this call serves the branch without hits.
    updateCopyButtons();
}

// Several hits appear as numbered boxes to choose from; one hit or none gives a single interactive
// outline, whose change starts recognizeOverlay. The two modes exclude each other, so each branch
// also clears the overlay of the other.
void FormulaResultPanel::refreshFormulaOverlays()
{
    const QList<FormulaHit>& hits = m_result.hits;
    if (hits.size() > 1) {
        QList<OcrImageView::RegionHit> boxes;
        for (const FormulaHit& hit : hits)
            boxes.append({hit.rect, uiText("formulaOcr.badgeNumbered").arg(hit.index)});
        imageView()->setOverlayInteractive(false);
        imageView()->setTableOverlay(QRectF(), QString());
        imageView()->setRegionHits(boxes);
        if (m_selectedIndex >= 0)
            imageView()->selectRegionHit(m_selectedIndex);
        return;
    }
    QRectF outline = sourcePixmap().isNull() ? QRectF()
                                             : QRectF(0, 0, sourcePixmap().width(), sourcePixmap().height());
    // A hit without a positive size leaves the outline around the whole capture.
    if (hits.size() == 1 && hits.first().rect.width() > 0 && hits.first().rect.height() > 0)
        outline = hits.first().rect;
    imageView()->setRegionHits({});
    imageView()->setTableOverlay(outline, uiText("formulaOcr.badge"));
    imageView()->setOverlayInteractive(true);
}

// Reached from applyResult and from the image view's callback. Selecting the current hit again
// saves nothing but fills the edit and renders anew.
void FormulaResultPanel::selectFormulaHit(int index)
{
    if (index < 0 || index >= int(m_result.hits.size())) {
        qWarning() << "[Screenshot] formula select aborted: index=" << index;
        return;
    }
    if (index != m_selectedIndex) {
        // Must run while m_selectedIndex still names the old hit, whose text the edit holds.
        persistCurrentLatex();
        m_selectedIndex = index;
    }
    // The view is told when it disagrees. Should it report the selection back through the
    // callback, this comparison ends the exchange.
    if (m_result.hits.size() > 1 && imageView()->selectedRegionHit() != index)
        imageView()->selectRegionHit(index);
    showSelectedFormula();
    updateStatusText();
}

// Copies the trimmed text of the edit into the selected hit and rebuilds the joined LaTeX, so both
// stay in step. With index -1, as after a reset, it does nothing.
void FormulaResultPanel::persistCurrentLatex()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= int(m_result.hits.size()))
        return;
    m_result.hits[m_selectedIndex].latex = formulaText();
    m_result.latex = joinFormulaLatex(m_result.hits);
}

void FormulaResultPanel::showSelectedFormula()
{
    const QString text = m_selectedIndex >= 0 && m_selectedIndex < int(m_result.hits.size())
                             ? m_result.hits.at(m_selectedIndex).latex
                             : m_result.latex;
    m_latexEdit->setPlainText(text);
    applyLatexColors();
    // TeX takes a second or two: the picture is made on the pool and shown when it is ready;
    // a newer selection supersedes an older render.
    m_preview->setFormulaPixmap(QPixmap());
    const QString latex = formulaText();
    supersedeTypesetting();
    // Read after superseding, so this render carries the current number; a later supersede makes
    // the two differ and its picture is dropped.
    const int generation = m_typesetGeneration;
    // No render is needed for an empty formula; the old one was stopped just above and the preview
    // is already clear.
    if (latex.isEmpty()) {
        updateCopyButtons();
        return;
    }
    // The previous render, if still running, finishes unseen and its watcher goes with it.
    QFutureWatcher<QImage>* previous = m_typesetWatcher;
    // Cut first, so the old watcher can no longer call back into this panel, whichever way it is
    // deleted below.
    previous->disconnect(this);
    if (previous->isRunning())
        connect(previous, &QFutureWatcher<QImage>::finished, previous, &QObject::deleteLater);
    else
        previous->deleteLater();
    m_typesetWatcher = new QFutureWatcher<QImage>(this);
    const QPointer<FormulaResultPanel> guard(this);
    QFutureWatcher<QImage>* watcher = m_typesetWatcher;
    // Connected before setFuture, so a render that ends at once is not missed. The lambda holds
    // its own watcher pointer because m_typesetWatcher may already name a newer one.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [guard, watcher, generation] {
        if (!guard || watcher->isCanceled() || generation != guard->m_typesetGeneration)
            return;
        // The conversion to QPixmap waits until here because this runs on the GUI thread.
        guard->m_preview->setFormulaPixmap(QPixmap::fromImage(watcher->result()));
        guard->updateCopyButtons();
    });
    // A new flag for this render: reusing the old one, already set, would stop it at once.
    m_typesetCancel = std::make_shared<std::atomic<bool>>(false);
    // Without a thread the preview stays empty, as after a failed typesetting.
    watcher->setFuture(WorkThread::run<QImage>(
        [latex, cancel = m_typesetCancel] {
            // Exceptions end here as a null image, so result() does not rethrow them on the GUI
            // thread. The task captures the text and the flag but not the panel, which may be gone
            // before it ends.
            try {
                return renderFormulaImage(latex, kTypesetSize, cancel);
            } catch (const std::exception& error) {
                qWarning() << "[Screenshot] formula typeset threw:" << error.what();
            } catch (...) {
                qWarning() << "[Screenshot] formula typeset threw: unknown";
            }
            return QImage();
        },
        QImage()));
    // The text can be copied while the picture is pending; the finished handler updates the
    // buttons again.
    updateCopyButtons();
}

// Colours the first line white and later lines grey. The colours are stored as character formats
// in the document, so this has to run after the text is replaced.
void FormulaResultPanel::applyLatexColors()
{
    QTextDocument* document = m_latexEdit->document();
    if (!document) {
        qWarning() << "[Screenshot] formula latex color aborted: document is null";
        return;
    }
    QTextCursor cursor(document);
    // Groups the changes, so the document is not updated separately for each line.
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor blockCursor(block);
        // Keeping the anchor selects the whole line; the format is applied to that selection.
        blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(QColor(block.blockNumber() == 0 ? "#FFFFFF" : "#94A3B8"));
        // Merging changes the foreground alone and keeps the other properties of the text.
        blockCursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

// Sets the style and not the words: red without the dot while busy, grey with the dot otherwise.
// The caller supplies the text.
void FormulaResultPanel::setBusyRecognizing(bool busy)
{
    m_statusDot->setVisible(!busy);
    m_statusLabel->setStyleSheet(busy ? QStringLiteral("color:#DC2626;") : QStringLiteral("color:#64748B;"));
}

// Empties result, edit and preview before a call starts. Resetting the index with the result
// matters, since an old index could point into the hits of the next one.
void FormulaResultPanel::setRecognizing()
{
    m_result = FormulaResult();
    m_selectedIndex = -1;
    m_latexEdit->clear();
    m_latexEdit->setPlaceholderText(QString());
    m_statusLabel->setToolTip(QString());
    // Without this, a render of the former formula could still finish and fill the preview cleared
    // below.
    supersedeTypesetting();
    m_preview->setFormulaPixmap(QPixmap());
    setBusyRecognizing(true);
    m_statusLabel->setText(uiText("formulaOcr.recognizing"));
    m_noteLabel->clear();
    // Comes last, as it reads the edit and the preview; both are empty now, so the buttons go
    // grey.
    updateCopyButtons();
}

// Shows a failure that leaves no result, also for a null capture. An empty message stands for the
// standard text, which appears in the status line and as the placeholder of the cleared edit.
void FormulaResultPanel::setMissingResources(const QString& message)
{
    setBusyRecognizing(false);
    m_result = FormulaResult();
    m_selectedIndex = -1;
    const QString text = message.isEmpty() ? uiText("formulaOcr.missing") : message;
    showFailureStatus(m_statusDot, m_statusLabel, text);
    m_latexEdit->clear();
    m_latexEdit->setPlaceholderText(text);
    // Nothing was found: no outline, badge or numbered box over the picture.
    imageView()->setRegionHits({});
    imageView()->setTableOverlay(QRectF(), QString());
    imageView()->setOverlayInteractive(false);
    supersedeTypesetting();
    m_preview->setFormulaPixmap(QPixmap());
    m_noteLabel->clear();
    updateCopyButtons();
}

// Does nothing without hits, so a call from retranslate does not replace a progress or failure
// message with a count of zero.
void FormulaResultPanel::updateStatusText()
{
    if (m_result.hits.isEmpty())
        return;
    showResultStatus(m_statusDot, m_statusLabel);
    m_statusLabel->setText(uiText("formulaOcr.lineCount").arg(m_result.hits.size()));
}

// Text or picture alone is enough for both buttons; the copy menu then disables the formats that
// lack content. Call it after either one changes.
void FormulaResultPanel::updateCopyButtons()
{
    const bool content = !formulaText().isEmpty() || !m_preview->formulaPixmap().isNull();
    m_copyButton->setEnabled(content);
    m_exportButton->setEnabled(content);
}

void FormulaResultPanel::retranslate()
{
    setWindowTitle(uiText("formulaOcr.title"));
    retranslateTools();
    m_copyButton->setText(uiText("formulaOcr.copy"));
    m_exportButton->setText(uiText("formulaOcr.export"));
    m_latexTitle->setText(uiText("formulaOcr.latexTitle"));
    m_previewTitle->setText(uiText("formulaOcr.previewTitle"));
    updateStatusText();
}

QString FormulaResultPanel::statusText() const
{
    return m_statusLabel->text();
}

QString FormulaResultPanel::copyButtonText() const
{
    return m_copyButton->text();
}

// The edit is the source while it exists, trimmed; the stored joined LaTeX of all hits is the
// substitute without it.
QString FormulaResultPanel::formulaText() const
{
    return m_latexEdit ? m_latexEdit->toPlainText().trimmed() : m_result.latex;
}

QString FormulaResultPanel::formulaMarkdown() const
{
    const QString t = formulaText().trimmed();
    // The length test rejects $$ and $$$, where one run of dollars would serve as both opening and
    // closing delimiter. Four characters are the least that hold both.
    const bool dollars = t.startsWith(QLatin1String("$$")) && t.endsWith(QLatin1String("$$")) && t.size() > 3;
    const bool brackets = t.startsWith(QLatin1String("\\[")) && t.endsWith(QLatin1String("\\]")) && t.size() > 3;
    if (dollars || brackets)
        return t;
    // Puts the delimiters on lines of their own, so x^2 becomes three lines with x^2 in the
    // middle.
    return QStringLiteral("$$\n%1\n$$").arg(t);
}

QPixmap FormulaResultPanel::formulaImage() const
{
    return m_preview ? m_preview->formulaPixmap() : QPixmap();
}

// Renders afresh and blocks until TeX is done, unlike formulaImage, which returns what the preview
// holds at the moment.
QPixmap FormulaResultPanel::typesetPixmap() const
{
    return renderFormulaPixmap(formulaText(), kTypesetSize);
}

void FormulaResultPanel::showZoomMenu()
{
    QAbstractButton* badge = zoomBadgeButton();
    QMenu menu(badge);
    // Pairs each action with its percentage, so the chosen one can be looked up without parsing
    // its label.
    QList<QPair<QAction*, int>> entries;
    for (int percent : {25, 50, 75, 100, 150, 200, 400})
        entries.append({menu.addAction(QStringLiteral("%1%").arg(percent)), percent});
    // Null when the menu is dismissed; no entry matches then and the zoom stays.
    QAction* chosen = menu.exec(badge->mapToGlobal(QPoint(0, badge->height())));
    for (const auto& entry : entries)
        if (entry.first == chosen) {
            imageView()->setScalePercent(entry.second);
            updateZoomLabel();
        }
}

void FormulaResultPanel::showCopyFormatMenu()
{
    // These copies decide which entries are enabled. The copy methods read the content again,
    // because exec runs an event loop in which a render may finish.
    const QString text = formulaText();
    const QPixmap picture = formulaImage();
    if (text.isEmpty() && picture.isNull()) {
        qWarning() << "[Screenshot] formula copy menu aborted: no content";
        return;
    }
    QMenu menu(m_copyButton);
    QAction* latex = menu.addAction(uiText("formulaOcr.copyLatex"));
    QAction* markdown = menu.addAction(uiText("formulaOcr.copyMarkdown"));
    QAction* png = menu.addAction(uiText("formulaOcr.copyPng"));
    latex->setEnabled(!text.isEmpty());
    markdown->setEnabled(!text.isEmpty());
    png->setEnabled(!picture.isNull());
    QAction* chosen = menu.exec(m_copyButton->mapToGlobal(QPoint(0, m_copyButton->height())));
    if (chosen == latex)
        copyFormulaText();
    else if (chosen == markdown)
        copyFormulaMarkdown();
    else if (chosen == png)
        copyFormulaImage();
}

void FormulaResultPanel::copyFormulaText()
{
    const QString text = formulaText();
    // Checked here as well, since the preview's context menu offers the text even when there is
    // none.
    if (text.isEmpty()) {
        qWarning() << "[Screenshot] formula copy aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] formula copy aborted: clipboard is null";
        return;
    }
    clipboard->setText(text);
    showCopiedOn(m_copyButton, "formulaOcr.copy");
    emit textCopied();
}

void FormulaResultPanel::copyFormulaMarkdown()
{
    if (formulaText().isEmpty()) {
        qWarning() << "[Screenshot] formula markdown copy aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] formula markdown copy aborted: clipboard is null";
        return;
    }
    clipboard->setText(formulaMarkdown());
    showCopiedOn(m_copyButton, "formulaOcr.copy");
    emit textCopied();
}

void FormulaResultPanel::copyFormulaImage()
{
    const QPixmap picture = formulaImage();
    if (picture.isNull()) {
        qWarning() << "[Screenshot] formula copy image aborted: pixmap is null";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] formula copy image aborted: clipboard is null";
        return;
    }
    // Not deleted here: the clipboard takes ownership of the data.
    auto* mime = new QMimeData;
    mime->setImageData(picture.toImage());
    clipboard->setMimeData(mime);
    showCopiedOn(m_copyButton, "formulaOcr.copy");
    // The same signal announces a copied picture, so a receiver cannot conclude that the clipboard
    // holds text.
    emit textCopied();
}

void FormulaResultPanel::showCopiedOn(QPushButton* button, const char* key)
{
    if (!button) {
        qWarning() << "[Screenshot] formula copied status aborted: button is null";
        return;
    }
    // Hands over the normal label and the copied label together, both looked up now, in the
    // current language.
    m_copiedFeedback->show(button, uiText(key), uiText("ocr.copied"));
}

void FormulaResultPanel::exportFormula()
{
    if (formulaText().isEmpty() && formulaImage().isNull()) {
        qWarning() << "[Screenshot] formula export aborted: no content";
        return;
    }
    // The answer comes through a callback, by which time the panel may have been closed.
    const QPointer<FormulaResultPanel> guard(this);
    ScreenshotNonModal::pickSaveFile(this, uiText("formulaOcr.exportTitle"), QStringLiteral("formula.tex"),
                                     QStringLiteral("LaTeX (*.tex);;PNG (*.png)"), QString(),
                                     [guard](const QString& path, const QString& selectedFilter) {
                                         if (guard)
                                             guard->saveExportAs(path, selectedFilter);
                                     });
}

void FormulaResultPanel::saveExportAs(const QString& chosenPath, const QString& selectedFilter)
{
    // A name that already ends in one of the two formats keeps it; otherwise the filter decides.
    const QString png = QStringLiteral("png");
    const QString tex = QStringLiteral("tex");
    // The filter gives the default and a known ending overrides it: formula.PNG under the LaTeX
    // filter is still written as png, while a bare formula under the PNG filter becomes png too.
    QString suffix = selectedFilter.contains(QLatin1String("*.png"), Qt::CaseInsensitive) ? png : tex;
    for (const QString& known : {png, tex}) {
        if (chosenPath.endsWith(QLatin1Char('.') + known, Qt::CaseInsensitive))
            suffix = known;
    }
    writeChosen(chosenPath, suffix);
}

// Writes the LaTeX or the picture. The content is read from the panel when the writer asks for it,
// not when the file dialog was opened.
void FormulaResultPanel::writeChosen(const QString& chosenPath, const QString& suffix)
{
    const QPointer<FormulaResultPanel> guard(this);
    const bool image = suffix == QLatin1String("png");
    ExportFileWriter::saveChosen(
        this, chosenPath, suffix,
        [guard, image](const QString&) -> std::optional<QByteArray> {
            // An empty optional tells the writer that there is no content, either because the
            // panel is gone or because the preview holds no picture.
            if (!guard)
                return std::nullopt;
            // The TeX file is UTF-8 and ends with a line break.
            if (!image)
                return (guard->formulaText() + QLatin1Char('\n')).toUtf8();
            const QPixmap picture = guard->formulaImage();
            if (picture.isNull())
                return std::nullopt;
            return pngBytes(picture);
        },
        [guard](const QString&, const QString& error) {
            // Shown for the TeX file as well: a user who exported and got no file must learn of it.
            if (guard && !error.isEmpty())
                guard->m_statusLabel->setText(uiText("formulaOcr.saveFailed"));
        });
}

void FormulaResultPanel::saveFormulaImage()
{
    if (formulaImage().isNull()) {
        qWarning() << "[Screenshot] formula save aborted: pixmap is null";
        return;
    }
    const QPointer<FormulaResultPanel> guard(this);
    ScreenshotNonModal::pickSaveFile(this, uiText("formulaOcr.save"), QString(), QStringLiteral("PNG (*.png)"),
                                     QString(), [guard](const QString& path, const QString&) {
                                         // One format is offered, so the suffix is fixed and
                                         // saveExportAs with its filter choice is bypassed.
                                         if (guard)
                                             guard->writeChosen(path, QStringLiteral("png"));
                                     });
}
