/*
 * Shows a captured pixmap in a frameless window that stays on top and can be dragged, copied,
 * saved, turned, mirrored or passed on for recognition through signals. Window size, painting and
 * OCR all derive from m_pinnedPixmap, which is replaced only in startWithCapture and
 * applyTransformedPixmap; both then resize the window. Switching on text selection starts OCR in
 * the background, and onOcrFinished stores the lines found. Painting, hit testing and the rubber
 * band place those lines through mappedLineBox. In that mode a left drag selects lines and copies
 * them on release instead of moving the window.
 */
#include "PinImageWindow.h"

#include "CaptureImageSaver.h"

#include "CaptureExportPaths.h"
#include "OcrEngine.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotToolSettings.h"
#include "ScreenshotTranslucency.h"

#include <SelectAreaLongStitchConfig.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTransform>
#include <platform/WorkThread.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kShadowRings = 16;
const QColor kActiveFrameColor(31, 98, 237);
const QColor kLineBoxColor(61, 142, 255);
const QColor kRubberBandColor(37, 99, 235);

// Not tr(): inside the class that name is QObject::tr, which knows none of our keys.
QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

} // namespace

// The window deletes itself when closed, so code that keeps a pointer to it needs a QPointer or
// must forget it on close.
PinImageWindow::PinImageWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("pinImageWindow"));
    m_translucent = screenshotTranslucencyAvailable();
    // Every size and position in this class includes this margin, so it has to be settled before
    // the first window size is computed.
    m_margin = m_translucent ? kShadowMargin : kOpaqueFrameMargin;
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    setAttribute(Qt::WA_DeleteOnClose);
    // Move events must arrive without a pressed button too, otherwise the line under the pointer
    // could not be highlighted.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(uiText("pin.title"));
    ScreenshotNonModal::ignoreEscapeToClose(this);

    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &PinImageWindow::copyForKeySequence);
}

// Only the top left corner of globalRect is used; the size comes from the pixmap. The window is
// placed one margin further up and left so that the image itself lands on the captured spot: with
// a margin of 10 and a region at (300, 200), the window goes to (290, 190). A null pixmap leaves a
// small empty window where it is.
void PinImageWindow::startWithCapture(const QPixmap& pixmap, const QRect& globalRect)
{
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] pin start aborted: pixmap is null";
        m_pinnedPixmap = QPixmap();
        setFixedSize(windowSizeForPixmap());
        return;
    }
    m_pinnedPixmap = pixmap;
    if (m_pinnedPixmap.devicePixelRatio() <= 0)
        m_pinnedPixmap.setDevicePixelRatio(1);
    setFixedSize(windowSizeForPixmap());
    // Lines found in the previous image do not fit the new one, so they are dropped and the
    // recognition starts over.
    if (m_textSelectable) {
        clearOcrOverlay();
        startOcrOverlay();
    }

    if (globalRect.isValid()) {
        move(globalRect.left() - m_margin, globalRect.top() - m_margin);
        return;
    }
    // Without a valid rectangle the window is centred in the primary screen's available area,
    // which leaves out task bars and docks.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning() << "[Screenshot] pin place skipped: no screen and empty globalRect";
        return;
    }
    const QRect area = screen->availableGeometry();
    move((area.left() + area.right()) / 2 - width() / 2, (area.top() + area.bottom()) / 2 - height() / 2);
}

// Size in device-independent pixels: 300 x 201 pixels at a ratio of 1.5 give 200 x 134. Ratios
// below 1 count as 1, each side is at least 1, and a null pixmap yields 8 x 8 so the window never
// has an empty image area.
QSize PinImageWindow::logicalPixmapSize() const
{
    if (m_pinnedPixmap.isNull())
        return QSize(8, 8);
    const qreal ratio = std::max<qreal>(m_pinnedPixmap.devicePixelRatio(), 1.0);
    return QSize(std::max(1, qRound(m_pinnedPixmap.width() / ratio)),
                 std::max(1, qRound(m_pinnedPixmap.height() / ratio)));
}

QSize PinImageWindow::windowSizeForPixmap() const
{
    return logicalPixmapSize() + QSize(2 * m_margin, 2 * m_margin);
}

// Has to agree with windowSizeForPixmap and mappedLineBox, which use the same margin; otherwise
// the line boxes would sit beside their text.
QRect PinImageWindow::imageRect() const
{
    return QRect(QPoint(m_margin, m_margin), logicalPixmapSize());
}

void PinImageWindow::copyImage()
{
    if (m_pinnedPixmap.isNull()) {
        qWarning() << "[Screenshot] pin copy aborted: pixmap is null";
        return;
    }
    QGuiApplication::clipboard()->setPixmap(m_pinnedPixmap, QClipboard::Clipboard);
}

// Selected text takes precedence over the image, but only while text selection is on and at least
// one line is selected.
void PinImageWindow::copyForKeySequence()
{
    if (m_textSelectable && !m_selectedLines.isEmpty())
        copySelectedText();
    else
        copyImage();
}

void PinImageWindow::saveImageAs()
{
    if (m_pinnedPixmap.isNull()) {
        qWarning() << "[Screenshot] pin save aborted: pixmap is null";
        return;
    }
    CaptureImageSaver::pickAndSave(this, m_pinnedPixmap, {}, {});
}

// A quarter turn only moves whole pixels, so the fast transformation loses nothing and the image
// stays sharp after repeated turns. A null pixmap gives a null result, which
// applyTransformedPixmap refuses.
void PinImageWindow::rotateClockwise()
{
    applyTransformedPixmap(m_pinnedPixmap.transformed(QTransform().rotate(90), Qt::FastTransformation));
}

void PinImageWindow::rotateCounterClockwise()
{
    applyTransformedPixmap(m_pinnedPixmap.transformed(QTransform().rotate(-90), Qt::FastTransformation));
}

// The mirroring is done on a QImage and converted back; the first flag swaps left and right, the
// second top and bottom.
void PinImageWindow::flipHorizontal()
{
    applyTransformedPixmap(QPixmap::fromImage(m_pinnedPixmap.toImage().mirrored(true, false)));
}

void PinImageWindow::flipVertical()
{
    applyTransformedPixmap(QPixmap::fromImage(m_pinnedPixmap.toImage().mirrored(false, true)));
}

// Common end of all turns and flips: it swaps the pixmap, resizes the window, keeps it in place
// and renews the OCR lines.
void PinImageWindow::applyTransformedPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] pin transform aborted: pixmap is null";
        return;
    }
    const QPoint oldPos = pos();
    const QSize oldSize = size();
    // Read before the pixmap is replaced and then put on the new one. Without it, a 400 x 200
    // image at ratio 2 could go from 200 x 100 on screen to its full pixel size.
    const qreal ratio = std::max<qreal>(m_pinnedPixmap.devicePixelRatio(), 1.0);
    m_pinnedPixmap = pixmap;
    m_pinnedPixmap.setDevicePixelRatio(ratio);
    setFixedSize(windowSizeForPixmap());
    // Half the size change, truncated toward zero: turning back restores the exact place, where
    // re-deriving an integer centre each time would creep a pixel per turn.
    const QSize delta = oldSize - size();
    // Example at ratio 1: turning 301 x 200 gives a delta of (101, -101), so the window moves by
    // (50, -50); turning back gives (-101, 101) and moves it by (-50, 50). The margins cancel out
    // in the difference.
    move(oldPos.x() + delta.width() / 2, oldPos.y() + delta.height() / 2);

    // The old boxes describe the image before the change. They are cleared in either mode, but
    // recognition runs again only while text selection is on.
    clearOcrOverlay();
    if (m_textSelectable)
        startOcrOverlay();
    update();
}

// Builds a fresh menu on each call, so the check mark reflects the current mode, including when a
// failed OCR run has switched it off. The caller owns the menu if it passes no parent. The entries
// reach the window through a QPointer and do nothing once it is gone.
QMenu* PinImageWindow::buildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QPointer<PinImageWindow> self(this);
    const auto addEntry = [menu, self](QMenu* into, const char* key, const std::function<void(PinImageWindow*)>& run) {
        QAction* action = into->addAction(uiText(key));
        connect(action, &QAction::triggered, menu, [self, run] {
            if (self)
                run(self.data());
        });
    };

    addEntry(menu, "pin.copy", &PinImageWindow::copyImage);
    addEntry(menu, "pin.saveAs", &PinImageWindow::saveImageAs);
    menu->addSeparator();

    QAction* selectable = menu->addAction(uiText("pin.textSelectable"));
    selectable->setCheckable(true);
    selectable->setChecked(m_textSelectable);
    // triggered fires on the user's choice only, not on setChecked, so preparing the check mark
    // can never start an OCR run.
    connect(selectable, &QAction::triggered, menu, [self](bool checked) {
        if (self)
            self->setTextSelectable(checked);
    });

    // Wraps a pointer to one of the recognition signals, so that the four entries share the checks
    // in requestRecognition.
    const auto recognise = [](void (PinImageWindow::*signal)(const QPixmap&)) {
        return [signal](PinImageWindow* window) { window->requestRecognition(signal); };
    };
    QMenu* recognize = menu->addMenu(uiText("pin.recognize"));
    addEntry(recognize, "ocr.title", recognise(&PinImageWindow::ocrRequested));
    addEntry(recognize, "tableOcr.title", recognise(&PinImageWindow::tableOcrRequested));
    addEntry(recognize, "barcodeOcr.title", recognise(&PinImageWindow::barcodeOcrRequested));
    addEntry(recognize, "formulaOcr.title", recognise(&PinImageWindow::formulaOcrRequested));

    QMenu* process = menu->addMenu(uiText("pin.process"));
    addEntry(process, "pin.rotateCcw", &PinImageWindow::rotateCounterClockwise);
    addEntry(process, "pin.rotateCw", &PinImageWindow::rotateClockwise);
    addEntry(process, "pin.flipH", &PinImageWindow::flipHorizontal);
    addEntry(process, "pin.flipV", &PinImageWindow::flipVertical);
    menu->addSeparator();

    addEntry(menu, "pin.close", [](PinImageWindow* window) { window->close(); });
    return menu;
}

// Collects the texts depth first: the title of a submenu comes right before the texts of its own
// entries. The menu is built only for this and is destroyed on return.
QStringList PinImageWindow::contextMenuActionTexts()
{
    QStringList texts;
    const std::unique_ptr<QMenu> menu(buildContextMenu(nullptr));
    // The lambda calls itself through the reference to walk, which is why it needs a declared
    // std::function type instead of auto.
    const std::function<void(const QMenu*)> walk = [&texts, &walk](const QMenu* level) {
        for (QAction* action : level->actions()) {
            if (!action || action->isSeparator()) {
                qWarning() << "[Screenshot] pin context menu texts: skipped null action or separator";
                continue;
            }
            if (!action->text().isEmpty())
                texts << action->text();
            if (const QMenu* submenu = action->menu())
                walk(submenu);
        }
    };
    walk(menu.get());
    return texts;
}

void PinImageWindow::requestRecognition(void (PinImageWindow::*signal)(const QPixmap&))
{
    if (m_pinnedPixmap.isNull()) {
        qWarning() << "[Screenshot] pin recognition aborted: pixmap is null";
        return;
    }
    if (!signal) {
        qWarning() << "[Screenshot] pin recognition aborted: signal is null";
        return;
    }
    // Receivers get the pixmap as it is pinned now, with earlier turns and flips applied.
    emit(this->*signal)(m_pinnedPixmap);
}

// A left press starts either a text selection or a window drag, depending on the mode, so the
// window cannot be dragged while text selection is on.
void PinImageWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    raise();
    activateWindow();
    if (m_textSelectable) {
        const QPoint p = event->position().toPoint();
        const int hit = hitTestLine(p);
        m_rubberBandOrigin = p;
        m_rubberBand = QRect(p, QSize(1, 1));
        m_selecting = true;
        m_dragging = false;
        // Each press starts a new selection: a click on a line selects just that line, a click
        // beside the lines clears everything.
        m_selectedLines.clear();
        if (hit >= 0)
            m_selectedLines.append(hit);
        update();
        event->accept();
        return;
    }
    m_dragging = true;
    // Remembers where the window was grabbed, relative to its corner. With the window at (290,
    // 190) and a press at (400, 250), the offset is (110, 60); moving the pointer to (410, 260)
    // puts the window at (300, 200).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void PinImageWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tests m_selecting and not the mode, because clearOcrOverlay can end a selection while the
    // button is still held down; such a release copies nothing.
    if (m_selecting) {
        m_selecting = false;
        m_rubberBand = QRect();
        if (!m_selectedLines.isEmpty())
            copySelectedText();
        update();
        event->accept();
        return;
    }
    m_dragging = false;
    event->accept();
}

void PinImageWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_textSelectable) {
        const QPoint p = event->position().toPoint();
        if (m_selecting) {
            // Normalizing lets the user drag in any direction from the starting point.
            m_rubberBand = QRect(m_rubberBandOrigin, p).normalized();
            updateSelectedLinesFromRubberBand();
            update();
            event->accept();
            return;
        }
        const int hovered = hitTestLine(p);
        // Repaints only when the pointer enters or leaves a line, not on every mouse move.
        if (hovered != m_hoveredLine) {
            m_hoveredLine = hovered;
            update();
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PinImageWindow::keyPressEvent(QKeyEvent* event)
{
    // Covers copy keys that arrive as an ordinary key press. A press taken by the shortcut from
    // the constructor is not delivered here as well.
    if (event->matches(QKeySequence::Copy)) {
        copyForKeySequence();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Paints from back to front: shadow or plain white, image and frame, then the text boxes. Without
// translucency the margin cannot show the desktop, so the whole window is filled first.
void PinImageWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize logical = logicalPixmapSize();
    if (m_translucent)
        paintShadow(painter, logical);
    else
        painter.fillRect(rect(), QColor(255, 255, 255));

    // Both frames lie just outside the image, so every pinned pixel stays visible: the inactive
    // one is the 1-pixel ring around it, the active one the 2-pixel ring.
    const QRectF image(m_margin, m_margin, logical.width(), logical.height());
    painter.setBrush(Qt::NoBrush);
    const bool active = isActiveWindow();
    if (!active) {
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
        // A pen of width 1 is centred on its line, so an offset of 0.5 covers exactly the pixel
        // from 0 to 1 outside the image edge.
        painter.drawRect(image.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    if (!m_pinnedPixmap.isNull())
        painter.drawPixmap(imageRect(), m_pinnedPixmap);
    if (active) {
        painter.setPen(QPen(kActiveFrameColor, 2));
        // With a width of 2 and an offset of 1, the pen covers 0 to 2 pixels outside the edge, so
        // the margin must be at least 2 for the frame to be fully visible.
        painter.drawRect(image.adjusted(-1, -1, 1, 1));
    }
    if (m_textSelectable)
        paintTextOverlay(painter);
}

void PinImageWindow::paintShadow(QPainter& painter, const QSize& logical) const
{
    // Outermost ring first; each ring one pixel lower than it is wide, so the shadow falls
    // slightly downward, and the rings darken toward the image.
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < kShadowRings; ++k) {
        // With 16 rings the alpha runs from 4, the lower bound (22 * 1 / 16 is only 1), over 11 at
        // k = 7 to 22 at k = 15. The rings are filled shapes lying on top of each other, so their
        // darkness also adds up inward.
        painter.setBrush(QColor(0, 0, 0, std::max(4, 22 * (k + 1) / kShadowRings)));
        painter.drawRoundedRect(QRectF(k, k + 1, logical.width() + 2 * m_margin - 2 * k,
                                       logical.height() + 2 * m_margin + 1 - 2 * k),
                                3, 3);
    }
}

void PinImageWindow::paintTextOverlay(QPainter& painter) const
{
    for (int i = 0; i < m_ocrLines.size(); ++i) {
        const bool selected = m_selectedLines.contains(i);
        const bool hovered = i == m_hoveredLine;
        QColor fill = kLineBoxColor;
        // A selected line keeps its stronger fill even while the pointer is over it.
        fill.setAlpha(selected ? 90 : hovered ? 70 : 40);
        painter.setPen(QPen(kLineBoxColor, selected || hovered ? 2 : 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(mappedLineBox(m_ocrLines.at(i)), 2, 2);
    }
    if (m_selecting && !m_rubberBand.isNull()) {
        QColor fill = kRubberBandColor;
        fill.setAlpha(40);
        painter.setPen(QPen(kRubberBandColor, 1, Qt::DashLine));
        painter.setBrush(fill);
        painter.drawRect(m_rubberBand.normalized());
    }
}

// The menu gets no parent: as a child it could be deleted together with the window while the
// unique_ptr still holds it.
void PinImageWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu may close this window; nothing here touches the window after exec returns.
    const std::unique_ptr<QMenu> menu(buildContextMenu(nullptr));
    menu->exec(event->globalPos());
    event->accept();
}

void PinImageWindow::changeEvent(QEvent* event)
{
    // The frame depends on isActiveWindow, so it has to be redrawn when the window gains or loses
    // activation.
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

// Switching off does not stop an OCR run in progress; onOcrFinished sees the cleared flag and
// discards its result.
void PinImageWindow::setTextSelectable(bool on)
{
    m_textSelectable = on;
    if (on) {
        startOcrOverlay();
    } else {
        clearOcrOverlay();
        unsetCursor();
    }
    update();
}

void PinImageWindow::startOcrOverlay()
{
    if (m_pinnedPixmap.isNull()) {
        qWarning() << "[Screenshot] pin OCR aborted: pixmap is null";
        return;
    }
    // One watcher serves all runs and is created on first use. As a child of the window it goes
    // away with it, so no result is delivered to a closed pin.
    if (!m_ocrWatcher) {
        m_ocrWatcher = new QFutureWatcher<OcrResult>(this);
        connect(m_ocrWatcher, &QFutureWatcher<OcrResult>::finished, this, &PinImageWindow::onOcrFinished);
    }
    // Converted here on the GUI thread, because a QPixmap must not be used in a worker thread
    // while a QImage may be.
    const QImage image = m_pinnedPixmap.toImage();
    setCursor(Qt::WaitCursor);
    // An earlier task still running is left alone; the watcher drops its result.
    OcrResult refused;
    // Marked ready so that onOcrFinished does not take this value for missing OCR resources; it is
    // told apart there by its error text.
    refused.ready = true;
    refused.error = uiText("recognition.noThread");
    // The task captures only the image, not the window, so the window may be closed while
    // recognition is still running.
    m_ocrWatcher->setFuture(
        WorkThread::run<OcrResult>([image] { return OcrEngine::instance()->recognize(image); }, refused));
}

// Also handles runs whose outcome is no longer wanted. On missing resources or a thread that could
// not start, it reports the problem and switches text selection off again, so the next context
// menu shows the entry unchecked.
void PinImageWindow::onOcrFinished()
{
    unsetCursor();
    if (!m_textSelectable) {
        clearOcrOverlay();
        return;
    }
    const OcrResult result = m_ocrWatcher->result();
    if (!result.ready) {
        qWarning() << "[Screenshot] pin OCR resources missing";
        ScreenshotNonModal::showInformation(this, uiText("pin.title"), uiText("ocr.missing"));
        m_textSelectable = false;
        clearOcrOverlay();
        return;
    }
    if (result.lines.isEmpty() && result.error == uiText("recognition.noThread")) {
        ScreenshotNonModal::showWarning(this, uiText("recognition.startFailedTitle"), result.error);
        m_textSelectable = false;
        clearOcrOverlay();
        return;
    }
    // The engine's reading order, pane by pane: sorted again without the panes, windows side
    // by side would read row across row.
    m_ocrLines = result.lines;
    // Selection and hover are indices into m_ocrLines, so they lose their meaning whenever that
    // list is replaced.
    m_selectedLines.clear();
    m_hoveredLine = -1;
    update();
}

// Resets the lines together with everything that refers to them, and ends a rubber band in
// progress. The mode flag and a running recognition are left as they are.
void PinImageWindow::clearOcrOverlay()
{
    m_ocrLines.clear();
    m_selectedLines.clear();
    m_hoveredLine = -1;
    m_selecting = false;
    m_rubberBand = QRect();
    update();
}

// Converts a box from image pixels to window coordinates. For 400 x 200 pixels at ratio 2, the
// logical size is 200 x 100 and both factors are 0.5; with a margin of 10, a box at (40, 20) sized
// 100 x 30 becomes (30, 20) sized 50 x 15. Dividing by the rounded size, not the ratio, keeps the
// boxes aligned with the image as painted.
QRectF PinImageWindow::mappedLineBox(const OcrLine& line) const
{
    if (m_pinnedPixmap.isNull() || m_pinnedPixmap.width() <= 0 || m_pinnedPixmap.height() <= 0)
        return QRectF();
    const QSize logical = logicalPixmapSize();
    const qreal sx = qreal(logical.width()) / m_pinnedPixmap.width();
    const qreal sy = qreal(logical.height()) / m_pinnedPixmap.height();
    const QRectF& box = line.box;
    return QRectF(m_margin + box.x() * sx, m_margin + box.y() * sy, box.width() * sx,
                  box.height() * sy);
}

// Where boxes overlap, the first line in reading order wins; -1 means that no line was hit.
int PinImageWindow::hitTestLine(const QPoint& point) const
{
    for (int i = 0; i < m_ocrLines.size(); ++i) {
        if (mappedLineBox(m_ocrLines.at(i)).contains(QPointF(point)))
            return i;
    }
    return -1;
}

void PinImageWindow::updateSelectedLinesFromRubberBand()
{
    // Built anew on every move, so a line that the shrinking band has left is deselected again. A
    // line counts as soon as the band overlaps part of its box.
    m_selectedLines.clear();
    const QRect band = m_rubberBand.normalized();
    const QRectF area(band.left(), band.top(), band.width(), band.height());
    for (int i = 0; i < m_ocrLines.size(); ++i) {
        if (mappedLineBox(m_ocrLines.at(i)).intersects(area))
            m_selectedLines.append(i);
    }
}

QString PinImageWindow::selectedOverlayText() const
{
    QList<int> indices = m_selectedLines;
    // Sorted indices follow the reading order of m_ocrLines, whatever order the lines were
    // selected in. A copy is sorted, so the selection itself stays untouched.
    std::sort(indices.begin(), indices.end());
    QList<OcrLine> lines;
    for (int index : indices) {
        if (index >= 0 && index < m_ocrLines.size())
            lines.append(m_ocrLines.at(index));
    }
    return joinOcrLines(lines);
}

void PinImageWindow::copySelectedText()
{
    const QString text = selectedOverlayText();
    // With no text to copy, the clipboard keeps its previous content.
    if (text.isEmpty()) {
        qWarning() << "[Screenshot] pin copy selected text skipped: empty";
        return;
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
