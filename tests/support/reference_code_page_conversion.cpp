/*
 * Converts code-page bytes to UTF-16 through iconv, putting U+FFFD where the input is invalid or
 * cut short. The main loop converts as far as iconv gets, appends those units, then decides from
 * the error whether to go on, skip a byte or stop. Converters stay open per thread and carry shift
 * state, so they are reset before reuse and after each invalid sequence.
 */
#include "support/reference_code_page_conversion.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <utility>

#include "platform/text/kit_textconv.h"

namespace {

const char* CharsetName(int codePage) {
  switch (codePage) {
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "CP950";
    case 936: return "CP936";
    case 1252: return "CP1252";
    default: return nullptr;
  }
}

// One converter per code page and thread, reset before each use.
iconv_t Converter(int codePage) {
  struct Converters {
    std::map<int, iconv_t> open;
    ~Converters() {
      for (auto& [key, cd] : open) iconv_close(cd);
    }
  };
  thread_local Converters converters;
  auto it = converters.open.find(codePage);
  if (it != converters.open.end()) {
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }
  iconv_t cd = iconv_open("UTF-16LE", CharsetName(codePage));
  // A failed open isn't kept, so the next call for that code page tries again.
  if (cd != reinterpret_cast<iconv_t>(-1)) converters.open.emplace(codePage, cd);
  return cd;
}

// Tells whether the bad bytes still lie at in. The bytes already consumed are converted again from
// a fresh state: if they pass, the fault is ahead and the caller must skip a byte; if they fail,
// iconv has already moved into the bad sequence. This overwrites scratch, so its units must have
// been appended before.
bool InvalidSequenceAhead(iconv_t cd, char* start, char* in, std::string& scratch) {
  size_t consumedLeft = static_cast<size_t>(in - start);
  if (consumedLeft == 0) return true;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* outPtr = scratch.data();
  size_t outLeft = scratch.size();
  const size_t r = iconv(cd, &start, &consumedLeft, &outPtr, &outLeft);
  return r != static_cast<size_t>(-1);
}

}  // namespace

std::u16string ReferenceCodePageToUtf16(int codePage, std::string_view bytes) {
  // The system's code page may itself be 65001, so the UTF-8 test comes after this replacement.
  if (codePage != 65001 && (codePage == 0 || CharsetName(codePage) == nullptr)) codePage = KitSystemCodePage();
  if (codePage == 65001) return KitUtf8ToUtf16(bytes);
  std::u16string out;
  if (bytes.empty()) return out;
  iconv_t cd = Converter(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char ch : bytes) out += static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch) : u'\uFFFD';
    return out;
  }
  std::string buffer(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  auto flush = [&](char* outStart, char* outEnd) {
    for (char* p = outStart; p + 1 < outEnd; p += 2) {
      // The low byte comes first: 0x42 0x30 becomes U+3042.
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    }
  };
  while (inLeft > 0) {
    char* const start = in;
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Saved at once, since appending to out may allocate and change errno.
    const int error = errno;
    flush(buffer.data(), outPtr);
    if (r != static_cast<size_t>(-1)) break;
    // The buffer was only full: its units are already in out, and the next round goes on from in.
    if (error == E2BIG) continue;
    out += u'\uFFFD';
    // EINVAL means the text ends inside a sequence, so one U+FFFD stands for the whole tail.
    if (error == EINVAL) break;
    if (inLeft > 0 && InvalidSequenceAhead(cd, start, in, buffer)) {
      ++in;
      --inLeft;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}
