// What the selection's tool bar does with the selected region: copy, save, quick save, pin,
// image edit, recording, long screenshot and the recognitions.
#include "SelectAreaRectItem.h"

#include "CaptureExportPaths.h"
#include "CaptureImageSaver.h"
#include "GraphicsScene.h"
#include "MainToolBar.h"
#include "OcrSessionController.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QClipboard>
#include <QDir>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

// Takes the effective capture pixmap, puts it on the clipboard and reports "copy" with an empty
// path. finishExport() comes last because it may end the capture session. A null pixmap returns
// before that, so the capture stays open.
void SelectAreaRectItem::handleMainToolBarCopy()
{
    setLongAutoScrollActive(false);
    const QPixmap pixmap = effectiveCapturePixmap();
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] copy aborted: capture pixmap is null";
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setPixmap(pixmap, QClipboard::Clipboard);
    if (GraphicsScene* s = graphicsScene())
        s->notifyScreenshotCompleted(QStringLiteral("copy"), QString());
    finishExport("[Screenshot] image edit copy kept window open");
}

// Splits the save in two: the pixmap is fixed here, while the notification and the closing wait in
// the callback until a path is known. A null pixmap opens no dialog.
void SelectAreaRectItem::handleMainToolBarSave()
{
    setLongAutoScrollActive(false);
    const QPixmap pixmap = effectiveCapturePixmap();
    if (pixmap.isNull())
        return;
    // The dialog may outlive the overlay: the answer counts only while this selection's tool
    // bar still exists.
    const QPointer<MainToolBar> bar(m_ownMainToolBar);
    CaptureImageSaver::pickAndSave(
        nullptr, pixmap, [bar] { return !bar.isNull(); },
        [this, bar](const QString& path) {
            // The lambda holds a raw this, so the bar's survival has to be checked before any
            // member is used.
            if (!bar)
                return;
            if (GraphicsScene* s = graphicsScene())
                s->notifyScreenshotCompleted(QStringLiteral("save"), path);
            finishExport("[Screenshot] image edit save kept window open");
        });
}

// Copies first and writes the file second, so a failed write leaves the copy in place. Both
// outcomes reach finishExport(), but only a written file is reported to the scene, and it is
// reported as "save".
void SelectAreaRectItem::copyAndSaveToScreenshotDirectory()
{
    const QPixmap pixmap = effectiveCapturePixmap();
    if (pixmap.isNull())
        return;
    // Refused, the capture stays open for another try.
    if (!ScreenshotNonModal::roomForFileWork(nullptr))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setPixmap(pixmap, QClipboard::Clipboard);
    QString unusableFolder;
    const QString folder = CaptureExportPaths::resolveScreenshotDirectory(true, &unusableFolder);
    QString saved;
    QString error;
    // Holds the location that the failure warning shows: the folder alone until a file name has
    // been chosen, the full path after that.
    QString path = folder;
    // The empty test is needed besides exists(), because a QDir made from an empty string means
    // the working directory, which normally exists.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        qWarning() << "[Screenshot] failed to create screenshot directory" << QDir(folder).absolutePath();
        error = ScreenshotLanguage::trSettings("export.folderMissing");
    } else {
        // A second quick save within the same second gets its own name instead of replacing the first.
        const QString name = CaptureImageSaver::proposedFileName(QStringLiteral("png"));
        path = QDir(folder).filePath(name);
        // An empty result means failure with the reason in error, so the saved.isEmpty() test
        // below covers this branch and the missing folder alike.
        saved = CaptureImageSaver::writeNewImage(pixmap, folder, name, &error);
        if (!saved.isEmpty())
            qDebug() << "[Screenshot] saved screenshot" << saved;
        else
            qWarning() << "[Screenshot] failed to save screenshot" << path << error;
    }
    if (saved.isEmpty()) {
        // The copy did happen; the user must still learn that no file was written, and why.
        ScreenshotNonModal::showWarning(nullptr, ScreenshotLanguage::trSettings("save.failedTitle"),
                                        ScreenshotLanguage::trSettings("save.quickFailedText")
                                            .arg(QDir::toNativeSeparators(path), error));
    } else if (GraphicsScene* s = graphicsScene()) {
        s->notifyScreenshotCompleted(QStringLiteral("save"), saved, unusableFolder);
    }
    finishExport("[Screenshot] image edit copy-and-save kept window open");
}

// Last step of copy, save and quick save. The text is logged only when the window stays; otherwise
// the capture session is asked to end.
void SelectAreaRectItem::finishExport(const char* keptOpenLog)
{
    // The image-editing window stays open after an export; the overlay ends with it.
    if (m_imageEditPresentation) {
        qDebug() << keptOpenLog;
        return;
    }
    closeCaptureOverlay();
}

// A left double click inside the selection is a quick save. Other buttons and positions go on to
// the base class. event->pos() and rect() are both in item coordinates, so no mapping is needed.
void SelectAreaRectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().normalized().contains(event->pos())) {
        event->accept();
        copyAndSaveToScreenshotDirectory();
        return;
    }
    QGraphicsRectItem::mouseDoubleClickEvent(event);
}

// Shows the capture in a pin window and then ends the session, without the image-edit exception
// that finishExport() makes. The window is presented first, while the capture is still open.
void SelectAreaRectItem::handleMainToolBarPin()
{
    GraphicsScene* s = graphicsScene();
    if (!s) {
        qWarning() << "[Screenshot] pin aborted: scene is null";
        return;
    }
    QPixmap pixmap = effectiveCapturePixmap();
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] pin aborted: capture pixmap is null";
        return;
    }
    const QRect area = selectedGlobalRect();
    // screenAt() gives null when the centre lies in a gap between screens, hence the primary
    // screen as a substitute.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // This changes the logical size and not the pixels: 600 pixels at a ratio of 2.0 are shown 300
    // units wide. Without a screen, the ratio is 1.0.
    pixmap.setDevicePixelRatio(screen ? std::max<qreal>(1.0, screen->devicePixelRatio()) : 1.0);
    s->presentPinWindow(pixmap, area);
    s->requestEndCaptureSession();
}

void SelectAreaRectItem::handleMainToolBarImageEdit()
{
    GraphicsScene* s = graphicsScene();
    if (!s) {
        qWarning() << "[Screenshot] image edit aborted: scene is null";
        return;
    }
    s->presentImageEditWindow();
}

void SelectAreaRectItem::handleMainToolBarRecord(bool checked)
{
    publishRecorderRequest(checked);
}

// Turns the Record button's state into a scene request. A start needs a non-empty area as well as
// a scene; a stop needs only the scene, so it works whatever the selection looks like.
void SelectAreaRectItem::publishRecorderRequest(bool startRecording)
{
    qDebug() << "[Screenshot] publishRecorderRequest" << "startRecording=" << startRecording
             << "itemVisible=" << isVisible() << "rect=" << rect();
    GraphicsScene* s = graphicsScene();
    if (startRecording) {
        const QRect area = selectedGlobalRect();
        // QRect's right edge is left + width - 1. Left 100 with width 0 gives right 99 and is
        // refused, while width 1 gives 100 and passes.
        if (area.left() > area.right() || area.top() > area.bottom()) {
            qWarning() << "[Screenshot] recorder start ignored: selection rect is empty";
            return;
        }
        if (!s) {
            qWarning() << "[Screenshot] recorder start aborted: graphics scene is null";
            return;
        }
        qDebug() << "[Screenshot] recorder start requested: delegate to scene bridge" << "globalRect=" << area;
        s->requestRecorderStartFromSelection(area);
        return;
    }
    if (!s) {
        qWarning() << "[Screenshot] recorder stop aborted: graphics scene is null";
        return;
    }
    s->requestRecorderStop();
}

// This and the three handlers below forward straight to m_ocrController, which therefore has to
// exist before a recognition button can be used.
void SelectAreaRectItem::handleMainToolBarOcr()
{
    m_ocrController->handleOcrRequested();
}

void SelectAreaRectItem::handleMainToolBarTableOcr()
{
    m_ocrController->handleTableOcrRequested();
}

void SelectAreaRectItem::handleMainToolBarFormulaOcr()
{
    m_ocrController->handleFormulaOcrRequested();
}

void SelectAreaRectItem::handleMainToolBarBarcodeOcr()
{
    m_ocrController->handleBarcodeOcrRequested();
}
