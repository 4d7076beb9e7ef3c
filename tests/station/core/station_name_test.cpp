// The one name of the station, and the older keys it still reads.
#include <gtest/gtest.h>

#include <QHash>

#include "station/core/station_name.h"

namespace {

// A null pointer leaves the key out, while an empty or blank text is stored as it is. The table
// needs both to show that they lead to the same fallback.
struct NameCase {
    const char* station;  // nullptr: the key is absent
    const char* alerts;
    const char* exportName;
    const char* expected;
};

class StationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StationNameTest, OneNameForEverySubsystem) {
    const NameCase c = GetParam();
    QHash<QString, QString> stored;
    if (c.station) stored.insert("Station/Name", c.station);
    if (c.alerts) stored.insert("Alerts/StationName", c.alerts);
    if (c.exportName) stored.insert("Export/StationName", c.exportName);
    // A key that is not in the hash yields an empty string, so the function under test sees absent
    // and empty alike.
    const auto read = [&](const QString& group, const QString& key) { return stored.value(group + "/" + key); };
    EXPECT_EQ(txw::stationNameOf(read, "vm").toStdString(), c.expected);
}

// The first key with a non-blank text wins, in the order Station, Alerts, Export, then the
// fallback "vm". In the sixth case "  " and "" are passed over and " Dale " is trimmed to "Dale".
INSTANTIATE_TEST_SUITE_P(
    Keys, StationNameTest,
    ::testing::Values(NameCase{nullptr, nullptr, nullptr, "vm"}, NameCase{"Brevik", "Hill", "Dale", "Brevik"},
                      NameCase{nullptr, "Hill", nullptr, "Hill"}, NameCase{nullptr, "Hill", "Dale", "Hill"},
                      NameCase{nullptr, nullptr, "Dale", "Dale"}, NameCase{"  ", "", " Dale ", "Dale"},
                      NameCase{" Brevik ", nullptr, nullptr, "Brevik"}));

}  // namespace
