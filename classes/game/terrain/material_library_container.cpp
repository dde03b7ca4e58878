/*
 * Makes tile materials from image files, singly or from a parsed document. Materials and image
 * file names are parallel lists joined by index: AddMaterial appends to both or to neither, and
 * SetMaterialImage relies on that pairing to see whether an image changed. Loading sends each
 * section through AddMaterial and then lays the stored properties over the result.
 */
#include "game/terrain/material_library_container.h"

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/strings.h"

TXMaterialLibraryContainer::TXMaterialLibraryContainer()
    : FLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr)), FImageFiles(std::make_unique<TStringList>())
{
}

TXMaterialLibraryContainer::~TXMaterialLibraryContainer() = default;

Integer TXMaterialLibraryContainer::Count() const { return FLibrary->Materials()->Count(); }

void TXMaterialLibraryContainer::Assign(const TXMaterialLibraryContainer* AOther)
{
  if (!AOther)
    return;
  FLibrary->SetMaterials(AOther->FLibrary->Materials());
  FImageFiles->Assign(AOther->FImageFiles.get());
}

void TXMaterialLibraryContainer::Clear()
{
  FImageFiles->Clear();
  FLibrary->Materials()->Clear();
}

// With several names that differ only in case, the first one wins.
Integer TXMaterialLibraryContainer::IndexOfMaterial(const String& AName) const
{
  const TQVRLibMaterials* Materials = FLibrary->Materials();
  for (Integer I = 0; I < Materials->Count(); ++I)
    if (SameText(Materials->GetItem(I)->Name(), AName))
      return I;
  return -1;
}

// An existing material comes back untouched and AImageFile is ignored; use SetMaterialImage to
// change the image. The file is tested before anything is created, so a nullptr result leaves both
// lists as they were.
TQVRLibMaterial* TXMaterialLibraryContainer::AddMaterial(const String& AName, const String& AImageFile)
{
  if (TQVRLibMaterial* Existing = FLibrary->Materials()->FindByName(AName))
    return Existing;
  if (!FileStreamExists(AImageFile))
    return nullptr;
  TQVRLibMaterial* Material = FLibrary->CreateTextureMaterial(AName, AImageFile, false);
  Material->Material()->GetTexture()->SetTextureMode(tmModulate);
  Material->Material()->GetTexture()->SetDisabled(false);
  FImageFiles->Add(AImageFile);
  return Material;
}

TQVRLibMaterial* TXMaterialLibraryContainer::SetMaterialImage(const String& AName, const String& AImageFile)
{
  const Integer I = IndexOfMaterial(AName);
  if (I < 0)
    return AddMaterial(AName, AImageFile);
  TQVRLibMaterial* Material = FLibrary->Materials()->GetItem(I);
  // The image is reloaded only when the entry exists, the new file exists and the path differs,
  // letter case included. Otherwise the material is returned unchanged, so the result does not
  // tell whether the image was replaced.
  if (I < FImageFiles->Count() && FileStreamExists(AImageFile) && AImageFile != FImageFiles->Strings(I)) {
    Material->Material()->GetTexture()->Image()->LoadFromFile(AImageFile);
    FImageFiles->SetStrings(I, AImageFile);
  }
  return Material;
}

void TXMaterialLibraryContainer::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // Cleared before parsing, so a stream that does not parse leaves no materials.
  FLibrary->Materials()->Clear();
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    return;
  for (int S = 0; S < Document.Count(); ++S) {
    TQVRParserStruct* Node = Document.Section(S)->FindKey("Material");
    if (!Node || !Node->FindKey("Name"))
      continue;
    // A repeated name yields the material made earlier, and the later section's properties then
    // overwrite it.
    TQVRLibMaterial* Material = AddMaterial(Node->GetValue("Name"), Node->GetValue("Texture.Image"));
    if (!Material)
      continue;
    if (Node->FindKey("Tag"))
      Material->SetTag(Node->GetIntValue("Tag"));
    Material->Material()->LoadFromParserStruct(Node);
    const TVector3f Offset = Node->GetAffineVectorValue("TextureOffset", TVector3f{0, 0, 0});
    const TVector3f Scale = Node->GetAffineVectorValue("TextureScale", TVector3f{1, 1, 1});
    // Offset and scale are written without notifying, keeping their W, and the matrix is then
    // rebuilt once for both.
    Material->TextureOffset()->SetVector4NoNotify(TVector4f{Offset.X, Offset.Y, Offset.Z, Material->TextureOffset()->W()});
    Material->TextureScale()->SetVector4NoNotify(TVector4f{Scale.X, Scale.Y, Scale.Z, Material->TextureScale()->W()});
    Material->UpdateTextureMatrix();
    const String Second = Node->GetValue("Texture2Name", "[nil]");
    if (!Second.empty() && !SameText(Second, "[nil]") && !SameText(Second, "null"))
      Material->SetTexture2Name(Second);
  }
}

void TXMaterialLibraryContainer::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream.get());
}
