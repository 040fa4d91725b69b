#pragma once

#include "StateMachine.h"

#include <QColor>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QSizeF>
#include <QTextCharFormat>

class QGraphicsProxyWidget;
class QInputMethodEvent;
class QTextEdit;

// The text annotation: one block of plain text in one style. It is edited in an embedded
// QTextEdit that covers it; when editing ends the text is copied into the item.
class TextItem : public QGraphicsTextItem
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 6 };

    TextItem(QPointF pos, QGraphicsItem* parent = nullptr);
    TextItem(QPointF pos, const QString& text, QGraphicsItem* parent = nullptr);
    ~TextItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // bold true draws weight 700.
    void applyTextStyle(bool bold, bool highlight, const QString& family, int size, const QColor& colour);
    bool isBold() const { return bold; }
    bool isHighlighted() const { return highlighted; }
    QString fontFamily() const { return m_fontFamily; }
    int fontSize() const { return m_fontSize; }
    QColor textColor() const { return m_textColor; }
    QTextCharFormat makeTextCharFormat() const;
    void syncEditCharFormat();
    // The item's own text becomes the editor's, without ending the edit.
    void syncDocumentFromEditor() { applyTextStyle(bold, highlighted, m_fontFamily, m_fontSize, m_textColor); }

    void beginTextEdit();
    void keepEditing();
    bool isEditing() const;
    bool consumePendingEditResume();
    bool handleEditDeleteKey(int key);
    bool focusIsMovingToTextToolBar() const;
    bool isImeComposing() const { return !imePreedit.isEmpty(); }
    void handleInputMethodEvent(QInputMethodEvent* event);
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePoint);

    QTextEdit* editor() const { return textEdit; }
    QSizeF boxSize() const { return textBoxSize; }
    static QSizeF measuredTextSize(const QFont& font, const QString& text);

public slots:
    void updateSize();

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp(const QString& text);
    void placeProxy();
    void keepInsideAnnotationBounds();
    void finishEditing();
    void applySceneCursor(const QCursor& cursor);
    void takeImeEvent(QInputMethodEvent* event);

    QGraphicsProxyWidget* textProxyWidget = nullptr;
    QTextEdit* textEdit = nullptr;
    QPointF initialPos;
    QSizeF textBoxSize = QSizeF(25, 25);
    qreal m_wrapWidth = 0; // lines wrap to this width when the text is wider than the selection
    bool bold = false;
    bool highlighted = false;
    bool pendingEditResume = false;
    QString imePreedit;
    QString m_fontFamily;
    int m_fontSize = 16;
    QColor m_textColor = QColor(0xef, 0x44, 0x44);
};
