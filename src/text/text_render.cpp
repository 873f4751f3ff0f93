// The text renderer: one pass over a text object's encoded text that places every character, escape,
// ruby group and inline picture, records the line metrics (layout passes) or draws what typing has
// reached (draw passes).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "platform/base/kit_numbers.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "text/encoded_text.h"
#include "text/font_cache.h"
#include "text/text_link.h"
#include "text/text_object.h"

namespace {

// Op 18 stores its argument less 1000, so zero and negative overrides are real values; the mark
// for "no override" has to lie far below them.
constexpr int kNoSpacingOverride = -1000000;

// Pen positions are held within 2^29 pixels of the origin, far past any screen or image: a long text
// of pen moves and lines cannot carry them out of the int range, and sums taken with them stay in it.
constexpr int64_t kPenLimit = int64_t{1} << 29;
// The sum is taken in 64 bits, because by is already int64_t, and only then clamped: a pen at
// 536870900 moved by 100 ends at 536870912 instead of passing the limit.
int32_t MovedPen(int32_t pen, int64_t by) { return static_cast<int32_t>(std::clamp<int64_t>(pen + by, -kPenLimit, kPenLimit)); }

// One set shared by all text objects, built on first use. Image stores names here after the
// sub-tag has been split off, so a missing picture is reported once even when several texts cut it
// differently.
std::set<std::string>& MissingImages() {
  static std::set<std::string> names;
  return names;
}

// The state of one pass; nothing of it outlives the pass.
struct Pass {
  // Render fills the fields from here to thickness by position, so their order must match its
  // initializer; the later ones start from their defaults. Ops change the text object through this
  // reference, and those changes stay after the pass.
  TextObject& t;
  FontCache& fonts;
  bool draw;
  double angle;
  double scaleX;
  double scaleY;
  int version;
  int pixelScale;
  int textScale;  // textScalePercent: 100, or 200 for fonts made at half size
  int thickness;
  // Counts what has been placed, in layout passes too. LineBreak reads it for data up to 2.02,
  // where a break before anything was placed does not move the pen down.
  int drawnCount = 0;
  int lineHeight = 0;
  // Where the pen returns at a line break, in pen units. Op 38 sets it without moving the pen, so
  // it takes effect from the next line on.
  int lineStartX = 0;
  int lineSpacingOverride = kNoSpacingOverride;
  // 0 is left, 1 centre and 2 right; Alignment multiplies the free space by half of this number.
  int alignment = 0;
  bool showInstantly = false;
  int shadowOffset = 0;
  int iconScale = 100;
  int letterSpacing = 0;
  int byteSpacing = 0;
  int smoothing = 0;
  int verticalFactor = 2;
  size_t length = 0;

  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(t.text.data()); }
  // The result is at least 1, even past the end or if the library gives 0, so every walk that adds
  // it to a read position moves forward.
  int CharBytes(size_t at) const {
    if (at >= length) return 1;
    return std::max(1, DxCharGetBytes(fonts.textCodePage, t.text.c_str() + at));
  }
  // Turns a game-pixel size into target pixels: size 24 gives 24 at scaleFactor 2, 48 at 4, and 12
  // at 1, the factor for half-size fonts at pixel scale 1.
  int Handle(int size) {
    return fonts.GetHandle(t.fontSlot, size * t.scaleFactor / 2, thickness, t.edgeWidth, smoothing);
  }
  // The shift of the line, whole pixels. A string picture's zoom is a game number, and with it every
  // scaled position here may pass the int range: positions stay doubles (truncated as an int would
  // be) until they are handed to the kit, and there they saturate. Such a text is far off the screen.
  double Alignment() const {
    // The right edges come from an earlier layout pass; a line without one is drawn unshifted.
    // With a widest edge of 400 and this line's at 300, centring at zoom 1 shifts by 50 and right
    // alignment by 100.
    if (t.line < 0 || t.line >= static_cast<int>(t.lineRightEdges.size())) return 0;
    return std::trunc((t.maxRightEdge - t.lineRightEdges[static_cast<size_t>(t.line)]) * alignment * scaleX * 0.5);
  }
  // Rounds the screen down to whole scaled pixels: a width of 1366 at pixel scale 3 gives 1365.
  int ScreenLimitW() const { return screenWidth / std::max(pixelScale, 1) * std::max(pixelScale, 1); }
  int ScreenLimitH() const { return screenHeight / std::max(pixelScale, 1) * std::max(pixelScale, 1); }
  // Both spacings are subtracted, so positive values draw characters closer. A character counts as
  // two bytes at most: with scaleFactor 2, letterSpacing 3 and byteSpacing 4, a width of 20
  // becomes 15 for one byte and 13 for two or more.
  int Advance(int w, int n) const {
    const int sf = t.scaleFactor;
    return w - (sf * letterSpacing) / 2 - (sf * std::min(n, 2) * byteSpacing) / 4;
  }

  // Draws s with its top-left at the pen point (px, py) of this text, through the same mapping for
  // characters, ruby and shadows: scaled, turned about the text's origin, shadow added on screen.
  int DrawAt(const std::string& s, double px, double py, uint32_t color, int handle, uint32_t edge, int shadow) {
    // The shift already contains scaleX, so it is added after px has been scaled and must not be
    // scaled again.
    const double a = Alignment();
    if (angle != 0.0) {
      // Screen y grows downward, so a positive angle turns clockwise: at a quarter turn, a point
      // 10 to the right of the origin lands 10 below it. The shadow is added after the turn and so
      // falls to the lower right at every angle.
      const double dx = a + px * scaleX, dy = py * scaleY;
      const int x = KitSaturateInt(t.originX + std::cos(angle) * dx + std::sin(-angle) * dy + shadow);
      const int y = KitSaturateInt(t.originY + std::sin(angle) * dx + std::cos(angle) * dy + shadow);
      return DxTextDrawRotatedF(static_cast<float>(x), static_cast<float>(y), scaleX, scaleY, 0.0, 0.0, angle,
                                color, handle, edge, 0, s.c_str());
    }
    if (scaleX == 1.0 && scaleY == 1.0) {
      const int x = KitSaturateInt(t.originX + static_cast<float>(a) + static_cast<float>(px) + shadow);
      const int y = KitSaturateInt(t.originY + static_cast<float>(py) + shadow);
      return DxTextDrawWithFont(x, y, s.c_str(), color, handle, edge, 0);
    }
    const float x = static_cast<float>(t.originX + a + px * scaleX + shadow);
    const float y = static_cast<float>(t.originY + py * scaleY + shadow);
    return DxTextDrawScaledF(x, y, scaleX, scaleY, s.c_str(), color, handle, edge, 0);
  }
  // Shadow first, then the character in its colour with the outline colour.
  int DrawWithShadow(const std::string& s, double px, double py, uint32_t color, int handle) {
    if (shadowOffset != 0) {
      // The shade is used for the outline as well, so an outlined character casts an outlined
      // shadow. With no shadow colour chosen the index is -1, which GetColor answers with black.
      // Only the result of the character's own draw reaches the caller.
      const uint32_t shade = t.GetColor(t.shadowColorIndex);
      DrawAt(s, px, py, shade, handle, shade, shadowOffset);
    }
    return DrawAt(s, px, py, color, handle, t.GetColor(t.edgeColorIndex), 0);
  }

  void Report(int position, const std::string& line1, const std::string& line2, const std::string& line3) {
    // Once per read position until the text restarts.
    if (!t.reportedPositions.insert(position).second) return;
    EventErrorReport(line1, line2, line3);
  }

  void LineBreak();
  void PlaceCharacter(const std::string& s, int n, int position);
  // Returns false when the walk must end (a malformed escape).
  bool Escape(size_t start);
  // Expects readIndex just behind the escape, at the base text; the group is read as base text,
  // ",", ruby text, "]".
  void Ruby();
  void Icon(size_t argAt, bool sharp);
  void Image(bool sharp);
  // The shared end of Icon and Image: draws the picture at the pen with its foot on the line's
  // foot, then advances the pen. w and h already contain iconScale.
  void Place(int handle, int w, int h, bool sharp);
  // Ends the ops that set or move the pen. For old data a pen move counts as something placed, so
  // the next line break moves down even if no character came before it.
  void PenMoveTail() {
    if (version <= 202) ++drawnCount;
    if (!draw) t.RecordLineMetrics(lineHeight);
  }
};

void Pass::LineBreak() {
  const int size = t.fontSize;
  const int sf = t.scaleFactor;
  t.penX = lineStartX;
  // In data up to 2.02, breaks ahead of the first placed item leave penY alone, though they still
  // count as lines below.
  if (!(version <= 202 && drawnCount == 0)) {
    // The height can be 0 here after op 30 or op 4; newer data then falls back to the font size so
    // that the break still moves down.
    if (!t.choiceRows && lineHeight == 0 && version > 202) lineHeight = size;
    t.penY = MovedPen(t.penY, sf * lineHeight / 2);
  }
  // Makes the index valid for the test that follows. A new entry is 0, and a line of height 0 gets
  // no extra spacing.
  if (t.choiceRows && static_cast<int>(t.lineHeights.size()) < t.line + 1)
    t.lineHeights.resize(static_cast<size_t>(t.line) + 1, 0);
  if (t.line < static_cast<int>(t.lineHeights.size()) && t.lineHeights[static_cast<size_t>(t.line)] != 0) {
    // A factor in 32nds that scales the spacing. The byte is read as signed, so a value above 127
    // turns negative and pulls the lines together.
    const int f = std::min(static_cast<int>(static_cast<signed char>(TextGame().SettingByte(0))), 32);
    if (lineSpacingOverride != kNoSpacingOverride) {
      // The override is scaled to target pixels before the factor, the setting below after it, so
      // the two round differently: with sf 4, f 16 and a value of 5 this gives 5 and the other
      // branch 4.
      t.penY = MovedPen(t.penY, (sf * lineSpacingOverride / 2) * f / 32);
    } else {
      const int spacing = TextGame().SettingByte(t.choiceRows ? 12 : 11);
      t.penY = MovedPen(t.penY, ((spacing * f / 32) * sf) / 2);
    }
  }
  ++t.line;
  lineHeight = 0;
  // Choice rows start the next line at height 0 and take it from their content; other texts start
  // at the font size.
  if (!t.choiceRows) {
    lineHeight = size;
    if (static_cast<int>(t.lineHeights.size()) < t.line + 1) t.lineHeights.resize(static_cast<size_t>(t.line) + 1, 0);
    // Recorded at once in target pixels, so that a line on which nothing is placed still has a
    // height and gets its spacing at the next break.
    if (!draw) t.lineHeights[static_cast<size_t>(t.line)] = size * sf / 2;
  }
}

void Pass::PlaceCharacter(const std::string& s, int n, int position) {
  const int size = t.fontSize;
  // Must come before drawing: the vertical offset below is measured from the line height, and a
  // character taller than the line would otherwise get a negative one.
  lineHeight = std::max(lineHeight, size);
  const int handle = Handle(size);
  ++drawnCount;
  if (draw) {
    bool visible = true;
    // Only unturned text is tested against the screen. The margin is the character plus two tiles,
    // and a character found outside is not drawn but still advances the pen, so the ones after it
    // keep their places.
    if (angle == 0.0) {
      const double x0 = t.originX + static_cast<float>(Alignment()) + static_cast<float>(std::trunc(t.penX * scaleX));
      const double y0 = t.originY + static_cast<float>(std::trunc((t.penY - size + lineHeight) * scaleY));
      const int ps = std::max(pixelScale, 1);
      if (y0 >= ScreenLimitH() || y0 <= -(std::trunc(size * scaleY) + 2 * tileSize) * ps ||
          x0 <= -(std::trunc(size * scaleX) + 2 * tileSize) * ps || x0 >= ScreenLimitW())
        visible = false;
    }
    if (visible) {
      if (softMode == 0 && !(DxFontGetDrawFlag(handle) != 0 && DxFontIsValid(handle) != 0)) {
        Report(position,
               MessageFormat(MessageTranslate("次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                             s, t.fontSize),
               "", "");
        return;  // neither drawn nor advanced
      }
      // Sets a small character on the foot of a taller line: size 24 in a line of 32 is lowered by
      // 8 at verticalFactor 2 and by 16 at 4.
      const int v = (lineHeight - size) * verticalFactor / 2;
      if (DrawWithShadow(s, t.penX, t.penY + v, t.GetColor(t.colorIndex), handle) == -1)
        Report(position, "Can't Draw Message.", t.sourceText, s);
    }
  }
  // A failed width query may give a negative number; it counts as 0 so that it cannot pull the pen
  // back.
  const int w = std::max(DxTextGetWidthWithFont(s.c_str(), n, handle, 0), 0);
  const int e = (t.edgeWidth != 0 && s == " ") ? 2 : 0;
  t.penX = MovedPen(t.penX, Advance(w, n) + e);
  if (!draw) t.RecordLineMetrics(lineHeight);
  // Brings the list to one entry per row, dropping those beyond the row count and filling new ones
  // with 0. LineBreak grows it again when it needs an index past the end.
  if (t.choiceRows) t.lineHeights.resize(static_cast<size_t>(std::max(runtimeState.choiceRowCount, 0)), 0);
}

// Minimum argument bytes each op reads; -1 for ops the renderer does not know.
int ArgumentBytes(int op, int length) {
  switch (op) {
    case 2: case 12: case 22: case 31: case 33: case 36: case 37: return 3;
    // The escape's length decides how the size is written: one digit at 4, two at 5. At other
    // lengths nothing is read, and op 3 keeps the font size.
    case 3: return length == 4 ? 1 : length == 5 ? 2 : 0;
    case 4: case 18: case 24: case 25: case 28: case 29: case 30: case 35: case 38: case 39: return 2;
    case 7: case 17: return 1;
    case 1: case 5: case 6: case 9: case 11: case 14: case 15: case 16: case 19: case 20: case 21: case 23:
    case 26: case 27: case 32: case 34: case 40: case 41: return 0;
    default: return -1;
  }
}

bool Pass::Escape(size_t start) {
  const int length = EncodedEscapeLength(t.text, start);
  if (length < 0) return false;
  // length counts the bytes behind the escape byte: its own byte, the op and the arguments. An
  // escape at 10 with length 5 has its op at 12, arguments at 13 to 15, and the text goes on at
  // 16.
  const size_t end = start + static_cast<size_t>(length) + 1;
  const int op = Bytes()[start + 2];
  t.readIndex = static_cast<int>(start) + 3;
  // The escape byte, the length and the op take no typing time. Render tested only the first byte
  // against the typed position, so the op runs as soon as typing reaches the escape.
  t.skippedBytes += 3;
  const int need = ArgumentBytes(op, length);
  if (need < 0) {
    // An op no writer produces: its length and op bytes stand as one character.
    PlaceCharacter(t.text.substr(start + 1, 2), 2, static_cast<int>(start));
    // readIndex stands behind the op byte here, so argument bytes of an unknown op are read as
    // ordinary text.
    return true;
  }
  if (length - 2 < need) return false;  // the arguments would lie outside the escape
  const unsigned char* arg = Bytes() + start + 3;
  // Ops read only inside their escape and then continue behind it. Icons cost their argument bytes
  // as typing units; every other op's argument bytes are skipped.
  auto finish = [&](bool countArgs = true) {
    // Together with the three header bytes this covers the whole escape, so readIndex less
    // skippedBytes is the same behind it as in front.
    if (countArgs) t.skippedBytes += length - 2;
    t.readIndex = static_cast<int>(end);
  };
  const int sf = t.scaleFactor;
  switch (op) {
    case 1:
      finish();
      // Passed as two bytes although the string holds one, so byteSpacing applies to it as to a
      // two-byte character.
      PlaceCharacter("\\", 2, static_cast<int>(start));
      return true;
    case 2: {
      const int n = DecodeThreeDigits(arg);
      const int last = static_cast<int>(t.colorList.size()) - 1;
      // Too high a number takes the last colour: 20 in a list of 8 gives 7. With an empty list the
      // index becomes -1, drawn as black.
      t.colorIndex = n > last ? last : n;
      break;
    }
    case 3:
      if (length == 5) t.fontSize = ClampFontSize(DecodeTwoDigits(arg));
      if (length == 4) t.fontSize = ClampFontSize(DecodeOneDigit(arg));
      lineHeight = std::max(lineHeight, t.fontSize);
      break;
    // Sets the height outright and may lower it, unlike the size ops, which only raise it. The
    // next character raises it again to at least its font size.
    case 4: lineHeight = DecodeTwoDigits(arg); break;
    case 5: t.edgeWidth = 1; break;
    case 6: t.edgeWidth = 0; break;
    case 7: letterSpacing = DecodeSignedByte(arg); break;
    case 9:
      finish();
      Ruby();
      return true;
    case 11: showInstantly = false; break;
    case 12:
      // A layout pass is not held back by the typed position, so it would otherwise take a speed
      // that typing has not reached yet.
      if (draw) {
        int n = DecodeThreeDigits(arg);
        if (n == 0 || n == 65535) n = TextGame().DefaultTypingSpeed();
        t.typingSpeed = std::max(n, 1);
      }
      ++drawnCount;
      break;
    case 14:
      // Each pass walks the text from its start and meets this op again, so the position makes the
      // wait start only once. An escape ending at 20 stores 21: Render stops at 20 while
      // waitCounter is above 0, and later passes find 20 not above 21.
      if (draw && static_cast<int>(end) > t.waitPosition) {
        t.waitCounter = 16;
        t.waitPosition = static_cast<int>(end) + 1;
      }
      break;
    case 15:
      // As with op 14, the stored position keeps later passes from stopping here again once the
      // stop is released. Choice rows ignore the op.
      if (draw && !t.choiceRows && static_cast<int>(end) > t.keyWaitPosition) {
        t.keyWaitPosition = static_cast<int>(end);
        t.stoppedAtKey = true;
      }
      break;
    case 16:
      if (draw) t.autoClose = true;
      break;
    // Bytes 14 to 17 select slots 0 to 3; anything outside goes to the nearest slot.
    case 17: t.fontSlot = std::clamp(static_cast<int>(static_cast<signed char>(arg[0])) - 14, 0, 3); break;
    case 18: lineSpacingOverride = DecodeTwoDigits(arg) - 1000; break;
    case 19: alignment = 0; break;
    case 20: alignment = 1; break;
    case 21: alignment = 2; break;
    case 22:
    case 31:
      finish(false);
      Icon(start + 3, op == 31);
      return true;
    case 23:
    case 34:
      finish();
      // finish must have run first, since Image reads the name from readIndex.
      Image(op == 34);
      return true;
    case 24:
      // Offsets are stored with 5000 added so that they can be negative: 5010 moves the pen by 10.
      // With fonts made at half size it moves by 5, because Render has doubled the zoom for them.
      t.penX = MovedPen(t.penX, (DecodeTwoDigits(arg) - 5000) * 100 / textScale);
      finish();
      PenMoveTail();
      return true;
    case 25:
      t.penY = MovedPen(t.penY, (DecodeTwoDigits(arg) - 5000) * 100 / textScale);
      finish();
      PenMoveTail();
      return true;
    case 26: smoothing = 1; break;
    case 27: smoothing = 0; break;
    case 28:
    case 29:
      t.penX = (DecodeTwoDigits(arg) - 5000) * 100 / textScale;
      finish();
      PenMoveTail();
      return true;
    case 30:
      t.penY = (DecodeTwoDigits(arg) - 5000) * 100 / textScale;
      // Without this, a tall item placed before the move would push smaller characters down from
      // the new position.
      if (version >= 220) lineHeight = 0;
      finish();
      PenMoveTail();
      return true;
    case 32: showInstantly = true; break;
    // The argument counts from 1; 0 becomes -1, which GetColor answers with black.
    case 33: t.edgeColorIndex = DecodeThreeDigits(arg) - 1; break;
    case 35: t.edgeWidth = std::clamp(DecodeTwoDigits(arg), 0, 9); break;
    case 36: t.shadowColorIndex = DecodeThreeDigits(arg) - 1; break;
    case 37: iconScale = std::max(DecodeThreeDigits(arg), 0); break;
    case 38: lineStartX = (DecodeTwoDigits(arg) - 5000) * 100 / textScale; break;
    case 39:
      t.fontSize = ClampFontSize(t.fontSize + DecodeTwoDigits(arg) - 5000);
      lineHeight = std::max(lineHeight, t.fontSize);
      break;
    // Held at 1 or more, because DrawWithShadow takes 0 to mean no shadow and the op would then do
    // nothing.
    case 40: shadowOffset = std::max(TextGame().ShadowOffset(), 1); break;
    case 41: shadowOffset = 0; break;
    default: break;
  }
  (void)sf;
  finish();
  return true;
}

// One piece of the plain text that follows a ruby or image escape: a character, or an escape stepped
// over whole so that its argument bytes are never taken for "," or "]". `escape` tells which.
struct Piece {
  size_t start;
  // For an escape this is its full size, length + 1, so adding it to the read position steps over
  // the arguments too.
  int bytes;
  bool escape;
  bool backslash;  // the backslash escape, which stands for "\"
  bool end;        // nothing could be read: the text ended or an escape was malformed
};

Piece NextPiece(const Pass& p, size_t at) {
  if (at >= p.length) return {at, 0, false, false, true};
  if (p.Bytes()[at] == kEscapeByte) {
    const int length = EncodedEscapeLength(p.t.text, at);
    if (length < 0) return {at, 0, false, false, true};
    // The length test ensures that the op byte belongs to this escape before it is compared.
    const bool backslash = length >= 2 && p.Bytes()[at + 2] == kOpBackslash;
    return {at, length + 1, true, backslash, false};
  }
  return {at, p.CharBytes(at), false, false, false};
}

std::string PieceText(const Pass& p, const Piece& piece) {
  if (piece.backslash) return "\\";
  // An empty string tells the callers to step over the piece without drawing or measuring it.
  if (piece.escape) return std::string();
  std::string s = p.t.text.substr(piece.start, static_cast<size_t>(piece.bytes));
  // A zero byte in the text also stands for a backslash.
  if (s.size() == 1 && s[0] == '\0') s = "\\";
  return s;
}

void Pass::Ruby() {
  const int sf = t.scaleFactor;
  // One height for the whole group, the taller of font and line, so that the base characters share
  // a foot and the ruby a single y.
  const int g = std::max(t.fontSize, lineHeight);
  if (!draw) t.RecordLineMetrics(g);
  Handle(t.fontSize);
  const int baseSize = t.fontSize;
  const int savedColor = t.colorIndex;
  // From 2.30 the base text is typed piece by piece. These 3 bytes and the ruby part do not count:
  // 5 base bytes with the comma and 4 ruby bytes with the bracket cost 9 - 3 - 4 = 2 units.
  if (version >= 230) t.skippedBytes += 3;
  const int baseStartX = t.penX;
  int baseBytes = 0;
  bool complete = true;
  lineHeight = g;
  if (static_cast<size_t>(t.readIndex) >= length) return;
  bool ended = false;
  for (;;) {
    const size_t start = static_cast<size_t>(t.readIndex);
    const Piece piece = NextPiece(*this, start);
    if (piece.end) {
      ended = true;
      break;
    }
    t.readIndex += piece.bytes;
    // Typing has not passed this piece yet: the base characters before it stay drawn, and the ruby
    // is left out until a later pass gets through the whole base text.
    if (draw && version >= 230 &&
        t.readIndex >= static_cast<int>(std::trunc(t.typedPosition)) + t.skippedBytes) {
      complete = false;
      break;
    }
    // Counted before the comma test, so the comma is included.
    baseBytes += piece.bytes;
    const std::string s = PieceText(*this, piece);
    if (!piece.escape && s == ",") break;
    if (s.empty()) continue;  // an escape inside the base text is neither drawn nor advanced
    const int handle = Handle(baseSize);
    if (draw) DrawWithShadow(s, t.penX, t.penY + (g - baseSize), t.GetColor(t.colorIndex), handle);
    const int n = piece.escape ? 2 : piece.bytes;
    const int w = std::max(DxTextGetWidthWithFont(s.c_str(), static_cast<int>(s.size()), handle, 0), 0);
    // Held at 0 or more, so that strong negative spacing cannot make the base width used below
    // negative.
    t.penX = MovedPen(t.penX, std::max(Advance(w, n), 0));
  }
  lineHeight = g;
  // Colour and font size have not been changed yet, so there is nothing to restore on this way
  // out.
  if (ended) return;
  if (complete) {
    // Ruby sizes are clamped like every other size, so a huge system value cannot grow the lists.
    const int rubySize = ClampFontSize(t.rubySize);
    t.fontSize = rubySize;
    std::string ruby;
    std::vector<std::string> chars;
    int rubyBytes = 0;
    for (;;) {
      const Piece piece = NextPiece(*this, static_cast<size_t>(t.readIndex));
      if (piece.end) break;
      t.readIndex += piece.bytes;
      const std::string s = PieceText(*this, piece);
      if (!piece.escape && s == "]") break;
      rubyBytes += piece.bytes;
      if (s.empty()) continue;
      ruby += s;
      chars.push_back(s);
    }
    const int rubyHandleWidth = std::max(DxTextGetWidthWithFont(ruby.c_str(), static_cast<int>(ruby.size()), Handle(rubySize), 0), 0);
    const int rw = rubyHandleWidth;
    const int bw = t.penX - baseStartX;
    // The base characters' top, less the ruby's height in target pixels: a size 10 ruby at
    // scaleFactor 2 sits 10 above it.
    const int y = t.penY + g - baseSize - (rubySize * sf) / 2;
    const int count = static_cast<int>(chars.size());
    // Ruby wider than its base is drawn as one string centred over it and overhangs on both sides:
    // a base from 100 to 148 with ruby 60 wide puts it from 94 to 154.
    if (rw > bw) {
      t.colorIndex = 13;
      if (draw) DrawWithShadow(ruby, (t.penX + baseStartX) / 2 - rw / 2, y, t.GetColor(13), Handle(rubySize));
    } else {
      // Narrower ruby is spread over equal slots, each character centred in its own: three
      // characters 10 wide over a base of 60 start at 5, 25 and 45. With no ruby characters the
      // loop does not run, so count is never 0 in the divisions.
      for (int k = 0; k < count; ++k) {
        t.colorIndex = 13;
        const int handle = Handle(rubySize);
        const std::string& c = chars[static_cast<size_t>(k)];
        const int cw = std::max(DxTextGetWidthWithFont(c.c_str(), static_cast<int>(c.size()), handle, 0), 0);
        // Multiplying as a double spreads the remainder instead of losing it at the end: three
        // slots over 50 start at 0, 16 and 33.
        const int slotX = static_cast<int>(static_cast<double>(k) / count * bw) + baseStartX;
        const int x = slotX + (bw / count - cw) / 2;
        if (draw) DrawWithShadow(c, x, y, t.GetColor(13), handle);
      }
    }
    if (version >= 230) {
      // rubyBytes leaves out the closing bracket, hence the 1.
      t.skippedBytes += rubyBytes + 1;
    } else {
      // Older data draws the group whole as soon as typing reaches it, so the typed position is
      // raised afterwards, and never lowered.
      if (draw) t.typedPosition = std::max(t.typedPosition, static_cast<double>(t.readIndex - baseBytes));
      t.skippedBytes -= baseBytes;
    }
  }
  // The ruby used its own colour and size; the text behind the group goes on with those from
  // before it.
  t.colorIndex = savedColor;
  t.fontSize = baseSize;
  ++drawnCount;
  if (!draw) t.RecordLineMetrics(g);
  lineHeight = g;
}

void Pass::Icon(size_t argAt, bool sharp) {
  if (t.lineRightEdges.size() < static_cast<size_t>(t.line) + 1) t.lineRightEdges.resize(static_cast<size_t>(t.line) + 1, 0);
  const int n = DecodeThreeDigits(Bytes() + argAt);
  // A number without a loaded icon places nothing and leaves the pen where it is.
  if (n < 0 || n > 9999 || n >= static_cast<int>(fonts.iconHandles.size())) return;
  const int handle = fonts.iconHandles[static_cast<size_t>(n)];
  if (handle <= 0) return;
  const int w = fonts.iconWidths[static_cast<size_t>(n)] * iconScale / 100;
  const int h = fonts.iconHeights[static_cast<size_t>(n)] * iconScale / 100;
  Place(handle, w, h, sharp);
}

// Reads up to four characters of a decimal number at `at` as the C library does ("" gives 0).
int NumberAt(const std::string& s, size_t at, size_t maxChars = std::string::npos) {
  if (at >= s.size()) return 0;
  // Reading stops at the first character that is not part of the number, so "10-42" gives 10. With
  // a limit of four characters "12345" gives 1234.
  return std::atoi(s.substr(at, maxChars).c_str());
}

struct SubTag {
  enum Kind { kNone, kCut, kAnime, kDiv } kind = kNone;
  int a = 0, b = 0, c = 0, d = 0;  // cut: x, width, y, height; anime/div: columns, rows, frames or cell
};

// Splits a leading sub-tag off the name. A tag whose parts are not all there leaves the name as it is.
SubTag ParseSubTag(std::string& name) {
  SubTag tag;
  if (name.empty() || name[0] != '<') return tag;
  const auto npos = std::string::npos;
  if (name.compare(0, 6, "<CUT/X") == 0 && name.size() >= 14) {
    const int x = NumberAt(name, 6);
    const size_t p1 = name.find('-', 6);
    if (p1 == npos) return tag;
    // The second number is the far edge, not a size: "<CUT/X10-42/Y0-32>a.png" gives x 10, width
    // 32, y 0, height 32 and leaves "a.png" as the name.
    const int width = NumberAt(name, p1 + 1) - x;
    const size_t p2 = name.find("/Y", p1 + 1);
    if (p2 == npos) return tag;
    const int y = NumberAt(name, p2 + 2);
    const size_t p3 = name.find('-', p2 + 2);
    if (p3 == npos) return tag;
    const int height = NumberAt(name, p3 + 1) - y;
    const size_t p4 = name.find('>', p3 + 1);
    if (p4 == npos) return tag;
    name = name.substr(p4 + 1);
    tag.kind = SubTag::kCut;
    tag.a = x, tag.b = width, tag.c = y, tag.d = height;
    return tag;
  }
  // "<ANIME/X4/Y2/10>a.png" gives 4 columns, 2 rows and 10 frames per cell; in a DIV tag the third
  // number is the cell.
  const bool anime = name.compare(0, 8, "<ANIME/X") == 0 && name.size() >= 14;
  const bool div = !anime && name.compare(0, 6, "<DIV/X") == 0 && name.size() >= 12;
  if (!anime && !div) return tag;
  const size_t first = anime ? 8 : 6;
  const int columns = NumberAt(name, first, 4);
  const size_t p = name.find("/Y", first + 1);
  if (p == npos) return tag;
  const int rows = NumberAt(name, p + 2, 4);
  const size_t q = name.find('/', p + 2);
  if (q == npos) return tag;
  const int third = NumberAt(name, q + 1, 4);
  const size_t close = name.find('>', q + 1);
  if (close == npos) return tag;
  name = name.substr(close + 1);
  tag.kind = anime ? SubTag::kAnime : SubTag::kDiv;
  // Image divides by these numbers, so none may be 0.
  tag.a = std::max(columns, 1), tag.b = std::max(rows, 1), tag.c = std::max(third, 1);
  return tag;
}

void Pass::Image(bool sharp) {
  if (t.lineRightEdges.size() < static_cast<size_t>(t.line) + 1) t.lineRightEdges.resize(static_cast<size_t>(t.line) + 1, 0);
  // The name and its "]" count as typing units; an escape inside the name stays in it whole, so that
  // EncodedToTextCodes writes it back as its code.
  std::string name;
  for (;;) {
    const Piece piece = NextPiece(*this, static_cast<size_t>(t.readIndex));
    if (piece.end) break;
    t.readIndex += piece.bytes;
    if (piece.start + 1 >= length && !piece.escape) break;  // the text's last byte is never part of the name
    if (piece.escape) {
      name += t.text.substr(piece.start, static_cast<size_t>(piece.bytes));
      continue;
    }
    std::string s = PieceText(*this, piece);
    if (s == "]") break;
    name += s;
  }
  if (name.empty()) return;
  name = EncodedToTextCodes(name);
  const SubTag tag = ParseSubTag(name);
  std::set<std::string>& missing = MissingImages();
  // A name already reported places nothing and raises no second report, though the text is
  // rendered again every frame.
  if (missing.count(name) != 0) return;
  const int image = TextGame().CachedImage(name);
  // Only -1 is reported as a missing file; 0 and other negative handles are passed over silently
  // below.
  if (image == -1) {
    missing.insert(name);
    std::string where = MessageTranslate("処理地点:【");
    if (t.errorMapEvent != -1) where += MessageFormat(MessageTranslate("マップEv %d "), t.errorMapEvent);
    if (t.errorCommonEvent != -1) where += MessageFormat(MessageTranslate("コモンEv %d "), t.errorCommonEvent);
    where += MessageFormat(MessageTranslate("行 %d 】"), t.errorLine);
    EventErrorReport(MessageTranslate("【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！"), name, where);
    return;
  }
  if (image <= 0) return;
  int W = 0, H = 0;
  DxImageGetSize(image, &W, &H);
  int handle = image, region = -1, w = 0, h = 0;
  switch (tag.kind) {
    case SubTag::kNone:
      w = W * iconScale / 100, h = H * iconScale / 100;
      break;
    case SubTag::kCut: {
      // The rectangle is limited to the image; an empty one places nothing.
      const int x = std::clamp(tag.a, 0, W), y = std::clamp(tag.c, 0, H);
      // A cut that starts at 80 with width 40 in an image 100 wide keeps 20.
      const int cw = std::min(W - x, tag.b), ch = std::min(H - y, tag.d);
      if (cw <= 0 || ch <= 0) return;
      region = DxImageCreateRegion(x, y, cw, ch, image);
      if (region <= 0) return;
      handle = region;
      w = cw * iconScale / 100, h = ch * iconScale / 100;
      break;
    }
    case SubTag::kAnime:
    case SubTag::kDiv: {
      const int cwid = std::max(W / tag.a, 1), chgt = std::max(H / tag.b, 1);
      // Counted again from the whole-pixel cell size, so it can differ from the tag: 30 columns in
      // a width of 100 give cells of 3 and 33 columns.
      const int cols = std::max(W / cwid, 1), rws = std::max(H / chgt, 1);
      const int cells = cols * rws;
      int cell;
      if (tag.kind == SubTag::kAnime) {
        // The frame counter is a writable system value: the cell is a non-negative modulo.
        cell = (frameClock.frameCounter / tag.c) % cells;
        // The remainder keeps the counter's sign: a counter of -25 with 10 frames per cell gives
        // -2, which in 8 cells becomes 6.
        if (cell < 0) cell += cells;
      } else {
        // Cells count from 1 in the tag, and a number past the end shows the last one.
        cell = std::clamp(tag.c, 1, cells) - 1;
      }
      // Cells run along the rows: cell 5 (from 0) in 4 columns is column 1 of row 1.
      region = DxImageCreateRegion((cell % cols) * cwid, (cell / cols) * chgt, cwid, chgt, image);
      if (region <= 0) return;
      handle = region;
      w = cwid * iconScale / 100, h = chgt * iconScale / 100;
      break;
    }
  }
  Place(handle, w, h, sharp);
  // The region was made for this one draw and is deleted only after Place has used it; the cached
  // image it was cut from is kept.
  if (region > 0) DxHandleDelete(region, 0);
}

void Pass::Place(int handle, int w, int h, bool sharp) {
  const int sf = t.scaleFactor;
  const int ps = std::max(pixelScale, 1);
  const int vf = std::max(verticalFactor, 1);
  // Set back at the end of this method, so an early return between the two would leave the mode on
  // for later drawing.
  if (draw && sharp) DxDrawSetFilterMode(0);
  lineHeight = std::max(lineHeight, h);
  if (draw) {
    bool visible = true;
    if (angle == 0.0) {
      const double x0 = t.originX + static_cast<float>(std::trunc(t.penX * scaleX));
      const double y0 = t.originY + static_cast<float>(std::trunc((t.penY - h + lineHeight) * scaleY));
      if (x0 <= -(std::trunc(w * scaleX) + 2 * tileSize) * ps || x0 >= ScreenLimitW() ||
          y0 >= ScreenLimitH() || y0 <= -(std::trunc(h * scaleY) + 2 * tileSize) * ps)
        visible = false;
    }
    if (visible) {
      const double a = Alignment();
      if (angle != 0.0) {
        const double dx = a + t.penX * scaleX;
        const double dy = textScale == 200 ? ((lineHeight - 2 * h / vf) * vf / 2 + t.penY) * scaleY
                                           : (t.penY - h + lineHeight) * scaleY;
        const int x = KitSaturateInt(t.originX + std::cos(angle) * dx + std::sin(-angle) * dy);
        const int y = KitSaturateInt(t.originY + std::sin(angle) * dx + std::cos(angle) * dy);
        DxDrawImageRotated(x, y, 0, 0, ps * scaleX * iconScale / 100.0, ps * scaleY * iconScale / 100.0, angle,
                           handle, 1, 0, 0);
      } else {
        const double left = t.originX + a;
        int x1, x2, y1, y2;
        x1 = KitSaturateInt(left + std::trunc(t.penX * scaleX));
        // With half-size fonts the zoom is already doubled, so the corners are in half-size units.
        // At pixel scale 2 and vf 2, a picture 32 high in a line of 40 runs from 8 to 40 below the
        // pen before the zoom.
        if (textScale == 200) {
          x2 = KitSaturateInt(left + std::trunc((t.penX + w * vf / ps) * scaleX));
          y1 = KitSaturateInt(t.originY + static_cast<float>(std::trunc((t.penY + (lineHeight - 2 * h / vf) * vf / 2) * scaleY)));
          y2 = KitSaturateInt(t.originY + static_cast<float>(std::trunc((t.penY + vf * lineHeight / 2) * scaleY)));
        } else {
          x2 = KitSaturateInt(left + std::trunc((t.penX + w * sf / 2) * scaleX));
          y1 = KitSaturateInt(t.originY + static_cast<float>(std::trunc((t.penY - h + lineHeight) * scaleY)));
          // At pixel scale 1 sf is 2 and the foot is the line's foot. At scale 2 sf is 4, which
          // adds h once more, so a picture 32 high is drawn 64 high.
          y2 = KitSaturateInt(t.originY + static_cast<float>(std::trunc((t.penY + lineHeight + (sf - 2) * h / 2) * scaleY)));
        }
        DxDrawImageStretched(x1, y1, x2, y2, handle, 1);
      }
    }
  }
  int advanceW = w;
  if (textScale == 200) advanceW = (2 / ps) * w;
  // letterSpacing applies to pictures as to characters; byteSpacing does not.
  t.penX = MovedPen(t.penX, (sf * advanceW) / 2 - (sf * letterSpacing) / 2);
  ++drawnCount;
  if (!draw) t.RecordLineMetrics(lineHeight);
  if (draw && sharp) DxDrawSetFilterMode(t.nearestFilter == 1 ? 0 : defaultFilterMode);
}

}  // namespace

void ForgetMissingInlineImages() { MissingImages().clear(); }

void TextObject::Render(bool draw, double angle, double scaleX, double scaleY) {
  if (sourceText.empty()) return;
  if (sourceText != laidOutText || text.empty()) Restart();
  TextGameLink& game = TextGame();
  FontCache& fonts = fontCache;
  const int version = game.DataVersion();
  // The angle must be exactly 0 for older data, since that also selects the off-screen tests and
  // the unturned drawing.
  if (version < 230) angle = 0.0;
  // Before the fonts are chosen the percent is 0: draw as at 100.
  const int textScale = fonts.textScalePercent == 200 ? 200 : 100;
  scaleX *= textScale / 100;
  scaleY *= textScale / 100;
  // The colours are fetched again only after MarkColorsDirty; negative components count as 0.
  if (colorsDirty) {
    colorsDirty = false;
    const int rows = std::max(game.TextColorCount(), 0);
    colorList.assign(static_cast<size_t>(rows), 0);
    for (int i = 0; i < rows; ++i) {
      const int r = std::max(game.TextColorComponent(i, 0), 0);
      const int g = std::max(game.TextColorComponent(i, 1), 0);
      const int b = std::max(game.TextColorComponent(i, 2), 0);
      colorList[static_cast<size_t>(i)] = DxColorMake(r, g, b);
    }
  }
  // Ops change these members during a pass, so each pass starts them afresh. The typed position
  // and the wait positions are not reset here: they carry the typing from one frame to the next.
  readIndex = 0;
  colorIndex = 0;
  fontSlot = 0;
  edgeWidth = 0;
  fontSize = ClampFontSize(game.DefaultFontSize());
  edgeColorIndex = shadowColorIndex = -1;
  const int thickness = GetFontThickness();
  fonts.GetHandle(fontSlot, fontSize, thickness, edgeWidth, -1);
  penX = penY = line = 0;
  skippedBytes = 0;
  const int ps = std::max(screenScale, 1);
  // Twice the pixel scale, with users dividing by 2, so that the half-size case stays a whole
  // number: pixel scale 1 gives 2, or 1 with half-size fonts.
  scaleFactor = 2 * ps;
  if (textScale == 200) scaleFactor /= 2;

  Pass p{*this, fonts, draw, angle, scaleX, scaleY, version, ps, textScale, thickness};
  p.shadowOffset = game.ShadowOffset();
  p.byteSpacing = game.SettingByte(10);
  p.smoothing = std::clamp(fonts.smoothingGroup, 0, 1);
  p.verticalFactor = version <= 202 ? 2 : 2 * ps;
  if (textScale == 200) p.verticalFactor /= 2;
  p.length = text.size();

  while (static_cast<size_t>(readIndex) < p.length) {
    // Holds layout passes as well as draw passes, so while a wait runs the text behind it is not
    // measured either.
    if (waitCounter > 0 && waitPosition - 1 <= readIndex) return;
    const size_t start = static_cast<size_t>(readIndex);
    const int n = p.CharBytes(start);
    readIndex += n;
    // Longer characters count as two typing units: one of 3 bytes adds 1 here.
    skippedBytes += std::max(n - 2, 0);
    if (draw) {
      if (p.showInstantly) {
        // Pulls the typed position along, so that when op 11 ends the instant part, typing goes on
        // from there instead of catching up.
        typedPosition = std::max(typedPosition, static_cast<double>(readIndex - skippedBytes));
      } else if (readIndex > static_cast<int>(std::trunc(typedPosition)) + skippedBytes) {
        return;
      }
    }
    // Tested after the next character's bytes are added: with a stop at 20, the text up to 20 is
    // drawn on every pass, and the character that ends at 21 or later ends it.
    if (stoppedAtKey && keyWaitPosition < readIndex) return;
    const unsigned char first = p.Bytes()[start];
    if (first == kEscapeByte) {
      if (!p.Escape(start)) return;
      continue;
    }
    if (first == '\n') {
      p.LineBreak();
      continue;
    }
    // Neither drawn nor a line break, but it still takes one typing unit.
    if (first == '\r') continue;
    p.PlaceCharacter(text.substr(start, static_cast<size_t>(n)), n, static_cast<int>(start));
  }
}
