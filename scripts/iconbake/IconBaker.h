#pragma once

#include "IconRecipe.h"

#include <QImage>
#include <QString>

// Turns recipe rows into files: PNGs and multi-size ICOs rendered from SVG layers, SVGs copied.
class IconBaker
{
public:
    // lucideDir holds Lucide's NAME.svg files, ownDir our own.
    IconBaker(QString lucideDir, QString ownDir);

    bool bake(const IconRecipeEntry& entry, const QString& outputPath, QString* error) const;
    QImage render(const IconRecipeEntry& entry, int size, QString* error) const;

private:
    QString sourcePath(const QString& layer) const;
    bool writeIco(const IconRecipeEntry& entry, const QString& outputPath, QString* error) const;

    QString m_lucideDir;
    QString m_ownDir;
};
