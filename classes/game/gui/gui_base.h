// gui_base.h - the base classes of the in-game GUI: elements drawn in screen space after the world,
// placed by alignment to the viewport or their parent, with scale and alpha inherited down the
// tree, clipping, blinking and fading; controls with mouse dispatch (hover, capture, drag), focus,
// names and hit masks; captions drawn with the bitmap or the space-text fonts; material images
// batched by material; the hit-mask cache, the instance pool and the GUI class registry.
// Main thread only. Elements are scene-object children (a parent frees its children); fonts,
// hit masks and library materials are not owned. The globals (mouse control, focused control,
// drag state, registered root, clip state) are process-wide and unlocked.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "game/gui/bitmap_font.h"
#include "game/script_host/handles.h"
#include "platform/input.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/sets.h"

class TQVRCustomBitmapFont;
class TQVRGuiHitMask;
class TQVRLibMaterial;
class TQVRMaterial;
class TQVRMaterialLibrary;
class TQVRParserStruct;
class TQVRScene;
class TQVRSpaceText;
class TStream;

enum TQVRGuiControlEvent : Byte { ceMouse, ceKeyPress, ceFocuseAble, ceDrag };
using TQVRGuiControlEvents = TSet<TQVRGuiControlEvent, ceDrag>;
enum TQVRFadeOption : Byte { foIn, foOut, foFreeze };
using TQVRFadeOptions = TSet<TQVRFadeOption, foFreeze>;
enum TQVRGuiEventKind : Byte { geMouseDown, geMouseUp, geClick, geSelect, geScroll };
using TQVRMouseButtons = TSet<TMouseButton, mbMiddle>;
enum TQVRFadePhase : Byte { fpIn, fpOut, fpFreeze };

// The words of the settings files, by ordinal (the alignments' are HAlignNames and VAlignNames).
extern const char* const GuiControlEventNames[4];
extern const char* const GuiFadeOptionNames[3];

// The script class of GUI element handles (an element's identity in GUI handles).
extern const TXHandleClass XHandleClassGuiElement;

// Bits of the shift-state byte of GUI input.
constexpr Byte cGuiShift = 0x01, cGuiAlt = 0x02, cGuiCtrl = 0x04, cGuiLeftButton = 0x08, cGuiRightButton = 0x10,
               cGuiMiddleButton = 0x20, cGuiDouble = 0x40;
constexpr Byte cGuiButtonBits = cGuiLeftButton | cGuiRightButton | cGuiMiddleButton;
// The largest side of a hit mask.
inline constexpr Integer cMaxHitMaskSide = 4096;

class TQVRBaseGuiControl;
class TQVRImageGuiControl;

class TQVRBaseGui : public TQVRBaseSceneObject
{
public:
  explicit TQVRBaseGui(TComponent* AOwner);
  ~TQVRBaseGui() override;                     // leaves the registered root when it is this
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a GUI element: the base part (not Visible, not NoZWrite); anything else goes to the
  // scene object.
  void Assign(const TPersistent* ASource) override;

  // ---- placement ----
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetDrawnWidth(Integer AValue) { FWidth = AValue; }
  void SetDrawnHeight(Integer AValue) { FHeight = AValue; }
  Integer LogicWidth() const { return FLogicWidth; }
  Integer LogicHeight() const { return FLogicHeight; }
  // Write LogicWidth, LogicHeight; containers extend them.
  virtual void SetWidth(Integer AValue);
  virtual void SetHeight(Integer AValue);
  Integer Cursor() const { return FCursor; }
  void SetCursor(Integer AValue) { FCursor = AValue; }
  Byte HAlign() const { return FHAlign; }
  void SetHAlign(Byte AValue) { FHAlign = AValue; }
  Byte VAlign() const { return FVAlign; }
  void SetVAlign(Byte AValue) { FVAlign = AValue; }
  Integer PositionX() const { return FPositionX; }
  void SetPositionX(Integer AValue) { FPositionX = AValue; }
  Integer PositionY() const { return FPositionY; }
  void SetPositionY(Integer AValue) { FPositionY = AValue; }
  Single Rotation() const { return FRotation; }
  void SetRotation(Single AValue) { FRotation = AValue; }
  bool NoZWrite() const { return FNoZWrite; }
  void SetNoZWrite(bool AValue) { FNoZWrite = AValue; }
  bool AllowScroll() const { return FAllowScroll; }
  void SetAllowScroll(bool AValue) { FAllowScroll = AValue; }
  bool RenderSuppressed() const { return FRenderSuppressed; }
  void SetRenderSuppressed(bool AValue) { FRenderSuppressed = AValue; }
  const String& StringTag() const { return FStringTag; }
  void SetStringTag(const String& AValue) { FStringTag = AValue; }
  bool Instanced() const { return FInstanced; }
  void SetInstanced(bool AValue) { FInstanced = AValue; }
  // Left, top, right, bottom in screen pixels from the last drawing pass; (0, 0, -1, -1) when
  // nothing was drawn.
  const TRect& ScreenRect() const { return FScreenRect; }

  // The parent when it is a GUI element, else nullptr.
  TQVRBaseGui* GuiParent() const;
  // The viewport of the scene's buffer in pixels (0 outside a scene that has a buffer).
  Integer ViewportWidth() const;
  Integer ViewportHeight() const;
  // Screen x and y from the alignment, in pixels from the top-left corner.
  Integer GetAlignedX() const;
  Integer GetAlignedY() const;
  // The point a child aligned by a parent-relative kind uses; only the low 7 bits of AKind count.
  virtual Integer GetAnchorX(Integer AKind, bool AAllowScroll) const;
  virtual Integer GetAnchorY(Integer AKind, bool AAllowScroll) const;
  // The aligned rectangle of the drawn (or the logic) size united with those of the visible GUI
  // children, recursively; the positions are recomputed on the way.
  void GetBoundingBox(TRect& ARect);
  void GetBoundingLogicBox(TRect& ARect);
  void InvalidateChildrenPositions();
  void InvalidateParentPositions();
  void BringToFront();
  void SendToBack();
  bool IsChildOf(const TQVRBaseGui* AAncestor) const;

  // ---- inheritance ----
  Single UserBlend() const { return FUserBlend; }
  void SetUserBlend(Single AValue);            // clamped to 0..1
  Single EffectiveAlpha() const { return FEffectiveAlpha; }
  Single EffectiveScaleX() const { return FEffectiveScaleX; }
  Single EffectiveScaleY() const { return FEffectiveScaleY; }

  // ---- blinking ----
  void SetBlinkInterval(Single ASeconds);      // not positive: 0
  void SetBlinkCount(Integer ACount);          // negative: forever
  Integer BlinkCount() const { return FBlinkCount; }
  Single BlinkInterval() const { return FBlinkInterval; }
  bool IsBlinking() const { return FBlinkCount != 0 && FBlinkInterval > 0; }
  void SetBlinkMode(Integer AMode);            // 0 hides the element, 1 switches the text colour
  Integer GetBlinkMode() const;
  bool BlinkPhase() const { return (FBlinkFlags & 4) != 0; }
  // Whether the blink phase of this mode is the dark one now.
  bool BlinkDark(Integer AMode) const { return (FBlinkFlags & (1 << AMode)) != 0 && BlinkPhase(); }

  // The element's script handle, made on first request and released when the element dies.
  Cardinal ScriptHandle() { return FScriptHandle.Get(this, &XHandleClassGuiElement); }

  // ---- GUI events ----
  // Passes (this, AKind) to the registered root's GuiEvent.
  void NotifyGuiEvent(TQVRGuiEventKind AKind);

  // ---- the frame ----
  void Advance(const TQVRProgressTimes& ATimes) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The element's drawing frame (ortho screen, origin at its top-left corner, y up, scaled), then
  // DrawContent.
  virtual void RenderGui(TQVRRenderContextInfo& ARci);
  virtual void BeginBatch(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void RenderBatch(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void EndBatch(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void DrawContent(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // Recursive over the GUI children.
  virtual void RefreshTextures();

  // ---- persistence ----
  // The binary form of the class chain, base part first. A stream that ends early, a length
  // beyond the bytes left, an enumeration out of range or a float that is not finite raises
  // EReadError and leaves the element as it was. Nothing happens without a stream.
  void LoadFromStream(TStream* AStream);
  virtual void SaveToStream(TStream* AStream);
  // The keys of the class chain, base part first, each part restoring its defaults first when
  // AReset is set. A missing key keeps the value; floats that are not finite are refused (kept).
  virtual void LoadFromStruct(TQVRParserStruct* ANode, bool AReset);
  virtual void SaveToStruct(TQVRParserStruct* ANode);

protected:
  // Reads and applies this class's parts of the binary form as it goes; LoadFromStream runs it on
  // a fresh instance of the class first, so a failure leaves this element untouched. A class that
  // adds a part declares its own metaclass.
  virtual void ReadStreamParts(TStream& AStream);
  // The frame of RenderGui without DrawContent.
  void SetupGuiFrame(TQVRRenderContextInfo& ARci);
  // The viewport size of the drawing buffer (the scene's otherwise).
  void DrawingViewport(const TQVRRenderContextInfo& ARci, Integer& AWidth, Integer& AHeight) const;
  void SetScreenRectEmpty() { FScreenRect = TRect{0, 0, -1, -1}; }
  void SetScreenRect(const TRect& ARect) { FScreenRect = ARect; }

  // The steps of the drawing frame, for containers that draw their own way. PrepareFrame takes the
  // inherited alpha and scale and places the element; it answers false (the screen rectangle
  // emptied) in an off-screen pass and while render-suppressed. EnterGuiFrame sets the GUI state
  // when this is the outermost element (depth test, fog and depth writes off, both matrices kept)
  // and starts the instance pool of an Instanced element; its answer goes to LeaveGuiFrame, which
  // undoes that and draws the batches.
  bool PrepareFrame(const TQVRRenderContextInfo& ARci);
  bool EnterGuiFrame(TQVRRenderContextInfo& ARci);
  void LeaveGuiFrame(TQVRRenderContextInfo& ARci, bool AOutermost);

private:
  Integer AlignedCoordinate(bool AVertical) const;
  Integer AnchorCoordinate(Integer AKind, bool AVertical) const;
  void BoundingBox(TRect& ARect, bool ALogic);
  void ApplyInheritance();
  void DrawInstancedBatches(TQVRRenderContextInfo& ARci);

  Integer FWidth = 0, FHeight = 0;
  Integer FLogicWidth = 0, FLogicHeight = 0;
  Integer FCursor = 0;
  Byte FVAlign = valTop, FHAlign = halLeft;
  Integer FPositionX = 0, FPositionY = 0;
  Single FRotation = 0;
  bool FNoZWrite = true;
  bool FAllowScroll = true;
  bool FRenderSuppressed = false;
  Single FBlinkTimer = 0;
  Integer FBlinkCount = 0;
  Single FBlinkInterval = 0;
  Byte FBlinkFlags = 1;                         // bit 0 mode 0, bit 1 mode 1, bit 2 the phase
  Single FEffectiveAlpha = 1;
  Single FUserBlend = 1;
  Single FEffectiveScaleX = 1, FEffectiveScaleY = 1;
  String FStringTag;
  bool FInstanced = false;
  TRect FScreenRect{0, 0, -1, -1};
  TXScriptHandle FScriptHandle;
};

// Callbacks of a control; the sender is the control.
using TQVRGuiNotifyEvent = std::function<void(TQVRBaseGuiControl* ASender)>;
using TQVRGuiMouseEvent =
    std::function<void(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY)>;
using TQVRGuiMouseMoveEvent = std::function<void(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY)>;
using TQVRGuiShiftEvent = std::function<void(TQVRBaseGuiControl* ASender, Byte AShift)>;
using TQVRGuiKeyEvent = std::function<void(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift)>;
using TQVRGuiKeyPressEvent = std::function<void(TQVRBaseGuiControl* ASender, char& AKey)>;

class TQVRBaseGuiControl : public TQVRBaseGui
{
public:
  explicit TQVRBaseGuiControl(TComponent* AOwner);
  // Clears the mouse control (and the drag), the focused control and the registered root when
  // they are this control.
  ~TQVRBaseGuiControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The base part, then from a control: Events, Inherited, Hint and the hit mask.
  void Assign(const TPersistent* ASource) override;

  // The element's name within its parent (free text, compared without regard to ASCII case);
  // GUI controls keep no component name.
  const String& Name() const { return FGuiName; }
  void SetName(const String& AValue) override { FGuiName = AValue; }
  const String& Inherited() const { return FInherited; }
  void SetInherited(const String& AValue) { FInherited = AValue; }
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }
  TQVRGuiControlEvents Events() const { return FEvents; }
  void SetEvents(TQVRGuiControlEvents AValue) { FEvents = AValue; }
  TQVRMouseButtons MouseButtons() const { return FMouseButtons; }
  void SetMouseButtons(TQVRMouseButtons AValue) { FMouseButtons = AValue; }
  Integer OwnState() const { return FOwnState; }
  void SetOwnState(Integer AValue) { FOwnState = AValue; }
  TQVRGuiHitMask* HitMask() const { return FHitMask; }
  String GetHitMaskName() const;
  // A name that differs (ASCII case folded) from the mask's takes the cached mask of that file;
  // an empty or unreadable one leaves the control without a mask.
  void SetHitMaskName(const String& AName);

  // Makes this the receiver of every NotifyGuiEvent.
  void RegisterRoot();
  // The GUI root's handler of the events its elements notify; empty here.
  virtual void GuiEvent(TQVRBaseGui* ASender, TQVRGuiEventKind AKind) { (void)ASender; (void)AKind; }

  // ---- input (the GUI root calls these on itself; x, y are screen pixels) ----
  // True when the event was taken here or below: children are offered it topmost first.
  virtual bool MouseDown(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY);
  virtual bool MouseUp(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY);
  virtual bool MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY);
  // Forwarded to the focused control when this control's Events hold ceKeyPress.
  virtual void KeyPress(TQVRBaseGuiControl* ASender, char& AKey);
  virtual void WideKeyPress(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift);
  virtual void KeyDown(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift);
  virtual void KeyUp(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift);

  virtual void DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY);
  virtual void DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY);
  virtual void DoMouseMove(Byte AShift, Integer AX, Integer AY);
  // The current mouse control leaves first; then this control is the mouse control.
  virtual void DoMouseEnter();
  // No control is the mouse control afterwards.
  virtual void DoMouseLeave(Byte AShift);
  virtual void DoKeyPress(char& AKey);
  virtual void DoKeyDown(Word& AKey, Byte AShift);
  virtual void DoWideKeyPress(Word& AKey, Byte AShift);
  virtual void DoKeyUp(Word& AKey, Byte AShift);
  // Hidden (AVisible false) and focused: DoExit and no focus; then every GUI-control child.
  virtual void KillFocus(bool AVisible);
  virtual void DoEnter();
  virtual void DoExit();

  // Not focused: the old focused control loses the focus and this one takes it when visible.
  // Focused and AKeep false: DoExit and no control is focused.
  void SetFocused(bool AKeep);
  bool IsFocused() const;
  // Kills the focus of the subtree when the visibility changes, then sets it.
  void SetVisible(bool AValue) override;
  // The screen rectangle, or the hit mask's cell when the control has one.
  bool HitTest(Integer AX, Integer AY) const;
  // The first direct child that is a GUI control of that name (ASCII case folded).
  TQVRBaseGuiControl* FindChildByName(const String& AName) const;
  // A dotted path of names, one level a part; nullptr when a part is missing.
  TQVRBaseGuiControl* FindChild(std::string_view APath) const;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

  TQVRGuiMouseEvent OnMouseDown;
  TQVRGuiMouseMoveEvent OnMouseMove;
  TQVRGuiMouseEvent OnMouseUp;
  TQVRGuiNotifyEvent OnMouseEnter;
  TQVRGuiShiftEvent OnMouseLeave;
  TQVRGuiKeyEvent OnKeyDown;
  TQVRGuiKeyEvent OnKeyUp;
  TQVRGuiKeyPressEvent OnKeyPress;
  TQVRGuiKeyEvent OnKeyStroke;                  // the first press and every repeat of a key
  TQVRGuiNotifyEvent OnExit;
  TQVRGuiNotifyEvent OnEnter;

protected:
  void ReadStreamParts(TStream& AStream) override;

private:
  // The GUI-control children as they are now, so that a callback may change the list.
  std::vector<TQVRBaseGuiControl*> ControlChildren() const;
  // The dispatch's snapshot: each control child with its place in the children, kept until the
  // children change. A dispatch holds its own reference, so that a callback may change the list.
  struct TChildSlot
  {
    TQVRBaseGuiControl* Control;
    size_t Index;
  };
  using TChildSlots = std::vector<TChildSlot>;
  std::shared_ptr<const TChildSlots> ControlChildSlots() const;
  bool StillChild(const TChildSlot& ASlot) const;
  // Offers a mouse event to the control children, the topmost (last) first, until one takes it.
  template <typename TOffer> bool OfferToChildren(const TOffer& AOffer) const;

  mutable std::shared_ptr<const TChildSlots> FChildSlots;
  mutable uint32_t FChildSlotsVersion = 0;

  TQVRGuiControlEvents FEvents;
  TQVRMouseButtons FMouseButtons{mbLeft, mbRight, mbMiddle};
  String FGuiName;
  String FInherited;
  String FHint;
  Integer FOwnState = -1;
  TQVRGuiHitMask* FHitMask = nullptr;           // not owned: the cache keeps it
};

class TQVRBaseGuiTextControl : public TQVRBaseGuiControl
{
public:
  explicit TQVRBaseGuiTextControl(TComponent* AOwner);
  ~TQVRBaseGuiTextControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The control parts, then from a text control: caption, alignment, offsets, both fonts,
  // colours and FontName.
  void Assign(const TPersistent* ASource) override;

  Byte TextVAlign() const { return FTextVAlign; }
  void SetTextVAlign(Byte AValue) { FTextVAlign = AValue; }
  Byte TextHAlign() const { return FTextHAlign; }
  void SetTextHAlign(Byte AValue) { FTextHAlign = AValue; }
  Integer TextOffsetX() const { return FTextOffsetX; }
  void SetTextOffsetX(Integer AValue) { FTextOffsetX = AValue; }
  Integer TextOffsetY() const { return FTextOffsetY; }
  void SetTextOffsetY(Integer AValue) { FTextOffsetY = AValue; }
  const TVector4f& TextColor() const { return FTextColor; }
  void SetTextColor(const TVector4f& AValue) { FTextColor = AValue; }
  const TVector4f& TextBlinkColor() const { return FTextBlinkColor; }
  void SetTextBlinkColor(const TVector4f& AValue) { FTextBlinkColor = AValue; }
  const String& FontName() const { return FFontName; }
  void SetFontName(const String& AValue) { FFontName = AValue; }
  TQVRCustomBitmapFont* Font() const { return FFont; }
  TQVRSpaceText* SpaceText() const { return FSpaceText; }
  // Neither font is owned; both are forgotten when they are freed. The space text wins.
  virtual void SetFont(TQVRCustomBitmapFont* AFont);
  virtual void SetSpaceText(TQVRSpaceText* AFont);
  const String& Caption() const { return FCaption; }
  const WideString& WideCaption() const { return FWideCaption; }
  bool DrawsWideCaption() const { return FDrawWide; }
  // Each sets its caption and draws it from then on.
  virtual void SetCaption(const String& AValue);
  void SetWideCaption(const WideString& AValue);
  bool HasFont() const { return FFont || FSpaceText; }

  // Draws AText anchored in the element's frame at (AX, AY) within AWidth x AHeight (negative:
  // the logic size) by TextHAlign, TextVAlign and the offsets; the colour's alpha is multiplied
  // by the effective alpha. The bitmap font calls ACallback after each character (the edit
  // control keeps its caret visible with it).
  void RenderText(TQVRRenderContextInfo& ARci, const TVector4f& AColor, const TQVRCharRenderEvent& ACallback,
                  Integer AHeight, Integer AWidth, const String& AText, Integer AY, Integer AX);
  // With the space text as UTF-16, with the bitmap font in the code page.
  void RenderWideText(TQVRRenderContextInfo& ARci, const TVector4f& AColor, const TQVRCharRenderEvent& ACallback,
                      Integer AHeight, Integer AWidth, const WideString& AText, Integer AY, Integer AX);
  // The caption clipped to the logic rectangle.
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

protected:
  void ReadStreamParts(TStream& AStream) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The caption in the text colour (the blink colour in its dark phase), without clipping.
  void DrawCaption(TQVRRenderContextInfo& ARci);

private:
  Byte FTextVAlign = valTop, FTextHAlign = halLeft;
  Integer FTextOffsetX = 0, FTextOffsetY = 0;
  TQVRCustomBitmapFont* FFont = nullptr;       // not owned; a free notification is held
  TQVRSpaceText* FSpaceText = nullptr;         // not owned; a free notification is held
  TVector4f FTextColor{1, 1, 1, 1};
  TVector4f FTextBlinkColor{0, 0, 0, 1};
  String FFontName;
  String FCaption;
  WideString FWideCaption;
  bool FDrawWide = false;
};

class TQVRImageGuiControl : public TQVRBaseGuiTextControl
{
public:
  explicit TQVRImageGuiControl(TComponent* AOwner);
  ~TQVRImageGuiControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The text parts, then from an image control: tiling, offsets and the material name (not the
  // fade settings).
  void Assign(const TPersistent* ASource) override;

  TQVRMaterial* Material() const { return FMaterial.get(); }
  virtual void SetLibMaterial(TQVRLibMaterial* AValue);   // ignored without a material library
  virtual void SetLibMaterialName(const String& AName);
  TQVRLibMaterial* LibMaterial() const;
  // The library material name, empty without one.
  String GetMaterialName() const;
  virtual void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  TQVRMaterialLibrary* GetMaterialLibrary() const;

  TQVRFadeOptions FadeOptions() const { return FFadeOptions; }
  void SetFadeOptions(TQVRFadeOptions AValue) { FFadeOptions = AValue; }
  Single FadeTime() const { return FFadeTime; }
  void SetFadeTime(Single AValue) { FFadeTime = AValue; }
  Single FadeFreezeTime() const { return FFadeFreezeTime; }
  void SetFadeFreezeTime(Single AValue) { FFadeFreezeTime = AValue; }
  bool FadeAutoDestroy() const { return FFadeAutoDestroy; }
  void SetFadeAutoDestroy(bool AValue) { FFadeAutoDestroy = AValue; }
  Integer FadeCount() const { return FFadeCount; }
  void SetFadeCount(Integer AValue) { FFadeCount = AValue; }   // 0 or less: forever
  bool Fading() const { return FFading; }
  TQVRFadePhase FadePhase() const { return FFadePhase; }
  Single FadeProgress() const { return FFadeProgress; }
  // Starts the first phase FadeOptions hold (in, freeze, out); off stops.
  void SetFadeEnabled(bool AOn);
  // The alpha factor of the fade now: the progress while fading in or out, else 1.
  Single FadeFactor() const;

  Integer TileOffsetX() const { return FTileOffsetX; }
  void SetTileOffsetX(Integer AValue) { FTileOffsetX = AValue; }
  Integer TileOffsetY() const { return FTileOffsetY; }
  void SetTileOffsetY(Integer AValue) { FTileOffsetY = AValue; }
  Single TileScaleX() const { return FTileScaleX; }
  void SetTileScaleX(Single AValue) { FTileScaleX = AValue; }
  Single TileScaleY() const { return FTileScaleY; }
  void SetTileScaleY(Single AValue) { FTileScaleY = AValue; }
  Integer MatOffsetX() const { return FMatOffsetX; }
  void SetMatOffsetX(Integer AValue) { FMatOffsetX = AValue; }
  Integer MatOffsetY() const { return FMatOffsetY; }
  void SetMatOffsetY(Integer AValue) { FMatOffsetY = AValue; }

  // Blinking, then one step of the fade; when the fade stops here and FadeAutoDestroy is set, the
  // parent frees the element after this call returns.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Queues the image in the instance pool while it collects, else draws it; then the caption.
  void DrawContent(TQVRRenderContextInfo& ARci) override;
  // The image quad in the element's frame; nothing without a library material.
  void RenderImage(TQVRRenderContextInfo& ARci);
  void BeginBatch(TQVRRenderContextInfo& ARci) override;
  void RenderBatch(TQVRRenderContextInfo& ARci) override;
  void EndBatch(TQVRRenderContextInfo& ARci) override;
  void RefreshTextures() override;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

  TQVRGuiNotifyEvent OnFadeInEnd;
  TQVRGuiNotifyEvent OnFadeOutEnd;
  TQVRGuiNotifyEvent OnFadeFreezeEnd;

protected:
  void ReadStreamParts(TStream& AStream) override;
  virtual void DoFadeInEnd();
  virtual void DoFadeOutEnd();
  virtual void DoFadeFreezeEnd();
  // The colour of the image: the material's front diffuse with the effective alpha (and the fade).
  TVector4f ImageColor() const;
  bool ImageBlended() const;

private:
  void StepFade(Double ADeltaTime);
  void EndFadePhase();
  void StopFade();

  std::unique_ptr<TQVRMaterial> FMaterial;
  TQVRFadeOptions FFadeOptions;
  Single FFadeTime = 0;
  bool FFadeAutoDestroy = false;
  Single FFadeFreezeTime = 0;
  Integer FFadeCount = 1;
  TQVRFadePhase FFadePhase = fpIn;
  Single FFadeProgress = 0;
  bool FFading = false;
  Integer FTileOffsetX = 0, FTileOffsetY = 0;
  Single FTileScaleX = 1, FTileScaleY = 1;
  Integer FMatOffsetX = 0, FMatOffsetY = 0;
};

// A control that draws nothing (its children still draw).
class TQVRDummyGuiControl : public TQVRBaseGuiControl
{
public:
  using TQVRBaseGuiControl::TQVRBaseGuiControl;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void RenderGui(TQVRRenderContextInfo& ARci) override { (void)ARci; }
};

// A per-pixel hit mask read from a Windows bitmap: a cell hits where the pixel is not black.
class TQVRGuiHitMask
{
public:
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  const String& FileName() const { return FFileName; }
  // False outside the mask.
  bool Hit(Integer AX, Integer AY) const;
  // Reads the file through the engine file system. Raises EReadError naming the file when it is
  // no bitmap or larger than cMaxHitMaskSide on a side; the mask is then unchanged.
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream& AStream, const String& AName);

private:
  Integer FWidth = 0, FHeight = 0;
  std::vector<Byte> FCells;                    // rows top first, 1 = hits
  String FFileName;
};

// The cached mask of a file (made and loaded on first request), nullptr for an empty name, a
// missing file or one that does not read (logged with the file name). Masks live until
// FreeGuiHitMasks.
TQVRGuiHitMask* GetGuiHitMask(const String& AFileName);
void FreeGuiHitMasks();

// The instance pool: image controls queued by library material while an Instanced element draws.
class TQVRInstancePoolItem
{
public:
  explicit TQVRInstancePoolItem(TQVRLibMaterial* AMaterial) : FLibMaterial(AMaterial) {}
  TQVRLibMaterial* LibMaterial() const { return FLibMaterial; }
  std::vector<TQVRImageGuiControl*>& Controls() { return FControls; }

private:
  TQVRLibMaterial* FLibMaterial;               // not owned
  std::vector<TQVRImageGuiControl*> FControls; // not owned
};

class TQVRInstancePoolCollection
{
public:
  // Empties every item's list and starts collecting.
  void BeginCollect();
  void EndCollect() { FCollecting = false; }
  bool Collecting() const { return FCollecting; }
  // The item of that library material (identity, searched from the last), made when missing.
  void AddControl(TQVRLibMaterial* AMaterial, TQVRImageGuiControl* AControl);
  void ClearGroups();
  void Clear();
  Integer Count() const { return Integer(FItems.size()); }
  TQVRInstancePoolItem* Item(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }

private:
  std::vector<std::unique_ptr<TQVRInstancePoolItem>> FItems;
  bool FCollecting = false;
};

TQVRInstancePoolCollection& GuiInstancePool();

// The process-wide control globals.
TQVRBaseGuiControl* GetMouseGuiControl();
TQVRBaseGuiControl* GetFocusedGuiControl();
TQVRBaseGuiControl* GetGuiRoot();
bool GuiDragging();

// The mouse cursor in window pixels from the top-left corner, the space of every GUI coordinate:
// the source's answer when one is set (the project sets its input state's mouse position), else
// the point of the last mouse event the dispatch saw. Scroll-bar thumbs drag by it.
void SetGuiCursorSource(std::function<TPoint()> ASource);
TPoint GetGuiCursorPoint();

// The GUI clip: nested scissor rectangles in screen pixels from the top-left corner. Callers
// intersect their rectangle with the current clip first and skip drawing when it is empty.
struct TQVRGuiClipSave
{
  TRect Rect;
};
void PushGuiClipRect(const TRect& ARect, TQVRScene* AScene, TQVRGuiClipSave& ASaved);
void PopGuiClipRect(const TQVRGuiClipSave& ASaved, TQVRScene* AScene);
void GetGuiClipRect(TRect& ARect);
Integer GetGuiClipDepth();
// The intersection of two rectangles; false when they do not meet.
bool IntersectGuiRect(const TRect& AA, const TRect& AB, TRect& AOut);

// Blending of a faded or translucent image: source alpha over the picture, alpha test, colour
// material for ambient and diffuse taking AColor; the end switches them off again.
void BeginGuiBlending(TQVRRenderContextInfo& ARci, const TVector4f& AColor);
void EndGuiBlending(TQVRRenderContextInfo& ARci);

// One quad of a library material at (ALeft, ATop) in the current frame (y up), faded and blended
// as AControl draws (list-box picture cells).
void DrawGuiMaterialQuad(const TQVRImageGuiControl* AControl, TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial,
                         Single AHeight, Single AWidth, Single ATop, Single ALeft);

// Reads the parts of the binary element form: every value checked against the bytes left.
// Raises EReadError naming what was read when the stream ends early, a length runs past it, an
// enumeration is out of range or a float is not finite.
class TQVRGuiStreamReader
{
public:
  explicit TQVRGuiStreamReader(TStream& AStream) : FStream(AStream) {}
  Integer ReadInt(const char* AWhat);
  Byte ReadByte(const char* AWhat);
  bool ReadBool(const char* AWhat) { return ReadByte(AWhat) != 0; }
  // At most AMax.
  Byte ReadEnum(Byte AMax, const char* AWhat);
  Single ReadFloat(const char* AWhat);
  TVector4f ReadColor(const char* AWhat);
  // An int32 length (not negative, within the bytes left), then the bytes.
  String ReadString(const char* AWhat);

private:
  void Need(Int64 ACount, const char* AWhat);
  TStream& FStream;
};
void WriteGuiColor(TStream& AStream, const TVector4f& AColor);
void WriteGuiString(TStream& AStream, const String& AText);
// The float of a key when it is there and finite; ACurrent otherwise.
Single GuiReadFloatKey(const TQVRParserStruct* ANode, std::string_view AKey, Single ACurrent);
TVector4f GuiReadColorKey(const TQVRParserStruct* ANode, std::string_view AKey, const TVector4f& ACurrent,
                          bool AAsVector);

// The GUI classes layouts may create by name, in registration order.
void RegisterGuiClass(TClass AClass);
// The first registered class of that name (ASCII case folded); nullptr when none.
TClass FindGuiClass(const String& AName);
std::span<const TClass> GuiClasses();
