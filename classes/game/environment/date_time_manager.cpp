// date_time_manager.cpp - the game clock.
#include "game/environment/date_time_manager.h"


#include <algorithm>
#include <cmath>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/datetime.h"
#include "rtl/numbers.h"
#include "rtl/streams.h"

namespace {

// Not owning: SetAsGlobal sets it, and the destructor of the clock it names clears it.
TXDateTimeManager* GlobalDateTimeManager = nullptr;

struct TClockParts
{
  Word Values[7];                              // year, month, day, hour, minute, second, millisecond
};

TClockParts ClockDecode(TDateTime AValue)
{
  TClockParts P{};
  DecodeDate(AValue, P.Values[0], P.Values[1], P.Values[2]);
  DecodeTime(AValue, P.Values[3], P.Values[4], P.Values[5], P.Values[6]);
  return P;
}

// AValue is written only when date and time are both valid, so on false the caller still has its
// old value. For 1899-12-29 06:00, D is -1 and T is 0.25, giving -1.25; adding would give -0.75,
// which is 18:00 on the following day.
bool ClockEncode(const TClockParts& AParts, TDateTime& AValue)
{
  TDateTime D = 0, T = 0;
  if (!TryEncodeDate(AParts.Values[0], AParts.Values[1], AParts.Values[2], D) ||
      !TryEncodeTime(AParts.Values[3], AParts.Values[4], AParts.Values[5], AParts.Values[6], T))
    return false;
  // Why the sign: before 1899-12-30 the day counts down while the time still counts forward.
  AValue = D >= 0 ? D + T : D - T;
  return true;
}

// The keys of the text format with their defaults, in the order they are applied.
struct TClockKey
{
  const char* Key;
  Single Default;
};
// The order is relied on by index: entries 0 to 5 match the component numbers of SetComponent, 6
// and 7 are the two factors.
constexpr TClockKey ClockTextKeys[] = {
  {"year", 2003}, {"month", 7}, {"day", 15}, {"hour", 15}, {"minute", 30}, {"second", 18},
  {"speedfactor", 200}, {"normalspeedfactor", 200},
};

}  // namespace

TXDateTimeManager::TXDateTimeManager()
{
  Reset();
}

TXDateTimeManager::~TXDateTimeManager()
{
  if (GlobalDateTimeManager == this)
    GlobalDateTimeManager = nullptr;
}

void TXDateTimeManager::Reset()
{
  FEnabled = true;
  FCurrentDateTime = EncodeDate(2000, 1, 1) + EncodeTime(12, 0, 0, 0);
  FDeltaTime = 0;
  FSpeedFactor = 200;
  FNormalSpeedFactor = 200;
}

void TXDateTimeManager::Advance(Double ASeconds)
{
  // Written as a negated comparison so that a NaN factor stops the clock as well.
  if (!FEnabled || !(FSpeedFactor > 0))
    return;
  // With no carry, a frame of 0.016 s at factor 200 makes Due 3.2: three game seconds are added
  // and 0.2 / 200 = 0.001 s is carried.
  FDeltaTime = Single(FDeltaTime + ASeconds);
  // Why extended: the carry and the whole seconds must come out as the x87 arithmetic gives them,
  // or a due time of exactly n seconds lands on the wrong side.
  const Extended Due = Extended(FDeltaTime) * Extended(FSpeedFactor);
  const Int64 Seconds = Trunc(Due);
  FCurrentDateTime = Double((Extended(FCurrentDateTime) * 86400.0L + Extended(Seconds)) / 86400.0L);
  // Dividing by the factor turns the rest back into real seconds, so after a change of speed the
  // carry counts at the new factor.
  FDeltaTime = Single(Frac(Due) / Extended(FSpeedFactor));
}

void TXDateTimeManager::Decode() const
{
  const TClockParts P = ClockDecode(FCurrentDateTime);
  // Six of the seven parts are kept; the milliseconds have no place in FDecoded.
  std::copy_n(P.Values, 6, FDecoded);
  FDecodedDateTime = FCurrentDateTime;
  FDecodedValid = true;
}

// All seven parts are decoded and encoded again, so the milliseconds survive a change of any other
// component. The cache needs no reset here, since Components compares the date it was made from.
void TXDateTimeManager::SetComponent(Integer AIndex, Word AValue)
{
  TClockParts P = ClockDecode(FCurrentDateTime);
  P.Values[AIndex] = AValue;
  TDateTime Value = 0;
  if (ClockEncode(P, Value))
    FCurrentDateTime = Value;
}

void TXDateTimeManager::SetSpeedFactor(Single AValue)
{
  // Only zero is refused; a negative factor is stored and makes Advance return early.
  if (AValue != 0)
    FSpeedFactor = AValue;
}

void TXDateTimeManager::SetNormalSpeedFactor(Single AValue)
{
  if (AValue != 0)
    FNormalSpeedFactor = AValue;
}

void TXDateTimeManager::SetAsGlobal()
{
  GlobalDateTimeManager = this;
}

TXDateTimeManager* GetGlobalDateTimeManager()
{
  return GlobalDateTimeManager;
}

// ---- files and records

bool TXDateTimeManager::LoadFromFile(const String& AFileName)
{
  bool Read = false;
  const bool Exists = ReadFileStream(AFileName, [&](TStream* AStream) {
    Read = LoadFromTextStream(AStream);
    // Answers true whatever the parse gave, so Exists tells only that the file was there and its
    // name is kept even when Read is false.
    return true;
  });
  if (Exists)
    FFileName = AFileName;
  return Read;
}

bool TXDateTimeManager::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = Document.LoadFirstSection(AStream);
  if (!S)
    return false;
  // Every key is read before the first setter runs. A Single holds each Word exactly, so the date
  // parts lose nothing on the way through this array.
  Single Values[std::size(ClockTextKeys)];
  for (size_t I = 0; I < std::size(ClockTextKeys); ++I)
    Values[I] = I < 6 ? Single(S->GetWordValue(ClockTextKeys[I].Key, Word(ClockTextKeys[I].Default)))
                      : S->GetFloatValue(ClockTextKeys[I].Key, ClockTextKeys[I].Default);
  for (Integer I = 0; I < 6; ++I)
    SetComponent(I, Word(Values[I]));
  SetSpeedFactor(Values[6]);
  SetNormalSpeedFactor(Values[7]);
  return true;
}

bool TXDateTimeManager::SaveToFile(const String& AFileName) const
{
  // The text is built whole in memory first, and the file is then replaced in one call.
  TMemoryStream Text;
  SaveToTextStream(&Text);
  return ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(Text.Memory()), size_t(Text.Size())));
}

void TXDateTimeManager::SaveToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  const TClockParts P = ClockDecode(FCurrentDateTime);
  for (Integer I = 0; I < 6; ++I)
    S->SetWordValue(ClockTextKeys[I].Key, P.Values[I]);
  // Goes through the getters, so a stored factor of 0 is written as 200, unlike in the binary
  // record.
  S->SetFloatValue(ClockTextKeys[6].Key, SpeedFactor());
  S->SetFloatValue(ClockTextKeys[7].Key, NormalSpeedFactor());
  Document.SaveToStream(AStream);
}

void TXDateTimeManager::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The whole record is read into locals before any field changes; a read that raises on a short
  // stream therefore leaves the clock untouched.
  Word Parts[6];
  for (Word& W : Parts)
    W = AStream->ReadWord();
  const Single Speed = AStream->ReadSingle();
  const Single Normal = AStream->ReadSingle();
  const bool On = AStream->ReadBoolean();
  for (Integer I = 0; I < 6; ++I)
    SetComponent(I, Parts[I]);
  // Assigned directly, because SetSpeedFactor would drop a stored 0 and keep the previous factor.
  FSpeedFactor = Speed;
  FNormalSpeedFactor = Normal;
  FEnabled = On;
}

void TXDateTimeManager::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TClockParts P = ClockDecode(FCurrentDateTime);
  for (Integer I = 0; I < 6; ++I)
    AStream->WriteWord(P.Values[I]);
  // The raw fields are written, so a 0 comes back as 0 from LoadFromStream.
  AStream->WriteSingle(FSpeedFactor);
  AStream->WriteSingle(FNormalSpeedFactor);
  AStream->WriteBoolean(FEnabled);
}
