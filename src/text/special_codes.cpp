#include "text/special_codes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "text/display_codes.h"
#include "text/text_code_steps.h"

namespace {

// Value codes; "\v[" and "\pic[" are recognised only when one more character follows them.
constexpr TextCodeOpening kValueOpenings[] = {
    {"\\v[", kTokenVariable},  {"\\v1[", 11},        {"\\v2[", 12},
    {"\\v3[", 13},             {"\\v4[", 14},        {"\\v5[", 15},
    {"\\v6[", 16},             {"\\v7[", 17},        {"\\v8[", 18},
    {"\\v9[", 19},             {"\\s[", kTokenString}, {"\\self[", kTokenSelf},
    {"\\cself[", kTokenCommonSelf}, {"\\sys[", kTokenSystem}, {"\\sysS[", kTokenSystemString},
    {"\\udb[", kTokenUserDb},  {"\\cdb[", kTokenVariableDb}, {"\\sdb[", kTokenSystemDb},
};

constexpr TextCodeOpening kPictureOpening = {"\\pic[", kTokenPicture};

// Characters after a backslash that can begin a code of either kind.
constexpr const char* kCodeLetters = "!-.<>AEN^abcfimprsuvw";

bool MatchesAt(const std::string& text, size_t pos, const char* opening, size_t extra) {
  size_t length = std::strlen(opening);
  return pos + length + extra <= text.size() && text.compare(pos, length, opening) == 0;
}

// Value codes other than the database ones: variables, strings, self variables, system values and
// picture texts.
bool IsValueToken(int token) { return (token >= 10 && token < kTokenUserDb) || token == kTokenPicture; }

const char* OpeningOf(int token) {
  for (const TextCodeOpening& opening : kValueOpenings) {
    if (opening.token == token) return opening.text;
  }
  return kPictureOpening.text;
}

const char* MissingCloseError(int token) {
  if (token == kTokenVariable) return "エラー：\\v[の「]」が見つかりません";
  if (token >= 11 && token <= 19) return "エラー：\\v?の「]」が見つかりません";
  switch (token) {
    case kTokenString: return "エラー：\\sの「]」が見つかりません";
    case kTokenSelf: return "エラー：\\selfの「]」が見つかりません";
    case kTokenCommonSelf: return "エラー：\\cselfの「]」が見つかりません";
    case kTokenSystem: return "エラー：\\sysの「]」が見つかりません";
    case kTokenSystemString: return "エラー：\\sysSの「]」が見つかりません";
    case kTokenPicture: return "エラー：\\pic[の「]」が見つかりません";
    default: return "エラー：\\?dbの「]」が見つかりません";
  }
}

// Variable-call ids are computed in 64 bits. An id beyond the int range names no variable and no
// cell: it reads as a missing number (0) or a missing string ("<<ERROR>>") instead of wrapping
// around to some other variable.
bool FitsInt(int64_t id) { return id >= INT_MIN && id <= INT_MAX; }

std::string ReadNumberText(TextCodeServices& services, int64_t id) {
  return FitsInt(id) ? std::to_string(services.GetNumber(static_cast<int>(id))) : std::string("0");
}

std::string ReadStringText(TextCodeServices& services, int64_t id) {
  return FitsInt(id) ? services.GetString(static_cast<int>(id)) : std::string("<<ERROR>>");
}

// The "@" first line of a message: its number (at most nine characters) goes to system value 0.
void TakeAtLine(TextCodeServices& services, std::string& text) {
  size_t lineFeed = text.find('\n');
  if (lineFeed == std::string::npos) {
    text.clear();
    return;
  }
  int number = 0;
  if (lineFeed - 1 > 9) {
    services.ReportError(services.Translate("＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
  } else {
    number = TextCodeNumberAt(text.substr(1, lineFeed - 1), 0);
  }
  services.SetNumber(9000000, number);
  text.erase(0, lineFeed + 1);
}

}  // namespace

bool IsDatabaseCodeToken(int token) { return token >= kTokenUserDb && token <= kTokenSystemDb; }

TextCodeForm TextCodeFormOf(int token) {
  if (IsValueToken(token)) return {TextCodeShape::kNumber, std::strlen(OpeningOf(token)), MissingCloseError(token), -1};
  return DisplayCodeFormOf(token);
}

std::string NumberedCodeText(const TextCodeContext& context, int token, const TextCodeForm& form, int n) {
  if (form.row >= 0) return NumberCodeEscape(context.services, form, n);  // a display code
  // A value code: the value it names.
  TextCodeServices& services = context.services;
  const int64_t number = n;
  if (token == kTokenVariable) return ReadNumberText(services, 2000000 + number);
  if (token >= 11 && token <= 19) {
    return ReadNumberText(services, 2000000 + static_cast<int64_t>(token - 10) * 100000 + number);
  }
  if (token == kTokenString) return ReadStringText(services, 3000000 + number);
  if (token == kTokenSelf) {
    const int64_t id = 1000000 + static_cast<int64_t>(context.eventId) * 10 + number;
    return FitsInt(id) ? std::to_string(services.GetNumberOnMap(static_cast<int>(id), context.mapId)) : "0";
  }
  if (token == kTokenCommonSelf) {
    const int64_t id = 15000000 + static_cast<int64_t>(context.commonEventId) * 100 + number;
    return n >= 5 && n <= 9 ? ReadStringText(services, id) : ReadNumberText(services, id);
  }
  if (token == kTokenSystem) return ReadNumberText(services, 9000000 + number);
  if (token == kTokenSystemString) return ReadStringText(services, 9900000 + number);
  return services.GetPictureText(n);
}

std::string ReadDatabaseCode(TextCodeServices& services, int token, int type, const int* data, const int* item,
                             bool& secondPass) {
  const int database = token - kTokenUserDb;
  static constexpr int64_t kBases[] = {1000, 1100, 1300};
  if (data != nullptr && item != nullptr) {
    const int64_t id = ((kBases[database] + type) * 10000 + *data) * 100 + *item;
    if (!FitsInt(id)) return "0";  // no cell has this id
    std::string value = services.GetString(static_cast<int>(id));
    if (value == "<<ERROR>>") return std::to_string(services.GetNumber(static_cast<int>(id)));
    secondPass = true;
    return value;
  }
  if (data != nullptr) {
    secondPass = true;
    return services.GetDataName(database, type, *data);
  }
  return services.GetTypeName(database, type);
}

void FrameTextForCodes(TextCodeServices& services, std::string& text, bool wrap, const std::string* prefix,
                       const std::string* suffix, bool atLine) {
  if (atLine && !text.empty() && text[0] == '@') TakeAtLine(services, text);
  if (wrap) text = (prefix != nullptr ? *prefix : std::string()) + text + (suffix != nullptr ? *suffix : std::string());
}

namespace {

// Byte order reversal eight bytes at a time: the tail is kept reversed, and every byte that goes into
// it or comes out of it is reversed once.
uint64_t LoadReversed(const char* from) {
  uint64_t word;
  std::memcpy(&word, from, 8);
  return __builtin_bswap64(word);
}

void CopyReversed(const char* from, size_t n, char* to) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const uint64_t word = LoadReversed(from + n - k - 8);
    std::memcpy(to + k, &word, 8);
  }
  for (; k < n; ++k) to[k] = from[n - 1 - k];
}

void ReverseInPlace(char* data, size_t n) {
  size_t front = 0;
  size_t back = n;
  for (; back - front >= 16; front += 8, back -= 8) {
    const uint64_t head = LoadReversed(data + front);
    const uint64_t tail = LoadReversed(data + back - 8);
    std::memcpy(data + front, &tail, 8);
    std::memcpy(data + back - 8, &head, 8);
  }
  std::reverse(data + front, data + back);
}

// Rising places of one kind of byte, in two bytes a place: the low 16 bits of each, and beside them
// how many places lie up to the end of each stretch of 65,536. Places are added in rising order and
// taken away from the top, as the front of the tail that they mark grows and shrinks.
class MarkList {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t size() const { return low_.size(); }

  void Push(uint32_t place) {
    const size_t block = place >> 16;
    while (ends_.size() <= block) ends_.push_back(static_cast<uint32_t>(low_.size()));
    low_.push_back(static_cast<uint16_t>(place));
    ends_[block] = static_cast<uint32_t>(low_.size());
  }

  // Takes away every place at or above kept.
  void Cut(uint32_t kept) {
    while (!ends_.empty()) {
      const size_t block = ends_.size() - 1;
      const uint32_t begin = block == 0 ? 0 : ends_[block - 1];
      const uint64_t base = static_cast<uint64_t>(block) << 16;
      while (ends_[block] > begin && base + low_[ends_[block] - 1] >= kept) {
        low_.pop_back();
        --ends_[block];
      }
      if (base < kept) break;  // the places left here lie below kept, and so do all before them
      ends_.pop_back();
    }
  }

  struct Found {
    size_t index;  // kNone when no place lies at or below the one asked for
    uint32_t place;
  };

  // The highest place at or below place. Most questions are about places just below the newest
  // marks (an escape being marked, a search that reaches the front of the tail), so the newest few
  // are looked at first, before a search of the whole list.
  Found AtOrBelow(uint32_t place) const {
    size_t index = low_.size();
    size_t block = ends_.size();
    for (int looked = 0; looked < 8 && index > 0; ++looked) {
      --index;
      while (BlockBegin(block - 1) > index) --block;
      const uint32_t at = static_cast<uint32_t>(block - 1) << 16 | low_[index];
      if (at <= place) return {index, at};
    }
    if (index == 0) return {kNone, 0};
    size_t wanted = place >> 16;
    uint16_t low = static_cast<uint16_t>(place);
    if (wanted >= ends_.size()) {  // beyond every stretch: all places lie below
      wanted = ends_.size() - 1;
      low = 0xFFFF;
    }
    const uint32_t begin = BlockBegin(wanted);
    const auto first = low_.begin() + begin;
    const auto found = std::upper_bound(first, low_.begin() + ends_[wanted], low);
    if (found != first) {
      const auto at = static_cast<size_t>(found - low_.begin()) - 1;
      return {at, static_cast<uint32_t>(wanted) << 16 | low_[at]};
    }
    if (begin == 0) return {kNone, 0};
    // The highest place of an earlier stretch: the stretch that holds mark begin - 1.
    const auto before =
        static_cast<uint32_t>(std::upper_bound(ends_.begin(), ends_.end(), begin - 1) - ends_.begin());
    return {begin - 1, before << 16 | low_[begin - 1]};
  }

  void Clear() {
    low_ = {};
    ends_ = {};
  }

 private:
  uint32_t BlockBegin(size_t block) const { return block == 0 ? 0 : ends_[block - 1]; }

  std::vector<uint16_t> low_;
  std::vector<uint32_t> ends_;
};

// The text of one pass while its codes are handled from the last to the first.
//
// A handler replaces a stretch that starts at its code and leaves the text before the code alone, so
// the text always splits into the head, the pass's starting text up to the code last handled, which
// no handler has touched, and the tail, everything after it. Rewriting the text in place would move
// the whole tail for every code: codes x length, seconds for a text of megabytes. Here the head is
// the starting text itself (only its end moves) and the tail is kept reversed, so that a handler
// consumes and prepends at the tail's front in time of its own size.
//
// A search still has to see the text as the later codes left it: the "]" of a code, and the colons of
// a database code, may lie in text that later codes put in, and a code without "]" searches to the
// end. A search walks the head byte by byte (at most to the code handled before: those bytes are
// replaced or moved into the tail right after) and answers for the tail from marks. Every "]", ":"
// and escape byte of the tail has a mark by its distance from the end, which stays true while only the
// front changes; an escape's mark keeps where the walk that starts at it finds its "]" and ":". The
// first "]" of a walk from some byte is then the nearer of the first "]" and the first escape byte
// at or after it: a lookup, not a walk. Only those three bytes have marks, two bytes each and eight
// more for an escape, not the text's every byte.
//
// Distances fit 32 bits: a pass stops before its text passes the larger of its own starting size and
// the expansion bound, and texts come from string variables that are far below 4 GiB.
class PassText {
 public:
  PassText(const std::string& start, size_t limit) : head_(start), boundary_(start.size()), limit_(limit) {
    tail_.reserve(start.size());  // most passes make about as much text as they start with
  }

  size_t size() const { return boundary_ + tail_.size(); }
  size_t boundary() const { return boundary_; }

  char At(size_t pos) const { return pos < boundary_ ? head_[pos] : tail_[size() - 1 - pos]; }

  int NumberAt(size_t pos) const {
    return ParseTextCodeNumber([this](size_t i) { return At(i); }, size(), pos);
  }

  // As EncodedTextFindChar(text, c, start) on the text as it stands; c is "]" or ":".
  size_t Find(char c, size_t start) const {
    const size_t n = size();
    size_t i = start;
    while (i < boundary_) {
      if (static_cast<unsigned char>(head_[i]) == kEscapeByte) {
        if (i + 1 >= n) return std::string::npos;
        const auto length = static_cast<unsigned char>(At(i + 1));
        if (length < 2 || i + length >= n) return std::string::npos;
        i += static_cast<size_t>(length) + 1;
        continue;
      }
      if (head_[i] == c) return i;
      ++i;
    }
    if (i >= n) return std::string::npos;
    const uint32_t found = FindInTail(c, static_cast<uint32_t>(n - 1 - i));
    return found == 0 ? std::string::npos : n - found;
  }

  // Replaces count bytes from pos (at or before the boundary) by value; afterwards the boundary is
  // pos. False, with nothing changed, when the text would pass the limit.
  bool Replace(size_t pos, size_t count, const std::string& value) {
    if (size() - count + value.size() > limit_) return false;
    if (pos + count <= boundary_) {
      Append(head_.data() + pos + count, head_.data() + boundary_);
    } else {
      Cut(tail_.size() - (pos + count - boundary_));
    }
    Append(value.data(), value.data() + value.size());
    boundary_ = pos;
    return true;
  }

  // The whole text, the head up to the boundary and then the tail.
  std::string Finish() {
    closes_.Clear();
    colons_.Clear();
    escapes_.Clear();
    escapeCloses_ = {};
    escapeColons_ = {};
    Append(head_.data(), head_.data() + boundary_, false);
    ReverseInPlace(tail_.data(), tail_.size());
    return std::move(tail_);
  }

 private:
  // Where the walk that starts at tail_[j] finds c, as a distance from the end (j + 1 for tail_[j]);
  // 0 when it finds none.
  uint32_t FindInTail(char c, uint32_t j) const {
    return c == ']' ? FirstOf(closes_.AtOrBelow(j), escapes_.AtOrBelow(j), escapeCloses_)
                    : FirstOf(colons_.AtOrBelow(j), escapes_.AtOrBelow(j), escapeColons_);
  }

  // The answer of a walk whose nearest marked byte of the searched kind is `mark` and whose nearest
  // escape byte is `escape`: the byte itself, or what the walk from the escape finds.
  static uint32_t FirstOf(const MarkList::Found& mark, const MarkList::Found& escape,
                          const std::vector<uint32_t>& escapeAnswers) {
    if (escape.index != MarkList::kNone && (mark.index == MarkList::kNone || mark.place < escape.place)) {
      return escapeAnswers[escape.index];
    }
    return mark.index == MarkList::kNone ? 0 : mark.place + 1;
  }

  // Puts the bytes [first, last) at the front of the tail, in text order.
  void Append(const char* first, const char* last, bool mark = true) {
    const size_t from = tail_.size();
    const auto n = static_cast<size_t>(last - first);
    tail_.resize(from + n);
    CopyReversed(first, n, tail_.data() + from);
    if (!mark) return;
    // Most text has none of the three marked bytes: look for them eight bytes at a time.
    size_t j = from;
    for (; j + 8 <= tail_.size(); j += 8) {
      uint64_t word;
      std::memcpy(&word, tail_.data() + j, 8);
      if constexpr (std::endian::native == std::endian::little) {
        for (uint64_t found = MarkedBytes(word); found != 0; found &= found - 1) {
          MarkByte(j + static_cast<size_t>(std::countr_zero(found)) / 8);
        }
      } else if (MarkedBytes(word) != 0) {
        for (size_t k = j; k < j + 8; ++k) MarkByte(k);
      }
    }
    for (; j < tail_.size(); ++j) MarkByte(j);
  }

  // The high bit of every byte of word that is "]", ":" or an escape byte, and nothing else.
  static uint64_t MarkedBytes(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
    // A byte of v is 0 exactly when neither its low seven bits (carried into its high bit by adding
    // 0x7F, which never carries into the next byte) nor its high bit are set.
    auto zeroBytes = [](uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
    return zeroBytes(word ^ (kOnes * ']')) | zeroBytes(word ^ (kOnes * ':')) | zeroBytes(word ^ kOnes);
  }

  void MarkByte(size_t j) {
    const auto byte = static_cast<unsigned char>(tail_[j]);
    if (byte == ']') {
      closes_.Push(static_cast<uint32_t>(j));
    } else if (byte == ':') {
      colons_.Push(static_cast<uint32_t>(j));
    } else if (byte == kEscapeByte) {
      MarkEscape(static_cast<uint32_t>(j));
    }
  }

  void MarkEscape(uint32_t j) {
    // The walk steps over the escape when its length byte L is at least 2 and the escape ends before
    // the text does, then goes on after it; otherwise it ends here.
    uint32_t close = 0;
    uint32_t colon = 0;
    if (j >= 1) {
      const auto length = static_cast<unsigned char>(tail_[j - 1]);
      if (length >= 2 && length < j) {
        const uint32_t next = j - length - 1;
        const MarkList::Found escape = escapes_.AtOrBelow(next);
        close = FirstOf(closes_.AtOrBelow(next), escape, escapeCloses_);
        colon = FirstOf(colons_.AtOrBelow(next), escape, escapeColons_);
      }
    }
    escapes_.Push(j);
    escapeCloses_.push_back(close);
    escapeColons_.push_back(colon);
  }

  // Takes the tail's front away down to its last `kept` bytes.
  void Cut(size_t kept) {
    tail_.resize(kept);
    closes_.Cut(static_cast<uint32_t>(kept));
    colons_.Cut(static_cast<uint32_t>(kept));
    escapes_.Cut(static_cast<uint32_t>(kept));
    escapeCloses_.resize(escapes_.size());
    escapeColons_.resize(escapes_.size());
  }

  const std::string& head_;
  size_t boundary_;
  size_t limit_;
  std::string tail_;  // reversed: tail_[j] is the byte j + 1 bytes from the end
  MarkList closes_;
  MarkList colons_;
  MarkList escapes_;
  std::vector<uint32_t> escapeCloses_;  // by escape mark: where the walk from it finds "]"
  std::vector<uint32_t> escapeColons_;  // and ":"
};

// The handlers take the code at pos (at or before the boundary) and say whether its result fitted.
bool ExpandNumberedCode(const TextCodeContext& context, PassText& text, int token, const TextCodeForm& form,
                        size_t pos) {
  TextCodeServices& services = context.services;
  size_t replaced;
  const size_t close = text.Find(']', pos);
  if (close == std::string::npos) {
    services.ReportError(services.Translate(form.missingCloseError), services.GetErrorLocation(), "");
    replaced = 2;  // the backslash and the code's first letter; the rest stays as plain text
  } else {
    replaced = close - pos + 1;
  }
  const std::string inserted = NumberedCodeText(context, token, form, text.NumberAt(pos + form.length));
  return text.Replace(pos, std::min(replaced, text.size() - pos), inserted);
}

bool ExpandDatabaseCode(TextCodeServices& services, PassText& text, int token, size_t pos, bool& secondPass) {
  const size_t numberStart = pos + std::strlen("\\udb[");
  // The colons are looked for up to the end of the text, not only up to the code's own "]".
  const size_t firstColon = text.Find(':', pos);
  const size_t secondColon = firstColon == std::string::npos ? std::string::npos : text.Find(':', firstColon + 1);
  const size_t lastColon = secondColon != std::string::npos ? secondColon : firstColon;
  const size_t close = text.Find(']', lastColon != std::string::npos ? lastColon + 1 : numberStart);
  if (close == std::string::npos) {
    services.ReportError(services.Translate("エラー：\\?dbの「]」が見つかりません"), services.GetErrorLocation(), "");
    return text.Replace(pos, 0, std::string());
  }
  const int type = text.NumberAt(numberStart);
  int data = firstColon != std::string::npos ? text.NumberAt(firstColon + 1) : 0;
  int item = secondColon != std::string::npos ? text.NumberAt(secondColon + 1) : 0;
  const std::string value = ReadDatabaseCode(services, token, type, firstColon != std::string::npos ? &data : nullptr,
                                             secondColon != std::string::npos ? &item : nullptr, secondPass);
  return text.Replace(pos, close - pos + 1, value);
}

bool ExpandCode(const TextCodeContext& context, PassText& text, int token, size_t pos) {
  const TextCodeForm form = TextCodeFormOf(token);
  switch (form.shape) {
    case TextCodeShape::kNone:
      return text.Replace(pos, 0, std::string());
    case TextCodeShape::kRemoved:
      return text.Replace(pos, 1, std::string());
    case TextCodeShape::kFixed:
      return text.Replace(pos, std::min(form.length, text.size() - pos), FixedCodeEscape(form));
    case TextCodeShape::kNumber:
      break;
  }
  return ExpandNumberedCode(context, text, token, form, pos);
}

}  // namespace

void TokenizeTextCodes(const std::string& text, std::vector<int>& codes, std::vector<int>& positions,
                       const bool& valuesOnly) {
  size_t displayCount = 0;
  const TextCodeOpening* displayOpenings = DisplayCodeOpenings(&displayCount);
  auto add = [&](int code, size_t pos) {
    codes.push_back(code);
    positions.push_back(static_cast<int>(pos));
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kEscapeByte) {
      int length = EncodedEscapeLength(text, i);
      if (length < 0) return;
      i += static_cast<size_t>(length);
      continue;
    }
    if (c == '\r') {
      if (!valuesOnly) add(kTokenCarriageReturn, i);
      continue;
    }
    if (c == '<') {
      if (i + 2 < n && text[i + 2] == '>') {
        const char* letter = std::strchr("LCR", text[i + 1]);
        if (letter != nullptr && *letter != '\0') {
          if (!valuesOnly) add(123 + static_cast<int>(letter - "LCR"), i);
          i += 2;
        }
      }
      continue;
    }
    if (c == '\\') {
      const char next = i + 1 < n ? text[i + 1] : '\0';
      if (next == '\\') {
        if (!valuesOnly) add(kTokenBackslash, i);
        i += 1;
        continue;
      }
      if (next != '\0' && std::strchr(kCodeLetters, next) != nullptr) {
        for (const TextCodeOpening& opening : kValueOpenings) {
          if (MatchesAt(text, i, opening.text, opening.token == kTokenVariable ? 1 : 0)) {
            add(opening.token, i);
            break;
          }
        }
        if (!valuesOnly) {
          if (MatchesAt(text, i, kPictureOpening.text, 1)) add(kPictureOpening.token, i);
          for (size_t k = 0; k < displayCount; ++k) {
            if (MatchesAt(text, i, displayOpenings[k].text, 0)) {
              add(displayOpenings[k].token, i);
              break;
            }
          }
        }
        continue;
      }
      if (!valuesOnly) add(kTokenUnknown, i);
      continue;
    }
    i += Utf8CharLength(text, i) - 1;
  }
}

bool ExpandTextWithoutServices(std::string& text, bool validUtf8) {
  // Every code and escape TokenizeTextCodes adds starts at one of these bytes or at a carriage return.
  for (const char start : {static_cast<char>(kEscapeByte), '<', '\\'}) {
    if (text.find(start) != std::string::npos) return false;
  }
  const size_t first = text.find('\r');
  if (first == std::string::npos) return true;
  // In text that is not valid UTF-8 a lead byte may hide the carriage return after it from the walk.
  if (!validUtf8) return false;
  text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), '\r'), text.end());
  return true;
}

EncodedText ExpandTextCodes(TextCodeServices& services, std::string text, int eventId, int commonEventId,
                            int mapId, bool valuesOnly, bool wrap, const std::string* prefix,
                            const std::string* suffix, bool atLine) {
  FrameTextForCodes(services, text, wrap, prefix, suffix, atLine);
  const TextCodeContext context{services, eventId, commonEventId, mapId};
  int passes = 1;
  std::vector<int> codes;
  std::vector<int> positions;
  for (int pass = 0; pass < passes; ++pass) {
    codes.clear();
    positions.clear();
    TokenizeTextCodes(text, codes, positions, valuesOnly);
    if (codes.empty()) continue;
    PassText work(text, std::max(kExpandedTextLimit, text.size()));
    bool secondPass = false;
    // From the last code to the first: a handler only rewrites text from its own position on, so the
    // positions of the codes still to come stay valid, and a code inside another code's argument is
    // replaced before the outer code reads its number.
    for (size_t k = codes.size(); k-- > 0;) {
      const int token = codes[k];
      const auto pos = static_cast<size_t>(positions[k]);
      // Positions come in text order, so each lies at or before the code handled last.
      if (pos > work.boundary() || pos >= work.size()) continue;
      const bool fitted = IsDatabaseCodeToken(token) ? ExpandDatabaseCode(services, work, token, pos, secondPass)
                                                     : ExpandCode(context, work, token, pos);
      if (!fitted) {
        // The text this pass would make does not fit: the expansion ends with the text it started
        // the pass with, and the game goes on.
        services.ReportError(services.Translate(kExpandedTextTooLongError), services.GetErrorLocation(), "");
        return text;
      }
    }
    if (secondPass) passes = 2;
    text = work.Finish();
  }
  return text;
}

EncodedText ExpandTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine) {
  return ExpandTextCodes(MainTextCodeServices(), std::move(text), eventId, commonEventId, mapId, valuesOnly, wrap,
                         prefix, suffix, atLine);
}
