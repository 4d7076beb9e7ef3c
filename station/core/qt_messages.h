// Qt's own messages in the station's logging categories. Qt's SQL classes write their warnings
// ("QSqlDatabasePrivate::removeDatabase: ...", "QSqlQuery::exec: database not open") without a
// category of their own: they go to `txwatch.sql`, each text once, so that
// QT_LOGGING_RULES="txwatch.sql.warning=false" silences them and a failing disk does not make
// them flood the standard error stream.
#pragma once

#include <QtGlobal>

namespace txw {

// Installs the message handler in front of the one in place (once per process).
void routeQtMessages();

// For tests: whether a message of Qt's default category with this text is one of Qt's SQL ones.
bool isQtSqlMessage(const char* category, const QString& text);

}  // namespace txw
