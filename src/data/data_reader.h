#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The C runtime's rand sequence (state x 214013 + 2531011, result bits 16 to 30). The scrambled data
// formats and the enciphered ".project" files depend on this exact sequence, so it is kept here
// rather than taken from the process's rand.
class CrtRandom {
 public:
  void Seed(uint32_t seed) { state = seed; }
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state = 1;
};

// One generator for every scrambling pass, data files and saves alike (main thread only).
extern CrtRandom dataRandom;

// Constants of the scrambled container: the stride of each of the three passes and the shift applied
// to each generator result before its low byte is used. Data files, saves and our own writers all
// use these values; changing them makes every scrambled file unreadable.
inline constexpr int kScrambleStrides[3] = {1, 3, 7};
inline constexpr int kScrambleShift = 4;

// Cursor over one whole data file in memory. Every read checks the bytes left first; a read past the
// end, a negative count or a count larger than the data left throws the int -1 (malformed file), which
// the file's loader catches.
class DataReader {
 public:
  std::vector<uint8_t> buffer;
  int position = 0;
  bool utf8 = false;  // strings are stored as UTF-8; otherwise they are in the game's code page

  // Reads the whole file through the kit's file layer; false when it cannot be opened or read.
  bool Load(const std::string& path);
  // Takes the bytes of a file already in memory (tests, fuzz targets, archives).
  void LoadBytes(std::vector<uint8_t> bytes);
  void Release();

  int Size() const { return static_cast<int>(buffer.size()); }
  int Remaining() const { return Size() - position; }

  uint8_t ReadByte();
  int8_t ReadSignedByte();
  int16_t ReadInt16();
  int32_t ReadInt32();
  int32_t PeekInt32() const;
  void Skip(int64_t count);
  // int32 length counting the NUL, then the bytes; the text is the bytes up to the first NUL,
  // converted from the code page unless utf8. limit (counting the NUL) bounds the stored bytes and
  // the converted text; 0 means no limit. A stored length of 0 reads as "".
  std::string ReadString(int limit = 0);
  // The stored text without conversion (route-step texts).
  std::string ReadRawBytes(int count);
  // An int32 element count that must be 0 or more and fit the bytes left at minWidth bytes per
  // element; anything else throws -1 before the caller allocates from it.
  int32_t ReadCount(int minWidth);
  // Throws -1 unless count bytes are left.
  void Require(int64_t count) const;
};

extern DataReader dataReader;

// The locale name of the game's code page (localeNames[charSetIndex]; entry 1 for an index outside).
const char* DataLocaleName();
// Code-page text of the current game to UTF-8.
std::string DataTextToUtf8(const std::string& codePageText);
// The same keeping the encoded-text escapes (save data).
std::string DataTextToUtf8KeepCodes(const std::string& codePageText);
// Cuts text so that it fits a buffer of limit bytes including the NUL, never inside a UTF-8 sequence.
std::string DataTextBound(std::string text, int limit);

// Header forms of the data-file container, in the order they are recognised.
enum class DataHeaderForm { Plain, Ptk, Scrambled };

// Where a format keeps its header fields.
struct DataFileLayout {
  int headerSize = 10;         // 10 short form, 20 long form (map files)
  int seedIndex[3] = {0, 3, 9};
  int utf8Index = 6;           // byte that holds "U" for UTF-8 strings
  char typeLetter = 'M';       // short form only
  bool allowPtk = true;        // short form only
};

inline constexpr DataFileLayout kGameDatLayout{10, {0, 8, 6}, 9, 'M', true};
inline constexpr DataFileLayout kCommonEventLayout{10, {0, 3, 9}, 6, 'C', true};
inline constexpr DataFileLayout kShortMLayout{10, {0, 3, 9}, 6, 'M', true};
inline constexpr DataFileLayout kMapLayout{20, {0, 3, 9}, 16, 0, false};

// Result of preparing the reader's buffer for parsing.
struct DataFileHeaderInfo {
  DataHeaderForm form = DataHeaderForm::Plain;
  uint8_t seeds[3] = {0, 0, 0};
  uint8_t sumByte = 0;
  bool utf8 = false;
  int bodyStart = 10;
  std::vector<uint8_t> ptkBlock;  // the block stepped over in the PTK form

  bool AnySeed() const { return seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0; }
};

DataHeaderForm DataHeaderRecognize(const std::vector<uint8_t>& bytes, const DataFileLayout& layout);
// Recognises the header of the file in dataReader, descrambles the body unless plain, steps over the
// PTK block, sets dataReader.utf8 and leaves the position at the first byte to parse. Throws -1 when
// the file is shorter than its header or its PTK block.
DataFileHeaderInfo DataFilePrepare(const DataFileLayout& layout);

// The scrambler (its passes undo themselves). checkMode 0 descrambles only; above 0 checks the 8-bit
// sum of [start, end) against sumByte after the passes and runs the damaged-file steps on a mismatch;
// below 0 stores the sum of the plain bytes into sumByte before the passes.
void DataFileDescramble(uint8_t* buffer, int start, int end, int seedCount, const uint8_t* seeds, int checkMode,
                        uint8_t& sumByte, const std::string& fileName);
uint8_t DataByteSum(const uint8_t* buffer, int start, int end);
// One pass of the scrambler: every stride-th byte of [start, end) XORed with the next result of the
// generator seeded with seed (shifted by kScrambleShift).
void ScramblePass(uint8_t* buffer, int start, int end, int stride, uint32_t seed);
// After parsing: the sum check of [bodyStart, dataReader.position) when a seed is non-zero.
void DataFileCheckSum(const DataFileHeaderInfo& header, const std::string& fileName);

// A damaged file: rename it with ".broken" (plus "x" while taken, bounded), report whether the rename
// was done, and end the program.
void DataFileReportDamaged(const std::string& fileName);
// The rename alone, to the name followed by suffix (plus "x" while that name is taken, bounded);
// returns the new name, or "" when it gave up.
std::string DataFileRenameBroken(const std::string& fileName, const std::string& suffix = ".broken");
