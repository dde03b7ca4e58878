// imposter.h - imposters: a distant object drawn as a camera-facing textured quad. A builder renders
// the object once from a ring of directions into one texture (through a frame buffer object, or by
// copying from the drawing buffer), and every instance then draws one quad whose texture
// rectangle is the sample nearest to the direction it is seen from; the instances of one frame
// go into one batch of vertex arrays drawn with a single call.
// Main thread, current GL context. A builder lists its imposters (TQVRImposterBuilder::Register).
// An imposter a builder's request made is freed by the last release of its requests or when its
// impostored object goes; a builder that ends or unregisters all only detaches its imposters.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/textures.h"
#include "rtl/collection.h"
#include "rtl/sets.h"

class TQVRBaseSceneObject;
class TQVRFBOHandle;
class TQVRLibMaterial;
class TQVRMemoryViewer;
class TQVRRenderPoint;
class TQVRTextureHandle;
class TQVRImposterBuilder;
class TQVRStaticImposterBuilder;
struct TQVRRenderContextInfo;

enum TImposterOption { impoBlended, impoAlphaTest, impoPerspectiveCorrection, impoRotated };
using TImposterOptions = TSet<TImposterOption, impoRotated>;
enum TImposterReference { irCenter, irTop, irBottom };
enum TSIBLigthing { siblNoLighting, siblStaticLighting, siblLocalLighting };

extern const char* const ImposterOptionNames[4];

struct TImposterTextureSize
{
  Integer Width = 0, Height = 0;
};

// Vertical offset of the quad, in units of its size: 0, -1, +1.
Single ImposterReferenceOffset(TImposterReference AReference);
// The program's fast approximation of atan2 (within about 0.07 radians).
Single ImposterArcTan2(Single AY, Single AX);

class TImposter
{
public:
  using TGetSizeEvent = std::function<Single(TImposter* AImposter)>;
  using TRenderEvent = std::function<void(TQVRRenderContextInfo& ARci, TImposter* AImposter)>;

  // Registers with the builder; a frame buffer handle when the builder renders through one.
  explicit TImposter(TQVRImposterBuilder* ABuilder);
  virtual ~TImposter();                        // leaves the builder's register
  // One request less (through the builder while it has one); at none an imposter a request made
  // is freed, also once detached from its builder.
  static void ReleaseRequest(TImposter* AImposter);
  // Whether an imposter lives at that address (main thread).
  static bool Exists(const void* AImposter);
  TImposter(const TImposter&) = delete;
  TImposter& operator=(const TImposter&) = delete;

  virtual void PrepareTexture(TQVRRenderContextInfo& ARci);
  virtual void BeginRender(TQVRRenderContextInfo& ARci);
  virtual void Render(TQVRRenderContextInfo& ARci, const TVector4f& APosition, Single AScale, const TVector4f& AViewDirection);
  virtual void EndRender(TQVRRenderContextInfo& ARci);
  virtual void AddToBatch(const TVector4f& APosition, const TVector4f& AViewDirection, Integer AIndex, Single AScale);
  virtual void AddRotatedToBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, Integer AIndex);

  bool IsHandleAllocated() const;
  // Frees the GL names of the texture and frame buffer: the next use rebuilds.
  void ReleaseHandles();
  // False when the lighting moved away from the one the texture was built under.
  bool StillValid(TQVRRenderContextInfo& ARci, Single AColorTolerance, Single ALightMoveTolerance) const;
  // One quad with the texture rectangle (u0, v0, u1, v1) inside BeginRender / EndRender.
  void RenderQuad(const TVector4f& ARect, const TVector4f& APosition, Single AScale);
  // The batch path: arrays sized for max(requests, ACount) quads, then one draw of ACount quads.
  void BeginBatch(TQVRRenderContextInfo& ARci, Integer ACount);
  void FlushBatch(TQVRRenderContextInfo& ARci, Integer ACount);

  TQVRImposterBuilder* Builder() const { return FBuilder; }
  void DetachBuilder() { FBuilder = nullptr; }
  TQVRTextureHandle* Texture() const { return FTexture.get(); }
  TQVRFBOHandle* FrameBuffer() const { return FFrameBuffer.get(); }
  void SetFrameBufferEnabled(bool AValue);    // makes or frees the frame buffer handle
  TQVRBaseSceneObject* ImpostoredObject() const { return FImpostoredObject; }
  TQVRLibMaterial* ImpostoredMaterial() const { return FImpostoredMaterial; }
  Integer RequestCount() const { return FRequestCount; }
  Single AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(Single AValue) { FAspectRatio = AValue; }
  bool Modulated() const { return FModulated; }
  void SetModulated(bool AValue) { FModulated = AValue; }
  Single Size() const { return FSize; }
  const TVector4f& Offset() const { return FOffset; }
  const TVector4f& Corner(Integer AIndex) const { return FCorners[AIndex]; }
  bool MipmapsReady() const { return FMipmapsReady; }
  const TAffineVectorList& Vertices() const { return FVertices; }
  const TAffineVectorList& TexCoords() const { return FTexCoords; }
  const TAffineVectorList& Normals() const { return FNormals; }

  TGetSizeEvent OnGetSize;
  TRenderEvent OnRender;
  void* UserData = nullptr;                    // not owned: the requester's own data

protected:
  friend class TQVRImposterBuilder;
  friend class TQVRStaticImposterBuilder;
  friend class TStaticImposter;
  // Four vertices of corners 0..3 at 4 x AIndex with the texture rectangle.
  void WriteQuad(const TVector4f& ARect, const TVector4f& APosition, Single AScale, Integer AIndex);
  void SetupRender(TQVRRenderContextInfo& ARci);
  void PrepareLighting(TQVRRenderContextInfo& ARci);
  void EndLighting(TQVRRenderContextInfo& ARci);
  TSIBLigthing Lighting() const;

  Integer FRequestCount = 0;
  bool FRequested = false;                     // made by RequestImposterFor: freed by its last release
  TQVRImposterBuilder* FBuilder;               // not owned; nullptr once the builder is gone
  std::unique_ptr<TQVRTextureHandle> FTexture;
  TQVRBaseSceneObject* FImpostoredObject = nullptr;   // not owned
  TQVRLibMaterial* FImpostoredMaterial = nullptr;     // not owned
  Single FAspectRatio = 1;
  bool FModulated = false;
  TVector4f FBuiltAmbient{};
  TVector3f FBuiltLightPosition{};
  TVector4f FBuiltLightDirection{};
  TVector4f FBuiltLightAmbient{}, FBuiltLightDiffuse{};
  TAffineVectorList FVertices, FTexCoords, FNormals;
  std::unique_ptr<TQVRFBOHandle> FFrameBuffer;
  bool FMipmapsReady = false;
  bool FLightUsed = false;
  bool FCullFaceBefore = false;                // the state cache's culling before the face properties
  TVector4f FRight{}, FUp{};
  TVector4f FOffset{};
  TVector4f FCorners[4]{};
  TVector3f FNormal{};
  Single FSize = 0;
};

class TQVRImposterBuilder : public TQVRUpdateAbleComponent
{
public:
  // A bitmap to load the imposter from instead of rendering it; nullptr renders.
  using TLoadingImposterEvent = std::function<std::unique_ptr<TQVRBitmap32>(TQVRImposterBuilder* ASender, TQVRBaseSceneObject* AObject,
                                                            TQVRLibMaterial* AMaterial, TImposter* ADestination)>;
  using TImposterLoadedEvent = std::function<void(TQVRImposterBuilder* ASender, TQVRBaseSceneObject* AObject,
                                                  TQVRLibMaterial* AMaterial, TImposter* ADestination)>;

  explicit TQVRImposterBuilder(TComponent* AOwner);
  ~TQVRImposterBuilder() override;             // detaches every imposter (none is freed)
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  virtual std::unique_ptr<TImposter> CreateNewImposter();
  virtual void PrepareImposters(TQVRRenderContextInfo& ARci);
  // Renders the texture of AImposter.
  virtual void Render(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* AObject, TImposter* AImposter,
                      TQVRLibMaterial* AMaterial) = 0;
  virtual void LoadFromBitmap(TImposter* AImposter, const TQVRBitmap32& ABitmap);
  // Releases every imposter's GL names (all must be rebuilt), then reports.
  void ReportChange(TPersistent* ASender) override;

  // Nullptr for a nil object; else the imposter of the pair, a new one when none, its request
  // count raised. The imposters made here live until their last release (ReleaseImposter, or
  // TImposter::ReleaseRequest once detached) or their object's removal.
  TImposter* RequestImposterFor(TQVRBaseSceneObject* AObject, TQVRLibMaterial* AMaterial);
  TImposter* FindImposterFor(TQVRBaseSceneObject* AObject, TQVRLibMaterial* AMaterial) const;
  // One request less; at none a requested imposter is freed, another one unregistered.
  void ReleaseImposter(TImposter* AImposter);
  // Detaches every imposter (its builder becomes nullptr) and empties the register; none is freed.
  void UnregisterAll();
  const std::vector<TImposter*>& ImposterRegister() const { return FRegister; }
  void Unregister(TImposter* AImposter);
  Cardinal TextureFormat() const;
  void AllocateTextureStorage(Integer AWidth, Integer AHeight, TImposter* AImposter);

  TQVRRenderPoint* RenderPoint() const { return FRenderPoint; }
  void SetRenderPoint(TQVRRenderPoint* AValue);
  // Both owned by the builder: a change of either is a change of the builder. The setters copy.
  TQVRColor* BackColor() const { return FBackColor.get(); }
  void SetBackColor(const TQVRColor* AValue);
  TQVRCoordinates* BuildOffset() const { return FBuildOffset.get(); }
  void SetBuildOffset(const TQVRCoordinates* AValue);
  TImposterOptions ImposterOptions() const { return FImposterOptions; }
  void SetImposterOptions(TImposterOptions AValue) { FImposterOptions = AValue; }
  TImposterReference ImposterReference() const { return FImposterReference; }
  void SetImposterReference(TImposterReference AValue);
  Single AlphaTreshold() const { return FAlphaTreshold; }
  void SetAlphaTreshold(Single AValue) { FAlphaTreshold = AValue; }
  TQVRMemoryViewer* PixelBuffer() const { return FPixelBuffer; }
  void SetPixelBuffer(TQVRMemoryViewer* AValue);
  bool FBOEnable() const { return FFBOEnable; }
  // Cannot be switched on without frame buffer support; a switch releases the textures.
  void SetFBOEnable(bool AValue);
  TQVRMagFilter MagFilter() const { return FMagFilter; }
  void SetMagFilter(TQVRMagFilter AValue) { FMagFilter = AValue; }
  TQVRMinFilter MinFilter() const { return FMinFilter; }
  void SetMinFilter(TQVRMinFilter AValue) { FMinFilter = AValue; }
  TQVRTextureCompression Compression() const { return FCompression; }
  void SetCompression(TQVRTextureCompression AValue) { FCompression = AValue; }
  Single MinDistance() const { return FMinDistance; }
  Single MinDistance2() const { return FMinDistance2; }
  void SetMinDistance(Single AValue);
  TSIBLigthing Lighting() const { return FLighting; }
  void SetLighting(TSIBLigthing AValue);
  bool UsesFrameBuffers() const;               // FBOEnable with driver support

  TLoadingImposterEvent OnLoadingImposter;
  TImposterLoadedEvent OnImposterLoaded;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  friend class TImposter;
  void FreeImposter(TImposter* AImposter);
  void RenderPointPass(TQVRBaseSceneObject* ASender, TQVRRenderContextInfo& ARci);
  void RenderPointFreed(TQVRBaseSceneObject* ASender);

  TQVRRenderPoint* FRenderPoint = nullptr;     // not owned
  std::unique_ptr<TQVRColor> FBackColor;       // transparent black
  std::unique_ptr<TQVRCoordinates> FBuildOffset;   // the point 0, 0, 0
  TImposterOptions FImposterOptions{impoAlphaTest};
  TImposterReference FImposterReference = irCenter;
  Single FAlphaTreshold = 0.5f;
  std::vector<TImposter*> FRegister;           // not owned
  TQVRMemoryViewer* FPixelBuffer = nullptr;    // not owned
  bool FFBOEnable = true;
  TQVRMagFilter FMagFilter = maNearest;
  TQVRMinFilter FMinFilter = miNearest;
  TQVRTextureCompression FCompression = tcDefault;
  Single FMinDistance = 0, FMinDistance2 = 0;
  TSIBLigthing FLighting = siblStaticLighting;
};

class TQVRStaticImposterBuilderCorona : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRStaticImposterBuilderCorona(TCollection* ACollection);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "<elevation>° / <samples> samples"

  Integer Samples() const { return FSamples; }
  void SetSamples(Integer AValue);             // below 1 becomes 1
  Single Elevation() const { return FElevation; }
  void SetElevation(Single AValue);            // clamped to -89 .. 89 degrees
  Integer SampleBaseIndex() const { return FSampleBaseIndex; }
  void SetSampleBaseIndex(Integer AValue) { FSampleBaseIndex = AValue; }

private:
  Integer FSamples = 8;
  Single FElevation = 0;
  Integer FSampleBaseIndex = 0;
};

class TQVRStaticImposterBuilderCoronas : public TCollection
{
public:
  explicit TQVRStaticImposterBuilderCoronas(TQVRStaticImposterBuilder* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TPersistent* GetOwner() const override;

  TQVRStaticImposterBuilderCorona* Add() { return static_cast<TQVRStaticImposterBuilderCorona*>(TCollection::Add()); }
  TQVRStaticImposterBuilderCorona* AddCorona(Integer ASamples, Single AElevation);
  TQVRStaticImposterBuilderCorona* GetItem(Integer AIndex) const
  {
    return static_cast<TQVRStaticImposterBuilderCorona*>(Items(AIndex));
  }
  Integer TotalSamples() const;
  void AssignBaseIndices();
  void BuildLookupTable();
  // The ring for a view of tangent AT (elevation's tangent) after BuildLookupTable.
  TQVRStaticImposterBuilderCorona* CoronaForTangent(Single AT) const;
  // The ring every view uses when the lookup holds one; nullptr otherwise.
  TQVRStaticImposterBuilderCorona* OnlyCorona() const { return FLookup.size() == 1 ? FLookup.front().Corona : nullptr; }

protected:
  // A change of the rings (outside an update) is a change of the builder.
  void Update(TCollectionItem* AItem) override;

private:
  struct TLookup
  {
    Single Lower, Upper;
    TQVRStaticImposterBuilderCorona* Corona;
  };
  TQVRStaticImposterBuilder* FBuilder;         // not owned
  std::vector<TLookup> FLookup;
};

class TQVRStaticImposterBuilder : public TQVRImposterBuilder
{
public:
  explicit TQVRStaticImposterBuilder(TComponent* AOwner);   // one corona of 8 samples at 0 degrees
  ~TQVRStaticImposterBuilder() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  std::unique_ptr<TImposter> CreateNewImposter() override;
  void Render(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* AObject, TImposter* AImposter,
              TQVRLibMaterial* AMaterial) override;
  void LoadFromBitmap(TImposter* AImposter, const TQVRBitmap32& ABitmap) override;

  TQVRStaticImposterBuilderCoronas& Coronas() { return *FCoronas; }
  const TQVRStaticImposterBuilderCoronas& Coronas() const { return *FCoronas; }
  void SetCoronas(const TQVRStaticImposterBuilderCoronas& AValue);
  Integer SampleSize() const { return FSampleSize; }
  void SetSampleSize(Integer AValue);          // a power of two in 8 .. 1024
  Single SamplingRatioBias() const { return FSamplingRatioBias; }
  void SetSamplingRatioBias(Single AValue);    // clamped to 0.1 .. 10
  Single SamplesAlphaScale() const { return FSamplesAlphaScale; }
  void SetSamplesAlphaScale(Single AValue);
  String GetTextureSizeInfo();

  // The smallest power-of-two texture (w, h) holding every sample, in AMaxSize (0: the driver's
  // maximum, 16384 without a context); (0, 0) when none fits.
  TImposterTextureSize ComputeOptimalTextureSize(Integer AMaxSize = 0) const;
  // The texture size, halving SampleSize (with a log line) until the samples fit.
  TImposterTextureSize FitTextureSize(Integer AMaxSize = 0);
  void PrepareImposter(TImposter* AImposter);
  const TImposterTextureSize& TextureSize() const { return FTextureSize; }
  void SetTextureSize(const TImposterTextureSize& AValue) { FTextureSize = AValue; }
  Integer SamplesPerRow() const { return FSamplesPerRow; }
  Integer Rows() const { return FRows; }
  Single SampleWidth() const { return FSampleWidth; }
  Single SampleHeight() const { return FSampleHeight; }
  // The texture rectangle (u0, v0, u1, v1) of a 32-bit cell number.
  TVector4f CellRect(Cardinal ACell) const;
  // The cell a view direction (object to camera) selects, AHeading subtracted from its angle.
  Cardinal CellForDirection(const TVector4f& ADirection, Single AHeading = 0) const;

private:
  static constexpr Integer cCachedCellRects = 4096;
  TVector4f ComputeCellRect(Cardinal ACell) const;

  std::unique_ptr<TQVRStaticImposterBuilderCoronas> FCoronas;
  std::vector<TVector4f> FCellRects;           // of the first cells, made by PrepareImposter
  Integer FSampleSize = 16;
  Single FSamplingRatioBias = 1, FInvSamplingRatioBias = 1;
  Single FSamplesAlphaScale = 1;
  TImposterTextureSize FTextureSize;
  Integer FSamplesPerRow = 1, FRows = 1;
  Single FSampleWidth = 1, FSampleHeight = 1;
};

class TStaticImposter : public TImposter
{
public:
  explicit TStaticImposter(TQVRImposterBuilder* ABuilder);
  void Render(TQVRRenderContextInfo& ARci, const TVector4f& APosition, Single AScale, const TVector4f& AViewDirection) override;
  void AddToBatch(const TVector4f& APosition, const TVector4f& AViewDirection, Integer AIndex, Single AScale) override;
  void AddRotatedToBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, Integer AIndex) override;

private:
  const TQVRStaticImposterBuilder* StaticBuilder() const;
  const TQVRStaticImposterBuilder* FStaticBuilder;   // not owned: the builder as made with
};
