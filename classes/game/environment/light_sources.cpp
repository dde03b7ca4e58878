// light_sources.cpp - the light source manager.
#include "game/environment/light_sources.h"

#include "game/environment/color_tables.h"
#include "game/environment/light_snapshots.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"

namespace {

// The fixed part of a light's record plus the length of its name.
constexpr Int64 LightRecordLeast = 102 + 4;

// Four singles, 16 bytes, in component order. LightWriteVector is the mirror, so a change here
// must be made there too.
TVector4f LightReadVector(TStream* AStream)
{
  TVector4f V;
  for (int I = 0; I < 4; ++I)
    V[I] = AStream->ReadSingle();
  return V;
}

void LightWriteVector(TStream* AStream, const TVector4f& AValue)
{
  for (int I = 0; I < 4; ++I)
    AStream->WriteSingle(AValue[I]);
}

}  // namespace

// The fields carry no tags, so XReadLightRecord has to take them in exactly this order. Five
// vectors of 16 bytes, five singles of 4 and two single bytes make 80 + 20 + 2 = 102, the fixed
// part counted in LightRecordLeast. A field added here changes that constant and the reader as
// well.
void XWriteLightRecord(TStream* AStream, const TQVRLightSource& ALight)
{
  LightWriteVector(AStream, ALight.Ambient()->Color());
  AStream->WriteSingle(ALight.ConstAttenuation());
  LightWriteVector(AStream, ALight.Diffuse()->Color());
  AStream->WriteSingle(ALight.LinearAttenuation());
  AStream->WriteSingle(ALight.QuadraticAttenuation());
  AStream->WriteByte(Byte(ALight.LightStyle()));
  AStream->WriteByte(ALight.Shining() ? 1 : 0);
  LightWriteVector(AStream, ALight.Specular()->Color());
  AStream->WriteSingle(ALight.SpotCutOff());
  LightWriteVector(AStream, ALight.Position()->AsVector());
  LightWriteVector(AStream, ALight.SpotDirection()->AsVector());
  AStream->WriteSingle(ALight.SpotExponent());
  WriteStreamString(AStream, ALight.Name());
}

void XReadLightRecord(TStream* AStream, TXLightSourceData& AData, String& AName)
{
  AData.Ambient = LightReadVector(AStream);
  AData.ConstAttenuation = AStream->ReadSingle();
  AData.Diffuse = LightReadVector(AStream);
  AData.LinearAttenuation = AStream->ReadSingle();
  AData.QuadraticAttenuation = AStream->ReadSingle();
  // Why the bound: a style outside the three would index past the style names.
  const Byte Style = AStream->ReadByte();
  AData.LightStyle = Style <= lsParallel ? TLightStyle(Style) : lsParallel;
  AData.Shining = AStream->ReadByte() != 0;
  AData.Specular = LightReadVector(AStream);
  AData.SpotCutOff = AStream->ReadSingle();
  AData.Position = LightReadVector(AStream);
  AData.SpotDirection = LightReadVector(AStream);
  AData.SpotExponent = AStream->ReadSingle();
  AName = ReadStreamString(AStream);
}

// Counts the occupied slots, not the highest one in use. Lights in slots 0 and 3 give 2, though 3
// is still a valid index, so loops over the lights run to LightSlots instead of to this count.
Integer TXLightSourceManager::GetCount() const
{
  if (!FScene)
    return 0;
  Integer Count = 0;
  for (const TQVRLightSource* Light : FScene->Lights())
    Count += Light ? 1 : 0;
  return Count;
}

TQVRLightSource* TXLightSourceManager::GetLightSource(Integer AIndex) const
{
  // A role of -1 ends here as nullptr, so the role getters need no test of their own.
  if (!FScene || AIndex < 0 || AIndex >= TQVRScene::LightSlots)
    return nullptr;
  return FScene->Lights()[size_t(AIndex)];
}

TQVRLightSource* TXLightSourceManager::GetShadowLight() const
{
  // Only an index outside the slots falls back to the main light. An index inside them that names
  // an empty slot gives nullptr.
  if (ShadowIndex < 0 || ShadowIndex >= TQVRScene::LightSlots)
    return GetMainLight();
  return GetLightSource(ShadowIndex);
}

TQVRLightSource* TXLightSourceManager::AddLightSource()
{
  if (!FScene || GetCount() >= TQVRScene::LightSlots)
    return nullptr;
  // The manager keeps no pointer to the new light; it is found again through the scene's slots.
  return FScene->ObjectRoot()->AddNewChild<TQVRLightSource>();
}

void TXLightSourceManager::DeleteLightSource(Integer AIndex)
{
  // Deleting nullptr does nothing, so an empty slot or an index outside the slots needs no check.
  // The roles stay as they are, and a light that later takes this slot takes its role too.
  delete GetLightSource(AIndex);
}

void TXLightSourceManager::DeleteLight(Integer AIndex)
{
  if (!GetLightSource(AIndex))
    return;
  // One light may hold several roles, so all four are tested. With main and shadow both at 0,
  // deleting light 0 sets both to -1. An empty slot has already returned above and leaves the
  // roles alone.
  for (Integer* Role : {&MainIndex, &ShadowIndex, &LensFlareIndex, &MoonIndex})
    if (*Role == AIndex)
      *Role = -1;
  DeleteLightSource(AIndex);
}

void TXLightSourceManager::ClearLights()
{
  // Walks the slots and not GetCount, because holes would leave lights behind. The role indices
  // survive, so lights loaded afterwards fill the roles by slot.
  for (Integer I = 0; I < TQVRScene::LightSlots; ++I)
    DeleteLightSource(I);
}

void TXLightSourceManager::PackLights()
{
  if (!FScene)
    return;
  // Why the roles move with their lights: left alone, the main or shadow light would silently become another.
  Integer* const Roles[] = {&MainIndex, &ShadowIndex, &LensFlareIndex, &MoonIndex};
  // The lights are remembered by pointer before packing, since their slot numbers are about to
  // change. With lights in slots 0, 2 and 5 and MainIndex 5, the main light ends up in slot 2 and
  // MainIndex becomes 2. A role that names no light has a null entry here and keeps its number.
  TQVRLightSource* Named[4] = {};
  for (size_t R = 0; R < 4; ++R)
    Named[R] = GetLightSource(*Roles[R]);
  FScene->PackLights();
  for (size_t R = 0; R < 4; ++R)
    for (Integer I = 0; Named[R] && I < TQVRScene::LightSlots; ++I)
      if (GetLightSource(I) == Named[R])
        *Roles[R] = I;
}

bool TXLightSourceManager::LoadFromFile(const String& AFileName)
{
  return ReadFileStream(AFileName, [&](TStream* AStream) {
    const bool Loaded = LoadFromTextStream(AStream);
    FFileName = AFileName;
    return Loaded;
  });
}

bool TXLightSourceManager::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  // The text is parsed in full before LoadFromDocument clears anything, so a failed parse leaves
  // the present lights alone.
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  LoadFromDocument(Document);
  return true;
}

bool TXLightSourceManager::ReadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!XEnvironmentReadDocument(AFileName, Document, "light source file"))
    return false;
  LoadFromDocument(Document);
  FFileName = AFileName;
  return true;
}

void TXLightSourceManager::LoadFromDocument(const TQVRParserEx& ADocument)
{
  ClearLights();
  // Once the slots are full AddLightSource answers nullptr and the remaining sections are passed
  // over. The roles are not part of this format and keep their values.
  for (int I = 0; I < ADocument.Count(); ++I)
    if (TQVRLightSource* Light = AddLightSource())
      try {
        Light->LoadFromParser(ADocument.Section(I));
      } catch (const EComponentError& E) {   // the name comes last: the light is whole without it
        DebugErrorLog("light sources: light " + std::to_string(I) + ": " + E.Message());
      }
}

bool TXLightSourceManager::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveToTextStream(S); });
}

void TXLightSourceManager::SaveToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  Document.SetStoring(true);
  // Every slot: a hole must not hide the lights above it.
  for (Integer I = 0; I < TQVRScene::LightSlots; ++I)
    if (TQVRLightSource* Light = GetLightSource(I))
      TQVRLightSource::SaveLightSourceToParser(Light, Document.AddSection());
  Document.SaveToStream(AStream);
}

void TXLightSourceManager::LoadFromStream(TStream* AStream)
{
  if (!FScene || !AStream)
    return;
  // The count is checked before ClearLights, so a refused one costs no lights. With 212 bytes left
  // a count of 2 passes (2 * 106) and 3 is refused. The product is taken in Int64 because a large
  // count would overflow an Integer.
  const Integer Count = AStream->ReadInteger();
  if (Count < 0 || Int64(Count) * LightRecordLeast > AStream->Size() - AStream->Position())
    throw EReadError("light sources record: the count of lights does not fit the stream");
  ClearLights();
  for (Integer I = 0; I < Count; ++I) {
    TXLightSourceData Data;
    String Name;
    // Read even when no slot is free: the stream must stand behind the whole record for whatever
    // is read next.
    XReadLightRecord(AStream, Data, Name);
    if (TQVRLightSource* Light = AddLightSource()) {
      Data.ApplyTo(Light);
      try {
        // The settings are already applied when the name is set. A refused name is raised again as
        // EReadError, so the caller meets the same exception type as for a bad count.
        Light->SetName(Name);
      } catch (const EComponentError& E) {
        throw EReadError("light sources record: light " + std::to_string(I) + ": " + E.Message());
      }
    }
  }
}

void TXLightSourceManager::SaveToStream(TStream* AStream) const
{
  if (!FScene || !AStream)
    return;
  // GetCount and the loop below both pass over empty slots, so the count matches the number of
  // records that follow. Without a scene nothing is written, not even a zero count.
  AStream->WriteInteger(GetCount());
  for (Integer I = 0; I < TQVRScene::LightSlots; ++I)
    if (const TQVRLightSource* Light = GetLightSource(I))
      XWriteLightRecord(AStream, *Light);
}
