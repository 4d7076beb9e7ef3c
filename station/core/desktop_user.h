// Who sits at the desktop: the account the station runs under, for the records that name who
// did something when no operator has logged in to the station.
#pragma once

#include <QString>

namespace txw {

// The login name of the account the station runs under (the password database, else $USER or
// $LOGNAME); empty only when none of them knows one.
QString desktopUserName();

// Who did it: the operator who logged in to the station, else the desktop's user.
QString actingUser(const QString& operatorName);

}  // namespace txw
