/*
 * Checks how an export reaches the disk: the result is whole, links and permission bits survive,
 * and a failed write leaves the old file alone. The first tests call the writer directly and then
 * look at what the folder holds. The later ones go through saveChosen, which adds the suffix, asks
 * before replacing a file under the changed name, and reports through a callback and a message
 * box. The helpers set up and read files without the writer, so the checks do not lean on the code
 * under test.
 */
#include "ExportFileWriter.h"
#include "ScreenshotLanguage.h"
#include "support/FileSizeLimit.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The marker text tells a file that cannot be opened from an empty one, so a comparison fails with
// a readable value.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The mode is set by chmod after the write because the process umask would trim the mode of a file
// being created. A failed check in here returns from this helper only, not from the test that
// called it.
void put(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// and keeps the permission, set-id and sticky bits; 0 stands for a path that cannot be read.
mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Looks through the whole application, so a box left open by one test could be counted by another.
// Hidden boxes are left out because a closed one may still exist until it is deleted.
QList<QMessageBox*> openBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner named with _data once for every
// row that partner adds.
class tst_ExportFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // What lies at the path before the export, and what the user finds there after it.
    void writesWholeAndKeepsWhatTheFileWas_data()
    {
        QTest::addColumn<QString>("before"); // "", "file", "link", "dangling link", "link chain"
        QTest::addColumn<int>("oldMode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("expectedMode");
        // A new file gets 0666 less the umask bits: 0666 without 0022 is 0644, without 0077 it is
        // 0600, and without 0002 it is 0664.
        QTest::newRow("new file, umask 022") << "" << 0 << 0022 << 0644;
        QTest::newRow("new file, umask 077") << "" << 0 << 0077 << 0600;
        QTest::newRow("new file, umask 002") << "" << 0 << 0002 << 0664;
        QTest::newRow("existing 0640 keeps its mode") << "file" << 0640 << 0022 << 0640;
        // The umask of 0077 would cut 0666 down to 0600, so this row passes only if the old mode
        // is put back regardless of the umask.
        QTest::newRow("existing 0666 keeps its mode") << "file" << 0666 << 0077 << 0666;
        QTest::newRow("link to a 0604 file") << "link" << 0604 << 0022 << 0604;
        QTest::newRow("link to a link") << "link chain" << 0660 << 0022 << 0660;
        // The target does not exist yet, so it is created through the link with the mode of a new
        // file.
        QTest::newRow("dangling link") << "dangling link" << 0 << 0022 << 0644;
    }
    void writesWholeAndKeepsWhatTheFileWas()
    {
        QFETCH(QString, before);
        QFETCH(int, oldMode);
        QFETCH(int, umask);
        QFETCH(int, expectedMode);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("real");
        const QString path = dir.filePath("out.txt");
        const QString real = dir.filePath("real/target.txt");
        // Longer than the new contents, so a write that did not truncate or replace the file would
        // leave a tail behind.
        if (before == QLatin1String("file"))
            put(path, "old contents that are longer", mode_t(oldMode));
        // The substring test covers all three link cases; the dangling one gets its link but no
        // target file.
        if (before.contains(QLatin1String("link"))) {
            if (before != QLatin1String("dangling link"))
                put(real, "old", mode_t(oldMode));
            if (before == QLatin1String("link chain")) {
                // The link targets are relative, so they resolve from the folder that holds the
                // link and not from the working directory.
                QVERIFY(QFile::link("real/target.txt", dir.filePath("middle")));
                QVERIFY(QFile::link("middle", path));
            } else {
                QVERIFY(QFile::link("real/target.txt", path));
            }
        }

        // The umask belongs to the whole process, so it is put back before the first check: a
        // failing QVERIFY returns at once and would leave it changed for later tests. The local
        // variable hides the function, hence the leading colons.
        const mode_t savedMask = ::umask(mode_t(umask));
        QString error;
        const bool written = ExportFileWriter::write(path, "new", &error);
        ::umask(savedMask);
        QVERIFY2(written, qPrintable(error));
        QVERIFY(error.isEmpty());

        QCOMPARE(contents(path), QByteArray("new"));
        const bool linked = before.contains(QLatin1String("link"));
        // Renaming a finished file over the link itself would turn the link into a plain file and
        // leave the target old.
        QCOMPARE(QFileInfo(path).isSymLink(), linked);
        const QString file = linked ? real : path;
        QCOMPARE(contents(file), QByteArray("new"));
        QCOMPARE(int(modeOf(file)), expectedMode);
        // Nothing half-written stays behind.
        QStringList expected{QStringLiteral("out.txt"), QStringLiteral("real")};
        if (before == QLatin1String("link chain"))
            expected.insert(0, QStringLiteral("middle"));
        // Hidden and System make entryList show dot files and broken links too, so a leftover
        // temporary file cannot escape. The list comes sorted by name, which is why "middle" goes
        // in front.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 expected);
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 linked ? QStringList{QStringLiteral("target.txt")} : QStringList{});
    }

    // A write that fails names its cause in the UI language and leaves the old file as it was.
    void failureKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing folder") << "missing/out.txt" << "export.folderMissing";
        QTest::newRow("name of a folder") << "folder" << "export.isFolder";
        QTest::newRow("disk full while writing") << "out.txt" << "export.diskFull";
        QTest::newRow("device at the name") << "full" << "export.notRegularFile";
        QTest::newRow("empty path") << "" << "export.folderMissing";
    }
    void failureKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("folder");
        // On Linux every write to /dev/full fails for lack of space. The row that uses it still
        // expects the cause for a file that is not regular, so the kind of file has to be checked
        // before the write is tried.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath("full")));
        put(dir.filePath("out.txt"), "old", 0640);
        // An empty name has to reach the writer as an empty path. Joined to the folder it would
        // name the folder itself and test another case.
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);

        QString error;
        bool written = false;
        {
            // The payload of 65536 bytes is far above the 4096 given here. The inner block ends
            // the limit's life right after the write, before the checks run.
            const FileSizeLimit limit(4096);
            written = ExportFileWriter::write(path, QByteArray(64 * 1024, 'x'), &error);
        }
        QVERIFY(!written);
        QCOMPARE(error, ScreenshotLanguage::trSettings(cause.toLatin1().constData()));
        QCOMPARE(contents(dir.filePath("out.txt")), QByteArray("old"));
        QCOMPARE(int(modeOf(dir.filePath("out.txt"))), 0640);
        QVERIFY(QFileInfo(dir.filePath("full")).isSymLink());
        // The same listing holds for every row, so no failure may leave a temporary file or create
        // the missing folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{"folder", "full", "out.txt"}));
    }

    // A device at the name is refused before anything opens it: a write could block on it, and a
    // rename over it would replace the device node. Reached through a link in a private folder.
    void deviceIsRefused()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("null");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
        QString error;
        QVERIFY(!ExportFileWriter::write(link, "x", &error));
        QCOMPARE(error, ScreenshotLanguage::trSettings("export.notRegularFile"));
        QVERIFY(QFileInfo(link).isSymLink());
        // A link to a device is not a regular file, so without System it would be missing from the
        // list.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"null"});
    }

    // The suffix is compared without regard to case and only with the ending of the file name.
    // Another ending is kept and added to, so "report.csv" with "md" becomes "report.csv.md", and
    // a dot in a folder's name does not count.
    void suffixIsAddedOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "/t/report" << "xlsx" << "/t/report.xlsx";
        QTest::newRow("present") << "/t/report.xlsx" << "xlsx" << "/t/report.xlsx";
        QTest::newRow("other case") << "/t/report.XLSX" << "xlsx" << "/t/report.XLSX";
        QTest::newRow("another ending") << "/t/report.csv" << "md" << "/t/report.csv.md";
        QTest::newRow("dot in folder") << "/t.d/report" << "txt" << "/t.d/report.txt";
    }
    void suffixIsAddedOnce()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QCOMPARE(ExportFileWriter::withSuffix(path, suffix), expected);
    }

    // After the dialog: the suffix makes another name, and a file there is replaced only when the
    // user says yes to the question naming it.
    void chosenNameWithSuffixAsksFirst_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("answer"); // QMessageBox::Yes / No, or 0 when no question is due
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no file there: written, no question") << false << 0 << QByteArray("new");
        QTest::newRow("file there, user says no") << true << int(QMessageBox::No) << QByteArray("old");
        QTest::newRow("file there, user says yes") << true << int(QMessageBox::Yes) << QByteArray("new");
    }
    void chosenNameWithSuffixAsksFirst()
    {
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString target = dir.filePath("report.xlsx");
        if (existing)
            put(target, "old", 0644);
        QWidget window;
        QStringList finished;
        ExportFileWriter::saveChosen(
            &window, dir.filePath("report"), QStringLiteral("xlsx"),
            [](const QString&) { return std::optional<QByteArray>("new"); },
            [&finished](const QString& path, const QString& error) { finished << path << error; });
        // The answer has to come from the test, as nobody sits at the screen. The box is waited
        // for with QTRY, which runs the event loop until it shows or the time is up.
        if (answer) {
            QTRY_COMPARE(openBoxes().size(), 1);
            QMessageBox* box = openBoxes().first();
            QVERIFY(box->text().contains(QStringLiteral("report.xlsx")));
            // Nothing is written while the question is open.
            QCOMPARE(contents(target), QByteArray("old"));
            box->button(QMessageBox::StandardButton(answer))->click();
            QTRY_VERIFY(openBoxes().isEmpty());
        }
        QCOMPARE(openBoxes().size(), 0);
        QCOMPARE(contents(target), expected);
        // The callback runs once with the suffixed path and an empty error after a write, and not
        // at all when the user says no.
        QCOMPARE(finished, (expected == "new" ? QStringList{target, QString()} : QStringList{}));
        // The name as typed, without its suffix, must not be created either.
        QVERIFY(!QFile::exists(dir.filePath("report")));
    }

    // A failure is shown in a box naming the file and the cause, as plain text.
    void failureIsShownWithItsCause()
    {
        QTemporaryDir dir;
        // The slash in the closing tag splits the path, so the folders here are "<b>missing<" and
        // "b>". Neither exists, which makes the write fail.
        const QString chosen = dir.filePath("<b>missing</b>/out");
        QWidget window;
        QString reported;
        // The expected warning has to be registered before the call that logs it, and the test
        // fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export failed"));
        ExportFileWriter::saveChosen(
            &window, chosen, QStringLiteral("txt"), [](const QString&) { return std::optional<QByteArray>("x"); },
            [&reported](const QString&, const QString& error) { reported = error; });
        // Checked without waiting, so the callback must have run by the time saveChosen returns.
        QCOMPARE(reported, ScreenshotLanguage::trSettings("export.folderMissing"));
        QTRY_COMPARE(openBoxes().size(), 1);
        QMessageBox* box = openBoxes().first();
        // This is the object name Qt gives the text label inside a QMessageBox. Its raw text shows
        // whether the name was escaped.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // Shown as typed: the file name's angle brackets are no markup.
        QVERIFY(label->text().contains(QStringLiteral("&lt;b&gt;missing&lt;/b&gt;/out.txt")));
        QVERIFY(label->text().contains(reported.toHtmlEscaped()));
        box->close();
    }

    // A producer that returns no value counts as a failed write, not as an empty file. The chosen
    // name already ends in its suffix, so the existing file leads to no question here and the
    // error arrives at once.
    void nothingToWriteLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.txt");
        put(target, "old", 0644);
        QWidget window;
        QString reported;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export failed"));
        ExportFileWriter::saveChosen(
            &window, target, QStringLiteral("txt"), [](const QString&) { return std::optional<QByteArray>(); },
            [&reported](const QString&, const QString& error) { reported = error; });
        QCOMPARE(reported, ScreenshotLanguage::trSettings("export.writeFailed"));
        QCOMPARE(contents(target), QByteArray("old"));
        for (QMessageBox* box : openBoxes())
            box->close();
    }
};

// QTEST_MAIN sets up the application object that the widgets and message boxes need. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ExportFileWriter)
#include "tst_ExportFileWriter.moc"
