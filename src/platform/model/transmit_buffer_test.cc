/*
 * Checks TransmitBuffer against a device whose room the test sets by hand: bytes must come out in
 * the order they went in, and refused ones must not slip in. SlowDevice lends its plain and
 * gathered writers to Flush and PutThrough; both draw on one room count and append to one string,
 * so a test can mix them and compare what arrived. Hard errors come from small writers that set
 * errno and take nothing.
 */
#include "platform/model/transmit_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tornelle {
namespace {

// A device that takes at most `room` bytes until given more.
struct SlowDevice {
  std::string received;
  size_t room = 0;
  TransmitBuffer::Writer writer() {
    // The lambda keeps a pointer to this device, so the device must outlive the writer and stay
    // where it is.
    return [this](const uint8_t* data, size_t size) -> ssize_t {
      if (room == 0) {
        errno = EAGAIN;
        return -1;
      }
      size_t taken = std::min(size, room);
      received.append(reinterpret_cast<const char*>(data), taken);
      room -= taken;
      return static_cast<ssize_t>(taken);
    };
  }
  // The same device written through writev(): counts its writes.
  int gathered_writes = 0;
  TransmitBuffer::GatherWriter gather_writer() {
    return [this](const iovec* pieces, int count) -> ssize_t {
      // Refused calls count too, so a test sees a needless retry even when no byte moved.
      ++gathered_writes;
      if (room == 0) {
        errno = EAGAIN;
        return -1;
      }
      ssize_t total = 0;
      // As with writev(), a short write may end inside a piece: pieces of 8 and 20 with room 10
      // give 8 and then 2.
      for (int i = 0; i < count && room > 0; ++i) {
        size_t taken = std::min(pieces[i].iov_len, room);
        received.append(static_cast<const char*>(pieces[i].iov_base), taken);
        room -= taken;
        total += static_cast<ssize_t>(taken);
      }
      return total;
    };
  }
};

TEST(TransmitBufferTest, FullBufferRefusesUntilTheDeviceTakesMore) {
  TransmitBuffer buffer(8);
  for (uint8_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(buffer.Put(i));
  }
  EXPECT_FALSE(buffer.Put(99));
  EXPECT_EQ(buffer.room(), 0u);

  SlowDevice device;
  device.room = 3;
  // The device takes 0, 1 and 2 of the 8 bytes. A short write is no error, so Flush returns true
  // with 5 left, and the next three Puts land at the ring's start.
  EXPECT_TRUE(buffer.Flush(device.writer()));
  EXPECT_EQ(buffer.size(), 5u);
  EXPECT_TRUE(buffer.Put(8));
  EXPECT_TRUE(buffer.Put(9));
  EXPECT_TRUE(buffer.Put(10));
  EXPECT_FALSE(buffer.Put(11));
}

// A small buffer wraps round its ring; a large one also grows its ring
// while the waiting bytes wrap round it.
TEST(TransmitBufferTest, KeepsOrderAndLosesNothingAcrossTheRingsEnd) {
  for (size_t capacity : {size_t{5}, size_t{5000}}) {
    SCOPED_TRACE(capacity);
    TransmitBuffer buffer(capacity);
    SlowDevice device;
    std::string sent;
    for (int i = 0; i < 2000; ++i) {
      const std::string piece(1 + i % std::min<size_t>(capacity, 37), static_cast<char>(i * 7));
      const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
      // A piece is at most as long as the capacity and each Flush here finds room for at least one
      // byte, so this loop ends.
      while (!buffer.Put(bytes, piece.size())) {
        device.room = 1 + i % 300;  // the device drains a little at a time
        ASSERT_TRUE(buffer.Flush(device.writer()));
      }
      sent += piece;
      // Every fourth round the room is 0, so Flush also meets EAGAIN with bytes waiting and must
      // keep them.
      device.room = i % 4;  // and a little now and then, as it fills
      ASSERT_TRUE(buffer.Flush(device.writer()));
    }
    device.room = sent.size();
    ASSERT_TRUE(buffer.Flush(device.writer()));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(device.received, sent);
  }
}

TEST(TransmitBufferTest, MultiBytePutIsAllOrNothing) {
  TransmitBuffer buffer(4);
  const uint8_t three[] = {1, 2, 3};
  EXPECT_TRUE(buffer.Put(three, 3));
  EXPECT_FALSE(buffer.Put(three, 2));
  EXPECT_EQ(buffer.size(), 3u);
}

TEST(TransmitBufferTest, ControlBytesAreTakenPastCapacityInOrder) {
  TransmitBuffer buffer(4);
  const uint8_t data[] = {'a', 'b', 'c', 'd'};
  const uint8_t control[] = {'X', 'Y', 'Z'};
  SlowDevice device;
  device.room = 2;
  ASSERT_TRUE(buffer.Put(data, 4));
  ASSERT_TRUE(buffer.Flush(device.writer()));  // the ring now wraps
  ASSERT_TRUE(buffer.Put(data, 2));
  // Seven bytes do not fit the ring of 4, so Grow copies c, d, a, b from the head on into a larger
  // ring before X, Y, Z follow.
  buffer.PutControl(control, 3);
  EXPECT_EQ(buffer.size(), 7u);
  // With 7 waiting over a capacity of 4, room() gives 0; a plain subtraction would wrap to a huge
  // size.
  EXPECT_FALSE(buffer.Put('e'));
  device.room = 100;
  ASSERT_TRUE(buffer.Flush(device.writer()));
  EXPECT_EQ(device.received, "abcdabXYZ");
}

TEST(TransmitBufferTest, PutThroughAppendsWhatFitsWithoutWriting) {
  TransmitBuffer buffer(8);
  SlowDevice device;
  device.room = 100;
  bool failed = false;
  const std::string text = "abcdefgh";
  EXPECT_EQ(buffer.PutThrough(reinterpret_cast<const uint8_t*>(text.data()), 8,
                              device.gather_writer(), &failed),
            8u);
  EXPECT_EQ(device.gathered_writes, 0);
  EXPECT_EQ(buffer.size(), 8u);
  EXPECT_FALSE(failed);
}

TEST(TransmitBufferTest, PutThroughWritesWaitingBytesThenTheBlockAndKeepsWhatIsLeft) {
  struct Case {
    size_t room;         // what the device takes
    size_t taken;        // of the block
    std::string device;  // what it received
    size_t waiting;      // left in the buffer
  };
  const std::string waiting = "wxyzWXYZ";
  const std::string block(20, 'b');
  // Each case offers 28 bytes, 8 waiting and 20 new. With room 2, w and x leave the ring, which
  // frees two places for the block's first two bytes: taken is 2 though none of the block was
  // written.
  const Case cases[] = {
      {100, 20, waiting + block, 0},              // all of it, in one write
      {10, 10, waiting + block.substr(0, 2), 8},  // 2 written, 8 kept
      {2, 2, "wx", 8},                            // the old bytes first, none of the block
  };
  for (const Case& c : cases) {
    TransmitBuffer buffer(8);
    SlowDevice device;
    device.room = 3;
    ASSERT_TRUE(buffer.Put(reinterpret_cast<const uint8_t*>("abcwxyz"), 7));
    ASSERT_TRUE(buffer.Flush(device.writer()));  // the ring now wraps
    ASSERT_TRUE(buffer.Put(reinterpret_cast<const uint8_t*>("WXYZ"), 4));
    device.received.clear();
    device.room = c.room;
    // The short Flush above left the device marked full; without this call PutThrough would write
    // nothing and take 0.
    buffer.RoomReported();
    bool failed = false;
    EXPECT_EQ(buffer.PutThrough(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                device.gather_writer(), &failed),
              c.taken)
        << c.room;
    EXPECT_FALSE(failed);
    EXPECT_EQ(device.received, c.device) << c.room;
    EXPECT_EQ(buffer.size(), c.waiting) << c.room;
    device.room = 100;
    device.received.clear();
    ASSERT_TRUE(buffer.Flush(device.writer()));
    EXPECT_EQ(device.received, (waiting + block).substr(c.device.size(), c.waiting)) << c.room;
  }
}

TEST(TransmitBufferTest, AfterAShortWritePutThroughOnlyAppendsUntilRoomIsReported) {
  TransmitBuffer buffer(8);
  SlowDevice device;
  device.room = 5;
  bool failed = false;
  const std::string block(20, 'b');
  const auto* data = reinterpret_cast<const uint8_t*>(block.data());
  EXPECT_EQ(buffer.PutThrough(data, block.size(), device.gather_writer(), &failed), 13u);
  EXPECT_EQ(device.gathered_writes, 1);  // short: not tried again at once
  EXPECT_TRUE(buffer.device_full());

  device.room = 100;
  // The ring is full and the mark still stands, so nothing is taken although the device has room.
  EXPECT_EQ(buffer.PutThrough(data + 13, 7, device.gather_writer(), &failed), 0u);
  EXPECT_EQ(device.gathered_writes, 1);

  buffer.RoomReported();
  EXPECT_EQ(buffer.PutThrough(data + 13, 7, device.gather_writer(), &failed), 7u);
  EXPECT_EQ(device.gathered_writes, 2);  // the waiting bytes and the block in one write
  EXPECT_EQ(device.received, block);
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(buffer.device_full());
  EXPECT_FALSE(failed);
}

TEST(TransmitBufferTest, PutThroughReportsAHardWriteError) {
  TransmitBuffer buffer(4);
  ASSERT_TRUE(buffer.Put(reinterpret_cast<const uint8_t*>("abcd"), 4));
  bool failed = false;
  // EIO is neither an interruption nor "would block", so PutThrough stops at once; nothing was
  // consumed or appended, and the four waiting bytes stay.
  buffer.PutThrough(
      reinterpret_cast<const uint8_t*>("efgh"), 4,
      [](const iovec*, int) -> ssize_t {
        errno = EIO;
        return -1;
      },
      &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(buffer.size(), 4u);
}

TEST(TransmitBufferTest, HardWriteErrorIsReported) {
  TransmitBuffer buffer;
  buffer.Put('x');
  EXPECT_FALSE(buffer.Flush([](const uint8_t*, size_t) -> ssize_t {
    errno = EPIPE;
    return -1;
  }));
  // Flush drops bytes only after a write took them, so x is still waiting.
  EXPECT_EQ(buffer.size(), 1u);
}

}  // namespace
}  // namespace tornelle
