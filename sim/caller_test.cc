/*
 * Runs small scenario scripts and checks which keys reach the door and at what time. Build takes
 * the scenario as text, Send plays the door's output, RunUntil moves the clock, and TakeDte hands
 * over what has come in since it was last asked. Timing is checked just before a key is due and
 * again when it is due, so a key that is early or late fails the test.
 */
#include "sim/caller.h"

#include <gtest/gtest.h>

#include "sim/sim_fixture_test.h"

namespace tornelle::sim {
namespace {

class CallerTest : public SimFixture {};

// The caller answers each prompt only after thinking, types key by key,
// and the door (this test) sees every key at its time.
TEST_F(CallerTest, ScriptStepsRunAtTheirTimes) {
  Build(
      "start online\n"
      "caller-pause 0.5s\n"
      "typing 0.1s\n"
      "script first-call\n"
      "  expect \"Option: \"\n"
      "  send \"12\\r\"\n"
      "  pause 2s\n"
      "  send \"x\" typing 0s\n"
      "  expect \"Bye\" pause 0s\n"
      "  drop\n"
      "end\n");
  Send("Select a Phone Number or ");
  RunUntil(5);
  EXPECT_EQ(TakeDte(), "") << "no prompt yet";
  Send("Option: ");  // at 5 s
  // The match at 5 s plus the caller-pause of 0.5 s puts the first key at 5.5 s; the typing time
  // of 0.1 s puts the others at 5.6 s and 5.7 s.
  RunUntil(5.49);
  EXPECT_EQ(TakeDte(), "");
  RunUntil(5.5);
  EXPECT_EQ(TakeDte(), "1");
  RunUntil(5.6);
  EXPECT_EQ(TakeDte(), "2");
  RunUntil(5.7);
  EXPECT_EQ(TakeDte(), "\r");
  // The send ends with its last key at 5.7 s, so the 2 s pause runs to 7.7 s.
  RunUntil(7.69);
  EXPECT_EQ(TakeDte(), "");
  RunUntil(7.7);
  EXPECT_EQ(TakeDte(), "x");
  EXPECT_TRUE(caller_->online());
  // The step's own pause of 0 s replaces the caller-pause, which makes the drop due at the moment
  // of the match.
  Send("Bye");
  EXPECT_FALSE(caller_->online()) << "drops at once after a pause of 0";
  EXPECT_FALSE(modem_->carrier());
  EXPECT_EQ(caller_->transcript(), "Select a Phone Number or Option: Bye");
  EXPECT_TRUE(caller_->script_done());
}

// A waiting expect has nothing to do until text comes; text makes it due at
// once, for whoever schedules by NextEventTime alone.
TEST_F(CallerTest, AWaitingExpectIsDueAgainWhenTextArrives) {
  Build(
      "start online\n"
      "script first-call\n"
      "  expect \"Option: \"\n"
      "  send \"1\"\n"
      "end\n");
  Send("Select ");
  RunUntil(1);
  EXPECT_EQ(caller_->NextEventTime(), MonoTime::max());
  // Given to the caller directly, so no step runs in between: the text just clears the waiting
  // flag, and the due time falls back to resume_at_, already past.
  caller_->Receive("Option: ", now_);
  EXPECT_LE(caller_->NextEventTime(), now_);
}

TEST_F(CallerTest, ExpectLooksOnlyAfterThePreviousMatch) {
  Build(
      "start online\n"
      "caller-pause 0s\n"
      "script first-call\n"
      "  expect \"A\"\n"
      "  send \"1\"\n"
      "  expect \"A\"\n"
      "  send \"2\"\n"
      "end\n");
  Send("A B");
  RunUntil(1);
  // The first match ends after the first character, so the second expect searches " B" and waits.
  EXPECT_EQ(TakeDte(), "1") << "one A matches one expect";
  Send("A");
  RunUntil(2);
  EXPECT_EQ(TakeDte(), "2");
}

TEST_F(CallerTest, TwoPromptsInOneBurstBothMatch) {
  Build(
      "start online\n"
      "script first-call\n"
      "  expect \"one\"\n"
      "  send \"1\"\n"
      "  expect \"two\"\n"
      "  send \"2\"\n"
      "end\n");
  // Nothing arrives after this burst. The first match ends at position 3 and the second expect
  // finds "two" at 4 in text already received, so an expect must look at stored text before it
  // waits.
  Send("one two");
  RunUntil(2);
  EXPECT_EQ(TakeDte(), "12");
}

TEST_F(CallerTest, ExpectTimeoutStopsTheScript) {
  Build(
      "start online\n"
      "script first-call\n"
      "  expect \"never\" timeout 10s\n"
      "  send \"late\"\n"
      "end\n");
  RunUntil(9.9);
  EXPECT_FALSE(caller_->script_done());
  EXPECT_EQ(modem_->NextEventTime(), std::chrono::seconds(10)) << "the driver wakes for it";
  RunUntil(10);
  EXPECT_TRUE(caller_->script_done());
  EXPECT_EQ(modem_->NextEventTime(), MonoTime::max());
  // The prompt now comes too late: the time-out has moved the script to its end, so "late" is not
  // typed.
  Send("never");
  RunUntil(20);
  EXPECT_EQ(TakeDte(), "");
  EXPECT_EQ(log_->Find("CALLER").back(), "CALLER expect-timeout \"never\"");
}

// The whole run as the door sees it: first call, hang-up by DTR, dialling,
// the call-back script, and a transcript of each call.
TEST_F(CallerTest, FirstCallThenCallBack) {
  Build(
      "start online\n"
      "caller-pause 0s\n"
      "dial 5551234 busy after 1s, connect 2400 after 2s\n"
      "script first-call\n"
      "  expect \"ENTER\"\n"
      "  send \"\\r\"\n"
      "end\n"
      "script call-back\n"
      "  expect \"password: \"\n"
      "  send \"SECRET\\r\"\n"
      "end\n");
  Send("Press ENTER");
  EXPECT_EQ(TakeDte(), "\r");
  // The first script is over by now, but the text still goes into that call's transcript.
  Send("Click!");
  modem_->SetDtr(false, now_);
  modem_->SetDtr(true, now_);
  Send("ATDT5551234\r\n");
  RunUntil(1);
  EXPECT_NE(TakeDte().find("BUSY"), std::string::npos);
  // The second dial of the same number takes the second outcome: 1 s plus 2 s gives the connection
  // at 3 s.
  Send("ATDT5551234\r\n");
  RunUntil(3);
  EXPECT_NE(TakeDte().find("CONNECT 2400"), std::string::npos);
  EXPECT_TRUE(modem_->carrier());
  Send("Please enter your password: ");
  EXPECT_EQ(TakeDte(), "SECRET\r");
  // The dial commands and the modem's BUSY and CONNECT lines are not part of what the caller
  // received.
  EXPECT_EQ(caller_->calls(),
            (std::vector<std::string>{"Press ENTERClick!", "Please enter your password: "}));
  EXPECT_EQ(carrier_events_, (std::vector<bool>{true, false, true}));
}

TEST_F(CallerTest, InteractiveCallerTypesAndSeesWhatArrives) {
  Build("start online\nscript first-call\n  send \"scripted\"\nend\n");
  Caller interactive(*scenario_, nullptr);
  // Must come before Start: Connected reads the flag when it picks the script, and this scenario
  // starts on line with one.
  interactive.SetInteractive(true);
  Modem modem(*scenario_, interactive, nullptr);
  std::string to_door;
  std::string shown;
  modem.SetOutput({[&](std::string_view b) { to_door.append(b); }, nullptr});
  interactive.SetObserver([&](std::string_view b) { shown.append(b); });
  modem.Start(MonoTime(0));
  EXPECT_EQ(to_door, "") << "no script in interactive mode";
  modem.OnDteData("Hello", MonoTime(1));
  interactive.Type("hi", MonoTime(2));
  EXPECT_EQ(shown, "Hello");
  EXPECT_EQ(to_door, "hi");
  interactive.Drop(MonoTime(3));
  EXPECT_FALSE(modem.carrier());
}

// Each call starts its script afresh: the call-back's expect looks from
// the start of the new call, and a send cut off by the hang-up does not
// go on in the next call.
TEST_F(CallerTest, EachCallStartsAfresh) {
  Build(
      "start online\n"
      "caller-pause 0s\n"
      "dial default connect after 1s\n"
      "script first-call\n"
      "  expect \"a long first prompt:\"\n"
      "  send \"abcdef\" typing 1s\n"
      "end\n"
      "script call-back\n"
      "  expect \"pw\"\n"
      "  send \"xyz\" typing 1s\n"
      "end\n");
  Send("a long first prompt:");
  // Keys are due at 0 s, 1 s, 2 s and so on, so two of the six are out when the line drops.
  RunUntil(1.5);
  EXPECT_EQ(TakeDte(), "ab");
  modem_->SetDtr(false, now_);
  modem_->SetDtr(true, now_);
  Send("ATD1\r");
  RunUntil(5);
  TakeDte();
  // The first prompt is 20 characters long. If match_from_ were kept from it, the search would
  // begin beyond the end of "pw" and never match.
  Send("pw");
  RunUntil(20);
  EXPECT_EQ(TakeDte(), "xyz");
  EXPECT_EQ(caller_->calls(), (std::vector<std::string>{"a long first prompt:", "pw"}));
  // The first script was cut off, so "script-done" appears once, for the call-back.
  EXPECT_EQ(log_->Find("CALLER"),
            (std::vector<std::string>{
                "CALLER on-line first-call", "CALLER matched \"a long first prompt:\"",
                "CALLER send \"abcdef\"", "CALLER line-dead", "CALLER on-line call-back",
                "CALLER matched \"pw\"", "CALLER send \"xyz\"", "CALLER script-done"}));
}

// Off line the caller hears nothing and does nothing.
TEST_F(CallerTest, OffLineNothingReachesOrLeavesTheCaller) {
  Build("start offline\necho off\n");
  EXPECT_FALSE(caller_->online());
  // No call has been connected, so calls_ is empty and Receive must return before it touches
  // calls_.back().
  caller_->Receive("lost", now_);
  caller_->Type("keys", now_);
  caller_->Drop(now_);
  caller_->Disconnected(now_);
  EXPECT_EQ(caller_->transcript(), "");
  EXPECT_TRUE(caller_->calls().empty());
  EXPECT_EQ(TakeDte(), "");
  EXPECT_TRUE(log_->Find("CALLER").empty());
  EXPECT_EQ(modem_->NextEventTime(), MonoTime::max());
}

}  // namespace
}  // namespace tornelle::sim
