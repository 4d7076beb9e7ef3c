// get_ip: which lookup it takes, what it gives, and the report after a conversion error.
#include "station/net/get_ip.h"

#include "fake_resolver.h"
#include "station/net/host_lookup.h"
#include "station/net/lookup_errors.h"
#include "station/core/call_chain.h"

#include <gtest/gtest.h>

namespace txw {
namespace {

// Checks how get_ip turns a host text into an address. Text with three dots and otherwise digits
// goes to the reverse lookup, other text to the forward lookup, and a text that cannot be
// converted comes back unchanged with an error report. The fixture puts a table-driven resolver in
// place of the system one, so the tests can also see what was asked. The call chain and the host
// record outlive a call, which is why both are reset before a test.
class GetIp : public testing::Test {
protected:
    void SetUp() override {
        callChainReset();
        resetHostRecord();
        fake.names["peer.station.test"] = {"peer.station.test", {}, {{10, 0, 0, 1}, {10, 0, 0, 2}}};
        fake.addresses[{10, 0, 0, 8}] = {"eight.station.test", {}, {{10, 0, 0, 9}, {10, 0, 0, 8}}};
    }
    void TearDown() override { callChainReset(); }

    FakeResolver fake;
    // Declared after the fake, so it is destroyed first and the resolver it refers to is still
    // alive.
    ScopedHostResolver use{fake};
};

TEST_F(GetIp, NameGivesItsFirstAddress) {
    const GetIpResult result = get_ip("peer.station.test");
    EXPECT_EQ(result.address, "10.0.0.1");
    EXPECT_FALSE(result.errorReport);
    EXPECT_EQ(callChainLength(), 0u);
}

TEST_F(GetIp, UnknownNameGivesTheFailureTextToConnectTo) {
    const GetIpResult result = get_ip("missing.station.test");
    // The caller gets the failure text in the address field, with no report. The fake's default
    // failure 1 becomes 11001.
    EXPECT_EQ(result.address, byNameFailureText(11001));
    EXPECT_FALSE(result.errorReport);
}

TEST_F(GetIp, DottedTextGivesTheFirstAddressOfItsReverseRecord) {
    const GetIpResult result = get_ip("10.0.0.8");
    EXPECT_EQ(result.address, "10.0.0.9");
    EXPECT_TRUE(fake.askedNames.empty());
}

TEST_F(GetIp, FailedReverseLookupGivesTheDottedTextNotAnEarlierAddress) {
    ASSERT_EQ(get_ip("peer.station.test").address, "10.0.0.1");
    const GetIpResult result = get_ip("10.0.0.50");
    EXPECT_EQ(result.address, "10.0.0.50");
    EXPECT_FALSE(result.errorReport);
    // The reason for the failed reverse lookup is kept in the record's name field, while the
    // caller gets its own text back.
    EXPECT_EQ(hostRecord().HostName, byAddressFailureText(11001));
}

TEST_F(GetIp, DigitTextsWithTwoOrFourDotsGoToTheForwardLookup) {
    // Two dots and four dots: neither has the three that send a text to the reverse lookup.
    for (const char* host : {"1.2.3", "1.2.3.4.5"}) {
        get_ip(host);
        ASSERT_FALSE(fake.askedNames.empty());
        EXPECT_EQ(fake.askedNames.back(), host);
    }
    EXPECT_TRUE(fake.askedAddresses.empty());
}

struct ReportCase {
    const char* host;
    const char* report;
};

// 999 does not fit in a byte and gives error 6; the empty part in "10..0.1" gives error 13.
TEST_F(GetIp, ConversionErrorGivesTheReportAndLeavesTheChainAsFound) {
    const ReportCase cases[] = {
        {"1.2.3.999",
         "Error 6\r\n Description: Overflow\r\n Source: txwatch\r\n CallChain: "
         "1).Form1-get_ip   <=== Current Module \r\n"
         "2).modWinSock-fncGetHostByAddress\r\n"
         "3).modWinSock-fncMakeVersion\r\n\r\n"},
        {"10..0.1",
         "Error 13\r\n Description: Type mismatch\r\n Source: txwatch\r\n CallChain: "
         "1).Form1-get_ip   <=== Current Module \r\n"
         "2).modWinSock-fncGetHostByAddress\r\n"
         "3).modWinSock-fncMakeVersion\r\n\r\n"},
    };
    for (const ReportCase& c : cases) {
        const GetIpResult result = get_ip(c.host);
        EXPECT_EQ(result.address, c.host);
        ASSERT_TRUE(result.errorReport);
        EXPECT_EQ(*result.errorReport, c.report);
        // The report lists three entries, yet none remains afterwards: get_ip takes off its own
        // and those the failed routines left behind.
        EXPECT_EQ(callChainLength(), 0u);
    }
    // The conversion fails before a resolver is asked, so neither table was consulted.
    EXPECT_TRUE(fake.askedAddresses.empty());
    EXPECT_TRUE(fake.askedNames.empty());
}

TEST_F(GetIp, ReportShowsTheCallersAboveAndKeepsThem) {
    const CallChainEntry caller("Form1-TMgetDDNS_Timer");
    const GetIpResult result = get_ip("300.1.1.1");
    ASSERT_TRUE(result.errorReport);
    // The marker belongs to get_ip, not to the last entry. With a caller above, get_ip moves from
    // place 1 to place 2.
    EXPECT_NE(result.errorReport->find(" CallChain: 1).Form1-TMgetDDNS_Timer\r\n"
                                       "2).Form1-get_ip   <=== Current Module \r\n"
                                       "3).modWinSock-fncGetHostByAddress\r\n"),
              std::string::npos)
        << *result.errorReport;
    // The caller's own entry survives the clean-up; dropping the whole chain would give 0 here.
    EXPECT_EQ(callChainLength(), 1u);
}

// Runs without the fixture, hence against the system resolver, and so has to reset the chain
// itself.
TEST(GetIpSystem, LoopbackAddressGivesItself) {
    callChainReset();
    // Holds with or without a reverse record, since a failed reverse lookup gives back the dotted
    // text.
    EXPECT_EQ(get_ip("127.0.0.1").address, "127.0.0.1");
    // Any address beginning with "127." will do, as the system decides which one localhost has.
    EXPECT_EQ(get_ip("localhost").address.rfind("127.", 0), 0u);
    EXPECT_EQ(callChainLength(), 0u);
}

}  // namespace
}  // namespace txw
