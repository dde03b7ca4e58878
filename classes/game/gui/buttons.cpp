// buttons.cpp - buttons, their looks and the button library.
#include "game/gui/buttons.h"

#include "game/materials/material_interface.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// Gives a button five looks (down, checked, up, disabled, hover) and keeps named buttons in a
// collection that can be loaded, saved and copied onto controls. Mouse events and the enabled
// state choose a look; on drawing, that look writes its texture, offsets, cursor and text colour
// into the button, and the image control's code draws the result. Looks hold texture names and
// resolve them on first use through the button's material library, so the library has to be set
// before a look is applied. The collection hands its library to the buttons it adds and sets up.
const char* const ButtonStyleNames[3] = {"bsButton", "bsCheckbox", "bsUser"};

// Compares without regard to case; an unknown or empty text gives bsButton.
TXButtonStyle StrToButtonStyle(std::string_view AText)
{
  for (Integer I = 0; I < 3; ++I)
    if (SameText(ButtonStyleNames[I], AText))
      return TXButtonStyle(I);
  return bsButton;
}

// A value beyond the three styles is written as "bsButton", so the name table is not read past its
// end.
String ButtonStyleToStr(Byte AStyle) { return ButtonStyleNames[AStyle < 3 ? AStyle : 0]; }

namespace {

// The look structs of the library file, in the order of the binary form.
const char* const ButtonLookKeys[5] = {"DownProperty", "CheckOnProperty", "UpProperty", "DisableProperty",
                                       "HoverProperty"};

}  // namespace

// ---- TXButtonVisibleProperties ----

void TXButtonVisibleProperties::SetTextureName(const String& AName)
{
  // The same name keeps the material already found; a new one drops it, and LibMaterial searches
  // again on its next call.
  if (AName == FTextureName)
    return;
  FTextureName = AName;
  FLibMaterial = nullptr;
  FResolved = false;
}

// Looks the name up once and keeps the answer, even when the library has no such material. Without
// a library nothing counts as resolved, so a look loaded early still finds its material after the
// library is set.
TQVRLibMaterial* TXButtonVisibleProperties::LibMaterial()
{
  if (!FResolved) {
    TQVRMaterialLibrary* Library = FButton->GetMaterialLibrary();
    FLibMaterial = Library && !FTextureName.empty() ? Library->FindMaterial(FTextureName) : nullptr;
    FResolved = Library != nullptr;
  }
  return FLibMaterial;
}

// Overwrites the button's own values, and RenderContent calls it on every draw. A cursor, offset
// or text colour set directly on the button therefore lasts only until then; to change it for
// good, change the look.
void TXButtonVisibleProperties::Apply()
{
  FButton->SetCursor(FCursorIndex);
  FButton->SetMatOffsetX(FXOffset);
  FButton->SetMatOffsetY(FYOffset);
  FButton->SetTextOffsetX(FTextXOffset);
  FButton->SetTextOffsetY(FTextYOffset);
  FButton->SetTextColor(FTextColor);
  FButton->SetLibMaterial(LibMaterial());
}

void TXButtonVisibleProperties::Clear()
{
  // Goes through the setter so that the material found for the old name is dropped too.
  SetTextureName(String());
  FXOffset = FYOffset = FTextXOffset = FTextYOffset = FCursorIndex = 0;
  FTextColor = TVector4f{1, 1, 1, 1};
}

void TXButtonVisibleProperties::Assign(const TXButtonVisibleProperties& AOther)
{
  FTextureName = AOther.FTextureName;
  FXOffset = AOther.FXOffset;
  FYOffset = AOther.FYOffset;
  FTextXOffset = AOther.FTextXOffset;
  FTextYOffset = AOther.FTextYOffset;
  FCursorIndex = AOther.FCursorIndex;
  FTextColor = AOther.FTextColor;
  // The material is not copied, because the two buttons may use different libraries; the name is
  // looked up again in this button's one.
  FLibMaterial = nullptr;
  FResolved = false;
}

// The current value serves as the default for a missing key, so a partial struct changes just what
// it names. With AReset those defaults are first set to the cleared look. A null node leaves the
// look untouched, whatever AReset says.
void TXButtonVisibleProperties::LoadFromStruct(const TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  if (AReset)
    Clear();
  SetTextureName(ANode->GetStringValue("TextureName", FTextureName));
  FXOffset = ANode->GetIntValue("XOffset", FXOffset);
  FYOffset = ANode->GetIntValue("YOffset", FYOffset);
  FTextXOffset = ANode->GetIntValue("TextXOffset", FTextXOffset);
  FTextYOffset = ANode->GetIntValue("TextYOffset", FTextYOffset);
  FCursorIndex = ANode->GetIntValue("CursorIndex", FCursorIndex);
  FTextColor = GuiReadColorKey(ANode, "TextColor", FTextColor, true);
}

void TXButtonVisibleProperties::SaveToStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("TextureName", FTextureName);
  ANode->SetIntValue("XOffset", FXOffset);
  ANode->SetIntValue("YOffset", FYOffset);
  ANode->SetIntValue("TextXOffset", FTextXOffset);
  ANode->SetIntValue("TextYOffset", FTextYOffset);
  ANode->SetIntValue("CursorIndex", FCursorIndex);
  ANode->SetVectorValue("TextColor", FTextColor);
}

// The binary form has no keys to search by, so the reads must keep the order of SaveToStream:
// name, colour, the four offsets, cursor. The struct form puts the colour last, so the two orders
// must not be mixed up.
void TXButtonVisibleProperties::LoadFromStream(TQVRGuiStreamReader& AReader)
{
  SetTextureName(AReader.ReadString("TextureName"));
  FTextColor = AReader.ReadColor("TextColor");
  FXOffset = AReader.ReadInt("XOffset");
  FYOffset = AReader.ReadInt("YOffset");
  FTextXOffset = AReader.ReadInt("TextXOffset");
  FTextYOffset = AReader.ReadInt("TextYOffset");
  FCursorIndex = AReader.ReadInt("CursorIndex");
}

void TXButtonVisibleProperties::SaveToStream(TStream& AStream) const
{
  WriteGuiString(AStream, FTextureName);
  WriteGuiColor(AStream, FTextColor);
  AStream.WriteInteger(FXOffset);
  AStream.WriteInteger(FYOffset);
  AStream.WriteInteger(FTextXOffset);
  AStream.WriteInteger(FTextYOffset);
  AStream.WriteInteger(FCursorIndex);
}

// The handle itself is not used; it is asked for so that the texture is ready before the button is
// first drawn.
void TXButtonVisibleProperties::RefreshTexture()
{
  if (TQVRLibMaterial* L = LibMaterial())
    if (L->Material()->GetTexture()->IsEnabled())
      L->Material()->GetTexture()->GetHandle();
}

// ---- TXButton ----

const TMetaClass& TXButton::StaticClass()
{
  static const TMetaClass M("TXButton", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXButton>());
  return M;
}

// Each look keeps a pointer back to this button, and FCurrent refers to one of the looks owned
// here, starting with the up look, so it is not null.
TXButton::TXButton(TComponent* AOwner)
    : TQVRImageGuiControl(AOwner), FDown(std::make_unique<TXButtonVisibleProperties>(this)),
      FCheckOn(std::make_unique<TXButtonVisibleProperties>(this)), FUp(std::make_unique<TXButtonVisibleProperties>(this)),
      FDisable(std::make_unique<TXButtonVisibleProperties>(this)), FHover(std::make_unique<TXButtonVisibleProperties>(this))
{
  SetEvents({ceMouse});
  FCurrent = FUp.get();
}

// Withdraws the free notification from a template parent that may outlive this button.
TXButton::~TXButton() { SetTemplateParent(nullptr); }

// This order is the order of the binary form and of ButtonLookKeys, and Assign pairs looks by it.
// Moving an entry would load saved looks into the wrong slots.
std::array<TXButtonVisibleProperties*, 5> TXButton::Looks() const
{
  return {FDown.get(), FCheckOn.get(), FUp.get(), FDisable.get(), FHover.get()};
}

void TXButton::Assign(const TPersistent* ASource)
{
  auto* S = dynamic_cast<const TXButton*>(ASource);
  if (!S) {
    TQVRImageGuiControl::Assign(ASource);
    return;
  }
  const auto Mine = Looks(), Theirs = S->Looks();
  for (size_t I = 0; I < Mine.size(); ++I)
    Mine[I]->Assign(*Theirs[I]);
  FHoverEnabled = S->FHoverEnabled;
  FButtonStyle = S->FButtonStyle;
  FChecked = S->FChecked;
  // FCurrent is not copied, since it would point into the other button. SetEnabled picks the
  // fitting look of this one when the enabled state changes.
  SetEnabled(S->FEnable);
  TQVRImageGuiControl::Assign(ASource);
  // Last, because the inherited Assign copies the image control's values; applying the look
  // afterwards makes the button agree with its current look.
  FCurrent->Apply();
}

// Takes a pointer to one of this button's own looks and sets the matching state; the hover look or
// a foreign pointer changes nothing. SetEnabled comes before FCurrent, because a change there
// picks a look itself and would replace the one asked for.
void TXButton::SetCurrentProperty(TXButtonVisibleProperties* ALook)
{
  if (ALook == FDown.get()) {
    SetEnabled(true);
    FCurrent = FDown.get();
  } else if (ALook == FUp.get()) {
    SetEnabled(true);
    FChecked = false;
    FCurrent = FUp.get();
  } else if (ALook == FDisable.get()) {
    SetEnabled(false);
    FCurrent = FDisable.get();
  } else if (ALook == FCheckOn.get()) {
    SetEnabled(true);
    FChecked = true;
    // The checked state is drawn on top of the up look by DrawContent, so the up look stays
    // current.
    FCurrent = FUp.get();
  }
}

// Setting the same state again returns early and so does not disturb a button that is held down. A
// real change moves to the up or disabled look and drops a pending pressed look.
void TXButton::SetEnabled(bool AOn)
{
  if (AOn == FEnable)
    return;
  FEnable = AOn;
  FCurrent = AOn ? FUp.get() : FDisable.get();
  FOverride = nullptr;
}

// The parent is not owned. The free notification lets Notification clear the pointer when the
// parent is destroyed first.
void TXButton::SetTemplateParent(TQVRBaseGuiControl* AParent)
{
  if (AParent == FTemplateParent)
    return;
  if (FTemplateParent)
    FTemplateParent->RemoveFreeNotification(this);
  FTemplateParent = AParent;
  if (FTemplateParent)
    FTemplateParent->FreeNotification(this);
}

void TXButton::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FTemplateParent)
    FTemplateParent = nullptr;
  TQVRImageGuiControl::Notification(AComponent, AOperation);
}

// A button with a template parent hands the event on and does nothing itself, so neither its look
// nor its handlers react.
void TXButton::DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  if (FTemplateParent) {
    FTemplateParent->DoMouseDown(AButton, AShift, AX, AY);
    return;
  }
  TQVRImageGuiControl::DoMouseDown(AButton, AShift, AX, AY);
  if (!FEnable)
    return;
  // FOverride keeps the pressed look for one draw. If press and release both arrive before the
  // next frame, DoMouseUp has already set FCurrent to the up look, yet the frame still shows the
  // button pressed.
  if (FButtonStyle == bsButton || FButtonStyle == bsCheckbox)
    FCurrent = FOverride = FDown.get();
  if (OnPress)
    OnPress(this);
  NotifyGuiEvent(geMouseDown);
}

void TXButton::DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  if (FTemplateParent) {
    FTemplateParent->DoMouseUp(AButton, AShift, AX, AY);
    return;
  }
  TQVRImageGuiControl::DoMouseUp(AButton, AShift, AX, AY);
  if (!FEnable)
    return;
  if (FButtonStyle == bsButton)
    FCurrent = FUp.get();
  else if (FButtonStyle == bsCheckbox) {
    FCurrent = FUp.get();
    // Toggled before the handlers run, so OnUnPress and OnClick already see the new state.
    FChecked = !FChecked;
  }
  if (OnUnPress)
    OnUnPress(this);
  // Releasing outside the button calls OnUnPress but not OnClick, which lets the user drag off to
  // cancel.
  if (OnClick && HitTest(AX, AY))
    OnClick(this);
  NotifyGuiEvent(geMouseUp);
  NotifyGuiEvent(geClick);
}

// A pending pressed look wins over the rest. Hover can only take the place of the up look, so a
// pressed or disabled button does not light up under the mouse.
TXButtonVisibleProperties* TXButton::LookToShow() const
{
  if (FOverride)
    return FOverride;
  if (FCurrent == FUp.get() && FHoverEnabled && GetMouseGuiControl() == this)
    return FHover.get();
  return FCurrent;
}

void TXButton::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The place and alignment are taken over on every draw, so the button follows its template
  // parent without being told of a move.
  if (FTemplateParent) {
    SetPositionX(FTemplateParent->PositionX());
    SetPositionY(FTemplateParent->PositionY());
    SetVAlign(FTemplateParent->VAlign());
    SetHAlign(FTemplateParent->HAlign());
    SetCursor(FTemplateParent->Cursor());
  }
  LookToShow()->Apply();
  // The pressed look has now had its one draw; from the next one on, FCurrent decides again.
  FOverride = nullptr;
  TQVRImageGuiControl::RenderContent(ARci, ADrawSelf, ADrawChildren);
}

void TXButton::DrawContent(TQVRRenderContextInfo& ARci)
{
  // A checked button is drawn in two layers: first the image of the look RenderContent applied,
  // then the inherited drawing with the check look's values. The check texture thus needs to hold
  // just the mark.
  if (FChecked) {
    RenderImage(ARci);
    FCheckOn->Apply();
  }
  TQVRImageGuiControl::DrawContent(ARci);
}

void TXButton::RefreshTextures()
{
  for (TXButtonVisibleProperties* Look : Looks())
    Look->RefreshTexture();
  TQVRImageGuiControl::RefreshTextures();
}

// Mirrors SaveToStream step by step: the inherited part, the five looks, then the enabled, hover
// and style values. A field added to one must be added to the other at the same place. The checked
// state is in neither.
void TXButton::ReadStreamParts(TStream& AStream)
{
  TQVRImageGuiControl::ReadStreamParts(AStream);
  TQVRGuiStreamReader R(AStream);
  for (TXButtonVisibleProperties* Look : Looks())
    Look->LoadFromStream(R);
  SetEnabled(R.ReadBool("Enable"));
  FHoverEnabled = R.ReadBool("HoverEnabled");
  FButtonStyle = R.ReadEnum(bsUser, "ButtonStyle");
}

// Writes no keys or names, so the order of the writes is the format; a null stream is ignored.
void TXButton::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRImageGuiControl::SaveToStream(AStream);
  for (const TXButtonVisibleProperties* Look : Looks())
    Look->SaveToStream(*AStream);
  AStream->WriteBoolean(FEnable);
  AStream->WriteBoolean(FHoverEnabled);
  AStream->WriteByte(FButtonStyle);
}

void TXButton::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  TQVRImageGuiControl::LoadFromStruct(ANode, AReset);
  if (AReset) {
    // Enabling first gives a reset button the up look before the stored Enable value is applied on
    // top.
    SetEnabled(true);
    FButtonStyle = bsButton;
  }
  SetEnabled(ANode->GetBoolValue("Enable", FEnable));
  FHoverEnabled = ANode->GetBoolValue("HoverEnabled", false);
  // The names are compared here and not by StrToButtonStyle, which would turn an unknown text into
  // bsButton; this way such a text leaves the style as it was.
  if (ANode->FindKey("ButtonStyle")) {
    const String Style = ANode->GetStringValue("ButtonStyle");
    for (Byte I = 0; I < 3; ++I)
      if (SameText(Style, ButtonStyleNames[I]))
        FButtonStyle = I;
  }
  const auto Mine = Looks();
  // A look without a struct in the node arrives as null and keeps its values.
  for (size_t I = 0; I < Mine.size(); ++I)
    Mine[I]->LoadFromStruct(ANode->FindKey(ButtonLookKeys[I]), AReset);
  EndUpdate();
}

void TXButton::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRImageGuiControl::SaveToStruct(ANode);
  ANode->SetBoolValue("Enable", FEnable);
  ANode->SetBoolValue("HoverEnabled", FHoverEnabled);
  ANode->SetValue("ButtonStyle", ButtonStyleToStr(FButtonStyle));
  const auto Mine = Looks();
  for (size_t I = 0; I < Mine.size(); ++I)
    Mine[I]->SaveToStruct(ANode->ForceKey(ButtonLookKeys[I]));
}

// ---- TXButtonItem ----

const TMetaClass& TXButtonItem::StaticClass()
{
  using T = TXButtonItem;
  static const TMetaClass M("TXButtonItem", &TCollectionItem::StaticClass(), FactoryOf<T>(),
                            {StringProperty<T>("Name", &T::Name, &T::SetName)});
  return M;
}

// The button gets no owner component, so this item alone destroys it.
TXButtonItem::TXButtonItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FButton(std::make_unique<TXButton>(nullptr))
{
}

TXButtonItem::~TXButtonItem() = default;

void TXButtonItem::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXButtonItem*>(ASource)) {
    FName = S->FName;
    FButton->Assign(S->FButton.get());
    // The name is set separately from the button's Assign, so the copy carries the same name as
    // the source's button.
    FButton->SetName(S->FButton->Name());
    return;
  }
  TCollectionItem::Assign(ASource);
}

// ---- TXButtonCollection ----

const TMetaClass& TXButtonCollection::StaticClass()
{
  static const TMetaClass M("TXButtonCollection", &TCollection::StaticClass(), FactoryOf<TXButtonCollection>());
  return M;
}

// FInterface is the one in use and starts as the collection's own; after an Assign it can point to
// another collection's.
TXButtonCollection::TXButtonCollection()
    : TCollection(&TXButtonItem::StaticClass()), FOwnInterface(std::make_unique<TXMaterialLibraryInterface>()),
      FInterface(FOwnInterface.get())
{
}

// Why the items first: their buttons may refer to the interface's materials.
TXButtonCollection::~TXButtonCollection()
{
  // The handlers run while the items are still there, so they can still reach the buttons.
  OnDestroy.RunAll();
  // C++ destroys the members before the base class, so leaving this to TCollection's destructor
  // would free the items after the owned interface.
  TCollection::Clear();
}

void TXButtonCollection::Assign(const TPersistent* ASource)
{
  auto* S = dynamic_cast<const TXButtonCollection*>(ASource);
  if (!S) {
    TCollection::Assign(ASource);
    return;
  }
  // Assigning to itself would clear the very items it is about to copy.
  if (S == this)
    return;
  BeginUpdate();
  TCollection::Clear();
  FFileName = S->FFileName;
  // The interface is shared, not copied, so it must outlive its use here. It is set before the
  // loop because AddButton takes the library from it.
  FInterface = S->FInterface;
  for (Integer I = 0; I < S->Count(); ++I) {
    TXButtonItem* Item = AddButton();
    Item->Assign(S->GetItem(I));
  }
  EndUpdate();
}

TXButtonItem* TXButtonCollection::AddButton()
{
  auto* Item = static_cast<TXButtonItem*>(Add());
  // Count already includes the new item, so the first one is "DefaultName0".
  Item->SetName("DefaultName" + IntToStr(Count() - 1));
  Item->Button()->SetMaterialLibrary(FInterface->MaterialLibrary());
  return Item;
}

void TXButtonCollection::Delete(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    TCollection::Delete(AIndex);
}

TXButtonItem* TXButtonCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXButtonItem*>(Items(AIndex)) : nullptr;
}

// Both positions must exist; otherwise the call is ignored and the order stays.
void TXButtonCollection::Move(Integer AFrom, Integer ATo)
{
  if (AFrom >= 0 && AFrom < Count() && ATo >= 0 && ATo < Count())
    Items(AFrom)->SetIndex(ATo);
}

// Compares in lower case from the front. Names need not be unique: with duplicates the first one
// is found, and -1 means none.
Integer TXButtonCollection::IndexOfName(const String& AName) const
{
  const String Name = LowerCase(AName);
  for (Integer I = 0; I < Count(); ++I)
    if (LowerCase(GetItem(I)->Name()) == Name)
      return I;
  return -1;
}

TXButton* TXButtonCollection::FindButtonByName(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I >= 0 ? GetItem(I)->Button() : nullptr;
}

void TXButtonCollection::SetupElementByIndex(TQVRBaseGuiControl* AElement, Integer AIndex)
{
  if (!AElement)
    return;
  // The library has to be there before Assign, which ends by applying a look and so resolves its
  // texture name.
  if (auto* Image = dynamic_cast<TQVRImageGuiControl*>(AElement))
    Image->SetMaterialLibrary(FInterface->MaterialLibrary());
  if (TXButtonItem* Item = GetItem(AIndex)) {
    AElement->Assign(Item->Button());
    // Called after the copy, so a handler can adjust the finished element without being
    // overwritten.
    if (OnSetupElement)
      OnSetupElement(AElement);
  }
}

// With an unknown name an image control still gets the library but keeps its own looks and
// settings.
void TXButtonCollection::SetupElement(TQVRBaseGuiControl* AElement, const String& AName)
{
  if (!AElement)
    return;
  if (auto* Image = dynamic_cast<TQVRImageGuiControl*>(AElement))
    Image->SetMaterialLibrary(FInterface->MaterialLibrary());
  const Integer I = IndexOfName(AName);
  if (I >= 0)
    SetupElementByIndex(AElement, I);
}

// The new button is created as a child of AParent. It is returned even when no item has the name,
// so a caller cannot tell a missing name from the result.
TXButton* TXButtonCollection::CreateElement(TQVRBaseSceneObject* AParent, const String& AName)
{
  if (!AParent)
    return nullptr;
  auto* Button = static_cast<TXButton*>(AParent->CreateChild(&TXButton::StaticClass()));
  SetupElement(Button, AName);
  return Button;
}

// A missing file gives false, a malformed one an exception. Parsing is done before the collection
// is touched, so in both cases the present items remain, and the file name is kept only after a
// full load.
bool TXButtonCollection::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    throw EReadError(Format("%s: not a button library (line %d)", AFileName, Document.ErrorLine()));
  LoadFromDocument(Document);
  FFileName = AFileName;
  return true;
}

// Null empties the items; a stream that cannot be parsed raises before anything is cleared.
void TXButtonCollection::LoadFromStream(TStream* AStream)
{
  if (!AStream) {
    TCollection::Clear();
    return;
  }
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    throw EReadError(Format("not a button library (line %d)", Document.ErrorLine()));
  LoadFromDocument(Document);
}

void TXButtonCollection::LoadFromDocument(const TQVRParserEx& ADocument)
{
  BeginUpdate();
  // The base Clear is used on purpose: the collection's own one would also empty the material
  // interface that the new buttons need.
  TCollection::Clear();
  for (int I = 0; I < ADocument.Count(); ++I) {
    TQVRParserStruct* Section = ADocument.Section(I);
    TXButtonItem* Item = AddButton();
    // A section without a name keeps the default from AddButton. Stored names are put in lower
    // case, which changes nothing for lookups, as they ignore case.
    if (Section->FindKey("name"))
      Item->SetName(LowerCase(Section->GetStringValue("name")));
    Item->Button()->LoadFromStruct(Section->FindKey("button"), true);
    Item->Button()->SetName(Item->Name());
  }
  EndUpdate();
}

void TXButtonCollection::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

// Writes one section per item with the "name" and "button" keys that LoadFromDocument looks for.
// The materials are not written, only the texture names within the looks.
void TXButtonCollection::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  for (Integer I = 0; I < Count(); ++I) {
    TQVRParserStruct* Section = Document.AddSection();
    Section->SetValue("name", GetItem(I)->Name());
    GetItem(I)->Button()->SaveToStruct(Section->ForceKey("button"));
  }
  Document.SaveToStream(AStream);
}

// Items go first, as their looks may hold materials of the interface. A shared interface is left
// alone because other collections may be using it.
void TXButtonCollection::Clear()
{
  TCollection::Clear();
  FFileName.clear();
  if (FInterface == FOwnInterface.get())
    FOwnInterface->Clear();
}

// Turns the button into a mere picture of AParent: without events or handlers it cannot react
// itself, and RenderContent keeps it in place. A null parent undoes the link but does not bring
// the handlers back.
void TXButtonCollection::LinkToTemplateParent(TQVRBaseGuiControl* AParent, TXButton* AButton)
{
  if (!AButton)
    return;
  AButton->SetTemplateParent(AParent);
  AButton->SetEvents({});
  AButton->OnPress = nullptr;
  AButton->OnUnPress = nullptr;
  AButton->OnClick = nullptr;
  AButton->OnMouseDown = nullptr;
  AButton->OnMouseUp = nullptr;
  AButton->OnMouseMove = nullptr;
  AButton->OnMouseEnter = nullptr;
  AButton->OnMouseLeave = nullptr;
  if (AParent)
    AButton->SetCursor(AParent->Cursor());
}
