#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class GraphicsScene;
class GraphicsView;
class MainToolBar;
class QLabel;
class QToolBar;

// A capture taken over from the overlay: the selected region as a canvas that can be zoomed,
// rotated, panned and annotated further, with the capture tool bar on top and a status bar.
// Once it has adopted its scene it owns it, so later captures run on scenes of their own.
class ImageEditWindow : public QMainWindow
{
    Q_OBJECT

public:
    ImageEditWindow(GraphicsScene* scene, QWidget* parent = nullptr);
    ~ImageEditWindow() override;

    void adoptOwnedScene(GraphicsScene* scene);
    void releaseOwnedScene(bool deferDelete);
    void prepareForSessionDestroy();
    void detachCanvasFromScene();

    void refreshStatusBar();
    void fitCanvasToSelection();
    void relayoutSubToolBar();
    void layoutSubBarOverlay();
    void centerOnCurrentScreen();

    GraphicsScene* scene() const;
    bool ownsScene() const { return m_ownedScene != nullptr; }
    GraphicsView* canvasView() const { return m_canvasView; }
    MainToolBar* mainToolBar() const { return m_mainToolBar; }
    QWidget* subBarHost() const { return m_subBarHost; }
    QLabel* statusLabel() const { return m_statusLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupStatusBar();
    void bindToolBar();

    QPointer<GraphicsScene> m_scene;
    std::unique_ptr<GraphicsScene> m_ownedScene;
    QToolBar* m_toolBarContainer = nullptr;
    MainToolBar* m_mainToolBar = nullptr;
    QWidget* m_canvasHost = nullptr;
    QWidget* m_subBarHost = nullptr;
    GraphicsView* m_canvasView = nullptr;
    QLabel* m_statusLabel = nullptr;
    bool m_ending = false;
    bool m_firstShown = false;
};
