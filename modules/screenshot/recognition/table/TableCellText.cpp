/*
 * Fills a decoded grid with recognised text in two passes. The first picks a target cell for each
 * line and only collects, so each choice is made against the decoded rectangles; the second writes
 * texts and rectangles back.
 */
#include "TableCellText.h"

#include <QDebug>

namespace {

double area(const QRectF& rect)
{
    return rect.width() * rect.height();
}

bool hasArea(const QRectF& rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

// Intersection over union. Two 10 by 10 squares shifted by 5 share 50 of 150, which gives 0.33.
float overlap(const QRectF& cell, const QRectF& box)
{
    const QRectF common = cell.intersected(box);
    if (!hasArea(common))
        return 0.0f;
    const double unionArea = area(cell) + area(box) - area(common);
    return unionArea <= 0 ? 0.0f : float(area(common) / unionArea);
}

} // namespace

void assignTextBoxesToTableCells(TableGrid* grid, const QList<QRectF>& boxes, const QList<QString>& texts)
{
    if (!grid) {
        qWarning() << "[Screenshot] assignTextBoxesToTableCells aborted: grid is null";
        return;
    }
    const int cellCount = int(grid->cells.size());
    QList<QStringList> cellTexts(cellCount);
    QList<QList<QRectF>> cellBoxes(cellCount);

    // If the lists differ in length, the surplus entries are ignored.
    const int lines = int(std::min(boxes.size(), texts.size()));
    for (int i = 0; i < lines; ++i) {
        const QString text = texts.at(i).trimmed();
        if (text.isEmpty())
            continue;
        const QRectF& box = boxes.at(i);
        const QPointF centre(box.x() + box.width() * 0.5, box.y() + box.height() * 0.5);
        int containing = -1;
        double containingArea = 0;
        int bestOverlap = -1;
        float bestIou = 0.0f;
        for (int c = 0; c < cellCount; ++c) {
            const QRectF& rect = grid->cells.at(c).rect;
            if (!hasArea(rect))
                continue;
            // The comparison is strict, so of two equally large cells the earlier one keeps the
            // line.
            if (rect.contains(centre) && (containing < 0 || area(rect) < containingArea)) {
                containing = c;
                containingArea = area(rect);
            }
            const float iou = overlap(rect, box);
            // The first cell with an area is taken even at overlap 0; the 0.05 limit further down
            // does the rejecting.
            if (bestOverlap < 0 || iou > bestIou) {
                bestOverlap = c;
                bestIou = iou;
            }
        }
        int target = containing;
        if (target < 0 && bestOverlap >= 0 && bestIou >= 0.05f)
            target = bestOverlap;
        if (target < 0)
            continue;
        cellTexts[target].append(text);
        cellBoxes[target].append(box);
    }

    int reboxed = 0;
    for (int c = 0; c < cellCount; ++c) {
        TableCell& cell = grid->cells[c];
        // Written for each cell, so one without lines ends up with empty text but keeps its
        // decoded rectangle.
        cell.text = cellTexts.at(c).join(QLatin1Char(' '));
        if (cellBoxes.at(c).isEmpty())
            continue;
        QRectF united;
        for (const QRectF& box : cellBoxes.at(c))
            united = united.isNull() ? box : united.united(box);
        if (hasArea(united)) {
            cell.rect = united;
            ++reboxed;
        }
    }
    if (reboxed > 0)
        qDebug() << "[Screenshot] table overlay uses OCR boxes for" << reboxed << "cells";
}
