#pragma once
// Unit codes (three characters 0-9, A-Z per level, at most five levels) and record identifiers.
#include <QString>

class Connection;

inline constexpr int kUnitCodeLength = 15;

// The unit code (DmCod) of a level code: padded with "0" to 15 characters.
QString PadUnitCode(const QString &levelCode);
// The level code of the unit with this DmCod, "" when there is none.
QString GetLevCodByCod(Connection &db, const QString &unitCode);
// The code incremented by one in the segment alphabet; "" on overflow or for a blank text.
QString IncCodeStr(const QString &code);
// The level code for a new child of the unit `parentCode` (a DmCod; "" for a new top-level unit),
// or "" when none can be given. Tells the user when the parent is on the last level.
QString GetNextLevCod(Connection &db, const QString &parentCode);
// A new 36-character identifier from S_GUID, "" when the table gave none.
QString GetGuid(Connection &db);
