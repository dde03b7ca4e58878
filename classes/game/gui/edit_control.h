// edit_control.h - the GUI's text entry box (caret, length limit, character filter, multi-line
// mode, a horizontal text scroll that keeps the caret visible) and the scroll bar of layers and
// list boxes: three buttons (decrease, thumb, increase) over a track, a position in pixels, a click
// step and an automatic scrolling speed. Main thread only. A scroll bar owns its three buttons as
// children named "_dec", "_thumb" and "_inc" (the leading "_" keeps layouts from saving them).
#pragma once

#include <functional>

#include "game/gui/buttons.h"

class TXEditControl : public TQVRImageGuiControl
{
public:
  explicit TXEditControl(TComponent* AOwner);
  ~TXEditControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The caption cut to MaxLength when that is above 0; the caret after its last character.
  void SetCaption(const String& AValue) override;
  // 1 before the first character, length + 1 after the last; clamped to 0 .. length + 1.
  Integer SelStart() const { return FSelStart; }
  void SetSelStart(Integer AValue);
  char EditChar() const { return FEditChar; }
  void SetEditChar(char AValue) { FEditChar = AValue; }
  // 0 or less: no limit. A caption longer than a positive limit is cut at once.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer AValue);
  // The characters that may be typed; empty: every character.
  const String& EditFilter() const { return FEditFilter; }
  void SetEditFilter(const String& AValue) { FEditFilter = AValue; }
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool AValue) { FMultiLine = AValue; }
  // Pixels the text is moved right (negative: left) to keep the caret inside the box.
  Single TextScroll() const { return FTextScroll; }
  const String& NormalMaterial() const { return FNormalMat; }
  const String& HoverMaterial() const { return FHoverMat; }
  // Each stores its name and shows it at once when the mouse is (hover) or is not (normal) on the box.
  void SetNormalMaterial(const String& AName);
  void SetHoverMaterial(const String& AName);
  // The caret is shown or not (shared by every edit box: only the focused one shows it).
  static bool CaretVisible();

  void DoMouseEnter() override;
  void DoMouseLeave(Byte AShift) override;
  void DoEnter() override;
  // Inserts a character at the caret unless it is a control character (carriage return passes in
  // multi-line mode), the caption is at MaxLength, or EditFilter lacks it.
  void DoKeyPress(char& AKey) override;
  // BACK, DEL, HOME, END, LEFT, RIGHT, UP and DOWN move the caret or delete.
  void DoWideKeyPress(Word& AKey, Byte AShift) override;
  // Blinks the caret while focused.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The image, then the caption (with the caret when focused), scrolled to keep the caret inside.
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

protected:
  void ReadStreamParts(TStream& AStream) override;

private:
  Integer CaptionLength() const { return Integer(Caption().size()); }
  // The caret kept inside 1 .. length + 1, so that editing never reaches outside the text.
  void ClampSelStart();
  void ShowCaret();
  // Sets the caption without the MaxLength cut and the caret move of SetCaption.
  void ReplaceCaption(const String& AValue);

  String FNormalMat, FHoverMat;
  Integer FSelStart = 1;                       // before the first character of the empty caption
  char FEditChar = '|';
  Integer FMaxLength = 0;
  String FEditFilter;
  Single FTextScroll = 0;
  bool FMultiLine = false;
};

class TXGuiScroll;
using TXGuiScrollEvent = std::function<void(TXGuiScroll* ASender)>;

class TXGuiScroll : public TQVRImageGuiControl
{
public:
  TXGuiScroll(TComponent* AOwner, bool AHorizontal);
  ~TXGuiScroll() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool Horizontal() const { return FHorizontal; }
  TXButton* ThumbButton() const { return FThumb; }
  TXButton* IncreaseButton() const { return FIncrease; }
  TXButton* DecreaseButton() const { return FDecrease; }
  // LogicWidth of a horizontal bar, LogicHeight of a vertical one.
  Integer Length() const { return Horizontal() ? LogicWidth() : LogicHeight(); }
  // The position as a fraction of the length; 0 when the length is 0 or less.
  Single GetPosition() const;
  // Position = length x AFraction, clamped to 0 .. length; no callback.
  void SetPosition(Single AFraction);
  Single PositionPixels() const { return FPosition; }
  Single Step() const { return FStep; }
  void SetStep(Single AValue) { FStep = AValue; }
  // Pixels a second the position moves by itself (negative: back).
  Single AutoScrollSpeed() const { return FAutoScrollSpeed; }
  void SetAutoScrollSpeed(Single AValue) { FAutoScrollSpeed = AValue; }

  // The button copies the template and keeps the bar's wiring; AllowScroll off. With AAlign it
  // takes the bar's places: the increase button at the far end, the thumb and the decrease button
  // at the start. Nothing without a template.
  void SetThumbButton(const TXButton* ATemplate, bool AAlign);
  void SetIncreaseButton(const TXButton* ATemplate, bool AAlign);
  void SetDecreaseButton(const TXButton* ATemplate, bool AAlign);
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue) override;

  // Moves the position by the automatic scrolling speed.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The bar, then its three buttons with the thumb placed along the track.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  // Called after every move made with the buttons.
  TXGuiScrollEvent OnScroll;

protected:
  // A button freed from outside (a script removing it) is forgotten.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void WireButton(TXButton* AButton);
  void TakeButton(TXButton* AButton, const TXButton* ATemplate, bool AAlign);
  void AlignButton(TXButton* AButton);
  // The pixels the thumb travels: the length without the three buttons (a missing one counts 0).
  Integer TrackLength() const;
  Integer ButtonPos(const TXButton* AButton) const;
  Integer ButtonSize(const TXButton* AButton) const;
  void Scrolled();

  // Owned as children; a free notification is held on each.
  TXButton* FThumb = nullptr;
  TXButton* FIncrease = nullptr;
  TXButton* FDecrease = nullptr;
  Single FPosition = 0;
  Single FStep = 10;
  Integer FDragStart = 0;
  Single FDragStartPosition = 0;
  bool FHorizontal;
  Single FAutoScrollSpeed = 0;
};

class TXGuiHScroll : public TXGuiScroll
{
public:
  explicit TXGuiHScroll(TComponent* AOwner) : TXGuiScroll(AOwner, true) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

class TXGuiVScroll : public TXGuiScroll
{
public:
  explicit TXGuiVScroll(TComponent* AOwner) : TXGuiScroll(AOwner, false) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};
