// fountain_fx.h - fountains: sprites thrown up from a scene object at random angles and speeds that
// fall back under a simple gravity law, may bounce on a floor, fade from a start to an end colour and
// scale while their life runs out. Each effect owns its particles and steps them once per drawn frame;
// the manager groups effects and knows their material library; the renderer draws them after the scene.
// Main thread only.
#pragma once

#include <functional>

#include "qvrbase/effects/post_fx.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/particle_sprites.h"

class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRFountainFXManager;
class TQVRFountainFXRenderer;

// A singly linked list of records, new ones at the head, with a current record for the walks.
template <class TRecord>
class TListSPTR
{
public:
  TListSPTR() = default;
  ~TListSPTR() { Clear(); }
  TListSPTR(const TListSPTR&) = delete;
  TListSPTR& operator=(const TListSPTR&) = delete;

  Integer Count() const { return FCount; }
  // Inserts a copy of ARecord at the head and makes it current. Why always true: new throws when
  // memory runs out, it never answers nil.
  bool Add(const TRecord& ARecord)
  {
    FHead = new TNode{FHead, ARecord};
    FCurrent = FHead;
    ++FCount;
    return true;
  }
  // Copy out the head or the next record and make it current; false when empty or at the end.
  bool First(TRecord& ARecord)
  {
    FCurrent = FHead;
    return CopyCurrent(ARecord);
  }
  bool Next(TRecord& ARecord)
  {
    FCurrent = FCurrent ? FCurrent->Next : nullptr;
    return CopyCurrent(ARecord);
  }
  void StoreCurrent(const TRecord& ARecord)
  {
    if (FCurrent)
      FCurrent->Record = ARecord;
  }
  // Unlinks and frees the current record; its successor becomes current.
  void DeleteCurrent()
  {
    if (!FCurrent)
      return;
    TNode** Link = &FHead;
    while (*Link != FCurrent)
      Link = &(*Link)->Next;
    *Link = FCurrent->Next;
    delete FCurrent;
    FCurrent = *Link;
    --FCount;
  }
  // Frees every record the test holds for; answers how many. The current record is kept when it stays.
  template <class TTest>
  Integer DeleteWhere(TTest ATest)
  {
    Integer Freed = 0;
    for (TNode** Link = &FHead; *Link;) {
      TNode* Node = *Link;
      if (ATest(Node->Record)) {
        *Link = Node->Next;
        if (FCurrent == Node)
          FCurrent = nullptr;                   // Why not restored: the node is freed here
        delete Node;
        ++Freed;
      } else {
        Link = &Node->Next;
      }
    }
    FCount -= Freed;
    return Freed;
  }
  void Clear()
  {
    while (FHead) {
      TNode* Next = FHead->Next;
      delete FHead;
      FHead = Next;
    }
    FCurrent = nullptr;
    FCount = 0;
  }
  // Every record in place, from the head.
  template <class TVisit>
  void ForEach(TVisit AVisit)
  {
    for (TNode* N = FHead; N; N = N->Next)
      AVisit(N->Record);
  }

private:
  struct TNode
  {
    TNode* Next;
    TRecord Record;
  };
  bool CopyCurrent(TRecord& ARecord) const
  {
    if (!FCurrent)
      return false;
    ARecord = FCurrent->Record;
    return true;
  }

  TNode* FHead = nullptr;                       // owned, with all that follows
  TNode* FCurrent = nullptr;
  Integer FCount = 0;
};

struct TFountainParticle
{
  Integer ID = 0;
  TVector3f Position{};                         // the owner's space
  Single VelocityX = 0, VelocityZ = 0;
  Single Speed = 0;                             // the upward term of the height update
  Double Time = 0;
  Single Life = 1;
  Single Angle = 0;                             // degrees
  Integer Bounces = 0;
  Single Size = 0;
  TVector4f Color{}, ColorStart{}, ColorEnd{};
  Single Mass = 0;
  Single BounceFactor = 0;
  Double TimeStep = 0;
  Single LifeStep = 0;
};

class TQVRBFountainFX;
// The floor height under a particle; the fountain adds its Floor.
using TFountainFloorEvent = std::function<void(TQVRBFountainFX* ASender, const TFountainParticle& AParticle, Single& AHeight)>;

class TQVRBFountainFX : public TQVRPostFXEffect
{
public:
  explicit TQVRBFountainFX(TQVRCollection* ACollection);
  ~TQVRBFountainFX() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every setting, the manager, the floor callback, the times and the particle counter; the particles go.
  void Assign(const TPersistent* ASource) override;
  bool RendersAfterScene() const override { return true; }

  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;
  bool GetParamBool(const String& AName) override;
  Integer GetParamInt(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  String GetParamString(const String& AName) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;
  void GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ) override;
  // Missing keys keep the current values; loading empties the particles.
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  // One step (emit, remove the dead, move), then the particles as one batch of sprites.
  void RenderAfterScene(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;
  // The simulation part of a draw: AddPerTime emissions, DelPerTime removals of the dead, one move.
  void Step();
  void EmitParticle();
  void DeleteDeadParticles();
  void ProgressBouncing();
  void ProgressFalling();
  Single FloorAt(const TFountainParticle& AParticle);
  static bool IsParticleDead(const TFountainParticle& AParticle) { return AParticle.Bounces > 0 && AParticle.Life <= 0; }

  TQVRFountainFXManager* Manager() const;
  void SetManager(TQVRFountainFXManager* AValue);
  TListSPTR<TFountainParticle>& Particles() { return FParticles; }
  Integer NbParticles() const { return FNbParticles; }
  // The texture corners of a particle's sprite: one picture, or the quarter its id picks.
  static void SpriteCorners(TSpritesPerTexture AMode, Integer AID, Single ACorners[4][2]);

  TFountainFloorEvent OnCalcFloor;

  bool Actived = true;
  Integer MaxParticles = 150, AddPerTime = 1, DelPerTime = 1;
  Integer VelocityMax = 15, VelocityMin = 14;
  Integer ParticlesSizeMax = 40, ParticlesSizeMin = 20;
  Single Floor = 0, PositionDispersion = 0;
  TVector3f PositionDispersionRange{1, 1, 1}, Offset{0, 0, 0}, ScaleFactor{1, 1, 1};
  Single FountainSizeMin = 0.2f, FountainSizeMax = 0.2f;
  Single BoundingFactorMax = 55, BoundingFactorMin = 55;
  Single ParticleMassMin = 5, ParticleMassMax = 5;
  Double TimesFactorMin = 0.005, TimesFactorMax = 0.005;
  Single LifeFactorMin = 0.005f, LifeFactorMax = 0.005f;
  bool Bounding = false;
  TVector4f ColorStart{1, 1, 1, 1}, ColorEnd{1, 1, 1, 1};
  bool ZWrite = false, ZTest = true;
  TBlendingMode BlendingMode = bmAdditive;
  TSpritesPerTexture SpritesPerTexture = sptOne;
  Single Gravity = 9.81f, StartScale = 1, StopScale = 1, PowerScale = 0.5f, PowerColor = 0.5f;
  Double NewTime = 0, DeltaTime = 0;

  // Kept within 0..360.
  Integer AngleStartMax() const { return FAngleStartMax; }
  void SetAngleStartMax(Integer AValue);
  Integer AngleStartMin() const { return FAngleStartMin; }
  void SetAngleStartMin(Integer AValue);
  const String& LibMaterialName() const { return FLibMaterialName; }
  // Stores the name and drops the cached material.
  void SetLibMaterialName(const String& AValue);
  // The material the last draw looked up (nullptr when the name names none).
  TQVRLibMaterial* CachedMaterial() const { return FLibMaterial; }

private:
  friend struct TFountainTables;
  void DrawParticles();
  void MoveInAir(TFountainParticle& AParticle);
  void FadeAndAge(TFountainParticle& AParticle);

  Integer FParticleCounter = 0;
  Integer FNbParticles = 0;
  Integer FAngleStartMax = 360, FAngleStartMin = 0;
  String FLibMaterialName;
  TQVRLibMaterial* FLibMaterial = nullptr;      // not owned
  TListSPTR<TFountainParticle> FParticles;
};

class TQVRFountainFXManager : public TQVRPostFXManager
{
public:
  explicit TQVRFountainFXManager(TComponent* AOwner);
  ~TQVRFountainFXManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Cadencer, renderer, ManagerName and material library.
  void Assign(const TPersistent* ASource) override;

  TQVRFountainFXRenderer* Renderer() const;
  void SetRenderer(TQVRFountainFXRenderer* AValue);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  // Also sets every bound effect's LibMaterialName again, which drops their cached materials.
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  TQVRBFountainFX* Effect(Integer AIndex) const { return static_cast<TQVRBFountainFX*>(BaseEffect(AIndex)); }

  // A fountain manager has no keys: both only answer whether a struct was given.
  bool LoadFromParserStruct(TQVRParserStruct* AStruct) { return AStruct != nullptr; }
  bool SaveToParserStruct(TQVRParserStruct* AStruct) { return AStruct != nullptr; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TQVRMaterialLibrary* FMaterialLibrary = nullptr;   // not owned; a free notification clears it
};

class TQVRFountainFXRenderer : public TQVRPostFXRenderer
{
public:
  using TQVRPostFXRenderer::TQVRPostFXRenderer;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

inline TQVRFountainFXRenderer* TQVRFountainFXManager::Renderer() const { return static_cast<TQVRFountainFXRenderer*>(BaseRenderer()); }
inline void TQVRFountainFXManager::SetRenderer(TQVRFountainFXRenderer* AValue) { SetBaseRenderer(AValue); }
inline TQVRFountainFXManager* TQVRBFountainFX::Manager() const { return static_cast<TQVRFountainFXManager*>(BaseManager()); }
inline void TQVRBFountainFX::SetManager(TQVRFountainFXManager* AValue) { SetBaseManager(AValue); }

TQVRBFountainFX* FindFountainFX(TQVRBaseSceneObject* AObject, const String& AKey);
TQVRBFountainFX* FindOrCreateFountainFX(TQVRBaseSceneObject* AObject, const String& AKey);
TQVRBFountainFX* FindOrCreateFountainFXIn(TQVRObjectEffects* AEffects, const String& AKey);
