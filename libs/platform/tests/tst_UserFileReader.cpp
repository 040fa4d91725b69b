/*
 * Checks that reading a settings file ends either with its whole contents or with a stated reason
 * and no bytes. A table of file system nodes is run through both readFile, which gives the reason,
 * and read, which gives only a value or nothing. The other tests follow refusals to the listener,
 * which is shared by the whole process: it outlives a test, so each test that installs one removes
 * it at its end. The last test lowers the process's descriptor limit for a moment and has to
 * restore it before anything else opens a file.
 */
#include "platform/UserFileReader.h"

#include "support/OddFileNode.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

using Refusal = UserFileReader::Refusal;
// Lets the enum be a test column, so that QFETCH hands it back with its own type.
Q_DECLARE_METATYPE(Refusal)

// Whatever sits at the name, the read answers at once: a plain file within the bound is read
// whole, anything else is refused with its reason. A pipe is the case that used to hang.
class tst_UserFileReader : public QObject
{
    Q_OBJECT

private slots:
    void readsOnlyPlainFilesWithinTheBound_data()
    {
        // The node text selects what the test below builds, so a new row needs a branch there
        // unless an ordinary file will do.
        QTest::addColumn<QString>("node");
        QTest::addColumn<Refusal>("refusal");
        QTest::newRow("plain file") << "plain" << Refusal::None;
        QTest::newRow("empty file") << "empty" << Refusal::None;
        QTest::newRow("link to a plain file") << "link to plain" << Refusal::None;
        QTest::newRow("file at the bound") << "at bound" << Refusal::None;
        // The bound is inclusive: with 1000, a file of 1000 bytes is read and one of 1001 is
        // refused.
        QTest::newRow("file past the bound") << "past bound" << Refusal::TooLarge;
        QTest::newRow("missing") << "missing" << Refusal::Missing;
        QTest::newRow("dangling link") << "dangling" << Refusal::Missing;
        // Here a step of the path is a file instead of a folder. The system reports that
        // differently from a missing name, yet the expected answer is the same.
        QTest::newRow("below a file") << "below file" << Refusal::Missing;
        // This device never reaches an end, so reading until end of file would not finish.
        QTest::newRow("/dev/zero") << "/dev/zero" << Refusal::NotRegular;
        QTest::newRow("unreadable file") << "unreadable" << Refusal::Unreadable;
        for (const OddFileNode::Kind kind : OddFileNode::kinds()) {
            // Folders and oversized files have reasons of their own; the other odd kinds share
            // NotRegular.
            const Refusal refusal = kind == OddFileNode::Kind::Folder      ? Refusal::Folder
                                    : kind == OddFileNode::Kind::LargeFile ? Refusal::TooLarge
                                                                           : Refusal::NotRegular;
            QTest::newRow(qPrintable(OddFileNode::name(kind))) << OddFileNode::name(kind) << refusal;
        }
    }

    void readsOnlyPlainFilesWithinTheBound()
    {
        QFETCH(QString, node);
        QFETCH(Refusal, refusal);
        constexpr qint64 kBound = 1000;
        QTemporaryDir dir;
        QString path = dir.filePath("settings.ini");
        // The text is also what the read must return. Rows that expect a refusal compare with an
        // empty array instead.
        const QByteArray text = node == "at bound"     ? QByteArray(kBound, 'a')
                                : node == "past bound" ? QByteArray(kBound + 1, 'a')
                                : node == "empty"      ? QByteArray()
                                                       : QByteArray("[General]\nkey=value\n");
        // The file is closed when the lambda returns, so its bytes are written out before the read
        // under test.
        auto write = [&](const QString& at) {
            QFile file(at);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), qint64(text.size()));
        };
        bool planted = false;
        // Rows named after an odd kind are planted here; planted then keeps the chain below from
        // writing an ordinary file over them.
        for (const OddFileNode::Kind kind : OddFileNode::kinds())
            if (node == OddFileNode::name(kind)) {
                QVERIFY(OddFileNode::plant(kind, path));
                planted = true;
            }
        if (planted) {
            // planted above
        } else if (node == "/dev/zero") {
            path = node;
        } else if (node == "link to plain") {
            write(dir.filePath("elsewhere.ini"));
            QVERIFY(QFile::link(dir.filePath("elsewhere.ini"), path));
        } else if (node == "dangling") {
            QVERIFY(QFile::link(dir.filePath("gone.ini"), path));
        } else if (node == "below file") {
            write(dir.filePath("file"));
            // The path now goes through the file just written as if that were a folder.
            path = dir.filePath("file/settings.ini");
        } else if (node == "unreadable") {
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            write(path);
            // Leaves the owner write permission alone, so opening for reading is denied although
            // the file exists.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (node != "missing") {
            // Reached by the plain, empty, at bound and past bound rows; the missing row gets no
            // file at all.
            write(path);
        }

        const UserFileReader::Result result = UserFileReader::readFile(path, kBound);
        QCOMPARE(result.refusal, refusal);
        // A refused file gives no bytes at all: the one of 1001 is not cut to its first 1000.
        QCOMPARE(result.bytes, refusal == Refusal::None ? text : QByteArray());
        // The empty file must still give a value, which lets a caller tell it from a refused one.
        QCOMPARE(UserFileReader::read(path, kBound).has_value(), refusal == Refusal::None);
    }

    // A refused file is told once however often it is read, and a listener installed later
    // still hears of it; a missing file is no news.
    void refusalIsToldOnce()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath("appupdate.ini");
        QVERIFY(OddFileNode::plant(OddFileNode::Kind::Pipe, pipe));
        QStringList heard;
        const auto listen = [&heard](const QString& path, Refusal refusal) {
            heard << path + QLatin1Char(' ') + UserFileReader::describe(refusal);
        };
        UserFileReader::setRefusalListener(listen);
        // Six reads, three of them of the pipe, must leave a single entry. As installing a
        // listener replays earlier refusals, the exact match also shows that the readFile and read
        // calls of the test before were not recorded for it.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!UserFileReader::readOrDefaults(pipe, 1000));
            QVERIFY(!UserFileReader::readOrDefaults(dir.filePath("missing.ini"), 1000));
        }
        const QStringList expected{pipe + QLatin1Char(' ') + UserFileReader::describe(Refusal::NotRegular)};
        QCOMPARE(heard, expected);

        // Emptied so that whatever is heard next can only come from installing the listener again,
        // with no read in between.
        heard.clear();
        UserFileReader::setRefusalListener(listen);
        QCOMPARE(heard, expected);
        // The listener holds a reference to the local list, so it is taken out before the list
        // goes away.
        UserFileReader::setRefusalListener({});
    }

    // Out of descriptors, a plain file is not blamed: the read says why, each time, and no
    // listener is told of an unusable file. Once a descriptor is free it reads again.
    void outOfDescriptorsIsNoFaultOfTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlanguage=en\n");
        file.close();
        QStringList heard;
        UserFileReader::setRefusalListener([&heard](const QString& heardPath, Refusal) { heard << heardPath; });
        heard.clear(); // what other files were refused before

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The limit at the lowest free descriptor: no open can succeed.
        const int lowest = ::dup(0);
        // dup gives the lowest free descriptor, and closing it frees that number again. With 0 to
        // 4 in use it is 5.
        QVERIFY(lowest >= 0);
        ::close(lowest);
        // Only the soft limit is changed. The hard limit stays, so the process may raise the soft
        // one again without privileges.
        rlimit none = saved;
        // The limit is one more than the highest number allowed: a limit of 5 permits 0 to 4,
        // which are all taken, so the next open fails.
        none.rlim_cur = rlim_t(lowest);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
        // Results are only stored while the limit is low. A failed QCOMPARE returns from the test
        // at once and would leave the process unable to open files.
        const UserFileReader::Result first = UserFileReader::readFile(path, 1000);
        const UserFileReader::Result second = UserFileReader::readFile(path, 1000);
        // Hands over the reason directly, to show that the listener is not told even when the
        // refusal is logged.
        UserFileReader::logRefusal(path, first.refusal);
        ::setrlimit(RLIMIT_NOFILE, &saved);

        QCOMPARE(first.refusal, Refusal::NoDescriptors);
        QCOMPARE(second.refusal, Refusal::NoDescriptors);
        QVERIFY(heard.isEmpty());
        // The same path reads normally once the limit is back, so the earlier failures were not
        // held against the file.
        QCOMPARE(UserFileReader::readFile(path, 1000).refusal, Refusal::None);
        UserFileReader::setRefusalListener({});
    }
};

QTEST_GUILESS_MAIN(tst_UserFileReader)
#include "tst_UserFileReader.moc"
