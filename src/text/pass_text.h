#pragma once

// The working text of one pass of the special-code expander, and the number reader that its value
// and database codes share with the in-place expander the tests keep.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- The number of a code ----

// The number a code writes after its opening text, read like the C runtime's atoi (leading blanks and
// a sign, digits up to the first other byte, 0 when there are none). Numbers beyond the int range
// saturate at its ends instead of wrapping.
int TextCodeNumberAt(const std::string& text, size_t pos);

// The same over any text that byteAt(i) reads for i below size. The digits stop being read once the
// number has saturated: no later digit can change it, and a long run of digits costs nothing more.
template <typename ByteAt>
int ParseTextCodeNumber(const ByteAt& byteAt, size_t size, size_t pos) {
  size_t i = pos;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < size && isBlank(byteAt(i))) ++i;
  bool negative = false;
  if (i < size && (byteAt(i) == '+' || byteAt(i) == '-')) {
    negative = byteAt(i) == '-';
    ++i;
  }
  constexpr long long kSaturated = static_cast<long long>(INT_MAX) + 1;  // as far as either end can reach
  long long value = 0;
  for (; i < size && value < kSaturated; ++i) {
    const char c = byteAt(i);
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kSaturated) value = kSaturated;
  }
  if (negative) value = -value;
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

// ---- Places ----
//
// Everything after the code a pass handled last is kept reversed (see PassText), and a byte there is
// named by its place: how many bytes follow it up to the end of the text. The last byte has place 0.
// Handling a code changes the text only from the code on, so a byte's place stays the same from the
// moment it is put after that code until it is taken away. Places are 32-bit: a pass never holds more
// than PassText::kMostPlaces bytes. A stretch is 65,536 places in a row: stretch s holds the places
// s x 65,536 to s x 65,536 + 65,535, the places with the same high 16 bits.

// Values in chunks of 65,536, so that a long list grows without copying what it holds and keeps at
// most one chunk it does not use.
template <typename T>
class ChunkedList {
 public:
  size_t size() const { return size_; }
  T operator[](size_t i) const { return chunks_[i >> kShift][i & kMask]; }

  void push_back(T value) {
    if ((size_ >> kShift) == chunks_.size()) chunks_.push_back(std::unique_ptr<T[]>(new T[kChunk]));
    chunks_[size_ >> kShift][size_ & kMask] = value;
    ++size_;
  }
  void pop_back() { Shrink(size_ - 1); }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kChunk = size_t{1} << kShift;
  static constexpr size_t kMask = kChunk - 1;

  void Shrink(size_t n) {
    size_ = n;
    const size_t used = (n + kMask) >> kShift;
    if (chunks_.size() > used + 1) chunks_.resize(used + 1);  // one spare chunk for a list that grows again
  }

  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

// What the walks from escape marks found, by mark index (PassText): an answer is kept only for the
// escapes that a search has stepped on, in chunks of 65,536 made when the first answer falls in them;
// everything else reads kUnknown. A text full of escapes that no search crosses keeps none.
class AnswerList {
 public:
  static constexpr uint32_t kUnknown = UINT32_MAX;

  uint32_t Get(size_t index) const {
    const size_t chunk = index >> kShift;
    return chunk < chunks_.size() && chunks_[chunk] ? chunks_[chunk][index & kMask] : kUnknown;
  }
  void Set(size_t index, uint32_t answer);
  // Forgets the answers from index kept on: their marks were taken away, and others may take their
  // indices.
  void Cut(size_t kept);
  void Clear();

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kChunk = size_t{1} << kShift;
  static constexpr size_t kMask = kChunk - 1;

  std::vector<std::unique_ptr<uint32_t[]>> chunks_;  // null: every answer in it unknown
  size_t written_ = 0;  // every answer from here on is unknown
};

// The places of one kind of byte, rising, in two bytes each: the low 16 bits of every place, and for
// every stretch up to the highest marked one how many marks lie in it and the stretches below it.
// Places are added in rising order and taken away from the top, as the front of the text they mark
// grows and shrinks.
//
// What the list rests on:
// - low_ holds the marks' low 16 bits in rising order of place; mark i's place is its stretch x 65,536
//   + low_[i].
// - ends_[s] is the number of marks in stretches 0 to s: stretch s holds the marks ends_[s - 1] (0 for
//   s = 0) up to ends_[s] - 1. ends_ never falls.
// - The last stretch's count is the list's size (ends_.back() == size() when ends_ is not empty): every
//   mark lies in a stretch that ends_ counts.
// - Stretches may be empty, below the top ones (a stretch without the byte between two with it) and at
//   the top (Cut takes marks away but keeps the stretch that holds kept - 1 and those below it, even
//   when no mark is left in them). Searches step over empty stretches.
class MarkList {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t size() const { return low_.size(); }

  // place is above every place in the list.
  void Push(uint32_t place);
  // Takes away every place at or above kept.
  void Cut(uint32_t kept);
  void Clear();

  struct Found {
    size_t index;  // kNone when no place lies at or below the one asked for
    uint32_t place;
  };

  // The highest place at or below place.
  Found AtOrBelow(uint32_t place) const;
  // The same, knowing `above`, what AtOrBelow answered for a place at or above this one: a walk that
  // moves down the text asks this way, and its answers come in falling order.
  Found AtOrBelow(uint32_t place, const Found& above) const;

 private:
  uint32_t StretchBegin(size_t stretch) const { return stretch == 0 ? 0 : ends_[stretch - 1]; }
  // AtOrBelow among the first `count` marks, which lie in the first `stretches` stretches; every mark
  // from count on lies above place.
  Found Search(uint32_t place, size_t count, size_t stretches) const;

  ChunkedList<uint16_t> low_;
  std::vector<uint32_t> ends_;
};

// The text of one pass while its codes are handled from the last to the first.
//
// A handler replaces a stretch of text that starts at its code and leaves the text before the code
// alone, so the text always splits into the head, the pass's starting text up to the code last
// handled, which no handler has touched, and the tail, everything after it. Rewriting the text in
// place would move the whole tail for every code: codes x length, seconds for a text of megabytes.
// Here the head is the starting text itself (only its end moves) and the tail is kept reversed, byte
// by place, so that a handler consumes and prepends at the tail's front in time of its own size.
//
// A search still has to see the text as the later codes left it: the "]" of a code, and the colons of
// a database code, may lie in text that later codes put in, and a code without "]" searches to the
// end. A search walks the head byte by byte (at most to the code handled before: those bytes are
// replaced or moved into the tail right after) and answers for the tail from marks: every "]", ":"
// and escape byte (0x01) of the tail has a mark by its place. The first "]" of a walk from some byte
// is the nearer of the first "]" and the first escape byte at or after it, and from an escape byte
// the walk goes on after the escape (or ends, for a broken one): where it then finds its "]" or ":" is
// worked out the first time a search needs it and kept by the escape's mark (AnswerList), for it and
// every escape the walk stepped on, so that every later search that reaches one of them is a lookup,
// not a walk. What an escape's walk finds lies after it, where only cuts change the text, and a cut
// takes the escape away too. Texts full of escapes that no search crosses (an encoded backslash is two
// escape bytes in three) cost their two-byte marks alone; a search across them keeps four bytes for
// each escape byte of the chunks it crossed.
class PassText {
 public:
  // The most bytes a pass holds: every place fits 32 bits, and so does every place + 1, with one value
  // to spare that no answer takes.
  static constexpr size_t kMostPlaces = UINT32_MAX - 1;

  // limit is the most bytes the text may reach, at most kMostPlaces, and start is no longer.
  PassText(const std::string& start, size_t limit);

  size_t size() const { return boundary_ + tail_.size(); }
  size_t boundary() const { return boundary_; }

  char At(size_t pos) const { return pos < boundary_ ? head_[pos] : tail_[size() - 1 - pos]; }

  int NumberAt(size_t pos) const {
    return ParseTextCodeNumber([this](size_t i) { return At(i); }, size(), pos);
  }

  // As EncodedTextFindChar(text, c, start) on the text as it stands; c is "]" or ":".
  size_t Find(char c, size_t start);

  // Replaces count bytes from pos (at or before the boundary) by value; afterwards the boundary is
  // pos. False, with nothing changed, when the text would pass the limit.
  bool Replace(size_t pos, size_t count, const std::string& value);

  // The whole text, the head up to the boundary and then the tail.
  std::string Finish();

 private:
  // Where the walk that starts at place finds c: its place + 1, or 0 when it finds none.
  uint32_t FindInTail(char c, uint32_t place);
  // The same for a walk whose first marked byte is the escape byte `escape` (mark: the first c at or
  // below escape's place); fill, when not kUnknown, is that answer, kept for every escape the walk
  // steps over.
  uint32_t WalkFromEscape(const MarkList& marks, AnswerList& answers, MarkList::Found mark,
                          MarkList::Found escape, uint32_t fill) const;
  // Puts the bytes [first, last) at the front of the tail, in text order.
  void Append(const char* first, const char* last, bool mark = true);
  void MarkByte(uint32_t place);
  // Takes the tail's front away down to its last `kept` bytes.
  void Cut(size_t kept);

  static constexpr uint32_t kUnknown = AnswerList::kUnknown;

  const std::string& head_;
  size_t boundary_;
  size_t limit_;
  std::string tail_;  // reversed: tail_[place] is the byte at that place
  MarkList closes_;
  MarkList colons_;
  MarkList escapes_;
  // By escape mark: where the walk from the escape finds "]" and ":" (place + 1, 0 for none), or
  // kUnknown while no search has needed it.
  AnswerList escapeCloses_;
  AnswerList escapeColons_;
};
