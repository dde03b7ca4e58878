// graphic_formats.cpp - the graphic-format registry and picture loading by extension.
#include "qvrbase/scene/graphic_formats.h"

#include <memory>

#include "qvrbase/core/file_io.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// Keeps a list that maps file extensions to graphic classes and loads pictures through it. A load
// takes the extension from the file name, looks up the class, creates an empty graphic, fills it
// from a stream and only then hands it to the picture. Registering and unregistering change this
// list and TPicture's own registry together. The functions share one global list, which is created
// with the built-in formats on first use.
const TMetaClass& TQVRGraphicFormatItem::StaticClass()
{
  static const TMetaClass M("TQVRGraphicFormatItem", &TCollectionItem::StaticClass(), FactoryOf<TQVRGraphicFormatItem>());
  return M;
}

const TMetaClass& TQVRGraphicFormats::StaticClass()
{
  static const TMetaClass M("TQVRGraphicFormats", &TCollection::StaticClass(), nullptr);
  return M;
}

const TMetaClass& TMetafile::StaticClass()
{
  static const TMetaClass M("TMetafile", &TGraphic::StaticClass(), FactoryOf<TMetafile>());
  return M;
}

// Why: Windows metafiles have no Linux counterpart; the extensions stay known and a load refuses.
void TMetafile::LoadFromStream(TStream*)
{
  // The class is still found by extension, so a metafile load ends in this exception, not in the
  // false result of an unknown extension.
  throw EInvalidGraphic("Metafile pictures are not supported");
}

void TMetafile::SaveToStream(TStream*) const
{
  throw EInvalidGraphic("Metafile pictures are not supported");
}

namespace {
// Set by the constructor, so the list constructed last is the one in use.
TQVRGraphicFormats* GraphicFormatsInstance = nullptr;

// Takes the list as a parameter because the constructor calls it while the static in
// GraphicFormats may still be initialising; asking GraphicFormats for the list at that point would
// re-enter that initialisation.
void GraphicFormatsAdd(TQVRGraphicFormats& AFormats, const String& AExtension, const String& ADescription,
                       TGraphicClass AClass)
{
  // The cast relies on the item class that the constructor passes to TCollection.
  auto* Item = static_cast<TQVRGraphicFormatItem*>(AFormats.Add());
  Item->GraphicClass = AClass;
  Item->Extension = AExtension;
  Item->Description = ADescription;
  TPicture::RegisterFileFormat(AExtension, ADescription, AClass);
}
}  // namespace

TQVRGraphicFormats::TQVRGraphicFormats() : TCollection(&TQVRGraphicFormatItem::StaticClass())
{
  GraphicFormatsInstance = this;
  GraphicFormatsAdd(*this, "wmf", "", &TMetafile::StaticClass());
  GraphicFormatsAdd(*this, "emf", "", &TMetafile::StaticClass());
  GraphicFormatsAdd(*this, "ico", "", &TIcon::StaticClass());
  GraphicFormatsAdd(*this, "bmp", "", &TBitmap::StaticClass());
  GraphicFormatsAdd(*this, "jpg", "", &TJPEGImage::StaticClass());
}

TQVRGraphicFormats& GraphicFormats()
{
  // Why: C++ has no unit initialisation order, so the global list is made on first use.
  static TQVRGraphicFormats Instance;
  return GraphicFormatsInstance ? *GraphicFormatsInstance : Instance;
}

void RegisterGraphicFormat(const String& AExtension, const String& ADescription, TGraphicClass AClass)
{
  GraphicFormatsAdd(GraphicFormats(), AExtension, ADescription, AClass);
}

void UnregisterGraphicClass(TGraphicClass AClass)
{
  TQVRGraphicFormats& Formats = GraphicFormats();
  // Going backwards keeps the indexes still to be visited valid after a Delete. One class may hold
  // several entries: TMetafile has both wmf and emf.
  for (Integer I = Formats.Count() - 1; I >= 0; --I)
    if (Formats.Items(I)->GraphicClass == AClass)
      Formats.Delete(I);
  TPicture::UnregisterGraphicClass(AClass);
}

TGraphicClass FindGraphicClass(const String& AExtension)
{
  TQVRGraphicFormats& Formats = GraphicFormats();
  // The search starts at the end, so a later registration of an extension overrides an earlier
  // one. Case is ignored and the extension carries no dot.
  for (Integer I = Formats.Count() - 1; I >= 0; --I)
    if (SameText(Formats.Items(I)->Extension, AExtension))
      return Formats.Items(I)->GraphicClass;
  return nullptr;
}

TGraphicClass FindGraphicClassForFile(const String& AFileName)
{
  const size_t Separator = AFileName.find_last_of("\\/:");
  const size_t Dot = AFileName.rfind('.');
  // A dot counts only inside the last path part and with text after it: "a.b/readme" and "name."
  // give nullptr, while "shot.JPG" looks up "JPG".
  if (Dot == String::npos || (Separator != String::npos && Dot < Separator) || Dot + 1 >= AFileName.size())
    return nullptr;
  return FindGraphicClass(AFileName.substr(Dot + 1));
}

bool LoadGraphicFromFile(const String& AFileName, TGraphic* AGraphic, TStream* AStream)
{
  if (!AGraphic)
    return false;
  // A given stream is read in place of the file and stays the caller's. False means no graphic or
  // no file stream; bad content shows up as an exception from the graphic.
  if (AStream) {
    AGraphic->LoadFromStream(AStream);
    return true;
  }
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, 0);
  if (!Stream)
    return false;
  AGraphic->LoadFromStream(Stream.get());
  return true;
}

bool TQVRGraphicFormats::LoadPicture(const String& AFileName, TPicture* APicture, TStream* AStream)
{
  if (!APicture)
    return false;
  // The name decides the class even when AStream supplies the data, so it needs a registered
  // extension in both cases.
  TGraphicClass Class = FindGraphicClassForFile(AFileName);
  if (!Class)
    return false;
  std::unique_ptr<TGraphic> Graphic(static_cast<TGraphic*>(Class->Create()));
  try {
    if (!LoadGraphicFromFile(AFileName, Graphic.get(), AStream))
      return false;
  } catch (EInvalidGraphic& E) {
    // The exception is caught by reference, so the rethrow carries the message with the file name
    // in front.
    E.SetMessage(AFileName + ": " + E.Message());
    throw;
  }
  // Reached only after a complete load, so a failed one leaves the picture as it was. The local
  // graphic is freed on return.
  APicture->SetGraphic(Graphic.get());
  return true;
}
