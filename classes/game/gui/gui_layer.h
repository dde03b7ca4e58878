// gui_layer.h - the GUI layer: a container element built from a layout file (a property tree of
// element nodes by class and name, with button templates and inherited layout files), scrolling
// its content with the scroll bars "_hs" and "_vs" when the content is larger than its area, and
// handing the button, font and Unicode font collections to the elements it builds. Main thread
// only. A layer owns its children (scene-object children); the collections are not owned.
#pragma once

#include "game/gui/edit_control.h"
#include "game/gui/gui_collections.h"

class TQVRParserEx;

// Ceilings of a layout file (outside data): nesting below a section and nodes of one document.
inline constexpr int cGuiLayoutMaxDepth = 64;
inline constexpr int cGuiLayoutMaxNodes = 10000;
// Layout files applied one inside the other through "Inherited", and the nodes of every document
// one application reads, inherited ones counted each time they are applied.
inline constexpr int cGuiLayoutMaxInheritDepth = 16;
inline constexpr Int64 cGuiLayoutMaxAppliedNodes = 100000;

// Reads a layout document. False when the file is missing or is not a property tree (the reason
// is logged); raises EReadError naming the file when the tree nests or holds more than the
// ceilings allow.
bool ReadGuiLayout(const String& AFileName, TQVRParserEx& ADocument);
// Raises EReadError naming AFileName for a tree deeper than cGuiLayoutMaxDepth or larger than
// cGuiLayoutMaxNodes.
void CheckGuiLayoutTree(const TQVRParserEx& ADocument, const String& AFileName);

class TXGuiLayer : public TQVRImageGuiControl
{
public:
  explicit TXGuiLayer(TComponent* AOwner);
  ~TXGuiLayer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- what the elements it builds draw with (not owned) ----
  const TXGuiCollections& Collections() const { return FCollections; }
  void SetCollections(const TXGuiCollections& AValue) { FCollections = AValue; }
  TXButtonCollection* ButtonCollection() const { return FCollections.ButtonCollection(); }
  void SetButtonCollection(TXButtonCollection* AValue) { FCollections.SetButtonCollection(AValue); }
  TXFontCollection* FontCollection() const { return FCollections.FontCollection(); }
  void SetFontCollection(TXFontCollection* AValue) { FCollections.SetFontCollection(AValue); }
  TXWideFontCollection* WideFontCollection() const { return FCollections.WideFontCollection(); }
  void SetWideFontCollection(TXWideFontCollection* AValue) { FCollections.SetWideFontCollection(AValue); }
  // The cursor elements made through the GUI root take when theirs is unset.
  Integer DefaultCursorIndex() const { return FDefaultCursorIndex; }
  void SetDefaultCursorIndex(Integer AValue) { FDefaultCursorIndex = AValue; }

  // ---- scrolling: Width and Height are the content, LogicWidth and LogicHeight the area ----
  bool ScrollEnabled() const { return FScrollEnabled; }
  void SetScrollEnabled(bool AValue) { FScrollEnabled = AValue; }
  bool HScrollNeeded() const { return FScrollEnabled && LogicWidth() < Width(); }
  bool VScrollNeeded() const { return FScrollEnabled && LogicHeight() < Height(); }
  // The child bars "_hs" and "_vs", made (hidden, with the layer's material library) when missing.
  TXGuiHScroll* GetHScroll();
  TXGuiVScroll* GetVScroll();
  // Also both scroll bars, made when missing.
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue) override;
  // Children of a scrolling layer are laid out over the whole content and moved by the scroll.
  Integer GetAnchorX(Integer AKind, bool AAllowScroll) const override;
  Integer GetAnchorY(Integer AKind, bool AAllowScroll) const override;
  // A scrolling layer draws its content clipped to its area and its bars outside the clip.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  // ---- layouts ----
  // Frees the children and applies the file's first section (reset). False when the file is
  // missing or not a property tree. A tree beyond the ceilings raises EReadError naming the file
  // and leaves the layer as it was.
  bool LoadFromFile(const String& AFileName);
  // The first section of an already read document, as LoadFromFile applies it; AFileName names it
  // in messages and inheritance.
  void LoadFromDocument(const TQVRParserEx& ADocument, const String& AFileName);
  // One section with this layer's keys and its elements; raises EFCreateError when the file cannot
  // be written.
  void SaveToFile(const String& AFileName);
  // The GUI root's layout entry: applies the file's first section to AElement without a reset, and
  // builds a non-layer element's children with this layer's collections. False when the file is
  // missing, not a property tree or without sections; raises EReadError as LoadFromFile.
  bool ApplyLayout(TQVRBaseGuiControl* AElement, const String& AFileName);
  // The image keys, the "Inherited" layout (its keys win, its children come first), then the
  // elements of "setup". A reset frees the children first.
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  // The image keys and the elements (not those whose name begins with "_").
  void SaveToStruct(TQVRParserStruct* ANode) override;
  // Creates or updates the elements of a "setup" node as children of AParent: named elements are
  // found by (dotted) name and updated, others made by class; an unknown class skips its node.
  void BuildChildren(const TQVRParserStruct* ASetup, TQVRBaseGuiControl* AParent);
  // An element's own "setup" node: the collections and material library, the button template it
  // names ("inherited"), its keys, its fonts by FontName, then its children.
  void ApplyElementSetup(TQVRBaseGui* AElement, TQVRParserStruct* ASetup);
  // The elements below AParent as "*" nodes of ASetup.
  static void SaveChildren(TQVRParserStruct* ASetup, const TQVRBaseGuiControl* AParent);

private:
  TXGuiScroll* FindScroll(const char* AName) const;
  template <class TBar> TBar* Scroll(const char* AName);
  // The anchor of a parent-relative kind shifted by the bar's scroll; false when the layer does
  // not scroll that way (or the kind is not parent-relative).
  bool ScrollAnchor(Integer AKind, bool AAllowScroll, bool AVertical, Integer& AAnchor) const;
  void ApplyInherited(const String& AFileName);

  TXGuiCollections FCollections;
  Integer FDefaultCursorIndex = 0;
  bool FScrollEnabled = false;
};
