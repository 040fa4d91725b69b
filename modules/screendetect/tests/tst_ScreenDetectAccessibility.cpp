/*
 * Checks how the accessibility walks pick the smallest rectangle under a point, mostly on a tree
 * held in memory. A test adds nodes, enters the root in the windows map under an id, and runs a
 * walk at kPoint. Tests with a _data table run once through uiaWalk and once through msaaWalk and
 * expect the same rectangle from both, so the two flavours are held to one set of rules. The
 * closing test uses the provider from AccessibilityTree::create instead.
 */
#include "ScreenDetectAccessibility.h"

#include <QHash>
#include <QTest>

namespace {

// A tree built by the test: element ids index the nodes; the same nodes serve both flavours
// (automation elements, and accessible objects whose children are all objects).
class FakeTree : public AccessibilityTree
{
public:
    struct Node {
        std::optional<QRect> bounds;
        QList<ElementId> children;
    };
    QHash<ElementId, Node> nodes;
    // Key 0 stands for no window: it holds the element that the lookups by point return.
    QHash<quint64, ElementId> windows;
    // Honoured by accessibleChildren only; elementChildren goes on answering.
    bool childrenFail = false;
    QList<ElementId> visited;

    ElementId add(const std::optional<QRect>& bounds, ElementId parent = 0)
    {
        // Nodes are not removed, so size plus one is a free id. The first is 1, which leaves 0 to
        // mean no element.
        const ElementId id = ElementId(nodes.size() + 1);
        nodes.insert(id, {bounds, {}});
        // The parent has to be added first: operator[] would otherwise create an empty node under
        // its id.
        if (parent)
            nodes[parent].children.append(id);
        return id;
    }

    ElementId elementFromWindow(quint64 w) override { return windows.value(w); }
    ElementId elementFromPoint(const QPoint&) override { return windows.value(0); }
    std::optional<QRect> elementBounds(ElementId e) override
    {
        visited.append(e);
        return nodes.value(e).bounds;
    }
    // An unknown id yields a default node, so the answer is an empty list, not a failure.
    std::optional<QList<ElementId>> elementChildren(ElementId e) override { return nodes.value(e).children; }

    ElementId accessibleObjectFromWindow(quint64 w) override { return windows.value(w); }
    AccessibleRef accessibleObjectFromPoint(const QPoint&) override { return {windows.value(0), 0}; }
    std::optional<QRect> accessibleLocation(ElementId o, int) override
    {
        visited.append(o);
        return nodes.value(o).bounds;
    }
    std::optional<int> accessibleChildCount(ElementId o) override { return int(nodes.value(o).children.size()); }
    std::optional<QList<AccessibleChild>> accessibleChildren(ElementId o, int count) override
    {
        if (childrenFail)
            return std::nullopt;
        QList<AccessibleChild> list;
        // Cut at the count the walk asks for, which is how a limit on children takes effect here.
        for (ElementId c : nodes.value(o).children.mid(0, count))
            list.append({AccessibleChild::Object, 0, c});
        return list;
    }
};

const QPoint kPoint(500, 400);

// With no screens set, native coordinates map 1:1 to the scene, so expected rectangles use the
// same numbers as the nodes.
ScreenDetectRequest desktopRequest()
{
    ScreenDetectRequest r;
    r.sceneBounds = QRect(0, 0, 1920, 1080);
    return r;
}

using Walk = QRectF (*)(FakeTree&, quint64 window);
QRectF uiaWalk(FakeTree& t, quint64 w)
{
    return ScreenDetectAccessibility::uiaSceneRectInWindowAtPoint(&t, w, kPoint, desktopRequest());
}
QRectF msaaWalk(FakeTree& t, quint64 w)
{
    return ScreenDetectAccessibility::msaaSceneRectInWindowAtPoint(&t, w, kPoint, desktopRequest());
}

} // namespace

// Lets a QTest data column hold the function pointer.
Q_DECLARE_METATYPE(Walk)

class tst_ScreenDetectAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void walks_data()
    {
        QTest::addColumn<Walk>("walk");
        QTest::newRow("automation") << Walk(uiaWalk);
        QTest::newRow("accessible objects") << Walk(msaaWalk);
    }

    void childOfADesktopWideRoot_data() { walks_data(); }
    // The walk has to go down into the root although the root covers the whole desktop. The child
    // spans 450 to 569 by 380 to 419 and so holds the point (500, 400).
    void childOfADesktopWideRoot()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(0, 0, 1920, 1080));
        tree.add(QRect(450, 380, 120, 40), root);
        tree.windows.insert(7, root);
        QFETCH(Walk, walk);
        QCOMPARE(walk(tree, 7), QRectF(450, 380, 120, 40));
    }

    void oneByOneElementKeepsItsParent_data() { walks_data(); }
    // The 1x1 child holds the point and is the smallest, but it is too small to be a result, so
    // the 300x200 parent stands.
    void oneByOneElementKeepsItsParent()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(400, 300, 300, 200));
        tree.add(QRect(500, 400, 1, 1), root);
        tree.windows.insert(7, root);
        QFETCH(Walk, walk);
        QCOMPARE(walk(tree, 7), QRectF(400, 300, 300, 200));
    }

    void smallerSiblingWinsAndTiesKeepTheFirst_data() { walks_data(); }
    // The areas are 5000, 1000 and 1000. Equal area is not better, so the first of the two small
    // siblings is kept.
    void smallerSiblingWinsAndTiesKeepTheFirst()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(0, 0, 1920, 1080));
        tree.add(QRect(480, 390, 100, 50), root);
        tree.add(QRect(490, 395, 50, 20), root);
        tree.add(QRect(495, 398, 50, 20), root); // same area as the one before
        tree.windows.insert(7, root);
        QFETCH(Walk, walk);
        QCOMPARE(walk(tree, 7), QRectF(490, 395, 50, 20));
    }

    void nothingBelowDepthThree_data() { walks_data(); }
    // With the root at depth 0, the nested squares have sides 400, 200, 100, 50 and 25. The last
    // two also hold the point but lie too deep; the square of 100 starts at 500 - 50 = 450 and 400
    // - 50 = 350.
    void nothingBelowDepthThree()
    {
        FakeTree tree;
        auto parent = tree.add(QRect(0, 0, 1920, 1080));
        tree.windows.insert(7, parent);
        int size = 800;
        for (int depth = 1; depth <= 5; ++depth) {
            size /= 2;
            parent = tree.add(QRect(kPoint.x() - size / 2, kPoint.y() - size / 2, size, size), parent);
        }
        // depth 3 is the deepest examined: 800 / 8 = 100
        QFETCH(Walk, walk);
        QCOMPARE(walk(tree, 7), QRectF(450, 350, 100, 100));
    }

    void onlyTheFirst64Children_data() { walks_data(); }
    // Only child 100 holds the point, and it lies past the limit of 64; the others end at x 9. The
    // desktop-wide root is no result either, so the walk returns an empty rectangle.
    void onlyTheFirst64Children()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(0, 0, 1920, 1080));
        for (int i = 0; i < 200; ++i)
            tree.add(i == 100 ? QRect(490, 390, 20, 20) : QRect(0, i * 5, 10, 5), root);
        tree.windows.insert(7, root);
        QFETCH(Walk, walk);
        QVERIFY(walk(tree, 7).isEmpty());
    }

    // Only the accessible-object walk can be made to fail here. ignoreMessage also makes the test
    // fail if the warning does not appear.
    void failingChildListKeepsTheParent()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(400, 300, 300, 200));
        tree.add(QRect(450, 380, 120, 40), root);
        tree.windows.insert(7, root);
        tree.childrenFail = true;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] collectSmallestMsaaRectAtPoint aborted: AccessibleChildren failed");
        QCOMPARE(msaaWalk(tree, 7), QRectF(400, 300, 300, 200));
    }

    // The map has an entry under 0, yet the walk for window 0 has to warn and return nothing; only
    // the lookups by point may use that entry.
    void noWindowWarnsAndFallsBackToThePoint()
    {
        FakeTree tree;
        const auto root = tree.add(QRect(400, 300, 300, 200));
        tree.windows.insert(0, root);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] uiaSceneRectInWindowAtPoint: automation or hwnd is null");
        QVERIFY(uiaWalk(tree, 0).isEmpty());
        const QRectF fromPoint = ScreenDetectAccessibility::uiaSceneRectAtPointFallback(&tree, kPoint, desktopRequest());
        QCOMPARE(fromPoint, QRectF(400, 300, 300, 200));
        QCOMPARE(ScreenDetectAccessibility::msaaSceneRectAtPointFallback(&tree, kPoint, desktopRequest()),
                 QRectF(400, 300, 300, 200));
    }

    void desktopProviderFindsNothingQuietly()
    {
        const std::unique_ptr<AccessibilityTree> tree = AccessibilityTree::create();
        // Leaves the test at once on a null provider, so the walks below do not receive one.
        QVERIFY(tree);
        QVERIFY(ScreenDetectAccessibility::uiaSceneRectInWindowAtPoint(tree.get(), 5, kPoint, desktopRequest()).isEmpty());
        QVERIFY(ScreenDetectAccessibility::msaaSceneRectInWindowAtPoint(tree.get(), 5, kPoint, desktopRequest()).isEmpty());
    }
};

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(tst_ScreenDetectAccessibility)
#include "tst_ScreenDetectAccessibility.moc"
