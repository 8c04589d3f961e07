/*
 * Plays typed lines to AskLongDistance and compares both the answer and the whole text sent,
 * echoed typing included.
 */
#include "phone/long_distance_question.h"

#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

class LongDistanceQuestionTest : public PhoneTest {
 protected:
  char Ask(const std::vector<std::string>& answers) {
    Answer(answers);
    char answer = 0;
    EXPECT_EQ(EndingOf(run, [&] { answer = AskLongDistance(run.dialogue, run.Config); }),
              kNotEnded);
    return answer;
  }
};

TEST_F(LongDistanceQuestionTest, AsksUntilYesOrNo) {
  run.Config.YOURCITYST = "Toronto, ON";
  // The bare Enter and the x bring the question back; the small y is echoed as typed but counts as
  // 'Y'.
  EXPECT_EQ(Ask({"\r", "x\r", "y\r"}), 'Y');
  const std::string question =
      "\r\n\r\nWill I need to dial a 1- to call you from Toronto, ON? <Y/N>";
  EXPECT_EQ(Sent(), question + "\r" + question + "x\r" + question + "y\r");
}

TEST_F(LongDistanceQuestionTest, WithoutACityTheQuestionRunsOn) {
  // Just the first letter decides, so "No thanks" is an N.
  EXPECT_EQ(Ask({"No thanks\r"}), 'N');
  EXPECT_EQ(Sent(), "\r\n\r\nWill I need to dial a 1- to call you from ? <Y/N>No thanks\r");
}

}  // namespace
}  // namespace tornelle
