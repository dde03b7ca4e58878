// texture_images.cpp - the texture image classes, their description files and the registries.
#include "qvrbase/scene/texture_images.h"

#include <algorithm>
#include <vector>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// The list is a local static, so it is built at its first use. Classes can therefore be registered
// while other units are still initialising, whatever order the units start in.
std::vector<TQVRTextureImageClass>& TextureImageClassList()
{
  static std::vector<TQVRTextureImageClass> List;
  return List;
}

// Binds one image class to the editor that handles it. EditTextureImage compares ImageClass for
// equality, so a descendant class needs a pair of its own.
struct TTextureImageEditorPair
{
  TQVRTextureImageClass ImageClass;
  TQVRTextureImageEditor* Editor;
};

// Built at first use for the same reason as the class list. The order of the pairs matters,
// because EditTextureImage takes the first one that matches.
std::vector<TTextureImageEditorPair>& TextureImageEditorList()
{
  static std::vector<TTextureImageEditorPair> List;
  return List;
}

}  // namespace

// Splits the name at both kinds of slash and compares whole components, so "a..b" passes while
// "a\..\b" is refused: the parts are "a" and then "..". A colon anywhere refuses the name, which
// also covers drive-relative forms such as "C:x.bmp". An empty name returns false, so callers have
// to test for it themselves.
bool TextureNameClimbsOut(const String& AName)
{
  if (AName.empty())
    return false;
  if (AName[0] == '\\' || AName[0] == '/' || AName.find(':') != String::npos)
    return true;
  size_t Start = 0;
  // The bound includes the size itself: in "tex/" the last part starts at 4, the length of the
  // name, where substr still gives an empty string.
  while (Start <= AName.size()) {
    const size_t End = AName.find_first_of("\\/", Start);
    const String Part = AName.substr(Start, End == String::npos ? String::npos : End - Start);
    if (Part == "..")
      return true;
    if (End == String::npos)
      break;
    Start = End + 1;
  }
  return false;
}

namespace {

// Reads Width and Height of a blank-image description file into the fields (no minimum).
void TextureReadSizeFile(const String& AFileName, Integer& AWidth, Integer& AHeight)
{
  // A file that cannot be opened leaves both sizes as they were.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone);
  if (!Stream)
    return;
  TStringList Lines;
  Lines.LoadFromStream(Stream.get());
  // The keys are handled one after the other. A missing key keeps its old value, and an error in
  // Height leaves a Width that was already read in place.
  for (const char* Key : {"Width", "Height"}) {
    const Integer Index = Lines.IndexOfName(Key);
    if (Index < 0)
      continue;
    const String Text = Trim(Lines.ValueFromIndex(Index));
    Integer Value;
    if (!TryStrToInt(Text, Value))
      throw EConvertError(Format("'%s' is not a valid integer value", Text));
    // Why: the size comes from a file and sizes the pixel buffer; an absurd one is refused.
    if (Value > MaxPictureSide)
      throw EConvertError(Format("%s: %s=%d is larger than %d", AFileName, String(Key), Value, MaxPictureSide));
    (String(Key) == "Width" ? AWidth : AHeight) = Value;
  }
}

}  // namespace

// TQVRTextureImage -------------------------------------------------------------------------------

TQVRTextureImage::TQVRTextureImage(TPersistent* AOwner)
    : TQVRUpdateAbleObject(AOwner), FOwnerTexture(dynamic_cast<TQVRTexture*>(AOwner))
{
}

const TMetaClass& TQVRTextureImage::StaticClass()
{
  // The class has pure virtual methods, so there is no factory to pass. The local static also
  // makes sure the parent's descriptor exists before this one is built from it.
  static const TMetaClass M("TQVRTextureImage", &TQVRUpdateAbleObject::StaticClass(), nullptr);
  return M;
}

void TQVRTextureImage::ReportChange(TPersistent*)
{
  if (FOwnerTexture) {
    // The flag is set before the report, so whoever reacts to the report already finds it set. An
    // image without an owner texture reports nothing.
    FOwnerTexture->SetImageChangedFlag();
    FOwnerTexture->ReportChange(this);
  }
}

void TQVRTextureImage::LoadFromFile(const String& AFileName)
{
  if (OnTextureNeeded) {
    String Copy = AFileName;
    OnTextureNeeded(this, Copy);
  }
}

// Turns a stored name into the one to open, for the methods here that read a file. The check comes
// after the handler, so a name the handler has rewritten is held to the same rule as the original.
// Callers must treat an empty result as "do not open".
String TQVRTextureImage::NeededFileName(const String& AFileName)
{
  String Name = AFileName;
  if (OnTextureNeeded)
    OnTextureNeeded(this, Name);
  // Why: a name from a content file must not reach files outside the program folder.
  if (TextureNameClimbsOut(Name)) {
    DebugErrorLog("Texture file name outside the game folders refused: " + Name);
    return String();
  }
  return Name;
}

// Drops the cached pixels first and reports afterwards, so a listener that asks for pixels during
// the report does not get the released buffer. ReleasePixels is virtual; each descendant decides
// what it frees.
void TQVRTextureImage::Invalidate()
{
  ReleasePixels();
  ReportChange(this);
}

bool TQVRTextureImage::Edit()
{
  return EditTextureImage(this);
}

// TQVRRefTextureImage ----------------------------------------------------------------------------

const TMetaClass& TQVRRefTextureImage::StaticClass()
{
  static const TMetaClass M("TQVRRefTextureImage", &TQVRTextureImage::StaticClass(), FactoryOf<TQVRRefTextureImage>());
  return M;
}

// The referenced image is not owned and is only forgotten here. Whoever sets the reference must
// clear it before that image is destroyed, because the methods below test for nullptr only.
TQVRRefTextureImage::~TQVRRefTextureImage() { FReferencedImage = nullptr; }
String TQVRRefTextureImage::GetResourceName() const { return FReferencedImage ? FReferencedImage->GetResourceName() : String(); }
Integer TQVRRefTextureImage::GetHeight() { return FReferencedImage ? FReferencedImage->GetHeight() : 0; }
Integer TQVRRefTextureImage::GetWidth() { return FReferencedImage ? FReferencedImage->GetWidth() : 0; }
void TQVRRefTextureImage::SaveToFile(const String& AFileName)
{
  if (FReferencedImage)
    FReferencedImage->SaveToFile(AFileName);
}
// The load happens in the referenced image, so it is that image's OnTextureNeeded that sees the
// name, not the one of this object.
void TQVRRefTextureImage::LoadFromFile(const String& AFileName)
{
  if (FReferencedImage)
    FReferencedImage->LoadFromFile(AFileName);
}
TQVRBitmap32* TQVRRefTextureImage::GetPixels(Cardinal ATarget)
{
  return FReferencedImage ? FReferencedImage->GetPixels(ATarget) : nullptr;
}
TDDSImage32* TQVRRefTextureImage::GetCompressedImage(Cardinal ATarget)
{
  return FReferencedImage ? FReferencedImage->GetCompressedImage(ATarget) : nullptr;
}

// TQVRBlankImage, TQVRFloatDataImage -------------------------------------------------------------

const TMetaClass& TQVRBlankImage::StaticClass()
{
  // The default of 256 repeats the initial value of FWidth and FHeight; keep them in step.
  static const TMetaClass M("TQVRBlankImage", &TQVRTextureImage::StaticClass(), FactoryOf<TQVRBlankImage>(),
                            {IntegerProperty<TQVRBlankImage>("Width", &TQVRBlankImage::Width, &TQVRBlankImage::SetWidth, 256),
                             IntegerProperty<TQVRBlankImage>("Height", &TQVRBlankImage::Height, &TQVRBlankImage::SetHeight, 256)});
  return M;
}

const TMetaClass& TQVRFloatDataImage::StaticClass()
{
  static const TMetaClass M("TQVRFloatDataImage", &TQVRBlankImage::StaticClass(), FactoryOf<TQVRFloatDataImage>());
  return M;
}

// The classes must be exactly equal: a blank image given to a float-data image is not copied here
// but goes on to the inherited Assign. The fields are set directly so that one Invalidate covers
// both, where the two setters could report twice.
void TQVRBlankImage::Assign(const TPersistent* ASource)
{
  if (ASource && ASource->ClassType() == ClassType()) {
    auto* Source = static_cast<const TQVRBlankImage*>(ASource);
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    Invalidate();
    return;
  }
  TQVRTextureImage::Assign(ASource);
}

void TQVRFloatDataImage::Assign(const TPersistent* ASource)
{
  TQVRBlankImage::Assign(ASource);
}

void TQVRBlankImage::SetWidth(Integer AValue)
{
  // Clamped before the comparison, so setting -5 on an image of width 1 counts as no change and
  // reports nothing.
  AValue = std::max(AValue, 1);
  if (AValue != FWidth) {
    FWidth = AValue;
    Invalidate();
  }
}

void TQVRBlankImage::SetHeight(Integer AValue)
{
  AValue = std::max(AValue, 1);
  if (AValue != FHeight) {
    FHeight = AValue;
    Invalidate();
  }
}

String TQVRBlankImage::GetDescription() const
{
  return Format("Blank Image (%d x %d)", FWidth, FHeight);
}

// The buffer is made at the first call and kept until ReleasePixels, which Invalidate also calls;
// a new size therefore gets a new buffer. The target makes no difference.
TQVRBitmap32* TQVRBlankImage::GetPixels(Cardinal)
{
  if (!FBitmap) {
    FBitmap = std::make_unique<TQVRBitmap32>();
    FBitmap->SetHeight(FHeight);
    FBitmap->SetWidth(FWidth);
  }
  return FBitmap.get();
}

void TQVRBlankImage::SaveToFile(const String& AFileName)
{
  // SectionWord is virtual, so the float-data image shares this method and differs only in its
  // first line.
  SaveTextToFile(AFileName, Format("%s\r\nWidth=%d\r\nHeight=%d", String(SectionWord()), FWidth, FHeight));
}

// A refused or missing file is passed over silently and the size stays, whereas
// TQVRPersistentImage raises an error in that case.
void TQVRBlankImage::LoadFromFile(const String& AFileName)
{
  const String Name = NeededFileName(AFileName);
  if (!Name.empty() && FileStreamExists(Name))
    TextureReadSizeFile(Name, FWidth, FHeight);
}

// TQVRPictureImage and its descendants -----------------------------------------------------------

const TMetaClass& TQVRPictureImage::StaticClass()
{
  static const TMetaClass M("TQVRPictureImage", &TQVRTextureImage::StaticClass(), nullptr);
  return M;
}

TQVRPictureImage::~TQVRPictureImage()
{
  FBitmap.reset();
  FPicture.reset();
}

TPicture* TQVRPictureImage::GetPicture()
{
  if (!FPicture) {
    FPicture = std::make_unique<TPicture>();
    // Invalidate is called virtually, so a change of the picture reaches the override of the
    // descendant. Capturing this is sound because the picture is owned by the image.
    FPicture->OnChange = [this](TPersistent*) { Invalidate(); };
  }
  return FPicture.get();
}

// GetPicture comes first, so AAction may use FPicture without testing it. The handler is put back
// on the exception path too; otherwise one failed load would leave the image deaf to later
// changes.
void TQVRPictureImage::Quietly(const std::function<void()>& AAction)
{
  TPicture* Picture = GetPicture();
  auto Saved = std::move(Picture->OnChange);
  Picture->OnChange = nullptr;
  try {
    AAction();
  } catch (...) {
    Picture->OnChange = std::move(Saved);
    throw;
  }
  Picture->OnChange = std::move(Saved);
}

Integer TQVRPictureImage::GetHeight() { return GetPicture()->Height(); }
Integer TQVRPictureImage::GetWidth() { return GetPicture()->Width(); }

// Builds the buffer from the picture once and keeps it. Without a graphic the result is an empty
// bitmap, not nullptr.
TQVRBitmap32* TQVRPictureImage::GetPixels(Cardinal)
{
  if (!FBitmap) {
    FBitmap = std::make_unique<TQVRBitmap32>();
    // A change event during the copy would run Invalidate, and its ReleasePixels would free
    // FBitmap while it is being filled.
    Quietly([this] {
      if (FPicture->Graphic())
        FBitmap->Assign(FPicture->Graphic());
    });
  }
  return FBitmap.get();
}

// Accepts a persistent image, a graphic, a picture or a 32-bit bitmap; anything else, nullptr
// included, goes to the inherited Assign. There is no Invalidate call here, as the picture's
// change event is bound to it.
void TQVRPictureImage::Assign(const TPersistent* ASource)
{
  if (auto* Persistent = dynamic_cast<const TQVRPersistentImage*>(ASource)) {
    // The cast is needed because Picture() may have to create the picture and so is not const.
    GetPicture()->Assign(const_cast<TQVRPersistentImage*>(Persistent)->Picture());
    return;
  }
  if (dynamic_cast<const TGraphic*>(ASource) || dynamic_cast<const TPicture*>(ASource)) {
    GetPicture()->Assign(ASource);
    return;
  }
  if (auto* Bitmap = dynamic_cast<const TQVRBitmap32*>(ASource)) {
    // ToBitmap hands over a new bitmap, which is owned here and freed at the return.
    std::unique_ptr<TBitmap> Temporary(Bitmap->ToBitmap());
    GetPicture()->SetGraphic(Temporary.get());
    return;
  }
  TQVRTextureImage::Assign(ASource);
}

const TMetaClass& TQVRPersistentImage::StaticClass()
{
  static const TMetaClass M("TQVRPersistentImage", &TQVRPictureImage::StaticClass(), FactoryOf<TQVRPersistentImage>());
  return M;
}

String TQVRPersistentImage::GetDescription() const
{
  return "Image data is stored in its original format with other form resources,ie. in the DFM at design-time, "
         "and embedded in the EXE at run-time.";
}

void TQVRPersistentImage::SaveToFile(const String& AFileName)
{
  TPicture* P = GetPicture();
  // Tested before the file is created, so an image without a graphic neither creates nor empties a
  // file.
  if (!P->Graphic())
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw ETexture(Format("Could not create file: %s", AFileName));
  P->Graphic()->SaveToStream(Stream.get());
}

// A refused name and a missing file end in the same error. The message carries the name as the
// caller gave it, not as OnTextureNeeded rewrote it.
void TQVRPersistentImage::LoadFromFile(const String& AFileName)
{
  const String Name = NeededFileName(AFileName);
  if (Name.empty() || !FileStreamExists(Name)) {
    // The old picture is cleared before the error is raised, so a failed load does not leave the
    // previous image showing.
    GetPicture()->SetGraphic(nullptr);
    throw ETexture(Format("Could not open file: %s", AFileName));
  }
  TQVRGraphicFormats::LoadPicture(Name, GetPicture());
}

const TMetaClass& TQVRPicFileImage::StaticClass()
{
  static const TMetaClass M("TQVRPicFileImage", &TQVRPictureImage::StaticClass(), FactoryOf<TQVRPicFileImage>(),
                            {StringProperty<TQVRPicFileImage>("PictureFileName", &TQVRPicFileImage::PictureFileName,
                                                              &TQVRPicFileImage::SetPictureFileName)});
  return M;
}

void TQVRPicFileImage::Assign(const TPersistent* ASource)
{
  if (auto* Other = dynamic_cast<const TQVRPicFileImage*>(ASource)) {
    FPictureFileName = Other->FPictureFileName;
    return;
  }
  TQVRPictureImage::Assign(ASource);
}

// Only records the name; the file is read later by GetPixels. Setting the same name again does
// nothing, so it does not force a new read.
void TQVRPicFileImage::SetPictureFileName(const String& AValue)
{
  if (AValue != FPictureFileName) {
    FPictureFileName = AValue;
    Invalidate();
  }
}

void TQVRPicFileImage::Invalidate()
{
  // Must run quietly: the change event is bound to Invalidate, and clearing the picture would
  // otherwise lead straight back into this method.
  Quietly([this] { FPicture->SetGraphic(nullptr); });
  TQVRPictureImage::Invalidate();
}

// Writes the name of the picture file as text, not the picture itself.
void TQVRPicFileImage::SaveToFile(const String& AFileName)
{
  SaveTextToFile(AFileName, FPictureFileName);
}

// Loads no pixels. The inherited call merely raises OnTextureNeeded, and the name is stored as
// given; GetPixels passes it through the event again when it opens the file.
void TQVRPicFileImage::LoadFromFile(const String& AFileName)
{
  TQVRPictureImage::LoadFromFile(AFileName);
  SetPictureFileName(AFileName);
}

TQVRBitmap32* TQVRPicFileImage::GetPixels(Cardinal ATarget)
{
  // A picture that already holds a graphic, or an image without a file name, is served from memory
  // by the inherited method.
  if (GetWidth() >= 1 || FPictureFileName.empty())
    return TQVRPictureImage::GetPixels(ATarget);
  // The picture is emptied after each read, so this buffer is the only sign that the file has been
  // read. It saves a second read until ReleasePixels.
  if (FBitmap)
    return FBitmap.get();
  Quietly([this] {
    const String Name = NeededFileName(FPictureFileName);
    if (!Name.empty() && FileStreamExists(Name))
      TQVRGraphicFormats::LoadPicture(Name, FPicture.get());
    else
      FPicture->SetGraphic(nullptr);
    // Made only after the load, so if LoadPicture raises, FBitmap stays unset and the next call
    // tries the file again.
    FBitmap = std::make_unique<TQVRBitmap32>();
    if (FPicture->Graphic())
      FBitmap->Assign(FPicture->Graphic());
    // The pixels now live in FBitmap; dropping the picture avoids holding them twice.
    FPicture->SetGraphic(nullptr);
  });
  return FBitmap.get();
}

// TQVRDDSImage -----------------------------------------------------------------------------------

const TMetaClass& TQVRDDSImage::StaticClass()
{
  static const TMetaClass M("TQVRDDSImage", &TQVRTextureImage::StaticClass(), FactoryOf<TQVRDDSImage>(),
                            {StringProperty<TQVRDDSImage>("DDSFileName", &TQVRDDSImage::DDSFileName, &TQVRDDSImage::SetDDSFileName)});
  return M;
}

// Goes through the setter, so an equal name costs nothing and a new one invalidates. Only the name
// is taken over; this image reads the file itself.
void TQVRDDSImage::Assign(const TPersistent* ASource)
{
  if (auto* Other = dynamic_cast<const TQVRDDSImage*>(ASource)) {
    SetDDSFileName(Other->FDDSFileName);
    return;
  }
  TQVRTextureImage::Assign(ASource);
}

void TQVRDDSImage::SetDDSFileName(const String& AValue)
{
  if (AValue != FDDSFileName) {
    FDDSFileName = AValue;
    Invalidate();
  }
}

void TQVRDDSImage::SaveToFile(const String& AFileName)
{
  SaveTextToFile(AFileName, FDDSFileName);
}

void TQVRDDSImage::LoadFromFile(const String& AFileName)
{
  TQVRTextureImage::LoadFromFile(AFileName);
  SetDDSFileName(AFileName);
}

void TQVRDDSImage::Invalidate()
{
  FDDS.FreeData();
  TQVRTextureImage::Invalidate();
}

// HasData serves as the cache mark: the file is read only while FDDS is empty, that is at first
// use or after FreeData. The result is never nullptr, so callers must test HasData to learn
// whether there is an image.
TDDSImage32* TQVRDDSImage::GetCompressedImage(Cardinal)
{
  if (!FDDS.HasData() && !FDDSFileName.empty()) {
    const String Name = NeededFileName(FDDSFileName);
    if (!Name.empty() && FileStreamExists(Name))
      FDDS.LoadFromFile(Name);
  }
  return &FDDS;
}

// Works from the compressed data, which is read on demand, and returns nullptr when there is none,
// for instance with no file name or a missing file.
TQVRBitmap32* TQVRDDSImage::GetPixels(Cardinal)
{
  if (FBitmap)
    return FBitmap.get();
  TDDSImage32* Dds = GetCompressedImage(GetTextureTarget());
  if (!Dds->HasData())
    return nullptr;
  // The decoder writes rows top first; the buffer keeps the bottom row first.
  std::vector<Byte> Bgra(size_t(Dds->Width()) * Dds->Height() * 4);
  Dds->DecodeTopLevel(Bgra.data());
  TBitmap Picture(Dds->Width(), Dds->Height(), pf32bit);
  // Copied row by row because ScanLine decides where each row lies in the bitmap. The source rows
  // are packed at 4 bytes a pixel: with a width of 4, row 2 starts at byte 2 * 4 * 4 = 32.
  for (Integer Y = 0; Y < Dds->Height(); ++Y)
    std::copy_n(&Bgra[size_t(Y) * Dds->Width() * 4], size_t(Dds->Width()) * 4, Picture.ScanLine(Y));
  FBitmap = std::make_unique<TQVRBitmap32>();
  FBitmap->Assign(&Picture);
  return FBitmap.get();
}

// TQVRCubeMapImage -------------------------------------------------------------------------------

const TMetaClass& TQVRCubeMapImage::StaticClass()
{
  static const TMetaClass M("TQVRCubeMapImage", &TQVRTextureImage::StaticClass(), FactoryOf<TQVRCubeMapImage>());
  return M;
}

// All six pictures exist from the start, so the other methods use them without a test for nullptr.
// A face may still have no graphic.
TQVRCubeMapImage::TQVRCubeMapImage(TPersistent* AOwner) : TQVRTextureImage(AOwner)
{
  for (auto& P : FPictures) {
    P = std::make_unique<TPicture>();
    P->OnChange = [this](TPersistent*) { Invalidate(); };
  }
}

TQVRCubeMapImage::~TQVRCubeMapImage()
{
  FBitmap.reset();
  // The pictures are destroyed after this body has run. With the event cleared, none of them can
  // call Invalidate on an image that is already going away.
  for (auto& P : FPictures)
    P->OnChange = nullptr;
}

// The result is always 0 to 5 and so a valid index into FPictures. For example 0x8518 gives 3, the
// NY face; 0x8515 has no case of its own and reaches face 0 through the default.
Integer TQVRCubeMapImage::FaceOfTarget(Cardinal ATarget)
{
  switch (ATarget) {
    case 0x8516: return 1;
    case 0x8517: return 2;
    case 0x8518: return 3;
    case 0x8519: return 4;
    case 0x851A: return 5;
    default: return 0;
  }
}

TQVRBitmap32* TQVRCubeMapImage::GetPixels(Cardinal ATarget)
{
  TPicture* Face = FPictures[size_t(FaceOfTarget(ATarget))].get();
  // Each call replaces the buffer, so a pointer from an earlier call is no longer valid. Finish
  // with one face before asking for the next.
  FBitmap = std::make_unique<TQVRBitmap32>();
  FBitmap->SetVerticalFlip(true);
  auto Saved = std::move(Face->OnChange);
  // Switched off for the copy, as a change event would run Invalidate and free the buffer being
  // filled.
  Face->OnChange = nullptr;
  if (Face->Graphic())
    FBitmap->Assign(Face->Graphic());
  Face->OnChange = std::move(Saved);
  return FBitmap.get();
}

// Copies the contents into this image's own six pictures, so the two images share no picture
// object. The closing Invalidate reports once the faces and names are all in place.
void TQVRCubeMapImage::Assign(const TPersistent* ASource)
{
  if (auto* Other = dynamic_cast<const TQVRCubeMapImage*>(ASource)) {
    for (size_t I = 0; I < 6; ++I) {
      FPictures[I]->Assign(Other->FPictures[I].get());
      FFaceFileNames[I] = Other->FFaceFileNames[I];
    }
    Invalidate();
    return;
  }
  TQVRTextureImage::Assign(ASource);
}

void TQVRCubeMapImage::SaveToFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw ETexture(Format("Could not create file: %s", AFileName));
  Stream->WriteWord(256);
  for (auto& P : FPictures) {
    // A face without a graphic is still written, as an empty bitmap. The streams carry no face
    // number, so leaving one out would shift the later faces when LoadFromFile reads them in
    // order.
    TBitmap Bitmap;
    if (P->Graphic())
      Bitmap.Assign(P->Graphic());
    Bitmap.SaveToStream(Stream.get());
  }
}

// Reads what SaveToFile writes: the leading word is skipped without a check, then come the faces
// in order. Faces are replaced as they are read, so an error in the third leaves the first two
// already changed.
void TQVRCubeMapImage::LoadFromFile(const String& AFileName)
{
  const String Name = NeededFileName(AFileName);
  std::unique_ptr<TStream> Stream = Name.empty() ? nullptr : CreateFileStream(Name, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw ETexture(Format("Could not open file: %s", AFileName));
  // Checked here so that a file of 0 or 1 bytes gives an error with its name before the word is
  // read.
  if (Stream->BytesLeft() < 2)
    throw EInvalidGraphic(Format("%s: the cube map file ends early", AFileName));
  Stream->ReadWord();
  for (auto& P : FPictures) {
    TBitmap Bitmap;
    Bitmap.LoadFromStream(Stream.get());
    P->SetGraphic(&Bitmap);
  }
}

// Registries -------------------------------------------------------------------------------------

namespace {
// The unit's own classes, registered before any lookup.
void TextureImagesRegisterDefaults()
{
  // The static makes the body run once, whether the start-up constant below or a registry call
  // gets here first. The classes are pushed directly, since RegisterTextureImageClass would call
  // this function again while the static is still being initialised.
  static const bool Done = [] {
    for (TClass C : {&TQVRBlankImage::StaticClass(), &TQVRPersistentImage::StaticClass(),
                     &TQVRPicFileImage::StaticClass(), &TQVRCubeMapImage::StaticClass(),
                     &TQVRFloatDataImage::StaticClass(), &TQVRDDSImage::StaticClass(),
                     &TQVRRefTextureImage::StaticClass()})
      TextureImageClassList().push_back(C);
    RegisterClass(&TQVRMaterialLibrary::StaticClass());   // streamed by class name
    return true;
  }();
  (void)Done;
}
// At start-up, as the image classes of this unit are known from the first moment.
const bool TextureImagesRegistered = (TextureImagesRegisterDefaults(), true);
}  // namespace

void RegisterTextureImageClass(TQVRTextureImageClass AClass)
{
  // Puts the classes of this unit at the front even when another unit registers first. Duplicates
  // are not filtered: a class registered twice is listed twice.
  TextureImagesRegisterDefaults();
  TextureImageClassList().push_back(AClass);
}

// The span points into the registry's vector. A later registration may move the elements, so use
// it at once and do not keep it.
std::span<const TQVRTextureImageClass> TextureImageClasses()
{
  TextureImagesRegisterDefaults();
  return TextureImageClassList();
}

TQVRTextureImageClass FindTextureImageClass(const String& AClassName)
{
  for (TQVRTextureImageClass C : TextureImageClasses())
    if (C->ClassName() == AClassName)
      return C;
  return nullptr;
}

void GetTextureImageClassNames(TStrings& AList)
{
  AList.BeginUpdate();
  AList.Clear();
  for (TQVRTextureImageClass C : TextureImageClasses()) {
    // The friendly name is a virtual method of the instance, so a sample without an owner is made
    // just to ask for it. Classes that cannot be created are left out of the list.
    std::unique_ptr<TQVRTextureImage> Sample = CreateTextureImage(C, nullptr);
    if (Sample)
      AList.AddObject(Sample->GetFriendlyName(), const_cast<TMetaClass*>(C));
  }
  AList.EndUpdate();
}

std::unique_ptr<TQVRTextureImage> CreateTextureImage(TQVRTextureImageClass AClass, TPersistent* AOwner)
{
  // The InheritsFrom test is what makes the static_cast below valid; abstract classes are refused
  // before Create is called.
  if (!AClass || AClass->IsAbstract() || !AClass->InheritsFrom(&TQVRTextureImage::StaticClass()))
    return nullptr;
  return std::unique_ptr<TQVRTextureImage>(static_cast<TQVRTextureImage*>(AClass->Create(AOwner)));
}

// Adds a pair without looking for an existing one. If a class gets two editors, the one registered
// first is used.
void RegisterTextureImageEditor(TQVRTextureImageClass AImageClass, TQVRTextureImageEditor* AEditor)
{
  TextureImageEditorList().push_back({AImageClass, AEditor});
}

// Removes one pair per call, so an editor registered for two classes needs two calls before it may
// be destroyed. An unknown editor is ignored.
void UnregisterTextureImageEditor(TQVRTextureImageEditor* AEditor)
{
  auto& List = TextureImageEditorList();
  auto It = std::find_if(List.begin(), List.end(), [&](const TTextureImageEditorPair& P) { return P.Editor == AEditor; });
  if (It != List.end())
    List.erase(It);
}

// Looks for the exact class of the image, which must not be nullptr. Without an editor the user
// gets a message and the result is false, the same as for an edit that changed nothing.
bool EditTextureImage(TQVRTextureImage* AImage)
{
  for (const TTextureImageEditorPair& P : TextureImageEditorList())
    if (P.ImageClass == AImage->ClassType())
      return P.Editor->Edit(AImage);
  ShowInformation(AImage->ClassName() + ": editing not supported.");
  return false;
}
