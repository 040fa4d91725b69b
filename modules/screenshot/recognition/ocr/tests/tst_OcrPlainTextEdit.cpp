/*
 * Checks the line number gutter, selection rules, same-text highlighting and shortcut handling of
 * OcrPlainTextEdit through its public interface. Each test builds its own editor, so no state
 * passes between them. Two are data-driven: the slot with the _data suffix fills a table, and
 * QTest runs its partner once per row.
 */
#include "OcrPlainTextEdit.h"

#include <QTextBlock>
#include <QTest>

class tst_OcrPlainTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void gutterGrowsWithTheLineCount_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("digits");
        QTest::newRow("9 lines") << 9 << 1;
        QTest::newRow("10 lines") << 10 << 2;
        QTest::newRow("1000 lines") << 1000 << 4;
    }
    void gutterGrowsWithTheLineCount()
    {
        QFETCH(int, blocks);
        QFETCH(int, digits);
        OcrPlainTextEdit editor;
        QStringList lines;
        for (int i = 0; i < blocks; ++i)
            lines << QStringLiteral("line");
        editor.setPlainText(lines.join(QLatin1Char('\n')));
        const int advance = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
        // The digits have a 17 pixel floor, then 19 is added: with a 7 pixel advance, one digit
        // gives 17 + 19 = 36 and four give 28 + 19 = 47.
        QCOMPARE(editor.lineNumberAreaWidth(), std::max(digits * advance, 17) + 19);
    }

    void tripleClickSelectsTheLineText()
    {
        OcrPlainTextEdit editor;
        editor.resize(400, 200);
        editor.setPlainText(QStringLiteral("first line\nsecond"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QRect firstLine = editor.cursorRect(QTextCursor(editor.document()->firstBlock()));
        // The cursor rectangle is a thin bar at the line start, so the shift moves the clicks onto
        // the text.
        const QPoint at = firstLine.center() + QPoint(20, 0);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(editor.viewport(), Qt::LeftButton, {}, at);
        // A press soon after a double click, at the same point, counts as a triple click.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("first line"));
        QVERIFY(editor.hasWholeLineSelection());
        QVERIFY(editor.extraSelections().isEmpty());
    }

    void selectionEndingOnTheNextLineStartIsClamped()
    {
        OcrPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("abc\ndef"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(0);
        // Position 4 is just before "d", so the raw range also holds the line break at 3.
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("abc"));
    }

    void sameTextIsHighlighted_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("highlights");
        QTest::newRow("one letter, inside words too") << 0 << 1 << 3; // "a" in "ab", "cab", "ba"; not "A"
        // Position 4 falls after "c", so this selection really spans two lines and is not clamped.
        QTest::newRow("across a line break") << 0 << 4 << 0;
    }
    void sameTextIsHighlighted()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, highlights);
        OcrPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("ab\ncab A ba"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        QCOMPARE(editor.extraSelections().size(), highlights);
    }

    void altShortcutsReachTheWindow()
    {
        OcrPlainTextEdit editor;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_C, Qt::AltModifier);
        // QObject declares event() public, so the cast allows the call while virtual dispatch
        // still reaches the editor's handler. Accepting a ShortcutOverride would claim the key and
        // keep window shortcuts from firing.
        QVERIFY(!static_cast<QObject&>(editor).event(&override));
        QVERIFY(!override.isAccepted());
    }
};

QTEST_MAIN(tst_OcrPlainTextEdit)
#include "tst_OcrPlainTextEdit.moc"
