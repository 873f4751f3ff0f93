/*
 * Sets up a picture's state and manages where its image comes from. LoadImage takes an image from
 * the shared picture cache, filling the cache on a miss, and copies handles and sizes into the
 * picture; ReloadSource builds a separate image straight from the file. FreeImage undoes a private
 * copy by returning to the shared handles, and DiscardImage uses it when the picture ends. Loading
 * failures are reported through the event error display, and the picture then keeps the image it
 * had.
 */
#include "media/pictures/game_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/store/game_system.h"
#include "media/images/media_files.h"
#include "media/pictures/picture_image_cache.h"
#include "media/pictures/picture_map_view.h"
#include "media/screen/screen_capture.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/files/kit_file.h"
#include "platform/movie/kit_movie.h"

namespace {


// Decides how a file is opened: these movie types are loaded by path, all others are read into
// memory first.
bool EndsWithMovieExtensionUpper(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

// Opens a picture file: the handle, or -1 after the report of a missing or undecodable file.
int OpenPictureFile(const std::string& name, const std::string& path) {
  // Opening the file first tells a missing file from one that cannot be decoded, which get
  // different reports. It is closed at once because the loaders below open it themselves.
  const int file = DxFileOpen(path.c_str(), 0);
  if (file == 0) {
    // An empty name and this marker fail without a message.
    if (!name.empty() && name != "<<ERROR>>") {
      EventErrorReport(MessageTranslate("【ピクチャ表示】ファイル読み込みエラー"),
                       TranslateFormat("%s が見つかりません", {path}), ErrorLocationText());
    }
    return -1;
  }
  DxFileClose(file);
  int handle = -1;
  if (EndsWithMovieExtensionUpper(path)) {
    handle = DxImageLoad(path.c_str(), 0);
  } else {
    std::vector<unsigned char> bytes;
    if (MediaReadFile(path, bytes))
      handle = DxImageCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 1, 0);
  }
  if (handle == -1) {
    EventErrorReport(MessageTranslate("【ピクチャ表示】ファイル読み込みエラー"),
                     TranslateFormat("%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。", {path}),
                     ErrorLocationText());
  }
  return handle;
}

// The split check of a fresh image: a split larger than the image is reported and cut as 1 x 1.
void CheckSplit(int& splitX, int& splitY, int width, int height) {
  // One axis too large resets both: 10 x 1 on an 8 x 8 image becomes 1 x 1, where ClampSplit would
  // give 8 x 1. Counts of 0 or less raise no report and become 1, so the divisions that follow are
  // defined.
  if (splitX > width || splitY > height) {
    EventErrorReport(TranslateFormat("分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d",
                                     {splitX, splitY, width, height}),
                     ErrorLocationText(), "");
    splitX = splitY = 1;
  }
  splitX = std::max(splitX, 1);
  splitY = std::max(splitY, 1);
}

}  // namespace

int PictureKitBlendMode(int blendType) {
  static const int kModes[5] = {1, 2, 3, 11, 10};
  return blendType >= 0 && blendType <= 4 ? kModes[blendType] : kModes[0];
}

// For 6579300 this gives 100, 100, 100. Division truncates toward zero, so -1 gives 0, 0, -1: a
// channel can be negative.
void UnpackColourPercents(int packed, int out[3]) {
  out[0] = packed / 65536;
  out[1] = (packed % 65536) / 256;
  out[2] = packed % 256;
}

Game_Picture::Game_Picture() {
  Init();
  number = -1;
}

// Sets plain values only: strings, the text object and the vectors of cells, filters and delayed
// commands are not touched, and no handle is deleted. Calling it on a picture that owns an image
// would lose that handle.
void Game_Picture::Init() {
  imageHandle = 0;
  priorImageHandle = 0;
  xTarget = xOrigin = yTarget = yOrigin = 0.0;
  pattern = 1;
  opacityTarget = opacityOrigin = 0;
  blendType = 0;
  frameCounter = frameTotal = 0;
  angleTarget = angleOrigin = 0;
  cellWidth = cellHeight = shownCellWidth = shownCellHeight = 0;
  zoomXTarget = zoomXOrigin = zoomYTarget = zoomYOrigin = 100.0;
  for (int c = 0; c < 3; ++c) colorTarget[c] = colorOrigin[c] = 0;
  drawOffsetX = drawOffsetY = 0;
  for (int k = 0; k < 4; ++k) {
    cornerXTarget[k] = cornerXOrigin[k] = cornerYTarget[k] = cornerYOrigin[k] = 0.0;
    drawnCornerX[k] = drawnCornerY[k] = 0.0;
  }
  freeTransform = false;
  isString = isWindow = followsScroll = windowOption = false;
  anchor = anchorOrigin = 0;
  number = -1;
  splitX = splitY = 1;
  erasing = erased = false;
  imageMissing = true;
  hitX[0] = hitX[1] = hitY[0] = hitY[1] = -100.0;
  flashColor = flashFrames = flashCounter = 0;
  pulseColor = pulseFrames = pulseCounter = 0;
  // 100 percent in each channel, packed as UnpackColourPercents reads it.
  tintTarget = tintOrigin = 100 * 65536 + 100 * 256 + 100;
  tintFrames = tintCounter = 0;
  shiftXTarget = shiftXOrigin = shiftYTarget = shiftYOrigin = shiftFrames = shiftCounter = 0;
  shakeX = shakeY = shakeCount = shakePeriod = shakePhase = 0;
  pivotXTarget = pivotXOrigin = pivotYTarget = pivotYOrigin = 0;
  pivotZoomTarget = pivotZoomOrigin = 100;
  pivotFrames = pivotCounter = 0;
  fadeColor = fadeFrames = fadeCounter = fadeMode = 0;
  swingX = swingY = swingPhase = swingHalf = swingParam = 0;
  animFirst = animLast = animCounter = animPeriod = animMode = animCurrent = 0;
  effect11ATarget = effect11AOrigin = effect11BTarget = effect11BOrigin = effect11Frames = effect11Counter = 0;
  effect12ATarget = effect12AOrigin = effect12BTarget = effect12BOrigin = 100;
  effect12Frames = effect12Counter = 0;
  effect13Target = effect13Origin = effect13Frames = effect13Counter = 0;
  effect14Target = effect14Origin = effect14Frames = effect14Counter = 0;
  shownMapId = shownMapEventId = shownCommonEventId = shownLine = -1;
  movedMapId = movedMapEventId = movedCommonEventId = movedLine = -1;
  shapeKind = shapeParam = -1;
  shapeFilled = 1;
  nearestFilter = 0;
  moviePosition = -1;
  moviePlaying = -1;
  movieLoop = 0;
  movieVolume = 100;
  movieSpeed = 100;
  movieRestorePending = 0;
  effect12Active = effect13Active = effect11Active = false;
  ownImageHandle = -1;
  sharedImageHandle = -1;
  maskEnabled = 0;
  screenshotKind = 0;
  cutEnabled = cutX = cutWidth = cutY = cutHeight = 0;
  imageWidth = imageHeight = 0;
  isMovie = 0;
  drawnOpacity = -1;
}

// A frame step below 1 counts as 1. With a step of 2, a counter of 3 goes to 1, then to -1, and
// stays there.
bool Game_Picture::CountDown() {
  // A move may be given any frame count, -2147483648 too: taken in 64 bits, the floor is reached.
  frameCounter = static_cast<int>(std::max<int64_t>(int64_t{frameCounter} - std::max(frameStep, 1), -1));
  return true;
}

bool Game_Picture::LoadImage(int askedX, int askedY, const std::string& name) {
  const std::string path = dataPath + name;
  // The lookup includes the asked split, because the cached cells belong to one particular cut.
  int entry = pictureImageCache.Find(name, askedX, askedY);
  if (entry < 0) {
    int handle = -1;
    if (name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>") {
      handle = CaptureImage(name == "<SCREENSHOT>" ? 2 : 1);
      if (handle == -1) {
        // No capture made yet: nothing to show and nothing cached; the reload that follows the
        // first capture gives the picture its image.
        shownCellWidth = cellWidth;
        shownCellHeight = cellHeight;
        imageHandle = -1;
        cellHandles.clear();
        // The shown sizes above must take the old cell sizes before these are zeroed.
        imageWidth = imageHeight = cellWidth = cellHeight = 0;
        isMovie = 0;
        movieLoop = 0;
        shapeKind = -1;
        shapeFilled = 1;
        splitX = std::max(askedX, 1);
        splitY = std::max(askedY, 1);
        return true;
      }
    } else {
      // Any other name, "<" names included, is a file.
      handle = OpenPictureFile(name, path);
      // No member has changed yet, so the picture still holds its former image.
      if (handle == -1) return false;
    }
    // Bit 0 marks a movie file and bit 1 a looping one, so 3 is a movie that loops; both are
    // unpacked into isMovie and movieLoop below.
    int flags = IsMovieFile(path.c_str()) ? 1 : 0;
    // A new movie starts from its beginning at the BGM volume. Only these two spellings of the loop
    // mark count, as games name their files.
    if (DxMoviePlay(handle, 1, 0) != -1) {
      DxMovieSeek(handle, 0);
      DxMoviePlay(handle, 1, 0);
      DxMovieSetVolume(PictureMovieVolume(100), handle);
      // The whole path is searched, so a folder name holding the mark counts as well, while
      // "_Loop." does not.
      if (path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos) flags |= 2;
      // These are set only when the image is newly loaded; a picture served from the cache keeps
      // its own movie values.
      moviePosition = 0;
      moviePlaying = 1;
      movieVolume = 100;
      movieSpeed = 100;
    }
    int width = 0, height = 0;
    DxImageGetSize(handle, &width, &height);
    entry = pictureImageCache.Append(name, askedX, askedY, handle, flags, width, height);
    // Copies, because CheckSplit may change them: the entry is recorded under the split that was
    // asked for, and the split really cut goes to cacheCutX and cacheCutY.
    int cutXCount = askedX, cutYCount = askedY;
    CheckSplit(cutXCount, cutYCount, width, height);
    const size_t i = static_cast<size_t>(entry);
    pictureImageCache.cacheCutX[i] = cutXCount;
    pictureImageCache.cacheCutY[i] = cutYCount;
    // A 100 x 50 image cut 4 x 2 has cells of 25 x 25. CheckSplit must come first, as it rules out
    // a zero divisor.
    pictureImageCache.cacheCellWidth[i] = width / cutXCount;
    pictureImageCache.cacheCellHeight[i] = height / cutYCount;
    CutCells(handle, width, height, cutXCount, cutYCount, pictureImageCache.cacheCells[i]);
  }
  // Hit and miss meet here, and the fields are filled from the entry in both cases. The cell list
  // is a copy, but the handles in it still belong to the cache.
  const size_t i = static_cast<size_t>(entry);
  imageHandle = pictureImageCache.cacheImages[i];
  cellHandles = pictureImageCache.cacheCells[i];
  // The size of the previous image's cells has to be saved before cellWidth and cellHeight are
  // overwritten.
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;
  imageWidth = pictureImageCache.cacheImageWidth[i];
  imageHeight = pictureImageCache.cacheImageHeight[i];
  cellWidth = pictureImageCache.cacheCellWidth[i];
  cellHeight = pictureImageCache.cacheCellHeight[i];
  isMovie = pictureImageCache.cacheFlags[i] & 1;
  movieLoop = (pictureImageCache.cacheFlags[i] >> 1) & 1;
  shapeKind = -1;
  shapeFilled = 1;
  splitX = pictureImageCache.cacheCutX[i];
  splitY = pictureImageCache.cacheCutY[i];
  return true;
}

// Overwrites imageHandle and cellHandles without deleting or saving the old ones, and sets neither
// ownImageHandle nor sharedImageHandle. A caller that wants FreeImage to delete the new image and
// restore the old one must save the shared handles beforehand and record the new one afterwards.
// Neither movie playback nor movieLoop is touched.
bool Game_Picture::ReloadSource(int askedX, int askedY, const std::string& name) {
  const std::string path = dataPath + name;
  const int handle = OpenPictureFile(name, path);
  if (handle == -1) return false;
  int width = 0, height = 0;
  DxImageGetSize(handle, &width, &height);
  CheckSplit(askedX, askedY, width, height);
  std::vector<int> cells;
  CutCells(handle, width, height, askedX, askedY, cells);
  imageHandle = handle;
  cellHandles = std::move(cells);
  shownCellWidth = cellWidth;
  shownCellHeight = cellHeight;
  imageWidth = width;
  imageHeight = height;
  cellWidth = width / askedX;
  cellHeight = height / askedY;
  splitX = askedX;
  splitY = askedY;
  isMovie = IsMovieFile(path.c_str()) ? 1 : 0;
  shapeKind = -1;
  shapeFilled = 1;
  return true;
}

// Without an own image this does nothing, and the filter list stays too. With one, cellHandles
// must be the cells of that copy, since they are deleted here; shared cells in their place would
// be destroyed for other users of the cache.
void Game_Picture::FreeImage() {
  if (ownImageHandle == -1) return;
  for (int h : cellHandles) DxHandleDelete(h, 0);
  DxHandleDelete(ownImageHandle, 0);
  imageHandle = sharedImageHandle;
  cellHandles = sharedCellHandles;
  // With -1 stored again, a second call returns at once instead of deleting twice.
  ownImageHandle = -1;
  sharedImageHandle = -1;
  filters.clear();
}

void Game_Picture::DiscardImage() {
  pictureImageCache.MarkUsed(0, number, sourceName);
  // Must come before the handle is zeroed below, because it may put the shared handle back into
  // imageHandle. Position, effects and queued commands are left as they are.
  FreeImage();
  erased = true;
  imageMissing = true;
  imageHandle = 0;
  priorImageHandle = 0;
}

std::set<int> pictureWatchNumbers;
