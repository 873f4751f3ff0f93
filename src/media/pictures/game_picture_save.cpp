// The picture's part of a save file. Little-endian; the text is an i16 length L counting its NUL and
// L bytes; positions, zooms and corners are stored truncated. Groups added by later save versions are
// read only from saves of at least that version, in the table's order:
//   all: number, erasing, erased, anchor, isString, isWindow, L, text, x, y, splitX, splitY, pattern,
//        opacity, blendType, frameCounter, frameTotal, zoomX, zoomY, angle, colorTarget, colorOrigin
//   105: tint (4), shift (6), pivot (8)      107: followsScroll    114: windowOption, freeTransform, corners
//   115: fade (4)   116: swing (5)   117: animation (6)   115: shown (3), moved (3)   118: shape (3)
//   129: effects 11, 12, 13, nearestFilter, effect 14    135: movie (5)
//   137: filters (count, then count + values each), mask, capture kind, cut rectangle (5)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/globals.h"
#include "core/text_encoding.h"
#include "data/save_stream.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture.h"
#include "text/old_text_codes.h"

namespace {

// One less than the largest int16, because Save stores the length with the closing NUL added:
// 32766 + 1 = 32767 still fits the field.
constexpr int kMaxText = 32766;

// A double outside the int range has no defined conversion in C++, so the value is clamped first
// and NaN, which would pass through the clamp, becomes 0. The cast drops the fraction toward zero:
// 12.9 gives 12 and -12.9 gives -12.
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The longest prefix of at most kMaxText bytes that ends at a character boundary outside the
// editor's escapes (byte 1, a length below 16, then that many bytes).
size_t SaveTextLength(const std::string& s) {
  if (s.size() <= static_cast<size_t>(kMaxText)) return s.size();
  size_t at = 0;
  // The loop needs no end-of-string test. The text is longer than kMaxText here and `at` never
  // passes kMaxText, so s[at] exists, and each step is at least 1, so the return is reached.
  for (;;) {
    size_t step = 1;
    const unsigned char b = static_cast<unsigned char>(s[at]);
    // An escape is stepped over as one unit of 2 + length bytes: the bytes 1, 3 and three more
    // give a step of 5. Cutting inside it would leave a length byte that claims bytes the saved
    // text lacks.
    if (b == 1 && at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) < 16) {
      step = 2 + static_cast<unsigned char>(s[at + 1]);
    } else if (b >= 0xF0) {
      step = 4;
    } else if (b >= 0xE0) {
      step = 3;
    } else if (b >= 0xC0) {
      step = 2;
    }
    if (at + step > static_cast<size_t>(kMaxText)) return at;
    at += step;
  }
}

struct Writer {
  SaveStream& s;
  void I32(int32_t v) { s.WriteInt32(v); }
  void I32s(const int* v, int n) {
    for (int k = 0; k < n; ++k) s.WriteInt32(v[k]);
  }
};

// The first failed read clears ok, and from then on the methods read nothing and return 0. Load
// can therefore read a whole group without testing each value and look at ok once afterwards.
struct Reader {
  SaveStream& s;
  bool ok = true;
  int32_t I32() {
    int32_t v = 0;
    if (ok && !s.ReadInt32(v)) ok = false;
    return v;
  }
  // The field is assigned only after a good read, so a truncated record leaves it at its earlier
  // value instead of 0.
  void Into(int& v) {
    const int32_t r = I32();
    if (ok) v = r;
  }
  uint8_t Byte() {
    uint8_t v = 0;
    if (ok && !s.ReadByte(v)) ok = false;
    return v;
  }
};

}  // namespace

// Writes the groups in exactly the order Load reads them, without tags between them, so a new
// field needs the same place in both methods and a version test in Load. For position, zoom, angle
// and opacity only the targets are written, not the origins of a running move.
bool Game_Picture::Save() const {
  SaveStream& s = saveStream;
  Writer w{s};
  w.I32(number);
  s.WriteByte(erasing ? 1 : 0);
  s.WriteByte(erased ? 1 : 0);
  s.WriteInt16(static_cast<int16_t>(anchor));
  s.WriteByte(isString ? 1 : 0);
  s.WriteByte(isWindow ? 1 : 0);
  const std::string& t = isString ? textObject.sourceText : sourceName;
  const size_t length = SaveTextLength(t);
  s.WriteInt16(static_cast<int16_t>(length + 1));
  s.WriteBytes(t.data(), static_cast<int>(length));
  s.WriteByte(0);
  w.I32(Trunc(xTarget));
  w.I32(Trunc(yTarget));
  w.I32(splitX);
  w.I32(splitY);
  w.I32(pattern);
  w.I32(opacityTarget);
  w.I32(blendType);
  w.I32(frameCounter);
  w.I32(frameTotal);
  w.I32(Trunc(zoomXTarget));
  w.I32(Trunc(zoomYTarget));
  w.I32(angleTarget);
  w.I32s(colorTarget, 3);
  w.I32s(colorOrigin, 3);
  // The order inside these arrays is the file format. It isn't uniform: shift lists both targets
  // before both origins, while pivot alternates target and origin for each axis.
  const int tint[] = {tintTarget, tintOrigin, tintCounter, tintFrames};
  const int shift[] = {shiftXTarget, shiftYTarget, shiftXOrigin, shiftYOrigin, shiftCounter, shiftFrames};
  const int pivot[] = {pivotXTarget, pivotXOrigin, pivotYTarget, pivotYOrigin,
                       pivotCounter, pivotFrames, pivotZoomTarget, pivotZoomOrigin};
  w.I32s(tint, 4);
  w.I32s(shift, 6);
  w.I32s(pivot, 8);
  s.WriteByte(followsScroll ? 1 : 0);
  s.WriteByte(windowOption ? 1 : 0);
  s.WriteByte(freeTransform ? 1 : 0);
  for (int k = 0; k < 4; ++k) w.I32(Trunc(cornerXTarget[k]));
  for (int k = 0; k < 4; ++k) w.I32(Trunc(cornerYTarget[k]));
  const int fade[] = {fadeColor, fadeFrames, fadeCounter, fadeMode};
  const int swing[] = {swingX, swingY, swingPhase, swingHalf, swingParam};
  const int anim[] = {animFirst, animLast, animCounter, animPeriod, animMode, animCurrent};
  const int where[] = {shownMapEventId, shownCommonEventId, shownLine, movedMapEventId, movedCommonEventId, movedLine};
  const int shape[] = {shapeKind, shapeParam, shapeFilled};
  const int e11[] = {effect11ATarget, effect11AOrigin, effect11BTarget, effect11BOrigin, effect11Frames, effect11Counter};
  const int e12[] = {effect12ATarget, effect12AOrigin, effect12BTarget, effect12BOrigin, effect12Frames, effect12Counter};
  const int e13[] = {effect13Target, effect13Origin, effect13Frames, effect13Counter};
  const int e14[] = {effect14Target, effect14Origin, effect14Frames, effect14Counter};
  const int movie[] = {moviePosition, moviePlaying, movieLoop, movieVolume, movieSpeed};
  w.I32s(fade, 4);
  w.I32s(swing, 5);
  w.I32s(anim, 6);
  w.I32s(where, 6);
  w.I32s(shape, 3);
  w.I32s(e11, 6);
  w.I32s(e12, 6);
  w.I32s(e13, 4);
  w.I32(nearestFilter);
  w.I32s(e14, 4);
  w.I32s(movie, 5);
  w.I32(static_cast<int32_t>(filters.size()));
  for (const std::vector<int>& f : filters) {
    w.I32(static_cast<int32_t>(f.size()));
    for (int v : f) w.I32(v);
  }
  // The cut rectangle goes out as x, width, y, height, not x, y, width, height; Load takes it back
  // in the same order.
  const int tail[] = {maskEnabled, screenshotKind, cutEnabled, cutX, cutWidth, cutY, cutHeight};
  w.I32s(tail, 7);
  return true;
}

// Fills a newly made picture from the stream. False means that the record ended early or had a bad
// length; the list's Load then drops this picture and stops. The image is loaded in the middle of
// the record because the filters and the cut rectangle read later work on it.
bool Game_Picture::Load(bool loadImages) {
  SaveStream& s = saveStream;
  Reader r{s};
  const int version = s.saveVersion;
  r.Into(number);
  erasing = r.Byte() != 0;
  erased = r.Byte() != 0;
  int16_t a = 0, length = 0;
  if (r.ok && !s.ReadInt16(a)) r.ok = false;
  // The field is written as a signed 16-bit value and widened here as unsigned, so a stored -1
  // comes back as 65535.
  anchor = static_cast<uint16_t>(a);
  isString = r.Byte() != 0;
  isWindow = r.Byte() != 0;
  if (r.ok && !s.ReadInt16(length)) r.ok = false;
  if (!r.ok) return false;
  // Checked before the string is allocated, so a damaged length can neither size the buffer nor
  // read past the stream. The overflow flag is raised by hand because no read has failed yet.
  if (length < 0 || !s.Has(length)) {
    s.overflow = true;
    return false;
  }
  std::string t(static_cast<size_t>(length), '\0');
  if (length > 0) s.ReadBytes(t.data(), length);
  // The text is what lies before its NUL, within its L bytes.
  t.resize(std::min(t.size(), t.find('\0')));
  if (!s.textIsUtf8) t = CodePageToUtf8KeepCodes(t.c_str(), localeNames[std::clamp(charSetIndex, 0, 9)]);
  if (isString) {
    if (version < 125) t = ConvertOldTextCodes(t);
    textObject.sourceText = t;
  } else {
    sourceName = t;
  }
  const int x = r.I32(), y = r.I32();
  r.Into(splitX);
  r.Into(splitY);
  if (!r.ok) return false;
  xTarget = x;
  yTarget = y;
  // Windows are exempt because their splitX and splitY are the width and height that Draw uses: a
  // window of 640 x 480 would give 307200 and be refused as too many cells.
  if (!isWindow) {
    // The show's split rules: below 1 becomes 1; 10,000 cells or more is refused.
    splitX = std::max(splitX, 1);
    splitY = std::max(splitY, 1);
    // The product is taken in 64 bits so that large values can't wrap below the limit. 100 x 100
    // is refused and 99 x 101 = 9999 passes. A refused picture is only marked erased and the rest
    // of its record is still read, which keeps the stream aligned for the next one; the list's
    // Load removes it later.
    if (int64_t{splitX} * splitY >= 10000) {
      EventErrorReport(TranslateFormat("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d", {number, splitX, splitY}),
                       MessageTranslate("このピクチャは表示されません。分割数は1万個以内にしてください！"), "");
      erased = true;
      splitX = splitY = 1;
    }
  }

  if (loadImages && !erased) {
    if (isString) {
      imageMissing = false;
      textObject.typingSpeed = gameSystem.pictureTypingSpeed;
      textObject.Measure(cellWidth, cellHeight);
      shownCellWidth = cellWidth;
      shownCellHeight = cellHeight;
    } else if (!sourceName.empty()) {
      if (isWindow) {
        if (sourceName[0] == '<') {
          imageMissing = false;
        } else {
          // LoadImage gets a 3 x 3 grid, the nine parts Draw takes from cellHandles. The window's
          // own splitX and splitY are its size, so they are kept aside and put back.
          const int keepX = splitX, keepY = splitY;
          LoadImage(3, 3, sourceName);
          if (imageHandle != 0) imageMissing = false;
          splitX = keepX;
          splitY = keepY;
        }
      } else {
        LoadImage(splitX, splitY, sourceName);
        if (imageHandle != 0) {
          imageMissing = false;
          shownCellWidth = imageWidth / std::max(splitX, 1);
          shownCellHeight = imageHeight / std::max(splitY, 1);
        }
      }
    }
  }

  r.Into(pattern);
  r.Into(opacityTarget);
  r.Into(blendType);
  r.Into(frameCounter);
  r.Into(frameTotal);
  const int zx = r.I32(), zy = r.I32();
  if (r.ok) {
    zoomXTarget = zx;
    zoomYTarget = zy;
  }
  r.Into(angleTarget);
  for (int& c : colorTarget) r.Into(c);
  for (int& c : colorOrigin) r.Into(c);
  // A save below a group's version skips the group, and the fields keep the defaults of the new
  // picture that the list's Load made.
  if (version >= 105) {
    for (int* v : {&tintTarget, &tintOrigin, &tintCounter, &tintFrames, &shiftXTarget, &shiftYTarget,
                   &shiftXOrigin, &shiftYOrigin, &shiftCounter, &shiftFrames, &pivotXTarget, &pivotXOrigin,
                   &pivotYTarget, &pivotYOrigin, &pivotCounter, &pivotFrames, &pivotZoomTarget, &pivotZoomOrigin})
      r.Into(*v);
  }
  if (version >= 107) followsScroll = r.Byte() != 0;
  if (version >= 114) {
    windowOption = r.Byte() != 0;
    freeTransform = r.Byte() != 0;
    for (double& c : cornerXTarget) c = r.I32();
    for (double& c : cornerYTarget) c = r.I32();
  }
  if (version >= 115)
    for (int* v : {&fadeColor, &fadeFrames, &fadeCounter, &fadeMode}) r.Into(*v);
  if (version >= 116)
    for (int* v : {&swingX, &swingY, &swingPhase, &swingHalf, &swingParam}) r.Into(*v);
  if (version >= 117)
    for (int* v : {&animFirst, &animLast, &animCounter, &animPeriod, &animMode, &animCurrent}) r.Into(*v);
  // This group tests 115 again after the 116 and 117 groups because the bytes lie in this order;
  // joining it to the earlier 115 group would misread saves from 116 on.
  if (version >= 115)
    for (int* v : {&shownMapEventId, &shownCommonEventId, &shownLine, &movedMapEventId, &movedCommonEventId, &movedLine})
      r.Into(*v);
  if (version >= 118)
    for (int* v : {&shapeKind, &shapeParam, &shapeFilled}) r.Into(*v);
  if (version >= 129) {
    for (int* v : {&effect11ATarget, &effect11AOrigin, &effect11BTarget, &effect11BOrigin, &effect11Frames,
                   &effect11Counter, &effect12ATarget, &effect12AOrigin, &effect12BTarget, &effect12BOrigin,
                   &effect12Frames, &effect12Counter, &effect13Target, &effect13Origin, &effect13Frames,
                   &effect13Counter, &nearestFilter, &effect14Target, &effect14Origin, &effect14Frames,
                   &effect14Counter})
      r.Into(*v);
  }
  if (version >= 135) {
    for (int* v : {&moviePosition, &moviePlaying, &movieLoop, &movieVolume, &movieSpeed}) r.Into(*v);
    if (r.ok) movieRestorePending = 1;
  }
  if (version >= 137) {
    int32_t count = 0;
    if (r.ok && !s.ReadCount(count, 4)) r.ok = false;
    for (int32_t f = 0; r.ok && f < count; ++f) {
      int32_t n = 0;
      if (!s.ReadCount(n, 4)) {
        r.ok = false;
        break;
      }
      std::vector<int> filter(static_cast<size_t>(n));
      for (int& v : filter) v = r.I32();
      if (!r.ok) break;
      // A filter holds a type and four parameters; a shorter one is padded with 0.
      if (filter.size() < 5) filter.resize(5, 0);
      // The filter is kept even when no image was loaded, so the list still matches the save;
      // applying it needs a valid handle.
      filters.push_back(filter);
      if (imageHandle != 0 && imageHandle != -1) ApplyFilters(filter);
    }
    for (int* v : {&maskEnabled, &screenshotKind, &cutEnabled, &cutX, &cutWidth, &cutY, &cutHeight}) r.Into(*v);
    // Min keeps the cut from enlarging the cell: a cut width of 50 in a cell of 64 gives 50, one
    // of 80 leaves 64. The cell size comes from the image loaded above, so this can't run earlier.
    if (r.ok && cutEnabled != 0) {
      cellWidth = shownCellWidth = std::min(cutWidth, cellWidth);
      cellHeight = shownCellHeight = std::min(cutHeight, cellHeight);
    }
  }
  if (!r.ok) return false;
  // Equal anchors at both ends keep Draw from sliding the picture between two anchor points after
  // a load.
  anchorOrigin = anchor;
  if ((!isString && sourceName.empty()) || screenshotKind >= 1) {
    DiscardImage();
  }
  return true;
}
