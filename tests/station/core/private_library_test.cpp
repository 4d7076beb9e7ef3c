// The libraries the program loads when it needs them: where they are looked for, and what a
// missing one says.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "station/core/private_library.h"

namespace {

// What every module's table begins with.
struct Versioned {
    // The cases read a table through this type alone, so the version has to be an int at the
    // table's very start; the fields after it are not looked at.
    int version;
};

}  // namespace

// The cases go from choosing a folder, through looking up a symbol, to the loader that keeps a
// module's table. Most of them need a built libtxdelivery.so in the lib/ folder beside the one
// this test runs from.
class PrivateLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void theInstalledFolderWinsWhenItHoldsTheLibrary() {
        QTemporaryDir root;
        const QString bin = root.filePath("usr/bin");
        // Only usr/bin is made. The expected usr/lib does not exist, so the fallback is a path
        // worked out from bin and not a folder that was found.
        QVERIFY(QDir().mkpath(bin));
        // No installed copy: the build tree's ../lib.
        QCOMPARE(txw::privateLibraryDir(bin, "libtxdelivery.so"), QDir::cleanPath(root.filePath("usr/lib")));
        const QString privateDir = QDir::cleanPath(bin + "/" TXWATCH_PRIVLIB_FROM_BIN);
        QVERIFY(QDir().mkpath(privateDir));
        // An empty file is enough: the folder is chosen by the file's presence, before anything is
        // loaded.
        QFile f(privateDir + "/libtxdelivery.so");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The same question as above now has another answer, so a choice made before the file
        // appeared must not be remembered.
        QCOMPARE(txw::privateLibraryDir(bin, "libtxdelivery.so"), privateDir);
        // Another library is still looked for in the build tree.
        QCOMPARE(txw::privateLibraryDir(bin, "libtxtrends.so"), QDir::cleanPath(root.filePath("usr/lib")));
    }

    void aLibraryThatIsThereResolvesOnceAndStays() {
        QString error;
        void* first = txw::privateLibrarySymbol("txdelivery", "txw_delivery_functions", &error);
        QVERIFY2(first, qPrintable(error));
        // A caller may hold the first address, so a second lookup has to give the same one.
        QCOMPARE(txw::privateLibrarySymbol("txdelivery", "txw_delivery_functions", &error), first);
    }

    void aMissingLibraryOrSymbolIsNamed() {
        QString error;
        QVERIFY(!txw::privateLibrarySymbol("txwatch-absent", "entry", &error));
        // The very file looked for (the build tree's lib/ beside tests/), and why.
        const QString tried = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/libtxwatch-absent.so");
        QCOMPARE(error, QString("cannot load %1: error 2: No such file or directory").arg(tried));
        error.clear();
        QVERIFY(!txw::privateLibrarySymbol("txdelivery", "no_such_entry", &error));
        QVERIFY2(error.contains("libtxdelivery.so") && error.contains("no_such_entry"), qPrintable(error));
    }

    // A module's loader: one load whatever the threads, the table kept, the reason kept.
    void aModuleIsLoadedOnceAndItsTableKept() {
        txw::PrivateModule entryOnly("txdelivery", "txw_delivery_functions");
        QString error;
        void* entry = entryOnly.entry(&error);
        QVERIFY2(entry, qPrintable(error));
        QCOMPARE(entry, txw::privateLibrarySymbol("txdelivery", "txw_delivery_functions", &error));
        // The symbol is a function without arguments that returns the table's address. Its result
        // is the reference for the pointers and the version below.
        const Versioned* expected = reinterpret_cast<const Versioned* (*)()>(entry)();

        // Static, so the lambda without captures can reach it; atomic, because a second load would
        // count from another thread.
        static std::atomic<int> readied{0};
        txw::PrivateModule module("txdelivery", "txw_delivery_functions");
        // Sized before the threads start and not resized after, so each thread writes its own slot
        // without a lock. The slots are read only after the joins.
        std::vector<const Versioned*> got(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] {
                got[i] = module.table<Versioned>(expected->version, nullptr, [](const Versioned&) { ++readied; });
            });
        for (std::thread& t : threads) t.join();
        QCOMPARE(readied.load(), 1);
        for (const Versioned* t : got) QCOMPARE(t, expected);
    }

    void aModuleThatCannotBeHadSaysWhyEveryTime_data() {
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("entry");
        // Added to the version the library reports: 0 asks for the one it has, while 1000 makes a
        // library of version 3 be asked for as 1003.
        QTest::addColumn<int>("versionOffset");
        QTest::addColumn<QString>("why");  // {lib}: the build tree's lib/ folder
        QTest::newRow("no file") << "txwatch-absent"
                                 << "entry" << 0
                                 << "cannot load {lib}/libtxwatch-absent.so: error 2: No such file or directory";
        QTest::newRow("no entry") << "txdelivery"
                                  << "no_such_entry" << 0 << "{lib}/libtxdelivery.so has no no_such_entry: ";
        QTest::newRow("another version") << "txdelivery"
                                         << "txw_delivery_functions" << 1000
                                         << "libtxdelivery.so is version {have}, the program wants {want}";
    }
    void aModuleThatCannotBeHadSaysWhyEveryTime() {
        QFETCH(QString, baseName);
        QFETCH(QString, entry);
        QFETCH(int, versionOffset);
        QFETCH(QString, why);
        const QString lib = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib");
        // Read from the library itself, so the rows hold when its version is raised.
        const int version = reinterpret_cast<const Versioned* (*)()>(
                                txw::privateLibrarySymbol("txdelivery", "txw_delivery_functions", nullptr))()
                                ->version;
        why.replace("{lib}", lib)
            .replace("{have}", QString::number(version))
            .replace("{want}", QString::number(version + versionOffset));
        // Both arrays are declared before the module and so outlive it, which keeps the pointers
        // it is given valid.
        const QByteArray entryName = entry.toLatin1();
        const QByteArray base = baseName.toLatin1();
        txw::PrivateModule module(base.constData(), entryName.constData());
        QString first, second;
        QVERIFY(!module.table<Versioned>(version + versionOffset, &first));
        // The same module is asked again: a failure has to fill in the reason each time, not just
        // the first.
        QVERIFY(!module.table<Versioned>(version + versionOffset, &second));
        QVERIFY2(first.startsWith(why), qPrintable(first));
        QCOMPARE(second, first);
    }

    void aFileThatIsNoLibraryIsNamedWithTheLoadersReason() {
        QTemporaryDir dir;
        const QString path = dir.filePath("libbroken.so");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file\n");
        // Closing flushes the text, so the loader meets a file with the wrong content rather than
        // an empty one.
        f.close();
        QString error;
        QVERIFY(!txw::librarySymbolAt(path, "entry", &error));
        QVERIFY2(error.startsWith(QString("cannot load %1: ").arg(path)) && error.contains("libbroken.so:"),
                 qPrintable(error));
    }
};

// This main creates the QCoreApplication that applicationDirPath() needs, without a display.
QTEST_GUILESS_MAIN(PrivateLibraryTest)
#include "private_library_test.moc"
