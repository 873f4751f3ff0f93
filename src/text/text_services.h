#pragma once

#include <string>
#include <string_view>

// The databases whose names the special codes read.
enum TextCodeDatabase { kTextCodeUserDatabase = 0, kTextCodeVariableDatabase = 1, kTextCodeSystemDatabase = 2 };

// Everything the special-code expander reads from the game and where it sends its errors. The
// expander itself keeps no state between calls; whatever a call touches outside its own working text
// goes through one of these objects. The main thread uses MainTextCodeServices(); a worker thread
// (the internet request) gets an object of its own whose translation, error reporting and reads
// share no buffers and no error state with the main thread's.
class TextCodeServices {
 public:
  virtual ~TextCodeServices() = default;

  // The number at a variable-call id, read from the live store.
  virtual int GetNumber(int id) = 0;
  // The number of a map event's self variable (id 1000000 + event x 10 + n) as seen on map mapId
  // (negative: the current map). The map id travels with the call, never through shared state.
  virtual int GetNumberOnMap(int id, int mapId) = 0;
  // The string at a variable-call id; exactly "<<ERROR>>" for an id that holds no string, also for a
  // database cell of a number column.
  virtual std::string GetString(int id) = 0;
  // Stores a number at a variable-call id (the "@" first line writes system value 0).
  virtual void SetNumber(int id, int value) = 0;
  // Name of a type, and of a data row (depth 0), of one of the three databases.
  virtual std::string GetTypeName(int database, int type) = 0;
  virtual std::string GetDataName(int database, int type, int data) = 0;
  // Text of string picture n or the file name of picture n; "<<NotFound>>" when there is none.
  virtual std::string GetPictureText(int number) = 0;
  // Where the command being run sits (map or common event, line, chain of callers).
  virtual std::string GetErrorLocation() = 0;
  // One play-time error of three lines (an empty text for an unused line).
  virtual void ReportError(std::string line1, std::string line2, std::string line3) = 0;
  // The runtime's own message text for a Japanese source text, in the current UI language. The
  // result is owned by the caller.
  virtual std::string Translate(std::string_view source) = 0;
};

// The services of the main thread, bound to the game's variables, databases, pictures, error report
// and message catalogue.
TextCodeServices& MainTextCodeServices();
