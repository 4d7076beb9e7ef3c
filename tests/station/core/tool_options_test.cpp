// The tools' scanner of their command lines: what is an option, where its value comes from,
// and what is found unknown, missing or unwanted.
#include "station/core/tool_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace txw::tooloptions {
namespace {

constexpr Option kOptions[] = {{"--csv"}, {"-h"}, {"--from", true}, {"--to", true}};

// One scanned argument in a line: found, name, value ("-" when none), text.
std::string described(const Argument& a) {
    static const char* const kFound[] = {"option", "unknown", "missing", "unwanted"};
    return std::string(kFound[static_cast<int>(a.found)]) + " " + a.name + " " +
           (a.value ? "'" + *a.value + "'" : "-") + " " + a.text;
}

TEST(ToolOptions, ScansEachArgumentInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> found;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{}, {}},
             {{"--csv", "-h"}, {"option --csv - --csv", "option -h - -h"}},
             {{"--from", "7d", "--to=now"}, {"option --from '7d' --from", "option --to 'now' --to=now"}},
             // the first '=' splits; an empty value is a value
             {{"--from=a=b", "--to="}, {"option --from 'a=b' --from=a=b", "option --to '' --to="}},
             // the next argument is the value, whatever it looks like
             {{"--from", "--csv", "--to", "-h"}, {"option --from '--csv' --from", "option --to '-h' --to"}},
             {{"--from"}, {"missing --from - --from"}},
             {{"--csv", "--to"}, {"option --csv - --csv", "missing --to - --to"}},
             // a value where none is taken
             {{"--csv=yes", "--csv="}, {"unwanted --csv 'yes' --csv=yes", "unwanted --csv '' --csv="}},
             // unknown: never takes the next argument; only "--" carries a value after '='
             {{"--xml", "--csv"}, {"unknown --xml - --xml", "option --csv - --csv"}},
             {{"--xml=1", "-h=1", "-x", "word", "--", "--="},
              {"unknown --xml '1' --xml=1", "unknown -h=1 - -h=1", "unknown -x - -x", "unknown word - word",
               "unknown -- - --", "unknown -- '' --="}},
             // names are matched whole and with regard to case
             {{"--fro", "--FROM", "--from-x"},
              {"unknown --fro - --fro", "unknown --FROM - --FROM", "unknown --from-x - --from-x"}},
         }) {
        std::vector<std::string> got;
        for (const Argument& a : scanArguments(c.args, kOptions)) got.push_back(described(a));
        EXPECT_EQ(got, c.found) << ::testing::PrintToString(c.args);
    }
}

TEST(ToolOptions, MainsArgumentsLeaveOutTheProgram) {
    char program[] = "txwatch-export", from[] = "--from", value[] = "7d";
    char* argv[] = {program, from, value, nullptr};
    EXPECT_EQ(argumentsOf(3, argv), (std::vector<std::string>{"--from", "7d"}));
    EXPECT_EQ(argumentsOf(1, argv), std::vector<std::string>{});
    EXPECT_EQ(argumentsOf(0, argv), std::vector<std::string>{});
}

TEST(ToolOptions, ARangeNeedsBothEndsTheFirstBeforeTheSecond) {
    struct Case {
        std::optional<std::int64_t> from, to;
        const char* refusal;  // nullptr: taken
    };
    for (const Case& c : std::initializer_list<Case>{
             {std::nullopt, std::nullopt, "--from is missing"},
             {std::nullopt, 10, "--from is missing"},
             {10, std::nullopt, "--to is missing"},
             {10, 10, "--from must lie before --to"},
             {11, 10, "--from must lie before --to"},
             {10, 11, nullptr},
             {-3600, 0, nullptr},
         }) {
        const auto refusal = rangeRefusal(c.from, c.to);
        EXPECT_EQ(refusal.value_or("taken"), c.refusal ? c.refusal : "taken");
    }
}

TEST(ToolOptions, HelpComesFirstThenTheVersionThenTheRefusal) {
    struct Case {
        bool help, version;
        const char* error;
        int status;  // -1: no answer, the work begins
        const char *out, *err;
    };
    for (const Case& c : std::initializer_list<Case>{
             {false, false, "", -1, "", ""},
             {true, true, "unknown argument: --xml", 0, "Usage: tool\n", ""},
             {false, true, "unknown argument: --xml", 0, "tool 2.1\n", ""},
             {false, false, "unknown argument: --xml", 2, "", "tool: unknown argument: --xml\nTry 'tool --help'.\n"},
         }) {
        Asked asked;
        asked.help = c.help;
        asked.version = c.version;
        asked.refuse(c.error);
        const auto answer = earlyAnswer(asked, "tool", "Usage: tool\n", "2.1");
        EXPECT_EQ(answer ? answer->status : -1, c.status) << c.error;
        EXPECT_EQ(answer ? answer->out : "", c.out);
        EXPECT_EQ(answer ? answer->err : "", c.err);
    }
}

TEST(ToolOptions, OnlyTheFirstRefusalIsTold) {
    Asked asked;
    asked.refuse("--to needs a value");
    asked.refuse("--from is missing");
    EXPECT_EQ(asked.error, "--to needs a value");
}

}  // namespace
}  // namespace txw::tooloptions
