// object_records.h - the game object's save-state record in maps and saved games, the players'
// block of records around it, and a readable dump of an object's saved state.
//
// The record is read with every length and count held against the bytes left, children nested to
// at most cMaxRecordDepth, and the embedded records through their own bounded readers; a damaged
// record makes TXGameObject::ReadFromStream answer False with the fault and its offset. Main thread.
#pragma once

#include <string_view>
#include <vector>

#include "game/objects/object_streams.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/types.h"

class TStream;
class TXGameObject;
class TXPlayer;

inline constexpr Integer cMaxRecordDepth = 16;

// The tags around each top-level object's record in a player's block.
inline constexpr const char* cGameObjectBegin = "GameObjectBegin";
inline constexpr const char* cGameObjectEnd = "GameObjectEnd";

// The class names of the STO link, in their stored spelling.
enum TXLinkClass : Byte { lcGameObject, lcGroup, lcPlayer };
const char* XLinkClassName(TXLinkClass AClass);

// The reader of a record and the records embedded in it: every field checked against the bytes left,
// a fault raised as EReadError with its offset, and an optional trace of what was read.
class TXRecordReader
{
public:
  TXRecordReader(TStream* AStream, std::vector<String>* ATrace) : FStream(AStream), FTrace(ATrace) {}
  TStream* Stream() const { return FStream; }
  [[noreturn]] void Fail(std::string_view AWhat, std::string_view AProblem) const
  {
    throw EReadError(Format("offset %d: %s: %s", Integer(FStream->Position()), String(AWhat).c_str(),
                            String(AProblem).c_str()));
  }
  void Need(Int64 ACount, std::string_view AWhat) const
  {
    if (FStream->Size() - FStream->Position() < ACount)
      Fail(AWhat, "the record ends early");
  }
  Integer Int(std::string_view AWhat)
  {
    Integer V;
    Raw(&V, 4, AWhat);
    NoteBy(AWhat, [V] { return Format("%d", V); });
    return V;
  }
  Byte Byte1(std::string_view AWhat)
  {
    Byte V;
    Raw(&V, 1, AWhat);
    NoteBy(AWhat, [V] { return Format("%d", Integer(V)); });
    return V;
  }
  bool Bool(std::string_view AWhat) { return Byte1(AWhat) != 0; }
  // An int32 count of entries of at least AMinBytes each, refused when negative, above AMax or
  // past the bytes left.
  Integer Count(std::string_view AWhat, Integer AMinBytes, Integer AMax)
  {
    const Integer V = Int(AWhat);
    if (V < 0 || V > AMax || Int64(V) * AMinBytes > FStream->Size() - FStream->Position())
      Fail(AWhat, Format("%d do not fit in the bytes left", V));
    return V;
  }
  Single Sgl(std::string_view AWhat)
  {
    Single V;
    Raw(&V, 4, AWhat);
    NoteBy(AWhat, [V] { return FloatToStr(V); });
    return V;
  }
  Double Dbl(std::string_view AWhat)
  {
    Double V;
    Raw(&V, 8, AWhat);
    NoteBy(AWhat, [V] { return FloatToStr(V); });
    return V;
  }
  TVector3f Vec(std::string_view AWhat)
  {
    TVector3f V;
    Raw(&V.X, 4, AWhat);
    Raw(&V.Y, 4, AWhat);
    Raw(&V.Z, 4, AWhat);
    NoteBy(AWhat, [V] { return FloatToStr(V.X) + " " + FloatToStr(V.Y) + " " + FloatToStr(V.Z); });
    return V;
  }
  String Str(std::string_view AWhat)
  {
    const Int64 At = FStream->Position();
    try {
      String V = XReadString(FStream, AWhat);
      NoteBy(AWhat, [&V] { return "\"" + V + "\""; });
      return V;
    } catch (const EReadError&) {
      FStream->SetPosition(At);
      Fail(AWhat, "a string longer than the bytes left");
    }
  }
  // An embedded record read by its own reader: its faults are given this record's offset.
  template <class F> void Embedded(std::string_view AWhat, F ARead)
  {
    const Int64 At = FStream->Position();
    try {
      ARead();
    } catch (const Exception& E) {
      FStream->SetPosition(At);
      Fail(AWhat, E.Message());
    }
    NoteBy(AWhat, [&] { return Format("%d bytes", Integer(FStream->Position() - At)); });
  }
  void Note(std::string_view AWhat, const String& AValue)
  {
    if (FTrace)
      FTrace->push_back(String(FIndent, ' ') + String(AWhat) + ": " + AValue);
  }
  // The same with the value's text made only for a trace.
  template <class F> void NoteBy(std::string_view AWhat, F AValue)
  {
    if (FTrace)
      Note(AWhat, AValue());
  }
  Integer FIndent = 0;

private:
  void Raw(void* ABuffer, Int64 ACount, std::string_view AWhat)
  {
    Need(ACount, AWhat);
    FStream->ReadBuffer(ABuffer, ACount);
  }
  TStream* FStream;                            // not owned
  std::vector<String>* FTrace;                 // not owned
};

// The writer of the same forms: numbers little-endian, strings with their int32 byte length.
struct TXRecordWriter
{
  TStream* S;
  void Int(Integer V) const { S->WriteBuffer(&V, 4); }
  void Byte1(Byte V) const { S->WriteBuffer(&V, 1); }
  void Bool(bool V) const { Byte1(V ? 1 : 0); }
  void Sgl(Single V) const { S->WriteBuffer(&V, 4); }
  void Dbl(Double V) const { S->WriteBuffer(&V, 8); }
  void Vec(const TVector3f& V) const
  {
    Sgl(V.X);
    Sgl(V.Y);
    Sgl(V.Z);
  }
  void Str(const String& V) const { WriteStreamString(S, V); }
};

// The player's block: the object count, then per top-level object of the player "GameObjectBegin", its
// race name, base name and position, its record and "GameObjectEnd".
void XWritePlayerObjects(TStream* AStream, TXPlayer* APlayer);
struct TXPlayerObjectsRead
{
  Integer Whole = 0;     // objects read whole
  bool Ended = false;    // a frame's marker was missing: the player's record ends here
};
// Creates each object from its type at its position and reads its record; a record that fails is
// skipped to its "GameObjectEnd" and the fault (with its offset) added to AFaults. Each frame is
// found by its "GameObjectBegin", searched forward up to the player's "PlayerEnd"; when a marker is
// not there the reading stops with Ended set and the stream where the search began. Throws
// EReadError for a negative object count and when a frame's names or position run past the end of
// the stream.
// ATrace, when given, receives every field read.
TXPlayerObjectsRead XReadPlayerObjects(TStream* AStream, TXPlayer* APlayer, std::vector<String>* AFaults,
                                       std::vector<String>* ATrace = nullptr);

// The saved state of the object and its children as text, one line a value: what a record keeps.
String XDumpGameObject(TXGameObject* AObject);
