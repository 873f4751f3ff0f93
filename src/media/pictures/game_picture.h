#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "text/text_object.h"

// One numbered picture: an image file, a screen capture, a window frame or generated shape, or a
// string, with its position, zoom, angle, opacity, colour, blend type, cells and pattern, the change
// in progress, queued (delayed) commands, timed effects, filters and a cut rectangle.
//
// A pair named ...Target / ...Origin holds the value at the end and at the start of the change in
// progress; the value in flight is target + counter x (origin - target) / total with the counter
// taken as at least 0 and the total as at least 1. Kit handles are plain ints shared with the picture
// image cache: a picture never deletes them, except its own filtered copy.
class Game_Picture {
 public:
  Game_Picture();

  // Every field back to its default (only the constructor calls it).
  void Init();
  // frameCounter drops by one frame step, to -1 at the lowest. Always true.
  bool CountDown();
  // The four corners, zoom, angle and colour in flight at counter c of total t become the origins.
  void SettleCornersAt(int c, int t);
  // The same with the place (x, y) instead of the corners; once the change has ended the opacity
  // origin becomes `settledOpacity` (the opacity in flight is not taken over).
  void SettleOriginsAt(int c, int t, int settledOpacity);
  // Applies option 256 (follow the map scroll) to a new show position.
  void FollowScroll(int options, bool relative, int& x, int& y);

  // The picture's part of a save (see the record layout in game_picture_save.cpp).
  bool Save() const;
  bool Load(bool loadImages);

  // Sources: the image of `name` cut into splitX x splitY cells, through the picture image cache.
  bool LoadImage(int splitX, int splitY, const std::string& name);
  // The same from the file, bypassing the cache: the picture then holds an image of its own.
  bool ReloadSource(int splitX, int splitY, const std::string& name);

  // Shows a source given as text; mode 0 a file picture, 4 a window picture or generated shape.
  void ShowFromText(int splitX, int splitY, int x, int y, int patternArg, int opacity, int options,
                    int frames, int zoomX, int zoomY, int angle, int anchorArg, int colour, int delay,
                    bool relative, int mode, const std::string& name);

  // Shows a file through four free corners (top-left, top-right, bottom-left, bottom-right).
  void ShowFromFile(int splitX, int splitY, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                    int patternArg, int opacity, int options, int frames, int zoomX, int zoomY, int angle,
                    int anchorArg, int colour, int delay, bool relative, int type, const std::string& name);
  // Shows an encoded text drawn by the text renderer.
  void ShowString(int x, int y, int patternArg, int opacity, int options, int frames, int zoomX, int zoomY,
                  int angle, int anchorArg, int colour, int delay, bool relative, const std::string& text);

  // A timed change of position, pattern, opacity, blend type, zoom, angle and colour.
  void Move(int x, int y, int patternArg, int opacity, int blend, int frames, int zoomX, int zoomY, int angle,
            int colour, int delay, bool relative);
  // The same through four free corners.
  void MoveEx(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int patternArg, int opacity,
              int blend, int frames, int zoomX, int zoomY, int angle, int colour, int delay, bool relative);
  // Starts the fade-out that ends the picture.
  void Erase(int frames, int delay, int colour);
  // Ends the picture once its erase is over.
  void DiscardImage();
  // Drops the picture's own filtered image and its filter list and returns to the shared image.
  void FreeImage();
  // Once per frame.
  void Update();
  // One property as an int (position, size, zoom, mouse over, shown, typing done, corners, movie).
  int GetInfo(int info);

  // Timed effects, movie controls and filters of the effect command.
  void ChangeEffect(int kind, int a, int b, int c, int frames);
  // Gives the picture its own image copy when it has none.
  void PrepareFilterImage();
  void ApplyFilters(const std::vector<int>& filter);
  // Re-takes a screenshot picture's capture image and re-cuts its cells.
  void SplitCells();
  // The test-play watch line of a delayed show (0), move (1) or erase (2); "" when not watched.
  std::string WatchLine(int operation) const;

  // Draws the picture (draw true) or only computes and stores its screen geometry.
  void Draw(bool draw);

  // ---- source and image
  int imageHandle;
  int priorImageHandle;
  TextObject textObject;  // a string picture's text: its sourceText
  std::vector<int> cellHandles;
  std::string registeredName;
  std::string sourceName;

  // ---- position and move
  double xTarget, xOrigin, yTarget, yOrigin;
  int pattern;
  int opacityTarget, opacityOrigin;
  int blendType;
  int frameCounter, frameTotal;
  int angleTarget, angleOrigin;
  int cellWidth, cellHeight;
  int shownCellWidth, shownCellHeight;
  double zoomXTarget, zoomXOrigin, zoomYTarget, zoomYOrigin;
  int colorTarget[3], colorOrigin[3];
  int drawOffsetX, drawOffsetY;
  double cornerXTarget[4], cornerXOrigin[4], cornerYTarget[4], cornerYOrigin[4];
  bool freeTransform;

  // ---- delayed commands: [frames left, type, int arguments ...] and [text, watch line]
  std::vector<std::vector<std::string>> delayedTexts;
  std::vector<std::vector<int>> delayedCommands;

  // ---- kind, anchor and state
  bool isString, isWindow, followsScroll, windowOption;
  uint16_t anchor, anchorOrigin;
  int number;
  int splitX, splitY;
  bool erasing, erased, imageMissing;

  // ---- last drawn geometry
  double hitX[2], hitY[2];
  double drawnCornerX[4], drawnCornerY[4];

  // ---- timed effects
  int flashColor, flashFrames, flashCounter;
  int pulseColor, pulseFrames, pulseCounter;
  int tintTarget, tintOrigin, tintFrames, tintCounter;
  int shiftXTarget, shiftXOrigin, shiftYTarget, shiftYOrigin, shiftFrames, shiftCounter;
  int shakeX, shakeY, shakeCount, shakePeriod, shakePhase;
  int pivotXTarget, pivotXOrigin, pivotYTarget, pivotYOrigin, pivotZoomTarget, pivotZoomOrigin,
      pivotFrames, pivotCounter;
  int fadeColor, fadeFrames, fadeCounter, fadeMode;
  int swingX, swingY, swingPhase, swingHalf, swingParam;
  int animFirst, animLast, animCounter, animPeriod, animMode, animCurrent;
  int effect11ATarget, effect11AOrigin, effect11BTarget, effect11BOrigin, effect11Frames, effect11Counter;
  int effect12ATarget, effect12AOrigin, effect12BTarget, effect12BOrigin, effect12Frames, effect12Counter;
  int effect13Target, effect13Origin, effect13Frames, effect13Counter;
  int effect14Target, effect14Origin, effect14Frames, effect14Counter;

  // ---- where it was shown and moved (watch screen)
  int shownMapId, shownMapEventId, shownCommonEventId, shownLine;
  int movedMapId, movedMapEventId, movedCommonEventId, movedLine;

  // ---- shapes, movies, drawing options
  int shapeKind, shapeParam, shapeFilled;
  int nearestFilter;
  int moviePosition, moviePlaying, movieLoop, movieVolume, movieSpeed;
  int movieRestorePending;
  bool effect12Active, effect13Active, effect11Active;

  // ---- filters and the own image copy
  std::vector<std::vector<int>> filters;
  int ownImageHandle;
  int sharedImageHandle;
  std::vector<int> sharedCellHandles;

  // ---- mask, captures, cut rectangle, sizes
  int maskEnabled;
  int screenshotKind;
  int cutEnabled, cutX, cutWidth, cutY, cutHeight;
  int imageWidth, imageHeight;
  int isMovie;
  int drawnOpacity;
};

// The picture numbers whose show, move and erase commands are logged in test play (filled by the
// debug-text command).
extern std::set<int> pictureWatchNumbers;

// The kit blend mode of a picture blend type; a type outside 0..4 (shows, moves and saves can set
// any value) draws as type 0.
int PictureKitBlendMode(int blendType);
// The channels of a packed colour of percents (R x 65536 + G x 256 + B, signed division).
void UnpackColourPercents(int packed, int out[3]);
// The kit volume of a movie played at `percent` of the BGM volume: 10000 - (100 - v)^3 / 100, v being
// that percent of the BGM volume percent.
int PictureMovieVolume(int percent);
