// material_library_container.h - the tile material library of the tile blocks: a material library
// whose materials are texture materials made from image files, with the image file of each material
// beside it. A material whose image file is missing is not made. Owns both. Main thread.
#pragma once

#include <memory>

#include "rtl/string_list.h"

class TStream;
class TQVRMaterialLibrary;
class TQVRLibMaterial;

class TXMaterialLibraryContainer
{
public:
  TXMaterialLibraryContainer();
  ~TXMaterialLibraryContainer();
  TXMaterialLibraryContainer(const TXMaterialLibraryContainer&) = delete;
  TXMaterialLibraryContainer& operator=(const TXMaterialLibraryContainer&) = delete;

  TQVRMaterialLibrary* Library() const { return FLibrary.get(); }
  // Entry i is the image file of material i.
  TStringList* ImageFiles() const { return FImageFiles.get(); }
  Integer Count() const;

  void Assign(const TXMaterialLibraryContainer* AOther);   // nullptr does nothing
  void Clear();
  // Names compared without regard to case; -1 when none.
  Integer IndexOfMaterial(const String& AName) const;
  // The material of exactly that name; else a new texture material from the image file when it exists;
  // else nullptr.
  TQVRLibMaterial* AddMaterial(const String& AName, const String& AImageFile);
  // Points the material of that name (any case) at another image file, or adds it.
  TQVRLibMaterial* SetMaterialImage(const String& AName, const String& AImageFile);

  // The material file in the property-tree form; the materials are replaced, the image files are
  // not (callers Clear first, as the tile block library does). nullptr does nothing.
  void LoadFromStream(TStream* AStream);
  // A file that cannot be opened changes nothing.
  void LoadFromFile(const String& AFileName);

private:
  std::unique_ptr<TQVRMaterialLibrary> FLibrary;
  std::unique_ptr<TStringList> FImageFiles;
};
