#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One text being shown (the message window's text, the choice rows, a string picture): the encoded
// text, the layout state that Render rebuilds on every call, the per-line metrics of the last layout
// pass and the typing state that decides how much of the text is visible.
//
// Units: font sizes, line heights, lineWidths and lineTops are game pixels; penX, penY and
// lineRightEdges are target pixels (game pixels x scaleFactor / 2). The typed position counts visible
// units: one per one-byte character, two per longer character; escape bytes count in skippedBytes.
class TextObject {
 public:
  TextObject();

  // Restarts typing of sourceText. Render calls it whenever sourceText changed.
  void Restart();
  // Lays the text out and, with draw set, draws what typing has reached. angle in radians (used for
  // data of 2.30 and later), scaleX and scaleY the caller's zoom.
  void Render(bool draw, double angle, double scaleX, double scaleY);
  // A layout pass, then the text's size in game pixels.
  void Measure(int& width, int& height);
  // One frame of typing.
  void AdvanceTyping();
  bool IsTypingDone() const;
  // True from one frame's advance before IsTypingDone.
  bool WasTypingDone() const;
  // The colour at index, black for an index outside the list.
  uint32_t GetColor(int index) const;
  void MarkColorsDirty() { colorsDirty = true; }
  int GetFontThickness() const;
  // Stores the current line's metrics (layout passes).
  void RecordLineMetrics(int height);
  // Copies where the event system is now, so that the renderer's reports name the event.
  void SetErrorLocation();

  std::string text;
  std::string sourceText;
  std::string laidOutText;
  float originX = 0, originY = 0;
  int32_t penX = 0, penY = 0;
  int32_t line = 0;
  int32_t readIndex = 0;
  int32_t colorIndex = 0;
  int32_t fontSize = 24;
  int32_t edgeWidth = 0;
  double typingSpeed = 240.0;
  double typedPosition = 0;
  // The place the last advance that moved reached before it was held between the floor and the cap.
  double unclampedTypedPosition = 0;
  bool instant = false;
  std::vector<int32_t> lineWidths;
  std::vector<int32_t> lineTops;
  std::vector<int32_t> lineHeights;
  std::vector<int32_t> lineRightEdges;
  int32_t fontSlot = 0;
  bool choiceRows = false;
  bool stoppedAtKey = false;
  bool autoClose = false;
  int32_t waitPosition = 0;
  int32_t waitCounter = 0;
  int32_t keyWaitPosition = 0;
  int32_t maxLineWidth = 0;
  int32_t maxRightEdge = 0;
  int32_t skippedBytes = 0;
  int32_t scaleFactor = 1;
  bool colorsDirty = true;
  int32_t edgeColorIndex = -1;
  int32_t shadowColorIndex = -1;
  std::vector<uint32_t> colorList;
  int32_t nearestFilter = 0;
  int32_t rubySize = 0;
  int32_t errorMapEvent = -1;
  int32_t errorCommonEvent = -1;
  int32_t errorLine = -1;

  // Read positions whose character could not be drawn and was reported; each is reported once until
  // the text restarts, so one bad character does not block the game with a report every frame.
  std::set<int32_t> reportedPositions;
};

// The font size the renderer may use, by the pixel scale and the data version.
int ClampFontSize(int size);

// Names of inline images that could not be loaded: reported once and then passed over. The image
// cache forgets them when it is cleared, so that a file added later is seen.
void ForgetMissingInlineImages();
