// The libraries the program loads when it needs them: where they are looked for, and what a
// missing one says.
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
        QVERIFY2(error.contains("libtxwatch-absent.so"), qPrintable(error));
        error.clear();
        QVERIFY(!txw::privateLibrarySymbol("txdelivery", "no_such_entry", &error));
        QVERIFY2(error.contains("libtxdelivery.so") && error.contains("no_such_entry"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(PrivateLibraryTest)
#include "private_library_test.moc"
