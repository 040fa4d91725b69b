// Build tool: makes the single-file update package from the kit, lmScreenSetup carrying its
// payload. Only the files the kit was assembled from go in (the list MakeKit.cmake writes), so
// whatever a run of the kit's program left beside itself (its settings) never ships.
//   make_update_package <installer> <payload folder> <file list> <output>

#include "PayloadArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: make_update_package <installer> <payload folder> <file list> <output>\n");
        return 2;
    }
    QFile list(args.at(3));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "make_update_package: cannot read %s\n", qPrintable(args.at(3)));
        return 1;
    }
    QStringList files;
    QTextStream lines(&list);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (!line.isEmpty())
            files << line;
    }
    // Written beside the target and moved over it only when whole.
    const QString output = args.at(4);
    const QString partial = output + QStringLiteral(".part");
    QString error;
    bool made = lmScreenSetup::PayloadArchive::write(args.at(1), args.at(2), files, partial, &error);
    if (made && QFile::exists(output))
        made = QFile::remove(output);
    if (!made || !QFile::rename(partial, output)) {
        QFile::remove(partial);
        std::fprintf(stderr, "make_update_package: %s\n", qPrintable(error.isEmpty() ? output : error));
        return 1;
    }
    return 0;
}
