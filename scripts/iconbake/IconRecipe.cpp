/*
 * Turns recipe text into entries, reading four blank-separated fields from a line: output path,
 * sizes, colour and layers. The rules on sizes and layers are enforced here, so that code using
 * the entries can rely on them. The first bad line ends the parse without a result and, if error
 * is not null, leaves a message with the line number.
 */
#include "IconRecipe.h"

#include <QRegularExpression>

namespace {

// "16,32" appends 16 and 32; an empty part, as in "16,,32", fails. "-" succeeds with an empty
// list, which parse() then accepts only for an .svg.
bool parseSizes(const QString& field, QList<int>* sizes)
{
    if (field == QLatin1String("-"))
        return true;
    for (const QString& part : field.split(u',')) {
        bool ok = false;
        const int size = part.toInt(&ok);
        if (!ok || size < 1 || size > 1024)
            return false;
        sizes->append(size);
    }
    return !sizes->isEmpty();
}

} // namespace

std::optional<QList<IconRecipeEntry>> IconRecipe::parse(const QString& text, QString* error)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<IconRecipeEntry> entries;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(blanks);
        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        if (fields.size() != 4)
            return fail(QStringLiteral("expected 4 fields, got %1").arg(fields.size()));
        // Such rows produce no entry; their size, colour and extension are not checked, but the
        // field count is.
        if (fields.at(3).startsWith(QLatin1String("file:")))
            continue;

        IconRecipeEntry entry;
        entry.line = i + 1;
        entry.path = fields.at(0);
        if (!parseSizes(fields.at(1), &entry.sizes))
            return fail(QStringLiteral("bad size \"%1\"").arg(fields.at(1)));
        if (fields.at(2) != QLatin1String("-")) {
            const QColor colour = QColor::fromString(fields.at(2));
            if (!colour.isValid())
                return fail(QStringLiteral("bad colour \"%1\"").arg(fields.at(2)));
            entry.colour = colour;
        }
        // "own:base+lucide:star" gives two layers, kept in that order.
        entry.layers = fields.at(3).split(u'+');
        for (const QString& layer : entry.layers) {
            if (layer != QLatin1String("blank") && !layer.startsWith(QLatin1String("lucide:"))
                && !layer.startsWith(QLatin1String("own:")))
                return fail(QStringLiteral("unknown source \"%1\"").arg(layer));
        }
        const bool svg = entry.path.endsWith(QLatin1String(".svg"));
        const bool ico = entry.path.endsWith(QLatin1String(".ico"));
        if (!svg && !ico && !entry.path.endsWith(QLatin1String(".png")))
            return fail(QStringLiteral("output must be .png, .ico or .svg"));
        // The file is copied as it is, so a size, a colour or a second layer could have no effect.
        if (svg && (entry.layers.size() != 1 || entry.colour || !entry.sizes.isEmpty()))
            return fail(QStringLiteral("an .svg is copied from one source, with size and colour \"-\""));
        if (!svg && entry.sizes.isEmpty())
            return fail(QStringLiteral("an image needs a size"));
        if (!svg && !ico && entry.sizes.size() != 1)
            return fail(QStringLiteral("a .png has one size"));
        entries.append(entry);
    }
    // Text with nothing but blank lines and comments gives an empty list, which is not an error.
    return entries;
}
