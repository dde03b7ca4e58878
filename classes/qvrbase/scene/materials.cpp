// materials.cpp - face properties, materials with their links, extra textures and texture libraries.
#include "qvrbase/scene/materials.h"

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// Applies the surface settings of a scene object or library entry to GL and undoes them after
// drawing. A material with a linked library material hands Apply and Revert to it; otherwise it
// sets states and face colours first, then textures from its own texture, a library texture or the
// extra texture collection. Revert works out again what to undo, so links, options and texture
// settings must not change between the two calls. Library links are held as a name and a pointer,
// and a new library means a new lookup by name. Changes climb to the material, whose ReportChange
// tells its owner. These name tables are indexed by enum value, so their order must follow the
// enums.
const char* const PolygonModeNames[3] = {"pmFill", "pmLines", "pmPoints"};
const char* const BlendingModeNames[6] = {"bmOpaque", "bmTransparency", "bmAdditive", "bmAlphaTest50", "bmAlphaTest100", "bmModulate"};
const char* const FaceCullingNames[3] = {"fcBufferDefault", "fcCull", "fcNoCull"};
const char* const MaterialOptionNames[2] = {"moIgnoreFog", "moNoLighting"};

namespace {

// N is deduced from the table passed in, so the span handed to the lookup covers exactly that
// table. A missing key returns ACurrent, which lets a partial file leave the other settings as
// they are.
template <size_t N>
int MaterialReadEnum(TQVRParserStruct* ANode, const char* AKey, const char* const (&ANames)[N], int ACurrent)
{
  if (!ANode->FindKey(AKey))
    return ACurrent;
  // ACurrent goes along as the fallback for a text that names no entry.
  return EnumIndexOfName(std::span<const char* const>(ANames, N), ANode->GetValue(AKey), ACurrent);
}

}  // namespace

// TQVRFaceProperties -----------------------------------------------------------------------------

const TMetaClass& TQVRFaceProperties::StaticClass()
{
  using F = TQVRFaceProperties;
  static const TMetaClass M(
      "TQVRFaceProperties", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRFaceProperties>(),
      {ObjectProperty<F>("Ambient", &F::Ambient, nullptr), ObjectProperty<F>("Diffuse", &F::Diffuse, nullptr),
       ObjectProperty<F>("Emission", &F::Emission, nullptr),
       IntegerProperty<F>("Shininess", &F::Shininess, &F::SetShininess, 1),
       EnumProperty<F>("PolygonMode", std::vector<String>(std::begin(PolygonModeNames), std::end(PolygonModeNames)),
                       &F::PolygonMode, &F::SetPolygonMode, pmFill),
       ObjectProperty<F>("Specular", &F::Specular, nullptr)});
  return M;
}

// The four starting colours equal GL's own default material: ambient 0.2, diffuse 0.8, specular
// and emission black, all with alpha 1.
TQVRFaceProperties::TQVRFaceProperties(TPersistent* AOwner)
    : TQVRUpdateAbleObject(AOwner), FAmbient(std::make_unique<TQVRColor>(this, TVector4f{0.2f, 0.2f, 0.2f, 1})),
      FDiffuse(std::make_unique<TQVRColor>(this, TVector4f{0.8f, 0.8f, 0.8f, 1})),
      FSpecular(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 1})),
      FEmission(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 1}))
{
}

TQVRFaceProperties::~TQVRFaceProperties() = default;

// Copies values into the existing colour objects, so pointers to them held elsewhere stay valid. A
// source of another class, or null, changes nothing and reports nothing.
void TQVRFaceProperties::Assign(const TPersistent* ASource)
{
  if (auto* Other = dynamic_cast<const TQVRFaceProperties*>(ASource)) {
    FAmbient->Initialize(Other->FAmbient->Color());
    FDiffuse->Initialize(Other->FDiffuse->Color());
    FSpecular->Initialize(Other->FSpecular->Color());
    FEmission->Initialize(Other->FEmission->Color());
    FShininess = Other->FShininess;
    FPolygonMode = Other->FPolygonMode;
    // Sent after the last field is copied, so a listener that reads the properties now sees the
    // complete new set.
    ReportChange(this);
  }
}

// These four setters copy the colour value and do not keep AValue, which must not be null. They
// report even if the colour is the same as before.
void TQVRFaceProperties::SetAmbient(const TQVRColor* AValue) { FAmbient->Initialize(AValue->Color()); ReportChange(this); }
void TQVRFaceProperties::SetDiffuse(const TQVRColor* AValue) { FDiffuse->Initialize(AValue->Color()); ReportChange(this); }
void TQVRFaceProperties::SetSpecular(const TQVRColor* AValue) { FSpecular->Initialize(AValue->Color()); ReportChange(this); }
void TQVRFaceProperties::SetEmission(const TQVRColor* AValue) { FEmission->Initialize(AValue->Color()); ReportChange(this); }

void TQVRFaceProperties::SetShininess(Byte AValue)
{
  // Zero is raised to 1, so the stored value stays within 1 to 128 whatever byte comes in.
  if (AValue == 0)
    AValue = 1;
  // Why: GL refuses a shininess above 128.
  if (AValue > 128)
    AValue = 128;
  // The comparison is made on the clamped value: with 128 stored, setting 200 becomes 128 and
  // reports no change.
  if (AValue != FShininess) {
    FShininess = AValue;
    ReportChange(this);
  }
}

void TQVRFaceProperties::SetPolygonMode(TPolygonMode AValue)
{
  if (AValue != FPolygonMode) {
    FPolygonMode = AValue;
    ReportChange(this);
  }
}

// Indexed by TPolygonMode, in the same order as PolygonModeNames; a new mode needs an entry in
// both.
static const Cardinal MaterialPolygonModes[3] = {GL_FILL, GL_LINE, GL_POINT};

// Goes through the state cache for both the colours and the polygon mode. AFace is GL_FRONT or
// GL_BACK as chosen by TQVRMaterial::ApplyFaces.
void TQVRFaceProperties::Apply(TQVRRenderContextInfo& ARci, Cardinal AFace)
{
  ARci.GLStates->SetMaterialColors(AFace, FEmission->Color(), FAmbient->Color(), FDiffuse->Color(), FSpecular->Color(),
                                   FShininess);
  ARci.GLStates->SetPolygonMode(AFace, MaterialPolygonModes[FPolygonMode]);
}

// With lighting off GL ignores material colours, so the diffuse colour, alpha included, is set as
// the current vertex colour instead. That colour is sent to GL directly and not through the state
// cache.
void TQVRFaceProperties::ApplyNoLighting(TQVRRenderContextInfo& ARci, Cardinal AFace)
{
  glColor4fv(FDiffuse->GetColorPtr());
  ARci.GLStates->SetPolygonMode(AFace, MaterialPolygonModes[FPolygonMode]);
}

bool TQVRFaceProperties::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  ANode->SetColorValue("Ambient", FAmbient->Color());
  ANode->SetColorValue("Diffuse", FDiffuse->Color());
  ANode->SetColorValue("Emission", FEmission->Color());
  ANode->SetColorValue("Specular", FSpecular->Color());
  ANode->SetIntValue("Shininess", FShininess);
  ANode->SetValue("PolygonMode", PolygonModeNames[FPolygonMode]);
  return true;
}

// A null node returns false and leaves the properties untouched; TQVRMaterial relies on this when
// a file has no section for a face. Keys that are absent keep their current values.
bool TQVRFaceProperties::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  struct TColorKey { const char* Key; TQVRColor* Color; };
  for (const TColorKey& K : {TColorKey{"Ambient", FAmbient.get()}, TColorKey{"Diffuse", FDiffuse.get()},
                             TColorKey{"Emission", FEmission.get()}, TColorKey{"Specular", FSpecular.get()}})
    if (ANode->FindKey(K.Key))
      // Why: missing components of a present colour keep the colour's current values.
      K.Color->SetColor(ANode->GetColorValue(K.Key, K.Color->Color()));
  if (ANode->FindKey("Shininess"))
    // Why clamped before the byte: a key of 300 would wrap to 44.
    SetShininess(Byte(std::clamp(ANode->GetIntValue("Shininess", FShininess), 0, 128)));
  // The setter is used so that a changed mode is reported, while an absent key gives back the
  // current mode and stays silent.
  SetPolygonMode(TPolygonMode(MaterialReadEnum(ANode, "PolygonMode", PolygonModeNames, FPolygonMode)));
  return true;
}

// TQVRTextureExItem, TQVRTextureEx ---------------------------------------------------------------

const TMetaClass& TQVRTextureExItem::StaticClass()
{
  using C = TQVRTextureExItem;
  static const TMetaClass M("TQVRTextureExItem", &TCollectionItem::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("Texture", &C::Texture, nullptr),
                             IntegerProperty<C>("TextureIndex", &C::TextureIndex, &C::SetTextureIndex),
                             ObjectProperty<C>("TextureOffset", &C::TextureOffset, nullptr),
                             ObjectProperty<C>("TextureScale", &C::TextureScale, nullptr)});
  return M;
}

// The texture index starts as the item's collection ID, so items added one after another begin on
// different units instead of all on unit 0.
TQVRTextureExItem::TQVRTextureExItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FTexture(std::make_unique<TQVRTexture>(this)), FTextureIndex(ID()),
      FTextureOffset(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csFree)),
      FTextureScale(std::make_unique<TQVRCoordinates>(this, TVector4f{1, 1, 1, 0}, csFree))
{
  // The handlers are set only now because CalculateTextureMatrix reads both the offset and the
  // scale, so both objects must exist before either can call it.
  FTextureOffset->OnNotifyChange = [this](TQVRUpdateAbleObject*) { CalculateTextureMatrix(); };
  FTextureScale->OnNotifyChange = [this](TQVRUpdateAbleObject*) { CalculateTextureMatrix(); };
}

TQVRTextureExItem::~TQVRTextureExItem()
{
  // The handlers capture this and reach both coordinate objects, so they are taken off before the
  // members are destroyed.
  FTextureOffset->OnNotifyChange = nullptr;
  FTextureScale->OnNotifyChange = nullptr;
}

// Null when the item is not in a TQVRTextureEx or that collection's owner is not a material;
// callers must test the result.
TQVRMaterial* TQVRTextureExItem::Material() const
{
  auto* Collection = dynamic_cast<TQVRTextureEx*>(this->Collection());
  return Collection ? Collection->Material() : nullptr;
}

String TQVRTextureExItem::DisplayName() const
{
  return Format("Tex [%d]", FTextureIndex);
}

void TQVRTextureExItem::Assign(const TPersistent* ASource)
{
  if (auto* Other = dynamic_cast<const TQVRTextureExItem*>(ASource)) {
    FTexture->Assign(Other->FTexture.get());
    FTextureIndex = Other->FTextureIndex;
    // The offset and scale are set without their change handlers, so the matrix is computed once
    // below from the final pair and not from a new offset with an old scale.
    FTextureOffset->SetVector4NoNotify(Other->FTextureOffset->AsVector());
    FTextureScale->SetVector4NoNotify(Other->FTextureScale->AsVector());
    CalculateTextureMatrix();
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TQVRTextureExItem::SetTexture(const TQVRTexture* AValue)
{
  // The texture does not enter into the matrix; the recalculation that follows serves to report
  // the change to the material.
  FTexture->Assign(AValue);
  CalculateTextureMatrix();
}

void TQVRTextureExItem::SetTextureIndex(Integer AValue)
{
  // The index is added to GL_TEXTURE0, so a negative one would not name a texture unit; -3 is
  // stored as 0.
  AValue = std::max(AValue, 0);
  if (AValue != FTextureIndex) {
    FTextureIndex = AValue;
    // The matrix does not depend on the index. The call is made because it also reports the change
    // to the material.
    CalculateTextureMatrix();
  }
}

void TQVRTextureExItem::SetTextureOffset(const TQVRCoordinates* AValue)
{
  FTextureOffset->Assign(AValue);
  CalculateTextureMatrix();
}

void TQVRTextureExItem::SetTextureScale(const TQVRCoordinates* AValue)
{
  FTextureScale->Assign(AValue);
  CalculateTextureMatrix();
}

// Returns false for offset 0 and scale 1 in X, Y and Z, and then leaves AMatrix unwritten, so the
// caller must use the result before the matrix. W is not looked at. The comparison is exact: an X
// scale of 1.0001 already gives a real matrix and true.
bool TextureMatrixFromOffsetScale(const TVector4f& AOffset, const TVector4f& AScale, TMatrix4f& AMatrix)
{
  const TVector4f& O = AOffset;
  const TVector4f& S = AScale;
  if (O.X == 0 && O.Y == 0 && O.Z == 0 && S.X == 1 && S.Y == 1 && S.Z == 1)
    return false;
  Mat4ScaleTranslation(TVector3f{S.X, S.Y, S.Z}, TVector3f{O.X, O.Y, O.Z}, AMatrix);
  return true;
}

void TQVRTextureExItem::CalculateTextureMatrix()
{
  // The flag and the matrix belong together: while the flag is true the matrix may hold old
  // values, and Apply loads the identity instead.
  FTextureMatrixIsIdentity =
      !TextureMatrixFromOffsetScale(FTextureOffset->AsVector(), FTextureScale->AsVector(), FTextureMatrix);
  if (TQVRMaterial* M = Material())
    M->ReportChange(this);
}

// Pushes a texture matrix on the item's unit and then applies the texture in the way its index
// calls for. FApplied records that the push took place, so that Revert pops just what was pushed.
void TQVRTextureExItem::Apply(TQVRRenderContextInfo& ARci)
{
  // Cleared before the early return, so a texture that is disabled now is not reverted on the
  // strength of an earlier frame.
  FApplied = false;
  if (FTexture->Disabled())
    return;
  // Each texture unit has its own matrix stack, so the unit must be active before the push.
  glActiveTextureARB(GL_TEXTURE0 + FTextureIndex);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  if (FTextureMatrixIsIdentity)
    glLoadIdentity();
  else
    glLoadMatrixf(&FTextureMatrix[0].X);
  // The modelview mode and unit 0 are restored before the texture's own apply code runs, so it
  // starts from the same state for every index.
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0);
  // Unit 0 takes the ordinary texture path and unit 1 the second-texture path; higher indexes use
  // the general one. Revert must choose by the same index.
  if (FTextureIndex == 0)
    FTexture->Apply(ARci);
  else if (FTextureIndex == 1)
    FTexture->ApplyAsSecondTexture(ARci, nullptr);
  else
    FTexture->ApplyToUnit(FTextureIndex + 1, ARci, nullptr);
  FApplied = true;
}

// Undoes Apply in reverse order: the texture first, then the matrix. The texture index must not
// have changed since Apply, or the pop would reach the stack of another unit and leave the pushed
// matrix behind.
void TQVRTextureExItem::Revert(TQVRRenderContextInfo& ARci)
{
  if (!FApplied)
    return;
  if (FTextureIndex == 0)
    FTexture->Revert(ARci);
  else if (FTextureIndex == 1)
    FTexture->RevertAsSecondTexture(ARci, nullptr);
  else
    FTexture->RevertFromUnit(FTextureIndex + 1, ARci, nullptr);
  // Pops on the unit where Apply pushed, then puts back modelview mode and unit 0, which the code
  // around it counts on.
  glActiveTextureARB(GL_TEXTURE0 + FTextureIndex);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0);
  FApplied = false;
}

const TMetaClass& TQVRTextureEx::StaticClass()
{
  static const TMetaClass M("TQVRTextureEx", &TOwnedCollection::StaticClass(), nullptr);
  return M;
}

TQVRTextureEx::TQVRTextureEx(TQVRMaterial* AOwner) : TOwnedCollection(AOwner, &TQVRTextureExItem::StaticClass()) {}

TQVRMaterial* TQVRTextureEx::Material() const { return dynamic_cast<TQVRMaterial*>(GetOwner()); }

// Several items may share an index; one enabled texture among them is enough. The material uses
// this for unit 0 to decide whether the collection replaces its main texture.
bool TQVRTextureEx::HasEnabledItemAt(Integer AIndex) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetItem(I)->TextureIndex() == AIndex && GetItem(I)->Texture()->IsEnabled())
      return true;
  return false;
}

// Recalculates every item even if nothing changed, and each item reports to the material, so three
// items give three reports.
void TQVRTextureEx::RecalcMatrices()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->CalculateTextureMatrix();
}

void TQVRTextureEx::ApplyAll(TQVRRenderContextInfo& ARci)
{
  if (!GL_ARB_multitexture)
    return;
  // A bit mask with bit n for unit n, gathered from enabled items whose mapping mode is tmmUser.
  // Items on units 1 and 3 give 2 + 8 = 10. Unit 0 is left out, and an index of 32 or more is
  // skipped because the shift would pass the width of the mask.
  Cardinal Units = 0;
  for (Integer I = 0; I < Count(); ++I) {
    TQVRTextureExItem* Item = GetItem(I);
    Item->Apply(ARci);
    if (Item->Texture()->IsEnabled() && Item->TextureIndex() > 0 && Item->Texture()->MappingMode() == tmmUser &&
        Item->TextureIndex() < 32)
      Units |= 1u << Item->TextureIndex();
  }
  // Without such a unit the current texture coordinate mapping is left alone.
  if (Units)
    MapTexCoordToArbitraryAdd(Units);
}

// Needs the same extension test as ApplyAll, since the items call multitexture functions. Items
// that Apply skipped are skipped here by their own FApplied flag.
void TQVRTextureEx::RevertAll(TQVRRenderContextInfo& ARci)
{
  if (!GL_ARB_multitexture)
    return;
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->Revert(ARci);
}

// TQVRLibTexture, TQVRTextureLibrary -------------------------------------------------------------

const TMetaClass& TQVRLibTexture::StaticClass()
{
  static const TMetaClass M("TQVRLibTexture", &TCollectionItem::StaticClass(), FactoryOf<TQVRLibTexture>());
  return M;
}

TQVRLibTexture::TQVRLibTexture(TCollection* ACollection)
    : TCollectionItem(ACollection), FTexture(std::make_unique<TQVRTexture>(this))
{
}

TQVRLibTexture::~TQVRLibTexture() = default;

// Copies the name and the texture but not the user count, which belongs to the materials linked to
// this particular item.
void TQVRLibTexture::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TQVRLibTexture*>(ASource);
  if (!Source) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  FName = Source->FName;
  FTexture->Assign(Source->FTexture.get());
}

// Frees the GL handles when the last user leaves; the texture object itself stays in the library.
// A call with the count already at 0 does nothing, so the count cannot go negative.
void TQVRLibTexture::RemoveUser()
{
  if (FUserCount > 0 && --FUserCount == 0)
    FTexture->FreeGLHandles();
}

// Replaces the name that Add gave the item; a null node leaves it empty.
void TQVRLibTexture::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  FName = ANode ? ANode->GetValue("LibTextureName") : String();
  FTexture->LoadFromParserStruct(ANode);
}

void TQVRLibTexture::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  ANode->SetValue("LibTextureName", FName);
  FTexture->SaveToParserStruct(ANode);
}

const TMetaClass& TQVRTextureLibrary::StaticClass()
{
  static const TMetaClass M("TQVRTextureLibrary", &TOwnedCollection::StaticClass(), nullptr);
  return M;
}

TQVRTextureLibrary::TQVRTextureLibrary(TPersistent* AOwner) : TOwnedCollection(AOwner, &TQVRLibTexture::StaticClass()) {}

// The base copies the items; the file name is added here, so the copy refers to the same file as
// its source.
void TQVRTextureLibrary::Assign(const TPersistent* ASource)
{
  TOwnedCollection::Assign(ASource);
  if (const auto* Source = dynamic_cast<const TQVRTextureLibrary*>(ASource))
    FFileName = Source->FFileName;
}

// Ignores case, unlike the lookup of library materials. The search runs from the end, so among
// equal names the item added last is found.
Integer TQVRTextureLibrary::IndexOfName(const String& AName) const
{
  for (Integer I = Count() - 1; I >= 0; --I)
    if (SameText(GetItem(I)->Name(), AName))
      return I;
  return -1;
}

TQVRLibTexture* TQVRTextureLibrary::FindByName(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I < 0 ? nullptr : GetItem(I);
}

TQVRLibTexture* TQVRTextureLibrary::Add()
{
  auto* Item = static_cast<TQVRLibTexture*>(TCollection::Add());
  // Count already includes the new item, so the first one in an empty library is named
  // libtexture1.
  Item->SetName("libtexture" + IntToStr(Count()));
  return Item;
}

// The old items and file name are replaced before reading. If the file cannot be read, the library
// is left empty with FileName set to the file that was asked for.
void TQVRTextureLibrary::LoadFromFile(const String& AFileName)
{
  Clear();
  FFileName = AFileName;
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    return;
  for (int I = 0; I < Document.Count(); ++I)
    Add()->LoadFromParserStruct(Document.Section(I));
}

void TQVRTextureLibrary::SaveToFile(const String& AFileName)
{
  TQVRParserEx Document;
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SaveToParserStruct(Document.AddSection());
  Document.SaveToFile(AFileName);
  FFileName = AFileName;
}

// Frees the GL side of every texture whatever its user count; items, names and links from
// materials stay.
void TQVRTextureLibrary::FreeGLHandles()
{
  for (Integer I = Count() - 1; I >= 0; --I)
    GetItem(I)->Texture()->FreeGLHandles();
}

// TQVRMaterial -----------------------------------------------------------------------------------

const TMetaClass& TQVRMaterial::StaticClass()
{
  using T = TQVRMaterial;
  // With a library material linked, drawing uses that material's values, so these local ones are
  // left out of the stored form.
  auto WithoutLibMaterial = [](TPropInfo P) {
    P.Stored = [](const TPersistent& O) { return static_cast<const T&>(O).LibMaterial() == nullptr; };
    return P;
  };
  // References to items of collections owned elsewhere: their names carry them in files.
  auto NotStored = [](TPropInfo P) {
    P.Stored = [](const TPersistent&) { return false; };
    return P;
  };
  static const TMetaClass M(
      "TQVRMaterial", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRMaterial>(),
      {WithoutLibMaterial(ObjectProperty<T>("BackProperties", [](const T& A) { return const_cast<T&>(A).GetBackProperties(); }, nullptr)),
       WithoutLibMaterial(ObjectProperty<T>("FrontProperties", &T::FrontProperties, nullptr)),
       WithoutLibMaterial(EnumProperty<T>("BlendingMode", std::vector<String>(std::begin(BlendingModeNames), std::end(BlendingModeNames)),
                                          &T::BlendingMode, &T::SetBlendingMode, bmOpaque)),
       SetProperty<T>("MaterialOptions", std::vector<String>(std::begin(MaterialOptionNames), std::end(MaterialOptionNames)),
                      &T::MaterialOptions, &T::SetMaterialOptions, 0),
       WithoutLibMaterial(ObjectProperty<T>("Texture", [](const T& A) { return const_cast<T&>(A).GetTexture(); }, nullptr)),
       EnumProperty<T>("FaceCulling", std::vector<String>(std::begin(FaceCullingNames), std::end(FaceCullingNames)),
                       &T::FaceCulling, &T::SetFaceCulling, fcBufferDefault),
       NotStored(ObjectProperty<T>("TextureLibrary", &T::GetTextureLibrary, &T::SetTextureLibrary)),
       StringProperty<T>("LibTextureName", &T::LibTextureName, &T::SetLibTextureName, String()),
       NotStored(ObjectProperty<T>("LibTexture", &T::LibTexture, &T::SetLibTexture)),
       ObjectProperty<T>("MaterialLibrary", &T::MaterialLibrary, &T::SetMaterialLibrary),
       StringProperty<T>("LibMaterialName", &T::LibMaterialName, &T::SetLibMaterialName, String()),
       NotStored(ObjectProperty<T>("LibMaterial", &T::LibMaterial, &T::SetLibMaterial)),
       [] {
         TPropInfo P = ObjectProperty<T>("TextureEx", [](const T& A) { return const_cast<T&>(A).GetTextureEx(); }, nullptr);
         // HasTextureEx is asked first because GetTextureEx creates the collection on demand;
         // checking whether to store it must not bring it into being.
         P.Stored = [](const TPersistent& O) {
           const T& A = static_cast<const T&>(O);
           return A.HasTextureEx() && const_cast<T&>(A).GetTextureEx()->Count() > 0;
         };
         return P;
       }(),
       BooleanProperty<T>("RegUserEnabled", &T::RegUserEnabled, &T::SetRegUserEnabled, false),
       BooleanProperty<T>("NotifyTexEnabled", &T::NotifyTexEnabled, &T::SetNotifyTexEnabled, false)});
  return M;
}

// Only the front properties exist from the start. Back properties, texture and extra textures are
// created by their getters at first use, so code that must not create them tests the fields
// directly.
TQVRMaterial::TQVRMaterial(TPersistent* AOwner)
    : TQVRUpdateAbleObject(AOwner), FFrontProperties(std::make_unique<TQVRFaceProperties>(this))
{
}

// Signs off from the library material and library texture, which the material does not own, before
// its own parts go. The user count of a library texture drops here, which may free its GL handles.
TQVRMaterial::~TQVRMaterial()
{
  if (FLibMaterial && FRegUserEnabled)
    FLibMaterial->RemoveUser(this);
  FLibMaterial = nullptr;
  if (FLibTexture)
    FLibTexture->RemoveUser();
  FLibTexture = nullptr;
  FTextureEx.reset();
  FTexture.reset();
  FBackProperties.reset();
  FFrontProperties.reset();
}

// An owner that implements TQVRMaterialOwner is told directly; an owning library material passes
// the news on to its users. With any other owner, or none, nothing happens.
void TQVRMaterial::NotifyTexturesChanged()
{
  if (auto* Owner = dynamic_cast<TQVRMaterialOwner*>(this->Owner()))
    Owner->MaterialTexturesChanged(this);
  else if (auto* Lib = dynamic_cast<TQVRLibMaterial*>(this->Owner()))
    Lib->NotifyUsersTexturesChanged();
}

// Finds its receiver as NotifyTexturesChanged does, but sends the general change. The sender is
// ignored, so the owner learns which material changed but not which part of it.
void TQVRMaterial::ReportChange(TPersistent*)
{
  if (auto* Owner = dynamic_cast<TQVRMaterialOwner*>(this->Owner()))
    Owner->MaterialChanged(this);
  else if (auto* Lib = dynamic_cast<TQVRLibMaterial*>(this->Owner()))
    Lib->NotifyUsers();
}

TQVRFaceProperties* TQVRMaterial::GetBackProperties()
{
  if (!FBackProperties)
    FBackProperties = std::make_unique<TQVRFaceProperties>(this);
  return FBackProperties.get();
}

void TQVRMaterial::SetFrontProperties(const TQVRFaceProperties* AValue)
{
  FFrontProperties->Assign(AValue);
  ReportChange(this);
}

void TQVRMaterial::SetBackProperties(const TQVRFaceProperties* AValue)
{
  GetBackProperties()->Assign(AValue);
  ReportChange(this);
}

void TQVRMaterial::SetBlendingMode(TBlendingMode AValue)
{
  if (AValue != FBlendingMode) {
    FBlendingMode = AValue;
    ReportChange(this);
  }
}

void TQVRMaterial::SetFaceCulling(TFaceCulling AValue)
{
  if (AValue != FFaceCulling) {
    FFaceCulling = AValue;
    ReportChange(this);
  }
}

void TQVRMaterial::SetMaterialOptions(TMaterialOptions AValue)
{
  if (AValue != FMaterialOptions) {
    FMaterialOptions = AValue;
    ReportChange(this);
  }
}

// A linked library texture comes before the material's own one, and changes made through the
// result then reach every material that shares it. Without a link the own texture is created if
// missing, so the result is never null.
TQVRTexture* TQVRMaterial::GetTexture()
{
  if (FLibTexture)
    return FLibTexture->Texture();
  if (!FTexture)
    FTexture = std::make_unique<TQVRTexture>(this);
  return FTexture.get();
}

void TQVRMaterial::SetTexture(const TQVRTexture* AValue)
{
  // While a library texture is linked the call is ignored, so a shared texture is not overwritten
  // from one material.
  if (FLibTexture)
    return;
  if (!AValue) {
    FTexture.reset();
    return;
  }
  GetTexture()->Assign(AValue);
}

// The material's own setting comes first, then the texture library of its material library, which
// is read afresh at each call.
TQVRTextureLibrary* TQVRMaterial::GetTextureLibrary() const
{
  if (FTextureLibrary)
    return FTextureLibrary;
  return FMaterialLibrary ? FMaterialLibrary->TextureLibrary() : nullptr;
}

void TQVRMaterial::SetTextureLibrary(TQVRTextureLibrary* AValue)
{
  if (AValue == FTextureLibrary)
    return;
  // A library equal to the one the material library already offers is not stored. The field stays
  // null, and GetTextureLibrary goes on following the material library if that one is later given
  // another.
  FTextureLibrary = nullptr;
  if (!FMaterialLibrary || AValue != FMaterialLibrary->TextureLibrary())
    FTextureLibrary = AValue;
  // The same name may stand for another texture, or none, in the new library, so the link is
  // looked up again.
  SetLibTextureName(FLibTextureName);
}

// The name is kept even if nothing is found, so setting a library later can still resolve it. The
// user count changes only when the link does.
void TQVRMaterial::SetLibTextureName(const String& AName)
{
  TQVRTextureLibrary* Library = GetTextureLibrary();
  TQVRLibTexture* Found = Library ? Library->FindByName(AName) : nullptr;
  FLibTextureName = AName;
  if (Found != FLibTexture) {
    if (FLibTexture)
      FLibTexture->RemoveUser();
    FLibTexture = Found;
    if (FLibTexture) {
      FLibTexture->AddUser();
      // The own texture is dropped once a library texture is linked, because Apply prefers
      // FTexture and would otherwise draw with the old one.
      FTexture.reset();
    }
  }
}

// Does nothing without a texture library. Null removes the link and clears the name; otherwise the
// name is taken from the item, so name and link agree.
void TQVRMaterial::SetLibTexture(TQVRLibTexture* AValue)
{
  if (!GetTextureLibrary() || AValue == FLibTexture)
    return;
  if (FLibTexture)
    FLibTexture->RemoveUser();
  FLibTexture = AValue;
  if (FLibTexture) {
    FLibTexture->AddUser();
    FTexture.reset();
    FLibTextureName = FLibTexture->Name();
  } else
    FLibTextureName.clear();
}

// Keeps the name and looks it up in the new library. With null the link goes but the name stays,
// ready for the next library.
void TQVRMaterial::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  if (AValue != FMaterialLibrary) {
    FMaterialLibrary = AValue;
    SetLibMaterialName(FLibMaterialName);
  }
}

// Moves the link to the material found, or to none, and keeps the name either way. Registration as
// a user moves with the link, but only while FRegUserEnabled is set.
void TQVRMaterial::SetLibMaterialName(const String& AName)
{
  TQVRLibMaterial* Found = FMaterialLibrary ? FMaterialLibrary->Materials()->FindByName(AName) : nullptr;
  FLibMaterialName = AName;
  if (Found != FLibMaterial) {
    if (FRegUserEnabled && FLibMaterial)
      FLibMaterial->RemoveUser(this);
    FLibMaterial = Found;
    if (FRegUserEnabled && FLibMaterial)
      FLibMaterial->AddUser(this);
  }
  // Sent even if the link is the same as before, since this test stands outside the comparison.
  if (FNotifyTexEnabled)
    NotifyTexturesChanged();
}

void TQVRMaterial::SetLibMaterial(TQVRLibMaterial* AValue)
{
  if (!FMaterialLibrary || AValue == FLibMaterial)
    return;
  if (FRegUserEnabled && FLibMaterial)
    FLibMaterial->RemoveUser(this);
  FLibMaterial = AValue;
  if (FRegUserEnabled && FLibMaterial)
    FLibMaterial->AddUser(this);
  FLibMaterialName = FLibMaterial ? FLibMaterial->Name() : String();
  if (FNotifyTexEnabled)
    NotifyTexturesChanged();
}

TQVRTextureEx* TQVRMaterial::GetTextureEx()
{
  if (!FTextureEx)
    FTextureEx = std::make_unique<TQVRTextureEx>(this);
  return FTextureEx.get();
}

void TQVRMaterial::SetTextureEx(const TQVRTextureEx* AValue)
{
  if (!AValue && !FTextureEx)
    return;
  if (AValue)
    GetTextureEx()->Assign(AValue);
  else
    FTextureEx->Clear();
}

void TQVRMaterial::ClearLibraryLinks()
{
  FMaterialLibrary = nullptr;
  FLibMaterialName.clear();
  FLibMaterial = nullptr;
  // FMaterialLibrary is already null here, so the setter finds a texture library only if the
  // material has one of its own.
  SetLibTexture(nullptr);
  if (FLibTexture) {   // without a texture library SetLibTexture does nothing; the link still goes
    FLibTexture->RemoveUser();
    FLibTexture = nullptr;
  }
}

void TQVRMaterial::RecalcTextureMatrices()
{
  if (FTextureEx)
    FTextureEx->RecalcMatrices();
}

// A linked library material decides for this one, and its own link is followed in turn. The two
// alpha test modes count as not blending, since a fragment there is either kept whole or dropped.
bool TQVRMaterial::NeedsBlending()
{
  if (FLibMaterial)
    return FLibMaterial->Material()->NeedsBlending();
  return FBlendingMode != bmOpaque && FBlendingMode != bmAlphaTest50 && FBlendingMode != bmAlphaTest100;
}

// Follows one library material link, where GetTexture then resolves that material's library
// texture. It may create an empty texture, so the result is not null.
TQVRTexture* TQVRMaterial::GetEffectiveTexture()
{
  return FLibMaterial ? FLibMaterial->Material()->GetTexture() : GetTexture();
}

// Reads the fields and not GetTexture, so a material without a texture does not gain one.
// GetHandle is called for its effect; the result is not used.
void TQVRMaterial::PrepareTextures()
{
  TQVRTexture* T = FLibTexture ? FLibTexture->Texture() : FTexture.get();
  if (T && T->IsEnabled())
    T->GetHandle();
}

// Leaves a linked library texture alone, because other materials may share it; its handles go when
// its last user leaves or its library frees them.
void TQVRMaterial::FreeGLHandles()
{
  if (FTexture)
    FTexture->FreeGLHandles();
}

void TQVRMaterial::Assign(const TPersistent* ASource)
{
  auto* Source = dynamic_cast<const TQVRMaterial*>(ASource);
  if (!Source) {
    TQVRUpdateAbleObject::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  if (Source->FBackProperties)
    GetBackProperties()->Assign(Source->FBackProperties.get());
  else
    FBackProperties.reset();
  FFrontProperties->Assign(Source->FFrontProperties.get());
  FBlendingMode = Source->FBlendingMode;
  FMaterialOptions = Source->FMaterialOptions;
  if (Source->FTexture)
    GetTexture()->Assign(Source->FTexture.get());
  else
    FTexture.reset();
  FFaceCulling = Source->FFaceCulling;
  // Set directly and not through SetMaterialLibrary, so the new library is searched once with the
  // new name and not first with the old one.
  FMaterialLibrary = Source->FMaterialLibrary;
  SetLibMaterialName(Source->FLibMaterialName);
  if (Source->FTextureEx)
    GetTextureEx()->Assign(Source->FTextureEx.get());
  else if (FTextureEx)
    FTextureEx->Clear();
  FRegUserEnabled = Source->FRegUserEnabled;
  FNotifyTexEnabled = Source->FNotifyTexEnabled;
  // The texture library also has to be in place before the name is set, because SetLibTextureName
  // looks the name up at once.
  FTextureLibrary = Source->FTextureLibrary;
  SetLibTextureName(Source->FLibTextureName);
  ReportChange(this);
}

// Sets the front face, brings culling to what the material asks for, and sets the back face only
// if culling ends up off, since culled faces need no properties. For fcBufferDefault the context's
// BufferFaceCull decides: with it false and culling on, culling is switched off and the back
// properties are applied.
void TQVRMaterial::ApplyFaces(TQVRRenderContextInfo& ARci)
{
  TQVRStateCache& Cache = *ARci.GLStates;
  if (Cache.StateEnabled(glsLighting))
    FFrontProperties->Apply(ARci, GL_FRONT);
  else
    FFrontProperties->ApplyNoLighting(ARci, GL_FRONT);
  if (Cache.StateEnabled(glsCullFace)) {
    if (FFaceCulling == fcNoCull || (FFaceCulling == fcBufferDefault && !ARci.BufferFaceCull)) {
      Cache.DisableState(glsCullFace);
      GetBackProperties()->Apply(ARci, GL_BACK);
    }
  } else if (FFaceCulling == fcCull)
    Cache.EnableState(glsCullFace);
  else if (FFaceCulling == fcNoCull)
    GetBackProperties()->Apply(ARci, GL_BACK);
  else if (ARci.BufferFaceCull)
    Cache.EnableState(glsCullFace);
  else
    GetBackProperties()->Apply(ARci, GL_BACK);
}

void TQVRMaterial::ApplyStates(TQVRRenderContextInfo& ARci)
{
  TQVRStateCache& Cache = *ARci.GLStates;
  // Why count while the counter is above 0: a nested material must not bring lighting or fog back
  // before the outer one reverts; state switched off by other code (counter 0) is left alone.
  if (HasOption(moNoLighting) && Cache.StateEnabled(glsLighting)) {
    Cache.DisableState(glsLighting);
    ++ARci.LightingDisabledCounter;
  } else if (HasOption(moNoLighting) && ARci.LightingDisabledCounter > 0)
    ++ARci.LightingDisabledCounter;
  // Runs after the lighting switch above, because ApplyFaces asks the cache whether lighting is on
  // to choose between material colours and a plain colour.
  ApplyFaces(ARci);
  // When the context ignores blending requests, the blend and alpha test states stay as the caller
  // set them.
  if (!ARci.IgnoreBlendingRequests)
    switch (FBlendingMode) {
      case bmOpaque:
        Cache.DisableState(glsBlend);
        Cache.DisableState(glsAlphaTest);
        break;
      case bmTransparency:
        Cache.EnableState(glsBlend);
        Cache.EnableState(glsAlphaTest);
        // Weighs source and background by source alpha: 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3
        // = 0.5.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case bmAdditive:
        Cache.EnableState(glsBlend);
        Cache.EnableState(glsAlphaTest);
        // The background keeps its full weight: 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.4 = 0.6,
        // and overlaps grow brighter.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      case bmAlphaTest50:
      case bmAlphaTest100:
        Cache.DisableState(glsBlend);
        Cache.DisableState(glsAlphaTest);
        Cache.EnableState(glsAlphaTest);
        // Keeps fragments at or above the limit: with bmAlphaTest50 an alpha of 0.5 passes and
        // 0.49 is dropped; with bmAlphaTest100 only full alpha passes.
        glAlphaFunc(GL_GEQUAL, FBlendingMode == bmAlphaTest50 ? 0.5f : 1.0f);
        break;
      case bmModulate:
        Cache.EnableState(glsBlend);
        Cache.EnableState(glsAlphaTest);
        // Multiplies source by background: 0.8 over 0.4 gives 0.32, so the result is never
        // brighter than the background.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    }
  if (HasOption(moIgnoreFog) && Cache.StateEnabled(glsFog)) {
    Cache.DisableState(glsFog);
    ++ARci.FogDisabledCounter;
  } else if (HasOption(moIgnoreFog) && ARci.FogDisabledCounter > 0)
    ++ARci.FogDisabledCounter;
}

// Puts back the alpha function, lighting and fog. Blending and culling stay as the material left
// them.
void TQVRMaterial::RevertStates(TQVRRenderContextInfo& ARci)
{
  TQVRStateCache& Cache = *ARci.GLStates;
  // The other blending modes that use the alpha test set no function of their own, so the one that
  // drops only alpha 0 has to be restored for them.
  if (FBlendingMode == bmAlphaTest50 || FBlendingMode == bmAlphaTest100)
    glAlphaFunc(GL_GREATER, 0);
  // An outer material without lighting sets the counter to 1 and a nested one to 2. The nested
  // revert brings it to 1 and lighting stays off; the outer revert reaches 0 and switches it on.
  if (HasOption(moNoLighting) && ARci.LightingDisabledCounter > 0 && --ARci.LightingDisabledCounter == 0)
    Cache.EnableState(glsLighting);
  if (HasOption(moIgnoreFog) && ARci.FogDisabledCounter > 0 && --ARci.FogDisabledCounter == 0)
    Cache.EnableState(glsFog);
}

void TQVRMaterial::Apply(TQVRRenderContextInfo& ARci)
{
  // The library material replaces this one completely; none of the local states or textures are
  // applied.
  if (FLibMaterial) {
    FLibMaterial->Apply(ARci);
    return;
  }
  ApplyStates(ARci);
  TQVRTexture* LibTex = FLibTexture ? FLibTexture->Texture() : nullptr;
  if (FTextureEx) {
    TQVRTexture* Main = FTexture ? FTexture.get() : LibTex;
    // The collection takes over only with an enabled item on unit 0; else the main texture alone.
    if (Main) {
      if (!FTextureEx->HasEnabledItemAt(0))
        Main->Apply(ARci);
      else if (FTextureEx->Count() > 0)
        FTextureEx->ApplyAll(ARci);
    }
  } else if (FTexture)
    FTexture->Apply(ARci);
  else if (LibTex)
    LibTex->Apply(ARci);
}

// Must follow the same path as Apply. A linked library material's answer is passed on to the
// caller; a material that draws by itself answers false.
bool TQVRMaterial::Revert(TQVRRenderContextInfo& ARci)
{
  if (FLibMaterial)
    return FLibMaterial->Revert(ARci);
  RevertStates(ARci);
  // The same unit 0 test as in Apply decides between the collection and the single texture, so
  // enabling or disabling such an item in between would undo the wrong one.
  if (FTextureEx && FTextureEx->HasEnabledItemAt(0))
    FTextureEx->RevertAll(ARci);
  else {
    if (FTexture)
      FTexture->Revert(ARci);
    else if (FLibTexture)
      FLibTexture->Texture()->Revert(ARci);
  }
  return false;
}

void TQVRMaterial::ApplyWithoutTextures(TQVRRenderContextInfo& ARci)
{
  if (FLibMaterial)
    FLibMaterial->ApplyWithoutTextures(ARci);
  else
    ApplyStates(ARci);
}

bool TQVRMaterial::RevertWithoutTextures(TQVRRenderContextInfo& ARci)
{
  if (FLibMaterial)
    FLibMaterial->RevertWithoutTextures(ARci);
  else
    RevertStates(ARci);
  return false;
}

void TQVRMaterial::ApplyFaceProperties(TQVRRenderContextInfo& ARci)
{
  ApplyFaces(ARci);
}

// Writes the material's own settings. The links to a material library and the extra texture
// collection are not part of this form.
bool TQVRMaterial::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  ANode->SetValue("BlendingMode", BlendingModeNames[FBlendingMode]);
  ANode->SetValue("FaceCulling", FaceCullingNames[FFaceCulling]);
  TQVRParserStruct* Options = ANode->ForceKey("MaterialOptions");
  Options->SetBoolValue("moIgnoreFog", HasOption(moIgnoreFog));
  Options->SetBoolValue("moNoLighting", HasOption(moNoLighting));
  ANode->SetValueDef("LibTextureName", FLibTextureName, String());   // empty values are not written
  // The texture itself is written only without a library texture name; with one, the name stands
  // for it and the texture library holds the data.
  if (FLibTextureName.empty())
    GetTexture()->SaveToParserStruct(ANode->ForceKey("Texture"));
  GetBackProperties()->SaveToParserStruct(ANode->ForceKey("BackProperties"));
  FFrontProperties->SaveToParserStruct(ANode->ForceKey("FrontProperties"));
  return true;
}

bool TQVRMaterial::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  SetBlendingMode(TBlendingMode(MaterialReadEnum(ANode, "BlendingMode", BlendingModeNames, FBlendingMode)));
  SetFaceCulling(TFaceCulling(MaterialReadEnum(ANode, "FaceCulling", FaceCullingNames, FFaceCulling)));
  // Starts from no options, so options missing from the file are switched off, unlike the two
  // modes above, which keep their values. With both names true the result is 1 | 2 = 3.
  TMaterialOptions Options = 0;
  if (TQVRParserStruct* Node = ANode->FindKey("MaterialOptions"))
    for (int I = 0; I < Node->Count(); ++I) {
      Integer Index;
      if (EnumIndexOfTrueNode(std::span<const char* const>(MaterialOptionNames, 2), Node->Items(I), Index))
        Options |= TMaterialOptions(1u << Index);
    }
  SetMaterialOptions(Options);
  // The name is looked up at once, so the texture library must be set before loading for the link
  // to be made here.
  SetLibTextureName(ANode->GetValue("LibTextureName"));
  // The Texture section is read only when the name is empty; a name that was not found still
  // counts as a name.
  if (FLibTextureName.empty())
    GetTexture()->LoadFromParserStruct(ANode->FindKey("Texture"));
  // FindKey may give null for a missing section; the face then keeps its present values.
  GetBackProperties()->LoadFromParserStruct(ANode->FindKey("BackProperties"));
  FFrontProperties->LoadFromParserStruct(ANode->FindKey("FrontProperties"));
  return true;
}
