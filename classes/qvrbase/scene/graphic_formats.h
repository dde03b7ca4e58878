// graphic_formats.h - the registry that maps a file extension to the graphic class that reads it,
// mirrored into TPicture's own format list; pictures are read through the engine file system.
// One global instance, made on first use. Main thread.
#pragma once

#include "qvrbase/scene/graphics.h"
#include "rtl/collection.h"

class TStream;

class TQVRGraphicFormatItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRGraphicFormatItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TGraphicClass GraphicClass = nullptr;
  String Extension;     // without the dot
  String Description;
};

class TQVRGraphicFormats : public TCollection
{
public:
  // Registers wmf, emf, ico, bmp and jpg in this order. Why wmf and emf: the registry keeps their
  // extensions so that they are known, but no metafile reader exists: such a file fails to load
  // with a clear message (no content of the game uses metafiles).
  TQVRGraphicFormats();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRGraphicFormatItem* Items(Integer AIndex) const { return static_cast<TQVRGraphicFormatItem*>(TCollection::Items(AIndex)); }

  // Reads the graphic named by AFileName (the name selects the class by its extension) from
  // AStream, or, without one, from the file opened through the engine file system. False when no
  // class is registered for the extension or the file cannot be opened; the picture is then not
  // touched. Reader errors (EInvalidGraphic) propagate.
  static bool LoadPicture(const String& AFileName, TPicture* APicture, TStream* AStream = nullptr);
};

TQVRGraphicFormats& GraphicFormats();

void RegisterGraphicFormat(const String& AExtension, const String& ADescription, TGraphicClass AClass);
void UnregisterGraphicClass(TGraphicClass AClass);
TGraphicClass FindGraphicClass(const String& AExtension);          // newest first, ASCII case ignored
TGraphicClass FindGraphicClassForFile(const String& AFileName);    // extension of the last path component
bool LoadGraphicFromFile(const String& AFileName, TGraphic* AGraphic, TStream* AStream = nullptr);

// The metafile graphic: known by extension, refused on load.
class TMetafile : public TGraphic
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  Integer Width() const override { return 0; }
  Integer Height() const override { return 0; }
  void LoadFromStream(TStream* AStream) override;   // raises EInvalidGraphic
  void SaveToStream(TStream* AStream) const override;
  const TBitmap* Pixels() const override { return nullptr; }
};
