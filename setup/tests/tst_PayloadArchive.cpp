/*
 * Builds small installer packages in temporary folders and checks what PayloadArchive makes of
 * them. Crafted archives are written directly with libarchive, because they need entries that a
 * normal packer would not produce; makePackage() then appends them to a program. The round trip
 * uses PayloadArchive's own writer instead. Tests compare the failure code as well as the files
 * found on disk afterwards, so an unpack that reports an error but has already written too much
 * also fails.
 */
#include "PayloadArchive.h"

#include "InstallerTestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

using namespace lmScreenSetup;

namespace {

// One archive member as the tests describe it. For a hard link, `type` and `data` are not used:
// writeArchive() stores such an entry as a regular file of size 0 that points to `link`.
struct Entry
{
    QByteArray name;
    mode_t type = AE_IFREG;
    QByteArray data;
    QByteArray link; // symbolic or hard link target
    bool hardLink = false;
};

} // namespace

// Lets the type be used as a test data column. The macro specialises a Qt template, so it has to
// stand outside any namespace, which is why the unnamed one is closed and opened again around it.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(PayloadArchive::Failure)

namespace {

// A zstd tar archive of the entries, written with libarchive as any packer would.
bool writeArchive(const QString& path, const QList<Entry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_zstd(writer);
    // From here on `ok` carries the first failure along. Later writes are skipped then, but each
    // entry is still freed and the writer closed.
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.constData());
        archive_entry_set_perm(entry, 0644);
        if (item.hardLink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.link.constData());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, item.type);
            if (item.type == AE_IFLNK)
                archive_entry_set_symlink(entry, item.link.constData());
            // A tar header states the size before the data follows, so it must match what is
            // written next. Links, pipes and devices have no data and state 0.
            archive_entry_set_size(entry, item.type == AE_IFREG ? item.data.size() : 0);
        }
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK;
        // archive_write_data() returns the number of bytes taken, so a short write counts as a
        // failure too.
        if (ok && item.type == AE_IFREG && !item.hardLink && !item.data.isEmpty())
            ok = archive_write_data(writer, item.data.constData(), size_t(item.data.size())) == item.data.size();
        archive_entry_free(entry);
    }
    // The close comes first in the expression so that it runs even after an error. It also writes
    // the end of the archive and flushes the compressor, so its result belongs to the verdict.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

} // namespace

class tst_PayloadArchive : public QObject, private InstallerTestFiles
{
    Q_OBJECT

private:
    // A package of a stand-in program and the archive of `entries`.
    QString makePackage(const QTemporaryDir& work, const QList<Entry>& entries)
    {
        // Returns an empty string if any of the three steps fails, so callers check the name
        // before they use it.
        const QString program = work.filePath("program");
        const QString archive = work.filePath("payload.tar.zst");
        const QString package = work.filePath("package");
        if (!writeFile(program, QByteArray("\x7f" "ELF-stand-in", 16)) || !writeArchive(archive, entries)
            || !PayloadArchive::append(program, archive, package))
            return QString();
        return package;
    }

private slots:
    // The unpack stops at an entry that could reach outside its folder or is no plain file or
    // folder; nothing lands outside the folder, and no link is made.
    void refusesEntriesThatMayNotBeUnpacked_data()
    {
        QTest::addColumn<Entry>("refused");
        // From outer/unpacked, "payload" goes one down and the two steps lead up to "outer", so
        // the file would land at outer/escaped. That is why the test also lists the folder above
        // the destination.
        QTest::newRow("parent step") << Entry{"payload/../../escaped", AE_IFREG, "x", {}, false};
        QTest::newRow("parent step first") << Entry{"../escaped", AE_IFREG, "x", {}, false};
        QTest::newRow("absolute name") << Entry{"/tmp/lmscreen-payload-escaped", AE_IFREG, "x", {}, false};
        // Seen from "payload", the target "../../.." is the work folder. If the link were made,
        // the entry that follows, payload/ocr/models/after.onnx, would be written through it to
        // models/after.onnx there.
        QTest::newRow("symbolic link") << Entry{"payload/ocr", AE_IFLNK, {}, "../../..", false};
        // The target is a harmless file unpacked just before, so the row shows that a hard link is
        // refused for its kind and not for where it points.
        QTest::newRow("hard link") << Entry{"payload/copy", AE_IFREG, {}, "payload/LMScreen", true};
        QTest::newRow("named pipe") << Entry{"payload/pipe", AE_IFIFO, {}, {}, false};
        QTest::newRow("device") << Entry{"payload/device", AE_IFCHR, {}, {}, false};
    }

    void refusesEntriesThatMayNotBeUnpacked()
    {
        QFETCH(Entry, refused);
        QTemporaryDir work;
        // The refused entry sits between two ordinary ones: the first must be on disk afterwards,
        // and the last must not, which shows that the unpack ends there instead of skipping on.
        const QString package =
            makePackage(work, {Entry{"payload/LMScreen", AE_IFREG, "program", {}, false}, refused,
                               Entry{"payload/ocr/models/after.onnx", AE_IFREG, "after", {}, false}});
        QVERIFY(!package.isEmpty());
        QVERIFY(QDir(work.path()).mkpath("outer/unpacked"));
        const QString destination = work.filePath("outer/unpacked");

        const PayloadArchive::Unpacked unpacked = PayloadArchive::unpack(package, destination);
        QCOMPARE(unpacked.failure, PayloadArchive::Failure::UnsafeEntry);
        QCOMPARE(unpacked.entry, QString::fromUtf8(refused.name));
        // Only what came before the refused entry, and nothing beside the folder.
        QCOMPARE(snapshot(destination), QStringList({"payload", "payload/LMScreen"}));
        QCOMPARE(snapshot(work.filePath("outer")), QStringList({"unpacked", "unpacked/payload", "unpacked/payload/LMScreen"}));
        // The absolute name lies outside the work folder, so neither snapshot above could show it.
        QVERIFY(!QFileInfo::exists("/tmp/lmscreen-payload-escaped"));
    }

    // What the package writer packs comes back whole, with the program's mode, under "payload/".
    void unpacksWhatWasPacked()
    {
        QTemporaryDir work;
        const QString kit = work.filePath("kit");
        QVERIFY(QDir(kit).mkpath("ocr/models"));
        QVERIFY(QDir(kit).mkpath("config"));
        QVERIFY(writeFile(kit + "/LMScreen", "program bytes"));
        // Qt's permission flags use one hex digit each for owner, user, group and others, so
        // 0x7755 means mode 0755.
        QVERIFY(QFile::setPermissions(kit + "/LMScreen", QFile::Permissions(0x7755)));
        // The 17 bytes past 3 MiB leave a partial last block for any buffer whose size is a larger
        // power of two.
        QByteArray model(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (int i = 0; i < model.size(); ++i)
            model[i] = char((i * 7919) >> 3);
        QVERIFY(writeFile(kit + "/ocr/models/det.onnx", model));
        QVERIFY(writeFile(kit + "/config/appupdate.ini", "settings of whoever ran it"));
        const QString program = work.filePath("installer");
        // The literal is split because "E" is a hex digit and would otherwise be read as part of
        // the \x7f escape.
        QVERIFY(writeFile(program, QByteArray("\x7f" "ELF installer part")));

        const QString package = work.filePath("package");
        QString error;
        QVERIFY2(PayloadArchive::write(program, kit, {"LMScreen", "ocr/models/det.onnx"}, package, &error),
                 qPrintable(error));
        const std::optional<PayloadArchive::Location> location = PayloadArchive::locate(package);
        QVERIFY(location);
        // The archive begins directly behind the program, so its offset equals the program's size.
        // copyProgram() below depends on the same boundary.
        QCOMPARE(location->offset, QFileInfo(program).size());

        QVERIFY(QDir(work.path()).mkpath("unpacked"));
        const QString destination = work.filePath("unpacked");
        QCOMPARE(PayloadArchive::unpack(package, destination).failure, PayloadArchive::Failure::None);
        // Only the listed files: settings lying in the kit folder stay out.
        QCOMPARE(snapshot(destination), QStringList({"payload", "payload/LMScreen", "payload/ocr", "payload/ocr/models",
                                                   "payload/ocr/models/det.onnx"}));
        QCOMPARE(readFile(destination + "/payload/ocr/models/det.onnx"), model);
        QVERIFY(QFileInfo(destination + "/payload/LMScreen").permissions() & QFile::ExeOwner);
        // The model stays without the execute bit, so the mode is carried per file and not set for
        // everything unpacked.
        QVERIFY(!(QFileInfo(destination + "/payload/ocr/models/det.onnx").permissions() & QFile::ExeOwner));

        // The uninstaller copy is the program part alone.
        QVERIFY(PayloadArchive::copyProgram(package, work.filePath("Uninstall")));
        QCOMPARE(readFile(work.filePath("Uninstall")), readFile(program));
    }

    // A package cut on its way has no trailer; one damaged inside stops its unpack.
    void damagedPackages_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<PayloadArchive::Failure>("failure");
        QTest::newRow("cut short") << "cut" << PayloadArchive::Failure::NoArchive;
        QTest::newRow("bytes changed") << "scrambled" << PayloadArchive::Failure::Damaged;
    }

    void damagedPackages()
    {
        QFETCH(QString, damage);
        QFETCH(PayloadArchive::Failure, failure);
        QTemporaryDir work;
        QByteArray data(256 * 1024, Qt::Uninitialized);
        // The first term repeats every 256 bytes; the second shifts the pattern every 512, so the
        // content isn't one block repeated.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31 + (i >> 9));
        const QString package = makePackage(work, {Entry{"payload/LMScreen", AE_IFREG, data, {}, false}});
        QVERIFY(!package.isEmpty());
        QByteArray bytes = readFile(package);
        if (damage == "cut") {
            // Removes the last third, and with it the trailer that marks where the archive is.
            // Nothing is left to find, hence NoArchive and not Damaged.
            bytes.chop(bytes.size() / 3);
        } else {
            // Changes every 97th byte but leaves 64 bytes at both ends as written. The archive is
            // therefore still found, and the error shows up only while unpacking. XOR with a value
            // other than 0 changes each byte it touches.
            for (int i = 64; i < bytes.size() - 64; i += 97)
                bytes[i] = char(bytes[i] ^ 0x5a);
        }
        QVERIFY(writeFile(package, bytes));
        QVERIFY(QDir(work.path()).mkpath("unpacked"));
        QCOMPARE(PayloadArchive::unpack(package, work.filePath("unpacked")).failure, failure);
    }
};

QTEST_GUILESS_MAIN(tst_PayloadArchive)
#include "tst_PayloadArchive.moc"
