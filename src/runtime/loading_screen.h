#pragma once

#include <string>

// The signs of progress while the runtime starts and while a title point rebuilds the play: the
// window caption with its gauge of four boxes, and the loading screen (the game's loading picture,
// the "light" picture uncovered from left to right, fades from and to black).

// The caption of a step: -1 the game's caption template (before the kit starts), 0 to 4 the start-up
// text with `step` filled boxes of four.
std::string WindowCaptionText(int step, const std::string& title, const std::string& titlePlus, int softModeSetting);
// The game's caption template when the game gives none (through the catalogue).
std::string CaptionDefaultTemplate();
// A caption template with every "<TITLE>", then "<TITLE_PLUS>", then "<SOFT>" replaced; the start-up
// caption and the information title's caption both fill theirs here.
std::string CaptionTemplateFill(std::string text, const std::string& title, const std::string& titlePlus,
                                const std::string& soft);
// Sets the caption of the step and lets the window repaint it.
void WindowCaptionUpdate(int step);

// -1000 loads the two pictures, -999 releases them and draws a new random value, -100 to 199 draws
// and presents one frame (-100..-1 fade in, 0..100 progress in percent, 101..199 fade out); other
// values do nothing.
void LoadingScreenShow(int value);

// The loading picture's name with every "<RAND n>" tag replaced by (random mod n) + 1. A tag whose
// number is below 1 counts as n = 1; a "<RAND" without a closing ">" is left as it stands.
std::string LoadingPictureName(std::string name, int random);
// The light picture's name without its "<LIGHT>" tags; additive is set when there was one.
std::string LightPictureName(std::string name, bool* additive);

// The random value the "<RAND" tags use now.
int LoadingScreenRandom();
