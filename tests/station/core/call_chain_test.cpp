// The error call chain: positions, rendering with its marker, removal and its range checks, the
// scope guard's behaviour on normal and exceptional exits, and fncTrimNulls.
#include "station/core/call_chain.h"

#include "station/core/station_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace txw {
namespace {

// The chain is shared state that outlives a single test, so it is emptied on both sides: entries
// left by a failed test cannot shift the positions in the next one.
class CallChain : public testing::Test {
protected:
    void SetUp() override { callChainReset(); }
    void TearDown() override { callChainReset(); }

    // Adds entries without a guard, so they stay until the test or TearDown takes them off. The
    // first label gets position 1.
    static void fill(std::initializer_list<const char*> labels) {
        for (const char* label : labels) fncCallChainAdd(label);
    }
};

TEST_F(CallChain, AddGivesTheNewLength) {
    EXPECT_EQ(fncCallChainAdd("Form1-a"), 1);
    EXPECT_EQ(fncCallChainAdd("Form1-b"), 2);
    // A label that is already in the chain is added again and not merged, so the result is 3.
    EXPECT_EQ(fncCallChainAdd("Form1-a"), 3);
    EXPECT_EQ(callChainLength(), 3u);
}

// One chain of entries labelled L1, L2 and so on, rendered at a given position. The length
// afterwards equals that position in each row, because rendering cuts the chain there.
struct RenderCase {
    const char* name;
    int entries;
    int position;
    const char* text;
    std::size_t lengthAfter;
};

const RenderCase kRenderCases[] = {
    {"OneEntryAtOne", 1, 1, "1).L1   <=== Current Module \r\n", 1},
    {"ThreeEntriesAtOne", 3, 1, "1).L1   <=== Current Module \r\n2).L2\r\n3).L3\r\n", 1},
    {"ThreeEntriesAtTwo", 3, 2, "1).L1\r\n2).L2   <=== Current Module \r\n3).L3\r\n", 2},
    {"ThreeEntriesAtThree", 3, 3, "1).L1\r\n2).L2\r\n3).L3   <=== Current Module \r\n", 3},
};

// Cases print as their names in test logs.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class CallChainRendering : public CallChain, public testing::WithParamInterface<RenderCase> {};

// Rendering changes the chain. With three entries and position 2 the text still lists all three,
// but only two are left afterwards.
TEST_P(CallChainRendering, MarksTheCurrentEntryAndDropsTheOnesAbove) {
    const RenderCase& c = GetParam();
    for (int i = 1; i <= c.entries; ++i) fncCallChainAdd("L" + std::to_string(i));
    EXPECT_EQ(fncCallChainText(c.position), c.text);
    EXPECT_EQ(callChainLength(), c.lengthAfter);
    // What stays is the start of the chain, the entries up to the current one.
    std::string kept = "1).L1   <=== Current Module \r\n";
    // Builds the expected text from the length that should be left: for 2 it is L1 with the marker
    // and then L2. The rendering compared with it cuts the chain to one entry, so it has to come
    // last.
    for (std::size_t i = 2; i <= c.lengthAfter; ++i) kept += std::to_string(i) + ").L" + std::to_string(i) + "\r\n";
    EXPECT_EQ(fncCallChainText(1), kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallChainRendering, testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallChain, RemoveTakesOffTheEntryAndAllAboveIt) {
    fill({"A", "B", "C"});
    subCallChainRemove(2);
    EXPECT_EQ(callChainLength(), 1u);
    EXPECT_EQ(fncCallChainText(1), "1).A   <=== Current Module \r\n");
    subCallChainRemove(1);
    EXPECT_EQ(callChainLength(), 0u);
}

TEST_F(CallChain, PositionsOutsideTheChainAreOverflowAndChangeNothing) {
    fill({"A", "B"});
    // For a chain of two these are the values just outside both ends, a negative one and the two
    // extremes of the type.
    for (const std::int32_t pos : {0, -1, 3, INT32_MIN, INT32_MAX}) {
        // Both functions must refuse the same positions, so each position is tried with both.
        for (const bool render : {false, true}) {
            try {
                if (render) {
                    fncCallChainText(pos);
                } else {
                    subCallChainRemove(pos);
                }
                // Reached only when the call did not throw. An exception of another type is not
                // caught here, and the framework reports it as a failure.
                ADD_FAILURE() << "no error for position " << pos;
            } catch (const StationError& error) {
                EXPECT_EQ(error.number(), 6) << pos;
                EXPECT_EQ(error.description(), "Overflow");
            }
            // The chain is checked after each refused call, so a function that cut first and
            // checked later would be noticed.
            EXPECT_EQ(callChainLength(), 2u) << pos;
        }
    }
    callChainReset();
    EXPECT_THROW(subCallChainRemove(1), StationError);  // nothing to remove in an empty chain
}

TEST_F(CallChain, EntryGuardRemovesOnNormalExit) {
    fill({"Outer"});
    {
        // The guard needs a name: an unnamed temporary would take its entry off again at the end
        // of this statement.
        const CallChainEntry entry("Form1-routine");
        EXPECT_EQ(entry.position(), 2);
        EXPECT_EQ(callChainLength(), 2u);
    }
    EXPECT_EQ(callChainLength(), 1u);
}

TEST_F(CallChain, AnErrorPassingThroughLeavesItsEntriesForTheHandlersReport) {
    std::string report;
    {
        // This guard stands outside the try block and is still alive in the catch block, while the
        // two inside are already destroyed by then. They left their entries behind, hence the
        // length of 3.
        const CallChainEntry handler("Form1-get_ip");
        try {
            const CallChainEntry callee("modWinSock-fncGetHostByAddress");
            const CallChainEntry innermost("modWinSock-fncMakeVersion");
            throw StationError(6, "Overflow");
        } catch (const StationError&) {
            EXPECT_EQ(callChainLength(), 3u);
            report = fncCallChainText(handler.position());
        }
    }
    EXPECT_EQ(report,
              "1).Form1-get_ip   <=== Current Module \r\n"
              "2).modWinSock-fncGetHostByAddress\r\n"
              "3).modWinSock-fncMakeVersion\r\n");
    // Rendering at position 1 dropped the two leftover entries, and the handler's guard then
    // removed its own on a normal exit.
    EXPECT_EQ(callChainLength(), 0u);
}

// A routine that runs to its end while an older exception is being unwound (called from a
// destructor) still takes its entry off: only an exception leaving its own scope keeps it.
struct RunsARoutineWhenDestroyed {
    ~RunsARoutineWhenDestroyed() {
        const CallChainEntry entry("modUser-cleanup");
        lengthInside = callChainLength();
    }
    // A reference to a variable of the test, because the object is gone by the time the value is
    // checked.
    std::size_t& lengthInside;
};

TEST_F(CallChain, GuardRunningDuringAnUnrelatedUnwindStillRemoves) {
    std::size_t lengthInside = 0;
    try {
        // Destroyed while the exception is on its way, so the guard in its destructor starts and
        // ends during the unwind. A guard that only asked whether an exception is in flight would
        // leave its entry behind.
        const RunsARoutineWhenDestroyed cleanup{lengthInside};
        throw StationError(5, "Invalid procedure call");
    } catch (const StationError&) {}
    EXPECT_EQ(lengthInside, 1u);
    EXPECT_EQ(callChainLength(), 0u);
}

TEST_F(CallChain, GuardToleratesAChainEmptiedUnderneathIt) {
    {
        const CallChainEntry entry("Form1-routine");
        // When the guard ends, its position 1 no longer exists, and removing it directly would
        // throw, as the range test shows. An exception from a destructor would end the program, so
        // the guard has to cope with this quietly.
        callChainReset();
    }
    EXPECT_EQ(callChainLength(), 0u);
}

// Both members are std::string because a C string would end at the first NUL.
struct TrimCase {
    std::string text;
    std::string expected;
};

TEST_F(CallChain, TrimNullsCutsAtTheFirstNulAndLeavesTheChainAsItWas) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs: "\0abc"s has four characters, while the plain literal would
    // turn into an empty string.
    const std::vector<TrimCase> cases = {
        {"\0abc"s, ""}, {"abc", "abc"}, {"ab\0c\0d"s, "ab"}, {"localhost\0\0\0\0"s, "localhost"}, {"", ""},
    };
    fill({"Outer"});
    for (const TrimCase& c : cases) {
        EXPECT_EQ(fncTrimNulls(c.text), c.expected);
        // Still only the outer entry: whatever the function does with the chain while it runs, it
        // must leave no entry of its own.
        EXPECT_EQ(callChainLength(), 1u);
    }
}

}  // namespace
}  // namespace txw
