// The order of set-command exchanges and status polls on the one socket.
#include "station/net/exchange_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace txw {
namespace {

// Checks when ExchangeGate runs a submitted job and when it keeps it. Jobs made by the fixture
// append their name to a shared list, so the list gives the order in which they ran. submit
// returns true if the job ran during the call and false if it was kept; a kept job runs later,
// from inside the endPoll or the outer submit that clears the way. The first argument of submit
// tells whether the job must wait for polls.
class ExchangeGateTest : public ::testing::Test {
protected:
    // The name is copied into the job because a kept job runs after this call has returned.
    ExchangeGate::Job record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }

    ExchangeGate gate;
    std::vector<std::string> ran;
};

TEST_F(ExchangeGateTest, RunsAtOnceWhenNothingHoldsItBack) {
    EXPECT_TRUE(gate.submit(true, record("set")));
    EXPECT_EQ(ran, std::vector<std::string>{"set"});
    EXPECT_EQ(gate.waiting(), 0u);
}

TEST_F(ExchangeGateTest, KeepsASocketJobUntilEveryPollExchangeHasEnded) {
    for (Link running : {Link::Tcp, Link::Ddns}) {
        // The same gate serves both rounds, so the list is emptied to keep the first round's entry
        // out of the second.
        ran.clear();
        gate.beginPoll(running);
        EXPECT_TRUE(gate.pollInProgress(running));
        EXPECT_FALSE(gate.submit(true, record("set")));
        EXPECT_TRUE(ran.empty());
        // The kept job runs inside this call, before it returns.
        gate.endPoll(running);
        EXPECT_FALSE(gate.pollInProgress(running));
        EXPECT_EQ(ran, std::vector<std::string>{"set"});
    }
}

TEST_F(ExchangeGateTest, WaitsForTheOuterPollWhenTheOtherPollRanNestedInIt) {
    gate.beginPoll(Link::Tcp);
    gate.beginPoll(Link::Ddns);
    EXPECT_FALSE(gate.submit(true, record("set")));
    gate.endPoll(Link::Ddns);
    // Ending the inner poll is not enough: the Tcp poll still holds the socket.
    EXPECT_TRUE(ran.empty());
    gate.endPoll(Link::Tcp);
    EXPECT_EQ(ran, std::vector<std::string>{"set"});
}

TEST_F(ExchangeGateTest, ANestedTickOfTheSameLinkDoesNotEndTheOuterExchange) {
    gate.beginPoll(Link::Tcp);
    gate.beginPoll(Link::Tcp);
    EXPECT_FALSE(gate.submit(true, record("set")));
    // Two begins need two ends. After this first end the link still counts as polling, so the job
    // stays kept.
    gate.endPoll(Link::Tcp);
    EXPECT_TRUE(gate.pollInProgress(Link::Tcp));
    EXPECT_TRUE(ran.empty());
    gate.endPoll(Link::Tcp);
    EXPECT_EQ(ran, std::vector<std::string>{"set"});
}

TEST_F(ExchangeGateTest, ASerialJobIgnoresPollsButKeepsItsPlaceBehindAnEarlierPress) {
    gate.beginPoll(Link::Tcp);
    EXPECT_TRUE(gate.submit(false, record("serial alone")));
    EXPECT_FALSE(gate.submit(true, record("tcp")));
    // A serial job would not wait for the poll, but the "tcp" job is already queued, and
    // overtaking it would reverse the order of the presses.
    EXPECT_FALSE(gate.submit(false, record("serial behind")));
    EXPECT_EQ(ran, std::vector<std::string>{"serial alone"});
    gate.endPoll(Link::Tcp);
    EXPECT_EQ(ran, (std::vector<std::string>{"serial alone", "tcp", "serial behind"}));
}

TEST_F(ExchangeGateTest, APressDuringAnotherPressRunsAfterItOnceInOrder) {
    // The job submits from within itself. Both inner calls return false, and their jobs start when
    // this one has returned, still within the outer submit.
    EXPECT_TRUE(gate.submit(true, [this] {
        ran.push_back("first begins");
        EXPECT_FALSE(gate.submit(true, record("second")));
        EXPECT_FALSE(gate.submit(true, record("third")));
        // A poll of the other link ending inside the first press must not start the others.
        gate.beginPoll(Link::Ddns);
        gate.endPoll(Link::Ddns);
        ran.push_back("first ends");
    }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first begins", "first ends", "second", "third"}));
    EXPECT_EQ(gate.waiting(), 0u);
}

TEST_F(ExchangeGateTest, AKeptJobThatMeetsANewPollWaitsForThatOneToo) {
    gate.beginPoll(Link::Tcp);
    EXPECT_FALSE(gate.submit(true, [this] {
        ran.push_back("first");
        // The first press's own waits let a poll tick run, and a press arrives inside it.
        gate.beginPoll(Link::Ddns);
        EXPECT_FALSE(gate.submit(true, record("second")));
        // No poll is running now, yet "second" must wait because the first job has not returned.
        gate.endPoll(Link::Ddns);
        EXPECT_EQ(ran, std::vector<std::string>{"first"});
    }));
    gate.endPoll(Link::Tcp);
    // Both jobs have run by the time the outer endPoll returns.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace txw
