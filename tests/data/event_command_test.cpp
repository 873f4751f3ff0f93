// Stored commands, command lists and move routes, in data files and in save data.
#include "data/data_reader.h"
#include "data/event_command.h"
#include "data/save_stream.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"

namespace {

using data_test::DataTest;

// Feeds hand-made bytes and the writer's own output to the readers of commands, lists and move
// routes, and compares what comes back. Data-file input goes through the global dataReader, where
// a malformed command or list ends in a thrown int. Save input goes through the global saveStream,
// where a failed route read returns false instead. A test therefore has to put its bytes into the
// matching global before it reads, and has to begin a write or count pass before it calls
// WriteSave.
class EventCommandTest : public DataTest {};

// Six single bytes come first, then a four-byte step count, here 0. The option byte 0x0B is binary
// 1011, so flag bits 0, 1 and 3 are set and bit 2 is clear.
TEST_F(EventCommandTest, RouteBytesInStoredOrder) {
  dataReader.LoadBytes({3, 4, 6, 1, 0x0B, 0x03, 0, 0, 0, 0});
  MoveRoute route;
  ASSERT_TRUE(route.Read(false));
  EXPECT_EQ(route.animSpeed, 3);
  EXPECT_EQ(route.moveSpeed, 4);
  EXPECT_EQ(route.moveFrequency, 6);
  EXPECT_EQ(route.moveType, 1);
  EXPECT_EQ(route.optionFlags, 0x0B);
  EXPECT_TRUE(route.GetFlagBit0());
  EXPECT_TRUE(route.GetFlagBit1());
  EXPECT_FALSE(route.GetFlagBit2());
  EXPECT_TRUE(route.GetFlagBit3());
  EXPECT_EQ(route.routeFlags, 3);
}

TEST_F(EventCommandTest, CommandsAndListRoundTrip) {
  std::vector<EventCommand> list(3);
  list[0].args = {101, 5, -7};
  list[0].indent = 2;
  list[0].strings = {"hello", ""};
  list[1].args = {201};
  // The first step has arguments and no text, the second has text and no arguments, so a slip in
  // either length would shift everything read after it.
  list[1].routes.emplace_back();
  list[1].routes[0].moveType = 4;
  list[1].routes[0].steps.resize(2);
  list[1].routes[0].steps[0].code = 12;
  list[1].routes[0].steps[0].args = {1, 2};
  list[1].routes[0].steps[1].text = "abc";
  list[2].args = {0};
  for (bool utf8 : {false, true}) {
    ByteWriter w;
    w.utf8 = utf8;
    CommandListWrite(w, list);
    dataReader.LoadBytes(w.bytes);
    // The flag has to match the one the writer used, and it is set on both passes so that the
    // second does not inherit the first's value.
    dataReader.utf8 = utf8;
    int32_t count = 0;
    std::vector<EventCommand> read;
    CommandListRead(count, read);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].args, list[0].args);
    EXPECT_EQ(read[0].indent, 2);
    EXPECT_EQ(read[0].strings, list[0].strings);
    EXPECT_TRUE(read[0].routes.empty()) << "route marker 0";
    ASSERT_EQ(read[1].routes.size(), 1u) << "route marker 1";
    EXPECT_EQ(read[1].routes[0].moveType, 4);
    ASSERT_EQ(read[1].routes[0].steps.size(), 2u);
    EXPECT_EQ(read[1].routes[0].steps[0].args, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(read[1].routes[0].steps[1].text, "abc");
    EXPECT_EQ(read[2].GetCode(), -1) << "the last command becomes the end mark";
    // Nothing left over shows that reader and writer agree on the length of the whole list, not
    // just on the fields compared above.
    EXPECT_EQ(dataReader.Remaining(), 0);
  }
}

TEST_F(EventCommandTest, EmptyListGetsOneEndCommand) {
  dataReader.LoadBytes({0, 0, 0, 0});
  // Starting from count 5 and four commands shows that the read replaces old contents. The count
  // stays at the stored 0 while the vector holds one command, so the two can differ.
  int32_t count = 5;
  std::vector<EventCommand> read(4);
  CommandListRead(count, read);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].GetCode(), -1);
}

TEST_F(EventCommandTest, MalformedCommandsThrow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // A command is stored as argument count, four bytes per argument, indent, string count, strings,
  // route marker and routes. In the last case the six route bytes 3, 3, 3, 0, 2, 1 are followed by
  // 1, 0, 1, 0, a little-endian step count of 65537.
  const Case cases[] = {
      {"argument count 200", {200, 0, 0, 0, 0}},
      {"string count 130", {1, 0, 0, 0, 0, 0, 130}},
      {"route marker 255", {1, 0, 0, 0, 0, 0, 0, 255}},
      {"argument past the end", {2, 1, 0, 0, 0}},
      {"route steps past the end", {0, 0, 0, 1, 3, 3, 3, 0, 2, 5, 0, 0, 0}},
      {"route step count above the limit", {0, 0, 0, 1, 3, 3, 3, 0, 2, 1, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    dataReader.LoadBytes(c.bytes);
    EventCommand command;
    EXPECT_THROW(command.Read(), int) << c.name;
  }
  // A list count that the data cannot hold is refused before anything is allocated.
  dataReader.LoadBytes({0xFF, 0xFF, 0xFF, 0x0F, 0});
  // The stored count is 0x0FFFFFFF, or 268,435,455 commands, with a single byte behind it.
  int32_t count = 0;
  std::vector<EventCommand> list;
  EXPECT_THROW(CommandListRead(count, list), int);
}

TEST_F(EventCommandTest, SaveFormOfRoutes) {
  MoveRoute route;
  route.steps.resize(2);
  route.steps[0].code = 300;  // saved as its low 8 bits
  route.steps[0].text = "abc";
  route.steps[1].text = std::string(300, 'z');  // cut to 254 bytes
  saveStream.BeginWrite(0);
  route.WriteSave();
  // Only the bytes before position belong to the route. They are copied now because the counting
  // pass below leaves the buffer empty.
  const std::vector<uint8_t> bytes(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position);
  // The six route bytes and the four-byte step count fill offsets 0 to 9, so the first step starts
  // at 10 with 300 - 256 = 44, followed by its argument count of 0.
  EXPECT_EQ(bytes[10], 44);
  EXPECT_EQ(bytes[11], 0);
  EXPECT_EQ(bytes[12], 4) << "length byte of abc and its NUL";
  EXPECT_EQ(std::string(bytes.begin() + 13, bytes.begin() + 17), std::string("abc\0", 4));
  // The second step has its code at 17, its argument count at 18 and its length here: 254 bytes
  // and the NUL make 255, the most that a length byte can hold.
  EXPECT_EQ(bytes[19], 255);

  // The counting pass ends at the same position and writes nothing.
  const int written = saveStream.position;
  saveStream.BeginCount();
  route.WriteSave();
  EXPECT_EQ(saveStream.position, written);
  EXPECT_TRUE(saveStream.buffer.empty());

  saveStream.BeginRead(bytes, kSaveVersion, true);
  MoveRoute back;
  ASSERT_TRUE(back.Read(true));
  EXPECT_EQ(back.steps[0].code, 44);
  EXPECT_EQ(back.steps[0].text, "abc");
  EXPECT_EQ(back.steps[1].text, std::string(254, 'z'));
  EXPECT_FALSE(saveStream.overflow);

  // Every cut of the save data runs out cleanly.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The lengths run from 0 to one byte short of the whole, which was read with success above.
    saveStream.BeginRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), kSaveVersion, true);
    MoveRoute partial;
    EXPECT_FALSE(partial.Read(true)) << cut;
    EXPECT_TRUE(saveStream.overflow) << cut;
  }
}

TEST_F(EventCommandTest, SaveRouteWithTooManyStepsFails) {
  saveStream.BeginWrite(0);
  const uint8_t head[6] = {3, 3, 3, 0, 3, 2};
  saveStream.WriteBytes(head, 6);
  saveStream.WriteInt32(65537);
  // Ten bytes cover the six route bytes and the step count alone, so no step data follows. The
  // refusal comes as a false result, not as an exception.
  saveStream.BeginRead(std::vector<uint8_t>(saveStream.buffer.begin(), saveStream.buffer.begin() + 10), kSaveVersion, true);
  MoveRoute route;
  EXPECT_FALSE(route.Read(true));
}

}  // namespace
