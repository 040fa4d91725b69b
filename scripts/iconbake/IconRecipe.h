#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// One row of a resource tree's icon table (resource-tree.tsv beside the module's .qrc):
//   <path in the tree>  <size>  <colour>  <source>
// size: pixels of a square image, a comma list of sizes for .ico, "-" for copied files;
// colour: replaces "currentColor" in the SVG, "-" keeps the SVG's own colours;
// source: layers joined by "+" (lucide:NAME, own:NAME), "blank", or file:PATH (not baked).
struct IconRecipeEntry
{
    QString path;
    QList<int> sizes;
    std::optional<QColor> colour;
    QStringList layers;
    int line = 0;

    bool isBlank() const { return layers == QStringList{QStringLiteral("blank")}; }
};

class IconRecipe
{
public:
    // Rows that the baker makes; file: rows are left to the .qrc. Errors name the line.
    static std::optional<QList<IconRecipeEntry>> parse(const QString& text, QString* error);
};
