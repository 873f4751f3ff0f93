#include "text/text_object.h"

#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "platform/fonts/kit_font.h"
#include "platform/graphics/kit_graphics.h"
#include "text/encoded_text.h"
#include "text/text_link.h"

namespace {

constexpr double kInstantPosition = 1000000.0;
constexpr double kTypedCap = 50000000.0;
// A negative speed (a game may store any int as a typing speed) moves the typed position down every
// frame, so that typing never finishes. It stops here, where the renderer's int comparisons still
// hold it and it stays far below any text's length.
constexpr double kTypedFloor = -kTypedCap;

int FrameStep() { return std::max(frameStep, 1); }

}  // namespace

TextObject::TextObject() : rubySize(TextGame().RubyFontSize()) {
  DxFontSetDefaultType(34);
  DxFontSetDefaultThickness(5);
}

void TextObject::Restart() {
  laidOutText = sourceText;
  lineWidths.clear();
  lineTops.clear();
  lineHeights.clear();
  maxLineWidth = maxRightEdge = 0;
  if (instant) {
    typedPosition = kInstantPosition;
  } else {
    unclampedTypedPosition = 0;
    typedPosition = 0;
  }
  text = sourceText;
  waitPosition = waitCounter = keyWaitPosition = skippedBytes = 0;
  stoppedAtKey = autoClose = false;
  reportedPositions.clear();
  // Typing before the first speed escape is capped so that one frame reaches at most one byte past
  // the escape's start, where the new speed takes effect.
  const int p = EncodedTextFind(text, std::string("\x01\x06\x0C", 3), 0);
  if (p >= 0) typingSpeed = std::max(1.0, std::min(typingSpeed, (p + 1) * 30.0 / FrameStep()));
  rubySize = TextGame().RubyFontSize();
}

void TextObject::AdvanceTyping() {
  if (!stoppedAtKey && waitCounter <= 0) {
    unclampedTypedPosition = typedPosition + FrameStep() * typingSpeed / 30.0;
    typedPosition = std::clamp(unclampedTypedPosition, kTypedFloor, kTypedCap);
  }
  if (waitCounter >= 1) waitCounter -= FrameStep();
}

bool TextObject::IsTypingDone() const {
  const double typed = std::trunc(typedPosition);
  return typed + skippedBytes >= static_cast<double>(text.size());
}

bool TextObject::WasTypingDone() const {
  // Where the last advance ran into the floor, the place it would have reached answers, also on the
  // frames after it that do not move (a wait): stepping one frame's advance back from the floor would
  // land somewhere typing never stood (an advance can be larger than the whole distance to it). The
  // cap is different: typing is defined to stop there, and the step back is taken from the capped
  // place, so a huge speed that hits the cap answers "not yet" for the frame it got there.
  const bool atFloor = typedPosition <= kTypedFloor;
  const double typed = std::trunc(atFloor ? unclampedTypedPosition : typedPosition);
  return typed + skippedBytes - FrameStep() * typingSpeed / 30.0 + 1 >= static_cast<double>(text.size());
}

void TextObject::Measure(int& width, int& height) {
  Render(false, 0.0, 1.0, 1.0);
  width = height = 0;
  for (size_t i = 0; i < lineWidths.size(); ++i) {
    width = std::max(width, lineWidths[i]);
    const int top = i < lineTops.size() ? lineTops[i] : 0;
    const int h = i < lineHeights.size() ? lineHeights[i] : 0;
    height = std::max(height, top + h);
  }
}

uint32_t TextObject::GetColor(int index) const {
  if (index < 0 || index >= static_cast<int>(colorList.size())) return DxColorMake(0, 0, 0);
  return colorList[static_cast<size_t>(index)];
}

int TextObject::GetFontThickness() const { return TextGame().FontThickness(); }

void TextObject::RecordLineMetrics(int height) {
  const size_t need = static_cast<size_t>(line) + 1;
  if (lineWidths.size() < need) lineWidths.resize(need, 0);
  if (lineTops.size() < need) lineTops.resize(need, 0);
  if (lineHeights.size() < need) lineHeights.resize(need, 0);
  if (lineRightEdges.size() < need) lineRightEdges.resize(need, 0);
  const int sf = std::max(scaleFactor, 1);
  const int w = penX * 2 / sf;
  if (lineWidths[line] < w) {
    lineWidths[line] = w;
    lineRightEdges[line] = penX;
    maxLineWidth = std::max(maxLineWidth, w);
    maxRightEdge = std::max(maxRightEdge, penX);
  }
  lineTops[line] = penY * 2 / sf;
  lineHeights[line] = height;
}

void TextObject::SetErrorLocation() {
  errorMapEvent = currentMapEventId;
  errorCommonEvent = currentCommonEventId;
  errorLine = currentCommandIndex;
}

// The platform is never the Windows 95/98/Me family, whose size remap is therefore never applied.
int ClampFontSize(int size) {
  const int scale = std::max(screenScale, 1);
  const bool newData = TextGame().DataVersion() >= 220;
  if (scale == 1) {
    if (!newData) size = std::min(size, 128);
    size = std::max(size, newData ? 4 : 7);
    return std::min(size, 128);
  }
  if (!newData) size = std::min(size, 80);
  size = std::max(size, 2);
  return std::min(size, 128 / scale);
}
