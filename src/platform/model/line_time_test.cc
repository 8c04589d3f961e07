#include "platform/model/line_time.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

using std::chrono::milliseconds;

TEST(LineTimeTest, BytesTakeTenBitTimesEachAtTheRate) {
  LineTime line;
  EXPECT_EQ(line.TimeOf(6), milliseconds(25));  // 2400 bit/s until told
  line.SetRate(300);
  EXPECT_EQ(line.TimeOf(6), milliseconds(200));
  line.SetRate(0);
  EXPECT_EQ(line.rate(), 300);
  line.SetRate(9600);
  EXPECT_EQ(line.TimeOf(3), MonoTime(3'125'000));
  EXPECT_EQ(line.TimeOf(1), MonoTime(1'041'667)) << "rounded up";
}

TEST(LineTimeTest, BytesWaitBehindThoseStillOnTheirWay) {
  LineTime line;
  line.SetRate(2400);
  line.Send(6, milliseconds(1000));
  EXPECT_EQ(line.free_at(), milliseconds(1025));
  line.Send(6, milliseconds(1010));  // behind the first six
  EXPECT_EQ(line.free_at(), milliseconds(1050));
  line.Send(6, milliseconds(2000));  // the line was idle again
  EXPECT_EQ(line.free_at(), milliseconds(2025));
}

TEST(LineTimeTest, BytesNotYetSentKeepTheLineBusyAfterNow) {
  LineTime line;
  line.SetRate(2400);
  line.Send(6, milliseconds(1000));
  line.NotYetSent(6, milliseconds(1010));  // already counted: no second time
  EXPECT_EQ(line.free_at(), milliseconds(1035));
  line.NotYetSent(1, milliseconds(1011));
  EXPECT_EQ(line.free_at(), milliseconds(1035));
}

}  // namespace
}  // namespace tornelle
