// lm_iconbake <table> <lucide icon dir> <own svg dir> <output dir>
// Makes every file of a resource tree's icon table below the output dir; exits non-zero on the
// first problem so that a broken table fails the build, not the program.
#include "IconBaker.h"
#include "IconRecipe.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: lm_iconbake <table> <lucide dir> <own svg dir> <output dir>\n");
        return 2;
    }
    QFile table(args.at(1));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "lm_iconbake: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QString error;
    const auto entries = IconRecipe::parse(QString::fromUtf8(table.readAll()), &error);
    if (!entries) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), qPrintable(error));
        return 1;
    }
    const IconBaker baker(args.at(2), args.at(3));
    for (const IconRecipeEntry& entry : *entries) {
        if (!baker.bake(entry, args.at(4) + u'/' + entry.path, &error)) {
            std::fprintf(stderr, "%s:%d: %s\n", qPrintable(args.at(1)), entry.line, qPrintable(error));
            return 1;
        }
    }
    return 0;
}
