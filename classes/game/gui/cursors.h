// cursors.h - the mouse cursors of the 3D view. The library (TXCursorsCollection, read from the
// cursor library file) holds one item per cursor: its number, the system cursor built from its
// icon file (a ".cur" file or a picture with alpha, registered in the screen cursor table under
// the number) and its sprite material (a texture in the library's own material library). The
// cursor layer, a HUD sprite, shows the current number either as the viewer's system cursor
// (UseIconCursors) or as itself at the mouse point.
// Main thread only. The library owns its items and their materials; the layer owns nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/gui/hud.h"
#include "rtl/strings.h"

class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRParserStruct;
class TStream;
class TXCursorsCollection;
class TXViewer;

struct TCursorImage;

// The picture of an icon file: a ".cur" file with its entry's hot spot, else any picture with alpha
// of at most 256 x 256 with the hot spot given (kept inside it). Raises EInvalidGraphic.
void ReadCursorIcon(const String& AFileName, Integer ASpotX, Integer ASpotY, TCursorImage& AImage);

class TXCursorItem
{
public:
  explicit TXCursorItem(TXCursorsCollection* ACollection);
  ~TXCursorItem();                             // removes its system cursor and its material
  TXCursorItem(const TXCursorItem&) = delete;
  TXCursorItem& operator=(const TXCursorItem&) = delete;

  String Name = "<noname>";
  String FileIcon;
  String FileTexture;
  Integer Cursor = 0;                          // the number elements refer to it by
  Integer CursorWidth = 0, CursorHeight = 0;   // the sprite's size in pixels
  Integer SpotX = 0, SpotY = 0;                // the hot spot
  TQVRLibMaterial* Material() const { return FMaterial; }
  // Whether a system cursor is registered for it now.
  bool HasSystemCursor() const { return FRegistered != 0; }

  // Rebuilds the system cursor from FileIcon (when it exists and Cursor > 0) and loads FileTexture
  // into the material (when it exists). An icon file that cannot be read leaves this cursor
  // without a system cursor and logs its name and the reason.
  void LoadCursorFile();
  // Name, files, hot spot and size (not Cursor), then LoadCursorFile.
  void Assign(const TXCursorItem& ASource);

  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  void RemoveSystemCursor();

  TXCursorsCollection* FCollection;            // not owned
  TQVRLibMaterial* FMaterial = nullptr;        // in the collection's material library
  Integer FRegistered = 0;                     // the number registered, 0 for none
};

class TXCursorsCollection : public TPersistent
{
public:
  TXCursorsCollection();
  ~TXCursorsCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  const String& FileName() const { return FFileName; }
  bool UseIconCursors() const { return FUseIconCursors; }
  void SetUseIconCursors(bool AValue);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterials.get(); }

  // A new item "DefaultName<index>" with a material of its own.
  TXCursorItem* AddCursor();
  // Frees the item (its system cursor and material go with it); nothing outside the list.
  void Delete(Integer AIndex);
  Integer Count() const { return Integer(FItems.size()); }
  TXCursorItem* GetItem(Integer AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  TXCursorItem* FindByCursor(Integer ANumber) const;
  TXCursorItem* FindByName(const String& AName) const;   // without regard to case
  void Clear();

  // Why the raise: answering as if loaded would report a failed read as success.
  // A missing file leaves the library as it is and answers false; a file that does not parse
  // raises EReadError with its name and leaves the library cleared.
  bool LoadFromFile(const String& AFileName);
  // Clears, then reads the document (nothing more without a stream); false when it does not parse.
  bool LoadFromStream(TStream* AStream);
  void SaveToFile(const String& AFileName) const;        // raises EFCreateError
  void SaveToStream(TStream* AStream) const;
  void Assign(const TXCursorsCollection& ASource);
  void Assign(const TPersistent* ASource) override;

  // Told after UseIconCursors or the items changed (the cursor layer refreshes).
  std::function<void()> OnChange;
  // Told as the library goes (the cursor layer lets go of it).
  std::function<void()> OnFree;

private:
  void Changed() const;

  String FFileName;
  bool FUseIconCursors = true;
  std::unique_ptr<TQVRMaterialLibrary> FMaterials;
  std::vector<std::unique_ptr<TXCursorItem>> FItems;
  Integer FNextMaterial = 0;
};

class TXCursorLayer : public TQVRHUDSprite
{
public:
  explicit TXCursorLayer(TComponent* AOwner = nullptr);
  ~TXCursorLayer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXViewer* Viewer() const { return FViewer; }
  void SetViewer(TXViewer* AValue);
  TXCursorsCollection* Cursors() const { return FCursors; }
  void SetCursors(TXCursorsCollection* AValue);
  Integer CursorIndex() const { return FCursorIndex; }
  void SetCursorIndex(Integer AValue);         // only a change refreshes
  // Whether the cursor is shown (off while the mouse navigates the camera).
  bool ModeFlag() const { return FModeFlag; }
  void SetModeFlag(bool AValue);               // only a change refreshes
  // The sprite's place: viewer pixels, y downwards.
  void SetPosition(Integer AX, Integer AY);
  Integer X() const { return FX; }
  Integer Y() const { return FY; }

  // The viewer's cursor and the sprite's visibility, material and size for the current number.
  void Refresh();
  // Drawn centred on the mouse point, only while visible.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

private:
  TXViewer* FViewer = nullptr;                 // not owned
  TXCursorsCollection* FCursors = nullptr;     // not owned
  Integer FCursorIndex = -1;
  bool FModeFlag = true;
  Integer FX = 0, FY = 0;
};
