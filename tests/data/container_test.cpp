// The data-file container: reader primitives, header forms, scrambling, the byte-sum check and the
// rename of a damaged file.
#include <filesystem>
#include <fstream>

#include "data/common_event.h"
#include "data/data_reader.h"
#include "data_test_support.h"
#include "datawriter/data_writer.h"
#include "core/globals.h"
#include "support/temp_dir.h"

namespace {

using data_test::Bytes;
using data_test::DataTest;
using data_test::ProgramExit;

TEST(CrtRandomTest, FollowsTheRuntimeSequence) {
  CrtRandom r;
  r.Seed(1);
  // The well-known first values of the Microsoft C runtime's rand() after srand(1). Scrambled
  // files depend on this exact sequence, so another generator cannot replace it.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int v : expected) EXPECT_EQ(r.Next(), v);
  r.Seed(0xFFFFFF80u);  // a negative seed, as the ".project" key 0x80 gives
  for (int i = 0; i < 100; ++i) {
    const int v = r.Next();
    // Results keep to 15 bits, also when the seed has its top bit set.
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 0x7FFF);
  }
}

class DataReaderTest : public DataTest {};

// Reads one item of each kind in the order written. The reader keeps its place in the global
// dataReader, so the order of the calls must match the writer's.
TEST_F(DataReaderTest, ItemsAndStrings) {
  ByteWriter w;
  w.Byte(0xFE);
  w.Int16(-2);
  w.Int32(-123456);
  w.Int32(1);
  w.Byte(0);  // "" stored as n = 1 and one zero byte
  w.Int32(0);  // n = 0: no bytes, reads as ""
  w.RawString(std::string("ab\0cd", 5));  // text ends at the first NUL
  dataReader.LoadBytes(w.bytes);
  // Set after loading, so that the strings are taken as UTF-8 and not converted from a code page.
  dataReader.utf8 = true;
  EXPECT_EQ(dataReader.ReadSignedByte(), -2);
  EXPECT_EQ(dataReader.ReadInt16(), -2);
  EXPECT_EQ(dataReader.ReadInt32(), -123456);
  EXPECT_EQ(dataReader.ReadString(), "");
  EXPECT_EQ(dataReader.ReadString(), "");
  EXPECT_EQ(dataReader.ReadString(), "ab");
  EXPECT_EQ(dataReader.Remaining(), 0);
  // At the end of the data a read throws an int and does not return a filler value.
  EXPECT_THROW(dataReader.ReadByte(), int);
}

// Lengths and counts come from the file, so each must be checked against the bytes left before it
// is used; a bad one throws an int.
TEST_F(DataReaderTest, EveryReadIsBounded) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"int32 with three bytes", {1, 2, 3}},
      {"negative string length", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"string longer than the data", {10, 0, 0, 0, 'a'}},
      {"length of millions", {0x00, 0x00, 0x00, 0x7F}},
  };
  for (const auto& c : cases) {
    dataReader.LoadBytes(c.bytes);
    // The length is read first. In the first case the throw comes from that int32 itself, in the
    // others from the length being negative or larger than what is left.
    EXPECT_THROW(dataReader.ReadString(), int) << c.name;
  }
  dataReader.LoadBytes({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(dataReader.ReadCount(1), int) << "negative count";
  dataReader.LoadBytes({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  // The argument is the smallest size of one item: 3 * 4 = 12 bytes do not fit in the 8 left,
  // whereas 2 * 4 = 8 below fit exactly.
  EXPECT_THROW(dataReader.ReadCount(4), int) << "three int32 in eight bytes";
  dataReader.LoadBytes({2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(dataReader.ReadCount(4), 2);
}

TEST_F(DataReaderTest, CodePageStringsAreConvertedThenBounded) {
  ByteWriter w;
  w.utf8 = false;
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "あ";  // 600 bytes in the code page, 900 in UTF-8
  w.String(longText);
  w.String("ｱｲｳ～①");
  dataReader.LoadBytes(w.bytes);
  dataReader.utf8 = false;
  charSetIndex = 1;
  // The limit of 512 includes the ending NUL, so 511 bytes are usable: 170 characters take 510,
  // and a 171st would need 513. It applies to the converted text, not to the 600 stored bytes.
  const std::string bounded = dataReader.ReadString(512);
  EXPECT_EQ(bounded.size(), 510u) << "170 whole characters of three bytes";
  EXPECT_EQ(bounded, longText.substr(0, 510));
  // This reads correctly only if the first call moved past all 600 stored bytes and not just the
  // part it kept.
  EXPECT_EQ(dataReader.ReadString(512), "ｱｲｳ～①");
}

TEST_F(DataReaderTest, StringLimitCutsWholeCharacters) {
  ByteWriter w;
  w.RawString(std::string(600, 'a'));
  w.RawString(std::string(510, 'b') + "\xE3\x81\x82");  // 513 bytes: the last character does not fit
  dataReader.LoadBytes(w.bytes);
  dataReader.utf8 = true;
  // One-byte characters fill the limit completely: 511 bytes plus the ending NUL.
  EXPECT_EQ(dataReader.ReadString(512).size(), 511u);
  EXPECT_EQ(dataReader.ReadString(512), std::string(510, 'b'));
}

// Every header form and layout gives back the body as written.
TEST_F(DataReaderTest, HeaderFormsRoundTrip) {
  std::vector<uint8_t> body;
  // Because 7 is odd, the first 256 bytes take every byte value once, so a fault that touches only
  // some values would show.
  for (int i = 0; i < 300; ++i) body.push_back(static_cast<uint8_t>(i * 7));
  struct Layout {
    const char* name;
    DataFileLayout layout;
  };
  const Layout layouts[] = {{"common events", kCommonEventLayout}, {"Game.dat", kGameDatLayout},
                            {"short M", kShortMLayout}, {"map", kMapLayout}};
  struct Form {
    const char* name;
    DataHeaderForm form;
    std::array<uint8_t, 3> seeds;
    // A 0 keeps the layout's own type letter.
    char wrongLetter;
    DataHeaderForm expected;
  };
  const Form forms[] = {
      {"plain", DataHeaderForm::Plain, {0, 0, 0}, 0, DataHeaderForm::Plain},
      {"plain with seeds", DataHeaderForm::Plain, {9, 8, 7}, 0, DataHeaderForm::Plain},
      {"scrambled", DataHeaderForm::Scrambled, {200, 1, 77}, 0, DataHeaderForm::Scrambled},
      {"scrambled, seeds all zero", DataHeaderForm::Scrambled, {0, 0, 0}, 0, DataHeaderForm::Scrambled},
      {"four letters, wrong type letter", DataHeaderForm::Scrambled, {3, 4, 5}, 'Q', DataHeaderForm::Scrambled},
      {"PTK", DataHeaderForm::Ptk, {1, 2, 3}, 0, DataHeaderForm::Ptk},
  };
  for (const auto& l : layouts) {
    for (const auto& f : forms) {
      if (l.layout.headerSize == 20 && f.form == DataHeaderForm::Ptk) continue;
      if (l.layout.headerSize == 20 && f.wrongLetter != 0) continue;
      for (bool utf8 : {false, true}) {
        DataWriteOptions o;
        o.form = f.form;
        o.seeds = f.seeds;
        o.utf8 = utf8;
        o.typeLetterOverride = f.wrongLetter;
        o.ptkBlock = {0x11, 0x22, 0x33};
        const std::vector<uint8_t> file = DataFileWrap(l.layout, o, body);
        dataReader.LoadBytes(file);
        const DataFileHeaderInfo info = DataFilePrepare(l.layout);
        SCOPED_TRACE(std::string(l.name) + " / " + f.name + (utf8 ? " / UTF-8" : " / code page"));
        EXPECT_EQ(info.form, f.expected);
        EXPECT_EQ(info.utf8, utf8);
        EXPECT_EQ(dataReader.utf8, utf8);
        if (f.form == DataHeaderForm::Ptk) {
          EXPECT_EQ(info.ptkBlock, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
        }
        // DataFilePrepare has undone the scrambling in the buffer and left position on the first
        // body byte, so everything from there on must equal the body.
        const std::vector<uint8_t> parsed(dataReader.buffer.begin() + dataReader.position, dataReader.buffer.end());
        EXPECT_EQ(parsed, body);
        // With all three seeds 0 the stored body is not required to differ, so that case is left
        // out here.
        if (f.form == DataHeaderForm::Scrambled && (f.seeds[0] | f.seeds[1] | f.seeds[2]) != 0) {
          EXPECT_NE(std::vector<uint8_t>(file.end() - 300, file.end()), body) << "the body is stored scrambled";
        }
        // The sum over the body read holds.
        dataReader.position = dataReader.Size();
        // The sum covers the body only up to the reader's position. The body was compared without
        // being read, which is why position had to be moved to the end by hand.
        EXPECT_NO_THROW(DataFileCheckSum(info, "unused"));
      }
    }
  }
}

// Gives each test an own temporary folder and puts dataFolder back afterwards, since some tests
// point it there.
class DamagedFileTest : public DataTest {
 protected:
  pyrel_test::TempDir dir;
  std::string savedFolder = dataFolder;
  void TearDown() override {
    dataFolder = savedFolder;
    DataTest::TearDown();
  }

  // Builds a small file of two events, the second named so that a successful load can be
  // recognised.
  std::vector<uint8_t> CommonEvents(std::array<uint8_t, 3> seeds, DataHeaderForm form) {
    DataWriteOptions o;
    o.form = form;
    o.seeds = seeds;
    std::vector<Game_CommonEvent> list(2);
    list[1].name = "second";
    return CommonEventFileWrap(list, o);
  }
  static std::vector<uint8_t> CommonEventFileWrap(const std::vector<Game_CommonEvent>& list, const DataWriteOptions& o) {
    return CommonEventFileWrite(list, o);
  }
};

TEST_F(DamagedFileTest, SumCoversExactlyTheBytesRead) {
  // Bytes after the terminator are outside the sum: the file still loads.
  std::vector<uint8_t> file = CommonEvents({5, 6, 7}, DataHeaderForm::Scrambled);
  // The sum was computed when the file was written, so these two bytes would spoil it if the check
  // ran to the end of the file and not to the last byte read.
  file.push_back(0x42);
  file.push_back(0x43);
  EXPECT_TRUE(CommonEventLoadBytes(file, "ce.dat"));
  EXPECT_EQ(commonEventList.size(), 2u);
  EXPECT_EQ(commonEventList[1].name, "second");

  // A changed byte inside the body read ends the program.
  std::vector<uint8_t> damaged = CommonEvents({5, 6, 7}, DataHeaderForm::Plain);
  // Changes one bit near the end of the body, ahead of the terminator. The record still parses, so
  // it is the sum check that ends the program and not a malformed record.
  damaged[damaged.size() - 5] ^= 0x01;
  try {
    // ProgramExit stands in for the end of the process, so reaching the next line means the damage
    // went unnoticed.
    CommonEventLoadBytes(damaged, (dir.path() / "missing.dat").string());
    ADD_FAILURE() << "the program should end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  ASSERT_EQ(notices().reports.size(), 1u);
  // The file named is not on disk, so the report must not claim a rename.
  EXPECT_NE(notices().reports[0][0].find("が改竄されたか、破損している可能性があります。\nファイル名を変更できませんでした。"),
            std::string::npos);
}

TEST_F(DamagedFileTest, DamagedFileOnDiskIsRenamed) {
  std::vector<uint8_t> damaged = CommonEvents({5, 6, 7}, DataHeaderForm::Scrambled);
  damaged[damaged.size() - 5] ^= 0x20;
  dir.Write("BasicData/CommonEvent.dat", damaged);
  // The first choice of name is already taken, which forces the rename on to ".brokenx" and must
  // leave this older file alone.
  dir.Write("BasicData/CommonEvent.dat.broken", std::string("older"));
  // The folder is joined to the relative name as it is, so it needs its own closing slash.
  dataFolder = dir.path().string() + "/";
  EXPECT_THROW(CommonEventLoad("BasicData/CommonEvent.dat"), ProgramExit);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "BasicData/CommonEvent.dat"));
  EXPECT_EQ(dir.Read("BasicData/CommonEvent.dat.broken"), "older");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "BasicData/CommonEvent.dat.brokenx"));
  ASSERT_EQ(notices().reports.size(), 1u);
  EXPECT_EQ(notices().reports[0][0], "ファイル " + dataFolder +
                                         "BasicData/CommonEvent.dat が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
}

// A plain header whose seeds are all 0 turns the sum check off. The same form with seeds 5, 6, 7
// is checked, as the changed byte in SumCoversExactlyTheBytesRead shows.
TEST_F(DamagedFileTest, PlainFileWithZeroSeedsHasNoSumCheck) {
  std::vector<uint8_t> file = CommonEvents({0, 0, 0}, DataHeaderForm::Plain);
  file[2] ^= 0x55;  // a wrong sum byte
  EXPECT_TRUE(CommonEventLoadBytes(file, "ce.dat"));
  EXPECT_TRUE(notices().reports.empty());
}

TEST_F(DamagedFileTest, RenameAppendsXWhileTheNameIsTaken) {
  const std::string base = (dir.path() / "Map.mps").string();
  struct Case {
    int taken;  // how many names are taken already: .broken, .brokenx, ...
    std::string expected;
  };
  // With three names taken (".broken", ".brokenx" and ".brokenxx") the next free one is
  // ".brokenxxx".
  const Case cases[] = {{0, ".broken"}, {1, ".brokenx"}, {3, ".brokenxxx"}};
  for (const auto& c : cases) {
    // Emptied for each case, as files left by the one before would count as taken names.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    dir.Write("Map.mps", std::string("damaged"));
    std::string taken = base + ".broken";
    for (int i = 0; i < c.taken; ++i, taken += "x") {
      std::ofstream(taken) << "keep";
    }
    EXPECT_EQ(DataFileRenameBroken(base), base + c.expected);
    EXPECT_FALSE(std::filesystem::exists(base));
    // With no name taken this is the damaged file itself under its new name; otherwise it is the
    // older file, which must be unchanged.
    std::ifstream kept(base + ".broken");
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, c.taken > 0 ? "keep" : "damaged") << "a taken name is never replaced";
  }
}

TEST_F(DamagedFileTest, RenameGivesUpButStillReportsAndEnds) {
  // A file that is not on disk (read from an archive) cannot be renamed, nor one whose 64 new names
  // are all taken; the report says the rename was not done, and the file keeps its bytes.
  const std::string inArchive = (dir.path() / "InArchive.dat").string();
  const std::string everyNameTaken = dir.Write("Map.mps", std::string("damaged")).string();
  std::string taken = everyNameTaken + ".broken";
  // Takes ".broken" and the names with 1 to 63 x after it. The loop leaves the 65th name, with 64
  // x, in taken for the last check.
  for (int i = 0; i < 64; ++i, taken += "x") std::ofstream(taken) << "keep";
  for (const std::string& path : {inArchive, everyNameTaken}) {
    SCOPED_TRACE(path);
    notices().reports.clear();
    // An empty result means that nothing was renamed.
    EXPECT_EQ(DataFileRenameBroken(path), "");
    // Tries the rename itself, reports the outcome and then ends the program, here by throwing.
    // Neither path can be renamed, so both give the same wording.
    EXPECT_THROW(DataFileReportDamaged(path), ProgramExit);
    ASSERT_EQ(notices().reports.size(), 1u);
    EXPECT_EQ(notices().reports[0][0],
              "ファイル " + path + " が改竄されたか、破損している可能性があります。\nファイル名を変更できませんでした。");
  }
  EXPECT_EQ(dir.Read("Map.mps"), "damaged");
  EXPECT_FALSE(std::filesystem::exists(taken)) << "no 65th name is tried";
}

}  // namespace

// The scrambler's pass runs the generator in lanes; it must give exactly the generator's sequence.
TEST(Scrambler, PassMatchesTheGeneratorSequence) {
  // The lengths run from nothing to 1000, so passes too short to fill the lanes are covered as
  // well as long ones with steps left over.
  for (int stride : {1, 3, 7}) {
    for (int length : {0, 1, 7, 8, 9, 55, 64, 1000}) {
      for (uint32_t seed : {0u, 1u, 200u, 255u}) {
        // The pass starts at offset 5, so the first five bytes must keep 0xA5. Both buffers start
        // out equal, and the whole of them is compared.
        std::vector<uint8_t> fast(static_cast<size_t>(length) + 5, 0xA5), slow = fast;
        ScramblePass(fast.data(), 5, length + 5, stride, seed);
        CrtRandom random;
        random.Seed(seed);
        // One number is drawn for each byte changed, not for each byte passed: stride 3 over
        // length 8 changes offsets 5, 8 and 11 with three draws.
        for (int i = 5; i < length + 5; i += stride) slow[i] ^= static_cast<uint8_t>(random.Next() >> kScrambleShift);
        EXPECT_EQ(fast, slow) << "stride " << stride << " length " << length << " seed " << seed;
      }
    }
  }
}
