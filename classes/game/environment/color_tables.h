// color_tables.h - the time-of-day colour tables: twelve months of twenty-four hourly entries of sky,
// fog, ambient, cloud, sun, moon and shadow colours with the fog distances, and named fixed entries
// that can stand in for the calendar. The interface answers the value of the clock's month and hour,
// interpolated towards the next hour by the minute (or the selected fixed entry), blended towards the
// target of a running light-pattern blend. The interface owns its tables; the clock and the light
// patterns are plain references. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TQVRParserEx;
class TQVRParserStruct;
class TStream;
class TXDateTimeManager;
class TXLightPattern;
class TXLightPatterns;

// Four bytes red, green, blue, alpha, red lowest.
using TXPackedColor = Cardinal;
constexpr TXPackedColor XPackColor(Byte R, Byte G, Byte B, Byte A)
{
  return Cardinal(R) | Cardinal(G) << 8 | Cardinal(B) << 16 | Cardinal(A) << 24;
}
TVector4f XUnpackColor(TXPackedColor AColor);        // each byte / 255
TXPackedColor XPackColor(const TVector4f& AColor);   // each component x 255, rounded, clamped to a byte
// The four channels in decimal, R, G, B, A, joined by "," ("255,128,0,255").
String TableColorToText(TXPackedColor AColor);

class TXColorTableItem
{
public:
  // The colours in declaration order; the key names of files.
  static constexpr Integer ColorCount = 15;
  static const char* const ColorKeys[ColorCount];

  TXColorTableItem() { Reset(); }
  // The defaults; the name is cleared.
  void Reset();
  // Every field but the name.
  void SetAll(const TXPackedColor (&AColors)[ColorCount], Word AFogStart, Word AFogEnd, Byte AFogMode,
              Word AHFogStart, Byte AHFogMode, Single AFogDepthFactor, Single ASpaceHeightScale);

  // The item keys; a malformed colour or number keeps the current value and is logged.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // The month-file line, and reading one: a colour or value the line holds whole is applied, one it
  // lacks stays (FogDepthFactor 0.8, FogBack the line's Fog, CloudFogBackColor its CloudFogColor and
  // SpaceHeightScale 1 then, as for a factor that is no number). Whole numbers are stored in their
  // fields' widths (a colour value as a byte, a fog distance as a Word); an integer that is none raises EReadError ("AWhere: ...")
  // and leaves the item as it was.
  String ToText() const;
  void ReadText(const String& ALine, const String& AWhere);

  // Colours by index into ColorKeys.
  TXPackedColor& Color(Integer AIndex) { return *ColorFields()[size_t(AIndex)]; }
  TXPackedColor Color(Integer AIndex) const { return *const_cast<TXColorTableItem*>(this)->ColorFields()[size_t(AIndex)]; }

  TXPackedColor SkyDomeHorizon, SkyDomeTop, Fog, Ambient, CloudFogColor, CloudColor, LSAmbient, LSDiffuse, LSSpecular,
    MoonAmbient, MoonDiffuse, MoonSpecular, ShadowBlendingDiffuse;
  Word FogStart;
  Word FogEnd;
  Byte FogMode;                                // 0 linear, 1 exponential, 2 squared exponential
  Word HFogStart;
  Byte HFogMode;
  TXPackedColor FogBack;
  Single FogDepthFactor;
  TXPackedColor CloudFogBackColor;
  Single SpaceHeightScale;
  String Name;

private:
  std::array<TXPackedColor*, ColorCount> ColorFields();
};

class TXColorTable
{
public:
  static constexpr Integer HourCount = 24;
  TXColorTable();
  ~TXColorTable();

  // Every hour to the item defaults with FogDepthFactor 1; names stay; FileName is cleared.
  void Reset();
  TXColorTableItem* GetHourItem(Integer AHour) const   // the hour modulo 24
  {
    return FItems[size_t(((AHour % HourCount) + HourCount) % HourCount)].get();
  }
  // The month file: one line per hour, lines ending in LF, CR LF, LF CR or CR. A missing file changes
  // nothing and answers false; a file that exists gives its name, and one that does not read
  // (logged) changes nothing else and answers false.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromText(const String& AText, const String& AWhere);
  // Lines 1 to 24 for hours 0 to 23, each read by TXColorTableItem::ReadText (hours without a line
  // keep theirs, later lines are not read); all or nothing: raises EReadError ("AWhere line N: ...")
  // and leaves the table as it was.
  void ReadFromText(const String& AText, const String& AWhere);
  bool SaveToFile(const String& AFileName) const;
  String SaveToText() const;
  const String& FileName() const { return FFileName; }

private:
  std::array<std::unique_ptr<TXColorTableItem>, HourCount> FItems;
  String FFileName;
};

class TXStaticColorTables
{
public:
  TXColorTableItem* AddTable();
  TXColorTableItem* GetTable(Integer AIndex) const   // nullptr outside the list
  {
    return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
  }
  Integer GetCount() const { return Integer(FItems.size()); }
  void DeleteTable(Integer AIndex);
  void Clear() { FItems.clear(); }
  Integer IndexOfName(const String& AName) const;     // without regard to case; -1 when none
  void ResetTables();
  // One item per child node; the list is cleared first.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

private:
  std::vector<std::unique_ptr<TXColorTableItem>> FItems;
};

class TXColorTableInterface
{
public:
  static constexpr Integer MonthCount = 12;
  TXColorTableInterface();
  ~TXColorTableInterface();
  TXColorTableInterface(const TXColorTableInterface&) = delete;
  TXColorTableInterface& operator=(const TXColorTableInterface&) = delete;

  // The month tables and every fixed entry to their defaults; the selection and the count stay.
  void Reset();

  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager; }
  void SetDateTimeManager(TXDateTimeManager* AValue) { FDateTimeManager = AValue; }
  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  void SetLightPatterns(TXLightPatterns* AValue) { FLightPatterns = AValue; }
  TXColorTable* GetMonthTable(Integer AIndex) const   // the index modulo 12, 0 January
  {
    return FMonths[size_t(((AIndex % MonthCount) + MonthCount) % MonthCount)].get();
  }
  TXStaticColorTables* StaticTables() const { return FStaticTables.get(); }

  // The selected fixed entry; -1 (and any index outside the list) uses the calendar.
  Integer CurrTableInd() const { return FCurrTableInd; }
  void SetCurrTableInd(Integer AValue);
  TXColorTableItem* CurrTable() const { return FStaticTables->GetTable(FCurrTableInd); }
  String CurrTableName() const;
  void SetCurrTableName(const String& AName);
  const String& FileName() const { return FFileName; }
  TXLightPattern* GetBlendPattern() const;

  // Two items and the fraction between them.
  struct TLookup
  {
    const TXColorTableItem* A = nullptr;
    const TXColorTableItem* B = nullptr;
    Single T = 0;
  };
  // The items of the clock (or the fixed entry) and of the blend target, and the blend factor, as
  // they stand: a step resolves them once and asks every value of it; each getter further below
  // resolves them afresh.
  struct TResolved
  {
    TLookup Base;                              // A nullptr without a clock
    TLookup Target;                            // A nullptr without a blend
    Single Factor = 0;
  };
  TResolved Resolve() const;
  enum TColorField
  {
    cfSkyDomeTop, cfSkyDomeHorizon, cfFog, cfFogBack, cfAmbient, cfCloudFog, cfCloudFogBack, cfCloud,
    cfLSAmbient, cfLSDiffuse, cfLSSpecular, cfMoonAmbient, cfMoonDiffuse, cfMoonSpecular, cfShadowBlendingDiffuse,
    cfCount
  };
  enum TNumberField { nfFogStart, nfFogEnd, nfHFogStart, nfFogDepthFactor, nfSpaceHeightScale };
  // ABlend false: without the light-pattern blend.
  TVector4f Color(TColorField AField, const TResolved& AAt, bool ABlend = true) const;
  Single Number(TNumberField AField, const TResolved& AAt) const;
  Byte FogMode(const TResolved& AAt) const;
  Byte HFogMode(const TResolved& AAt) const;

  // ---- the current values (calendar or fixed entry, then the light-pattern blend)
  TVector4f GetSkyDomeTopColor() const;
  TVector4f GetSkyDomeHorizonColor() const;
  TVector4f GetFogColor() const;
  TVector4f GetFogBackColor() const;
  TVector4f GetAmbientColor() const;
  TVector4f GetCloudFogColor() const;
  TVector4f GetCloudFogBackColor() const;
  TVector4f GetCloudColor() const;
  TVector4f GetLSAmbientColor() const;
  TVector4f GetLSDiffuseColor() const;
  TVector4f GetLSSpecularColor() const;
  TVector4f GetMoonAmbientColor() const;
  TVector4f GetMoonDiffuseColor() const;
  TVector4f GetMoonSpecularColor() const;
  TVector4f GetShadowBlendingDiffuse() const;
  Single GetFogStart() const;
  Single GetFogEnd() const;
  Single GetHFogStart() const;
  Single GetFogDepthFactor() const;
  Single GetSpaceHeightScale() const;
  Byte GetFogMode() const;                     // switches to the target's once the blend passes 0.5
  Byte GetHFogMode() const;
  // Without the light-pattern blend.
  TVector4f GetFogColorUnblended() const;
  TVector4f GetFogBackColorUnblended() const;
  // AColor blended towards the Fog (FogBack) value of the blend target; unchanged without one.
  TVector4f BlendToPatternFogColor(const TVector4f& AColor) const;
  TVector4f BlendToPatternFogBackColor(const TVector4f& AColor) const;

  // ---- the interface file: the month file names and the fixed entries. A missing file changes
  // nothing and answers false; month files outside the allowed folders are refused and logged.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromTextStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToTextStream(TStream* AStream) const;

private:
  // The calendar (or fixed entry) items for the clock; A nullptr without a clock.
  TLookup BaseLookup() const;
  // The items of the blend target, and its factor; A nullptr without a blend.
  TLookup TargetLookup(Single& AFactor) const;
  TLookup CalendarLookup(Integer AMonth, Integer AHour, Integer AMinute) const;
  Byte ModeValue(Byte TXColorTableItem::*AField, const TResolved& AAt) const;
  // One colour of two items at their fraction, kept with the packed colours and the fraction it was
  // made of: while a step asks the same table entries at the same minute (or the blend's target
  // stays where it is) the colour is not unpacked again, and an edited entry is seen at once.
  struct TColorMemo
  {
    TXPackedColor A = 0, B = 0;
    Single T = std::numeric_limits<Single>::quiet_NaN();   // nothing kept yet
    TVector4f Value{};
  };
  const TVector4f& LookupColor(TColorMemo& AMemo, const TLookup& AL, TColorField AField) const;

  std::array<std::unique_ptr<TXColorTable>, MonthCount> FMonths;
  TXDateTimeManager* FDateTimeManager = nullptr;   // not owned
  std::unique_ptr<TXStaticColorTables> FStaticTables;
  TXLightPatterns* FLightPatterns = nullptr;        // not owned
  Integer FCurrTableInd = -1;
  String FFileName;
  mutable std::array<TColorMemo, cfCount> FBaseColors, FTargetColors;
};

// The lines of a text whose lines end in LF, CR LF, LF CR or CR (a last line without an end too).
std::vector<std::string_view> XSplitTextLines(std::string_view AText);
// True when a file name taken from content resolves inside the program, data and per-user folders;
// logs the refusal otherwise.
bool XEnvironmentContentNameAllowed(const String& AFileName);
// Writes what AWrite puts into a stream to an allowed content file, replacing it whole.
bool XEnvironmentSaveText(const String& AFileName, const std::function<void(TStream*)>& AWrite);
// Hands an allowed content file that exists to ARead; false (nothing read) otherwise.
bool XEnvironmentLoadText(const String& AFileName, const std::function<bool(TStream*)>& ARead);
// The settings-file pair of an object that reads and writes itself through LoadFromStream and
// SaveToStream: a file that loaded leaves its name in AStoredName; a refused one changes nothing.
template <class T> bool XEnvironmentLoadFile(T& AObject, const String& AFileName, String& AStoredName)
{
  return XEnvironmentLoadText(AFileName, [&](TStream* S) {
    if (!AObject.LoadFromStream(S))
      return false;
    AStoredName = AFileName;
    return true;
  });
}
template <class T> bool XEnvironmentSaveFile(const T& AObject, const String& AFileName)
{
  return XEnvironmentSaveText(AFileName, [&](TStream* S) { AObject.SaveToStream(S); });
}
// An int32 count of records of at least AItemSize bytes each that fit in the bytes left of AStream;
// raises EReadError naming AWhat for a negative count or one that runs past the end.
Integer XEnvironmentReadCount(TStream* AStream, Int64 AItemSize, const char* AWhat);
// Reads an allowed content file that exists whole into ADocument: false (nothing read) for an empty,
// refused or missing name; raises EReadError "<name>: not a <AWhat> (line N)" for a file that does
// not parse. Readers that must leave their object as it was on bad input read through it first.
bool XEnvironmentReadDocument(const String& AFileName, TQVRParserEx& ADocument, const char* AWhat);
