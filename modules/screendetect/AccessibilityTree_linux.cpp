#include "AccessibilityTree.h"

#include <atomic>

namespace {

// No desktop accessibility bridge is read on Linux yet (AT-SPI would be the one): the tree is
// empty, quietly, so the other detection sources decide.
class EmptyAccessibilityTree : public AccessibilityTree
{
public:
    ElementId elementFromWindow(quint64) override { return 0; }
    ElementId elementFromPoint(const QPoint&) override { return 0; }
    std::optional<QRect> elementBounds(ElementId) override { return std::nullopt; }
    std::optional<QList<ElementId>> elementChildren(ElementId) override { return std::nullopt; }
    ElementId accessibleObjectFromWindow(quint64) override { return 0; }
    AccessibleRef accessibleObjectFromPoint(const QPoint&) override { return {}; }
    std::optional<QRect> accessibleLocation(ElementId, int) override { return std::nullopt; }
    std::optional<int> accessibleChildCount(ElementId) override { return std::nullopt; }
    std::optional<QList<AccessibleChild>> accessibleChildren(ElementId, int) override { return std::nullopt; }
};

std::atomic<AccessibilityTree::Factory> s_factory{nullptr};

} // namespace

std::unique_ptr<AccessibilityTree> AccessibilityTree::create()
{
    if (const Factory factory = s_factory.load())
        return factory();
    return std::make_unique<EmptyAccessibilityTree>();
}

void AccessibilityTree::setFactoryForTesting(Factory factory)
{
    s_factory.store(factory);
}
