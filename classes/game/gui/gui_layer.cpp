// gui_layer.cpp - layers, their scrolling and the layout reader and writer.
#include "game/gui/gui_layer.h"

#include <algorithm>
#include <set>
#include <vector>

#include "game/gui/background.h"
#include "game/gui/font_collection.h"
#include "game/gui/wide_font_collection.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// The layouts being applied, outermost first, as folded names, and the nodes their documents
// brought; one application runs from the outermost load to its end.
struct TLayoutApplication
{
  // Used as a stack: ApplyInherited searches it to refuse a file that is already being applied,
  // and its size bounds the inheritance depth.
  std::vector<String> Files;
  std::vector<String> Shown;                   // the same names as written, for messages
  // Only grows during one application. A file that has ended keeps its share, so a layout
  // inherited by many elements counts once for each use.
  Int64 Nodes = 0;
  Integer Depth = 0;                           // nested applications (loads and inherited files)
};
// Shared by every layer, so nested loads see one another even when different layers run them.
TLayoutApplication LayoutApplication;

// A layout name folded for comparing: one separator, no "." parts, ASCII letters in lower case.
String LayoutFileKey(const String& AName)
{
  // Both slashes end a part, and empty or "." parts are dropped. "GUI/./Main.lay" and
  // "gui\\main.lay" both give "gui\main.lay". A ".." part is kept as it stands.
  String Key, Part;
  // Runs one step past the last character so that the final part, which no separator ends, is
  // added too.
  for (size_t I = 0; I <= AName.size(); ++I)
    if (I == AName.size() || AName[I] == '\\' || AName[I] == '/') {
      if (!Part.empty() && Part != ".")
        Key += (Key.empty() ? "" : "\\") + LowerCase(Part);
      Part.clear();
    } else {
      Part.push_back(AName[I]);
    }
  return Key;
}

// One file on the application's stack for the life of the object.
class TLayoutFileScope
{
public:
  TLayoutFileScope(const String& AName, Int64 ANodes)
  {
    // Only the outermost file clears the total. Nested files add to it, which is what lets
    // ApplyInherited limit the sum.
    if (LayoutApplication.Depth++ == 0)
      LayoutApplication.Nodes = 0;
    LayoutApplication.Nodes += ANodes;
    LayoutApplication.Files.push_back(LayoutFileKey(AName));
    LayoutApplication.Shown.push_back(AName);
  }
  ~TLayoutFileScope()
  {
    // Runs on an exception as well, so a failed load leaves no name behind that would block the
    // file next time.
    LayoutApplication.Files.pop_back();
    LayoutApplication.Shown.pop_back();
    --LayoutApplication.Depth;
  }
  TLayoutFileScope(const TLayoutFileScope&) = delete;
  TLayoutFileScope& operator=(const TLayoutFileScope&) = delete;
};

// The layout being applied now, for messages.
String LayoutPlace() { return LayoutApplication.Shown.empty() ? String("layout") : "Layout " + LayoutApplication.Shown.back(); }

// Walks with its own list instead of recursion, and counts the sections themselves as nodes, as
// CheckGuiLayoutTree does.
Int64 LayoutNodeCount(const TQVRParserEx& ADocument)
{
  Int64 Count = 0;
  std::vector<const TQVRParserStruct*> Open;
  for (int I = 0; I < ADocument.Count(); ++I)
    Open.push_back(ADocument.Section(I));
  while (!Open.empty()) {
    const TQVRParserStruct* N = Open.back();
    Open.pop_back();
    ++Count;
    for (int I = 0; I < N->Count(); ++I)
      Open.push_back(N->Items(I));
  }
  return Count;
}

// Logs an unknown class once in the program's life; past the first thousand names (layouts
// made of nothing else) no more are kept or logged.
void LogUnknownLayoutClass(const String& AClassName)
{
  static std::set<String> Logged;
  // The size is tested first, so a full set takes no more names. The insert reports false for a
  // name already there, whatever its letter case.
  if (Logged.size() < 1000 && Logged.insert(LowerCase(AClassName)).second)
    DebugErrorLog(Format("%s: \"%s\" is not a GUI class; its element and everything below it are skipped",
                         LayoutPlace(), AClassName));
}

}  // namespace

// ---- reading ----

void CheckGuiLayoutTree(const TQVRParserEx& ADocument, const String& AFileName)
{
  // Sections have depth 0, so depth 64 passes and 65 raises; likewise 10000 nodes pass and the
  // 10001st raises. The walk uses a list rather than recursion, so a deeply nested file cannot
  // exhaust the stack before it is refused.
  Int64 Count = 0;
  std::vector<std::pair<const TQVRParserStruct*, int>> Open;
  for (int I = 0; I < ADocument.Count(); ++I)
    Open.emplace_back(ADocument.Section(I), 0);
  while (!Open.empty()) {
    // Copied out rather than bound by reference, because pop_back destroys the entry on the next
    // line.
    const auto [Node, Depth] = Open.back();
    Open.pop_back();
    if (Depth > cGuiLayoutMaxDepth)
      throw EReadError(Format("%s: the layout nests deeper than %d levels", AFileName, cGuiLayoutMaxDepth));
    if (++Count > cGuiLayoutMaxNodes)
      throw EReadError(Format("%s: the layout holds more than %d nodes", AFileName, cGuiLayoutMaxNodes));
    for (int I = 0; I < Node->Count(); ++I)
      Open.emplace_back(Node->Items(I), Depth + 1);
  }
}

bool ReadGuiLayout(const String& AFileName, TQVRParserEx& ADocument)
{
  if (!ADocument.LoadFromFile(AFileName))
    return false;
  // The exception is left to the caller: ApplyInherited catches it, while ApplyLayout lets it
  // through.
  CheckGuiLayoutTree(ADocument, AFileName);
  return true;
}

// ---- TXGuiLayer ----

const TMetaClass& TXGuiLayer::StaticClass()
{
  static const TMetaClass M("TXGuiLayer", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXGuiLayer>());
  return M;
}

TXGuiLayer::TXGuiLayer(TComponent* AOwner) : TQVRImageGuiControl(AOwner) { SetCursor(0); }

TXGuiLayer::~TXGuiLayer() = default;

TXGuiScroll* TXGuiLayer::FindScroll(const char* AName) const
{
  // A child of that name that is no scroll bar gives null, the same as a missing one.
  return dynamic_cast<TXGuiScroll*>(FindChildByName(AName));
}

// Finds the bar or makes it. The name begins with "_", which keeps the bar out of saved layouts
// (see LayoutSavedElement).
template <class TBar> TBar* TXGuiLayer::Scroll(const char* AName)
{
  if (auto* Bar = dynamic_cast<TBar*>(FindScroll(AName)))
    return Bar;
  auto* Bar = AddNewChild<TBar>();
  Bar->SetName(AName);
  if (Bar->Horizontal()) {
    Bar->SetWidth(LogicWidth());
    Bar->SetHAlign(halParentLeft);
    Bar->SetVAlign(valParentBottomHeight);
  } else {
    Bar->SetHeight(LogicHeight());
    Bar->SetHAlign(halParentRightWidth);
    Bar->SetVAlign(valParentTop);
  }
  // The bar hangs on the edges of the area. ScrollAnchor shifts nothing when asked with scrolling
  // not allowed.
  Bar->SetAllowScroll(false);
  // Hidden until RenderContent finds that the content is larger than the area in its direction.
  Bar->SetVisible(false);
  Bar->SetMaterialLibrary(GetMaterialLibrary());
  return Bar;
}

TXGuiHScroll* TXGuiLayer::GetHScroll() { return Scroll<TXGuiHScroll>("_hs"); }
TXGuiVScroll* TXGuiLayer::GetVScroll() { return Scroll<TXGuiVScroll>("_vs"); }

void TXGuiLayer::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  TQVRImageGuiControl::SetMaterialLibrary(AValue);
  GetHScroll()->SetMaterialLibrary(AValue);
  GetVScroll()->SetMaterialLibrary(AValue);
}

bool TXGuiLayer::ScrollAnchor(Integer AKind, bool AAllowScroll, bool AVertical, Integer& AAnchor) const
{
  // The vertical kinds are the horizontal ones in the same order.
  const Integer Kind = AKind & 0x7F, Content = AVertical ? Height() : Width();
  if (Content <= (AVertical ? LogicHeight() : LogicWidth()) || !AAllowScroll || !FScrollEnabled ||
      Kind < halParentLeft || Kind > halParentRightWidth)
    return false;
  const TXGuiScroll* Bar = FindScroll(AVertical ? "_vs" : "_hs");
  // The bar position is a fraction of the part that does not fit. Content 300 in an area of 100 at
  // position 0.5 shifts by 100. With the layer at 20 the left anchor is then -80, the middle 70
  // and the right 220. A bar not made yet counts as position 0.
  const Integer Shift =
      Integer(Round(Extended(Bar ? Bar->GetPosition() : 0) * (Content - (AVertical ? LogicHeight() : LogicWidth()))));
  const Integer Start = Integer(Round(AVertical ? Position()->Y() : Position()->X()));
  AAnchor = Kind == halParentLeft ? Start - Shift : Kind == halParentMiddle ? Start + Content / 2 - Shift
                                                                             : Start + Content - Shift;
  return true;
}

Integer TXGuiLayer::GetAnchorX(Integer AKind, bool AAllowScroll) const
{
  Integer Anchor = 0;
  return ScrollAnchor(AKind, AAllowScroll, false, Anchor) ? Anchor : TQVRImageGuiControl::GetAnchorX(AKind, AAllowScroll);
}

Integer TXGuiLayer::GetAnchorY(Integer AKind, bool AAllowScroll) const
{
  Integer Anchor = 0;
  return ScrollAnchor(AKind, AAllowScroll, true, Anchor) ? Anchor : TQVRImageGuiControl::GetAnchorY(AKind, AAllowScroll);
}

void TXGuiLayer::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  const bool NeedH = HScrollNeeded(), NeedV = VScrollNeeded();
  // Looked up without making them, so a layer that does not scroll gets no bars, while bars left
  // from an earlier frame are hidden once the content fits.
  if (TXGuiScroll* Bar = FindScroll("_hs"))
    Bar->SetVisible(NeedH);
  if (TXGuiScroll* Bar = FindScroll("_vs"))
    Bar->SetVisible(NeedV);
  if (RenderSuppressed() || (!NeedH && !NeedV)) {
    TQVRImageGuiControl::RenderContent(ARci, ADrawSelf, ADrawChildren);
    return;
  }
  // The getters may make a bar here, and a new one is hidden, so the visibility is set again
  // below.
  TXGuiScroll* Bars[2] = {GetHScroll(), GetVScroll()};
  Bars[0]->SetVisible(NeedH);
  Bars[1]->SetVisible(NeedV);
  if (!PrepareFrame(ARci))
    return;
  Bars[0]->SetWidth(LogicWidth());
  Bars[1]->SetHeight(LogicHeight());
  const Integer X = Integer(Round(Position()->X())), Y = Integer(Round(Position()->Y()));
  // The area uses the logical size, not the content size, since this is the window the content
  // moves behind.
  TRect Area{X, Y, X + LogicWidth(), Y + LogicHeight()}, Clip;
  GetGuiClipRect(Clip);
  // An enclosing clip counts only while one is pushed. With nothing left to see, the screen
  // rectangle is emptied so that the one of an earlier frame does not linger.
  if ((GetGuiClipDepth() > 0 && !IntersectGuiRect(Area, Clip, Area)) || Area.Left >= Area.Right ||
      Area.Top >= Area.Bottom) {
    SetScreenRectEmpty();
    return;
  }
  SetScreenRect(Area);
  // Leaves before EnterGuiFrame and the clip push, so there is nothing to undo.
  if (BlinkDark(0))
    return;
  const bool Outermost = EnterGuiFrame(ARci);
  TQVRGuiClipSave Saved;
  PushGuiClipRect(Area, ARci.Scene, Saved);
  // The bars are children too, and RenderChildRange would draw them inside the clip along with the
  // content. They are held back here and drawn after the clip is popped.
  for (TXGuiScroll* Bar : Bars)
    Bar->SetRenderSuppressed(true);
  if (ADrawSelf)
    RenderGui(ARci);
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
  PopGuiClipRect(Saved, ARci.Scene);
  for (TXGuiScroll* Bar : Bars) {
    Bar->SetRenderSuppressed(false);
    if (Bar->Visible())
      Bar->RenderContent(ARci, true, true);
  }
  LeaveGuiFrame(ARci, Outermost);
}

// ---- layouts ----

bool TXGuiLayer::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName)) {
    // A file that cannot be read leaves the layer empty. One beyond the ceilings raises in
    // LoadFromDocument before anything is freed.
    FreeChildren();
    return false;
  }
  LoadFromDocument(Document, AFileName);
  return true;
}

void TXGuiLayer::LoadFromDocument(const TQVRParserEx& ADocument, const String& AFileName)
{
  CheckGuiLayoutTree(ADocument, AFileName);
  // Must live through the load, so that inherited files find this name on the stack and add to its
  // node total.
  const TLayoutFileScope Scope(AFileName, LayoutNodeCount(ADocument));
  // A null section still resets: the children are freed and nothing is built.
  LoadFromStruct(ADocument.Section(0), true);
}

void TXGuiLayer::SaveToFile(const String& AFileName)
{
  TQVRParserEx Document;
  SaveToStruct(Document.AddSection());
  if (!Document.SaveToFile(AFileName))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

bool TXGuiLayer::ApplyLayout(TQVRBaseGuiControl* AElement, const String& AFileName)
{
  TQVRParserEx Document;
  // All of this is tested before the element is touched, so a false result leaves it unchanged.
  if (!AElement || !ReadGuiLayout(AFileName, Document) || Document.Count() == 0)
    return false;
  const TLayoutFileScope Scope(AFileName, LayoutNodeCount(Document));
  TQVRParserStruct* Section = Document.Section(0);
  AElement->LoadFromStruct(Section, false);
  // A layer has built its children in its own LoadFromStruct, with its own collections. Building
  // them here again would repeat unnamed elements.
  if (!dynamic_cast<TXGuiLayer*>(AElement))
    BuildChildren(Section->FindKey("Setup"), AElement);
  return true;
}

// Each refusal returns without raising, so the inheriting layout goes on with its own elements.
void TXGuiLayer::ApplyInherited(const String& AFileName)
{
  if (!IsDataFolderName(AFileName)) {
    DebugErrorLog(Format("%s: the inherited layout %s lies outside the data folder: skipped", LayoutPlace(), AFileName));
    return;
  }
  const String Key = LayoutFileKey(AFileName);
  for (const String& F : LayoutApplication.Files)
    if (F == Key) {
      DebugErrorLog(Format("%s: inherits %s, which is being applied already: skipped", LayoutPlace(), AFileName));
      return;
    }
  // With 16 files on the stack a seventeenth is refused. This also bounds chains of differing
  // names, which the search above does not stop.
  if (Integer(LayoutApplication.Files.size()) >= cGuiLayoutMaxInheritDepth) {
    DebugErrorLog(Format("%s: inherits %s %d levels deep: skipped", LayoutPlace(), AFileName,
                         cGuiLayoutMaxInheritDepth + 1));
    return;
  }
  TQVRParserEx Document;
  // A file beyond the ceilings costs only itself; the exception does not end the outer load.
  try {
    if (!ReadGuiLayout(AFileName, Document))
      return;
  } catch (const EReadError& E) {
    DebugErrorLog(E.Message() + ": the inherited layout is skipped");
    return;
  }
  const Int64 Nodes = LayoutNodeCount(Document);
  // Outside an application the total is left over from the last one, so it is tested only within
  // one. With 95000 nodes applied, a file of 6000 would make 101000 and is skipped.
  if (LayoutApplication.Depth > 0 && LayoutApplication.Nodes + Nodes > cGuiLayoutMaxAppliedNodes) {
    DebugErrorLog(Format("%s: the inherited layout %s would bring the layouts applied together above %d nodes: skipped",
                         LayoutPlace(), AFileName, Integer(cGuiLayoutMaxAppliedNodes)));
    return;
  }
  const TLayoutFileScope Scope(AFileName, Nodes);
  LoadFromStruct(Document.Section(0), false);
}

void TXGuiLayer::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  BeginUpdate();
  if (AReset) {
    FDefaultCursorIndex = 0;
    FreeChildren();
  }
  if (ANode) {
    // The order decides who wins. Inherited layer keys are applied over this node's keys, but the
    // inherited elements are built before "setup", so a named element there finds the inherited
    // one and updates it.
    TQVRImageGuiControl::LoadFromStruct(ANode, AReset);
    if (const String Inherited = ANode->GetStringValue("Inherited"); !Inherited.empty())
      ApplyInherited(Inherited);
    BuildChildren(ANode->FindKey("setup"), this);
  }
  EndUpdate();
}

void TXGuiLayer::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRImageGuiControl::SaveToStruct(ANode);
  SaveChildren(ANode->ForceKey("setup"), this);
}

void TXGuiLayer::BuildChildren(const TQVRParserStruct* ASetup, TQVRBaseGuiControl* AParent)
{
  if (!ASetup || !AParent)
    return;
  for (int I = 0; I < ASetup->Count(); ++I) {
    TQVRParserStruct* Node = ASetup->Items(I);
    // Only "*" nodes describe elements; other keys of a setup are passed over.
    if (Node->Name() != "*")
      continue;
    const String Name = Node->GetStringValue("name");
    // Why the whole name as well: a dotted name that found no path made a child of that name,
    // which a second application must update rather than make again.
    TQVRBaseGui* Element = Name.empty() ? nullptr : AParent->FindChild(Name);
    if (!Element && Name.find('.') != String::npos)
      Element = AParent->FindChildByName(Name);
    // An unnamed node is made anew at each application, so applying the same layout twice without
    // a reset adds a second element.
    if (!Element) {
      const String ClassName = Node->GetStringValue("class");
      const TClass Class = FindGuiClass(ClassName);
      if (!Class) {
        LogUnknownLayoutClass(ClassName);
        continue;
      }
      Element = dynamic_cast<TQVRBaseGui*>(AParent->CreateChild(Class));
      if (auto* Control = dynamic_cast<TQVRBaseGuiControl*>(Element))
        Control->SetName(Name);
    }
    if (Element)
      ApplyElementSetup(Element, Node->FindKey("setup"));
  }
}

void TXGuiLayer::ApplyElementSetup(TQVRBaseGui* AElement, TQVRParserStruct* ASetup)
{
  if (!AElement || !ASetup)
    return;
  auto* Layer = dynamic_cast<TXGuiLayer*>(AElement);
  // Must come before LoadFromStruct below, in which the layer already builds its children and
  // hands these collections on.
  if (Layer)
    Layer->SetCollections(FCollections);
  TXButtonCollection* Buttons = ButtonCollection();
  TQVRMaterialLibrary* Library = Buttons ? Buttons->MaterialLibraryInterface()->MaterialLibrary() : nullptr;
  if (auto* Image = dynamic_cast<TQVRImageGuiControl*>(AElement))
    Image->SetMaterialLibrary(Library);
  // Why a background too: it draws its parts from the same library, as the GUI root gives it.
  if (auto* Background = dynamic_cast<TXGuiBackground*>(AElement))
    Background->SetMaterialLibrary(Library);
  auto* Control = dynamic_cast<TQVRBaseGuiControl*>(AElement);
  // The template goes first, so that the element's own keys, read next, override it.
  if (const String Inherited = ASetup->GetStringValue("inherited"); !Inherited.empty() && Buttons && Control)
    Buttons->SetupElement(Control, Inherited);
  AElement->LoadFromStruct(ASetup, false);
  // The fonts wait for the keys, which may change FontName. A Unicode font found by that name
  // wins, and the bitmap font is tried only when there is none.
  if (auto* Text = dynamic_cast<TQVRBaseGuiTextControl*>(AElement)) {
    if (WideFontCollection())
      if (TXWideFontItem* Item = WideFontCollection()->FindByID(Text->FontName()))
        Text->SetSpaceText(Item->GetFont());
    if (FontCollection() && !Text->SpaceText())
      if (TXFontItem* Item = FontCollection()->FindByName(Text->FontName()))
        Text->SetFont(Item->Font());
  }
  // A layer did this in LoadFromStruct. The calls back and forth with BuildChildren go no deeper
  // than the nesting CheckGuiLayoutTree allowed.
  if (!Layer && Control)
    BuildChildren(ASetup->FindKey("setup"), Control);
}

namespace {

// A child a layout writes: a GUI control whose name does not begin with "_".
TQVRBaseGuiControl* LayoutSavedElement(TQVRBaseSceneObject* AChild)
{
  // The leading "_" marks children made by code, such as the bars "_hs" and "_vs", which are made
  // again on demand.
  auto* Element = dynamic_cast<TQVRBaseGuiControl*>(AChild);
  return Element && !Element->Name().starts_with('_') ? Element : nullptr;
}

}  // namespace

void TXGuiLayer::SaveChildren(TQVRParserStruct* ASetup, const TQVRBaseGuiControl* AParent)
{
  if (!ASetup || !AParent)
    return;
  for (TQVRBaseSceneObject* Child : AParent->Children()) {
    TQVRBaseGuiControl* Element = LayoutSavedElement(Child);
    if (!Element)
      continue;
    TQVRParserStruct* Node = ASetup->ForceKey("*");
    Node->SetValue("name", Element->Name());
    Node->SetValue("class", Element->ClassName());
    TQVRParserStruct* Setup = Node->ForceKey("setup");
    Element->SaveToStruct(Setup);
    const auto& Below = Element->Children();
    // A layer writes its children in its own SaveToStruct, so going into it here would write them
    // twice. The test of the children keeps an empty "setup" key out of the file.
    if (!dynamic_cast<TXGuiLayer*>(Element) && std::any_of(Below.begin(), Below.end(), LayoutSavedElement))
      SaveChildren(Setup->ForceKey("setup"), Element);
  }
}
