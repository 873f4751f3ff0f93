#include "text/text_link.h"

namespace {

TextGameLink baseLink;
TextGameLink* installed = nullptr;

}  // namespace

int TextGameLink::SettingByte(int k) {
  // The defaults of a game without Game.dat: line-spacing factor 32, message and choice line spacing 6.
  switch (k) {
    case 0: return 32;
    case 11: return 6;
    case 12: return 6;
    case 17: return 1;
    default: return 0;
  }
}

TextGameLink& TextGame() { return installed != nullptr ? *installed : baseLink; }

void InstallTextGameLink(TextGameLink* link) { installed = link; }
