// The libraries the program loads when it needs them: where they are looked for, and what a
// missing one says.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "station/core/private_library.h"

class PrivateLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void theInstalledFolderWinsWhenItHoldsTheLibrary() {
        QTemporaryDir root;
        const QString bin = root.filePath("usr/bin");
        QVERIFY(QDir().mkpath(bin));
        // No installed copy: the build tree's ../lib.
        QCOMPARE(txw::privateLibraryDir(bin, "libtxdelivery.so"), QDir::cleanPath(root.filePath("usr/lib")));
        const QString privateDir = QDir::cleanPath(bin + "/" TXWATCH_PRIVLIB_FROM_BIN);
        QVERIFY(QDir().mkpath(privateDir));
        QFile f(privateDir + "/libtxdelivery.so");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(txw::privateLibraryDir(bin, "libtxdelivery.so"), privateDir);
        // Another library is still looked for in the build tree.
        QCOMPARE(txw::privateLibraryDir(bin, "libtxtrends.so"), QDir::cleanPath(root.filePath("usr/lib")));
    }

    void aLibraryThatIsThereResolvesOnceAndStays() {
        QString error;
        void* first = txw::privateLibrarySymbol("txdelivery", "txw_delivery_functions", &error);
        QVERIFY2(first, qPrintable(error));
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

    void aFileThatIsNoLibraryIsNamedWithTheLoadersReason() {
        QTemporaryDir dir;
        const QString path = dir.filePath("libbroken.so");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file\n");
        f.close();
        QString error;
        QVERIFY(!txw::librarySymbolAt(path, "entry", &error));
        QVERIFY2(error.startsWith(QString("cannot load %1: ").arg(path)) && error.contains("libbroken.so:"),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(PrivateLibraryTest)
#include "private_library_test.moc"
