#include "platform/text/kit_textconv.h"
#include "platform/text/kit_text_util.h"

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

std::u16string KitUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07, minimum = 0x10000;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cb = byte(i + k);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (cb & 0x3F);
      }
    }
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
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
    i += 1 + extra;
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

std::u16string KitCodePageToUtf16(int codePage, std::string_view bytes) {
  codePage = EffectiveCodePage(codePage);
  if (codePage == 65001) return KitUtf8ToUtf16(bytes);
  std::u16string out;
  if (bytes.empty()) return out;
  iconv_t cd = Converter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter in this C library: keep ASCII and mark the rest.
    for (char ch : bytes) out += static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch) : u'\uFFFD';
    return out;
  }
  std::string buffer(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  auto flush = [&](char* outStart, char* outEnd) {
    for (char* p = outStart; p + 1 < outEnd; p += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    }
  };
  while (inLeft > 0) {
    char* const start = in;
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    flush(buffer.data(), outPtr);
    if (r != static_cast<size_t>(-1)) break;
    if (error == E2BIG) continue;
    out += u'\uFFFD';
    if (error == EINVAL) break;  // a character cut off by the end of the text
    // EILSEQ: pass over one byte of the bad sequence, unless the converter already passed over it.
    if (inLeft > 0 && InvalidSequenceAhead(cd, start, in, buffer)) {
      ++in;
      --inLeft;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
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
