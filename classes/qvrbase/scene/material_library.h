// material_library.h - the material library: named library materials with texture offset and scale,
// second textures taken from other materials of the library, shaders and extra shader textures;
// the library file and binary forms; and the render protocol of library materials and shaders.
// Library materials are found by exact name through a hash; a lookup marks them requested.
// Main thread.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/collection.h"

class TQVRVirtualHandle;
class TQVRLibMaterials;
class TQVRParserEx;
class TQVRMaterialLibrary;
class TStrings;

enum TQVRShaderStyle { ssBeforeMaterial, ssAfterMaterial, ssReplaceMaterial };

// A material shader: derived classes set up their programs in DoInitialize, once per context.
class TQVRShader : public TQVRUpdateAbleComponent
{
public:
  explicit TQVRShader(TComponent* AOwner);
  ~TQVRShader() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRShaderStyle ShaderStyle() const { return FShaderStyle; }
  void SetShaderStyle(TQVRShaderStyle AValue) { FShaderStyle = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  bool Initialized() const { return FInitialized; }
  // Every user tells its users, then the shader finalises (it initialises again at next use).
  void ReportChange(TPersistent* ASender) override;
  void AddUser(TQVRLibMaterial* AUser);
  void RemoveUser(TQVRLibMaterial* AUser);
  Integer UserCount() const { return Integer(FUsers.size()); }

  void InitializeShader();
  void FinalizeShader();
  void Apply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial);
  bool Revert(TQVRRenderContextInfo& ARci);

  bool IsApplied() const { return FApplied; }
  // What the state cache's shader stack drives (PushShader, PopShader); owned by the shader.
  TQVRStateCacheShader* CacheShader() { return &FCacheShader; }
  // Told of every capability the state cache switches while the shader is on top of its stack.
  virtual void StateEnabled(Integer AState) { (void)AState; }
  virtual void StateDisabled(Integer AState) { (void)AState; }

  virtual Integer GetAttribLocation(const String& AName) { (void)AName; return -1; }
  virtual Integer GetUniformLocation(const String& AName) { (void)AName; return -1; }

protected:
  virtual void DoInitialize() {}
  virtual void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) = 0;
  virtual bool DoUnApply(TQVRRenderContextInfo& ARci) = 0;
  virtual void DoFinalize() {}

private:
  class TCacheShader : public TQVRStateCacheShader
  {
  public:
    explicit TCacheShader(TQVRShader* AShader) : FShader(AShader) {}
    bool IsApplied() const override { return FShader->IsApplied(); }
    void Apply(TQVRRenderContextInfo& ARci, void* ASender) override;
    void Revert(TQVRRenderContextInfo& ARci) override { FShader->Revert(ARci); }
    void StateEnabled(Integer AState) override { FShader->StateEnabled(AState); }
    void StateDisabled(Integer AState) override { FShader->StateDisabled(AState); }
    bool ShaderEnabled() const override { return FShader->Enabled(); }
    Integer GetUniformLocation(const String& AName) override { return FShader->GetUniformLocation(AName); }

  private:
    TQVRShader* FShader;   // not owned
  };

  void FinalizeBody();

  std::vector<TQVRLibMaterial*> FUsers;         // not owned
  std::unique_ptr<TQVRVirtualHandle> FHandle;
  TQVRShaderStyle FShaderStyle = ssAfterMaterial;
  bool FEnabled = true;
  bool FApplied = false;
  bool FInitialized = false;
  TCacheShader FCacheShader{this};
};

class TQVRShaderTexEx;

class TQVRShaderTexExItem
{
public:
  explicit TQVRShaderTexExItem(TQVRShaderTexEx* AOwner) : FOwner(AOwner) {}
  const String& LibName() const { return FLibName; }
  void SetLibName(const String& AName);
  Integer TexIndex() const { return FTexIndex; }
  void SetTexIndex(Integer AValue) { FTexIndex = AValue; }
  Integer Tag() const { return FTag; }
  void SetTag(Integer AValue) { FTag = AValue; }
  TQVRLibMaterial* LibMaterial() const { return FLibMaterial; }
  TQVRLibMaterial* Resolve();
  // Resolves the material and reinitializes it.
  void Reinitialize();
  void Apply(TQVRRenderContextInfo& ARci);
  void Revert(TQVRRenderContextInfo& ARci);
  void Assign(const TQVRShaderTexExItem& ASource);
  void LoadFromParserStruct(TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode);
  void ForgetLibMaterial(TQVRLibMaterial* AMaterial);

private:
  TQVRShaderTexEx* FOwner;                 // not owned
  String FLibName;
  TQVRLibMaterial* FLibMaterial = nullptr; // not owned
  Integer FTexIndex = 0;
  Integer FTag = 0;
  bool FApplied = false;
};

class TQVRShaderTexEx
{
public:
  explicit TQVRShaderTexEx(TQVRLibMaterial* AOwner) : FOwner(AOwner) {}
  TQVRLibMaterial* Owner() const { return FOwner; }
  TQVRShaderTexExItem* Add();
  TQVRShaderTexExItem* GetItem(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Assign(const TQVRShaderTexEx& AOther);
  void SetRequestedAll(bool AValue);
  void ReinitializeAll();
  void ApplyAll(TQVRRenderContextInfo& ARci);
  void RevertAll(TQVRRenderContextInfo& ARci);
  void LoadFromParserStruct(TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode);

private:
  TQVRLibMaterial* FOwner;                                // not owned
  std::vector<std::unique_ptr<TQVRShaderTexExItem>> FItems;
};

Cardinal LibMaterialNameHash(const String& AName);

class TQVRLibMaterial : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRLibMaterial(TCollection* ACollection);
  ~TQVRLibMaterial() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FName; }
  TQVRLibMaterials* LibMaterials() const;
  TQVRMaterialLibrary* MaterialLibrary() const;

  const String& Name() const { return FName; }
  void SetName(const String& AName);
  Cardinal NameHash() const { return FNameHash; }
  TQVRMaterial* Material() const { return FMaterial.get(); }
  void SetMaterial(const TQVRMaterial* AValue) { FMaterial->Assign(AValue); }
  Integer Tag() const { return FTag; }
  void SetTag(Integer AValue) { FTag = AValue; }
  TQVRCoordinates* TextureOffset() const { return FTextureOffset.get(); }
  TQVRCoordinates* TextureScale() const { return FTextureScale.get(); }
  void SetTextureOffset(const TQVRCoordinates* AValue);
  void SetTextureScale(const TQVRCoordinates* AValue);
  bool TextureMatrixIsIdentity() const { return FTextureMatrixIsIdentity; }
  const TMatrix4f& TextureMatrix() const { return FTextureMatrix; }
  void UpdateTextureMatrix();
  const String& Texture2Name() const { return FTexture2Name; }
  void SetTexture2Name(const String& AName);
  TQVRLibMaterial* GetLibMaterial2();
  TQVRLibMaterial* ResolvedLibMaterial2() const { return FLibMaterial2; }
  void SetLibMaterial2(TQVRLibMaterial* AValue);
  TQVRShader* Shader() const { return FShader; }
  void SetShader(TQVRShader* AValue);
  bool Requested() const { return FRequested; }
  void SetRequested(bool AValue);
  TQVRShaderTexEx* ShaderTexEx() const { return FShaderTexEx.get(); }

  void AddUser(TPersistent* AUser);
  void RemoveUser(TPersistent* AUser);
  const std::vector<TPersistent*>& Users() const { return FUsers; }
  void NotifyUsers();
  void NotifyUsersTexturesChanged();
  // Both follow second textures and shader textures once each, so cycles end.
  void Reinitialize();
  void FreeGLHandles();
  void PrepareTextures() { FMaterial->PrepareTextures(); }
  // The texture-needed handler of the material's textures: the library's hook, then its folders.
  void ResolveTextureFileName(TPersistent* ASender, String& AName);

  void Apply(TQVRRenderContextInfo& ARci);
  bool Revert(TQVRRenderContextInfo& ARci);
  void ApplyWithMatrix(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix);
  bool RevertWithMatrix(TQVRRenderContextInfo& ARci);
  void ApplyWithoutTextures(TQVRRenderContextInfo& ARci) { FMaterial->ApplyWithoutTextures(ARci); }
  bool RevertWithoutTextures(TQVRRenderContextInfo& ARci) { FMaterial->RevertWithoutTextures(ARci); return false; }

private:
  void ReinitializeVisited(std::set<const TQVRLibMaterial*>& AVisited);
  void FreeGLHandlesVisited(std::set<const TQVRLibMaterial*>& AVisited);
  TQVRLibMaterial* UsableSecond();
  void DoApply(TQVRRenderContextInfo& ARci, const TMatrix4f* AMatrix);
  bool DoRevert(TQVRRenderContextInfo& ARci, bool AAlwaysReset);
  void HookTexture();

  std::vector<TPersistent*> FUsers;              // not owned
  String FName;
  Cardinal FNameHash = 0;
  std::unique_ptr<TQVRMaterial> FMaterial;
  std::unique_ptr<TQVRCoordinates> FTextureOffset, FTextureScale;
  bool FTextureMatrixIsIdentity = true;
  TMatrix4f FTextureMatrix{};
  const TMatrix4f* FAppliedMatrix = nullptr;
  String FTexture2Name;
  TQVRShader* FShader = nullptr;                 // not owned
  TQVRLibMaterial* FLibMaterial2 = nullptr;      // not owned
  Integer FTag = 0;
  bool FRequested = false;
  std::unique_ptr<TQVRShaderTexEx> FShaderTexEx;
  bool FNotifying = false;
};

class TQVRLibMaterials : public TOwnedCollection
{
public:
  explicit TQVRLibMaterials(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRMaterialLibrary* Library() const;
  TQVRLibMaterial* Add() { return static_cast<TQVRLibMaterial*>(TCollection::Add()); }
  TQVRLibMaterial* GetItem(Integer AIndex) const { return static_cast<TQVRLibMaterial*>(Items(AIndex)); }
  // Exact, case-sensitive; marks the material found as requested.
  TQVRLibMaterial* FindByName(const String& AName) const;
  Integer IndexOfName(const String& AName) const;
  String MakeUniqueName(const String& ABase) const;
  void Reinitialize();
  void FreeGLHandles();
  void PrepareTextures();
};

class TQVRMaterialLibrary : public TQVRCadenceAbleComponent
{
public:
  explicit TQVRMaterialLibrary(TComponent* AOwner);
  ~TQVRMaterialLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Loaded() override;
  TQVRLibMaterials* Materials() const { return FMaterials.get(); }
  void SetMaterials(const TQVRLibMaterials* AValue) { FMaterials->Assign(AValue); }
  const String& TexturePaths() const { return FTexturePaths; }
  void SetTexturePaths(const String& AText);
  const std::vector<String>& TextureFolders() const { return FTextureFolders; }
  TQVRTextureLibrary* TextureLibrary() const { return FTextureLibrary; }
  void SetTextureLibrary(TQVRTextureLibrary* AValue);
  TTextureNeededEvent OnTextureNeeded;

  static TQVRLibMaterial* FindMaterial(const TQVRMaterialLibrary* ALibrary, const String& AName);
  TQVRLibMaterial* FindMaterial(const String& AName) const { return FindMaterial(this, AName); }
  void DestroyAllHandles() { FMaterials->FreeGLHandles(); }
  void FreeGLHandles();
  TQVRLibMaterial* CreateTextureMaterial(const String& AName, const String& AImageFileName, bool APersistent);
  TQVRLibMaterial* CreateBitmapMaterial(const String& AName, const TBitmap* ABitmap);

  void SaveToFile(const String& AFileName);
  // One section per material, as SaveToFile writes them.
  void SaveToDocument(TQVRParserEx& ADocument) const;
  // A missing or unreadable file gives an empty library; a file that read becomes FileName.
  void LoadFromFile(const String& AFileName);
  // The library file the materials were last read from (or written to by a person's "Save as");
  // empty for a library made in memory.
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AName) { FFileName = AName; }
  // The library file's sections as read into a document.
  void LoadFromDocument(const TQVRParserEx& ADocument);
  void WriteToStream(TStream* AStream);
  // Raises the archive errors (EReadError, EFilerException) for malformed data.
  void ReadFromStream(TStream* AStream);

private:
  std::unique_ptr<TQVRLibMaterials> FMaterials;
  String FTexturePaths;
  std::vector<String> FTextureFolders;
  TQVRTextureLibrary* FTextureLibrary = nullptr;   // not owned
  String FFileName;
};
