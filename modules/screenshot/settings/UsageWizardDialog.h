/*
 * Declares a QDialog that keeps its pages in a QStackedWidget and tracks the current one in
 * m_pageIndex, which currentPage() returns. The shortcut texts sit in m_shortcuts and are handed
 * out by reference. The event overrides let the dialog react to its own window events and to those
 * of the objects it watches.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>

// Forward declarations are enough because the header uses these classes only as pointers; a member
// held by value would need the full include.
class QLabel;
class QPushButton;
class QStackedWidget;

// A four-page guide to the tray icon, the global shortcuts, annotation and recording. Asking it
// to show itself (showModal) only logs that it is disabled; the dialog is complete for the day
// it is switched on.
class UsageWizardDialog : public QDialog
{
    Q_OBJECT
public:
    struct ShortcutDisplay
    {
        QString screenshot;
        QString customScreenshot;
    };

    static void showModal(QWidget* parent);

    explicit UsageWizardDialog(QWidget* parent = nullptr);
    ~UsageWizardDialog() override;

    void goToPage(int index);
    int currentPage() const { return m_pageIndex; }
    void finishWizard();
    // The reference points into the dialog, so it must not be kept beyond the dialog's life.
    const ShortcutDisplay& shortcutDisplay() const { return m_shortcuts; }

    static QList<QString> splitShortcutKeys(const QString& text);
    static QPixmap renderSvgIcon(const QString& path, const QSize& size, const QColor& colour);
    static QString defaultShortcutForAction(const QString& actionKey);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    QWidget* createCenteredIconHeader(const QString& iconPath, const char* textKey);
    QWidget* createInlineIconHeader(const QString& iconPath, const char* textKey);
    QWidget* createNumberedItem(int number, const QString& text, bool stepCard);
    // keysHost is a reference to a pointer, so a second widget can be handed back beside the
    // returned card.
    QWidget* createShortcutCard(const QString& title, QWidget*& keysHost);
    QWidget* createInfoTip(const QString& text, const QString& iconPath);
    QWidget* createToolGrid();
    QWidget* createToolItem(const QString& iconPath, const QString& label);
    QWidget* createShortcutHint(const QList<QString>& keys, const QString& text);
    void alignShortcutHints();
    QWidget* createKeyChipRow(const QList<QString>& keys);
    void loadShortcutDisplay();
    void refreshPageContent();
    void updateNavButtons();
    void updateCloseButton();
    void installBlankAreaDragFilters();
    bool handleWindowDragMouseEvent(QObject* watched, QEvent* event);
    void endWindowDrag();

    ShortcutDisplay m_shortcuts;
    // The child pointers start null, so an event override that runs before they are assigned must
    // test them.
    QStackedWidget* m_pages = nullptr;
    QWidget* m_headerBar = nullptr;
    QLabel* m_stepIndicator = nullptr;
    QLabel* m_pageTitle = nullptr;
    QWidget* m_screenshotKeysHost = nullptr;
    QWidget* m_customKeysHost = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_skipButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    int m_pageIndex = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_forcingSize = false;
};
