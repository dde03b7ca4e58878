/*
 * Keeps sets of named materials read from and written to parser text, and a collection of named
 * items that each load such a set from a file. An interface either owns its set or is linked to
 * another interface and reads and changes that one's set, so an edit through a link shows in every
 * interface that shares it. Loading cuts the link first, then turns the file's sections into
 * materials one by one. Texture handles are handled apart from this: materials are prepared,
 * marked as requested, and can be freed and prepared again. Collection items pass their changes up
 * to the collection's single callback.
 */
#include "game/materials/material_interface.h"

#include <algorithm>
#include <utility>

#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// The shared part: the library and, parallel to its materials, each one's image file and whether it
// has its own image.
struct TXMaterialLibraryInterface::TSet
{
  // The library is made with the set, so whoever reaches a set can use Library without a null
  // test.
  TSet() : Library(std::make_unique<TQVRMaterialLibrary>(nullptr)) {}
  std::unique_ptr<TQVRMaterialLibrary> Library;
  std::vector<String> Files;
  std::vector<Byte> Own;
};

namespace {

// The defaults of a newly added material; LoadFromStream lays the file's own settings over them
// afterwards.
void MaterialInterfaceTextureSettings(TQVRLibMaterial* AMaterial)
{
  TQVRTexture* T = AMaterial->Material()->GetTexture();
  T->SetTextureMode(tmModulate);
  T->SetDisabled(false);
  T->SetCompression(tcHighSpeed);
}

// Why confined even where a tool lets a person name any file: interface and list file names come
// from content, which may reach only the program and per-user folders (and the archives).
bool MaterialInterfaceNameAllowed(const String& AName)
{
  // Only the yes or no of the resolution counts; the resolved path is dropped and callers go on
  // with the name as given.
  String Native;
  return !AName.empty() && TryResolvePath(AName, Native, paConfined);
}

}  // namespace

TXMaterialLibraryInterface::TXMaterialLibraryInterface() : FOwn(std::make_unique<TSet>()) {}

TXMaterialLibraryInterface::~TXMaterialLibraryInterface()
{
  // The callbacks run first, while the set and the links still stand. Dependents are unlinked
  // last, and each ends with an empty set of its own and no file name.
  OnDestroy.RunAll();
  if (FLink)
    std::erase(FLink->FDependents, this);
  // Why a copy: each dependent leaves the list as it unlinks.
  for (TXMaterialLibraryInterface* D : std::vector<TXMaterialLibraryInterface*>(FDependents))
    if (D->FLink == this)
      D->SetLinkToMaterialLibraryInterface(nullptr);
}

TQVRMaterialLibrary* TXMaterialLibraryInterface::MaterialLibrary() const { return Set().Library.get(); }

Integer TXMaterialLibraryInterface::GetCountMaterials() const { return MaterialLibrary()->Materials()->Count(); }

TQVRLibMaterial* TXMaterialLibraryInterface::GetMaterial(Integer AIndex) const
{
  return IsValidIndex(AIndex) ? MaterialLibrary()->Materials()->GetItem(AIndex) : nullptr;
}

TQVRLibMaterial* TXMaterialLibraryInterface::FindMaterial(const String& AName) const
{
  return MaterialLibrary()->FindMaterial(AName);
}

String TXMaterialLibraryInterface::GetMaterialName(Integer AIndex) const
{
  const TQVRLibMaterial* M = GetMaterial(AIndex);
  return M ? M->Name() : String();
}

Integer TXMaterialLibraryInterface::IndexOfMaterial(const String& AName) const
{
  return MaterialLibrary()->Materials()->IndexOfName(AName);
}

String TXMaterialLibraryInterface::GetImageFileName(Integer AIndex) const
{
  // The second test covers an index that the library has but Files lacks; it gives an empty name.
  return IsValidIndex(AIndex) && size_t(AIndex) < Set().Files.size() ? Set().Files[size_t(AIndex)] : String();
}

bool TXMaterialLibraryInterface::HasOwnImage(Integer AIndex) const
{
  return IsValidIndex(AIndex) && size_t(AIndex) < Set().Own.size() && Set().Own[size_t(AIndex)] == 1;
}

// Does not look for an existing material of that name; UpdateMaterial does. Each add must append
// to the library, Files and Own together, because the three are matched by index alone.
TQVRLibMaterial* TXMaterialLibraryInterface::AddMaterial(const String& AName)
{
  TSet& S = Set();
  TQVRLibMaterial* M = S.Library->Materials()->Add();
  M->SetName(AName);
  MaterialInterfaceTextureSettings(M);
  S.Files.emplace_back();
  S.Own.push_back(0);
  return M;
}

TQVRLibMaterial* TXMaterialLibraryInterface::AddMaterialWithImage(const String& AName, const String& AImageFile)
{
  // Without a readable image the material is still made, only with no file and an own flag of 0,
  // so callers get a material either way.
  if (AImageFile.empty() || !FileStreamExists(AImageFile))
    return AddMaterial(AName);
  TSet& S = Set();
  TQVRLibMaterial* M = S.Library->CreateTextureMaterial(AName, AImageFile, false);
  MaterialInterfaceTextureSettings(M);
  S.Files.push_back(AImageFile);
  S.Own.push_back(1);
  return M;
}

// Finds or adds by name. An existing material reloads its image only for a name that is not empty,
// differs from the recorded one and exists; otherwise image, file and flag stay. With "a.png"
// recorded, passing "a.png" or an empty name loads nothing.
TQVRLibMaterial* TXMaterialLibraryInterface::UpdateMaterial(const String& AName, const String& AImageFile)
{
  const Integer I = IndexOfMaterial(AName);
  if (I < 0)
    return AddMaterialWithImage(AName, AImageFile);
  TSet& S = Set();
  TQVRLibMaterial* M = GetMaterial(I);
  if (!AImageFile.empty() && AImageFile != S.Files[size_t(I)] && FileStreamExists(AImageFile)) {
    M->Material()->GetTexture()->Image()->LoadFromFile(AImageFile);
    S.Files[size_t(I)] = AImageFile;
    S.Own[size_t(I)] = 1;
  }
  return M;
}

// Removes the same position from all three lists, so later materials move down by one: deleting 1
// of 0..2 makes the old 2 the new 1. An invalid index is ignored.
void TXMaterialLibraryInterface::DeleteMaterial(Integer AIndex)
{
  if (!IsValidIndex(AIndex))
    return;
  TSet& S = Set();
  S.Library->Materials()->Delete(AIndex);
  S.Files.erase(S.Files.begin() + AIndex);
  S.Own.erase(S.Own.begin() + AIndex);
}

void TXMaterialLibraryInterface::Clear()
{
  // Unlinking first leaves the former target's materials alone and guarantees that FOwn exists for
  // the lines below.
  SetLinkToMaterialLibraryInterface(nullptr);
  TQVRTreeFile::Clear();
  FOwn->Library->SetFileName(String());
  FOwn->Library->Materials()->Clear();
  FOwn->Files.clear();
  FOwn->Own.clear();
}

// A matching name does not prove that a set is owned, since a linked interface carries its
// target's file name; hence the test of FOwn.
bool TXMaterialLibraryInterface::LoadFromFile(const String& AFileName)
{
  const bool Read = TQVRTreeFile::LoadFromFile(AFileName);
  // The tree file takes the name of every file it opened, whether it parsed or not.
  if (!AFileName.empty() && FileName() == AFileName && FOwn)
    FOwn->Library->SetFileName(AFileName);
  return Read;
}

const TMetaClass& TXMaterialLibraryInterface::StaticClass()
{
  static const TMetaClass M("TXMaterialLibraryInterface", &TQVRTreeFile::StaticClass(),
                            FactoryOf<TXMaterialLibraryInterface>());
  return M;
}

void TXMaterialLibraryInterface::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXMaterialLibraryInterface*>(ASource);
  if (!Source) {
    TQVRTreeFile::Assign(ASource);
    return;
  }
  // Copying from itself must stop here, before the load replaces the materials being copied.
  if (Source == this)
    return;
  LoadCopyOf(*Source);
  SetFileName(Source->FileName());
  if (FOwn)
    FOwn->Library->SetFileName(Source->FileName());
}

bool TXMaterialLibraryInterface::LoadFromStream(TStream* AStream)
{
  // Makes sure the file's materials land in an own set and not in the target's. Unlinking an
  // interface that has no link keeps its materials, so they are cleared by hand; a failed parse
  // therefore leaves the set empty.
  SetLinkToMaterialLibraryInterface(nullptr);
  FOwn->Library->Materials()->Clear();
  FOwn->Files.clear();
  FOwn->Own.clear();
  const bool Parsed = TQVRTreeFile::LoadFromStream(AStream);
  if (Parsed) {
    const TQVRParserEx& D = Document();
    for (int I = 0; I < D.Count(); ++I) {
      const TQVRParserStruct* Section = D.Section(I);
      TQVRParserStruct* Node = Section ? Section->FindKey("Material") : nullptr;
      // Sections without a Material node or without a Name are skipped, not treated as an error.
      if (!Node || !Node->FindKey("Name"))
        continue;
      // A node with a LibTextureName gets no image here, whatever its Texture.Image says.
      const String Image = Node->FindKey("LibTextureName") ? String() : Node->GetValue("Texture.Image");
      // Updating instead of adding lets a name occur twice. If A names B as its second texture
      // before B's section comes, B is added below without an image, and its own section then
      // finds and fills that same material.
      TQVRLibMaterial* M = UpdateMaterial(Node->GetValue("Name"), Image);
      M->Material()->LoadFromParserStruct(Node);   // the file's settings over the defaults
      const TVector3f O = Node->GetAffineVectorValue("TextureOffset", TVector3f{0, 0, 0});
      const TVector3f Sc = Node->GetAffineVectorValue("TextureScale", TVector3f{1, 1, 1});
      // Offset and scale are set without notification and the matrix is updated once after both; W
      // keeps its value, as the file gives only three components.
      M->TextureOffset()->SetVector4NoNotify(TVector4f{O.X, O.Y, O.Z, M->TextureOffset()->W()});
      M->TextureScale()->SetVector4NoNotify(TVector4f{Sc.X, Sc.Y, Sc.Z, M->TextureScale()->W()});
      M->UpdateTextureMatrix();
      M->SetTag(Node->GetIntValue("Tag", 0));
      // A missing key, an empty value, "[nil]" and "null" in any letter case all mean no second
      // texture.
      const String Second = Node->GetValue("Texture2Name", "[nil]");
      if (!Second.empty() && !SameText(Second, "[nil]") && !SameText(Second, "null")) {
        // Why disabled: a material the file names only as a second texture has no image, and the
        // text it saves reads back as a disabled texture.
        if (IndexOfMaterial(Second) < 0)
          AddMaterial(Second)->Material()->GetTexture()->SetDisabled(true);
        M->SetTexture2Name(Second);
      }
      M->ShaderTexEx()->LoadFromParserStruct(Node->FindKey("ShaderTexEx"));
    }
  }
  ClearRequested();
  UpdateLinks();
  return Parsed;
}

void TXMaterialLibraryInterface::SaveToStream(TStream* AStream) const
{
  // Written from the materials as they are now, not from the document last parsed, so a linked
  // interface saves its target's materials.
  TQVRParserEx D;
  MaterialLibrary()->SaveToDocument(D);
  D.SaveToStream(AStream);
}

bool TXMaterialLibraryInterface::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  SaveToStream(Stream.get());
  return true;
}

// The name is kept even when the load fails, so FileName still tells which file was asked for.
void TXMaterialLibraryInterface::SetFileNameMaterialLibrary(const String& AName)
{
  if (!LoadFromFile(AName))
    SetFileName(AName);
}

void TXMaterialLibraryInterface::LoadTextures()
{
  for (Integer I = GetCountMaterials() - 1; I >= 0; --I) {
    TQVRLibMaterial* M = GetMaterial(I);
    // Materials that already have a handle are passed over, and their requested mark stays as it
    // was.
    if (M->Material()->GetTexture()->IsHandleAllocated())
      continue;
    M->PrepareTextures();
    M->SetRequested(true);
  }
}

// Dropping the mark along with the handles keeps LoadRequestedTextures from preparing them again;
// LoadTextures still can, as the materials stay.
void TXMaterialLibraryInterface::UnloadTextures()
{
  for (Integer I = 0; I < GetCountMaterials(); ++I) {
    GetMaterial(I)->FreeGLHandles();
    GetMaterial(I)->SetRequested(false);
  }
}

void TXMaterialLibraryInterface::LoadRequestedTextures()
{
  for (Integer I = 0; I < GetCountMaterials(); ++I)
    if (GetMaterial(I)->Requested())
      GetMaterial(I)->PrepareTextures();
}

void TXMaterialLibraryInterface::ClearRequested()
{
  for (Integer I = 0; I < GetCountMaterials(); ++I)
    GetMaterial(I)->SetRequested(false);
}

void TXMaterialLibraryInterface::SetLinkToMaterialLibraryInterface(TXMaterialLibraryInterface* ATarget)
{
  // Why resolved to the end of the chain: a link to a linked interface shares the same set, and a
  // link to itself would leave no set at all.
  while (ATarget && ATarget->FLink)
    ATarget = ATarget->FLink;
  // Reached also through a chain: if B is linked to A, linking A to B resolves to A itself and
  // counts as unlinking.
  if (ATarget == this)
    ATarget = nullptr;
  // The same target again keeps the set as it is; this includes nullptr for an interface that has
  // no link.
  if (ATarget == FLink) {
    UpdateLinks();
    return;
  }
  if (FLink) {
    std::erase(FLink->FDependents, this);
    FLink = nullptr;
  }
  if (ATarget) {
    // The own set is destroyed with its materials, so pointers to them end here. From now on FLink
    // stands in for FOwn: one of the two is set, the other null.
    FOwn.reset();
    FLink = ATarget;
    SetFileName(ATarget->FileName());
  } else {
    // Unlinking copies nothing from the old target; the interface starts over with an empty set.
    if (!FOwn)
      FOwn = std::make_unique<TSet>();
    SetFileName(String());
  }
  UpdateLinks();
}

// Takes the other's target, not the other itself: if the other has no link, this one loses its
// link too. A null argument changes nothing.
void TXMaterialLibraryInterface::AssignLink(const TXMaterialLibraryInterface* AOther)
{
  if (AOther)
    SetLinkToMaterialLibraryInterface(AOther->FLink);
}

void TXMaterialLibraryInterface::UpdateLinks()
{
  // The search keeps a repeated call from entering this interface twice. For the loop below: with
  // C linked to B, linking B to A moves C to A, and C leaves B's list meanwhile, hence the copy.
  if (FLink && std::find(FLink->FDependents.begin(), FLink->FDependents.end(), this) == FLink->FDependents.end())
    FLink->FDependents.push_back(this);
  // A dependent reads the set through its target, so it shares whatever set this one holds now; one
  // that was linked to this interface becomes linked to the end of the chain.
  for (TXMaterialLibraryInterface* D : std::vector<TXMaterialLibraryInterface*>(FDependents))
    if (D->FLink == this && FLink)
      D->SetLinkToMaterialLibraryInterface(FLink);
}

// ---- the collection

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterfaceFileName(const String& AName)
{
  // A name that differs only in letter case counts as the same: the old spelling stays and nothing
  // is reloaded.
  if (SameText(AName, FFileName))
    return;
  FFileName = AName;
  if (FLoaded)
    Load();
}

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterfaceLoaded(bool AValue)
{
  if (AValue == FLoaded)
    return;
  if (AValue)
    Load();
  else
    Unload();
}

void TXMaterialLibraryInterfaceItem::Load()
{
  // FLoaded says that the name was allowed and the file was there, not that it parsed. The name is
  // checked first, so a refused one is never looked up. OnChanged runs in either case.
  FLoaded = MaterialInterfaceNameAllowed(FFileName) && FileStreamExists(FFileName);
  if (FLoaded)
    FInterface.SetFileNameMaterialLibrary(FFileName);
  if (OnChanged)
    OnChanged();
}

void TXMaterialLibraryInterfaceItem::Unload()
{
  FLoaded = false;
  // Clear also cuts a link, so an unloaded item shares no other interface's materials.
  FInterface.Clear();
  if (OnChanged)
    OnChanged();
}

void TXMaterialLibraryInterfaceItem::Assign(const TXMaterialLibraryInterfaceItem& ASource)
{
  Name = ASource.Name;
  // The file name and the flag are written directly because their setters could load the file
  // again. OnChanged is not copied, so the item goes on reporting to its own collection.
  FFileName = ASource.FFileName;
  SetMaterialLibraryInterface(&ASource.FInterface);
  FLoaded = ASource.FLoaded;
}

TXMaterialLibraryInterfaceCollection::TXMaterialLibraryInterfaceCollection() = default;

TXMaterialLibraryInterfaceCollection::~TXMaterialLibraryInterfaceCollection() = default;

void TXMaterialLibraryInterfaceCollection::UnloadAll()
{
  // The collection's callback runs once for each item, during this loop, so a handler must not add
  // or delete items.
  for (const auto& Item : FItems)
    Item->Unload();
}

void TXMaterialLibraryInterfaceCollection::UnloadAllTextures()
{
  for (const auto& Item : FItems)
    Item->UnloadTextures();
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::AddItem(const String& AName, const String& AFileName)
{
  // The number is the count before adding, so the first unnamed item is MaterialLibraryInterface0.
  // Names are not checked for duplicates; FindItemByName returns the first match.
  const String Name = AName.empty() ? Format("MaterialLibraryInterface%d", GetCount()) : AName;
  auto& Item = *FItems.emplace_back(std::make_unique<TXMaterialLibraryInterfaceItem>(Name));
  Item.SetMaterialLibraryInterfaceFileName(AFileName);
  // The callback holds this collection's address, so the item must not outlive it.
  // OnMaterialsChanged is looked up at each call and may be set later.
  Item.OnChanged = [this] {
    if (OnMaterialsChanged)
      OnMaterialsChanged();
  };
  return &Item;
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

// Destroys the item and its interface, which leaves interfaces linked to it with empty sets; an
// index out of range is ignored.
void TXMaterialLibraryInterfaceCollection::DeleteItem(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FItems.erase(FItems.begin() + AIndex);
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::FindItemByName(const String& AName) const
{
  for (const auto& Item : FItems)
    if (SameText(Item->Name, AName))
      return Item.get();
  return nullptr;
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::FindItemByName(const String& AName)
{
  // The cast picks the const overload; without it this method would call itself without end.
  return std::as_const(*this).FindItemByName(AName);
}

const TMetaClass& TXMaterialLibraryInterfaceCollection::StaticClass()
{
  static const TMetaClass M("TXMaterialLibraryInterfaceCollection", &TQVRTreeFile::StaticClass(),
                            FactoryOf<TXMaterialLibraryInterfaceCollection>());
  return M;
}

void TXMaterialLibraryInterfaceCollection::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXMaterialLibraryInterfaceCollection*>(ASource))
    Assign(*Source);
  else
    TQVRTreeFile::Assign(ASource);
}

void TXMaterialLibraryInterfaceCollection::Assign(const TXMaterialLibraryInterfaceCollection& ASource)
{
  // Without this test, clearing the items would empty the source as well.
  if (&ASource == this)
    return;
  FItems.clear();
  // Each item is made by AddItem so that its callback leads to this collection; Assign then
  // overwrites the name, even with an empty one.
  for (const auto& Item : ASource.FItems)
    AddItem(Item->Name)->Assign(*Item);
}

void TXMaterialLibraryInterfaceCollection::Clear()
{
  TQVRTreeFile::Clear();
  FItems.clear();
}

bool TXMaterialLibraryInterfaceCollection::LoadFromStream(TStream* AStream)
{
  // The old items go before parsing, so a failed read leaves the collection empty.
  FItems.clear();
  if (!TQVRTreeFile::LoadFromStream(AStream))
    return false;
  const TQVRParserEx& D = Document();
  for (int I = 0; I < D.Count(); ++I) {
    const TQVRParserStruct* Section = D.Section(I);
    // Every section gives an item, so item and section indexes match. A missing name key keeps the
    // generated name, while one that is present but empty replaces it.
    TXMaterialLibraryInterfaceItem* Item = AddItem();
    if (Section && Section->FindKey("MaterialLibraryInterfaceName"))
      Item->Name = Section->GetValue("MaterialLibraryInterfaceName");
    if (Section && Section->FindKey("MaterialLibraryInterfaceFileName"))
      Item->SetMaterialLibraryInterfaceFileName(Section->GetValue("MaterialLibraryInterfaceFileName"));
  }
  return true;
}

void TXMaterialLibraryInterfaceCollection::SaveToStream(TStream* AStream) const
{
  // Only names and file names are written; neither the loaded state nor the materials are part of
  // the list file.
  TQVRParserEx D;
  for (const auto& Item : FItems) {
    TQVRParserStruct* Section = D.AddSection();
    Section->SetValue("MaterialLibraryInterfaceName", Item->Name);
    Section->SetValue("MaterialLibraryInterfaceFileName", Item->MaterialLibraryInterfaceFileName());
  }
  D.SaveToStream(AStream);
}

bool TXMaterialLibraryInterfaceCollection::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  SaveToStream(Stream.get());
  return true;
}
