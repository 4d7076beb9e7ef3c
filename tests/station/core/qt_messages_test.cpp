// Qt's SQL warnings go through the station's category txwatch.sql, each text once.
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "station/core/qt_messages.h"

namespace {
struct Said {
    QString category;
    QString text;
};
// The handler is a plain function pointer and can capture nothing, so what it hears is kept in a
// file-level list.
QList<Said> said;
void capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
    said << Said{QString::fromLatin1(context.category ? context.category : ""), text};
}
}  // namespace

class QtMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // capture goes in first, so that what routeQtMessages passes on ends up in it.
        qInstallMessageHandler(capture);
        txw::routeQtMessages();
    }
    void init() { said.clear(); }

    void qtSqlWarningsGoThroughTheStationsCategoryOnce() {
        for (int i = 0; i < 3; ++i) {
            QSqlQuery query{QSqlDatabase()};
            QVERIFY(!query.exec("SELECT 1"));  // Qt: "QSqlQuery::exec: database not open"
        }
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].category, QString("txwatch.sql"));
        QVERIFY2(said[0].text.startsWith("QSql"), qPrintable(said[0].text));
    }

    void otherMessagesPassAsTheyAre() {
        qWarning("status log not written");
        qWarning("status log not written");
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0].category, QString("default"));
    }

    void theSqlCategoryCanBeSilenced() {
        QLoggingCategory::setFilterRules("txwatch.sql.warning=false");
        // The text must be new: each SQL warning is let through once, so a repeated one would be
        // missing even without the filter.
        qWarning("QSqlDatabasePrivate::addDatabase: a text never said before");
        // Restored before the check, because a failing QVERIFY returns at once and would leave the
        // category silenced.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(said.isEmpty());
    }
};

QTEST_GUILESS_MAIN(QtMessagesTest)
#include "qt_messages_test.moc"
