// environment_files.cpp - the checks of the environment's settings files: one table of keys per
// kind of file, read by one walker.
#include "game/environment/environment_files.h"

#include <cmath>
#include <limits>
#include <span>

#include "game/environment/color_tables.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

enum TEfValue { evBool, evInt, evFloat, evText, evFile, evPackedColor, evChoice, evStruct, evTables };

// The open end of a range: no finite value lies beyond it, so Range lets every value pass on that
// side.
constexpr double EfAny = std::numeric_limits<double>::infinity();

// One key of a file: what its value must be. evInt and evFloat lie in Min .. Max; evFile names a
// file of kind Part (-1: not checked here); evStruct holds the keys Sub; evChoice is one of Names;
// evTables holds a struct per static colour table.
struct TEfKey
{
  const char* Key;
  TEfValue Kind;
  double Min = -EfAny, Max = EfAny;
  int Part = -1;
  std::span<const struct TEfKey> Sub = {};
  std::span<const char* const> Names = {};
};

// Compared without regard to case, and listed in the error text when a value matches none of them.
const char* const EfInvarianceNames[] = {"cimNone", "cimPosition", "cimOrientation"};

// Tables used inside others stand before them, because Sub is a span over the finished array.
constexpr TEfKey EfVector[] = {{"X", evFloat}, {"Y", evFloat}, {"Z", evFloat}, {"W", evFloat}};
constexpr TEfKey EfColor[] = {{"Red", evFloat}, {"Green", evFloat}, {"Blue", evFloat}, {"Alpha", evFloat}};

// For a file key the two zeros only fill the places of Min and Max on the way to Part; Range is
// never called for evFile. Entries without a Part have their name checked against the allowed
// folders, but the file they name is not opened.
constexpr TEfKey EfDescription[] = {
  {"visible", evBool}, {"active", evBool}, {"lensflaretextured", evBool},
  {"lensflaresunrisehour", evInt, 0, 23}, {"lensflaredawnhour", evInt, 0, 23},
  {"moonsunrisehour", evInt, 0, 23}, {"moondawnhour", evInt, 0, 23},
  {"lensflareorbitradius", evFloat}, {"moonorbitradius", evFloat},
  {"datetimemanager.loadfromfile", evFile, 0, 0, efClock},
  {"colortableinterface.loadfromfile", evFile, 0, 0, efColorTables},
  {"skydome.loadfromfile", evFile, 0, 0, efSkyDome},
  {"air.loadfromfile", evFile, 0, 0, efAir},
  {"cloudsblock.loadfromfile", evFile, 0, 0, efCloudsBlock},
  {"moon.loadfromfile", evFile, 0, 0, efMoon},
  {"lensflare.loadfromfile", evFile}, {"lightsourcemanager.loadfromfile", evFile},
  {"particlecubemanager.loadfromfile", evFile},
  {"particlecubemanager.materiallibraryinterface.loadfromfile", evFile},
};

// These ranges describe the file but do not refuse it: EfLoaderRefusesValues answers false for the
// clock, so the walker skips its values. An hour of 25 passes here and is left to the setter.
constexpr TEfKey EfClock[] = {
  {"year", evInt, 1, 9999}, {"month", evInt, 1, 12}, {"day", evInt, 1, 31}, {"hour", evInt, 0, 23},
  {"minute", evInt, 0, 59}, {"second", evInt, 0, 59}, {"speedfactor", evFloat}, {"normalspeedfactor", evFloat},
};

constexpr TEfKey EfStaticTable[] = {
  {"Name", evText},
  {"SkyDomeHorizon", evPackedColor}, {"SkyDomeTop", evPackedColor}, {"Fog", evPackedColor}, {"Ambient", evPackedColor},
  {"CloudFogColor", evPackedColor}, {"CloudColor", evPackedColor}, {"LSAmbient", evPackedColor},
  {"LSDiffuse", evPackedColor}, {"LSSpecular", evPackedColor}, {"MoonAmbient", evPackedColor},
  {"MoonDiffuse", evPackedColor}, {"MoonSpecular", evPackedColor}, {"ShadowBlendingDiffuse", evPackedColor},
  {"FogBack", evPackedColor}, {"CloudFogBackColor", evPackedColor},
  {"FogStart", evInt, 0, 65535}, {"FogEnd", evInt, 0, 65535}, {"HFogStart", evInt, 0, 65535},
  {"FogMode", evInt, 0, 2}, {"HFogMode", evInt, 0, 2}, {"FogDepthFactor", evFloat}, {"SpaceHeightScale", evFloat},
};

// The months are counted from 0 to 11. Each names a file in a format of its own, which
// XCheckEnvironmentFile reads without a key table.
constexpr TEfKey EfMonths[] = {
  {"0", evFile, 0, 0, efColorMonth}, {"1", evFile, 0, 0, efColorMonth}, {"2", evFile, 0, 0, efColorMonth},
  {"3", evFile, 0, 0, efColorMonth}, {"4", evFile, 0, 0, efColorMonth}, {"5", evFile, 0, 0, efColorMonth},
  {"6", evFile, 0, 0, efColorMonth}, {"7", evFile, 0, 0, efColorMonth}, {"8", evFile, 0, 0, efColorMonth},
  {"9", evFile, 0, 0, efColorMonth}, {"10", evFile, 0, 0, efColorMonth}, {"11", evFile, 0, 0, efColorMonth},
};

// StaticTables applies one set of keys to each of its children, so the children may have any names
// and any number.
constexpr TEfKey EfColorTables[] = {
  {"colortable", evStruct, -EfAny, EfAny, -1, EfMonths},
  {"StaticTables", evTables, -EfAny, EfAny, -1, EfStaticTable},
};

constexpr TEfKey EfBand[] = {
  {"startangle", evFloat, -90, 90}, {"stopangle", evFloat, -90, 90},
  {"startcolor", evStruct, -EfAny, EfAny, -1, EfColor}, {"stopcolor", evStruct, -EfAny, EfAny, -1, EfColor},
  // Why a ceiling: the band's geometry grows with slices times stacks every frame.
  {"slices", evInt, 3, 1024}, {"stacks", evInt, 1, 1024},
  {"startangleuv", evFloat}, {"stopangleuv", evFloat},
};

constexpr TEfKey EfSkyDome[] = {
  {"materiallibrary.loadfromfile", evFile}, {"libmaterialname", evText},
  {"visible", evBool}, {"active", evBool},
  {"stars.loadfromfile", evFile, 0, 0, efStars},
  {"upskydomeband", evStruct, -EfAny, EfAny, -1, EfBand}, {"downskydomeband", evStruct, -EfAny, EfAny, -1, EfBand},
  {"ScaleFactor", evStruct, -EfAny, EfAny, -1, EfVector},
  {"FocalLength", evFloat}, {"SceneScaleX", evFloat}, {"SceneScaleY", evFloat},
  {"CamInvarianceMode", evChoice, -EfAny, EfAny, -1, {}, EfInvarianceNames},
};

constexpr TEfKey EfStars[] = {
  {"visible", evBool}, {"active", evBool}, {"twinkle", evBool}, {"radius", evFloat},
  {"maxstarscount", evInt, 0, 2147483647.0}, {"starthour", evInt, 0, 23}, {"endhour", evInt, 0, 23},
};

constexpr TEfKey EfMoon[] = {
  // Why ceilings: the flare draws NumSecs secondaries and builds textures of Size every frame.
  {"size", evInt, 0, 100000}, {"numsecs", evInt, 0, 1000}, {"seed", evInt},
  {"autoztest", evBool}, {"visible", evBool},
};

// As with the clock, EfCheckDocument does not enforce these values. The same holds for the cloud
// layer and the cloud definitions below, of which only the file names are checked.
constexpr TEfKey EfAir[] = {
  {"active", evBool}, {"weather", evInt, 0, 99}, {"weathertarget", evInt, 0, 99},
  {"weatherintervaltarget", evInt, 0, 65535}, {"weatherrandom", evBool},
  {"weatherrandomstart", evInt, 0, 100}, {"weatherrandomend", evInt, 0, 100},
  {"windvector", evStruct, -EfAny, EfAny, -1, EfVector}, {"windvectortarget", evStruct, -EfAny, EfAny, -1, EfVector},
  {"windintervaltarget", evInt, 0, 65535}, {"windrandom", evBool},
};

constexpr TEfKey EfCount[] = {
  {"0", evInt, 0, 65535}, {"1", evInt, 0, 65535}, {"2", evInt, 0, 65535}, {"3", evInt, 0, 65535},
  {"4", evInt, 0, 65535}, {"5", evInt, 0, 65535}, {"6", evInt, 0, 65535}, {"7", evInt, 0, 65535},
  {"8", evInt, 0, 65535}, {"9", evInt, 0, 65535},
};
// A single bound sets Min and leaves Max open.
constexpr TEfKey EfDelta[] = {
  {"0", evFloat, 0}, {"1", evFloat, 0}, {"2", evFloat, 0}, {"3", evFloat, 0}, {"4", evFloat, 0},
  {"5", evFloat, 0}, {"6", evFloat, 0}, {"7", evFloat, 0}, {"8", evFloat, 0}, {"9", evFloat, 0},
};
constexpr TEfKey EfMaterials[] = {{"loadfromfile", evFile}};
// The cloud layer names the file of its cloud definitions inside a block. This is why the walker
// enters blocks even when it checks file names only.
constexpr TEfKey EfDefinitions[] = {{"loadfromfile", evFile, 0, 0, efClouds}};

constexpr TEfKey EfCloudsBlock[] = {
  {"visible", evBool}, {"active", evBool}, {"horizont", evFloat}, {"height", evFloat},
  {"fogdensity", evFloat, 0}, {"speedfactor", evFloat},
  {"materiallibraryinterface", evStruct, -EfAny, EfAny, -1, EfMaterials},
  {"cloudscollection", evStruct, -EfAny, EfAny, -1, EfDefinitions},
  {"cloudscount", evStruct, -EfAny, EfAny, -1, EfCount}, {"deltacreatetime", evStruct, -EfAny, EfAny, -1, EfDelta},
};

constexpr TEfKey EfCloud[] = {
  {"name", evText}, {"libmaterialname", evText},
  {"minheight", evFloat}, {"maxheight", evFloat}, {"minwidth", evFloat}, {"maxwidth", evFloat},
  {"minweather", evInt, 0, 99}, {"maxweather", evInt, 0, 99}, {"minupheight", evFloat}, {"maxupheight", evFloat},
  {"season", evInt, 0, 3}, {"priority", evFloat}, {"billboardfactor", evFloat}, {"alphalerpdistance", evFloat},
  {"speedfactor", evFloat},
};

// Four whole numbers 0..255 joined by commas (blanks around each allowed).
bool EfPackedColor(std::string_view AText)
{
  size_t Start = 0;
  for (Integer I = 0; I < 4; ++I) {
    // The first three numbers must be followed by a comma and the fourth must not. "1,2,3" fails
    // at the third number, where no comma is found, and "1,2,3,4,5" fails at the fourth, where one
    // still is; "255, 128,0,255" passes because each piece is trimmed.
    const size_t Comma = AText.find(',', Start);
    if ((Comma == std::string_view::npos) != (I == 3))
      return false;
    Integer Channel = 0;
    if (!TryStrToInt(Trim(AText.substr(Start, Comma == std::string_view::npos ? std::string_view::npos : Comma - Start)), Channel) ||
        Channel < 0 || Channel > 255)
      return false;
    Start = Comma + 1;
  }
  return true;
}

std::span<const TEfKey> EfKeysOf(TXEnvironmentFile AKind)
{
  switch (AKind) {
  case efDescription: return EfDescription;
  case efClock: return EfClock;
  case efColorTables: return EfColorTables;
  case efSkyDome: return EfSkyDome;
  case efStars: return EfStars;
  case efMoon: return EfMoon;
  case efAir: return EfAir;
  case efCloudsBlock: return EfCloudsBlock;
  case efClouds: return EfCloud;
  // A month's file is no property tree, so it has no keys and the empty span is returned.
  case efColorMonth: break;
  }
  return {};
}

// The kinds whose loaders refuse a file that fails the check; the others (the clock, the air, the
// cloud layer and the cloud definitions) take every key through their setters, which keep a value in
// its range, so a value of theirs is no reason to refuse the file.
bool EfLoaderRefusesValues(TXEnvironmentFile AKind)
{
  return AKind == efDescription || AKind == efColorTables || AKind == efSkyDome || AKind == efStars || AKind == efMoon;
}

// Walks a parsed document along a key table and raises EReadError at the first entry that does not
// fit, so a caller learns of one problem at a time. It changes nothing in the document; its state
// is the name used in messages and the two switches.
class TEfWalker
{
public:
  // AValues: the values are checked too, not only the file names.
  TEfWalker(const String& AWhere, bool AParts, bool AValues) : FWhere(AWhere), FParts(AParts), FValues(AValues) {}

  // The search goes from the table to the document: a key the file lacks is no error, and a key
  // the table does not know is passed over.
  void Keys(const TQVRParserStruct& AStruct, std::span<const TEfKey> AKeys) const
  {
    for (const TEfKey& K : AKeys)
      if (const TQVRParserStruct* Node = AStruct.FindKey(K.Key))
        Value(*Node, K);
  }

private:
  [[noreturn]] void Fail(const TQVRParserStruct& ANode, const TEfKey& AKey, const String& AWhat) const
  {
    const TQVRParserStruct* Lined = &ANode;
    while (Lined->Line() == 0 && Lined->Parent())
      Lined = Lined->Parent();
    throw EReadError(Format("%s line %d: %s %s", FWhere.c_str(), Lined->Line(), AKey.Key, AWhat.c_str()));
  }

  String Quoted(const TQVRParserStruct& ANode) const { return "'" + ANode.Value() + "'"; }

  void Range(const TQVRParserStruct& ANode, const TEfKey& AKey, double AValue) const
  {
    // Both bounds belong to the range. A not-a-number would slip through these comparisons, which
    // is why evFloat tests for a finite value before it calls this.
    if (AValue < AKey.Min || AValue > AKey.Max) {
      const String Min = std::isinf(AKey.Min) ? String() : FloatToTextDot(AKey.Min);
      const String Max = std::isinf(AKey.Max) ? String() : FloatToTextDot(AKey.Max);
      Fail(ANode, AKey, Format("= %s lies outside %s..%s", ANode.Value().c_str(), Min.c_str(), Max.c_str()));
    }
  }

  void Value(const TQVRParserStruct& ANode, const TEfKey& AKey) const
  {
    // Blocks are entered before FValues is looked at, since they may hold file names that must be
    // checked in either case.
    if (AKey.Kind == evStruct || AKey.Kind == evTables) {
      if (AKey.Kind == evStruct)
        Keys(ANode, AKey.Sub);
      else
        for (int I = 0; I < ANode.Count(); ++I)
          Keys(*ANode.Items(I), AKey.Sub);
      return;
    }
    if (!FValues && AKey.Kind != evFile)
      return;
    if (!ANode.HasValue()) {
      // With values unchecked, a block in place of a file name is ignored; otherwise it is an
      // error.
      if (!FValues)
        return;
      Fail(ANode, AKey, "holds a block where a value belongs");
    }
    const String Text = Trim(ANode.Value());
    switch (AKey.Kind) {
    case evBool: {
      bool B = false;
      if (!TQVRDC_Boolean::TextToValue(Text, B))
        Fail(ANode, AKey, "= " + Quoted(ANode) + " is neither True nor False");
      break;
    }
    case evInt: {
      Integer V = 0;
      if (!TQVRDC_Integer::TextToValue(Text, V))
        Fail(ANode, AKey, "= " + Quoted(ANode) + " is no whole number");
      Range(ANode, AKey, V);
      break;
    }
    case evFloat: {
      Extended V = 0;
      // Floats are read as singles: a number past their range would read as an infinity.
      if (!TryTextToFloat(Text, V) || !std::isfinite(Single(V)))
        Fail(ANode, AKey, "= " + Quoted(ANode) + " is no number");
      Range(ANode, AKey, double(V));
      break;
    }
    case evPackedColor:
      if (!EfPackedColor(Text))
        Fail(ANode, AKey, "= " + Quoted(ANode) + " is no colour R,G,B,A of 0..255 each");
      break;
    case evChoice: {
      bool Known = false;
      for (const char* Name : AKey.Names)
        Known = Known || SameText(Text, Name);
      if (!Known) {
        String List;
        for (const char* Name : AKey.Names)
          List += (List.empty() ? "" : ", ") + String(Name);
        Fail(ANode, AKey, "= " + Quoted(ANode) + " is none of " + List);
      }
      break;
    }
    case evFile:
      // An empty name means that no file is wanted and passes. The folder check applies even when
      // the parts themselves are not followed.
      if (!Text.empty()) {
        if (!XEnvironmentContentNameAllowed(Text))
          Fail(ANode, AKey, "names " + Text + ", outside the folders the environment's files may lie in");
        // The named file is checked by the same rules, and its errors carry its own name and line.
        // The recursion ends because the tables only lead downwards: from the description to the
        // sky dome to the stars, for instance, and no kind leads back to one above it.
        if (FParts && AKey.Part >= 0)
          XCheckEnvironmentFile(TXEnvironmentFile(AKey.Part), Text, true);
      }
      break;
    case evText:
    case evStruct:
    case evTables:
      break;
    }
  }

  String FWhere;
  bool FParts;
  bool FValues;
};

void EfCheckDocument(TXEnvironmentFile AKind, const TQVRParserEx& ADocument, const String& AWhere, bool AParts)
{
  // Tested first, because the loop below asks for section 0 without looking.
  if (ADocument.Count() == 0)
    throw EReadError(AWhere + ": holds no section");
  const TEfWalker Walker(AWhere, AParts, EfLoaderRefusesValues(AKind));
  // The cloud definitions are a section each; the other files read their first section.
  const int Sections = AKind == efClouds ? ADocument.Count() : 1;
  for (int I = 0; I < Sections; ++I)
    Walker.Keys(*ADocument.Section(I), EfKeysOf(AKind));
}

}  // namespace

// For a document that is already parsed. The folders of the file names in it are checked, but the
// files are not opened.
void XCheckEnvironmentDocument(TXEnvironmentFile AKind, const TQVRParserEx& ADocument, const String& AWhere)
{
  EfCheckDocument(AKind, ADocument, AWhere, false);
}

// The form for loaders that answer with a bool: the reason goes to the log and the caller gets
// false. Only EReadError is turned into an answer; any other exception passes through. AWhat
// stands in the message where a file name would.
bool XEnvironmentDocumentPasses(TXEnvironmentFile AKind, const TQVRParserEx& ADocument, const char* AWhat)
{
  try {
    XCheckEnvironmentDocument(AKind, ADocument, AWhat);
    return true;
  } catch (const EReadError& E) {
    DebugErrorLog("refused: " + E.Message());
    return false;
  }
}

void XCheckEnvironmentFile(TXEnvironmentFile AKind, const String& AFileName, bool AParts)
{
  // An empty name or a file that does not exist is accepted without a word; only a file that is
  // there can be refused.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  if (!XEnvironmentContentNameAllowed(AFileName))
    throw EReadError(AFileName + ": lies outside the folders the environment's files may lie in");
  // The whole file is read into memory first, because its kind and its first bytes decide which
  // reader gets it.
  String Raw;
  ReadFileStream(AFileName, [&](TStream* S) {
    Raw.resize(size_t(S->Size()));
    S->Read(Raw.data(), Integer(Raw.size()));
    return true;
  });
  if (AKind == efColorMonth) {
    // The table is thrown away after reading. Whatever ReadFromText raises goes on to the caller,
    // with AFileName for its messages.
    TXColorTable Month;
    Month.ReadFromText(Raw, AFileName);
    return;
  }
  TQVRParserEx Document;
  bool Read = false;
  static const char BinaryMagic[] = {0x14, 0x15, 0x16, 0x17};
  // The first four bytes tell the two forms of a property tree apart. A file shorter than that is
  // taken as text.
  if (Raw.size() >= 4 && Raw.compare(0, 4, BinaryMagic, 4) == 0) {
    TStringStream Stream(Raw);
    Read = Document.LoadFromStream(&Stream);
  } else {
    // One end for every line, so that the line numbers count lines ended by LF CR too.
    String Text;
    for (const std::string_view Line : XSplitTextLines(Raw))
      (Text += Line) += '\n';
    Read = Document.LoadFromText(Text);
  }
  if (!Read)
    throw EReadError(Document.ErrorLine() >= 0
                       ? Format("%s line %d: not a property-tree document", AFileName.c_str(), Document.ErrorLine() + 1)
                       : AFileName + ": not a property-tree document");
  EfCheckDocument(AKind, Document, AFileName, AParts);
}
