// The tools' scanner of their command lines: what is an option, where its value comes from,
// and what is found unknown, missing or unwanted.
#include "station/core/tool_options.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace txw::tooloptions
