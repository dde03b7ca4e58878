// buttons.h - the GUI's push button and check box with its five looks, and the button library:
// named template buttons read from one property-tree file, from which layouts and scripts make
// their elements. Main thread only. A button owns its looks; the library owns its items (each its
// template button) and the material library interface it made (one taken from another library by
// Assign is shared, not owned).
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "game/gui/gui_base.h"
#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TQVRParserEx;
class TXButton;
class TXMaterialLibraryInterface;

enum TXButtonStyle : Byte { bsButton, bsCheckbox, bsUser };
extern const char* const ButtonStyleNames[3];
// The index of the name (ASCII case folded), bsButton when unknown.
TXButtonStyle StrToButtonStyle(std::string_view AText);
String ButtonStyleToStr(Byte AStyle);

// One look of a button: the library material it shows and the text and cursor settings with it.
class TXButtonVisibleProperties
{
public:
  explicit TXButtonVisibleProperties(TXButton* AButton) : FButton(AButton) {}

  TXButton* Button() const { return FButton; }
  const String& TextureName() const { return FTextureName; }
  // A new name drops the resolved material.
  void SetTextureName(const String& AName);
  Integer XOffset() const { return FXOffset; }
  void SetXOffset(Integer AValue) { FXOffset = AValue; }
  Integer YOffset() const { return FYOffset; }
  void SetYOffset(Integer AValue) { FYOffset = AValue; }
  Integer TextXOffset() const { return FTextXOffset; }
  void SetTextXOffset(Integer AValue) { FTextXOffset = AValue; }
  Integer TextYOffset() const { return FTextYOffset; }
  void SetTextYOffset(Integer AValue) { FTextYOffset = AValue; }
  Integer CursorIndex() const { return FCursorIndex; }
  void SetCursorIndex(Integer AValue) { FCursorIndex = AValue; }
  const TVector4f& TextColor() const { return FTextColor; }
  void SetTextColor(const TVector4f& AValue) { FTextColor = AValue; }
  // The material of TextureName in the button's material library, looked up on first use;
  // nullptr when the library has none of that name.
  TQVRLibMaterial* LibMaterial();

  // Gives the button its cursor, offsets, text colour and library material.
  void Apply();
  void Clear();
  // Every setting; the resolved material is dropped.
  void Assign(const TXButtonVisibleProperties& AOther);
  // A missing node changes nothing (also with AReset).
  void LoadFromStruct(const TQVRParserStruct* ANode, bool AReset);
  void SaveToStruct(TQVRParserStruct* ANode) const;
  void LoadFromStream(TQVRGuiStreamReader& AReader);
  void SaveToStream(TStream& AStream) const;
  // Resolves the material and uploads its texture unless the texture is disabled.
  void RefreshTexture();

private:
  TXButton* FButton;                           // not owned: the owner
  String FTextureName;
  Integer FXOffset = 0, FYOffset = 0;
  Integer FTextYOffset = 0, FTextXOffset = 0;
  Integer FCursorIndex = 0;
  TQVRLibMaterial* FLibMaterial = nullptr;     // not owned
  bool FResolved = false;
  TVector4f FTextColor{1, 1, 1, 1};
};

using TXButtonNotifyEvent = std::function<void(TXButton* ASender)>;

class TXButton : public TQVRImageGuiControl
{
public:
  explicit TXButton(TComponent* AOwner);
  ~TXButton() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a button: the looks, HoverEnabled, ButtonStyle, Checked and Enable, then the image parts,
  // then the current look is applied. From other classes: the image control's Assign.
  void Assign(const TPersistent* ASource) override;

  TXButtonVisibleProperties* DownProperty() const { return FDown.get(); }
  TXButtonVisibleProperties* CheckOnProperty() const { return FCheckOn.get(); }
  TXButtonVisibleProperties* UpProperty() const { return FUp.get(); }
  TXButtonVisibleProperties* DisableProperty() const { return FDisable.get(); }
  TXButtonVisibleProperties* HoverProperty() const { return FHover.get(); }
  TXButtonVisibleProperties* CurrentProperty() const { return FCurrent; }
  // Down and Up (unchecks) enable; Disable disables; CheckOn enables, checks and shows Up. Any
  // other look changes nothing.
  void SetCurrentProperty(TXButtonVisibleProperties* ALook);

  bool Enable() const { return FEnable; }
  // A change shows the up or the disabled look and drops the one-frame look.
  virtual void SetEnabled(bool AOn);
  bool HoverEnabled() const { return FHoverEnabled; }
  void SetHoverEnabled(bool AValue) { FHoverEnabled = AValue; }
  Byte ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(Byte AValue) { FButtonStyle = AValue; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue) { FChecked = AValue; }
  TQVRBaseGuiControl* TemplateParent() const { return FTemplateParent; }
  // The element this button mirrors (forgotten when it is freed); see LinkToTemplateParent.
  void SetTemplateParent(TQVRBaseGuiControl* AParent);

  // With a template parent the press goes to it. A disabled button fires only the base
  // callback; otherwise press callback and geMouseDown.
  void DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  // Release callback, the click callback when the point hits, then geMouseUp and geClick.
  void DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  // Applies the look of this frame (the one-frame look, the hover look or the current one).
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // A checked button draws its image, then the check-on look over it.
  void DrawContent(TQVRRenderContextInfo& ARci) override;
  void RefreshTextures() override;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

  TXButtonNotifyEvent OnPress;
  TXButtonNotifyEvent OnUnPress;
  TXButtonNotifyEvent OnClick;

protected:
  void ReadStreamParts(TStream& AStream) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // The five looks in the order of the files.
  std::array<TXButtonVisibleProperties*, 5> Looks() const;
  TXButtonVisibleProperties* LookToShow() const;

  std::unique_ptr<TXButtonVisibleProperties> FDown, FCheckOn, FUp, FDisable, FHover;
  TXButtonVisibleProperties* FCurrent = nullptr;   // one of the five
  TXButtonVisibleProperties* FOverride = nullptr;  // the look of one frame, or nullptr
  bool FEnable = true;
  TQVRBaseGuiControl* FTemplateParent = nullptr;   // not owned; a free notification is held
  bool FHoverEnabled = false;
  Byte FButtonStyle = bsButton;
  bool FChecked = false;
};

class TXButtonItem : public TCollectionItem
{
public:
  explicit TXButtonItem(TCollection* ACollection);
  ~TXButtonItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The name and a copy of the button.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FName; }
  const String& Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  TXButton* Button() const { return FButton.get(); }

private:
  String FName = "DefName";
  std::unique_ptr<TXButton> FButton;
};

class TXButtonCollection : public TCollection
{
public:
  TXButtonCollection();
  ~TXButtonCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // FileName, copies of the items and the source's material library interface (shared).
  void Assign(const TPersistent* ASource) override;

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  // The interface whose material library every look of every button uses.
  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FInterface; }
  std::function<void(TQVRBaseGuiControl* AElement)> OnSetupElement;

  // An item named "DefaultName" and its index; its button draws from the interface's library.
  TXButtonItem* AddButton();
  void Delete(Integer AIndex);                 // nothing out of range
  TXButtonItem* GetItem(Integer AIndex) const; // nullptr out of range
  void Move(Integer AFrom, Integer ATo);       // nothing unless both are in range
  // The template of the first item of that name (ASCII case folded); nullptr when none.
  TXButton* FindButtonByName(const String& AName) const;
  Integer IndexOfName(const String& AName) const;

  // The element draws from the library and copies the template (not its Name), then
  // OnSetupElement sees it. Nothing without an element; an unknown template only gives the
  // library.
  void SetupElementByIndex(TQVRBaseGuiControl* AElement, Integer AIndex);
  void SetupElement(TQVRBaseGuiControl* AElement, const String& AName);
  // A new button child of AParent set up from the template; nullptr without a parent.
  TXButton* CreateElement(TQVRBaseSceneObject* AParent, const String& AName);

  // False and nothing changed when the file is missing. Raises EReadError naming the file when it
  // is not a property-tree document; the items are then unchanged.
  bool LoadFromFile(const String& AFileName);
  // One section per button ("name", "button"); a stream that does not parse raises EReadError
  // and changes nothing. Without a stream the items are only cleared.
  void LoadFromStream(TStream* AStream);
  // Raises EFCreateError when the file cannot be written.
  void SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;
  // The items and the materials of an owned interface.
  void Clear();

  // Run first in the destructor: windows that edit the library let go of it.
  TDestroyHooks OnDestroy;

  // Its Events become empty, its callbacks are cleared and it takes the parent's cursor.
  static void LinkToTemplateParent(TQVRBaseGuiControl* AParent, TXButton* AButton);

private:
  void LoadFromDocument(const TQVRParserEx& ADocument);

  String FFileName;
  std::unique_ptr<TXMaterialLibraryInterface> FOwnInterface;
  TXMaterialLibraryInterface* FInterface = nullptr;   // the own one or a shared one
};
