// materials.h - what scene objects render with: face properties, blending, culling, options and an
// own texture, a shared library texture or a link to a library material; the extra-texture
// collection; the texture library and its file. Apply sets GL state through the render record's
// state cache, Revert undoes it. Main thread.
#pragma once

#include <memory>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/material_owner.h"
#include "qvrbase/scene/textures.h"
#include "rtl/collection.h"

// Forward declarations are enough because this header only passes and stores pointers to these
// types. Code that calls into TQVRMaterialLibrary or TQVRLibMaterial has to include their
// definitions itself.
class TQVRMaterial;
class TQVRMaterialLibrary;
class TQVRLibMaterial;
class TQVRParserStruct;
struct TQVRRenderContextInfo;

// The texture matrix of a texture offset and scale (their X, Y, Z); false and AMatrix unchanged when
// they give the identity (offset 0, scale 1).
bool TextureMatrixFromOffsetScale(const TVector4f& AOffset, const TVector4f& AScale, TMatrix4f& AMatrix);

// The name arrays below have as many entries as these enums have values (3, 6, 3 and 2), so a new
// value needs a longer array and a new name at the same position.
enum TPolygonMode { pmFill, pmLines, pmPoints };
enum TBlendingMode { bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100, bmModulate };
enum TFaceCulling { fcBufferDefault, fcCull, fcNoCull };
// These values are bit positions, not masks. Pass them through MaterialOptionBit before combining
// them: moIgnoreFog gives 1, moNoLighting gives 2, and both together give 3.
enum TMaterialOption { moIgnoreFog, moNoLighting };
using TMaterialOptions = Byte;   // bit 0 moIgnoreFog, bit 1 moNoLighting
// The shift is done in unsigned and then cut to a Byte, so there is room for eight options; a
// ninth, at position 8, would give 256 and be cut to 0.
constexpr TMaterialOptions MaterialOptionBit(TMaterialOption AOption) { return TMaterialOptions(1u << AOption); }

extern const char* const PolygonModeNames[3];
extern const char* const BlendingModeNames[6];
extern const char* const FaceCullingNames[3];
extern const char* const MaterialOptionNames[2];

// The material's look for one side of a face. TQVRMaterial holds one of these for the front and,
// optionally, a second for the back, and the face to set is passed to Apply as an argument rather
// than stored here.
class TQVRFaceProperties : public TQVRUpdateAbleObject
{
public:
  explicit TQVRFaceProperties(TPersistent* AOwner);
  ~TQVRFaceProperties() override;
  static const TMetaClass& StaticClass();
  // StaticClass is not virtual, so this override is what reports the real class through a base
  // pointer. A derived class needs both, or it reports its parent's class.
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;   // other sources are ignored
  // The color getters hand out pointers that stay owned by this object: callers must not delete
  // them or keep them after it is gone.
  TQVRColor* Ambient() const { return FAmbient.get(); }
  TQVRColor* Diffuse() const { return FDiffuse.get(); }
  TQVRColor* Specular() const { return FSpecular.get(); }
  TQVRColor* Emission() const { return FEmission.get(); }
  void SetAmbient(const TQVRColor* AValue);
  void SetDiffuse(const TQVRColor* AValue);
  void SetSpecular(const TQVRColor* AValue);
  void SetEmission(const TQVRColor* AValue);
  Byte Shininess() const { return FShininess; }
  void SetShininess(Byte AValue);   // 0..128; 0 becomes 1
  TPolygonMode PolygonMode() const { return FPolygonMode; }
  void SetPolygonMode(TPolygonMode AValue);

  void Apply(TQVRRenderContextInfo& ARci, Cardinal AFace);
  void ApplyNoLighting(TQVRRenderContextInfo& ARci, Cardinal AFace);
  bool SaveToParserStruct(TQVRParserStruct* ANode);
  bool LoadFromParserStruct(TQVRParserStruct* ANode);

private:
  std::unique_ptr<TQVRColor> FAmbient, FDiffuse, FSpecular, FEmission;
  TPolygonMode FPolygonMode = pmFill;
  // Starts at 1, the same value that SetShininess stores for 0, so a new object is already in the
  // range the setter keeps.
  Byte FShininess = 1;
};

class TQVRTextureEx;

class TQVRTextureExItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRTextureExItem(TCollection* ACollection);
  ~TQVRTextureExItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;   // "Tex [index]"
  TQVRMaterial* Material() const;        // the collection's material, or nullptr
  TQVRTexture* Texture() const { return FTexture.get(); }
  void SetTexture(const TQVRTexture* AValue);
  // A stored number that SetTextureIndex can change, separate from the item's position in the
  // collection, which is what GetItem takes.
  Integer TextureIndex() const { return FTextureIndex; }
  void SetTextureIndex(Integer AValue);
  TQVRCoordinates* TextureOffset() const { return FTextureOffset.get(); }
  TQVRCoordinates* TextureScale() const { return FTextureScale.get(); }
  void SetTextureOffset(const TQVRCoordinates* AValue);
  void SetTextureScale(const TQVRCoordinates* AValue);
  void CalculateTextureMatrix();
  bool TextureMatrixIsIdentity() const { return FTextureMatrixIsIdentity; }
  // Check TextureMatrixIsIdentity first and use this only when it is false.
  // TextureMatrixFromOffsetScale leaves its matrix argument alone for offset 0 and scale 1, so
  // after a scale goes from 2 back to 1 the matrix for 2 can still be here.
  const TMatrix4f& TextureMatrix() const { return FTextureMatrix; }
  void Apply(TQVRRenderContextInfo& ARci);
  void Revert(TQVRRenderContextInfo& ARci);

private:
  std::unique_ptr<TQVRTexture> FTexture;
  // Has no initializer, unlike the flags below, so the constructor must set it before TextureIndex
  // is read.
  Integer FTextureIndex;
  std::unique_ptr<TQVRCoordinates> FTextureOffset, FTextureScale;
  bool FTextureMatrixIsIdentity = true;
  TMatrix4f FTextureMatrix{};
  bool FApplied = false;
};

class TQVRTextureEx : public TOwnedCollection
{
public:
  explicit TQVRTextureEx(TQVRMaterial* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRMaterial* Material() const;
  // Hides TCollection::Add to give the item its real type. The cast is unchecked, so the
  // collection must hold nothing but TQVRTextureExItem objects; the same goes for GetItem.
  TQVRTextureExItem* Add() { return static_cast<TQVRTextureExItem*>(TCollection::Add()); }
  TQVRTextureExItem* GetItem(Integer AIndex) const { return static_cast<TQVRTextureExItem*>(Items(AIndex)); }
  bool HasEnabledItemAt(Integer AIndex) const;
  void RecalcMatrices();
  void ApplyAll(TQVRRenderContextInfo& ARci);
  void RevertAll(TQVRRenderContextInfo& ARci);
};

class TQVRLibTexture : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRLibTexture(TCollection* ACollection);
  ~TQVRLibTexture() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  const String& Name() const { return FName; }
  // Changes only this entry's own string. Materials keep the name they look for in their own
  // FLibTextureName, which a rename here leaves as it was.
  void SetName(const String& AName) { FName = AName; }
  TQVRTexture* Texture() const { return FTexture.get(); }
  // The name and the texture's settings and picture (not the users).
  void Assign(const TPersistent* ASource) override;
  Integer UserCount() const { return FUserCount; }
  // A plain counter without locking, for the main thread. Each AddUser needs one RemoveUser: with
  // two users the first removal leaves 1 and the GL name stays, and the second brings it to 0 and
  // frees it.
  void AddUser() { ++FUserCount; }
  void RemoveUser();   // the last user frees the GL name
  void LoadFromParserStruct(TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode);

private:
  String FName;
  std::unique_ptr<TQVRTexture> FTexture;
  Integer FUserCount = 0;
};

class TQVRTextureLibrary : public TOwnedCollection
{
public:
  explicit TQVRTextureLibrary(TPersistent* AOwner = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Names need not be unique, and the later entry wins: with "Wood" at 0 and "wood" at 3, a search
  // for "WOOD" returns 3.
  Integer IndexOfName(const String& AName) const;   // last first, case-insensitive; -1 when absent
  TQVRLibTexture* FindByName(const String& AName) const;
  TQVRLibTexture* GetItem(Integer AIndex) const { return static_cast<TQVRLibTexture*>(Items(AIndex)); }
  TQVRLibTexture* Add();   // named "libtexture<count>"
  void LoadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName);
  void FreeGLHandles();
  const String& FileName() const { return FFileName; }
  // The textures and, from another library, its file name.
  void Assign(const TPersistent* ASource) override;

private:
  String FFileName;
};

// Owns its face properties, its own texture and the extra textures, but only points to libraries
// and their entries. Those raw pointers are not cleared by themselves when the target is
// destroyed, so links must be cut before that happens.
class TQVRMaterial : public TQVRUpdateAbleObject
{
public:
  explicit TQVRMaterial(TPersistent* AOwner);
  ~TQVRMaterial() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // A scene object owner gets the report; a library material owner tells its users.
  void ReportChange(TPersistent* ASender) override;
  void NotifyTexturesChanged();

  TQVRFaceProperties* FrontProperties() const { return FFrontProperties.get(); }
  TQVRFaceProperties* GetBackProperties();
  // Looks at the pointer only, without going through the non-const GetBackProperties, so asking
  // cannot change the material. HasOwnTexture and HasTextureEx work the same way.
  bool HasBackProperties() const { return FBackProperties != nullptr; }
  void SetFrontProperties(const TQVRFaceProperties* AValue);
  void SetBackProperties(const TQVRFaceProperties* AValue);
  TBlendingMode BlendingMode() const { return FBlendingMode; }
  void SetBlendingMode(TBlendingMode AValue);
  TFaceCulling FaceCulling() const { return FFaceCulling; }
  void SetFaceCulling(TFaceCulling AValue);
  TMaterialOptions MaterialOptions() const { return FMaterialOptions; }
  void SetMaterialOptions(TMaterialOptions AValue);
  // The masked bit converts to bool: with options 2, moNoLighting gives 2 & 2, which is true, and
  // moIgnoreFog gives 2 & 1, which is false.
  bool HasOption(TMaterialOption AOption) const { return FMaterialOptions & MaterialOptionBit(AOption); }

  TQVRTexture* GetTexture();
  bool HasOwnTexture() const { return FTexture != nullptr; }
  void SetTexture(const TQVRTexture* AValue);
  TQVRTextureLibrary* GetTextureLibrary() const;
  void SetTextureLibrary(TQVRTextureLibrary* AValue);
  const String& LibTextureName() const { return FLibTextureName; }
  void SetLibTextureName(const String& AName);
  TQVRLibTexture* LibTexture() const { return FLibTexture; }
  void SetLibTexture(TQVRLibTexture* AValue);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  const String& LibMaterialName() const { return FLibMaterialName; }
  void SetLibMaterialName(const String& AName);
  TQVRLibMaterial* LibMaterial() const { return FLibMaterial; }
  void SetLibMaterial(TQVRLibMaterial* AValue);
  TQVRTextureEx* GetTextureEx();
  bool HasTextureEx() const { return FTextureEx != nullptr; }
  void SetTextureEx(const TQVRTextureEx* AValue);
  bool RegUserEnabled() const { return FRegUserEnabled; }
  // Only stores the flag. Switching it neither adds nor removes a user on a library texture that
  // is already linked.
  void SetRegUserEnabled(bool AValue) { FRegUserEnabled = AValue; }
  bool NotifyTexEnabled() const { return FNotifyTexEnabled; }
  // Only stores the flag; no notification is sent for changes made before it was switched on.
  void SetNotifyTexEnabled(bool AValue) { FNotifyTexEnabled = AValue; }

  // Cuts the links to a library material and a library texture without notification.
  void ClearLibraryLinks();
  void RecalcTextureMatrices();
  bool NeedsBlending();
  TQVRTexture* GetEffectiveTexture();
  void PrepareTextures();
  void FreeGLHandles();

  void Apply(TQVRRenderContextInfo& ARci);
  // True asks the caller to render the object again (library materials with shaders only).
  bool Revert(TQVRRenderContextInfo& ARci);
  void ApplyWithoutTextures(TQVRRenderContextInfo& ARci);
  // Returns a bool as Revert does, so a caller that draws without textures must check the result
  // too instead of assuming one pass is enough.
  bool RevertWithoutTextures(TQVRRenderContextInfo& ARci);
  void ApplyFaceProperties(TQVRRenderContextInfo& ARci);

  bool SaveToParserStruct(TQVRParserStruct* ANode);
  bool LoadFromParserStruct(TQVRParserStruct* ANode);

private:
  void ApplyStates(TQVRRenderContextInfo& ARci);     // steps up to fog
  void RevertStates(TQVRRenderContextInfo& ARci);
  void ApplyFaces(TQVRRenderContextInfo& ARci);

  std::unique_ptr<TQVRFaceProperties> FFrontProperties;
  // Null until back properties exist, so test it before use; the front properties have no such
  // query.
  std::unique_ptr<TQVRFaceProperties> FBackProperties;
  TBlendingMode FBlendingMode = bmOpaque;
  TQVRTextureLibrary* FTextureLibrary = nullptr;   // not owned
  // Kept beside the FLibTexture pointer: the name is a string of the material's own and can
  // outlive the entry it refers to, while the pointer cannot.
  String FLibTextureName;
  TQVRLibTexture* FLibTexture = nullptr;           // not owned
  std::unique_ptr<TQVRTexture> FTexture;
  std::unique_ptr<TQVRTextureEx> FTextureEx;
  TQVRMaterialLibrary* FMaterialLibrary = nullptr; // not owned
  String FLibMaterialName;
  // 0 means no option is set, so neither fog nor lighting is switched off by default.
  TMaterialOptions FMaterialOptions = 0;
  TFaceCulling FFaceCulling = fcBufferDefault;
  TQVRLibMaterial* FLibMaterial = nullptr;         // not owned
  // Both flags start false, so a material takes part in user registration and texture notification
  // only after its owner turns them on.
  bool FRegUserEnabled = false;
  bool FNotifyTexEnabled = false;
};
