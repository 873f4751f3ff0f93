#pragma once

#include <cstdint>
#include <string>

class Game_Database;

// The few database operations the variable store and the fast codes use, in one place.
Game_Database* DbUser();
Game_Database* DbVariable();
Game_Database* DbSystem();
int DbGetNumber(Game_Database* db, int type, int data, int item);
bool DbSetNumber(Game_Database* db, int type, int data, int item, int value);
std::string DbGetString(Game_Database* db, int type, int data, int item);
bool DbSetString(Game_Database* db, int type, int data, int item, const std::string& value);
int DbTypeCount(Game_Database* db);
int DbDataCount(Game_Database* db, int type);
void DbResizeType(Game_Database* db, int type, int count);
int DbItemKind(Game_Database* db, int type, int item);  // 1 number, 2 string, else none
int32_t* DbNumberCell(Game_Database* db, int type, int data, int item);

// The database-miss flag: set by every database access error, reported by the runner.
int& DbMissFlag();
// The default value of a number item in the type's definition (0 when there is none).
int DbItemDefault(Game_Database* db, int type, int item);
