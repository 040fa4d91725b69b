#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

#include <array>

// The rotate cursor in eight 45-degree turns, each rendered once from one source image: the items
// ask for it on every mouse move over a rotation handle.
class RotateCursorCache
{
public:
    static constexpr int kSourceSide = 36;

    explicit RotateCursorCache(const QString& sourcePath);

    // The arrow cursor when the source image is missing.
    QCursor cursor(int handle, double angle);
    // Index of the turn, in 45-degree steps clockwise, for a handle on an item rotated by angle.
    static int slotFor(int handle, double angle);

private:
    void loadSource();

    QString m_sourcePath;
    bool m_sourceLoaded = false;
    QPixmap m_source;
    std::array<QCursor, 8> m_cursors;
    std::array<bool, 8> m_ready{};
};
