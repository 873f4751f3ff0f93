#pragma once

// Finding faces by family name: private fonts, installed fonts (fontconfig) and the alias table of the
// Windows families that games name. Internal to the kit (and its tests).

#include <memory>
#include <string>
#include <vector>

namespace kit::font {

// Replaces the font configuration by one that sees only the fonts in these folders (tests use it so
// that nothing depends on the host's fonts). Without a call the system's configuration is used.
void LookupUseFontDirs(const std::vector<std::string>& dirs);

// Loads the font configuration now (the system's, unless LookupUseFontDirs gave folders) instead of
// at the first lookup that needs it: for a program that wants the load, and what it keeps for the
// whole run, done before its own work starts.
void LookupLoadConfig();

// The alias table: a Windows family, the families that stand in for it (first installed one wins) and
// the language of its characters ("ja", "ko", "zh-tw", "zh-cn", "en").
struct FontAlias {
  const char* name;
  std::vector<const char*> targets;
  const char* language;
  int metrics = 0;  // CellMetrics of font_raster.h: how the stand-in's em fits the cell
};
const std::vector<FontAlias>& AliasTable();

// True for a private family, an installed family, or an alias with an installed or private target.
bool FamilyExists(const std::string& name);

// The face for a family name: private, installed, alias target, else the closest installed font that
// fontconfig offers. -1 only when there is no usable font at all. The result is cached until the
// private fonts change.
int ResolveFace(const std::string& name);

// The CellMetrics for a family: the alias's when the name is reached through the alias table, else the
// face's own.
int FamilyMetrics(const std::string& name);

// The language of a family's characters: the alias table's for an alias, else "".
std::string FamilyLanguage(const std::string& name);

// A face that has the character, preferring fonts of the language ("" for any); -1 when no font has it.
int FallbackFace(char32_t code, const std::string& language);

// Private fonts, by the name they were registered under.
bool RegisterPrivate(const std::string& name, std::shared_ptr<const std::vector<unsigned char>> bytes);
bool RemovePrivate(const std::string& name);
void RemovePrivateAll();
// Increases whenever the private fonts or the configuration change, so that callers can drop faces
// they resolved.
int PrivateGeneration();

// Family names compare case-insensitively and ignore spaces, as fontconfig compares them.
bool SameFamily(const std::string& a, const std::string& b);

}  // namespace kit::font
