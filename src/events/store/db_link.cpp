/*
 * Forwards number, string and size operations to the three global databases, so callers need only
 * a pointer and plain indexes, not the database class. The first three functions supply that
 * pointer; the wrappers pass their indexes straight on, while DbItemDefault reads the type
 * definitions itself.
 */
#include "events/store/db_link.h"

#include "data/game_database.h"

Game_Database* DbUser() { return &userDatabase; }
Game_Database* DbVariable() { return &variableDatabase; }
Game_Database* DbSystem() { return &systemDatabase; }
int DbGetNumber(Game_Database* db, int type, int data, int item) { return db->GetNumber(type, data, item); }
bool DbSetNumber(Game_Database* db, int type, int data, int item, int value) {
  return db->SetNumber(type, data, item, value);
}
std::string DbGetString(Game_Database* db, int type, int data, int item) { return db->GetString(type, data, item); }
bool DbSetString(Game_Database* db, int type, int data, int item, const std::string& value) {
  return db->SetString(type, data, item, value);
}
int DbTypeCount(Game_Database* db) { return db->GetTypeCount(); }
int DbDataCount(Game_Database* db, int type) { return db->GetDataCount(type); }
void DbResizeType(Game_Database* db, int type, int count) { db->ResizeType(type, count); }
int DbItemKind(Game_Database* db, int type, int item) { return db->GetItemKind(type, item); }
int32_t* DbNumberCell(Game_Database* db, int type, int data, int item) { return db->GetNumberCell(type, data, item); }
// Both indexes are checked because the vectors are read directly: with 3 definitions, type 3 gives
// 0, and so does an item past the type's defaults.
int DbItemDefault(Game_Database* db, int type, int item) {
  if (type < 0 || type >= static_cast<int>(db->definitions.size())) return 0;
  const auto& defaults = db->definitions[type].itemDefaults;
  return item >= 0 && item < static_cast<int>(defaults.size()) ? defaults[item] : 0;
}
// Returns a reference, so a caller can clear the shared flag as well as read it.
int& DbMissFlag() { return dbAccessError; }
