// object_records.h - the game object's save-state record in maps and saved games, the players'
// block of records around it, and a readable dump of an object's saved state.
//
// The record is read with every length and count held against the bytes left, children nested to
// at most cMaxRecordDepth, and the embedded records through their own bounded readers; a damaged
// record makes TXGameObject::ReadFromStream answer False with the fault and its offset. Main thread.
#pragma once

#include <vector>

#include "rtl/types.h"

class TStream;
class TXGameObject;
class TXPlayer;
class TXRecordReader;
class TXTrackPoint;

inline constexpr Integer cMaxRecordDepth = 16;

// The tags around each top-level object's record in a player's block.
inline constexpr const char* cGameObjectBegin = "GameObjectBegin";
inline constexpr const char* cGameObjectEnd = "GameObjectEnd";

// The class names of the STO link, in their stored spelling.
enum TXLinkClass : Byte { lcGameObject, lcGroup, lcPlayer };
const char* XLinkClassName(TXLinkClass AClass);

// The track point's binary form.
void XWriteTrackPointRecord(TStream* AStream, const TXTrackPoint& APoint);
// Throws EReadError on a damaged form; the points are replaced only once the whole form has read.
void XReadTrackPointRecord(TStream* AStream, TXTrackPoint& APoint);

// The player's block: the object count, then per top-level object of the player "GameObjectBegin", its
// race name, base name and position, its record and "GameObjectEnd".
void XWritePlayerObjects(TStream* AStream, TXPlayer* APlayer);
// Creates each object from its type at its position and reads its record; a record that fails is
// skipped to its "GameObjectEnd" and the fault (with its offset) added to AFaults. Answers the
// objects read whole. Throws EReadError when the block itself is damaged (count or tags).
// ATrace, when given, receives every field read.
Integer XReadPlayerObjects(TStream* AStream, TXPlayer* APlayer, std::vector<String>* AFaults,
                           std::vector<String>* ATrace = nullptr);

// The saved state of the object and its children as text, one line a value: what a record keeps.
String XDumpGameObject(TXGameObject* AObject);
