// Showing a picture from a source text: file pictures (with cut rectangles and screen captures) and
// window pictures (a window image cut 3 x 3, or a generated shape from its tag).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/globals.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "media/pictures/game_picture.h"
#include "media/pictures/picture_image_cache.h"
#include "media/pictures/picture_map_view.h"
#include "media/pictures/picture_show_internal.h"
#include "media/screen/screen_capture.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/movie/kit_movie.h"
#include "platform/base/kit_numbers.h"

namespace {

// Turns a show command into picture state: the source is loaded, the look the picture has now
// becomes the origin of a new change, the arguments become its targets, and the frame counter
// starts last. A show with a delay of 1 or more is only queued, and Update calls the same method
// again with delay 0 when it falls due. ShowFromText takes file and window sources, ShowFromFile
// places four corners one by one, and ShowString shows text. Order matters throughout, because
// settling reads the old counter, targets and anchor before the new ones replace them.
constexpr int kKeep = -1000000;

// Reads the digits from `at` up to the first other character, so no digits at all give 0. The
// value is capped at the int maximum after each digit, which keeps the 64-bit product from
// overflowing however long the run of digits is.
int ReadNumber(const std::string& s, size_t at) {
  int64_t v = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
    v = std::min<int64_t>(v * 10 + (s[at] - '0'), std::numeric_limits<int>::max());
    ++at;
  }
  return static_cast<int>(v);
}

// A show's colour argument: bit 24 set keeps the picture's colour (true, `decoded` untouched);
// otherwise `decoded` gets the offsets of the three percents.
bool KeepsColour(int colour, int decoded[3]) {
  if ((colour & 0x1000000) != 0) return true;
  int percents[3];
  UnpackColourPercents(colour, percents);
  for (int k = 0; k < 3; ++k) decoded[k] = PictureColourOffset(percents[k]);
  return false;
}

// The corners in flight at counter c of total t become the origins; once the change has ended
// (c <= 0) the targets.
void SettleCorners(Game_Picture& p, int c, int t) {
  // The counter runs down from t to 0, so c / t is the share of the way still to go. With origin
  // 100, target 200, c = 5 and t = 10 the result is (100 - 200) * 5 / 10 + 200 = 150. Callers pass
  // a t of at least 1, which keeps the division valid.
  for (int k = 0; k < 4; ++k) {
    if (c > 0) {
      p.cornerXOrigin[k] = std::trunc((p.cornerXOrigin[k] - p.cornerXTarget[k]) * c / t + p.cornerXTarget[k]);
      p.cornerYOrigin[k] = std::trunc((p.cornerYOrigin[k] - p.cornerYTarget[k]) * c / t + p.cornerYTarget[k]);
    } else {
      p.cornerXOrigin[k] = p.cornerXTarget[k];
      p.cornerYOrigin[k] = p.cornerYTarget[k];
    }
  }
}

// Zoom, angle and colour in flight at counter c of total t become the origins; once the change has
// ended (c <= 0) they are the targets and the opacity origin is `settledOpacity`. The opacity in
// flight is never taken over: a show keeps the opacity origin while a change is still running.
void SettleLooksAt(Game_Picture& p, int c, int t, int settledOpacity) {
  if (c > 0) {
    p.zoomXOrigin = (p.zoomXOrigin - p.zoomXTarget) * c / t + p.zoomXTarget;
    p.zoomYOrigin = (p.zoomYOrigin - p.zoomYTarget) * c / t + p.zoomYTarget;
    // The difference is taken in double and only the truncated step goes back to 64 bits before
    // the target is added, so angles far apart cannot overflow; SaturateInt then brings the sum
    // into int range. Zoom above keeps its fraction, while angle and colour end as whole numbers.
    p.angleOrigin =
        SaturateInt(static_cast<int64_t>(std::trunc((static_cast<double>(p.angleOrigin) - p.angleTarget) * c / t)) +
                 p.angleTarget);
    for (int k = 0; k < 3; ++k)
      p.colorOrigin[k] = SaturateInt((int64_t{p.colorOrigin[k]} - p.colorTarget[k]) * c / t + p.colorTarget[k]);
  } else {
    p.opacityOrigin = settledOpacity;
    p.zoomXOrigin = p.zoomXTarget;
    p.zoomYOrigin = p.zoomYTarget;
    p.angleOrigin = p.angleTarget;
    for (int k = 0; k < 3; ++k) p.colorOrigin[k] = p.colorTarget[k];
  }
}

// Gives the distance from the cell's top left corner to the anchor point: 1 is the centre, 2
// bottom left, 3 top right, 4 bottom right, 5 top centre, 6 bottom centre, and other values stay
// at the top left. For a 100 x 60 cell, anchor 6 gives (50, 60).
void AnchorOffset(int anchor, int w, int h, int& ox, int& oy) {
  ox = oy = 0;
  switch (anchor) {
    case 1: ox = w / 2; oy = h / 2; break;
    case 2: oy = h; break;
    case 3: ox = w; break;
    case 4: ox = w; oy = h; break;
    case 5: ox = w / 2; break;
    case 6: ox = w / 2; oy = h; break;
    default: break;
  }
}

}  // namespace

// (percent - 100) x 2.55 taken exactly, then truncated: 200 gives 255 and 0 gives -255 (the product in
// doubles would fall just short of them).
int PictureColourOffset(int percent) { return SaturateInt((int64_t{percent} - 100) * 255 / 100); }

// Finds the four separators in order before it writes an output, so a failed parse leaves the
// caller's rectangle and name as they were. Position 6 is the first character after "<CUT/X". For
// "<CUT/X10-50/Y20-80>a.png" the result is cx 10, cw 40, cy 20, ch 60 and the rest "a.png": the
// second number of each pair is an end, not a size.
bool ParseCutTag(const std::string& text, int& cx, int& cw, int& cy, int& ch, std::string& rest) {
  const size_t p1 = text.find('-', 6);
  if (p1 == std::string::npos) return false;
  const size_t p2 = text.find("/Y", p1 + 1);
  if (p2 == std::string::npos) return false;
  const size_t p3 = text.find('-', p2 + 2);
  if (p3 == std::string::npos) return false;
  const size_t p4 = text.find('>', p3 + 1);
  if (p4 == std::string::npos) return false;
  cx = ReadNumber(text, 6);
  cw = SaturateInt(int64_t{ReadNumber(text, p1 + 1)} - cx);
  cy = ReadNumber(text, p2 + 2);
  ch = SaturateInt(int64_t{ReadNumber(text, p3 + 1)} - cy);
  rest = text.substr(p4 + 1);
  return true;
}

// The split checks of a show: counts below 1 become 1 (reported in test play); 10,000 cells or more,
// or more sprites than the kit can hold, refuse the show with the picture erased (false).
bool SplitChecks(Game_Picture& p, int& argSplitX, int& argSplitY) {
  // The report comes before the counts are raised, so it shows the values the event gave. Both
  // counts are references, and the caller goes on to load with the corrected ones.
  if (argSplitX < 1 || argSplitY < 1) {
    if (testPlay == 1) {
      EventErrorReport(TranslateFormat("[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d",
                                       {p.number, argSplitX, argSplitY}),
                       MessageTranslate("ディレイを使用していた場合は↓と位置が変わることがあります"), ErrorLocationText());
    }
    argSplitX = std::max(argSplitX, 1);
    argSplitY = std::max(argSplitY, 1);
  }
  // The product is taken in 64 bits because two large int counts would overflow before the limit
  // could be tested. 100 x 100 gives exactly 10000 and is refused; 99 x 101 gives 9999 and passes
  // this test.
  const int64_t cells = int64_t{argSplitX} * argSplitY;
  if (cells >= 10000) {
    EventErrorReport(TranslateFormat("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d", {p.number, argSplitX, argSplitY}),
                     MessageTranslate("このピクチャは表示されません。分割数は1万個以内にしてください！"), ErrorLocationText());
    p.erased = true;
    return false;
  }
  if (DxImageGetCount() + cells >= 32000) {
    EventErrorReport(MessageTranslate("総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     ErrorLocationText(), "");
    p.erased = true;
    return false;
  }
  return true;
}

// The file sources of a show: a file, a capture, with an optional cut rectangle. `name` becomes the
// name after a cut tag. False when the source failed (reported).
bool FileSource(Game_Picture& p, std::string& name, int argSplitX, int argSplitY) {
  // The cut tag is taken off first, so what follows it may be a file name or the capture tag
  // tested below. On a failed parse the picture is left to the caller, which marks it erased.
  if (name.starts_with("<CUT/X") && name.size() >= 14) {
    std::string rest;
    if (!ParseCutTag(name, p.cutX, p.cutWidth, p.cutY, p.cutHeight, rest)) {
      EventErrorReport(MessageTranslate("【ピクチャ表示】ファイル読み込みエラー"),
                       TranslateFormat("%s が見つかりません", {dataPath + name}), ErrorLocationText());
      return false;
    }
    p.cutEnabled = 1;
    name = rest;
  }
  if (name.starts_with("<SCREENSHOT>")) {
    p.screenshotKind = 2;
    // The screen is captured before LoadImage runs, and a capture that returns 1 also reloads the
    // cached image under this name, so the load below comes after the refresh. The result of
    // LoadImage is not tested in this branch, unlike the one for files.
    CaptureRequest(2);
    if (CaptureScreen(2) == 1) pictureImageCache.ReloadByName(name);
    p.LoadImage(argSplitX, argSplitY, name);
  } else if (!p.LoadImage(argSplitX, argSplitY, name)) {
    return false;
  }
  if (p.cutEnabled) {
    // The start is clamped first because the width and height limits are counted from it. In a
    // cell 100 wide, a cut from 80 to 200 has cutX 80 and cutWidth 120; the width becomes min(120,
    // 20) = 20. A start of 150 moves to 99 and leaves a width of at most 1. The cell size shrinks
    // last, since the clamps above need the full size.
    p.cutX = std::min(p.cutX, p.cellWidth - 1);
    p.cutY = std::min(p.cutY, p.cellHeight - 1);
    p.cutWidth = std::min(p.cutWidth, std::max(p.cellWidth - p.cutX, 1));
    p.cutHeight = std::min(p.cutHeight, std::max(p.cellHeight - p.cutY, 1));
    p.cellWidth = std::min(p.cutWidth, p.cellWidth);
    p.cellHeight = std::min(p.cutHeight, p.cellHeight);
  }
  return true;
}

// A name that does not begin with '<' is loaded as an image; otherwise the tag picks shapeKind
// and, for triangles and gradients, shapeParam. ShowFromText has already set shapeFilled to 1, so
// only the outline case has to change it here.
bool PictureWindowSource(Game_Picture& p, int argX, int argY, const std::string& name) {
  p.freeTransform = false;
  if (name.empty() || name[0] != '<') {
    if (!p.LoadImage(3, 3, name)) return false;
  } else {
    bool outlineTest = true;
    if (name.starts_with("<SQUARE>")) {
      p.shapeKind = 0;
    } else if (name.starts_with("<LINE>")) {
      p.shapeKind = 1;
      outlineTest = false;
    } else if (name.starts_with("<CIRCLE>")) {
      p.shapeKind = 2;
    } else if (name.starts_with("<TRI-")) {
      p.shapeKind = 3;
      const std::string rest = name.substr(5);
      if (rest.starts_with("DOWN>")) {
        p.shapeParam = 1;
      } else if (rest.starts_with("LEFT>")) {
        p.shapeParam = 2;
      } else if (rest.starts_with("RIGHT>")) {
        p.shapeParam = 3;
      } else if (rest.starts_with("UP>")) {
        p.shapeParam = 4;
      } else {
        EventErrorReport(MessageTranslate("[ピクチャ表示] <TRI-\?\?\?>で入力可能な\?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name,
                         ErrorLocationText());
      }
    } else if ((name.starts_with("<GRADX-") || name.starts_with("<GRADY-")) && name.size() == 15) {
      p.shapeKind = name[5] == 'X' ? 4 : 5;
      // Both groups are joined and read as one number, so "<GRADY-911-119>" stores 911119 with
      // shapeKind 5. ReadNumber stops at the first character that is not a digit.
      const std::string digits = name.substr(7, 3) + name.substr(11, 3);
      p.shapeParam = ReadNumber(digits, 0);
      outlineTest = false;
    } else {
      EventErrorReport(std::string(MessageTranslate("[ピクチャ表示]対応する図形モードがありません　＞　")) + "FileName",
                       MessageTranslate("選択例一覧=>[<SQUARE><LINE><TRI-\?\?>(\?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                       ErrorLocationText());
      return false;
    }
    // "FRAME" may stand anywhere in the name, also after the closing '>'. Lines and gradients have
    // switched the test off, so the word has no effect on them.
    if (outlineTest && name.find("FRAME") != std::string::npos) p.shapeFilled = 0;
  }
  // The split arguments are stored as given, after the load has used its own 3 x 3. SplitChecks is
  // not run in window mode, so its lower and upper limits do not apply to these two values.
  p.splitX = argX;
  p.splitY = argY;
  return true;
}

// Option 256 pins the picture to the map: a position given on the screen is moved into map
// coordinates when the picture starts following the scroll, and back when it stops following.
void Game_Picture::FollowScroll(int options, bool relative, int& x, int& y) {
  int scrollX = 0, scrollY = 0;
  PictureMapScroll(&scrollX, &scrollY);
  int64_t px = x, py = y;
  if (options & 256) {
    // A relative show of a picture that already follows the scroll needs no shift, since its
    // stored position is in map coordinates. In the other cases a quarter of the scroll is added:
    // with scrollX 400, x = 50 becomes 150.
    if (!(relative && followsScroll)) {
      px += scrollX / 4;
      py += scrollY / 4;
    }
    followsScroll = true;
  } else if (followsScroll) {
    followsScroll = false;
    // Only a relative show is shifted back, because its offset is added to a stored map position.
    // An absolute x and y are already screen positions.
    if (relative) {
      px -= scrollX / 4;
      py -= scrollY / 4;
    }
  }
  x = SaturateInt(px);
  y = SaturateInt(py);
}

// A new show in free-transform mode starts from where the corners are now: the values in flight at
// counter c of total t become the origins (all of them the targets once the move has ended).
void Game_Picture::SettleCornersAt(int c, int t) {
  // Passing opacityTarget means that after an ended change the next fade begins at the opacity the
  // picture had reached.
  SettleCorners(*this, c, t);
  SettleLooksAt(*this, c, t, opacityTarget);
}

// A new show of a source in place (not through corners) starts from where the picture is now.
void Game_Picture::SettleOriginsAt(int c, int t, int settledOpacity) {
  if (c > 0) {
    xOrigin = std::trunc((xOrigin - xTarget) * c / t + xTarget);
    yOrigin = std::trunc((yOrigin - yTarget) * c / t + yTarget);
  } else {
    xOrigin = xTarget;
    yOrigin = yTarget;
  }
  SettleLooksAt(*this, c, t, settledOpacity);
}

void Game_Picture::ShowFromText(int argSplitX, int argSplitY, int x, int y, int patternArg, int opacity,
                                int options, int frames, int zoomX, int zoomY, int angle, int anchorArg,
                                int colour, int delay, bool relative, int mode, const std::string& sourceText) {
  // The order of the numbers is a contract with Update, which reads them by index: 0 is the delay,
  // 1 the mode that selects the method, and the arguments follow from 2. A new argument has to be
  // added in both places. Nothing else of the picture changes until the command falls due.
  if (delay >= 1) {
    delayedCommands.push_back({delay, mode, argSplitX, argSplitY, x, y, patternArg, opacity, options, frames,
                               zoomX, zoomY, angle, anchorArg, colour, relative ? 1 : 0});
    std::vector<std::string> texts{sourceText};
    // The watch line is built when the command is queued, so the debug log later shows where the
    // show was issued and not where it ran. One text list is pushed for each number list, which
    // keeps the two queues in step.
    if (testPlay == 1 && debugWindowOpen >= 1) texts.push_back(WatchLine(0));
    delayedTexts.push_back(std::move(texts));
    return;
  }
  std::string name = sourceText;

  // 1. Reset.
  erased = imageMissing = erasing = isString = false;
  // Has to be set before the split checks, which are skipped for windows, and before step 5, which
  // chooses the source by it.
  isWindow = mode == 4;
  shapeFilled = 1;
  screenshotKind = -1;
  cutEnabled = 0;
  FreeImage();
  nearestFilter = gameSystem.sharpScaling;

  // 2. Split checks.
  if (!isWindow && !SplitChecks(*this, argSplitX, argSplitY)) return;

  // 3. Map scroll.
  FollowScroll(options, relative, x, y);

  // 4. Options.
  windowOption = (options & 512) != 0;
  // The low four bits hold the blend type, and 15 means keep the present one. Options 257, for
  // example, is 256 + 1: the picture follows the scroll and uses blend type 1.
  const int blend = options & 15;
  // Read before step 5 loads the new source. Later steps take 0 to mean that no picture was there
  // before: there is then no anchor to correct, and the picture fades in.
  priorImageHandle = imageHandle;

  // 5. Source.
  if (isWindow) {
    if (!PictureWindowSource(*this, argSplitX, argSplitY, name)) {
      erased = true;
      return;
    }
  } else if (!FileSource(*this, name, argSplitX, argSplitY)) {
    erased = true;
    return;
  }

  // 6. A shown movie starts from its beginning, also one that came from the cache.
  if (DxMoviePlay(imageHandle, 1, 0) != -1) {
    DxMovieSeek(imageHandle, 0);
    DxMoviePlay(imageHandle, 1, 0);
  }

  // 7. Source name.
  if (sourceName != name) {
    pictureImageCache.MarkUsed(0, number, registeredName);
    if (freeTransform) {
      freeTransform = false;
      SettleCorners(*this, frameCounter, std::max(frameTotal, 1));
      // The centre of the settled corners becomes the plain position. Corner x values of 0, 100, 0
      // and 100 give 50. Target and origin are set to the same value, so the settling in step 9
      // finds no distance to cover and keeps it, whatever the counter is.
      xTarget = xOrigin = (cornerXOrigin[0] + cornerXOrigin[1] + cornerXOrigin[2] + cornerXOrigin[3]) / 4;
      yTarget = yOrigin = (cornerYOrigin[0] + cornerYOrigin[1] + cornerYOrigin[2] + cornerYOrigin[3]) / 4;
    }
    sourceName = name;
    registeredName = name;
    pictureImageCache.MarkUsed(-1, 0, name);
  }

  // 8.
  CountDown();

  int decoded[3] = {0, 0, 0};
  const bool keepColour = KeepsColour(colour, decoded);
  const uint16_t newAnchor = static_cast<uint16_t>(anchorArg);

  const int c = frameCounter;
  // Held at 1 or more because the settling divides by it, and frameTotal is 0 after a show with no
  // frames.
  const int t = std::max(frameTotal, 1);
  if (!freeTransform) {
    // 9. Origins take the values shown now.
    SettleOriginsAt(c, t, opacityTarget);
    anchorOrigin = anchor;
    // The target is taken before the anchor correction below, so a relative offset counts from the
    // settled position itself.
    xTarget = relative ? x + xOrigin : x;
    yTarget = relative ? y + yOrigin : y;
    // Moves the origin by the distance between the old and new anchor points, scaled by the zoom,
    // so a changed anchor does not make the picture jump. Going from top left to centre on a cell
    // 100 wide at zoom 200 gives xOrigin - (0 - 50) * 200 / 100, which is 100 further right.
    if (priorImageHandle != 0) {
      int ox0, oy0, ox1, oy1;
      AnchorOffset(anchorOrigin, cellWidth, cellHeight, ox0, oy0);
      AnchorOffset(newAnchor, cellWidth, cellHeight, ox1, oy1);
      xOrigin -= std::trunc((ox0 - ox1) * zoomXOrigin / 100.0);
      yOrigin -= std::trunc((oy0 - oy1) * zoomYOrigin / 100.0);
    }
  } else {
    // 10. Same source in free-transform mode: the corners move together.
    SettleCornersAt(c, t);
    anchorOrigin = anchor;
    // One shift is used for all four corners, which keeps the shape. For an absolute show it is
    // the way from the corners' centre to x: a centre of 50 and x = 80 give 30, so corners at 0
    // and 100 head for 30 and 130.
    double dx = x, dy = y;
    if (!relative) {
      dx = x - std::trunc((cornerXOrigin[0] + cornerXOrigin[1] + cornerXOrigin[2] + cornerXOrigin[3]) / 4);
      dy = y - std::trunc((cornerYOrigin[0] + cornerYOrigin[1] + cornerYOrigin[2] + cornerYOrigin[3]) / 4);
    }
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXOrigin[k] + dx;
      cornerYTarget[k] = cornerYOrigin[k] + dy;
    }
  }

  // 11. Targets.
  if (patternArg != kKeep) pattern = patternArg;
  if (opacity != kKeep) opacityTarget = opacity;
  if (zoomX != kKeep) zoomXTarget = zoomX;
  if (zoomY != kKeep) zoomYTarget = zoomY;
  if (angle != kKeep) angleTarget = angle;
  if (blend != 15) blendType = blend;
  anchor = newAnchor;
  if (!keepColour)
    for (int k = 0; k < 3; ++k) colorTarget[k] = decoded[k];

  // 12. A fresh picture fades in from where it is shown.
  if (priorImageHandle == 0) {
    // These lines replace what step 9 or 10 stored. Zoom starts at its target and only the opacity
    // begins at 0. An angle of kKeep starts at 0 here, while angleTarget still holds its earlier
    // value.
    xOrigin = x;
    yOrigin = y;
    opacityOrigin = 0;
    zoomXOrigin = zoomXTarget;
    zoomYOrigin = zoomYTarget;
    angleOrigin = angle == kKeep ? 0 : angle;
    if (!keepColour)
      for (int k = 0; k < 3; ++k) colorOrigin[k] = decoded[k];
  }
  // Must stay below step 9, which still needs the old anchor to work out the correction.
  anchorOrigin = newAnchor;
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;

  // 13. Pattern check.
  if (!isString && !isWindow && !cellHandles.empty() && pattern > static_cast<int>(cellHandles.size())) {
    EventErrorReport(TranslateFormat("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)",
                                     {number, pattern, static_cast<int>(cellHandles.size())}),
                     MessageTranslate("※ディレイが設定されていた場合は、↓の位置とは異なります"), ErrorLocationText());
    return;
  }

  // 14.
  drawOffsetX = drawOffsetY = 0;
  // Set last because the steps above read the old counter and total to find where the picture is
  // now.
  frameCounter = frameTotal = frames;
}

// Shows a file with each corner placed by its own pair of coordinates. Corners run top left, top
// right, bottom left, bottom right, and they move from where they are now to the given points.
void Game_Picture::ShowFromFile(int argSplitX, int argSplitY, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                                int y4, int patternArg, int opacity, int options, int frames, int zoomX, int zoomY,
                                int angle, int anchorArg, int colour, int delay, bool relative, int type,
                                const std::string& sourceText) {
  // Update sends kind 5 back to this method, so `type` has to be 5 for a queued show to return
  // here. The four points take indexes 4 to 11, and `relative` is the last at 21.
  if (delay >= 1) {
    delayedCommands.push_back({delay, type, argSplitX, argSplitY, x1, y1, x2, y2, x3, y3, x4, y4, patternArg,
                               opacity, options, frames, zoomX, zoomY, angle, anchorArg, colour, relative ? 1 : 0});
    std::vector<std::string> texts{sourceText};
    if (testPlay == 1 && debugWindowOpen >= 1) texts.push_back(WatchLine(0));
    delayedTexts.push_back(std::move(texts));
    return;
  }
  std::string name = sourceText;
  // The corners start from the rectangle the picture was last drawn in.
  if (!freeTransform) {
    // Only the targets are filled here. If no change is running, SettleCornersAt below copies them
    // to the origins, and the corners set out from the drawn rectangle.
    const double cx[4] = {hitX[0], hitX[1], hitX[0], hitX[1]}, cy[4] = {hitY[0], hitY[0], hitY[1], hitY[1]};
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cx[k];
      cornerYTarget[k] = cy[k];
    }
  }
  erased = imageMissing = erasing = isString = false;
  isWindow = false;
  shapeKind = -1;
  screenshotKind = -1;
  cutEnabled = 0;
  nearestFilter = gameSystem.sharpScaling;
  if (!SplitChecks(*this, argSplitX, argSplitY)) return;

  int64_t xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
  int scrollX = 0, scrollY = 0;
  PictureMapScroll(&scrollX, &scrollY);
  int64_t sx = 0, sy = 0;
  if (options & 256) {
    // The same rule as in FollowScroll, but worked out once as a shift that is then added to all
    // four corners.
    if (!(relative && followsScroll)) {
      sx = scrollX / 4;
      sy = scrollY / 4;
    }
    followsScroll = true;
  } else if (followsScroll) {
    followsScroll = false;
    if (relative) {
      sx = -(scrollX / 4);
      sy = -(scrollY / 4);
    }
  }
  for (int k = 0; k < 4; ++k) {
    xs[k] = SaturateInt(xs[k] + sx);
    ys[k] = SaturateInt(ys[k] + sy);
  }

  const int blend = options & 15;
  // Taken before FreeImage, so that the tests further down still know whether a picture was there.
  priorImageHandle = imageHandle;
  FreeImage();
  if (!FileSource(*this, name, argSplitX, argSplitY)) {
    erased = true;
    return;
  }
  // A movie taken from the cache goes on where it is.
  if (sourceName != name) {
    pictureImageCache.MarkUsed(0, number, registeredName);
    sourceName = name;
    registeredName = name;
    pictureImageCache.MarkUsed(-1, 0, name);
  }
  CountDown();

  int decoded[3] = {0, 0, 0};
  const bool keepColour = KeepsColour(colour, decoded);
  const int c = frameCounter;
  const int t = std::max(frameTotal, 1);
  SettleCornersAt(c, t);
  anchorOrigin = anchor;
  for (int k = 0; k < 4; ++k) {
    // A relative show adds the offset to each corner's own settled position, so SettleCornersAt
    // has to run first.
    cornerXTarget[k] = relative ? xs[k] + cornerXOrigin[k] : static_cast<double>(xs[k]);
    cornerYTarget[k] = relative ? ys[k] + cornerYOrigin[k] : static_cast<double>(ys[k]);
  }
  const uint16_t newAnchor = static_cast<uint16_t>(anchorArg);
  if (priorImageHandle != 0) {
    int ox0, oy0, ox1, oy1;
    AnchorOffset(anchorOrigin, cellWidth, cellHeight, ox0, oy0);
    AnchorOffset(newAnchor, cellWidth, cellHeight, ox1, oy1);
    xOrigin -= std::trunc((ox0 - ox1) * zoomXOrigin / 100.0);
    yOrigin -= std::trunc((oy0 - oy1) * zoomYOrigin / 100.0);
  }

  if (patternArg != kKeep) pattern = patternArg;
  if (opacity != kKeep) opacityTarget = opacity;
  if (blend != 15) blendType = blend;
  anchor = newAnchor;
  if (!keepColour)
    for (int k = 0; k < 3; ++k) colorTarget[k] = decoded[k];
  // From data version 312 on, the zoom and angle arguments do not set the targets: the corners
  // give the shape, and the targets are fixed at angle 0 and zoom 100. For earlier data the
  // arguments apply, with kKeep leaving a value as it was.
  if (dataVersion >= 312) {
    angleTarget = 0;
    zoomXTarget = zoomYTarget = 100;
  } else {
    if (zoomX != kKeep) zoomXTarget = zoomX;
    if (zoomY != kKeep) zoomYTarget = zoomY;
    if (angle != kKeep) angleTarget = angle;
  }

  // With no picture before, the corners begin at their destination, so nothing moves and only the
  // opacity rises from 0. This also replaces relative targets with the plain coordinates.
  if (priorImageHandle == 0) {
    for (int k = 0; k < 4; ++k) {
      cornerXTarget[k] = cornerXOrigin[k] = static_cast<double>(xs[k]);
      cornerYTarget[k] = cornerYOrigin[k] = static_cast<double>(ys[k]);
    }
    opacityOrigin = 0;
    zoomXOrigin = zoomXTarget;
    zoomYOrigin = zoomYTarget;
    angleOrigin = angle == kKeep ? 0 : angle;
    if (!keepColour)
      for (int k = 0; k < 3; ++k) colorOrigin[k] = decoded[k];
  }
  anchorOrigin = newAnchor;
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;

  if (!cellHandles.empty() && pattern > static_cast<int>(cellHandles.size())) {
    EventErrorReport(TranslateFormat("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)",
                                     {number, pattern, static_cast<int>(cellHandles.size())}),
                     MessageTranslate("※ディレイが設定されていた場合は、↓の位置とは異なります"), ErrorLocationText());
    return;
  }
  // Set only after the source and the pattern have passed, so a show that returned early leaves
  // the mode as it was.
  freeTransform = true;
  drawOffsetX = drawOffsetY = 0;
  frameCounter = frameTotal = frames;
}

void Game_Picture::ShowString(int x, int y, int patternArg, int opacity, int options, int frames, int zoomX,
                              int zoomY, int angle, int anchorArg, int colour, int delay, bool relative,
                              const std::string& text) {
  if (delay >= 1) {
    // The literal 1 is the kind that Update sends back to ShowString. A string has no split
    // counts, so x and y already stand at indexes 2 and 3.
    delayedCommands.push_back({delay, 1, x, y, patternArg, opacity, options, frames, zoomX, zoomY, angle, anchorArg,
                               colour, relative ? 1 : 0});
    std::vector<std::string> texts{text};
    if (testPlay == 1 && debugWindowOpen >= 1) texts.push_back(WatchLine(0));
    delayedTexts.push_back(std::move(texts));
    return;
  }
  erased = imageMissing = erasing = false;
  isString = true;
  isWindow = false;
  shapeKind = -1;
  shapeFilled = 1;
  FreeImage();
  screenshotKind = -1;
  cutEnabled = 0;
  nearestFilter = gameSystem.sharpScaling;

  FollowScroll(options, relative, x, y);

  textObject.instant = false;
  const int blend = options & 15;
  textObject.sourceText = text;
  textObject.laidOutText.clear();
  textObject.nearestFilter = nearestFilter;
  textObject.SetErrorLocation();

  // The cache is told about the old image name before the name is cleared. With sourceName empty
  // as well, a later show of the same file counts as a new source and is registered again.
  if (!registeredName.empty()) pictureImageCache.MarkUsed(1, -1, registeredName);
  registeredName.clear();
  sourceName.clear();
  priorImageHandle = 0;
  imageHandle = 0;
  cellHandles.clear();

  CountDown();
  const int c = frameCounter;
  const int t = std::max(frameTotal, 1);
  // A string whose last change has ended fades in again from nothing.
  SettleOriginsAt(c, t, 0);
  anchorOrigin = anchor;
  // Has to come before the origins are overwritten below, since a relative target is counted from
  // the settled position.
  xTarget = relative ? x + xOrigin : x;
  yTarget = relative ? y + yOrigin : y;

  int decoded[3] = {0, 0, 0};
  const bool keepColour = KeepsColour(colour, decoded);
  if (patternArg != kKeep) pattern = patternArg;
  if (opacity != kKeep) opacityTarget = opacity;
  if (zoomX != kKeep) zoomXTarget = zoomX;
  if (zoomY != kKeep) zoomYTarget = zoomY;
  if (angle != kKeep) angleTarget = angle;
  if (blend != 15) blendType = blend;
  anchor = static_cast<uint16_t>(anchorArg);
  if (!keepColour)
    for (int k = 0; k < 3; ++k) colorTarget[k] = decoded[k];

  // Every string show is a fresh show: it fades in from where it is shown.
  xOrigin = x;
  yOrigin = y;
  opacityOrigin = 0;
  zoomXOrigin = zoomXTarget;
  zoomYOrigin = zoomYTarget;
  angleOrigin = angleTarget;
  anchorOrigin = static_cast<uint16_t>(anchorArg);
  if (!keepColour)
    for (int k = 0; k < 3; ++k) colorOrigin[k] = decoded[k];

  frameCounter = frameTotal = frames;
  textObject.originX = static_cast<float>(xOrigin);
  textObject.originY = static_cast<float>(yOrigin);
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;
  textObject.typingSpeed = gameSystem.pictureTypingSpeed;
  // Measuring comes after the text, filter and typing speed are set. The shown size is stored
  // again afterwards so that it matches the measured cell.
  textObject.Measure(cellWidth, cellHeight);
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;
  drawOffsetX = drawOffsetY = 0;
}
