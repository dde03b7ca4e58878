// material_library.cpp - library materials, their file and binary forms, shaders and the render protocol.
#include "qvrbase/scene/material_library.h"

#include <algorithm>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Both base classes take ReportChange but need separate casts. NotifyUsers asks this first; a user
// that fails both casts may still be another library material, to which the notice is passed on.
bool LibraryIsUpdateAble(TPersistent* AObject)
{
  return dynamic_cast<TQVRUpdateAbleObject*>(AObject) || dynamic_cast<TQVRUpdateAbleComponent*>(AObject);
}

// Tries the object base first, then the component base; a user that is neither, or a null one, is
// passed over silently.
void LibraryReportTo(TPersistent* AUser, TPersistent* ASender)
{
  if (auto* Object = dynamic_cast<TQVRUpdateAbleObject*>(AUser))
    Object->ReportChange(ASender);
  else if (auto* Component = dynamic_cast<TQVRUpdateAbleComponent*>(AUser))
    Component->ReportChange(ASender);
}

// The embedded picture of a texture: its persistent image's graphic as one BMP stream.
bool LibraryEmbeddedImage(TQVRTexture* ATexture, String& ABmp)
{
  // The cast gives null for other image classes, so only persistent images are embedded. On false,
  // ABmp is left untouched and the caller writes just the flag.
  auto* Image = dynamic_cast<TQVRPersistentImage*>(ATexture->Image());
  if (!ATexture->IsEnabled() || !Image || !Image->Picture()->Graphic())
    return false;
  TBitmap Bitmap;
  // Going through a TBitmap turns whatever graphic the picture holds into BMP data, the one form
  // LibraryReadEmbedded loads.
  Bitmap.Assign(Image->Picture()->Graphic());
  TStringStream Stream;
  Bitmap.SaveToStream(&Stream);
  ABmp = Stream.DataString();
  return true;
}

// Writes 52 bytes per face: three Singles (12 bytes) each for ambient, emission and specular, and
// four (16 bytes) for diffuse, the one colour whose alpha is stored. LibraryReadColors must follow
// the same order and sizes.
void LibraryWriteColors(TVirtualWriter& AWriter, TQVRFaceProperties* AFace)
{
  const TVector4f& A = AFace->Ambient()->Color();
  const TVector4f& D = AFace->Diffuse()->Color();
  const TVector4f& E = AFace->Emission()->Color();
  const TVector4f& S = AFace->Specular()->Color();
  AWriter.Write(&A.X, 12);
  AWriter.Write(&D.X, 16);
  AWriter.Write(&E.X, 12);
  AWriter.Write(&S.X, 12);
}

void LibraryReadColors(TVirtualReader& AReader, TQVRFaceProperties* AFace)
{
  // Ambient, emission and specular start from the face's present colours because the stream holds
  // no alpha for them; reading 12 bytes leaves the fourth component as it was. Diffuse is read
  // whole, so it can start at zero.
  TVector4f A = AFace->Ambient()->Color(), D{}, E = AFace->Emission()->Color(), S = AFace->Specular()->Color();
  AReader.Read(&A.X, 12);
  AReader.Read(&D.X, 16);
  AReader.Read(&E.X, 12);
  AReader.Read(&S.X, 12);
  AFace->Ambient()->SetColor(A);
  AFace->Diffuse()->SetColor(D);
  AFace->Emission()->SetColor(E);
  AFace->Specular()->SetColor(S);
}

void LibraryWriteVector3(TVirtualWriter& AWriter, const TQVRCoordinates* ACoords)
{
  AWriter.Write(&ACoords->AsVector().X, 12);
}

void LibraryReadVector3(TVirtualReader& AReader, TQVRCoordinates* ACoords)
{
  Single V[3];
  AReader.Read(V, 12);
  // W is not in the stream and keeps its value. The notifying setter matters here: ReadFromStream
  // does not call UpdateTextureMatrix after reading an offset or scale, so the matrix follows
  // through OnNotifyChange.
  ACoords->SetVector4(V[0], V[1], V[2], ACoords->W());
}

void LibraryReadEmbedded(TVirtualReader& AReader, TBitmap& ABitmap)
{
  TStringStream Stream(AReader.ReadString());
  ABitmap.LoadFromStream(&Stream);
}

}  // namespace

// Starts from the length, then doubles and adds each byte, wrapping on overflow. For "ab": 2, then
// 2*2+97=101, then 101*2+98=300. A byte's share is shifted out once 32 more follow, so long names
// with the same ending collide; equal hashes never prove equal names, and FindByName compares the
// text too.
Cardinal LibMaterialNameHash(const String& AName)
{
  Cardinal H = Cardinal(AName.size());
  // The Byte cast keeps characters above 127 from being added as negative numbers where char is
  // signed.
  for (char C : AName)
    H = H * 2 + Byte(C);
  return H;
}

// TQVRShader -------------------------------------------------------------------------------------

const TMetaClass& TQVRShader::StaticClass()
{
  static const TMetaClass M("TQVRShader", &TQVRUpdateAbleComponent::StaticClass(), nullptr,
                            {BooleanProperty<TQVRShader>("Enabled", &TQVRShader::Enabled, &TQVRShader::SetEnabled, true)});
  return M;
}

TQVRShader::TQVRShader(TComponent* AOwner) : TQVRUpdateAbleComponent(AOwner), FHandle(std::make_unique<TQVRVirtualHandle>())
{
}

TQVRShader::~TQVRShader()
{
  FinalizeShader();
  if (FHandle->Name())
    FHandle->ReleaseName();
  // Works on a copy because SetShader(nullptr) calls RemoveUser, which erases from FUsers during
  // the loop. Clearing each link keeps materials from pointing at a destroyed shader.
  const std::vector<TQVRLibMaterial*> Users = FUsers;
  for (auto It = Users.rbegin(); It != Users.rend(); ++It)
    (*It)->SetShader(nullptr);
}

void TQVRShader::TCacheShader::Apply(TQVRRenderContextInfo& ARci, void* ASender)
{
  // ASender arrives as an untyped pointer, so the caller must have passed a TQVRLibMaterial
  // pointer; nothing checks it here.
  FShader->Apply(ARci, static_cast<TQVRLibMaterial*>(ASender));
}

void TQVRShader::FinalizeBody()
{
  FInitialized = false;
  DoFinalize();
}

// The handle's name serves only as a marker that the shader is set up: allocation sets it to 1 and
// release back to 0. A second call while the name stands does nothing.
void TQVRShader::InitializeShader()
{
  if (FHandle->Name())
    return;
  FHandle->OnAllocate = [](TQVRVirtualHandle&, Cardinal& AName) { AName = 1; };
  FHandle->OnFree = [this](TQVRVirtualHandle&, Cardinal& AName) {
    // FInitialized becomes true only after DoInitialize returns, so a name released before that
    // does not run DoFinalize on a shader that was never fully set up.
    if (FInitialized)
      FinalizeBody();
    AName = 0;
  };
  FHandle->AllocateName();
  DoInitialize();
  FInitialized = true;
}

void TQVRShader::FinalizeShader()
{
  if (!FHandle->Name() || !FInitialized)
    return;
  // Releasing the name activates its context when needed and runs the body through OnFree.
  FHandle->ReleaseName();
  FInitialized = false;
}

void TQVRShader::Apply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial)
{
  if (FEnabled) {
    // Set-up is put off until the first Apply, when rendering is under way. After FinalizeShader
    // has released the name, the next Apply sets the shader up again.
    if (!FHandle->Name())
      InitializeShader();
    DoApply(ARci, AMaterial);
  }
  // Set for a disabled shader as well, so an Apply is matched by a Revert in either case; Revert
  // clears the mark on its disabled path.
  FApplied = true;
}

bool TQVRShader::Revert(TQVRRenderContextInfo& ARci)
{
  if (!FEnabled) {
    FApplied = false;
    return false;
  }
  // A true result asks the caller for another round, so the shader stays marked as applied until a
  // later Revert returns false.
  const bool Again = DoUnApply(ARci);
  if (!Again)
    FApplied = false;
  return Again;
}

void TQVRShader::SetEnabled(bool AValue)
{
  if (AValue != FEnabled) {
    FEnabled = AValue;
    ReportChange(this);
  }
}

// Users hear of the change first, then the set-up state is dropped, so the next Apply of an
// enabled shader builds it anew. SetEnabled comes through here too, which means switching a shader
// off also releases what it had set up.
void TQVRShader::ReportChange(TPersistent*)
{
  for (auto It = FUsers.rbegin(); It != FUsers.rend(); ++It)
    (*It)->NotifyUsers();
  FinalizeShader();
}

// A material is listed once however often it is added, unlike TQVRLibMaterial::AddUser, where
// repeated adds pile up.
void TQVRShader::AddUser(TQVRLibMaterial* AUser)
{
  if (std::find(FUsers.begin(), FUsers.end(), AUser) == FUsers.end())
    FUsers.push_back(AUser);
}

void TQVRShader::RemoveUser(TQVRLibMaterial* AUser)
{
  FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), AUser), FUsers.end());
}

// Extra shader textures --------------------------------------------------------------------------

void TQVRShaderTexExItem::SetLibName(const String& AName)
{
  if (AName != FLibName) {
    FLibName = AName;
    // The cached material belongs to the old name; dropping it makes the next Resolve look up the
    // new one.
    FLibMaterial = nullptr;
  }
}

// Looks the name up on first use and caches the result. A name that is not found is cleared, so it
// is not searched for again and will be saved as empty; call this only once the library is filled.
// Without multitexture nothing is looked up and the name stays.
TQVRLibMaterial* TQVRShaderTexExItem::Resolve()
{
  if (!FLibName.empty() && GL_ARB_multitexture && !FLibMaterial) {
    TQVRLibMaterials* Materials = FOwner->Owner()->LibMaterials();
    FLibMaterial = Materials ? Materials->FindByName(FLibName) : nullptr;
    if (!FLibMaterial)
      FLibName.clear();
  }
  return FLibMaterial;
}

// Called while AMaterial is being destroyed. The name is kept, so a later Resolve can pick up a
// new material of the same name.
void TQVRShaderTexExItem::ForgetLibMaterial(TQVRLibMaterial* AMaterial)
{
  if (FLibMaterial == AMaterial)
    FLibMaterial = nullptr;
}

void TQVRShaderTexExItem::Apply(TQVRRenderContextInfo& ARci)
{
  // Cleared first, so that an item whose material is missing or whose texture is off is not
  // reverted later.
  FApplied = false;
  TQVRLibMaterial* M = Resolve();
  if (M && M->Material()->GetTexture()->IsEnabled()) {
    // Index 0 is passed on as 1, index 7 as 8. Revert has to use the same shift, or it would undo
    // a different unit.
    M->Material()->GetTexture()->ApplyToUnit(FTexIndex + 1, ARci, M);
    FApplied = true;
  }
}

void TQVRShaderTexExItem::Revert(TQVRRenderContextInfo& ARci)
{
  // RevertAll visits every item, including those ApplyAll left out; this test makes the call
  // harmless for them.
  if (!FApplied)
    return;
  if (FLibMaterial)
    FLibMaterial->Material()->GetTexture()->RevertFromUnit(FTexIndex + 1, ARci, FLibMaterial);
  FApplied = false;
}

void TQVRShaderTexExItem::Assign(const TQVRShaderTexExItem& ASource)
{
  FLibName = ASource.FLibName;
  FLibMaterial = ASource.FLibMaterial;
  FTexIndex = ASource.FTexIndex;
  FTag = ASource.FTag;
  FApplied = ASource.FApplied;
}

void TQVRShaderTexExItem::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  // Goes through the setter so that a cached material of the former name is dropped; the lookup
  // waits for Resolve, since the named material may come later in the document.
  SetLibName(ANode->GetValue("LibName"));
  FTexIndex = ANode->GetIntValue("TexIndex", 0);
  FTag = ANode->GetIntValue("Tag", 0);
}

void TQVRShaderTexExItem::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  ANode->SetValue("LibName", FLibName);
  ANode->SetIntValue("TexIndex", FTexIndex);
  ANode->SetIntValue("Tag", FTag);
}

TQVRShaderTexExItem* TQVRShaderTexEx::Add()
{
  FItems.push_back(std::make_unique<TQVRShaderTexExItem>(this));
  return FItems.back().get();
}

void TQVRShaderTexEx::Assign(const TQVRShaderTexEx& AOther)
{
  // Without this test, assigning a list to itself would empty it in Clear before anything was
  // copied.
  if (&AOther == this)
    return;
  Clear();
  for (const auto& Item : AOther.FItems)
    Add()->Assign(*Item);
}

void TQVRShaderTexEx::SetRequestedAll(bool AValue)
{
  for (const auto& Item : FItems)
    if (Item->LibMaterial())
      Item->LibMaterial()->SetRequested(AValue);
}

void TQVRShaderTexEx::ApplyAll(TQVRRenderContextInfo& ARci)
{
  if (!GL_ARB_multitexture)
    return;
  // One bit per texture index: a mask of 5 (binary 101) applies the items with index 0 and 2.
  // Without a state object the mask is 0 and nothing is applied. The range test below also keeps
  // the shift within the eight bits of the mask.
  const Byte Requested = ARci.GLStates ? ARci.GLStates->RequestedShaderTextures() : 0;
  for (const auto& Item : FItems)
    if (Item->TexIndex() >= 0 && Item->TexIndex() <= 7 && (Requested & (1u << Item->TexIndex())))
      Item->Apply(ARci);
}

void TQVRShaderTexEx::RevertAll(TQVRRenderContextInfo& ARci)
{
  if (!GL_ARB_multitexture)
    return;
  for (const auto& Item : FItems)
    Item->Revert(ARci);
}

void TQVRShaderTexEx::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  // Cleared before the node is looked at, so a missing node or a missing "List" leaves an empty
  // list rather than the old items. LoadFromDocument relies on this when it passes a null node.
  Clear();
  TQVRParserStruct* List = ANode ? ANode->FindKey("List") : nullptr;
  if (!List)
    return;
  for (int I = 0; I < List->Count(); ++I)
    Add()->LoadFromParserStruct(List->Items(I));
}

void TQVRShaderTexEx::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRParserStruct* List = ANode->ForceKey("List");
  for (const auto& Item : FItems) {
    auto* Child = new TQVRParserStruct(List);
    // Every item carries the same name because loading goes by position in the list, not by name.
    Child->SetName("*");
    Item->SaveToParserStruct(Child);
  }
}

// TQVRLibMaterial --------------------------------------------------------------------------------

const TMetaClass& TQVRLibMaterial::StaticClass()
{
  using L = TQVRLibMaterial;
  static const TMetaClass M(
      "TQVRLibMaterial", &TCollectionItem::StaticClass(), FactoryOf<TQVRLibMaterial>(),
      {StringProperty<L>("Name", &L::Name, &L::SetName), ObjectProperty<L>("Material", &L::Material, nullptr),
       IntegerProperty<L>("Tag", &L::Tag, &L::SetTag, 0), ObjectProperty<L>("TextureOffset", &L::TextureOffset, nullptr),
       ObjectProperty<L>("TextureScale", &L::TextureScale, nullptr),
       StringProperty<L>("Texture2Name", &L::Texture2Name, &L::SetTexture2Name, String()),
       [] {
         // A reference to an item of the same collection: Texture2Name carries it in files.
         TPropInfo P = ObjectProperty<L>("LibMaterial2", &L::ResolvedLibMaterial2, &L::SetLibMaterial2);
         P.Stored = [](const TPersistent&) { return false; };
         return P;
       }(),
       ObjectProperty<L>("Shader", &L::Shader, &L::SetShader),
       BooleanProperty<L>("Requested", &L::Requested, &L::SetRequested, false)});
  return M;
}

TQVRLibMaterial::TQVRLibMaterial(TCollection* ACollection)
    : TCollectionItem(ACollection), FMaterial(std::make_unique<TQVRMaterial>(this)),
      FTextureOffset(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csFree)),
      FTextureScale(std::make_unique<TQVRCoordinates>(this, TVector4f{1, 1, 1, 0}, csFree)),
      FShaderTexEx(std::make_unique<TQVRShaderTexEx>(this))
{
  // A change to either vector recomputes the matrix and informs the users. Code that sets several
  // values uses SetVector4NoNotify instead and calls UpdateTextureMatrix once at the end.
  FTextureOffset->OnNotifyChange = [this](TQVRUpdateAbleObject*) { UpdateTextureMatrix(); };
  FTextureScale->OnNotifyChange = [this](TQVRUpdateAbleObject*) { UpdateTextureMatrix(); };
  HookTexture();
  TQVRLibMaterials* Materials = LibMaterials();
  FName = Materials ? Materials->MakeUniqueName("LibMaterial") : String("LibMaterial");
  FNameHash = LibMaterialNameHash(FName);
}

// Undoes links in both directions. First this material leaves its shader and its second texture,
// then all that refer to it are made to forget it: users, and the extra shader textures of other
// materials in the collection.
TQVRLibMaterial::~TQVRLibMaterial()
{
  SetShader(nullptr);
  SetTexture2Name(String());
  // The list is copied and emptied first, so a user that calls RemoveUser while being unlinked
  // finds nothing to erase and cannot disturb the loop.
  const std::vector<TPersistent*> Users = FUsers;
  FUsers.clear();
  for (TPersistent* User : Users) {
    if (auto* Material = dynamic_cast<TQVRMaterial*>(User))
      Material->ClearLibraryLinks();
    else if (auto* Lib = dynamic_cast<TQVRLibMaterial*>(User)) {
      // The fields are cleared directly: the setters would call back into this material, which is
      // already being destroyed, and send out notices.
      Lib->FLibMaterial2 = nullptr;
      Lib->FTexture2Name.clear();
    }
  }
  // Why: extra shader textures of the other materials forget this one, or they would point at it
  // once it is gone.
  if (TQVRLibMaterials* Materials = LibMaterials())
    for (Integer I = 0; I < Materials->Count(); ++I) {
      TQVRLibMaterial* Other = Materials->GetItem(I);
      if (Other == this)
        continue;
      if (Other->FLibMaterial2 == this)
        Other->FLibMaterial2 = nullptr;
      for (Integer J = 0; J < Other->FShaderTexEx->GetCount(); ++J)
        Other->FShaderTexEx->GetItem(J)->ForgetLibMaterial(this);
    }
  // The callbacks hold a pointer to this material and must not fire while it is being torn down.
  FTextureOffset->OnNotifyChange = nullptr;
  FTextureScale->OnNotifyChange = nullptr;
  FMaterial.reset();
}

// Sends the texture's request for a file name through the library's folders. Assign calls this
// again, so that whichever texture the material holds afterwards has the callback.
void TQVRLibMaterial::HookTexture()
{
  FMaterial->GetTexture()->OnTextureNeeded = [this](TPersistent* ASender, String& AName) {
    ResolveTextureFileName(ASender, AName);
  };
}

// Null when the item is in no collection or in one of another class; callers have to test for it.
TQVRLibMaterials* TQVRLibMaterial::LibMaterials() const
{
  return dynamic_cast<TQVRLibMaterials*>(Collection());
}

TQVRMaterialLibrary* TQVRLibMaterial::MaterialLibrary() const
{
  TQVRLibMaterials* Materials = LibMaterials();
  return Materials ? Materials->Library() : nullptr;
}

void TQVRLibMaterial::SetName(const String& AName)
{
  if (AName == FName)
    return;
  TQVRMaterialLibrary* Library = MaterialLibrary();
  TQVRLibMaterials* Materials = LibMaterials();
  // While loading, names are taken as they stand in the stream, even duplicates. Making them
  // unique would rename materials that others refer to by name.
  const bool Loading = Library && Library->ComponentState().Contains(csLoading);
  // Why an empty name is not taken while loading: the writer leaves an empty name out, so a stream
  // read and written again would name the material differently the second time.
  if (Loading && AName.empty())
    return;
  if (Loading || !Materials || Materials->FindByName(AName) == this)
    FName = AName;
  else
    FName = Materials->MakeUniqueName(AName);
  // The hash must follow each change of FName: FindByName compares it first, so a stale hash would
  // make the material impossible to find.
  FNameHash = LibMaterialNameHash(FName);
}

void TQVRLibMaterial::SetTextureOffset(const TQVRCoordinates* AValue)
{
  FTextureOffset->SetVector4NoNotify(AValue->AsVector());
  UpdateTextureMatrix();
}

void TQVRLibMaterial::SetTextureScale(const TQVRCoordinates* AValue)
{
  FTextureScale->SetVector4NoNotify(AValue->AsVector());
  UpdateTextureMatrix();
}

void TQVRLibMaterial::UpdateTextureMatrix()
{
  // The function's result is false when no matrix is needed, hence the negation. DoApply then
  // skips loading a matrix, and DoRevert skips the reset unless told to do it always.
  FTextureMatrixIsIdentity =
      !TextureMatrixFromOffsetScale(FTextureOffset->AsVector(), FTextureScale->AsVector(), FTextureMatrix);
  NotifyUsers();
}

// Stores the name alone and drops the cached link; GetLibMaterial2 does the lookup on first use. A
// material may therefore name one that is added later.
void TQVRLibMaterial::SetTexture2Name(const String& AName)
{
  if (AName == FTexture2Name)
    return;
  // The old second material must lose this user before the pointer goes, or it would keep
  // notifying, and later unlink, a material that no longer uses it.
  if (FLibMaterial2)
    FLibMaterial2->RemoveUser(this);
  FLibMaterial2 = nullptr;
  FTexture2Name = AName;
  NotifyUsers();
}

TQVRLibMaterial* TQVRLibMaterial::GetLibMaterial2()
{
  if (!FTexture2Name.empty() && GL_ARB_multitexture && !FLibMaterial2) {
    TQVRLibMaterials* Materials = LibMaterials();
    FLibMaterial2 = Materials ? Materials->FindByName(FTexture2Name) : nullptr;
    // Registering as a user lets changes of the second material reach the users of this one
    // through NotifyUsers. A name that is not found is cleared, which ends further searches.
    if (FLibMaterial2)
      FLibMaterial2->AddUser(this);
    else
      FTexture2Name.clear();
  }
  return FLibMaterial2;
}

void TQVRLibMaterial::SetLibMaterial2(TQVRLibMaterial* AValue)
{
  if (AValue == FLibMaterial2)
    return;
  if (FLibMaterial2)
    FLibMaterial2->RemoveUser(this);
  FLibMaterial2 = AValue;
  if (AValue) {
    // The name is kept in step with the pointer because files store only the name.
    FTexture2Name = AValue->Name();
    AValue->AddUser(this);
  } else
    FTexture2Name.clear();
  NotifyUsers();
}

void TQVRLibMaterial::SetShader(TQVRShader* AValue)
{
  if (AValue == FShader)
    return;
  if (FShader)
    FShader->RemoveUser(this);
  FShader = AValue;
  if (FShader)
    FShader->AddUser(this);
  NotifyUsers();
}

void TQVRLibMaterial::SetRequested(bool AValue)
{
  if (AValue != FRequested) {
    // The new value is stored before it is passed on. If two materials list each other as extra
    // textures, the call that comes back finds no change and stops, so a circle cannot recurse
    // without end.
    FRequested = AValue;
    FShaderTexEx->SetRequestedAll(AValue);
  }
}

// The same user may be entered more than once and RemoveUser takes out a single entry, so each
// AddUser needs its own RemoveUser.
void TQVRLibMaterial::AddUser(TPersistent* AUser)
{
  FUsers.push_back(AUser);
}

void TQVRLibMaterial::RemoveUser(TPersistent* AUser)
{
  auto It = std::find(FUsers.begin(), FUsers.end(), AUser);
  if (It != FUsers.end())
    FUsers.erase(It);
}

void TQVRLibMaterial::NotifyUsers()
{
  // Ends circles of second textures. If A and B use each other, A notifies B, B notifies A, and A
  // returns at once because it is still notifying.
  if (FNotifying)
    return;
  FNotifying = true;
  // A user may add or remove itself while being told of the change; the loop runs over a copy so
  // that its iterators stay valid.
  const std::vector<TPersistent*> Users = FUsers;
  for (TPersistent* User : Users) {
    if (LibraryIsUpdateAble(User))
      LibraryReportTo(User, this);
    else if (auto* Lib = dynamic_cast<TQVRLibMaterial*>(User))
      Lib->NotifyUsers();
  }
  FNotifying = false;
}

// Like NotifyUsers, but a material gets the narrower texture notice. TQVRMaterial is tested before
// the general report so that it does not receive the plain change report instead. Both methods
// share FNotifying, so neither starts inside the other on the same material.
void TQVRLibMaterial::NotifyUsersTexturesChanged()
{
  if (FNotifying)
    return;
  FNotifying = true;
  const std::vector<TPersistent*> Users = FUsers;
  for (TPersistent* User : Users) {
    if (auto* Material = dynamic_cast<TQVRMaterial*>(User))
      Material->NotifyTexturesChanged();
    else if (auto* Lib = dynamic_cast<TQVRLibMaterial*>(User))
      Lib->NotifyUsersTexturesChanged();
    else
      LibraryReportTo(User, this);
  }
  FNotifying = false;
}

void TQVRLibMaterial::Reinitialize()
{
  std::set<const TQVRLibMaterial*> Visited;
  ReinitializeVisited(Visited);
}

void TQVRLibMaterial::ReinitializeVisited(std::set<const TQVRLibMaterial*>& AVisited)
{
  // Why: extra shader textures may name each other in a circle; the walk ends where it has been.
  if (!AVisited.insert(this).second)
    return;
  UpdateTextureMatrix();
  FMaterial->RecalcTextureMatrices();
  // Resolve is called for its side effect as well: it links the named materials and clears names
  // that are not in the collection.
  for (Integer I = 0; I < FShaderTexEx->GetCount(); ++I)
    if (TQVRLibMaterial* M = FShaderTexEx->GetItem(I)->Resolve())
      M->ReinitializeVisited(AVisited);
}

void TQVRShaderTexExItem::Reinitialize()
{
  if (TQVRLibMaterial* M = Resolve())
    M->Reinitialize();
}

void TQVRShaderTexEx::ReinitializeAll()
{
  for (Integer I = 0; I < GetCount(); ++I)
    GetItem(I)->Reinitialize();
}

void TQVRLibMaterial::FreeGLHandles()
{
  std::set<const TQVRLibMaterial*> Visited;
  FreeGLHandlesVisited(Visited);
}

void TQVRLibMaterial::FreeGLHandlesVisited(std::set<const TQVRLibMaterial*>& AVisited)
{
  // Why: second textures may name each other in a circle; the walk ends where it has been.
  if (!AVisited.insert(this).second)
    return;
  FMaterial->FreeGLHandles();
  if (!FTexture2Name.empty())
    if (TQVRLibMaterials* Materials = LibMaterials())
      if (TQVRLibMaterial* Second = Materials->FindByName(FTexture2Name))
        Second->FreeGLHandlesVisited(AVisited);
}

void TQVRLibMaterial::ResolveTextureFileName(TPersistent*, String& AName)
{
  TQVRMaterialLibrary* Library = MaterialLibrary();
  if (!Library)
    return;
  // The library's handler runs first and may replace the name; the absolute-path test and the
  // folder search below work on its result.
  if (Library->OnTextureNeeded)
    Library->OnTextureNeeded(Library, AName);
  // A leading "/" is absolute too: the form Linux absolute names take here.
  if (AName.find(':') != String::npos || (!AName.empty() && (AName[0] == '\\' || AName[0] == '/')))
    return;
  // Folders are tried in the order of TexturePaths and the first existing file wins.
  // SetTexturePaths has already ended each with a backslash, so joining is plain: "C:\tex\" and
  // "wall.bmp" give "C:\tex\wall.bmp". If no folder holds the file, the name stays as it was.
  for (const String& Folder : Library->TextureFolders()) {
    const String Candidate = Folder + AName;
    if (FileStreamExists(Candidate)) {
      AName = Candidate;
      return;
    }
  }
}

void TQVRLibMaterial::Assign(const TPersistent* ASource)
{
  auto* Source = dynamic_cast<const TQVRLibMaterial*>(ASource);
  if (!Source) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  TQVRLibMaterials* Materials = LibMaterials();
  // The copy cannot share its source's name within one collection: copying "Wall" there gives
  // "Wall1" if that is free.
  FName = Materials ? Materials->MakeUniqueName(Source->FName) : Source->FName;
  FNameHash = LibMaterialNameHash(FName);
  FMaterial->Assign(Source->FMaterial.get());
  HookTexture();
  FTextureOffset->SetVector4NoNotify(Source->FTextureOffset->AsVector());
  FTextureScale->SetVector4NoNotify(Source->FTextureScale->AsVector());
  FTexture2Name = Source->FTexture2Name;
  FShaderTexEx->Assign(*Source->FShaderTexEx);
  UpdateTextureMatrix();
}

// Null sends DoApply down its single-texture path. The inexpensive conditions come first, since
// GetLibMaterial2 may have to search the collection.
TQVRLibMaterial* TQVRLibMaterial::UsableSecond()
{
  if (FTexture2Name.empty() || !GL_ARB_multitexture || !SecondTextureUnitAllowed())
    return nullptr;
  TQVRLibMaterial* Second = GetLibMaterial2();
  if (Second && Second->Material()->GetTexture()->IsEnabled())
    return Second;
  return nullptr;
}

void TQVRLibMaterial::DoApply(TQVRRenderContextInfo& ARci, const TMatrix4f* AMatrix)
{
  // The choice of texture coordinate mapping is bracketed by a begin and an end call, so every way
  // out of this method, including the early return below, has to reach MapTexCoordEndUpdate.
  MapTexCoordBeginUpdate();
  if (FShader && FShader->ShaderStyle() == ssBeforeMaterial)
    FShader->Apply(ARci, this);
  else if (FShader && FShader->ShaderStyle() == ssReplaceMaterial) {
    // A replacing shader stands in for the whole material: neither the matrix nor the textures are
    // applied, and DoRevert accordingly reverts the shader alone.
    FShader->Apply(ARci, this);
    MapTexCoordEndUpdate();
    return;
  }
  // A matrix from the caller takes the place of the material's own. Null means that none is
  // loaded, which is the case for an identity matrix without a caller's matrix.
  const TMatrix4f* Matrix = AMatrix ? AMatrix : (FTextureMatrixIsIdentity ? nullptr : &FTextureMatrix);
  TQVRTexture* Texture = FMaterial->GetTexture();
  if (TQVRLibMaterial* Second = UsableSecond()) {
    if (Matrix)
      ARci.GLStates->SetTextureMatrix(*Matrix);
    FMaterial->Apply(ARci);
    TQVRTexture* SecondTexture = Second->Material()->GetTexture();
    SecondTexture->ApplyAsSecondTexture(ARci, Second);
    // The object's coordinates go where a texture uses user mapping. If only the second does, they
    // go to the second unit; if both do, to both; in the remaining cases to the main unit, even
    // when neither texture needs them.
    const bool SecondUser = SecondTexture->MappingMode() == tmmUser;
    if (Texture->Disabled() || Texture->MappingMode() != tmmUser) {
      if (!SecondUser)
        MapTexCoordToMain();
      else
        MapTexCoordToSecond();
    } else if (!SecondUser)
      MapTexCoordToMain();
    else
      MapTexCoordToDual();
  } else {
    if (Texture->IsEnabled() && Matrix)
      ARci.GLStates->SetTextureMatrix(*Matrix);
    FMaterial->Apply(ARci);
  }
  if (FShader && FShader->ShaderStyle() == ssAfterMaterial)
    FShader->Apply(ARci, this);
  MapTexCoordEndUpdate();
}

// Takes things off in the reverse order of DoApply: a shader applied after the material first,
// then second texture, material and matrix, and a shader applied before the material last.
bool TQVRLibMaterial::DoRevert(TQVRRenderContextInfo& ARci, bool AAlwaysReset)
{
  bool Again = false;
  if (FShader && FShader->ShaderStyle() == ssAfterMaterial)
    Again = FShader->Revert(ARci);
  else if (FShader && FShader->ShaderStyle() == ssReplaceMaterial)
    return FShader->Revert(ARci);
  // The later shader wants another round, so the material stays applied beneath it and is reverted
  // only in the round where the shader has finished.
  if (Again)
    return true;
  if (FLibMaterial2 && SecondTextureUnitAllowed() && GL_ARB_multitexture) {
    FLibMaterial2->Material()->GetTexture()->RevertAsSecondTexture(ARci, FLibMaterial2);
    MapTexCoordToMain();
  }
  FMaterial->Revert(ARci);
  // With a caller's matrix the reset is needed even if the material's own is identity, because
  // DoApply loaded the caller's. That is why ApplyWithMatrix must be paired with RevertWithMatrix.
  if (FMaterial->GetTexture()->IsEnabled() && (AAlwaysReset || !FTextureMatrixIsIdentity))
    ARci.GLStates->ResetTextureMatrix();
  if (FShader && FShader->ShaderStyle() == ssBeforeMaterial)
    return FShader->Revert(ARci);
  return Again;
}

void TQVRLibMaterial::Apply(TQVRRenderContextInfo& ARci) { DoApply(ARci, nullptr); }
bool TQVRLibMaterial::Revert(TQVRRenderContextInfo& ARci) { return DoRevert(ARci, false); }
void TQVRLibMaterial::ApplyWithMatrix(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix) { DoApply(ARci, &AMatrix); }
bool TQVRLibMaterial::RevertWithMatrix(TQVRRenderContextInfo& ARci) { return DoRevert(ARci, true); }

// TQVRLibMaterials -------------------------------------------------------------------------------

const TMetaClass& TQVRLibMaterials::StaticClass()
{
  static const TMetaClass M("TQVRLibMaterials", &TOwnedCollection::StaticClass(), nullptr);
  return M;
}

TQVRLibMaterials::TQVRLibMaterials(TPersistent* AOwner) : TOwnedCollection(AOwner, &TQVRLibMaterial::StaticClass()) {}

TQVRMaterialLibrary* TQVRLibMaterials::Library() const { return dynamic_cast<TQVRMaterialLibrary*>(GetOwner()); }

// Compares hashes first and text only on a match; among duplicates the lowest index wins. Although
// const, it marks the material it finds as requested, and so do IndexOfName, MakeUniqueName and
// every other lookup built on it. Code that must not leave that mark has to clear it, as
// LoadFromDocument does.
TQVRLibMaterial* TQVRLibMaterials::FindByName(const String& AName) const
{
  const Cardinal Hash = LibMaterialNameHash(AName);
  for (Integer I = 0; I < Count(); ++I) {
    TQVRLibMaterial* M = GetItem(I);
    if (M->NameHash() == Hash && M->Name() == AName) {
      M->SetRequested(true);
      return M;
    }
  }
  return nullptr;
}

Integer TQVRLibMaterials::IndexOfName(const String& AName) const
{
  TQVRLibMaterial* M = FindByName(AName);
  return M ? M->Index() : -1;
}

// A free name comes back unchanged; otherwise numbers are added to the base: "Wall", "Wall1",
// "Wall2". The number goes on ABase, not on the last candidate, so "Wall12" is not reached by way
// of "Wall1".
String TQVRLibMaterials::MakeUniqueName(const String& ABase) const
{
  String Candidate = ABase;
  for (Integer N = 1; FindByName(Candidate); ++N)
    Candidate = ABase + IntToStr(N);
  return Candidate;
}

void TQVRLibMaterials::Reinitialize()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->Reinitialize();
}

void TQVRLibMaterials::FreeGLHandles()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->FreeGLHandles();
}

void TQVRLibMaterials::PrepareTextures()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->PrepareTextures();
}

// TQVRMaterialLibrary ----------------------------------------------------------------------------

const TMetaClass& TQVRMaterialLibrary::StaticClass()
{
  using L = TQVRMaterialLibrary;
  static const TMetaClass M(
      "TQVRMaterialLibrary", &TQVRCadenceAbleComponent::StaticClass(), FactoryOf<TQVRMaterialLibrary>(),
      {[] {
         TPropInfo P = ObjectProperty<L>("Materials", &L::Materials, nullptr);
         // An empty collection is left out of the stream.
         P.Stored = [](const TPersistent& O) { return static_cast<const L&>(O).Materials()->Count() > 0; };
         return P;
       }(),
       StringProperty<L>("TexturePaths", &L::TexturePaths, &L::SetTexturePaths, String()),
       [] {
         // A collection owned elsewhere: streamed here it would be copied into every library.
         TPropInfo P = ObjectProperty<L>("TextureLibrary", &L::TextureLibrary, &L::SetTextureLibrary);
         P.Stored = [](const TPersistent&) { return false; };
         return P;
       }()});
  return M;
}

TQVRMaterialLibrary::TQVRMaterialLibrary(TComponent* AOwner)
    : TQVRCadenceAbleComponent(AOwner), FMaterials(std::make_unique<TQVRLibMaterials>(this))
{
}

TQVRMaterialLibrary::~TQVRMaterialLibrary()
{
  FMaterials.reset();
}

void TQVRMaterialLibrary::Loaded()
{
  // Waits until the whole stream is read, because Reinitialize resolves extra textures by name,
  // and a name whose material had not arrived yet would be cleared.
  FMaterials->Reinitialize();
  TQVRCadenceAbleComponent::Loaded();
}

// Splits the text at semicolons, trims each piece, drops empty ones and ends the rest with a
// backslash: " C:\tex ;;D:\img\" gives "C:\tex\" and "D:\img\". The text itself is kept unchanged
// for saving.
void TQVRMaterialLibrary::SetTexturePaths(const String& AText)
{
  FTextureFolders.clear();
  FTexturePaths = AText;
  size_t Start = 0;
  while (Start <= AText.size()) {
    size_t End = AText.find(';', Start);
    if (End == String::npos)
      End = AText.size();
    String Piece = AText.substr(Start, End - Start);
    size_t A = 0, B = Piece.size();
    // Trims spaces and control characters. The Byte cast keeps characters above 127, which could
    // otherwise compare as negative and be cut off.
    while (A < B && Byte(Piece[A]) <= ' ')
      ++A;
    while (B > A && Byte(Piece[B - 1]) <= ' ')
      --B;
    Piece = Piece.substr(A, B - A);
    if (!Piece.empty()) {
      if (Piece.back() != '\\')
        Piece += '\\';
      FTextureFolders.push_back(Piece);
    }
    // For the last piece End is the text length, so Start moves beyond it and the loop ends. An
    // empty text gives one empty piece, which is dropped.
    Start = End + 1;
  }
}

void TQVRMaterialLibrary::SetTextureLibrary(TQVRTextureLibrary* AValue)
{
  FTextureLibrary = AValue;
  for (Integer I = FMaterials->Count() - 1; I >= 0; --I)
    FMaterials->GetItem(I)->Material()->SetTextureLibrary(AValue);
}

TQVRLibMaterial* TQVRMaterialLibrary::FindMaterial(const TQVRMaterialLibrary* ALibrary, const String& AName)
{
  return ALibrary ? ALibrary->FMaterials->FindByName(AName) : nullptr;
}

void TQVRMaterialLibrary::FreeGLHandles()
{
  for (Integer I = FMaterials->Count() - 1; I >= 0; --I) {
    TQVRMaterial* M = FMaterials->GetItem(I)->Material();
    // HasOwnTexture is asked first so that GetTexture is not called on a material without its own
    // texture; textures with no handle are skipped too.
    if (M->HasOwnTexture() && M->GetTexture()->IsHandleAllocated())
      M->GetTexture()->FreeGLHandles();
  }
}

TQVRLibMaterial* TQVRMaterialLibrary::CreateTextureMaterial(const String& AName, const String& AImageFileName, bool APersistent)
{
  TQVRLibMaterial* Result = FMaterials->Add();
  // The name is made unique if it is taken, so the result may be called something other than
  // AName. Callers that need an existing material must look it up first.
  Result->SetName(AName);
  TQVRTexture* T = Result->Material()->GetTexture();
  T->SetMinFilter(miLinearMipmapLinear);
  T->SetMagFilter(maLinear);
  T->SetTextureMode(tmModulate);
  T->SetDisabled(false);
  if (APersistent) {
    T->SetImageClassName("TQVRPersistentImage");
    if (!AImageFileName.empty())
      T->Image()->LoadFromFile(AImageFileName);
  } else if (IsDDSFileName(AImageFileName)) {
    T->SetImageClassName("TQVRDDSImage");
    // The cast, like the one in the next branch, is valid only because the image class was set
    // just before; keep the two lines together.
    static_cast<TQVRDDSImage*>(T->Image())->SetDDSFileName(AImageFileName);
  } else {
    T->SetImageClassName("TQVRPicFileImage");
    static_cast<TQVRPicFileImage*>(T->Image())->SetPictureFileName(AImageFileName);
  }
  return Result;
}

TQVRLibMaterial* TQVRMaterialLibrary::CreateBitmapMaterial(const String& AName, const TBitmap* ABitmap)
{
  TQVRLibMaterial* Result = FMaterials->Add();
  Result->SetName(AName);
  TQVRTexture* T = Result->Material()->GetTexture();
  T->SetMinFilter(miLinearMipmapLinear);
  T->SetMagFilter(maLinear);
  T->SetTextureMode(tmModulate);
  T->SetDisabled(false);
  // The persistent class is the one LibraryEmbeddedImage accepts, so a material made from a bitmap
  // is embedded again when the library is written to a stream.
  T->SetImageClassName("TQVRPersistentImage");
  T->Image()->Assign(ABitmap);
  return Result;
}

void TQVRMaterialLibrary::SaveToFile(const String& AFileName)
{
  TQVRParserEx Document;
  SaveToDocument(Document);
  Document.SaveToFile(AFileName);
}

void TQVRMaterialLibrary::SaveToDocument(TQVRParserEx& Document) const
{
  for (Integer I = 0; I < FMaterials->Count(); ++I) {
    TQVRLibMaterial* Lib = FMaterials->GetItem(I);
    TQVRParserStruct* Node = Document.AddSection()->ForceKey("Material");
    Node->SetValue("Name", Lib->Name());
    Node->SetIntValue("Tag", Lib->Tag());
    // Links to shaders are not kept in the document; a fixed "no shader" value is written for each
    // material.
    Node->SetValue("Shader", "[nil]");
    Node->SetValueDef("Texture2Name", Lib->Texture2Name(), String());   // empty values are not written
    const TVector4f& O = Lib->TextureOffset()->AsVector();
    const TVector4f& S = Lib->TextureScale()->AsVector();
    // Only three components are written; LoadFromDocument leaves W as it finds it.
    Node->SetAffineVectorValue("TextureOffset", TVector3f{O.X, O.Y, O.Z});
    Node->SetAffineVectorValue("TextureScale", TVector3f{S.X, S.Y, S.Z});
    Lib->ShaderTexEx()->SaveToParserStruct(Node->ForceKey("ShaderTexEx"));
    Lib->Material()->SaveToParserStruct(Node);
  }
}

void TQVRMaterialLibrary::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName)) {
    // A file that cannot be loaded leaves an empty library, raises nothing here and does not
    // change FFileName.
    FMaterials->Clear();
    return;
  }
  LoadFromDocument(Document);
  FFileName = AFileName;
}

void TQVRMaterialLibrary::LoadFromDocument(const TQVRParserEx& ADocument)
{
  FMaterials->Clear();
  const TQVRParserEx& Document = ADocument;
  for (int I = 0; I < Document.Count(); ++I) {
    TQVRParserStruct* Section = Document.Section(I);
    TQVRParserStruct* Node = nullptr;
    // Takes the first child called "Material", whatever its case. Sections without one, or without
    // a "Name" key, are skipped.
    for (int J = 0; Section && J < Section->Count() && !Node; ++J)
      if (SameText(Section->Items(J)->Name(), "Material"))
        Node = Section->Items(J);
    if (!Node || !Node->FindKey("Name"))
      continue;
    const String Name = Node->GetValue("Name");
    TQVRParserStruct* Texture = Node->FindKey("Texture");
    const String Image = Texture ? Texture->GetValue("image") : String();
    // The material may exist already: as a placeholder made below for an earlier material's second
    // texture, or from an earlier section of the same name. It is then filled in, not added twice.
    TQVRLibMaterial* Lib = FindMaterial(Name);
    if (Lib)
      Lib->Material()->GetTexture()->Image()->LoadFromFile(Image);
    else
      Lib = CreateTextureMaterial(Name, Image, false);
    // The lookup above marks a found material as requested; loading alone should not count as a
    // request.
    Lib->SetRequested(false);
    Lib->Material()->LoadFromParserStruct(Node);
    const TVector3f O = Node->GetAffineVectorValue("TextureOffset", TVector3f{0, 0, 0});
    const TVector3f S = Node->GetAffineVectorValue("TextureScale", TVector3f{1, 1, 1});
    Lib->TextureOffset()->SetVector4NoNotify(TVector4f{O.X, O.Y, O.Z, Lib->TextureOffset()->W()});
    Lib->TextureScale()->SetVector4NoNotify(TVector4f{S.X, S.Y, S.Z, Lib->TextureScale()->W()});
    // Offset and scale were set without notice, so the matrix is computed once here, from both.
    Lib->UpdateTextureMatrix();
    Lib->SetTag(Node->GetIntValue("Tag", 0));
    const String Second = Node->GetValue("Texture2Name", "[nil]");
    if (!Second.empty() && !SameText(Second, "[nil]") && !SameText(Second, "null")) {
      // Covers forward references: if "Wall" names "Bricks" and that section comes later, an empty
      // "Bricks" is created now and filled when its own section is reached. A lookup in between
      // thus finds it and does not clear the name.
      TQVRLibMaterial* Other = FindMaterial(Second);
      if (!Other)
        Other = CreateTextureMaterial(Second, String(), false);
      Lib->SetTexture2Name(Second);
      Other->SetRequested(false);
    }
    Lib->ShaderTexEx()->LoadFromParserStruct(Node->FindKey("ShaderTexEx"));
  }
}

void TQVRMaterialLibrary::WriteToStream(TStream* AStream)
{
  TBinaryWriter W(AStream);
  // The version number decides what ReadFromStream expects. Version 0 has names, pictures and
  // front colours; 1 adds the remaining face settings, blending, options, offset, scale and second
  // texture; 2 adds the extra textures. A change of layout needs a new number and a matching
  // branch there.
  W.WriteInteger(2);
  W.WriteInteger(FMaterials->Count());
  for (Integer I = 0; I < FMaterials->Count(); ++I) {
    TQVRLibMaterial* Lib = FMaterials->GetItem(I);
    TQVRMaterial* M = Lib->Material();
    W.WriteString(Lib->Name());
    String Bmp;
    const bool Embedded = LibraryEmbeddedImage(M->GetTexture(), Bmp);
    W.WriteBoolean(Embedded);
    if (Embedded)
      W.WriteString(Bmp);
    for (TQVRFaceProperties* Face : {M->FrontProperties(), M->GetBackProperties()}) {
      LibraryWriteColors(W, Face);
      const Byte Shininess = Face->Shininess();
      W.Write(&Shininess, 1);
      W.WriteInteger(Face->PolygonMode());
    }
    W.WriteInteger(M->BlendingMode());
    // The size in bytes of the options that follow; the reader accepts sizes from 0 to 4.
    W.WriteInteger(1);
    const Byte Options = M->MaterialOptions();
    W.Write(&Options, 1);
    LibraryWriteVector3(W, Lib->TextureOffset());
    LibraryWriteVector3(W, Lib->TextureScale());
    W.WriteString(Lib->Texture2Name());
    TQVRTextureEx* Ex = M->GetTextureEx();
    W.WriteInteger(Ex->Count());
    for (Integer J = 0; J < Ex->Count(); ++J) {
      TQVRTextureExItem* Item = Ex->GetItem(J);
      String ItemBmp;
      const bool ItemEmbedded = LibraryEmbeddedImage(Item->Texture(), ItemBmp);
      W.WriteBoolean(ItemEmbedded);
      if (ItemEmbedded)
        W.WriteString(ItemBmp);
      W.WriteInteger(Item->TextureIndex());
      LibraryWriteVector3(W, Item->TextureOffset());
      LibraryWriteVector3(W, Item->TextureScale());
    }
  }
}

// Why the checks and clamps: the bytes come from a file; counts and sizes out of range would ask for
// unbounded reads, and modes out of range would index past their enumerations.
void TQVRMaterialLibrary::ReadFromStream(TStream* AStream)
{
  TBinaryReader R(AStream);
  const Integer Version = R.ReadInteger();
  // Tested before Clear, so a stream of an unsupported version does not cost the library its
  // present materials.
  if (Version < 0 || Version > 2)
    RaiseArchiveVersionError(ClassType(), Version);
  FMaterials->Clear();
  const Integer Count = R.ReadInteger();
  if (Count < 0)
    throw EReadError(Format("Material library: invalid material count %d", Count));
  for (Integer I = 0; I < Count; ++I) {
    const String Name = R.ReadString();
    TQVRLibMaterial* Lib;
    if (R.ReadBoolean()) {
      TBitmap Bitmap;
      LibraryReadEmbedded(R, Bitmap);
      Lib = CreateBitmapMaterial(Name, &Bitmap);
    } else {
      Lib = FMaterials->Add();
      Lib->SetName(Name);
    }
    TQVRMaterial* M = Lib->Material();
    LibraryReadColors(R, M->FrontProperties());
    if (Version > 0) {
      for (TQVRFaceProperties* Face : {M->FrontProperties(), M->GetBackProperties()}) {
        // The front colours were read above for all versions, since version 0 ends with them. In
        // the loop only the back face still has colours to read; shininess and polygon mode follow
        // for both.
        if (Face != M->FrontProperties())
          LibraryReadColors(R, Face);
        Byte Shininess;
        R.Read(&Shininess, 1);
        // OpenGL accepts shininess only up to 128, so a stored 200 becomes 128.
        Face->SetShininess(std::min<Byte>(Shininess, 128));
        Face->SetPolygonMode(TPolygonMode(std::clamp(R.ReadInteger(), 0, 2)));
      }
      M->SetBlendingMode(TBlendingMode(std::clamp(R.ReadInteger(), 0, 5)));
      const Integer OptionsSize = R.ReadInteger();
      if (OptionsSize < 0 || OptionsSize > 4)
        throw EReadError(Format("Material library: invalid options size %d", OptionsSize));
      // Zeroed first, because fewer than four bytes may be read: with size 0 no option is set.
      // Only the two lowest bits of the first byte are used, so 7 becomes 3.
      Byte Options[4] = {};
      R.Read(Options, OptionsSize);
      M->SetMaterialOptions(TMaterialOptions(Options[0] & 3));
      LibraryReadVector3(R, Lib->TextureOffset());
      LibraryReadVector3(R, Lib->TextureScale());
      // The name may belong to a material further on in the stream, so it is only stored here and
      // looked up on first use.
      Lib->SetTexture2Name(R.ReadString());
    }
    if (Version > 1) {
      const Integer ExCount = R.ReadInteger();
      if (ExCount < 0 || ExCount > 32)
        throw EReadError(Format("Material library: invalid extra texture count %d", ExCount));
      for (Integer J = 0; J < ExCount; ++J) {
        TQVRTextureExItem* Item = M->GetTextureEx()->Add();
        if (R.ReadBoolean()) {
          TBitmap Bitmap;
          LibraryReadEmbedded(R, Bitmap);
          Item->Texture()->Image()->Assign(&Bitmap);
          // The writer embeds pictures of enabled textures only, so an embedded picture implies
          // that the texture was on.
          Item->Texture()->SetDisabled(false);
        }
        Item->SetTextureIndex(R.ReadInteger());
        LibraryReadVector3(R, Item->TextureOffset());
        LibraryReadVector3(R, Item->TextureScale());
      }
    }
  }
}
