// The simulator's command line: what it takes and how it refuses.
#include "tools/txsim/options.h"

#include <gtest/gtest.h>

namespace txsim {
namespace {

// Runs argument lists through parseOptions() and checks which alternative of ParseResult comes
// back: options, a usage error, or a request for help or the version. The good cases compare a
// whole Options object with edited defaults, the bad ones compare the error message word for word.
// The remaining tests fix which request wins when several things are on one line, and that the
// help text names the listed words. The lists start with the first real argument, without a
// program name, and their views point at string literals, which outlive the tests.
ParseResult parse(std::vector<std::string_view> args) { return parseOptions(args); }

// A case states just its differences from a default Options. Fields the lambda leaves alone are
// therefore checked too: they must still hold their defaults after parsing. Changing a default in
// Options needs no edit here unless a case relies on it, as the localhost and port 0 cases do.
struct GoodCase {
    const char* name;
    std::vector<std::string_view> args;
    std::function<void(Options&)> expect;  // edits the defaults into what the line asks for
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class TxsimGoodOptions : public testing::TestWithParam<GoodCase> {};

// The expected object is built in the test body, not stored in the case, so every run starts from
// fresh defaults and the lambda edits a local copy.
TEST_P(TxsimGoodOptions, Parse) {
    const ParseResult result = parse(GetParam().args);
    // This must be an ASSERT: going on with another alternative would make the std::get below
    // throw std::bad_variant_access. On failure the parser's own message is printed, which usually
    // says at once which argument was refused.
    ASSERT_TRUE(std::holds_alternative<Options>(result))
        << (std::holds_alternative<UsageError>(result) ? std::get<UsageError>(result).message : "help");
    Options expected;
    GetParam().expect(expected);
    EXPECT_EQ(std::get<Options>(result), expected);
}

// The names given by the lambda at the end become part of the test names, so they must be unique
// and made of letters, digits and underscores. The cases mix the two spellings of an option,
// "--link /tmp/tx" and "--link=/tmp/tx"; both must give the same result. Several values sit on a
// limit whose other side is among the bad cases, so the two tables should be changed together.
INSTANTIATE_TEST_SUITE_P(Cases, TxsimGoodOptions,
                         testing::Values(GoodCase{"serial_defaults",
                                                  {"serial", "--link", "/tmp/tx"},
                                                  [](Options& o) { o.link = "/tmp/tx"; }},
                                         GoodCase{"serial_everything",
                                                  {"serial",          "--link=/tmp/tx",
                                                   "--rate",          "80",
                                                   "--scenario",      "dropout",
                                                   "--seed",          "4294967295",
                                                   "--address",       "32767",
                                                   "--frames",        "3",
                                                   "--duration",      "2.5",
                                                   "--dropout-after", "0",
                                                   "--dropout-for",   "0.5",
                                                   "--power",         "off",
                                                   "--freq",          "87",
                                                   "--forward",       "6553",
                                                   "--speed",         "60",
                                                   "--failure-after", "30"},
                                                  [](Options& o) {
                                                      o.link = "/tmp/tx";
                                                      // 80 is the highest rate accepted; 80.5 is refused
                                                      // below.
                                                      o.rate = 80;
                                                      o.scenario = Scenario::Dropout;
                                                      // 4294967295 is 2^32 - 1, the top of the seed's
                                                      // range. The u suffix keeps the literal unsigned.
                                                      o.seed = 4294967295u;
                                                      o.address = 32767;
                                                      o.frames = 3;
                                                      // 2.5 and the 0.5 below have exact binary forms, so
                                                      // comparing the doubles for equality is sound.
                                                      o.duration = 2.5;
                                                      // Zero is a valid start for the dropout, unlike for
                                                      // --duration, where zero is refused.
                                                      o.dropoutAfter = 0;
                                                      o.dropoutFor = 0.5;
                                                      o.initial.powerOn = false;
                                                      // The option is given in MHz but kept in hundredths
                                                      // of a MHz: 87 becomes 8700, which is also the
                                                      // bottom of the accepted band.
                                                      o.initial.freq = 8700;
                                                      // Kept in whole watts. In the tenths of a watt that
                                                      // the readings use this is 65530, which still fits
                                                      // 16 bits; 6554 W would give 65540 and not fit.
                                                      o.initial.forward = 6553;
                                                      o.speed = 60;
                                                      o.failureAfter = 30;
                                                  }},
                                         GoodCase{"mode_after_options",
                                                  {"--rate", "0.5", "tcp"},
                                                  [](Options& o) {
                                                      // The mode may follow options: "0.5" is taken as the
                                                      // value of --rate, which leaves "tcp" as the first
                                                      // free argument.
                                                      o.mode = Mode::Tcp;
                                                      o.rate = 0.5;
                                                  }},
                                         GoodCase{"tcp_port_only",
                                                  {"tcp", "--listen", "5000"},
                                                  [](Options& o) {
                                                      o.mode = Mode::Tcp;
                                                      // A bare number is a port. The host is not set here,
                                                      // so it must stay at its default.
                                                      o.listenPort = 5000;
                                                  }},
                                         GoodCase{"tcp_other_address_when_given",
                                                  {"tcp", "--listen", "0.0.0.0:6000"},
                                                  [](Options& o) {
                                                      o.mode = Mode::Tcp;
                                                      // With HOST:PORT both parts are replaced, so a given
                                                      // address must override the default host.
                                                      o.listenHost = "0.0.0.0";
                                                      o.listenPort = 6000;
                                                  }},
                                         GoodCase{"tcp_ipv6",
                                                  {"tcp", "--listen", "[::1]:0"},
                                                  [](Options& o) {
                                                      o.mode = Mode::Tcp;
                                                      // The brackets separate the colons of an IPv6
                                                      // address from the one before the port and are not
                                                      // part of the stored host. No port is set here, so
                                                      // the case also needs port 0 to equal the default.
                                                      o.listenHost = "::1";
                                                  }},
                                         GoodCase{"tcp_localhost",
                                                  {"tcp", "--listen=localhost:7"},
                                                  [](Options& o) {
                                                      o.mode = Mode::Tcp;
                                                      // The host is left alone on purpose: "localhost"
                                                      // must end up as the same default host that a bare
                                                      // port gives, although other host names are refused.
                                                      o.listenPort = 7;
                                                  }},
                                         GoodCase{"frequency_rounds_to_10_khz",
                                                  {"tcp", "--freq", "98.7"},
                                                  [](Options& o) {
                                                      o.mode = Mode::Tcp;
                                                      // 98.7 has no exact binary form, so the step to
                                                      // hundredths has to round; cutting off a product
                                                      // just below 9870 would give 9869.
                                                      o.initial.freq = 9870;
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The message is the full text, not a fragment, so rewording an error in the parser means editing
// the matching case here.
struct BadCase {
    const char* name;
    std::vector<std::string_view> args;
    std::string message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class TxsimBadOptions : public testing::TestWithParam<BadCase> {};

TEST_P(TxsimBadOptions, RefuseWithOneSentence) {
    const ParseResult result = parse(GetParam().args);
    // As with the good cases, this has to stop the test before std::get can throw on another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<UsageError>(result));
    EXPECT_EQ(std::get<UsageError>(result).message, GetParam().message);
}

// Many cases come as close to a limit as is practical: 0.009 under 0.01, 108.01 over 108, 65536 as
// a port, 32768 as an address and 4294967296, which is 2^32, as a seed. Text that is no number at
// all and a number out of range get different messages. "inf" counts as the first kind, and so
// does "-1" for the unsigned seed, while "-1" for --dropout-after is a number below its limit. The
// scenario case lists all names in order, so a new scenario changes that text too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxsimBadOptions,
    testing::Values(
        BadCase{"nothing", {}, "missing mode: serial or tcp (see --help)"},
        BadCase{"unknown_mode", {"udp"}, "unknown mode 'udp' (serial or tcp)"},
        BadCase{"two_modes", {"tcp", "serial"}, "unexpected argument 'serial'"},
        BadCase{"unknown_option", {"tcp", "--baud", "9600"}, "unknown option --baud"},
        BadCase{"missing_value", {"tcp", "--rate"}, "--rate needs a value"},
        BadCase{"serial_without_link", {"serial"}, "serial needs --link PATH"},
        BadCase{"empty_link", {"serial", "--link="}, "--link needs a path"},
        BadCase{"link_in_tcp", {"tcp", "--link", "/tmp/x"}, "--link is for serial mode only"},
        BadCase{"listen_in_serial", {"serial", "--link", "/tmp/x", "--listen", "1"}, "--listen is for tcp mode only"},
        BadCase{"rate_above_the_line", {"tcp", "--rate", "80.5"}, "--rate must be at least 0.01 and at most 80"},
        BadCase{"rate_zero", {"tcp", "--rate", "0"}, "--rate must be at least 0.01 and at most 80"},
        BadCase{"rate_below_the_timer", {"tcp", "--rate", "0.009"}, "--rate must be at least 0.01 and at most 80"},
        BadCase{"rate_not_a_number", {"tcp", "--rate", "fast"}, "bad number for --rate: 'fast'"},
        BadCase{"rate_trailing_text", {"tcp", "--rate", "5hz"}, "bad number for --rate: '5hz'"},
        BadCase{"rate_infinite", {"tcp", "--rate", "inf"}, "bad number for --rate: 'inf'"},
        BadCase{"seed_negative", {"tcp", "--seed", "-1"}, "bad number for --seed: '-1'"},
        BadCase{"seed_too_big", {"tcp", "--seed", "4294967296"}, "--seed must be from 0 to 4294967295"},
        BadCase{"address_too_big", {"tcp", "--address", "32768"}, "--address must be from 0 to 32767"},
        BadCase{"frames_zero", {"tcp", "--frames", "0"}, "--frames must be from 1 to 18446744073709551615"},
        BadCase{"duration_zero", {"tcp", "--duration", "0"}, "--duration must be above 0 and at most 2000000"},
        BadCase{"duration_past_the_timer",
                {"tcp", "--duration", "2000001"},
                "--duration must be above 0 and at most 2000000"},
        BadCase{"dropout_negative", {"tcp", "--dropout-after", "-1"}, "--dropout-after must be at least 0"},
        BadCase{"scenario",
                {"tcp", "--scenario", "fire"},
                "unknown scenario 'fire' (normal, overheat, high-vswr, off-air, unlock, dropout, garbage, fan-failure, "
                "icing, supply-sag)"},
        BadCase{"power", {"tcp", "--power", "1"}, "--power must be on or off"},
        BadCase{"freq_out_of_band", {"tcp", "--freq", "108.01"}, "--freq must be at least 87 and at most 108"},
        BadCase{"listen_port_too_big",
                {"tcp", "--listen", "65536"},
                "bad listen address '65536' (want [HOST:]PORT, HOST an IP address)"},
        BadCase{"listen_host_name",
                {"tcp", "--listen", "example.org:80"},
                "bad listen address 'example.org:80' (want [HOST:]PORT, HOST an IP address)"},
        BadCase{"listen_no_port",
                {"tcp", "--listen", "127.0.0.1:"},
                "bad listen address '127.0.0.1:' (want [HOST:]PORT, HOST an IP address)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines put a bad argument once before the help option and once after it. A parser that
// returned at its first error would report --bogus in the second line and fail here.
TEST(TxsimHelpOption, WinsOverEverythingElse) {
    // The first element spells out its type because the compiler deduces the list's element type
    // from it; the plain braces after it cannot supply one and are converted to match.
    for (auto args : {std::vector<std::string_view>{"--help"}, {"serial", "--bogus", "-h"}, {"-h", "udp"}})
        EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse(args)));
}

// The version request has to get past the same kinds of error as help does, on either side of it,
// but ranks below help.
TEST(TxsimVersionOption, WinsOverEverythingButHelp) {
    for (auto args :
         {std::vector<std::string_view>{"--version"}, {"serial", "--bogus", "--version"}, {"--version", "udp"}})
        EXPECT_TRUE(std::holds_alternative<VersionRequest>(parse(args)));
    // --version comes first here and still loses, so the rank decides and not the position.
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse({"--version", "--help"})));
    // Only the whole word: "--version=1" is an unknown option like any other.
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"serial", "--link", "x", "--version=1"})));
}

// The search is for plain substrings, so layout and order of the help text are free. The list is
// kept by hand: a new option, scenario or output line has to be added here to be covered.
TEST(TxsimHelpOption, DocumentsEveryOptionAndScenario) {
    const std::string help = helpText();
    for (const char* word : {"--link",
                             "--listen",
                             "--rate",
                             "--scenario",
                             "--seed",
                             "--address",
                             "--frames",
                             "--duration",
                             "--dropout-after",
                             "--dropout-for",
                             "--power",
                             "--freq",
                             "--forward",
                             "--version",
                             "normal",
                             "overheat",
                             "high-vswr",
                             "off-air",
                             "unlock",
                             "dropout",
                             "garbage",
                             "fan-failure",
                             "icing",
                             "supply-sag",
                             "--speed",
                             "--failure-after",
                             "ready PATH",
                             "listening HOST:PORT",
                             "setpoints power=ON",
                             "address 258",
                             "end frames="})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace txsim
