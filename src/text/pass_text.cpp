#include "text/pass_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/encoded_text.h"

int TextCodeNumberAt(const std::string& text, size_t pos) {
  return ParseTextCodeNumber([&text](size_t i) { return text[i]; }, text.size(), pos);
}

// ---- AnswerList ----

void AnswerList::Set(size_t index, uint32_t answer) {
  const size_t chunk = index >> kShift;
  if (chunk >= chunks_.size()) chunks_.resize(chunk + 1);
  if (!chunks_[chunk]) {
    chunks_[chunk].reset(new uint32_t[kChunk]);
    std::fill_n(chunks_[chunk].get(), kChunk, kUnknown);
  }
  chunks_[chunk][index & kMask] = answer;
  written_ = std::max(written_, index + 1);
}

void AnswerList::Cut(size_t kept) {
  // Every answer at or above kept was set for a mark taken away now, so clearing them costs no more
  // than those marks did.
  for (size_t index = kept; index < written_;) {
    const size_t chunk = index >> kShift;
    const size_t end = std::min(written_, (chunk + 1) << kShift);
    if (chunk < chunks_.size() && chunks_[chunk]) std::fill_n(chunks_[chunk].get() + (index & kMask), end - index, kUnknown);
    index = end;
  }
  written_ = std::min(written_, kept);
  // The chunk of kept and one more stay, for answers that come again.
  const size_t used = (kept >> kShift) + 2;
  if (chunks_.size() > used) chunks_.resize(used);
}

void AnswerList::Clear() {
  chunks_.clear();
  written_ = 0;
}

// ---- MarkList ----

void MarkList::Push(uint32_t place) {
  const size_t stretch = place >> 16;
  while (ends_.size() <= stretch) ends_.push_back(static_cast<uint32_t>(low_.size()));
  low_.push_back(static_cast<uint16_t>(place));
  ends_[stretch] = static_cast<uint32_t>(low_.size());
}

void MarkList::Cut(uint32_t kept) {
  while (!ends_.empty()) {
    const size_t stretch = ends_.size() - 1;
    const uint32_t begin = StretchBegin(stretch);
    const uint64_t base = static_cast<uint64_t>(stretch) << 16;
    while (ends_[stretch] > begin && base + low_[ends_[stretch] - 1] >= kept) {
      low_.pop_back();
      --ends_[stretch];
    }
    if (base < kept) break;  // the places left here lie below kept, and so do all before them
    ends_.pop_back();
  }
}

void MarkList::Clear() {
  low_.clear();
  ends_ = {};
}

MarkList::Found MarkList::AtOrBelow(uint32_t place) const { return Search(place, size(), ends_.size()); }

MarkList::Found MarkList::AtOrBelow(uint32_t place, const Found& above) const {
  // No mark at or below a higher place: none at or below this one. The mark found for a higher place
  // answers for this one too when it lies at or below it; otherwise only the marks under it are left.
  if (above.index == kNone || above.place <= place) return above;
  return Search(place, above.index, (above.place >> 16) + 1);
}

MarkList::Found MarkList::Search(uint32_t place, size_t count, size_t stretches) const {
  // Most questions are about places just below the marks asked about last (an escape being stepped
  // over, a search that reaches the front of the tail), so the nearest few are looked at first.
  size_t index = count;
  size_t stretch = stretches;  // one past the stretch of the mark at index - 1
  for (int looked = 0; looked < 8 && index > 0; ++looked) {
    --index;
    while (StretchBegin(stretch - 1) > index) --stretch;
    const uint32_t at = static_cast<uint32_t>(stretch - 1) << 16 | low_[index];
    if (at <= place) return {index, at};
  }
  if (index == 0) return {kNone, 0};
  // place lies in a stretch that ends_ counts: a place above every stretch lies above every mark, and
  // the first look above answered it with the top mark.
  const size_t wanted = place >> 16;
  const auto low = static_cast<uint16_t>(place);
  // The first mark of stretch `wanted` above low, by halving.
  const uint32_t begin = StretchBegin(wanted);
  size_t first = begin;
  size_t last = ends_[wanted];
  while (first < last) {
    const size_t middle = first + (last - first) / 2;
    if (low_[middle] <= low) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  if (first != begin) return {first - 1, static_cast<uint32_t>(wanted) << 16 | low_[first - 1]};
  if (begin == 0) return {kNone, 0};
  // The highest place of an earlier stretch: the stretch that holds mark begin - 1 (empty stretches
  // between have the same end as it).
  const auto before =
      static_cast<uint32_t>(std::upper_bound(ends_.begin(), ends_.end(), begin - 1) - ends_.begin());
  return {begin - 1, before << 16 | low_[begin - 1]};
}

// ---- PassText ----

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

// The high bit of every byte of word that is "]", ":" or an escape byte, and nothing else.
uint64_t MarkedBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  // A byte of v is 0 exactly when neither its low seven bits (carried into its high bit by adding
  // 0x7F, which never carries into the next byte) nor its high bit are set.
  auto zeroBytes = [](uint64_t v) { return ~(((v & kLows) + kLows) | v | kLows); };
  return zeroBytes(word ^ (kOnes * ']')) | zeroBytes(word ^ (kOnes * ':')) | zeroBytes(word ^ kOnes);
}

// Whether a walk whose nearest marked byte of the kind it looks for is `mark` and whose nearest escape
// byte is `escape` meets the escape first.
bool EscapeFirst(const MarkList::Found& mark, const MarkList::Found& escape) {
  return escape.index != MarkList::kNone && (mark.index == MarkList::kNone || mark.place < escape.place);
}

}  // namespace

PassText::PassText(const std::string& start, size_t limit) : head_(start), boundary_(start.size()), limit_(limit) {
  tail_.reserve(start.size());  // most passes make about as much text as they start with
}

size_t PassText::Find(char c, size_t start) {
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

bool PassText::Replace(size_t pos, size_t count, const std::string& value) {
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

std::string PassText::Finish() {
  closes_.Clear();
  colons_.Clear();
  escapes_.Clear();
  escapeCloses_.Clear();
  escapeColons_.Clear();
  Append(head_.data(), head_.data() + boundary_, false);
  ReverseInPlace(tail_.data(), tail_.size());
  return std::move(tail_);
}

uint32_t PassText::FindInTail(char c, uint32_t place) {
  const MarkList& marks = c == ']' ? closes_ : colons_;
  AnswerList& answers = c == ']' ? escapeCloses_ : escapeColons_;
  const MarkList::Found mark = marks.AtOrBelow(place);
  const MarkList::Found escape = escapes_.AtOrBelow(place);
  if (!EscapeFirst(mark, escape)) return mark.index == MarkList::kNone ? 0 : mark.place + 1;
  // Once to find the answer, once more to keep it for every escape on the way.
  const uint32_t found = WalkFromEscape(marks, answers, mark, escape, kUnknown);
  WalkFromEscape(marks, answers, mark, escape, found);
  return found;
}

uint32_t PassText::WalkFromEscape(const MarkList& marks, AnswerList& answers, MarkList::Found mark,
                                  MarkList::Found escape, uint32_t fill) const {
  for (;;) {
    const uint32_t known = answers.Get(escape.index);
    if (known != kUnknown) return known;
    if (fill != kUnknown) answers.Set(escape.index, fill);
    // The walk steps over the escape when its length byte L is at least 2 and the escape ends before
    // the text does, then goes on after it; otherwise it ends here.
    const uint32_t at = escape.place;
    const auto length = at >= 1 ? static_cast<unsigned char>(tail_[at - 1]) : 0U;
    if (length < 2 || length >= at) return 0;
    const uint32_t next = at - length - 1;
    mark = marks.AtOrBelow(next, mark);
    const MarkList::Found nextEscape = escapes_.AtOrBelow(next, escape);
    if (!EscapeFirst(mark, nextEscape)) return mark.index == MarkList::kNone ? 0 : mark.place + 1;
    escape = nextEscape;
  }
}

void PassText::Append(const char* first, const char* last, bool mark) {
  const size_t from = tail_.size();
  const auto n = static_cast<size_t>(last - first);
  tail_.resize(from + n);
  CopyReversed(first, n, tail_.data() + from);
  if (!mark) return;
  // Most text has none of the three marked bytes: look for them eight bytes at a time.
  size_t place = from;
  for (; place + 8 <= tail_.size(); place += 8) {
    uint64_t word;
    std::memcpy(&word, tail_.data() + place, 8);
    if constexpr (std::endian::native == std::endian::little) {
      for (uint64_t found = MarkedBytes(word); found != 0; found &= found - 1) {
        MarkByte(static_cast<uint32_t>(place + static_cast<size_t>(std::countr_zero(found)) / 8));
      }
    } else if (MarkedBytes(word) != 0) {
      for (size_t k = place; k < place + 8; ++k) MarkByte(static_cast<uint32_t>(k));
    }
  }
  for (; place < tail_.size(); ++place) MarkByte(static_cast<uint32_t>(place));
}

void PassText::MarkByte(uint32_t place) {
  const auto byte = static_cast<unsigned char>(tail_[place]);
  if (byte == ']') {
    closes_.Push(place);
  } else if (byte == ':') {
    colons_.Push(place);
  } else if (byte == kEscapeByte) {
    escapes_.Push(place);
  }
}

void PassText::Cut(size_t kept) {
  tail_.resize(kept);
  closes_.Cut(static_cast<uint32_t>(kept));
  colons_.Cut(static_cast<uint32_t>(kept));
  escapes_.Cut(static_cast<uint32_t>(kept));
  // What a walk from a remaining escape finds lies below it and stays true.
  escapeCloses_.Cut(escapes_.size());
  escapeColons_.Cut(escapes_.size());
}
