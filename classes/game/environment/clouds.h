// clouds.h - the cloud layer: a pool of 1000 textured quads at a fixed height above the camera. Every
// few seconds the layer spawns a batch of clouds from the kinds of the cloud kinds file that match
// the season and the weather, on a line across the wind at the upwind edge; they drift downwind,
// fade towards the edge and return to the pool when they leave the layer. The layer is drawn in its
// own exponential fog with its own far plane. The layer owns its clouds (children), kinds and
// material interface; the air, the clock and the colour tables are plain references. Main thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/environment/light_patterns.h"
#include "qvrbase/scene/scene_objects.h"

class TStream;
class TXAir;
class TXColorTableInterface;
class TXDateTimeManager;
class TXCloudsBlock;
class TXMaterialLibraryInterface;

// One cloud kind.
struct TXCloudItem
{
  String Name = "DefName";
  String LibMaterialName;
  Single MinHeight = 500, MaxHeight = 500, MinWidth = 500, MaxWidth = 500;
  Word MinWeather = 0, MaxWeather = 99;
  Single MinUpHeight = 0, MaxUpHeight = 50;
  Single Priority = 1;
  Byte Season = 2;                             // 0 winter, 1 spring, 2 summer, 3 autumn
  Single BillboardFactor = 5000;
  Single AlphaLerpDistance = 100;              // stored only
  Single SpeedFactor = 1;
};

class TXCloudsCollection
{
public:
  Integer Count() const { return Integer(FItems.size()); }
  TXCloudItem* AddCloudItem();
  TXCloudItem* GetCloudItem(Integer AIndex);   // nullptr out of range
  void DeleteCloudItem(Integer AIndex);        // frees it; nothing out of range
  void Clear() { FItems.clear(); }
  const String& FileName() const { return FFileName; }
  // One section per kind; loading replaces the kinds.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

private:
  std::vector<std::unique_ptr<TXCloudItem>> FItems;   // items stay where they are while others come and go
  String FFileName;
};

class TXCloud : public TQVRCustomSceneObject
{
public:
  explicit TXCloud(TComponent* AOwner = nullptr);
  void Advance(const TQVRProgressTimes& ATimes) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void ResetToDefaults();
  // One frame's drift by the layer's wind step (before the cloud's own factor); a cloud beyond the
  // layer is hidden and made inactive.
  void Drift(const TXCloudsBlock& ALayer, Single AStepX, Single AStepZ);
  // Up at its height above the layer, the quad turned towards the centre by the billboard factor.
  void Face();
  // The cloud record; raises EReadError for a short record.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

  // Alive: moves, is drawn and saved. The layer counts its alive clouds, to pass over an idle pool.
  bool Active() const { return FActive; }
  void SetActive(bool AValue);
  Single HDispersion = 0;                      // height above the layer
  Single BillboardFactor = 5;
  Single AlphaLerpDistance = 100;
  Single SpeedFactor = 1;
  Single Height = 4, Width = 4;
  // The cloud's colour with its fade, as the last draw set it.
  TVector4f LastColor() const { return FLastColor; }
  // The corners of the quad around the position.
  std::array<TVector4f, 4> Corners() const;

private:
  friend class TXCloudsBlock;
  TVector4f FLastColor{1, 1, 1, 1};
  bool FActive = false;
  TXCloudsBlock* FLayer = nullptr;             // the layer whose pool holds the cloud
};

class TXCloudsBlock : public TQVRBaseSceneObject
{
public:
  static constexpr Integer PoolSize = 1000;
  static constexpr Integer CloudRecordMinSize = 2 + 11 * 4 + 4;

  explicit TXCloudsBlock(TComponent* AOwner = nullptr);
  ~TXCloudsBlock() override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void ResetToDefaults();
  // Fills the sky at once from the kinds of the season and the weather.
  void MakeRandomClouds();
  void RebuildCloudTable();
  // The wind's step of a frame for the clouds (0 without a clock or an air), before a cloud's factor.
  void WindStep(const TQVRProgressTimes& ATimes, Single& AX, Single& AZ) const;

  bool CloudsVisible = false;
  bool Active = false;
  Single Horizont = 0;                         // layer radius and far-plane depth
  Single Height = 0;                           // above the camera
  Single FogDensity = 0;
  Single SpeedFactor = 0;
  TVector4f FogColor{1, 1, 1, 1};              // set by every lighting update
  Double LastSpawnTime = 0;
  std::array<Word, 10> CloudsCount{};          // clouds per spawn event, by weather decile
  std::array<Single, 10> DeltaCreateTime{};    // seconds between spawn events before scaling
  TXAir* Air = nullptr;                        // not owned
  TXDateTimeManager* DateTimeManager = nullptr;   // not owned
  TXColorTableInterface* ColorTableInterface = nullptr;   // not owned
  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials.get(); }
  TXCloudsCollection* CloudsCollection() const { return FKinds.get(); }
  TXCloud* Cloud(Integer AIndex) const { return FClouds[size_t(AIndex)]; }
  Integer AliveCount() const;
  Integer RenderedClouds() const { return FRenderedClouds; }
  const String& FileName() const { return FFileName; }
  // The kinds (indices) of a season and a weather value, in priority order.
  const std::vector<Integer>& CloudTable(Integer ASeason, Integer AWeather) const
  {
    return FTable[size_t(ASeason)][size_t(AWeather)];
  }

  TXCloudsLook Look() const;
  void SetLook(const TXCloudsLook& ALook);

  // The layer settings file; a missing file or one that is no document changes nothing and answers
  // false.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // The cloud layer record of maps; raises EReadError for a record shorter than its count says.
  // More clouds than the pool holds are read into the children in turn, round again.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

private:
  friend class TXCloud;
  struct TInputs
  {
    Integer Season = 0, Weather = 40;
    Single Factor = 1;
    TVector4f Upwind{};
  };
  TInputs Inputs() const;
  // The first free cloud, made alive from AKind; nullptr when the pool is used up.
  TXCloud* Spawn(const TXCloudItem& AKind, const TVector4f& AUpwind);
  const TXCloudItem* PickKind(const TInputs& AInputs);

  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  std::unique_ptr<TXCloudsCollection> FKinds;
  std::vector<TXCloud*> FClouds;               // children
  Integer FAliveCount = 0;                     // of FClouds, kept by TXCloud::SetActive
  std::array<std::array<std::vector<Integer>, 100>, 4> FTable;
  Integer FRenderedClouds = 0;
  String FFileName;
};
