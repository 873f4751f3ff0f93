/*
 * Holds a data file in memory, reads little-endian values from it with bounds checks, and undoes
 * and verifies the scrambling of its body. A loader first fills the shared dataReader, then calls
 * DataFilePrepare, which recognizes the header, descrambles the body in place and sets the text
 * encoding and position. After the last record it calls DataFileCheckSum, which needs the buffer
 * and the final position still in place. Malformed data throws an int that callers must catch,
 * while a wrong sum leads to a report and the end of the program.
 */
#include "data/data_reader.h"

#include <cstring>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_file_rename.h"
#include "core/globals.h"
#include "core/text_encoding.h"

CrtRandom dataRandom;
DataReader dataReader;

namespace {

[[noreturn]] void Malformed() { throw -1; }

}  // namespace

// Drops the old contents first, so a failed load leaves an empty buffer. The utf8 flag is not
// reset here; the caller sets it from the file's header.
bool DataReader::Load(const std::string& path) {
  Release();
  const int handle = DxFileOpen(path.c_str());
  if (handle <= 0) return false;
  const int64_t size = DxFileGetSize(path.c_str());
  // Positions and sizes are ints, which limits the file size.
  if (size < 0 || size > std::numeric_limits<int>::max()) {
    DxFileClose(handle);
    return false;
  }
  buffer.assign(static_cast<size_t>(size), 0);
  // An empty file counts as loaded; the reads that follow then fail on it.
  const int64_t got = size > 0 ? DxFileRead(buffer.data(), size, handle) : 0;
  DxFileClose(handle);
  if (got != size) {
    Release();
    return false;
  }
  position = 0;
  return true;
}

void DataReader::LoadBytes(std::vector<uint8_t> bytes) {
  // An oversized input becomes an empty buffer. Nothing is reported at this point, but the first
  // read throws.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) bytes.clear();
  buffer = std::move(bytes);
  position = 0;
}

void DataReader::Release() {
  buffer.clear();
  buffer.shrink_to_fit();
  position = 0;
}

void DataReader::Require(int64_t count) const {
  // Compares with what is left: at position 8 of 10, a count of 2 passes and 3 throws. The callers
  // check before they move, so a refused access leaves the position unchanged.
  if (count < 0 || position < 0 || count > static_cast<int64_t>(Size()) - position) Malformed();
}

uint8_t DataReader::ReadByte() {
  Require(1);
  return buffer[static_cast<size_t>(position++)];
}

int8_t DataReader::ReadSignedByte() { return static_cast<int8_t>(ReadByte()); }

int16_t DataReader::ReadInt16() {
  Require(2);
  const uint8_t* p = buffer.data() + position;
  position += 2;
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

int32_t DataReader::ReadInt32() {
  Require(4);
  const uint8_t* p = buffer.data() + position;
  position += 4;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

int32_t DataReader::PeekInt32() const {
  Require(4);
  const uint8_t* p = buffer.data() + position;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void DataReader::Skip(int64_t count) {
  Require(count);
  position += static_cast<int>(count);
}

int32_t DataReader::ReadCount(int minWidth) {
  const int32_t count = ReadInt32();
  if (count < 0) Malformed();
  // Rejects a damaged count before a caller sizes a vector by it. A count of 1000 with minWidth 4
  // needs 4000 bytes left; the product is formed in 64 bits so it cannot overflow.
  if (minWidth > 0 && static_cast<int64_t>(count) * minWidth > Remaining()) Malformed();
  return count;
}

std::string DataReader::ReadRawBytes(int count) {
  Require(count);
  const char* p = reinterpret_cast<const char*>(buffer.data() + position);
  position += count;
  // The text ends at the first zero byte, but the position moves past the whole field: six bytes
  // "abc" plus three zeros yield "abc" and advance by 6.
  return std::string(p, strnlen(p, static_cast<size_t>(count)));
}

std::string DataReader::ReadString(int limit) {
  const int32_t length = ReadInt32();
  if (length < 0) Malformed();
  std::string text = ReadRawBytes(length);
  // Code-page text is converted whole and bounded afterwards, so that a cut never splits a
  // double-byte character of the code page.
  if (!utf8 && !text.empty()) text = DataTextToUtf8(text);
  // A limit of 0 or less leaves the text at full length.
  if (limit > 0) text = DataTextBound(std::move(text), limit);
  return text;
}

const char* DataLocaleName() {
  // An index outside 0 to 9 falls back to entry 1, so the table is not read out of range.
  return charSetIndex >= 0 && charSetIndex < 10 ? localeNames[charSetIndex] : localeNames[1];
}

std::string DataTextToUtf8(const std::string& codePageText) {
  return CodePageToUtf8(DataLocaleName(), codePageText.c_str());
}

std::string DataTextToUtf8KeepCodes(const std::string& codePageText) {
  return CodePageToUtf8KeepCodes(codePageText.c_str(), DataLocaleName());
}

// Keeps text shorter than limit as it is, and cuts longer text to at most limit - 1 bytes. The
// input has to be UTF-8 already.
std::string DataTextBound(std::string text, int limit) {
  if (limit <= 0 || static_cast<int>(text.size()) < limit) return text;
  size_t cut = static_cast<size_t>(limit - 1);
  // Step back over UTF-8 continuation bytes so no character is cut in half.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  // With limit 3, the bytes 61 C3 A9 start with cut = 2. A9 is a continuation byte, so cut drops
  // to 1 and only "a" remains.
  text.resize(cut);
  return text;
}

// Scrambled is the fallback, not a positive match: a foreign or too short file gets it as well and
// is only found out by later checks.
DataHeaderForm DataHeaderRecognize(const std::vector<uint8_t>& b, const DataFileLayout& layout) {
  if (layout.headerSize >= 20) {
    if (b.size() >= 15 && std::memcmp(b.data() + 10, "YARBM", 5) == 0) return DataHeaderForm::Plain;
    return DataHeaderForm::Scrambled;
  }
  if (b.size() < 10) return DataHeaderForm::Scrambled;
  if (b[1] == 'Y' && b[4] == 'A' && b[5] == 'R' && b[7] == 'B' && b[8] == static_cast<uint8_t>(layout.typeLetter)) {
    return DataHeaderForm::Plain;
  }
  if (layout.allowPtk && b[1] == 'P' && b[5] == 'T' && b[7] == 'K') return DataHeaderForm::Ptk;
  return DataHeaderForm::Scrambled;
}

DataFileHeaderInfo DataFilePrepare(const DataFileLayout& layout) {
  DataReader& r = dataReader;
  if (r.Size() < layout.headerSize) Malformed();
  DataFileHeaderInfo info;
  info.form = DataHeaderRecognize(r.buffer, layout);
  // The seeds and the sum byte lie in the header, which descrambling leaves alone as it starts at
  // headerSize. They are recorded for the plain form too.
  for (int k = 0; k < 3; ++k) info.seeds[k] = r.buffer[static_cast<size_t>(layout.seedIndex[k])];
  info.sumByte = r.buffer[2];
  info.bodyStart = layout.headerSize;
  if (info.form != DataHeaderForm::Plain) {
    uint8_t unused = info.sumByte;
    // Mode 0 only applies the passes; the sum cannot be checked yet because the end of the data is
    // known only after parsing.
    DataFileDescramble(r.buffer.data(), layout.headerSize, r.Size(), 3, info.seeds, 0, unused, std::string());
  }
  info.utf8 = r.buffer[static_cast<size_t>(layout.utf8Index)] == 'U';
  r.utf8 = info.utf8;
  r.position = layout.headerSize;
  if (info.form == DataHeaderForm::Ptk) {
    r.Skip(5);
    // The block sits in the body, so its length is readable only after descrambling. ReadCount(1)
    // guarantees that this many bytes remain for the copy below.
    const int32_t length = r.ReadCount(1);
    const uint8_t* p = r.buffer.data() + r.position;
    info.ptkBlock.assign(p, p + length);
    r.position += length;
  }
  return info;
}

// XORs each stride-th byte from start with the next generator value, so the same call scrambles
// and descrambles.
void ScramblePass(uint8_t* buffer, int start, int end, int stride, uint32_t seed) {
  // The generator's sequence is a chain of multiply-adds; 32 lanes, each 32 steps apart, run it
  // without waiting on one another. Lane j holds the state for the j-th position of each block.
  constexpr int kLanes = 32;
  constexpr uint32_t kMul = 214013u, kAdd = 2531011u;
  uint32_t lane[kLanes];
  uint32_t state = seed;
  uint32_t jumpMul = 1, jumpAdd = 0;
  for (int j = 0; j < kLanes; ++j) {
    state = state * kMul + kAdd;
    lane[j] = state;
    // Builds the multiplier and addend of 32 steps in one. After two rounds they are kMul * kMul
    // and kAdd * kMul + kAdd, which is one step applied to another; unsigned wrap-around keeps
    // this exact.
    jumpMul *= kMul;
    jumpAdd = jumpAdd * kMul + kAdd;
  }
  auto mask = [](uint32_t st) { return static_cast<uint8_t>(((st >> 16) & 0x7FFFu) >> kScrambleShift); };
  int64_t i = start;
  const int64_t span = static_cast<int64_t>(stride) * kLanes;
  // With stride 5 a block spans 160 bytes. From 0 to 1000 six blocks run, and the tail loop
  // handles 960, 965 up to 995 with lanes 0 to 7.
  for (; i + span <= end; i += span) {
    for (int j = 0; j < kLanes; ++j) {
      buffer[i + static_cast<int64_t>(j) * stride] ^= mask(lane[j]);
      lane[j] = lane[j] * jumpMul + jumpAdd;
    }
  }
  // Less than one span is left, so j stays below 32. The lanes already hold the states that
  // continue the sequence.
  for (int j = 0; i < end; i += stride, ++j) buffer[i] ^= mask(lane[j]);
}

uint8_t DataByteSum(const uint8_t* buffer, int start, int end) {
  uint32_t sum = 0;
  for (int i = start; i < end; ++i) sum += buffer[i];
  // Keeps the sum modulo 256: 200 + 100 = 300 gives 44.
  return static_cast<uint8_t>(sum);
}

// A negative checkMode stores the sum of the bytes before the passes, a positive one compares the
// sum after them, and 0 does neither. Both sums thus refer to the plain bytes. With seedCount 0 no
// pass runs and only the sum is handled.
void DataFileDescramble(uint8_t* buffer, int start, int end, int seedCount, const uint8_t* seeds, int checkMode,
                        uint8_t& sumByte, const std::string& fileName) {
  if (seedCount >= 1) {
    bool allZero = true;
    for (int k = 0; k < seedCount && k < 3; ++k) allZero = allZero && seeds[k] == 0;
    // With all seeds zero the buffer stays untouched and the sum is neither stored nor compared.
    if (allZero) return;
  }
  if (checkMode < 0) sumByte = DataByteSum(buffer, start, end);
  for (int k = 0; k < seedCount && k < 3; ++k) ScramblePass(buffer, start, end, kScrambleStrides[k], seeds[k]);
  if (checkMode > 0 && DataByteSum(buffer, start, end) != sumByte) DataFileReportDamaged(fileName);
}

void DataFileCheckSum(const DataFileHeaderInfo& header, const std::string& fileName) {
  if (!header.AnySeed()) return;
  DataReader& r = dataReader;
  uint8_t sum = header.sumByte;
  // Bytes behind the last one read do not enter the sum, so calling this before parsing is
  // complete would compare a partial sum.
  const int end = r.position < r.Size() ? r.position : r.Size();
  DataFileDescramble(r.buffer.data(), header.bodyStart, end, 0, header.seeds, 1, sum, fileName);
}

std::string DataFileRenameBroken(const std::string& fileName, const std::string& suffix) {
  // A name that stays taken after this many tries, or a rename that fails for another reason (a file
  // inside an archive, a read-only folder), gives up the rename; the report still follows.
  constexpr int kMaxTries = 64;
  // The kit opened the file by a case-insensitive match; the rename needs its real spelling.
  const std::string realName = KitPathResolve(fileName);
  std::string newName = realName + suffix;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    // A taken name gets another "x" on each try: suffix, suffix + "x", suffix + "xx". Any other
    // failure ends the loop at once, since a new name would not help.
    const FileRenameResult result = FileRenameNoReplace(realName, newName);
    if (result == FileRenameResult::Done) return newName;
    if (result != FileRenameResult::NameTaken) return std::string();
    newName += "x";
  }
  return std::string();
}

void DataFileReportDamaged(const std::string& fileName) {
  // A file that could not be renamed (inside an archive, every new name taken) still stands under its
  // name; the report must not claim otherwise.
  const bool renamed = !DataFileRenameBroken(fileName).empty();
  const char* text = renamed ? MessageTranslate("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。")
                             : MessageTranslate("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更できませんでした。");
  // The report has to precede DataProgramExit, which does not return. The file name fills the %s
  // that both texts carry.
  DataErrorReport(true, DataFormat(text, fileName.c_str()), std::string(), std::string());
  DataProgramExit(1);
}
