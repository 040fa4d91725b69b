#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

// The accessibility trees that detection walks to find the smallest element under the
// cursor, in two flavours: the automation tree (elements with bounds and children) and the
// legacy accessible objects (objects whose simple children are addressed by id). Elements and
// objects are opaque non-zero ids that stay valid for the life of the tree object.
// Rectangles are native pixels, right and bottom inclusive. Every question may fail (nullopt
// or 0), which ends only the branch that asked.
class AccessibilityTree
{
public:
    using ElementId = quint64;

    struct AccessibleChild {
        enum Kind { SimpleChild, Object, Other };
        Kind kind = Other;
        int childId = 0;       // SimpleChild: the id within its parent object
        ElementId object = 0;  // Object: an accessible object of its own (0: none)
    };
    // An object and one of its children; childId 0 is the object itself.
    struct AccessibleRef {
        ElementId object = 0;
        std::optional<int> childId; // nullopt: the call named no simple child
    };

    virtual ~AccessibilityTree() = default;

    // Automation tree.
    virtual ElementId elementFromWindow(quint64 nativeWindow) = 0;
    virtual ElementId elementFromPoint(const QPoint& nativePos) = 0;
    virtual std::optional<QRect> elementBounds(ElementId element) = 0;
    virtual std::optional<QList<ElementId>> elementChildren(ElementId element) = 0;

    // Accessible objects.
    virtual ElementId accessibleObjectFromWindow(quint64 nativeWindow) = 0;
    virtual AccessibleRef accessibleObjectFromPoint(const QPoint& nativePos) = 0;
    virtual std::optional<QRect> accessibleLocation(ElementId object, int childId) = 0;
    virtual std::optional<int> accessibleChildCount(ElementId object) = 0;
    virtual std::optional<QList<AccessibleChild>> accessibleChildren(ElementId object, int count) = 0;

    // The desktop's provider (null when it cannot be created now; callers try again later).
    // Tests replace it; a null factory restores the desktop's own.
    static std::unique_ptr<AccessibilityTree> create();
    using Factory = std::unique_ptr<AccessibilityTree> (*)();
    static void setFactoryForTesting(Factory factory);
};
