// Random texts through the text operators of the string command (first line, cuts, remove, replace,
// before, after, plain text). The first byte chooses the operator and the source kind, the second
// splits the rest into the destination's text and the source's text. Broken escapes and partial
// UTF-8 characters must never make a walk stop advancing or read past the end. Every report (the
// command's own, the text codes', the databases') goes to a quiet sink: nothing reaches the error log,
// the debug log or a message box. The one-pass remove and replace must also answer as the in-place
// loops of the tests on the raw texts, with a pattern of one to four bytes cut from the source; the
// search of the whole source (any length) and the plain text as their first forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/event_command.h"
#include "data_fuzz_hooks.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "support/reference_encoded_edits.h"
#include "text/encoded_text.h"

namespace {
void NoReport(const std::string&, const std::string&, const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int kOperators[] = {0x000, 0x100, 0x200, 0x300, 0x400, 0x40100, 0x800, 0x900, 0xA00, 0xB00, 0x40000};
  const int op = kOperators[data[0] % (sizeof(kOperators) / sizeof(kOperators[0]))];
  const int kind = (data[0] / 16) % 2;  // 0 literal, 1 string variable
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t split = rest.empty() ? 0 : data[1] % (rest.size() + 1);
  const std::string destination = rest.substr(0, split), source = rest.substr(split);

  FuzzInstallDataHooks();
  eventErrorSink = &NoReport;
  gameVariables.stringVariables.assign(3, std::string());
  gameVariables.stringVariables[0] = destination;
  gameVariables.stringVariables[1] = source;
  Game_EventRunner runner;
  EventCommand command;
  command.args = {122, 3000000, op | kind, 3000001};
  command.strings = {source, destination};
  runner.currentCommand = &command;
  runner.CommandStringOperation();
  eventErrorSink = nullptr;

  const std::string pattern = source.substr(0, 1 + data[0] / 64);
  if (EncodedTextRemoveAll(destination, pattern) != ReferenceEncodedTextRemoveAll(destination, pattern) ||
      EncodedTextReplaceAll(destination, pattern, source) !=
          ReferenceEncodedTextReplaceAll(destination, pattern, source)) {
    __builtin_trap();
  }
  const int start = static_cast<int>(data[1]) - 4;
  const int found = EncodedTextFind(destination, source, start);
  if (found != ReferenceEncodedTextFind(destination, source, start) ||
      destination.starts_with(source) != (source.empty() || ReferenceEncodedTextFind(destination, source, 0) == 0) ||
      EncodedTextToPlain(destination) != ReferenceEncodedTextToPlain(destination)) {
    __builtin_trap();
  }
  return 0;
}
