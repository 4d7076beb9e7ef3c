// The lookup routines of modWinSock: failure texts, the dotted-text rules and conversion errors,
// the host record filled from an injected resolver, and the system resolver on localhost.
#include "station/net/host_lookup.h"

#include "fake_resolver.h"
#include "station/core/station_error.h"
#include "station/net/lookup_errors.h"
#include "station/core/call_chain.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

using namespace std::string_literals;

// Tests the lookup routines with a table-driven resolver, and with the system's own on localhost.
// A lookup returns its answer or a failure text and also writes into one shared host record, which
// the tests read back to see what a call changed and what it left alone. The routines enter
// themselves in a shared call chain. Both are reset before a test, and the chain must be empty
// again at its end, so a test that provokes a conversion error has to reset it itself.
class LookupTest : public testing::Test {
protected:
    void SetUp() override {
        callChainReset();
        resetHostRecord();
    }
    // Doubles as a check on each test: an entry left over by a routine makes that test fail.
    void TearDown() override { EXPECT_EQ(callChainLength(), 0u) << "a routine left its chain entry"; }
};

// What the operator reads after a failed lookup: the resolver's reason (h_errno) turned into the
// socket library's number and description, for a forward and a reverse lookup. A reason the
// library does not know still names its number.
struct FailureCase {
    int hErrno;
    const char* number;
    const char* description;
};

// Reasons 1 to 4 have a description; 0 and 5 lie just outside on either side and still give a
// number, with "Unknown" as the text.
const FailureCase kFailures[] = {
    {1, "11001", "Authoritative Answer Host not found."},
    {2, "11002", "Non-Authoritative Host not found, or SERVERFAIL."},
    {3, "11003", "Non recoverable errors, FORMERR, REFUSED, NOTIMP."},
    {4, "11004", "Valid name, no data record of requested type."},
    {0, "11000", "Unknown"},
    {5, "11005", "Unknown"},
};

TEST_F(LookupTest, FailedLookupNamesTheResolversReason) {
    for (const FailureCase& c : kFailures) {
        FakeResolver fake;
        fake.failure = c.hErrno;
        // Lives for one round of the loop, so the resolver in use is replaced along with the fake
        // it refers to.
        const ScopedHostResolver use(fake);
        // The number is 11000 plus the resolver's reason: 3 gives 11003.
        const std::string tail = "Error Code: "s + c.number + "\r\nError Description: " + c.description + "\r\n";
        // The forward text has two blanks after "Error" and the reverse text one; the comparison
        // is exact, so both must stay.
        EXPECT_EQ(fncGetHostByName("missing.station.test"), "Error  Looking up Host by name\r\n" + tail) << c.hErrno;
        EXPECT_EQ(fncGetHostByAddress("10.9.9.9"), "Error Looking up Host by address\r\n" + tail) << c.hErrno;
    }
}

TEST_F(LookupTest, FailureTextsHaveFourLines) {
    EXPECT_EQ(byNameFailureText(11001),
              "Error  Looking up Host by name\r\nError Code: 11001\r\n"
              "Error Description: Authoritative Answer Host not found.\r\n");
    EXPECT_EQ(byAddressFailureText(11004),
              "Error Looking up Host by address\r\nError Code: 11004\r\n"
              "Error Description: Valid name, no data record of requested type.\r\n");
    // The text functions take the finished number, so 42 is printed as it is, without 11000 being
    // added.
    EXPECT_EQ(byNameFailureText(42),
              "Error  Looking up Host by name\r\nError Code: 42\r\nError Description: Unknown\r\n");
}

TEST_F(LookupTest, WhatCountsAsDotted) {
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3.4", true},   {"...", true},        {"255.255.255.255", true}, {"999.1.1.1", true},
        {"1.2.3", false},    {"1.2.3.4.5", false}, {"1.2.a.4", false},        {"", false},
        {" 1.2.3.4", false}, {"1.2.3.4 ", false},  {"-1.2.3.4", false},       {"localhost", false},
        {"1,2.3.4", false},
    };
    for (const auto& [text, dotted] : cases) EXPECT_EQ(fncIsIPAddress(text), dotted) << text;
}

TEST_F(LookupTest, DottedTextToAddressBytes) {
    // An empty first part counts as 0, as in ".2.3.4", and leading zeros are still read as
    // decimal. Text that is not dotted gives four zero bytes instead of an error.
    const std::pair<const char*, Ipv4Bytes> cases[] = {
        {"1.2.3.4", {1, 2, 3, 4}},         {"192.168.1.100", {192, 168, 1, 100}},
        {".2.3.4", {0, 2, 3, 4}},          {"255.255.255.255", {255, 255, 255, 255}},
        {"001.002.003.004", {1, 2, 3, 4}}, {"localhost", {0, 0, 0, 0}},
        {"1.2.3", {0, 0, 0, 0}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(fncIPAddressToLong(text), bytes) << text;
}

TEST_F(LookupTest, ConversionErrorsLeaveTheRoutinesEntry) {
    // A part above 255 overflows, in whichever place it stands, and so does one too long for any
    // integer. An empty part after the first is a type mismatch; "..." gets past its first part
    // and fails on the second.
    const std::pair<const char*, int> cases[] = {
        {"256.1.1.1", 6}, {"1.256.1.1", 6}, {"1.2.3.999", 6}, {"99999999999999999999.1.1.1", 6},
        {"1..3.4", 13},   {"1.2.3.", 13},   {"...", 13},
    };
    for (const auto& [text, number] : cases) {
        try {
            fncIPAddressToLong(text);
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the other cases still run.
            ADD_FAILURE() << "no error for " << text;
        } catch (const StationError& error) {
            EXPECT_EQ(error.number(), number) << text;
            EXPECT_EQ(error.description(), number == 6 ? "Overflow" : "Type mismatch");
        }
        // No handler of its own: the entry stays for whoever reports the error.
        EXPECT_EQ(fncCallChainText(1), "1).modWinSock-fncMakeVersion   <=== Current Module \r\n") << text;
        // Without this the next case would find its entry at place 2, and TearDown would complain
        // about the last one.
        callChainReset();
    }
}

HostEntry twoAddressEntry() {
    return {"peer.station.test", {"alias-one", "alias-two"}, {{10, 0, 0, 1}, {10, 0, 0, 2}}};
}

TEST_F(LookupTest, ForwardLookupFillsTheRecordFromTheFirstAddress) {
    FakeResolver fake;
    fake.names["peer.station.test"] = twoAddressEntry();
    const ScopedHostResolver use(fake);
    EXPECT_EQ(fncGetHostByName("peer.station.test"), "10.0.0.1");
    EXPECT_EQ(hostRecord().HostName, "peer.station.test");
    EXPECT_EQ(hostRecord().HostAddress, "10.0.0.1");
    // The first address is left out of this list, and each entry ends with its own line break, the
    // last included.
    EXPECT_EQ(hostRecord().HostOtherAddresses, "10.0.0.2\r\n");
    EXPECT_EQ(hostRecord().HostAliases, "alias-one\r\nalias-two\r\n");
}

TEST_F(LookupTest, EntryWithoutExtrasSaysNoneAndNamesAreCutAtNul) {
    // The s suffix keeps the zero bytes inside the strings; a plain literal would already end at
    // the first one, and the cut would go untested.
    HostEntry entry{"short\0\0\0garbage"s, {"al\0xx"s}, {{172, 16, 0, 9}}};
    subGetHostEntInfo(entry);
    EXPECT_EQ(hostRecord().HostName, "short");
    EXPECT_EQ(hostRecord().HostAliases, "al\r\n");
    EXPECT_EQ(hostRecord().HostAddress, "172.16.0.9");
    EXPECT_EQ(hostRecord().HostOtherAddresses, "None");
    // A second fill on the same record shows that "None" replaces the earlier alias, and that an
    // all-zero address is written out like any other.
    subGetHostEntInfo({"bare", {}, {{0, 0, 0, 0}}});
    EXPECT_EQ(hostRecord().HostAliases, "None");
    EXPECT_EQ(hostRecord().HostAddress, "0.0.0.0");
}

TEST_F(LookupTest, ClearResetsNameAndListsButNotTheAddress) {
    subGetHostEntInfo(twoAddressEntry());
    subClearHostEntInfo();
    EXPECT_EQ(hostRecord().HostName, "");
    // The address is the one field that clearing leaves as it was.
    EXPECT_EQ(hostRecord().HostAddress, "10.0.0.1");
    EXPECT_EQ(hostRecord().HostOtherAddresses, "None");
    EXPECT_EQ(hostRecord().HostAliases, "None");
}

TEST_F(LookupTest, FailedLookupsWriteOnlyTheirOwnField) {
    FakeResolver fake;
    fake.names["peer.station.test"] = twoAddressEntry();
    const ScopedHostResolver use(fake);
    // Fills all four fields first, so that the checks below can tell an untouched field from an
    // empty one.
    fncGetHostByName("peer.station.test");

    EXPECT_EQ(fncGetHostByName("missing.station.test"), byNameFailureText(11001));
    // A failed forward lookup puts its text in the address field; name and lists still describe
    // the earlier host.
    EXPECT_EQ(hostRecord().HostAddress, byNameFailureText(11001));
    EXPECT_EQ(hostRecord().HostName, "peer.station.test");
    EXPECT_EQ(hostRecord().HostOtherAddresses, "10.0.0.2\r\n");

    fake.failure = 2;
    EXPECT_EQ(fncGetHostByAddress("10.9.9.9"), byAddressFailureText(11002));
    // A failed reverse lookup uses the name field instead. The address field still holds 11001
    // from the forward failure, so the two reasons stand side by side.
    EXPECT_EQ(hostRecord().HostName, byAddressFailureText(11002));
    EXPECT_EQ(hostRecord().HostAddress, byNameFailureText(11001));
    EXPECT_EQ(hostRecord().HostAliases, "alias-one\r\nalias-two\r\n");
}

TEST_F(LookupTest, ReverseLookupAsksForTheBytesOfTheText) {
    FakeResolver fake;
    fake.addresses[{10, 0, 0, 7}] = {"seven.station.test", {}, {{10, 0, 0, 7}}};
    const ScopedHostResolver use(fake);
    // The reverse routine returns the host name; the address has to be read from the record.
    EXPECT_EQ(fncGetHostByAddress("10.0.0.7"), "seven.station.test");
    ASSERT_EQ(fake.askedAddresses.size(), 1u);
    EXPECT_EQ(fake.askedAddresses[0], (Ipv4Bytes{10, 0, 0, 7}));
    EXPECT_TRUE(fake.askedNames.empty());
}

TEST_F(LookupTest, SystemResolverFindsLocalhost) {
    EXPECT_EQ(fncGetHostByName("localhost").rfind("127.", 0), 0u) << hostRecord().HostAddress;
    EXPECT_FALSE(hostRecord().HostName.empty());
    int hErrno = 0;
    // Asks the resolver directly, so the shared host record is not involved.
    const auto reverse = currentHostResolver().byAddress({127, 0, 0, 1}, hErrno);
    if (reverse) {
        ASSERT_FALSE(reverse->addresses.empty());
        EXPECT_EQ(reverse->addresses[0], (Ipv4Bytes{127, 0, 0, 1}));
    } else {
        EXPECT_GE(hErrno, 1);
        EXPECT_LE(hErrno, 4);
    }
}

}  // namespace
}  // namespace txw
