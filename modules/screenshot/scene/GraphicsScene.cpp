#include "GraphicsScene.h"

GraphicsScene::GraphicsScene(AppEventBus*, ScreenDetectServiceInterface*, QObject* parent)
    : QGraphicsScene(parent)
{
}

GraphicsScene::~GraphicsScene() = default;

void GraphicsScene::setSessionEndHandler(std::function<void()> handler) { m_sessionEndHandler = std::move(handler); }
void GraphicsScene::setCurrentCaptureSource(const QString& source) { m_captureSource = source.trimmed(); }
QString GraphicsScene::currentCaptureSource() const { return m_captureSource; }
QRect GraphicsScene::captureDesktop() { return {}; }
void GraphicsScene::finishCaptureViewSetup() {}
void GraphicsScene::requestEndCaptureSession() {}
void GraphicsScene::prepareForSessionDestroy() { m_sessionEndHandler = nullptr; }
void GraphicsScene::detachFromCaptureOverlay() { m_sessionEndHandler = nullptr; }
void GraphicsScene::applyPresetSelectionRect(const QRectF&, bool) {}
void GraphicsScene::handleEvent(const Event&) {}
