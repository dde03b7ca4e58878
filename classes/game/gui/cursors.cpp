/*
 * Loads a library of cursors, registers their icons as platform cursors and their pictures as
 * materials, and shows the chosen one through the viewer or as a sprite. Each section entry
 * becomes an item, whose LoadCursorFile must run after its number and file names are set. The
 * collection owns the items and the material library they put their materials in. It reports
 * through single OnChange and OnFree slots, so one layer at a time can follow it. Each report
 * makes the layer's Refresh choose again between system cursor and sprite.
 */
#include "game/gui/cursors.h"

#include <algorithm>

#include "platform/system_cursors.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/cursor_file.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// The given spot is used only for ordinary pictures; for a .cur file ReadCursorFile fills the
// whole image and the two arguments are ignored. Failures raise EInvalidGraphic, which
// LoadCursorFile catches and logs.
void ReadCursorIcon(const String& AFileName, Integer ASpotX, Integer ASpotY, TCursorImage& Image)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName);
  if (!Stream)
    throw EInvalidGraphic(Format("%s cannot be opened", AFileName));
  if (SameText(ExtractFileExt(AFileName), ".cur")) {
    ReadCursorFile(Stream.get(), Image);
    return;
  }
  TPicture Picture;
  if (!TQVRGraphicFormats::LoadPicture(AFileName, &Picture, Stream.get()) || !Picture.Graphic() ||
      !Picture.Graphic()->Pixels())
    throw EInvalidGraphic(Format("%s holds no picture of a known kind", AFileName));
  // Checked before the pixels are copied and converted, so an oversized picture costs no second
  // bitmap.
  if (Picture.Width() > cMaxCursorSide || Picture.Height() > cMaxCursorSide)
    throw EInvalidGraphic(Format("%s: a picture of %d x %d is above 256 x 256", AFileName, Picture.Width(),
                                 Picture.Height()));
  Image.Picture.Assign(Picture.Graphic()->Pixels());
  Image.Picture.SetPixelFormat(pf32bit);
  // Keeps the spot inside the picture: with a width of 32, a spot of 40 becomes 31 and -3 becomes
  // 0.
  Image.SpotX = std::clamp(ASpotX, 0, Image.Picture.Width() - 1);
  Image.SpotY = std::clamp(ASpotY, 0, Image.Picture.Height() - 1);
}

namespace {

// Repacks the two bitmaps into tight arrays without row padding, one mask byte and three colour
// bytes per pixel. At width 32 the pixel X = 5, Y = 2 has index 2 * 32 + 5 = 69, so its colour
// starts at byte 207.
TScreenCursorPicture ScreenPictureOf(const TCursorImage& AImage)
{
  TBitmap Mask, Color;
  CursorMaskAndColor(AImage.Picture, Mask, Color);
  TScreenCursorPicture P;
  P.Width = Mask.Width();
  P.Height = Mask.Height();
  P.SpotX = AImage.SpotX;
  P.SpotY = AImage.SpotY;
  P.Mask.resize(size_t(P.Width) * size_t(P.Height));
  P.Color.resize(P.Mask.size() * 3);
  for (Integer Y = 0; Y < P.Height; ++Y) {
    const Byte* M = Mask.ScanLine(Y);
    const Byte* C = Color.ScanLine(Y);
    for (Integer X = 0; X < P.Width; ++X) {
      const size_t I = size_t(Y) * size_t(P.Width) + size_t(X);
      P.Mask[I] = M[X * 3];
      // The channel order is reversed: scan lines hold blue first, the screen picture takes red
      // first.
      P.Color[I * 3] = C[X * 3 + 2];
      P.Color[I * 3 + 1] = C[X * 3 + 1];
      P.Color[I * 3 + 2] = C[X * 3];
    }
  }
  return P;
}

}  // namespace

// ---- TXCursorItem

TXCursorItem::TXCursorItem(TXCursorsCollection* ACollection) : FCollection(ACollection)
{
  // The material lives in the collection's library, so that library must exist before the first
  // item and outlast the last one.
  FMaterial = FCollection->MaterialLibrary()->Materials()->Add();
}

TXCursorItem::~TXCursorItem()
{
  RemoveSystemCursor();
  delete FMaterial;
}

// Removes by the number that was registered, not by Cursor, which may have changed since: an item
// registered as 5 and renumbered to 7 still frees 5. Zero means nothing is registered, so repeated
// calls do nothing.
void TXCursorItem::RemoveSystemCursor()
{
  if (FRegistered)
    RemoveScreenCursor(TCursor(FRegistered));
  FRegistered = 0;
}

// Icon and texture are handled independently: a failure in one is logged and the other is still
// tried, so one bad file does not stop the loading of a library.
void TXCursorItem::LoadCursorFile()
{
  RemoveSystemCursor();
  // Why: the cursor goes to the platform's own cursor table (the Windows cursor calls have no counterpart
  // here), whose numbers run 1 .. 0x7FFF and whose pictures are at most 256 x 256.
  if (Cursor > 0 && Cursor <= 0x7FFF && !FileIcon.empty() && FileStreamExists(FileIcon)) {
    try {
      TCursorImage Image;
      ReadCursorIcon(FileIcon, SpotX, SpotY, Image);
      RegisterScreenCursor(TCursor(Cursor), ScreenPictureOf(Image));
      // Set only once registration has returned; after an exception it stays 0 and
      // RemoveSystemCursor has nothing to undo.
      FRegistered = Cursor;
    } catch (const Exception& E) {
      DebugErrorLogFmt("Cursor \"%s\" left out: %s", Name, E.Message());
    }
  }
  if (!FileTexture.empty() && FileStreamExists(FileTexture)) {
    TQVRTexture* T = FMaterial->Material()->GetTexture();
    T->SetDisabled(false);
    try {
      T->Image()->LoadFromFile(FileTexture);
    } catch (const Exception& E) {
      DebugErrorLogFmt("Cursor \"%s\": texture %s: %s", Name, FileTexture, E.Message());
    }
  }
}

// Cursor keeps its own value, and the closing LoadCursorFile registers the icon under that number.
void TXCursorItem::Assign(const TXCursorItem& ASource)
{
  Name = ASource.Name;
  FileIcon = ASource.FileIcon;
  FileTexture = ASource.FileTexture;
  SpotX = ASource.SpotX;
  SpotY = ASource.SpotY;
  CursorWidth = ASource.CursorWidth;
  CursorHeight = ASource.CursorHeight;
  LoadCursorFile();
}

// A missing key keeps the present value, except for the spot, which falls back to 0. No cursor or
// texture file named here is opened; the caller runs LoadCursorFile afterwards.
void TXCursorItem::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Name = ANode->GetStringValue("Name", Name);
  Cursor = ANode->GetIntValue("Index", Cursor);
  CursorWidth = ANode->GetIntValue("CurWidth", CursorWidth);
  CursorHeight = ANode->GetIntValue("CurHeight", CursorHeight);
  FileIcon = ANode->GetStringValue("FileIcon", FileIcon);
  FileTexture = ANode->GetStringValue("FileTexture", FileTexture);
  SpotX = ANode->GetIntValue("SpotX", 0);
  SpotY = ANode->GetIntValue("SpotY", 0);
  if (TQVRParserStruct* M = ANode->FindKey("TextureMaterial"))
    FMaterial->Material()->LoadFromParserStruct(M);
}

void TXCursorItem::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  ANode->SetIntValue("Index", Cursor);
  ANode->SetIntValue("CurWidth", CursorWidth);
  ANode->SetIntValue("CurHeight", CursorHeight);
  ANode->SetValue("FileIcon", FileIcon);
  ANode->SetValue("FileTexture", FileTexture);
  ANode->SetIntValue("SpotX", SpotX);
  ANode->SetIntValue("SpotY", SpotY);
  FMaterial->Material()->SaveToParserStruct(ANode->ForceKey("TextureMaterial"));
}

// ---- TXCursorsCollection

TXCursorsCollection::TXCursorsCollection() : FMaterials(std::make_unique<TQVRMaterialLibrary>(nullptr)) {}

TXCursorsCollection::~TXCursorsCollection()
{
  // Dropped first so that no layer refreshes from a half-destroyed collection. The items go next,
  // while the material library their destructors need is still alive, and OnFree last makes the
  // layer forget its pointer.
  OnChange = nullptr;
  FItems.clear();
  if (OnFree)
    OnFree();
}

void TXCursorsCollection::Changed() const
{
  if (OnChange)
    OnChange();
}

void TXCursorsCollection::SetUseIconCursors(bool AValue)
{
  if (AValue == FUseIconCursors)
    return;
  FUseIconCursors = AValue;
  Changed();
}

// Sends no change report, since the caller still has to fill the item. The collection owns the
// result, which is valid until the item is deleted or the list is cleared, reloaded or assigned.
TXCursorItem* TXCursorsCollection::AddCursor()
{
  auto& Item = FItems.emplace_back(std::make_unique<TXCursorItem>(this));
  Item->Name = Format("DefaultName%d", Count() - 1);
  // The counter never steps back on deletion, unlike the count used for the name. After adding
  // three items and deleting the second, the next is again DefaultName2, but its material is
  // mat_3.
  Item->Material()->SetName(Format("mat_%d", FNextMaterial++));
  return Item.get();
}

void TXCursorsCollection::Delete(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return;
  // Destroying the item also removes its system cursor and its material.
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

// Numbers are not forced to be unique; the first item in list order wins.
TXCursorItem* TXCursorsCollection::FindByCursor(Integer ANumber) const
{
  for (const auto& I : FItems)
    if (I->Cursor == ANumber)
      return I.get();
  return nullptr;
}

TXCursorItem* TXCursorsCollection::FindByName(const String& AName) const
{
  for (const auto& I : FItems)
    if (SameText(I->Name, AName))
      return I.get();
  return nullptr;
}

void TXCursorsCollection::Clear()
{
  FItems.clear();
  FFileName.clear();
  Changed();
}

// A missing file returns false and leaves the items alone. A file that does not parse raises
// EReadError after LoadFromStream has already cleared them, and FFileName keeps its former value.
bool TXCursorsCollection::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName);
  if (!Stream || !LoadFromStream(Stream.get()))
    throw EReadError(Format("%s: not a cursor library", AFileName));
  FFileName = AFileName;
  return true;
}

// The result tells only whether the document parsed: one without sections or a "Cursors" key gives
// true and an empty list. A null stream clears the list and gives false.
bool TXCursorsCollection::LoadFromStream(TStream* AStream)
{
  FItems.clear();
  if (!AStream) {
    Changed();
    return false;
  }
  TQVRParserEx Document;
  const bool Parsed = Document.LoadFromStream(AStream);
  if (const TQVRParserStruct* Root = Parsed ? Document.Section(0) : nullptr) {
    FUseIconCursors = Root->GetBoolValue("UseIconCursors", FUseIconCursors);
    if (const TQVRParserStruct* List = Root->FindKey("Cursors"))
      for (int I = 0; I < List->Count(); ++I) {
        TXCursorItem* Item = AddCursor();
        Item->LoadFromParserStruct(List->Items(I));
        Item->LoadCursorFile();
      }
  }
  // One report for the whole load, sent when every item is complete.
  Changed();
  return Parsed;
}

void TXCursorsCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* Root = Document.AddSection();
  Root->SetBoolValue("UseIconCursors", FUseIconCursors);
  TQVRParserStruct* List = Root->ForceKey("Cursors");
  for (const auto& I : FItems) {
    I->SaveToParserStruct(List->ForceKey("*"));
  }
  Document.SaveToStream(AStream);
}

void TXCursorsCollection::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

const TMetaClass& TXCursorsCollection::StaticClass()
{
  static const TMetaClass M("TXCursorsCollection", &TPersistent::StaticClass(), FactoryOf<TXCursorsCollection>());
  return M;
}

void TXCursorsCollection::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXCursorsCollection*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXCursorsCollection::Assign(const TXCursorsCollection& ASource)
{
  // Without this test, clearing the items below would destroy the source itself.
  if (&ASource == this)
    return;
  FItems.clear();
  FFileName = ASource.FFileName;
  for (const auto& I : ASource.FItems) {
    TXCursorItem* Item = AddCursor();
    // Why the number first: the item's Assign copies everything but it, so a copied library would
    // lose every cursor number and build no system cursor.
    Item->Cursor = I->Cursor;
    Item->Assign(*I);
  }
  Changed();
}

// ---- TXCursorLayer

const TMetaClass& TXCursorLayer::StaticClass()
{
  static const TMetaClass M("TXCursorLayer", &TQVRHUDSprite::StaticClass(), FactoryOf<TXCursorLayer>());
  return M;
}

TXCursorLayer::TXCursorLayer(TComponent* AOwner) : TQVRHUDSprite(AOwner) { SetVisible(false); }

// Takes back the callbacks that captured this layer, which the collection could otherwise call
// after it is gone.
TXCursorLayer::~TXCursorLayer() { SetCursors(nullptr); }

void TXCursorLayer::SetViewer(TXViewer* AValue)
{
  FViewer = AValue;
  Refresh();
}

void TXCursorLayer::SetCursors(TXCursorsCollection* AValue)
{
  if (FCursors && FCursors != AValue)
    FCursors->OnChange = FCursors->OnFree = nullptr;
  FCursors = AValue;
  if (FCursors) {
    FCursors->OnChange = [this] { Refresh(); };
    // Only forgets the pointer; a Refresh here would have to read a collection that is being
    // destroyed.
    FCursors->OnFree = [this] { FCursors = nullptr; };
  }
  Refresh();
}

void TXCursorLayer::SetCursorIndex(Integer AValue)
{
  if (AValue == FCursorIndex)
    return;
  FCursorIndex = AValue;
  Refresh();
}

void TXCursorLayer::SetModeFlag(bool AValue)
{
  if (AValue == FModeFlag)
    return;
  FModeFlag = AValue;
  Refresh();
}

void TXCursorLayer::SetPosition(Integer AX, Integer AY)
{
  FX = AX;
  FY = AY;
  Position()->SetVector4NoNotify(TVector4f{Single(AX), Single(AY), 0, 1});
}

// Icon mode gives the viewer a system cursor and hides the sprite; otherwise the system cursor is
// hidden and the sprite takes the item's material and size. With the mode flag off, or a number no
// item has, sprite mode shows neither. Nothing happens until both viewer and collection are set.
void TXCursorLayer::Refresh()
{
  if (!FViewer || !FCursors)
    return;
  if (FCursors->UseIconCursors()) {
    // Why the clamp: -1 .. 0x7FFF is the range of the platform's cursor type.
    FViewer->SetCursor(TCursor(FModeFlag ? std::clamp(FCursorIndex, -1, 0x7FFF) : -1));
    SetVisible(false);
    return;
  }
  FViewer->SetCursor(crNone);
  const TXCursorItem* Item = FModeFlag ? FCursors->FindByCursor(FCursorIndex) : nullptr;
  SetVisible(Item != nullptr);
  if (!Item)
    return;
  Material()->Assign(Item->Material()->Material());
  SetWidth(Single(Item->CursorWidth));
  SetHeight(Single(Item->CursorHeight));
}

void TXCursorLayer::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Skipping the base call while hidden leaves out the children as well.
  if (Visible())
    TQVRHUDSprite::RenderContent(ARci, ADrawSelf, ADrawChildren);
}
