// color_tables.cpp - the time-of-day colour tables.
#include "game/environment/color_tables.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/environment/environment_files.h"
#include "game/environment/light_patterns.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// The comma-separated values of a line or colour text, blanks around each trimmed.
std::vector<String> ColorSplit(const String& AText)
{
  std::vector<String> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = AText.find(',', Start);
    Parts.push_back(Trim(std::string_view(AText).substr(Start, Comma == String::npos ? String::npos : Comma - Start)));
    if (Comma == String::npos)
      break;
    Start = Comma + 1;
  }
  // Blank text gives one empty part, which becomes no parts at all, so the size checks of the
  // callers see a line that lacks every value. Empty parts elsewhere stay: "1,,2" gives three
  // parts and "," gives two, so later values keep their positions.
  if (Parts.size() == 1 && Parts[0].empty())
    Parts.clear();
  return Parts;
}

void ColorLogMalformed(const String& AWhere, const String& AText)
{
  DebugErrorLog(Format("colour table %s: '%s' is no number; the value is kept", AWhere.c_str(), AText.c_str()));
}

// Four integers from APart[AFirst..]; false (logged) when one is malformed.
bool ColorFromParts(const std::vector<String>& AParts, size_t AFirst, TXPackedColor& AColor, const String& AWhere)
{
  // The bytes are gathered here first, so AColor is written only once all four have parsed. The
  // caller makes sure that four parts exist from AFirst on.
  Byte B[4];
  for (size_t I = 0; I < 4; ++I) {
    Integer V = 0;
    if (!TryStrToInt(AParts[AFirst + I], V)) {
      ColorLogMalformed(AWhere, AParts[AFirst + I]);
      return false;
    }
    B[I] = Byte(V);
  }
  AColor = XPackColor(B[0], B[1], B[2], B[3]);
  return true;
}

// Value AIndex of a month line as a whole number; EReadError naming the place when it is none.
Integer ColorLineInt(const std::vector<String>& AParts, size_t AIndex, const String& AWhere)
{
  // AIndex must lie within AParts; ReadText checks that before it asks. The message counts values
  // from one, so index 52 is reported as value 53.
  Integer V = 0;
  if (!TryStrToInt(AParts[AIndex], V))
    throw EReadError(Format("%s: value %d, '%s', is no whole number", AWhere.c_str(), Integer(AIndex + 1),
                            AParts[AIndex].c_str()));
  return V;
}

// Value AIndex of a month line as a finite number, ADefault when the line lacks it or it is none.
Single ColorLineFloat(const std::vector<String>& AParts, size_t AIndex, Single ADefault)
{
  Single V = 0;
  // The index test has to come first, as it guards the access behind it. Unlike ColorLineInt this
  // never raises: a missing, malformed or infinite value quietly becomes ADefault.
  return AIndex < AParts.size() && TryStrToFloat(AParts[AIndex], V) && std::isfinite(V) ? V : ADefault;
}

// Same order as ColorKeys and ColorFields. The three are matched by index alone, so a colour added
// or moved in one must be added or moved in the others.
constexpr TXPackedColor ColorDefaults[TXColorTableItem::ColorCount] = {
  XPackColor(49, 126, 206, 255),  XPackColor(255, 255, 255, 255), XPackColor(140, 160, 180, 3),
  XPackColor(128, 128, 128, 255), XPackColor(255, 255, 255, 255), XPackColor(255, 255, 255, 255),
  XPackColor(0, 0, 0, 255),       XPackColor(255, 255, 255, 255), XPackColor(0, 0, 0, 255),
  XPackColor(0, 0, 0, 255),       XPackColor(255, 255, 255, 255), XPackColor(0, 0, 0, 255),
  XPackColor(128, 128, 128, 255), XPackColor(140, 160, 180, 3),   XPackColor(255, 255, 255, 255),
};

// Positions of a month-file line.
constexpr size_t LineFogStart = 52, LineFogDepthFactor = 57, LineFogBack = 58, LineCloudFogBack = 62,
                 LineSpaceHeightScale = 66;

}  // namespace

TVector4f XUnpackColor(TXPackedColor AColor)
{
  // The first component sits in the lowest byte and alpha in the highest. Shifts bind tighter than
  // &, so each byte is moved down before it is masked. The packed value of 255, 0, 0, 128 gives 1,
  // 0, 0 and about 0.502.
  return {Single(AColor & 0xFF) / 255.0f, Single(AColor >> 8 & 0xFF) / 255.0f, Single(AColor >> 16 & 0xFF) / 255.0f,
          Single(AColor >> 24) / 255.0f};
}

TXPackedColor XPackColor(const TVector4f& AColor)
{
  // The clamp works on the wide integer, before the narrowing to a byte: 1.2 gives 306 and is held
  // at 255, where a bare conversion would wrap round to 50.
  const auto B = [](Single V) { return Byte(std::clamp<Int64>(Round(Extended(V) * 255), 0, 255)); };
  return XPackColor(B(AColor.X), B(AColor.Y), B(AColor.Z), B(AColor.W));
}

String TableColorToText(TXPackedColor AColor)
{
  return Format("%u,%u,%u,%u", AColor & 0xFF, AColor >> 8 & 0xFF, AColor >> 16 & 0xFF, AColor >> 24);
}

bool XEnvironmentContentNameAllowed(const String& AFileName)
{
  // The resolved path serves the check alone and is dropped; callers go on with the name they
  // passed in.
  String Native, Error;
  if (TryResolvePath(AFileName, Native, paConfined, &Error))
    return true;
  DebugErrorLog(Format("environment: refused the file name '%s': %s", AFileName.c_str(), Error.c_str()));
  return false;
}

bool XEnvironmentSaveText(const String& AFileName, const std::function<void(TStream*)>& AWrite)
{
  // The name is checked before AWrite runs, so a refused name costs no work.
  if (!XEnvironmentContentNameAllowed(AFileName))
    return false;
  // The text is built completely in memory first. If AWrite raises, ReplaceFileContents is not
  // reached and the existing file stays as it was.
  TMemoryStream Text;
  AWrite(&Text);
  return ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(Text.Memory()), size_t(Text.Size())));
}

bool XEnvironmentLoadText(const String& AFileName, const std::function<bool(TStream*)>& ARead)
{
  // The order of the tests matters: an empty name answers false without a line in the log, and
  // ARead does not run for a refused name.
  return !AFileName.empty() && XEnvironmentContentNameAllowed(AFileName) && ReadFileStream(AFileName, ARead);
}

// Keeps two failures apart: a file that cannot be read answers false, while one that was read but
// does not parse raises EReadError.
bool XEnvironmentReadDocument(const String& AFileName, TQVRParserEx& ADocument, const char* AWhat)
{
  ADocument.Clear();
  bool Parsed = false;
  // Answers true even when parsing failed, so that a false from XEnvironmentLoadText means the
  // file was not read; the parse result travels in Parsed instead.
  const auto Read = [&](TStream* S) {
    Parsed = ADocument.LoadFromStream(S);
    return true;
  };
  if (!XEnvironmentLoadText(AFileName, Read))
    return false;
  // ErrorLine counts from zero, hence the + 1; a negative value means that no line is known, and
  // the message leaves it out.
  if (!Parsed)
    throw EReadError(ADocument.ErrorLine() >= 0 ? Format("%s: not a %s (line %d)", AFileName, AWhat, ADocument.ErrorLine() + 1)
                                                : Format("%s: not a %s", AFileName, AWhat));
  return true;
}

Integer XEnvironmentReadCount(TStream* AStream, Int64 AItemSize, const char* AWhat)
{
  const Integer N = AStream->ReadInteger();
  // Measured after the count itself has been read, so its own bytes are not part of what is left
  // for the items.
  const Int64 Left = AStream->Size() - AStream->Position();
  // The product is taken in 64 bits, so a huge count cannot overflow and slip under the limit.
  // With 50-byte items and 40000 bytes left, a count of 1000 needs 50000 and raises. An item size
  // of 0 counts as 1, which keeps the limit in force; a count of 0 passes.
  if (N < 0 || Int64(N) * std::max<Int64>(AItemSize, 1) > Left)
    throw EReadError(Format("%s: the count %d does not fit in the %d bytes left", AWhat, N, Left));
  return N;
}

// ---- TXColorTableItem

const char* const TXColorTableItem::ColorKeys[ColorCount] = {
  "SkyDomeHorizon", "SkyDomeTop",  "Fog",         "Ambient",     "CloudFogColor", "CloudColor",
  "LSAmbient",      "LSDiffuse",   "LSSpecular",  "MoonAmbient", "MoonDiffuse",   "MoonSpecular",
  "ShadowBlendingDiffuse", "FogBack", "CloudFogBackColor",
};

// The first thirteen fields open a month line and the last two, FogBack and CloudFogBackColor,
// follow the fog numbers. The loops up to 13 in the load, save and text methods rest on this
// order.
std::array<TXPackedColor*, TXColorTableItem::ColorCount> TXColorTableItem::ColorFields()
{
  return {&SkyDomeHorizon, &SkyDomeTop, &Fog,         &Ambient,     &CloudFogColor, &CloudColor,
          &LSAmbient,      &LSDiffuse,  &LSSpecular,  &MoonAmbient, &MoonDiffuse,   &MoonSpecular,
          &ShadowBlendingDiffuse, &FogBack, &CloudFogBackColor};
}

// Clears the name too; TXColorTable::Reset puts it back for its hours and uses another
// FogDepthFactor.
void TXColorTableItem::Reset()
{
  for (Integer I = 0; I < ColorCount; ++I)
    Color(I) = ColorDefaults[I];
  FogStart = 20;
  FogEnd = 50;
  FogMode = 0;
  HFogStart = 20;
  HFogMode = 0;
  FogDepthFactor = 0.8f;
  SpaceHeightScale = 1.0f;
  Name.clear();
}

// Sets everything but Name, which stays as it is. AColors follows the order of ColorKeys.
void TXColorTableItem::SetAll(const TXPackedColor (&AColors)[ColorCount], Word AFogStart, Word AFogEnd, Byte AFogMode,
                              Word AHFogStart, Byte AHFogMode, Single AFogDepthFactor, Single ASpaceHeightScale)
{
  for (Integer I = 0; I < ColorCount; ++I)
    Color(I) = AColors[I];
  FogStart = AFogStart;
  FogEnd = AFogEnd;
  FogMode = AFogMode;
  HFogStart = AHFogStart;
  HFogMode = AHFogMode;
  FogDepthFactor = AFogDepthFactor;
  SpaceHeightScale = ASpaceHeightScale;
}

// Absent keys are treated in two ways: a colour without a key keeps its present value, while an
// absent integer key gives 0 and the two float keys give 0.8 and 1. A null struct changes nothing.
void TXColorTableItem::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  const auto ReadColor = [&](Integer AIndex) {
    const TQVRParserStruct* Key = AStruct->FindKey(ColorKeys[AIndex]);
    if (!Key)
      return;
    const std::vector<String> Parts = ColorSplit(Key->Value());
    // A colour with fewer than four values is passed over without a log line, and values after the
    // fourth are ignored.
    if (Parts.size() >= 4)
      ColorFromParts(Parts, 0, Color(AIndex), Key->KeyPath());
  };
  const auto ReadInt = [&](const char* AKey, Integer ADefault) {
    const TQVRParserStruct* Key = AStruct->FindKey(AKey);
    if (!Key)
      return ADefault;
    Integer V = 0;
    if (TryStrToInt(Trim(Key->Value()), V))
      return V;
    ColorLogMalformed(Key->KeyPath(), Key->Value());
    return ADefault;
  };
  for (Integer I = 0; I < 13; ++I)
    ReadColor(I);
  FogStart = Word(ReadInt("FogStart", 0));
  FogEnd = Word(ReadInt("FogEnd", 0));
  FogMode = Byte(ReadInt("FogMode", 0));
  HFogStart = Word(ReadInt("HFogStart", 0));
  HFogMode = Byte(ReadInt("HFogMode", 0));
  Name = AStruct->GetStringValue("Name", String());
  FogDepthFactor = AStruct->GetFloatValue("FogDepthFactor", 0.8f);
  // Indices 13 and 14 are FogBack and CloudFogBackColor, which the loop above leaves out.
  ReadColor(13);
  ReadColor(14);
  SpaceHeightScale = AStruct->GetFloatValue("SpaceHeightScale", 1.0f);
}

// Writes every key that LoadFromParserStruct reads, whatever its value, so that a reload does not
// fall back to 0 for an integer key that is absent.
void TXColorTableItem::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  AStruct->SetValue("Name", Name);
  for (Integer I = 0; I < 13; ++I)
    AStruct->SetValue(ColorKeys[I], TableColorToText(Color(I)));
  AStruct->SetIntValue("FogStart", FogStart);
  AStruct->SetIntValue("FogEnd", FogEnd);
  AStruct->SetIntValue("FogMode", FogMode);
  AStruct->SetIntValue("HFogStart", HFogStart);
  AStruct->SetIntValue("HFogMode", HFogMode);
  AStruct->SetFloatValue("FogDepthFactor", FogDepthFactor);
  AStruct->SetValue("FogBack", TableColorToText(FogBack));
  AStruct->SetValue("CloudFogBackColor", TableColorToText(CloudFogBackColor));
  AStruct->SetFloatValue("SpaceHeightScale", SpaceHeightScale);
}

String TXColorTableItem::ToText() const
{
  // The line holds 67 values: 13 colours of four take positions 0 to 51, the five integers 52 to
  // 56, FogDepthFactor 57, FogBack 58 to 61, CloudFogBackColor 62 to 65 and SpaceHeightScale 66.
  // The Line constants used by ReadText must agree with this. Name is not part of the line.
  String S;
  for (Integer I = 0; I < 13; ++I)
    S += TableColorToText(Color(I)) + ", ";
  // The floats go through FloatToTextDot because a decimal comma would split one value into two
  // when the line is read again.
  S += Format("%u, %u, %u, %u, %u, %s, ", FogStart, FogEnd, FogMode, HFogStart, HFogMode,
              FloatToTextDot(FogDepthFactor).c_str());
  S += TableColorToText(FogBack) + ", " + TableColorToText(CloudFogBackColor) + ", " + FloatToTextDot(SpaceHeightScale);
  return S;
}

// Accepts short lines and applies whatever is wholly there. A line of 54 values sets the thirteen
// colours, FogStart and FogEnd, keeps the three other integers, and takes the derived or default
// values for the rest. An integer that is present but malformed raises EReadError.
void TXColorTableItem::ReadText(const String& ALine, const String& AWhere)
{
  const std::vector<String> P = ColorSplit(ALine);
  // Why a copy: a line that fails half way leaves the item as it was.
  TXColorTableItem Item = *this;
  const auto Int = [&](size_t AIndex) { return ColorLineInt(P, AIndex, AWhere); };
  // True when the line holds all ACount values from AFirst on. A colour cut off after its third
  // value is therefore skipped rather than read past the end.
  const auto Whole = [&](size_t AFirst, size_t ACount) { return P.size() >= AFirst + ACount; };
  const auto Color = [&](size_t AFirst) {
    return XPackColor(Byte(Int(AFirst)), Byte(Int(AFirst + 1)), Byte(Int(AFirst + 2)), Byte(Int(AFirst + 3)));
  };
  for (Integer I = 0; I < 13; ++I)
    if (Whole(size_t(I) * 4, 4))
      Item.Color(I) = Color(size_t(I) * 4);
  if (Whole(LineFogStart, 1))
    Item.FogStart = Word(Int(LineFogStart));
  if (Whole(LineFogStart + 1, 1))
    Item.FogEnd = Word(Int(LineFogStart + 1));
  if (Whole(LineFogStart + 2, 1))
    Item.FogMode = Byte(Int(LineFogStart + 2));
  if (Whole(LineFogStart + 3, 1))
    Item.HFogStart = Word(Int(LineFogStart + 3));
  if (Whole(LineFogStart + 4, 1))
    Item.HFogMode = Byte(Int(LineFogStart + 4));
  // The floats do not keep their old values: without a usable number in the line they go back to
  // the defaults given here.
  Item.FogDepthFactor = ColorLineFloat(P, LineFogDepthFactor, 0.8f);
  // A line that ends before the back colours takes them from Fog and CloudFogColor. This has to
  // follow the colour loop, so that the copies come from the colours of this line and not from the
  // old ones.
  Item.FogBack = Whole(LineFogBack, 4) ? Color(LineFogBack) : Item.Fog;
  Item.CloudFogBackColor = Whole(LineCloudFogBack, 4) ? Color(LineCloudFogBack) : Item.CloudFogColor;
  Item.SpaceHeightScale = ColorLineFloat(P, LineSpaceHeightScale, 1.0f);
  *this = Item;
}

// ---- TXColorTable

TXColorTable::TXColorTable()
{
  // The items must exist before Reset, which dereferences all of them.
  for (auto& Item : FItems)
    Item = std::make_unique<TXColorTableItem>();
  Reset();
}

TXColorTable::~TXColorTable() = default;

void TXColorTable::Reset()
{
  // The hours keep their names, which the item's own Reset would clear, and start with a
  // FogDepthFactor of 1 instead of 0.8.
  for (auto& Item : FItems) {
    const String Name = Item->Name;
    Item->Reset();
    Item->Name = Name;
    Item->FogDepthFactor = 1.0f;
  }
  FFileName.clear();
}

bool TXColorTable::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (!Stream)
    return false;
  String Text(size_t(Stream->Size()), '\0');
  Stream->Read(Text.data(), Integer(Text.size()));
  // Set before the text is parsed, so a table whose text is refused still carries the file name,
  // and SaveToTextStream of the interface still writes it for that month.
  FFileName = AFileName;
  return LoadFromText(Text, AFileName);
}

// Turns the EReadError of a malformed line into a log entry and false; other exceptions pass
// through to the caller.
bool TXColorTable::LoadFromText(const String& AText, const String& AWhere)
{
  try {
    ReadFromText(AText, AWhere);
    return true;
  } catch (const EReadError& E) {
    DebugErrorLog("colour table refused: " + E.Message());
    return false;
  }
}

// The results are views into AText and are valid only as long as that text lives unchanged.
std::vector<std::string_view> XSplitTextLines(std::string_view AText)
{
  std::vector<std::string_view> Lines;
  size_t Start = 0, I = 0;
  while (I < AText.size()) {
    const char C = AText[I];
    if (C != '\n' && C != '\r') {
      ++I;
      continue;
    }
    Lines.push_back(AText.substr(Start, I - Start));
    const char Next = I + 1 < AText.size() ? AText[I + 1] : '\0';
    // Two different break characters in a row count as one break, in either order, while two equal
    // ones are two breaks: "a\r\nb" gives two lines, "a\n\nb" gives three with an empty one
    // between them.
    I += (Next == '\n' || Next == '\r') && Next != C ? 2 : 1;
    Start = I;
  }
  // Text after the last break is a line of its own, but a break at the very end adds no empty
  // line.
  if (Start < AText.size())
    Lines.push_back(AText.substr(Start));
  return Lines;
}

// Works in two passes: all lines are parsed into copies, and only then are the hours overwritten.
// A malformed fifth line therefore leaves the first four hours untouched as well.
void TXColorTable::ReadFromText(const String& AText, const String& AWhere)
{
  const std::vector<std::string_view> Lines = XSplitTextLines(AText);
  // Lines after the 24th are not read; hours without a line keep what they hold.
  const Integer Read = std::min<Integer>(HourCount, Integer(Lines.size()));
  std::array<TXColorTableItem, HourCount> Items;
  for (Integer Hour = 0; Hour < Read; ++Hour) {
    // Starts from the hour's present values, because ReadText keeps what a short line does not
    // mention. The line index is the hour, so an empty line still takes up its hour.
    Items[size_t(Hour)] = *FItems[size_t(Hour)];
    Items[size_t(Hour)].ReadText(String(Lines[size_t(Hour)]), Format("%s line %d", AWhere.c_str(), Hour + 1));
  }
  for (Integer Hour = 0; Hour < Read; ++Hour)
    *FItems[size_t(Hour)] = Items[size_t(Hour)];
}

// One line per hour in order, since ReadFromText finds the hour by the line's position. The break
// after the last line is not read back as a further one.
String TXColorTable::SaveToText() const
{
  String Text;
  for (const auto& Item : FItems)
    Text += Item->ToText() + "\r\n";
  return Text;
}

bool TXColorTable::SaveToFile(const String& AFileName) const
{
  return XEnvironmentContentNameAllowed(AFileName) && ReplaceFileContents(AFileName, SaveToText());
}

// ---- TXStaticColorTables

TXColorTableItem* TXStaticColorTables::AddTable()
{
  // The collection owns the new table; the caller gets a plain pointer that ends with the table's
  // removal.
  FItems.push_back(std::make_unique<TXColorTableItem>());
  return FItems.back().get();
}

void TXStaticColorTables::DeleteTable(Integer AIndex)
{
  // The tables behind the removed one move down by one, so an index taken earlier may name another
  // table afterwards.
  if (AIndex >= 0 && AIndex < GetCount())
    FItems.erase(FItems.begin() + AIndex);
}

Integer TXStaticColorTables::IndexOfName(const String& AName) const
{
  // Case is ignored, and among tables of the same name the first one wins.
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FItems[size_t(I)]->Name, AName))
      return I;
  return -1;
}

void TXStaticColorTables::ResetTables()
{
  for (auto& Item : FItems)
    Item->Reset();
}

void TXStaticColorTables::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Cleared before the null test, so a null struct empties the list; loading an interface file
  // without a StaticTables key does just that.
  Clear();
  if (!AStruct)
    return;
  for (int I = 0; I < AStruct->Count(); ++I)
    AddTable()->LoadFromParserStruct(AStruct->Items(I));
}

void TXStaticColorTables::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  for (const auto& Item : FItems)
    Item->SaveToParserStruct(AStruct->ForceKey("*"));
}

// ---- TXColorTableInterface

TXColorTableInterface::TXColorTableInterface() : FStaticTables(std::make_unique<TXStaticColorTables>())
{
  for (auto& Month : FMonths)
    Month = std::make_unique<TXColorTable>();
}

TXColorTableInterface::~TXColorTableInterface() = default;

void TXColorTableInterface::Reset()
{
  for (auto& Month : FMonths)
    Month->Reset();
  // The static tables stay in the list at their indices but lose their names, so they can no
  // longer be found by them; the month hours keep theirs.
  FStaticTables->ResetTables();
}

void TXColorTableInterface::SetCurrTableInd(Integer AValue)
{
  // An index outside the list becomes -1, meaning no fixed table. SetCurrTableName relies on this
  // for an unknown name.
  FCurrTableInd = AValue >= 0 && AValue < FStaticTables->GetCount() ? AValue : -1;
}

String TXColorTableInterface::CurrTableName() const
{
  const TXColorTableItem* Item = CurrTable();
  return Item ? Item->Name : String();
}

void TXColorTableInterface::SetCurrTableName(const String& AName)
{
  SetCurrTableInd(FStaticTables->IndexOfName(AName));
}

TXLightPattern* TXColorTableInterface::GetBlendPattern() const
{
  return FLightPatterns ? FLightPatterns->GetBlendToPattern() : nullptr;
}

TXColorTableInterface::TLookup TXColorTableInterface::CalendarLookup(Integer AMonth, Integer AHour,
                                                                      Integer AMinute) const
{
  // Months come in counted from one and the tables are counted from zero. At 14:45 the result is
  // items 14 and 15 with a T of 0.75. At hour 23 item 24 is requested, so GetHourItem has to
  // accept one past the last hour.
  const TXColorTable* Month = GetMonthTable(AMonth - 1);
  return {Month->GetHourItem(AHour), Month->GetHourItem(AHour + 1), Single(AMinute) / 60.0f};
}

TXColorTableInterface::TLookup TXColorTableInterface::BaseLookup() const
{
  // A chosen static table takes precedence over the clock. It fills both ends with T at 0, so the
  // lookups need no special case for it. Without a table or a clock the result is empty, and its
  // null A tells callers to use their fallback values.
  if (const TXColorTableItem* Fixed = CurrTable())
    return {Fixed, Fixed, 0};
  if (!FDateTimeManager)
    return {};
  // The clock decodes its value once for every reader of the same value.
  const TXDateTimeManager& C = *FDateTimeManager;
  return CalendarLookup(C.Month(), C.Hour(), C.Minute());
}

TXColorTableInterface::TLookup TXColorTableInterface::TargetLookup(Single& AFactor) const
{
  const TXLightPattern* P = GetBlendPattern();
  if (!P)
    return {};
  // AFactor is written only when there is a pattern; otherwise the null A of the result tells
  // callers not to use it.
  AFactor = FLightPatterns->BlendToPatternLerp();
  // The pattern's own static table comes first, then the month and time stored in its look, in the
  // same way as BaseLookup chooses for the present.
  if (const TXColorTableItem* Fixed = FStaticTables->GetTable(P->ColorTableIndex))
    return {Fixed, Fixed, 0};
  return CalendarLookup(P->Look.DateTimeMonth, P->Look.DateTimeHour, P->Look.DateTimeMinute);
}

TXColorTableInterface::TResolved TXColorTableInterface::Resolve() const
{
  TResolved R;
  R.Base = BaseLookup();
  R.Target = TargetLookup(R.Factor);
  return R;
}

namespace {

constexpr TVector4f ColorWhite{1, 1, 1, 1}, ColorBlack{0, 0, 0, 1};
constexpr TVector4f ColorGrey{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
constexpr TVector4f ColorFogFallback{140 / 255.0f, 160 / 255.0f, 180 / 255.0f, 3 / 255.0f};

// Per colour field: the item's colour and the value without a clock.
struct TColorFieldInfo
{
  TXPackedColor TXColorTableItem::*Field;
  TVector4f Fallback;
};
// Indexed by TColorField, so the entries must stand in the order of that enumeration.
constexpr TColorFieldInfo ColorFieldInfo[TXColorTableInterface::cfCount] = {
  {&TXColorTableItem::SkyDomeTop, {29 / 255.0f, 126 / 255.0f, 206 / 255.0f, 1}},
  {&TXColorTableItem::SkyDomeHorizon, ColorWhite},
  {&TXColorTableItem::Fog, ColorFogFallback},
  {&TXColorTableItem::FogBack, ColorFogFallback},
  {&TXColorTableItem::Ambient, ColorGrey},
  {&TXColorTableItem::CloudFogColor, ColorWhite},
  {&TXColorTableItem::CloudFogBackColor, ColorWhite},
  {&TXColorTableItem::CloudColor, ColorWhite},
  {&TXColorTableItem::LSAmbient, ColorBlack},
  {&TXColorTableItem::LSDiffuse, ColorWhite},
  {&TXColorTableItem::LSSpecular, ColorBlack},
  {&TXColorTableItem::MoonAmbient, ColorBlack},
  {&TXColorTableItem::MoonDiffuse, ColorGrey},
  {&TXColorTableItem::MoonSpecular, ColorBlack},
  {&TXColorTableItem::ShadowBlendingDiffuse, ColorGrey},
};

TVector4f ColorLookupValue(const TXColorTableInterface::TLookup& AL, TXPackedColor TXColorTableItem::*AField)
{
  const TVector4f A = XUnpackColor(AL.A->*AField);
  // With T at 0, as for a static table or on the full hour, the second item is not needed.
  if (AL.T == 0)
    return A;
  TVector4f Out;
  Vec4Lerp(A, XUnpackColor(AL.B->*AField), Out, AL.T);
  return Out;
}

template <class T> Single NumberLookupValue(const TXColorTableInterface::TLookup& AL, T TXColorTableItem::*AField)
{
  // Converted to Single before blending, so integer fields keep their fractions: 20 and 25 at a T
  // of 0.5 give 22.5.
  const Single A = Single(AL.A->*AField);
  return A + (Single(AL.B->*AField) - A) * AL.T;
}

template <class T> Single NumberOf(const TXColorTableInterface::TResolved& AAt, T TXColorTableItem::*AField, Single AFallback)
{
  // Blends twice: between the two hours first, then from that value towards the pattern by Factor.
  // A base of 20 and a target of 60 at a factor of 0.25 give 30. Without a base, the fallback is
  // the starting point.
  const Single V = AAt.Base.A ? NumberLookupValue(AAt.Base, AField) : AFallback;
  return AAt.Target.A ? V + (NumberLookupValue(AAt.Target, AField) - V) * AAt.Factor : V;
}

}  // namespace

const TVector4f& TXColorTableInterface::LookupColor(TColorMemo& AMemo, const TLookup& AL, TColorField AField) const
{
  TXPackedColor TXColorTableItem::*F = ColorFieldInfo[AField].Field;
  const TXPackedColor A = AL.A->*F, B = AL.B->*F;
  // The memo is keyed by the colour values and not by the items, so an edited or reloaded table is
  // noticed without any explicit reset. The negated equality also recomputes for a T that is not a
  // number.
  if (A != AMemo.A || B != AMemo.B || !(AL.T == AMemo.T))
    AMemo = {A, B, AL.T, ColorLookupValue(AL, F)};
  return AMemo.Value;
}

TVector4f TXColorTableInterface::Color(TColorField AField, const TResolved& AAt, bool ABlend) const
{
  // V may refer into the base memo. The target lookup below uses a memo of its own, so it cannot
  // overwrite V before the blend reads it.
  const TVector4f& V = AAt.Base.A ? LookupColor(FBaseColors[AField], AAt.Base, AField) : ColorFieldInfo[AField].Fallback;
  if (!ABlend || !AAt.Target.A)
    return V;
  TVector4f Out;
  Vec4Lerp(V, LookupColor(FTargetColors[AField], AAt.Target, AField), Out, AAt.Factor);
  return Out;
}

Single TXColorTableInterface::Number(TNumberField AField, const TResolved& AAt) const
{
  // The fallbacks are the values that TXColorTableItem::Reset gives the same fields.
  switch (AField) {
  case nfFogStart: return NumberOf(AAt, &TXColorTableItem::FogStart, 20);
  case nfFogEnd: return NumberOf(AAt, &TXColorTableItem::FogEnd, 50);
  case nfHFogStart: return NumberOf(AAt, &TXColorTableItem::HFogStart, 20);
  case nfFogDepthFactor: return NumberOf(AAt, &TXColorTableItem::FogDepthFactor, 0.8f);
  case nfSpaceHeightScale: return NumberOf(AAt, &TXColorTableItem::SpaceHeightScale, 1.0f);
  }
  return 0;
}

Byte TXColorTableInterface::ModeValue(Byte TXColorTableItem::*AField, const TResolved& AAt) const
{
  Byte V = AAt.Base.A ? AAt.Base.A->*AField : 0;
  // Modes cannot be mixed, so the pattern's mode takes over once the blend is past half; at
  // exactly 0.5 the base mode still holds. Only A is read, so between two hours the earlier one
  // decides.
  if (AAt.Target.A && AAt.Factor > 0.5f)
    V = AAt.Target.A->*AField;
  return V;
}

Byte TXColorTableInterface::FogMode(const TResolved& AAt) const { return ModeValue(&TXColorTableItem::FogMode, AAt); }
Byte TXColorTableInterface::HFogMode(const TResolved& AAt) const { return ModeValue(&TXColorTableItem::HFogMode, AAt); }

// Each of these getters resolves the clock and the pattern anew, so values fetched one by one may
// belong to different moments. Color and Number calls that share one TResolved do not have that
// problem.
TVector4f TXColorTableInterface::GetSkyDomeTopColor() const { return Color(cfSkyDomeTop, Resolve()); }
TVector4f TXColorTableInterface::GetSkyDomeHorizonColor() const { return Color(cfSkyDomeHorizon, Resolve()); }
TVector4f TXColorTableInterface::GetFogColor() const { return Color(cfFog, Resolve()); }
TVector4f TXColorTableInterface::GetFogBackColor() const { return Color(cfFogBack, Resolve()); }
// Leaves the pattern out, so that a caller can work on the plain colour and apply the pattern
// afterwards through BlendToPatternFogColor.
TVector4f TXColorTableInterface::GetFogColorUnblended() const { return Color(cfFog, Resolve(), false); }
TVector4f TXColorTableInterface::GetFogBackColorUnblended() const { return Color(cfFogBack, Resolve(), false); }
TVector4f TXColorTableInterface::GetAmbientColor() const { return Color(cfAmbient, Resolve()); }
TVector4f TXColorTableInterface::GetCloudFogColor() const { return Color(cfCloudFog, Resolve()); }
TVector4f TXColorTableInterface::GetCloudFogBackColor() const { return Color(cfCloudFogBack, Resolve()); }
TVector4f TXColorTableInterface::GetCloudColor() const { return Color(cfCloud, Resolve()); }
TVector4f TXColorTableInterface::GetLSAmbientColor() const { return Color(cfLSAmbient, Resolve()); }
TVector4f TXColorTableInterface::GetLSDiffuseColor() const { return Color(cfLSDiffuse, Resolve()); }
TVector4f TXColorTableInterface::GetLSSpecularColor() const { return Color(cfLSSpecular, Resolve()); }
TVector4f TXColorTableInterface::GetMoonAmbientColor() const { return Color(cfMoonAmbient, Resolve()); }
TVector4f TXColorTableInterface::GetMoonDiffuseColor() const { return Color(cfMoonDiffuse, Resolve()); }
TVector4f TXColorTableInterface::GetMoonSpecularColor() const { return Color(cfMoonSpecular, Resolve()); }
TVector4f TXColorTableInterface::GetShadowBlendingDiffuse() const { return Color(cfShadowBlendingDiffuse, Resolve()); }
Single TXColorTableInterface::GetFogStart() const { return Number(nfFogStart, Resolve()); }
Single TXColorTableInterface::GetFogEnd() const { return Number(nfFogEnd, Resolve()); }
Single TXColorTableInterface::GetHFogStart() const { return Number(nfHFogStart, Resolve()); }
Single TXColorTableInterface::GetFogDepthFactor() const { return Number(nfFogDepthFactor, Resolve()); }
Single TXColorTableInterface::GetSpaceHeightScale() const { return Number(nfSpaceHeightScale, Resolve()); }
Byte TXColorTableInterface::GetFogMode() const { return FogMode(Resolve()); }
Byte TXColorTableInterface::GetHFogMode() const { return HFogMode(Resolve()); }

TVector4f TXColorTableInterface::BlendToPatternFogColor(const TVector4f& AColor) const
{
  Single Factor = 0;
  // Only the target is looked up, since AColor takes the place of the base colour. Without a
  // pattern AColor comes back unchanged.
  const TLookup Target = TargetLookup(Factor);
  if (!Target.A)
    return AColor;
  TVector4f Out;
  Vec4Lerp(AColor, ColorLookupValue(Target, &TXColorTableItem::Fog), Out, Factor);
  return Out;
}

TVector4f TXColorTableInterface::BlendToPatternFogBackColor(const TVector4f& AColor) const
{
  Single Factor = 0;
  const TLookup Target = TargetLookup(Factor);
  if (!Target.A)
    return AColor;
  TVector4f Out;
  Vec4Lerp(AColor, ColorLookupValue(Target, &TXColorTableItem::FogBack), Out, Factor);
  return Out;
}

bool TXColorTableInterface::LoadFromFile(const String& AFileName)
{
  return ReadFileStream(AFileName, [&](TStream* AStream) {
    if (!LoadFromTextStream(AStream))
      return false;
    // Taken over only after a successful load, so a refused document leaves the old name in place.
    FFileName = AFileName;
    return true;
  });
}

bool TXColorTableInterface::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  // S and the structs found below it belong to Document, which must outlive their use.
  const TQVRParserStruct* S = Document.LoadFirstSection(AStream);
  if (!S || !XEnvironmentDocumentPasses(efColorTables, Document, "colour table interface file"))
    return false;
  if (const TQVRParserStruct* Months = S->FindKey("colortable"))
    for (int I = 0; I < Months->Count(); ++I) {
      const TQVRParserStruct* Child = Months->Items(I);
      Integer N = -1;
      // The key is the month counted from zero, so "0" is what CalendarLookup uses for month 1.
      // The digits test turns away signed or otherwise prefixed numbers that TryStrToInt may
      // accept.
      if (TryStrToInt(Child->Name(), N) && N >= 0 && Child->Name().find_first_not_of("0123456789") == String::npos)
        if (XEnvironmentContentNameAllowed(Child->Value()))
          GetMonthTable(N)->LoadFromFile(Child->Value());
    }
  FStaticTables->LoadFromParserStruct(S->FindKey("StaticTables"));
  return true;
}

bool TXColorTableInterface::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveToTextStream(S); });
}

void TXColorTableInterface::SaveToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  TQVRParserStruct* Months = S->ForceKey("colortable");
  // Stores just the file names of the month tables; their colours are written by
  // TXColorTable::SaveToFile. The static tables, in contrast, are stored here in full.
  for (Integer I = 0; I < MonthCount; ++I)
    Months->SetValue(std::to_string(I), FMonths[size_t(I)]->FileName());
  FStaticTables->SaveToParserStruct(S->ForceKey("StaticTables"));
  Document.SaveToStream(AStream);
}
