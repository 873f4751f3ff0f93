#include "platform/text/kit_textconv.h"
#include "platform/text/kit_text_util.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>

namespace {

int systemCodePageOverride = 0;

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

int EffectiveCodePage(int codePage) {
  if (codePage == 65001) return codePage;
  if (codePage == 0 || CharsetName(codePage) == nullptr) return KitSystemCodePage();
  return codePage;
}

// One converter per direction and code page and thread: iconv descriptors carry state and must not
// be shared between threads. They live until the thread ends.
struct Converters {
  std::map<std::pair<int, bool>, iconv_t> open;
  ~Converters() {
    for (auto& [key, cd] : open) iconv_close(cd);
  }
  iconv_t Get(int codePage, bool toUtf16) {
    auto key = std::make_pair(codePage, toUtf16);
    auto it = open.find(key);
    if (it != open.end()) {
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return it->second;
    }
    const char* name = CharsetName(codePage);
    iconv_t cd = toUtf16 ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    open.emplace(key, cd);
    return cd;
  }
};

iconv_t Converter(int codePage, bool toUtf16) {
  thread_local Converters converters;
  return converters.Get(codePage, toUtf16);
}

// Whether the invalid sequence iconv just reported lies at `in`, still to be stepped over. POSIX
// leaves `in` at its start, but some of the C library's converters step over an unassigned pair
// before they report it (its CP949 does so for A2 E8), up to the very end of the text: stepping
// over one more byte then drops a good character or runs past the end. Converting the bytes that
// the failed call consumed once more, on their own, tells the two apart: they convert cleanly
// only when the bad sequence is still ahead. Each stretch between two errors is converted twice at
// most. `scratch` must hold the output of the consumed bytes; the failed call's buffer does.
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

int KitSystemCodePage() {
  if (systemCodePageOverride != 0) return systemCodePageOverride;
  static const int detected = [] {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
      const char* v = std::getenv(n);
      if (v != nullptr && *v != '\0') return std::strncmp(v, "ja", 2) == 0 ? 932 : 1252;
    }
    return 1252;
  }();
  return detected;
}

void KitSystemCodePageOverride(int codePage) { systemCodePageOverride = codePage; }

namespace {

// One code point of UTF-8 at i: its length, or 0 for an invalid byte (which stands for U+FFFD).
size_t Utf8CodeAt(std::string_view text, size_t i, char32_t& code) {
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) {
    code = b;
    return 1;
  }
  size_t extra = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, c = b & 0x1F, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, c = b & 0x0F, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, c = b & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + extra >= n) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cb = byte(i + k);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  code = c;
  return 1 + extra;
}

}  // namespace

std::u16string KitUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = Utf8CodeAt(text, i, c);
    if (length == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string KitUtf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    KitUtf8Append(out, c);
  }
  return out;
}

namespace {

// Receives the UTF-16 text of a conversion a stretch at a time: units in UTF-16LE bytes (an even
// count) or one unit.
class UnitSink {
 public:
  virtual void Units(const char* bytes, size_t count) = 0;
  virtual void Unit(char16_t unit) = 0;

 protected:
  ~UnitSink() = default;
};

char16_t UnitAt(const char* p) {
  return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Collects the units as a UTF-16 text.
class Utf16Sink final : public UnitSink {
 public:
  std::u16string out;
  void Units(const char* bytes, size_t count) override {
    const size_t at = out.size();
    out.resize(at + count / 2);
    for (size_t k = 0; k + 1 < count; k += 2) out[at + k / 2] = UnitAt(bytes + k);
  }
  void Unit(char16_t unit) override { out += unit; }
};

// Writes the units as UTF-8, exactly as KitUtf16ToUtf8 writes the whole UTF-16 text: a high
// surrogate waits for the next unit, which may come with the next stretch.
class Utf8Sink final : public UnitSink {
 public:
  // inputSize: the bytes the whole conversion reads, for the estimate of the result's size.
  explicit Utf8Sink(size_t inputSize) : inputSize_(inputSize) {}

  // Tells how far the conversion has read, before the units of that stretch arrive.
  void ReadUpTo(size_t consumed) { consumed_ = consumed; }
  void Units(const char* bytes, size_t count) override {
    const size_t units = count / 2;
    // At most three bytes a unit, and the pending surrogate's replacement before them.
    scratch_.resize(3 * units + 3);
    char* o = scratch_.data();
    for (size_t k = 0; k < units; ++k) o = Put(o, UnitAt(bytes + 2 * k));
    Append(o);
  }
  void Unit(char16_t unit) override {
    scratch_.resize(6);
    Append(Put(scratch_.data(), unit));
  }
  std::string Finish() {
    if (high_ != 0) {
      scratch_.resize(3);
      Append(KitUtf8Put(scratch_.data(), 0xFFFD));
      high_ = 0;
    }
    return std::move(out_);
  }

 private:
  // A lone surrogate, high or low, is U+FFFD.
  char* Put(char* o, char16_t unit) {
    if (high_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        const char32_t c = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00);
        high_ = 0;
        return KitUtf8Put(o, c);
      }
      o = KitUtf8Put(o, 0xFFFD);
      high_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      return o;
    }
    return KitUtf8Put(o, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  void Append(const char* end) {
    const size_t count = static_cast<size_t>(end - scratch_.data());
    if (out_.capacity() - out_.size() < count) Grow(count);
    out_.append(scratch_.data(), count);
  }
  // Room for what the rest of the input will likely give, at the rate of what it gave so far, and a
  // sixteenth more: texts of one kind grow once, early, while the result is still small, instead of
  // doubling (which holds the old and the twice as large new buffer at once, when both are large).
  // A text whose later part gives more bytes than its start grows again, by half at least, so that
  // the copies stay linear in the result.
  void Grow(size_t count) {
    const double written = static_cast<double>(out_.size() + count);
    const double read = static_cast<double>(std::max<size_t>(consumed_, 1));
    const double rest = static_cast<double>(inputSize_ > consumed_ ? inputSize_ - consumed_ : 0);
    const double estimate = written + written / read * rest * 17.0 / 16.0 + 64.0;
    const double most = static_cast<double>(out_.max_size());
    const size_t half = out_.capacity() / 2;
    const size_t atLeast = out_.capacity() <= out_.max_size() - half ? out_.capacity() + half : out_.max_size();
    out_.reserve(std::max({out_.size() + count, atLeast, static_cast<size_t>(std::min(estimate, most))}));
  }

  size_t inputSize_;
  size_t consumed_ = 0;
  char16_t high_ = 0;
  std::string scratch_;
  std::string out_;
};

// The work of KitCodePageToUtf16, handing the units to sink; false when cancel was raised (the sink
// then holds part of the text). iconv reads the text a window at a time into a buffer of four times
// the window: a character cut by the end of a window is read again whole with the next window
// (iconv answers EINVAL for it and leaves it unread), so every window converts as the same bytes do
// within the whole text.
bool CodePageToUnits(int codePage, std::string_view bytes, size_t window, UnitSink& sink, Utf8Sink* progress,
                     const std::atomic<bool>* cancel) {
  window = std::max<size_t>(window, 1);
  if (bytes.empty()) return true;
  iconv_t cd = Converter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter in this C library: keep ASCII and mark the rest.
    std::string units;
    for (size_t at = 0; at < bytes.size(); at += window) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
      const std::string_view part = bytes.substr(at, window);
      units.clear();
      for (char ch : part) {
        const char16_t unit = static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch) : u'\uFFFD';
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
      }
      if (progress != nullptr) progress->ReadUpTo(at + part.size());
      sink.Units(units.data(), units.size());
    }
    return true;
  }
  // Four bytes of UTF-16 and 16 more for each byte a call reads (a byte gives at most one unit):
  // no call meets E2BIG, and the buffer holds what InvalidSequenceAhead converts again.
  std::string buffer;
  char* const first = const_cast<char*>(bytes.data());
  char* const end = first + bytes.size();
  char* in = first;
  char* limit = first;
  while (in < end) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
    if (in >= limit) limit = in + std::min(window, static_cast<size_t>(end - in));
    char* const start = in;
    size_t inLeft = static_cast<size_t>(limit - in);
    if (buffer.size() < inLeft * 4 + 16) buffer.resize(inLeft * 4 + 16);
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    if (progress != nullptr) progress->ReadUpTo(static_cast<size_t>(in - first));
    sink.Units(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    if (r != static_cast<size_t>(-1) || error == E2BIG) continue;
    if (error == EINVAL && limit < end) {
      // A character cut by the end of the window, not by the end of the text: the window grows
      // over the next one.
      limit += std::min(window, static_cast<size_t>(end - limit));
      continue;
    }
    sink.Unit(u'\uFFFD');
    if (error == EINVAL) break;  // a character cut off by the end of the text
    // EILSEQ: pass over one byte of the bad sequence, unless the converter already passed over it.
    if (in < end && InvalidSequenceAhead(cd, start, in, buffer)) ++in;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

}  // namespace

std::u16string KitCodePageToUtf16(int codePage, std::string_view bytes, size_t window) {
  codePage = EffectiveCodePage(codePage);
  if (codePage == 65001) return KitUtf8ToUtf16(bytes);
  Utf16Sink sink;
  CodePageToUnits(codePage, bytes, window, sink, nullptr, nullptr);
  return std::move(sink.out);
}

std::string KitCodePageToUtf8(int codePage, std::string_view bytes, const std::atomic<bool>* cancel, size_t window) {
  codePage = EffectiveCodePage(codePage);
  if (codePage == 65001) {
    // Valid characters stay as they are (their UTF-16 form gives back the same bytes); each
    // invalid byte becomes U+FFFD.
    std::string out;
    out.reserve(bytes.size());
    const size_t step = std::max<size_t>(window, 1);
    size_t i = 0;
    size_t run = 0;  // the valid characters from here to i are not copied yet
    for (size_t mark = step; i < bytes.size();) {
      if (i >= mark) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return std::string();
        mark = i + step;
      }
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
        continue;
      }
      char32_t code = 0;
      const size_t length = Utf8CodeAt(bytes, i, code);
      if (length == 0) {
        out.append(bytes.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        run = ++i;
      } else {
        i += length;
      }
    }
    out.append(bytes.data() + run, i - run);
    return out;
  }
  Utf8Sink sink(bytes.size());
  if (!CodePageToUnits(codePage, bytes, window, sink, &sink, cancel)) return std::string();
  return sink.Finish();
}

std::string KitUtf16ToCodePage(int codePage, std::u16string_view text) {
  codePage = EffectiveCodePage(codePage);
  if (codePage == 65001) return KitUtf16ToUtf8(text);
  std::string out;
  if (text.empty()) return out;
  iconv_t cd = Converter(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  std::string input;
  input.reserve(text.size() * 2);
  for (char16_t c : text) {
    input += static_cast<char>(c & 0xFF);
    input += static_cast<char>(c >> 8);
  }
  std::string buffer(text.size() * 4 + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    out += '?';
    if (errno == EINVAL || inLeft < 2) break;
    // Pass over the unit (both units of a surrogate pair).
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
    size_t skip = 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) {
      char16_t next = static_cast<char16_t>(static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
      if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
    }
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}
