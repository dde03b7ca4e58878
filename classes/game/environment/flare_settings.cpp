// flare_settings.cpp - the environment's sun and moon flare settings: the lens flare file (both sun
// flares), the moon file and their records inside the environment record of maps.
#include <array>

#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/environment/environment_files.h"
#include "game/environment/light_patterns.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// Moves flare settings between the live flare objects and two stored forms: text sections with
// named keys and binary map records with a fixed order. The tables here pair keys with pictures or
// members, and reader and writer walk the same table, so the two directions stay in step. Text
// loads pass from file to stream to section and put defaults where scalar keys are absent. Records
// carry no keys, so a reader must take values in exactly its writer's order. Blending overwrites
// the live sun flares from stored pattern data, found by the file name that a successful file load
// remembers.
const char* const FlareElementKeys[] = {"feGlow", "feRing", "feStreaks", "feRays", "feSecondaries"};
// The order here must match the switch in FlareGradient: index 3, for example, is "raysgradient"
// and has to reach RaysGradient().
const char* const FlareGradientKeys[] = {"glowgradient", "ringgradient", "streaksgradient", "raysgradient",
                                         "secondariesgradient"};

// Ties a picture's key to its slot in the flare. The read and write helpers take a list of these,
// so the sun flare and the moon share them with different lists.
struct TFlareImageKey { const char* Key; TQVRTextureLensFlare::TImage Image; };
const TFlareImageKey FlareImageKeys[] = {
  {"imgglow", TQVRTextureLensFlare::imGlow},       {"imgglowsec", TQVRTextureLensFlare::imGlowSec},
  {"imgrays", TQVRTextureLensFlare::imRays},       {"imgsecondaries", TQVRTextureLensFlare::imSecondaries},
  // Why the ring: the window edits its picture, which a file without it would lose.
  {"imgring", TQVRTextureLensFlare::imRing},
  {"imgsec0", TQVRTextureLensFlare::imSec0},       {"imgsec1", TQVRTextureLensFlare::imSec1},
  {"imgsec2", TQVRTextureLensFlare::imSec2},       {"imgsec3", TQVRTextureLensFlare::imSec3},
  {"imgsec4", TQVRTextureLensFlare::imSec4},       {"imgsec5", TQVRTextureLensFlare::imSec5},
};
// The moon's shorter list: a moon file neither loads nor saves the other picture slots.
const TFlareImageKey MoonImageKeys[] = {
  {"imgglow", TQVRTextureLensFlare::imGlow}, {"imgrays", TQVRTextureLensFlare::imRays},
  {"imgsecondaries", TQVRTextureLensFlare::imSecondaries}};

// The scales and multipliers of the textured flare, in file and record order.
struct TFlarePlacementKey { const char* Key; Single TQVRTextureLensFlare::TPlacement::*Field; Single Default; };
using TFlarePlacement = TQVRTextureLensFlare::TPlacement;
// The order of the rows is also the byte order in the map record, because ReadLensFlareFromStream
// and WriteLensFlareToStream walk this table. Adding, removing or moving a row changes the
// record's layout; the twelve Singles take 48 bytes there. The defaults serve text files only.
const TFlarePlacementKey FlarePlacementKeys[] = {
  {"GlowScaleX", &TFlarePlacement::GlowScaleX, 1},       {"GlowScaleY", &TFlarePlacement::GlowScaleY, 1},
  {"GlowSecScaleX", &TFlarePlacement::GlowSecScaleX, 1}, {"GlowSecScaleY", &TFlarePlacement::GlowSecScaleY, 1},
  {"RaysScaleX", &TFlarePlacement::RaysScaleX, 1},       {"RaysScaleY", &TFlarePlacement::RaysScaleY, 1},
  {"RingScaleX", &TFlarePlacement::RingScaleX, 1},       {"RingScaleY", &TFlarePlacement::RingScaleY, 1},
  {"RingMulX", &TFlarePlacement::RingMulX, 1.1f},        {"RingMulY", &TFlarePlacement::RingMulY, 1.1f},
  {"SecondariesScaleX", &TFlarePlacement::SecondariesScaleX, 1},
  {"SecondariesScaleY", &TFlarePlacement::SecondariesScaleY, 1},
};
// Indexed by secondary and used for both MulX and MulY, so a file without Sec2MulX gives secondary
// 2 a MulX of 1.25.
const Single FlareSecMulDefaults[6] = {1.15f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f};

// The four values of secondary AIndex in file and record order: ScaleX, ScaleY, MulX, MulY.
std::array<Single*, 4> FlareSecondary(TFlarePlacement& AP, size_t AIndex)
{
  // Pointers into AP itself, so the caller can read or write through them while AP lives. AIndex
  // must be 0 to 5. The record loops follow this order too, so swapping entries here changes the
  // map format.
  return {&AP.SecScaleX[AIndex], &AP.SecScaleY[AIndex], &AP.SecMulX[AIndex], &AP.SecMulY[AIndex]};
}

// Maps the index of FlareGradientKeys to the flare's gradient, for text and record alike. Index 4
// falls to the default branch. The flare is const but the gradient returned is not, which lets
// loaders fill it and savers use the same function.
TQVRFlareGradient* FlareGradient(const TQVRLensFlare& AFlare, int AIndex)
{
  switch (AIndex) {
  case 0: return AFlare.GlowGradient();
  case 1: return AFlare.RingGradient();
  case 2: return AFlare.StreaksGradient();
  case 3: return AFlare.RaysGradient();
  default: return AFlare.SecondariesGradient();
  }
}

// A picture whose key is missing from the section keeps what it held, unlike the scalar settings,
// which fall back to defaults.
void FlareReadImages(TQVRTextureLensFlare& AFlare, const TQVRParserStruct* S, std::span<const TFlareImageKey> AKeys)
{
  for (const TFlareImageKey& K : AKeys)
    if (TQVRParserStruct* Node = S->FindKey(K.Key))
      AFlare.Image(K.Image)->LoadFromParserStruct(Node);
}

// Writes a node for each key in the list, so FlareReadImages finds them all when the saved file is
// loaded again.
void FlareWriteImages(const TQVRTextureLensFlare& AFlare, TQVRParserStruct* S, std::span<const TFlareImageKey> AKeys)
{
  for (const TFlareImageKey& K : AKeys)
    AFlare.Image(K.Image)->SaveToParserStruct(S->ForceKey(K.Key));
}

}  // namespace

bool TXEnvironment::LoadLensFlareFromFile(const String& AFileName)
{
  return XEnvironmentLoadText(AFileName, [&](TStream* S) {
    if (!LoadLensFlareFromTextStream(S))
      return false;
    // Remembered only after the load succeeded, since BlendLensFlare uses this name to find the
    // data it blends from. Loading through the stream form alone leaves the name as it was.
    FLensFlareFileName = AFileName;
    return true;
  });
}

bool TXEnvironment::LoadLensFlareFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  // A null stream and a text without a section end the same way: false, with the flares untouched.
  const TQVRParserStruct* S = AStream ? Document.LoadFirstSection(AStream) : nullptr;
  if (!S)
    return false;
  LoadLensFlareFromSection(*S);
  return true;
}

// Unlike LoadLensFlareFromFile, this raises EReadError when the document was read but has no
// section; it returns false when XEnvironmentReadDocument does. The section is tested before
// anything is applied, so in both cases the flares and the remembered name stay as they were.
bool TXEnvironment::ReadLensFlareFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!XEnvironmentReadDocument(AFileName, Document, "lens flare file"))
    return false;
  if (!Document.Section(0))
    throw EReadError(AFileName + ": not a lens flare file (no section)");
  LoadLensFlareFromSection(*Document.Section(0));
  FLensFlareFileName = AFileName;
  return true;
}

// Fills both sun flares from one section: plain keys for AFlare, mostly "textured" keys, pictures
// and placement for ATextured. The scalars are set whether or not their key exists, so values from
// an earlier file do not linger; gradients and pictures without a key do keep their earlier state.
void XLoadLensFlareSection(const TQVRParserStruct& ASection, TQVRLensFlare& AFlare, TQVRTextureLensFlare& ATextured)
{
  const TQVRParserStruct* S = &ASection;
  TQVRLensFlare& P = AFlare;
  P.SetSize(S->GetIntValue("size", 50));
  P.SetSeed(S->GetIntValue("seed", 50));
  P.SetSqueeze(S->GetFloatValue("squeeze", 1));
  P.SetNumStreaks(S->GetIntValue("numstreaks", 4));
  P.SetStreakWidth(S->GetFloatValue("streakwidth", 1));
  P.SetStreakAngle(S->GetFloatValue("streakangle", 0));
  P.SetNumSecs(S->GetIntValue("numsecs", 4));
  P.SetResolution(S->GetIntValue("resolution", 640));
  P.SetAutoZTest(S->GetBoolValue("autoztest", true));
  P.SetFlareIsNotOccluded(S->GetBoolValue("flareisnotoccluded", true));
  TFlareElements Elements = 0;
  if (const TQVRParserStruct* E = S->FindKey("flareelement"))
    for (Byte I = 0; I < 5; ++I)
      if (E->GetBoolValue(FlareElementKeys[I], false))
        Elements |= TFlareElements(1u << I);
  P.SetElements(Elements);
  P.Dynamic = S->GetBoolValue("dynamic", true);
  P.SetVisible(S->GetBoolValue("visible", true));
  for (int I = 0; I < 5; ++I)
    if (const TQVRParserStruct* G = S->FindKey(FlareGradientKeys[I]))
      FlareGradient(P, I)->LoadFromParserStruct(G);

  TQVRTextureLensFlare& T = ATextured;
  T.SetSize(S->GetIntValue("texturedsize", 50));
  T.SetSeed(S->GetIntValue("texturedseed", 50));
  T.SetNumSecs(S->GetIntValue("texturednumsecs", 4));
  T.SetAutoZTest(S->GetBoolValue("texturedautoztest", true));
  T.SetVisible(S->GetBoolValue("texturedvisible", true));
  FlareReadImages(T, S, FlareImageKeys);
  for (const TFlarePlacementKey& K : FlarePlacementKeys)
    T.Placement.*K.Field = S->GetFloatValue(K.Key, K.Default);
  for (size_t I = 0; I < 6; ++I) {
    const std::array<Single*, 4> V = FlareSecondary(T.Placement, I);
    // Builds keys such as "Sec0ScaleX" and "Sec5MulY"; the save must build them the same way.
    const String Base = "Sec" + std::to_string(I);
    *V[0] = S->GetFloatValue(Base + "ScaleX", 1);
    *V[1] = S->GetFloatValue(Base + "ScaleY", 1);
    *V[2] = S->GetFloatValue(Base + "MulX", FlareSecMulDefaults[I]);
    *V[3] = S->GetFloatValue(Base + "MulY", FlareSecMulDefaults[I]);
  }
  T.InterpTime = S->GetIntValue("InterpolationTime", 300);
  // The offsets are read apart from FlarePlacementKeys because that table also lays out the map
  // record, which does not hold them.
  T.Placement.OffsetX = S->GetFloatValue("OffsetX", 0);
  T.Placement.OffsetY = S->GetFloatValue("OffsetY", 0);
  // Must come after the "visible" and "texturedvisible" reads above, because it overrides both:
  // exactly one of the two flares ends up visible, the textured one when the key is absent.
  const bool Textured = S->GetBoolValue("lensflaretextured", true);
  T.SetVisible(Textured);
  P.SetVisible(!Textured);
}

void TXEnvironment::LoadLensFlareFromSection(const TQVRParserStruct& ASection)
{
  XLoadLensFlareSection(ASection, *FLensFlare, *FTexturedLensFlare);
}

// Sets both live flares to a mix of the current file's data and the target pattern's. Both ends
// come from the stored list, not from the live values, so repeated calls during one blend do not
// build on each other's results. ASwitchImages concerns the textured flare alone.
void TXEnvironment::BlendLensFlare(bool ASwitchImages)
{
  const TXLightPatterns* Patterns = FLightPatterns;
  // Without patterns or outside a blend the live flares keep their values.
  if (!Patterns || !Patterns->IsBlending())
    return;
  const TXLightPattern* Target = Patterns->GetBlendToPattern();
  const TXLensFlareData* From = Patterns->LensFlareDataList()->FindByFileName(FLensFlareFileName);
  const TXLensFlareData* To = Target ? Patterns->LensFlareDataList()->FindByFileName(Target->LensFlareFile) : nullptr;
  // Either end may be missing, for instance when there is no target pattern or a file name is not
  // in the list. Both must also be complete, or nothing is blended at all, so the two flares never
  // go out of step.
  if (!From || !To || !From->Complete() || !To->Complete())
    return;
  const Single T = Patterns->BlendToPatternLerp();
  FLensFlare->BlendBetween(*From->LensFlare(), *To->LensFlare(), T);
  FTexturedLensFlare->BlendBetween(*From->TexturedLensFlare(), *To->TexturedLensFlare(), ASwitchImages, T);
}

bool TXEnvironment::SaveLensFlareToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveLensFlareToTextStream(S); });
}

// Writes the keys XLoadLensFlareSection reads; a key added to one belongs in the other, or the
// setting returns to its default on the next load.
void TXEnvironment::SaveLensFlareToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  const TQVRLensFlare& P = *FLensFlare;
  S->SetIntValue("size", P.Size());
  S->SetIntValue("seed", P.Seed());
  S->SetFloatValue("squeeze", P.Squeeze());
  S->SetIntValue("numstreaks", P.NumStreaks());
  S->SetFloatValue("streakwidth", P.StreakWidth());
  S->SetFloatValue("streakangle", P.StreakAngle());
  S->SetIntValue("numsecs", P.NumSecs());
  S->SetIntValue("resolution", P.Resolution());
  S->SetBoolValue("autoztest", P.AutoZTest());
  S->SetBoolValue("flareisnotoccluded", P.FlareIsNotOccluded());
  // All five elements are written, true or false. The loader treats an absent element as off, so
  // the file states the whole set.
  TQVRParserStruct* E = S->ForceKey("flareelement");
  for (Byte I = 0; I < 5; ++I)
    E->SetBoolValue(FlareElementKeys[I], HasFlareElement(P.Elements(), TFlareElement(I)));
  S->SetBoolValue("dynamic", P.Dynamic);
  S->SetBoolValue("visible", P.Visible());
  for (int I = 0; I < 5; ++I)
    FlareGradient(P, I)->SaveToParserStruct(S->ForceKey(FlareGradientKeys[I]));
  const TQVRTextureLensFlare& T = *FTexturedLensFlare;
  S->SetIntValue("texturedsize", T.Size());
  S->SetIntValue("texturedseed", T.Seed());
  S->SetIntValue("texturednumsecs", T.NumSecs());
  S->SetBoolValue("texturedautoztest", T.AutoZTest());
  S->SetBoolValue("texturedvisible", T.Visible());
  FlareWriteImages(T, S, FlareImageKeys);
  // A copy, because FlareSecondary takes a changeable placement while the flare is const here.
  TFlarePlacement Placement = T.Placement;
  for (const TFlarePlacementKey& K : FlarePlacementKeys)
    S->SetFloatValue(K.Key, Placement.*K.Field);
  for (size_t I = 0; I < 6; ++I) {
    const std::array<Single*, 4> V = FlareSecondary(Placement, I);
    const String Base = "Sec" + std::to_string(I);
    S->SetFloatValue(Base + "ScaleX", *V[0]);
    S->SetFloatValue(Base + "ScaleY", *V[1]);
    S->SetFloatValue(Base + "MulX", *V[2]);
    S->SetFloatValue(Base + "MulY", *V[3]);
  }
  S->SetBoolValue("lensflaretextured", LensFlareTextured());
  S->SetIntValue("InterpolationTime", T.InterpTime);
  S->SetFloatValue("OffsetX", Placement.OffsetX);
  S->SetFloatValue("OffsetY", Placement.OffsetY);
  // The document is built in full first and goes to the stream in this one call.
  Document.SaveToStream(AStream);
}

bool TXEnvironment::LoadMoonFromFile(const String& AFileName)
{
  return XEnvironmentLoadText(AFileName, [&](TStream* S) {
    if (!LoadMoonFromTextStream(S))
      return false;
    // As with the lens flare, a file that was refused does not replace the remembered name.
    FMoonFileName = AFileName;
    return true;
  });
}

bool TXEnvironment::LoadMoonFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = AStream ? Document.LoadFirstSection(AStream) : nullptr;
  // The check has to run before the first setter: a moon file with one bad value is then refused
  // whole and the moon keeps its state. It logs its own message, so the caller just gets false.
  if (!S || !XEnvironmentDocumentPasses(efMoon, Document, "moon file"))
    return false;
  // From here the values have passed the check, and the defaults stand in for absent keys. Note
  // that numsecs defaults to 50 here, but to 4 for the sun flares.
  FMoon->SetSize(S->GetIntValue("size", 50));
  FMoon->SetNumSecs(S->GetIntValue("numsecs", 50));
  FMoon->SetSeed(S->GetIntValue("seed", 50));
  FMoon->SetAutoZTest(S->GetBoolValue("autoztest", true));
  FMoon->SetVisible(S->GetBoolValue("visible", true));
  FlareReadImages(*FMoon, S, MoonImageKeys);
  return true;
}

bool TXEnvironment::SaveMoonToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveMoonToTextStream(S); });
}

// Writes the same five scalars and three pictures that LoadMoonFromTextStream reads. The order
// differs from the map record's, which is harmless because text is found by key.
void TXEnvironment::SaveMoonToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetIntValue("size", FMoon->Size());
  S->SetIntValue("numsecs", FMoon->NumSecs());
  S->SetIntValue("seed", FMoon->Seed());
  S->SetBoolValue("autoztest", FMoon->AutoZTest());
  S->SetBoolValue("visible", FMoon->Visible());
  FlareWriteImages(*FMoon, S, MoonImageKeys);
  Document.SaveToStream(AStream);
}

// Reads the fixed record of WriteLensFlareToStream. Pictures, streak angle and offsets are not
// part of it and keep their current values.
void TXEnvironment::ReadLensFlareFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // Why the whole record first: a short one changes nothing.
  Byte Bytes[LensFlareRecordSize];
  AStream->ReadBuffer(Bytes, LensFlareRecordSize);
  // The checked bytes are replayed through a memory stream, so the typed reads below cannot run
  // into whatever follows the record in the map. With 4-byte Integers and Singles they take 360
  // bytes: 37 for the plain flare's scalars, 160 for the gradients and 163 for the textured flare.
  // LensFlareRecordSize has to cover that sum.
  TMemoryStream R;
  R.WriteBuffer(Bytes, LensFlareRecordSize);
  R.SetPosition(0);
  TQVRLensFlare& P = *FLensFlare;
  P.SetSize(R.ReadInteger());
  P.SetSeed(R.ReadInteger());
  P.SetSqueeze(R.ReadSingle());
  P.SetNumStreaks(R.ReadInteger());
  P.SetStreakWidth(R.ReadSingle());
  P.SetNumSecs(R.ReadInteger());
  P.SetResolution(R.ReadInteger());
  P.SetAutoZTest(R.ReadByte() != 0);
  P.SetFlareIsNotOccluded(R.ReadByte() != 0);
  TFlareElements Elements = P.Elements();
  for (Byte I = 0; I < 5; ++I)
    if (R.ReadByte() != 0)
      Elements |= TFlareElements(1u << I);
  P.SetElements(Elements);
  P.Dynamic = R.ReadByte() != 0;
  P.SetVisible(R.ReadByte() != 0);
  // Five gradients with two colours of four Singles each, 40 values in all; from colour before to
  // colour, X to W, as the writer puts them.
  for (int I = 0; I < 5; ++I) {
    TQVRFlareGradient* G = FlareGradient(P, I);
    for (TQVRColor* C : {G->FromColor(), G->ToColor()}) {
      TVector4f V;
      V.X = R.ReadSingle();
      V.Y = R.ReadSingle();
      V.Z = R.ReadSingle();
      V.W = R.ReadSingle();
      C->SetColor(V);
    }
  }
  TQVRTextureLensFlare& T = *FTexturedLensFlare;
  T.SetSize(R.ReadInteger());
  T.SetSeed(R.ReadInteger());
  T.SetNumSecs(R.ReadInteger());
  T.SetAutoZTest(R.ReadByte() != 0);
  T.SetVisible(R.ReadByte() != 0);
  for (const TFlarePlacementKey& K : FlarePlacementKeys)
    T.Placement.*K.Field = R.ReadSingle();
  // No names here: the four values of secondary 0 come first, then those of secondary 1, in
  // FlareSecondary's order, 96 bytes together.
  for (size_t I = 0; I < 6; ++I)
    for (Single* V : FlareSecondary(T.Placement, I))
      *V = R.ReadSingle();
  SetLensFlareTextured(R.ReadByte() != 0);
  T.InterpTime = R.ReadInteger();
}

// Any change to the order, type or number of these writes must be made in ReadLensFlareFromStream
// and in LensFlareRecordSize as well, and maps already saved keep the old layout.
void TXEnvironment::WriteLensFlareToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TQVRLensFlare& P = *FLensFlare;
  AStream->WriteInteger(P.Size());
  AStream->WriteInteger(P.Seed());
  AStream->WriteSingle(P.Squeeze());
  AStream->WriteInteger(P.NumStreaks());
  AStream->WriteSingle(P.StreakWidth());
  AStream->WriteInteger(P.NumSecs());
  AStream->WriteInteger(P.Resolution());
  AStream->WriteByte(P.AutoZTest() ? 1 : 0);
  AStream->WriteByte(P.FlareIsNotOccluded() ? 1 : 0);
  // One byte per element in bit order, where the flare itself holds them as a single set.
  for (Byte I = 0; I < 5; ++I)
    AStream->WriteByte(HasFlareElement(P.Elements(), TFlareElement(I)) ? 1 : 0);
  AStream->WriteByte(P.Dynamic ? 1 : 0);
  AStream->WriteByte(P.Visible() ? 1 : 0);
  for (int I = 0; I < 5; ++I) {
    const TQVRFlareGradient* G = FlareGradient(P, I);
    for (const TQVRColor* C : {G->FromColor(), G->ToColor()})
      for (const Single V : {C->Color().X, C->Color().Y, C->Color().Z, C->Color().W})
        AStream->WriteSingle(V);
  }
  const TQVRTextureLensFlare& T = *FTexturedLensFlare;
  AStream->WriteInteger(T.Size());
  AStream->WriteInteger(T.Seed());
  AStream->WriteInteger(T.NumSecs());
  AStream->WriteByte(T.AutoZTest() ? 1 : 0);
  AStream->WriteByte(T.Visible() ? 1 : 0);
  // Copied for the same reason as in the text save: FlareSecondary needs a placement it may
  // change.
  TFlarePlacement Placement = T.Placement;
  for (const TFlarePlacementKey& K : FlarePlacementKeys)
    AStream->WriteSingle(Placement.*K.Field);
  for (size_t I = 0; I < 6; ++I)
    for (const Single* V : FlareSecondary(Placement, I))
      AStream->WriteSingle(*V);
  AStream->WriteByte(LensFlareTextured() ? 1 : 0);
  AStream->WriteInteger(T.InterpTime);
}

void TXEnvironment::ReadMoonFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // All five values are read before the first setter runs, so a read that raises leaves the moon
  // unchanged. Separate declarators are evaluated left to right; as arguments of one call, these
  // reads would have no fixed order.
  const Integer Size = AStream->ReadInteger(), Seed = AStream->ReadInteger(), Secs = AStream->ReadInteger();
  const Byte ZTest = AStream->ReadByte(), Visible = AStream->ReadByte();
  FMoon->SetSize(Size);
  FMoon->SetSeed(Seed);
  FMoon->SetNumSecs(Secs);
  FMoon->SetAutoZTest(ZTest != 0);
  FMoon->SetVisible(Visible != 0);
}

// Three Integers and two bytes, in the order ReadMoonFromStream takes them: size, seed, then
// numsecs. The pictures are left to the moon file.
void TXEnvironment::WriteMoonToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(FMoon->Size());
  AStream->WriteInteger(FMoon->Seed());
  AStream->WriteInteger(FMoon->NumSecs());
  AStream->WriteByte(FMoon->AutoZTest() ? 1 : 0);
  AStream->WriteByte(FMoon->Visible() ? 1 : 0);
}
