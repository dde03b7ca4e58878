// edit_control.cpp - edit boxes and scroll bars.
#include "game/gui/edit_control.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/parser.h"
#include "rtl/numbers.h"
#include "rtl/streams.h"

namespace {

// The caret of every edit box: only the focused one shows it.
struct TEditCaret
{
  // One state serves every edit box, so a box that takes over the caret also takes over its blink
  // phase.
  bool Visible = false;
  Single Timer = 0;
};
TEditCaret EditCaret;

constexpr Single cEditCaretFirstBlink = 0.25f, cEditCaretBlink = 0.5f;
constexpr char cEditCR = '\r';

}  // namespace

// ---- TXEditControl ----

const TMetaClass& TXEditControl::StaticClass()
{
  // The function-local static is built on the first call, so another class can name this one as
  // its parent whatever the order of static initialisation.
  static const TMetaClass M("TXEditControl", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXEditControl>());
  return M;
}

TXEditControl::TXEditControl(TComponent* AOwner) : TQVRImageGuiControl(AOwner)
{
  SetEvents({ceMouse, ceKeyPress, ceFocuseAble});
}

TXEditControl::~TXEditControl() = default;

bool TXEditControl::CaretVisible() { return EditCaret.Visible; }

// The qualified call goes past the override below, which would cut the text and move the caret to
// its end. Typing and deleting set the caret themselves.
void TXEditControl::ReplaceCaption(const String& AValue) { TQVRImageGuiControl::SetCaption(AValue); }

void TXEditControl::SetCaption(const String& AValue)
{
  // With MaxLength 5, "abcdefg" is stored as "abcde" and the caret goes to 6, after the last
  // character.
  ReplaceCaption(FMaxLength > 0 && Integer(AValue.size()) > FMaxLength ? AValue.substr(0, size_t(FMaxLength)) : AValue);
  FSelStart = CaptionLength() + 1;
  if (FSelStart <= 1)
    FTextScroll = 0;
}

void TXEditControl::SetSelStart(Integer AValue)
{
  // 0 is accepted here although editing needs at least 1. The key handlers and the drawing raise
  // it to 1 before they turn it into a string index.
  FSelStart = std::clamp(AValue, 0, CaptionLength() + 1);
  if (FSelStart <= 1)
    FTextScroll = 0;
}

void TXEditControl::ClampSelStart() { FSelStart = std::clamp(FSelStart, 1, CaptionLength() + 1); }

void TXEditControl::SetMaxLength(Integer AValue)
{
  FMaxLength = AValue;
  if (FMaxLength > 0 && CaptionLength() > FMaxLength) {
    // Unlike SetCaption this leaves the caret where it is, and the clamp moves it only if the cut
    // has put it past the end. A caret at 3 stays at 3 when ten characters are cut to five; one at
    // 9 goes to 6.
    ReplaceCaption(Caption().substr(0, size_t(FMaxLength)));
    ClampSelStart();
  }
}

void TXEditControl::SetNormalMaterial(const String& AName)
{
  FNormalMat = AName;
  // While the mouse is on the box the hover material stays on show; the new name is only stored
  // and DoMouseLeave applies it.
  if (GetMouseGuiControl() != this)
    SetLibMaterialName(FNormalMat);
}

void TXEditControl::SetHoverMaterial(const String& AName)
{
  FHoverMat = AName;
  if (GetMouseGuiControl() == this)
    SetLibMaterialName(FHoverMat);
}

void TXEditControl::DoMouseEnter()
{
  TQVRImageGuiControl::DoMouseEnter();
  SetLibMaterialName(FHoverMat);
}

void TXEditControl::DoMouseLeave(Byte AShift)
{
  TQVRImageGuiControl::DoMouseLeave(AShift);
  SetLibMaterialName(FNormalMat);
}

void TXEditControl::ShowCaret()
{
  EditCaret.Visible = true;
  // Every key and every focus change restarts the blink with the caret shown, so it stays visible
  // while the user is typing.
  EditCaret.Timer = cEditCaretFirstBlink;
}

void TXEditControl::DoEnter()
{
  TQVRImageGuiControl::DoEnter();
  ShowCaret();
}

void TXEditControl::DoKeyPress(char& AKey)
{
  TQVRImageGuiControl::DoKeyPress(AKey);
  ShowCaret();
  // A plain char may be signed. Without the cast, characters from 128 up could count as negative
  // and be dropped as control characters.
  const Byte C = Byte(AKey);
  // The line break is decided first because it must pass two tests: the one for control characters
  // and the one against EditFilter. The length limit still applies to it.
  const bool LineBreak = FMultiLine && AKey == cEditCR;
  if (C < 32 && !LineBreak)
    return;
  if (FMaxLength > 0 && CaptionLength() >= FMaxLength)
    return;
  if (!FEditFilter.empty() && !LineBreak && FEditFilter.find(AKey) == String::npos)
    return;
  // A caret of 0 would make the index below wrap round to a huge value and the insert throw.
  ClampSelStart();
  String Text = Caption();
  // The caret counts from 1 and the string from 0. With "ac" and the caret at 2, typing "b"
  // inserts at index 1, which gives "abc" and a caret of 3.
  Text.insert(size_t(FSelStart - 1), 1, AKey);
  ReplaceCaption(Text);
  ++FSelStart;
}

void TXEditControl::DoWideKeyPress(Word& AKey, Byte AShift)
{
  TQVRImageGuiControl::DoWideKeyPress(AKey, AShift);
  ShowCaret();
  // All the cases below rely on a caret within 1 .. Length + 1; their index arithmetic has no
  // other guard.
  ClampSelStart();
  const Integer Length = CaptionLength();
  const String& Text = Caption();
  switch (AKey) {
  case VK_BACK:
    if (FSelStart > 1) {
      // Erases the character before the caret: in "abc" with the caret at 3, index 1 goes, leaving
      // "ac" and a caret of 2. The edit is made on a copy, as Text is read-only.
      ReplaceCaption(String(Text).erase(size_t(FSelStart - 2), 1));
      --FSelStart;
    }
    break;
  case VK_END:
    FSelStart = Length + 1;
    break;
  case VK_HOME:
    if (FSelStart > 1)
      FSelStart = 1;
    break;
  case VK_LEFT:
    if (FSelStart > 1)
      --FSelStart;
    break;
  case VK_RIGHT:
    if (FSelStart < Length + 1)
      ++FSelStart;
    break;
  case VK_DELETE:
    // Erases the character after the caret, which keeps its number. At Length + 1 there is nothing
    // to erase.
    if (FSelStart <= Length)
      ReplaceCaption(String(Text).erase(size_t(FSelStart - 1), 1));
    break;
  case VK_UP: {
    Integer Found = 0;
    for (Integer P = std::min(FSelStart, Length); P >= 1 && !Found; --P)
      if (Text[size_t(P - 1)] == cEditCR)
        Found = P;
    FSelStart = Found ? Found - 1 : 1;
    break;
  }
  case VK_DOWN: {
    Integer Found = 0;
    // Searches from the caret for the next carriage return and goes to the character after it. In
    // "ab", carriage return, "cd" with the caret at 1, the return is found at 3 and the caret goes
    // to 4, before "c". With no return ahead it goes to the end of the text.
    for (Integer P = FSelStart; P <= Length && !Found; ++P)
      if (Text[size_t(P - 1)] == cEditCR)
        Found = P;
    FSelStart = Found ? std::min(Found + 1, Length) : Length + 1;
    break;
  }
  default:
    break;
  }
  if (FSelStart <= 1)
    FTextScroll = 0;
}

void TXEditControl::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRImageGuiControl::Advance(ATimes);
  // Only the focused box may count the shared timer down; otherwise the blink would run faster
  // with each further edit box.
  if (!IsFocused())
    return;
  EditCaret.Timer -= Single(ATimes.DeltaTime);
  if (EditCaret.Timer <= 0) {
    EditCaret.Visible = !EditCaret.Visible;
    // The timer is set anew rather than added to, so a long frame flips the caret once and does
    // not leave a backlog of flips.
    EditCaret.Timer = cEditCaretBlink;
  }
}

void TXEditControl::DrawContent(TQVRRenderContextInfo& ARci)
{
  if (!GetMaterialName().empty())
    RenderImage(ARci);
  if (!HasFont())
    return;
  // A box without a positive width and height has no area to clip to, so its text is drawn
  // unclipped.
  const bool Clipped = LogicWidth() > 0 && LogicHeight() > 0;
  TQVRGuiClipSave Saved;
  if (Clipped) {
    const Integer X = Integer(Round(Position()->X())), Y = Integer(Round(Position()->Y()));
    TRect Clip{X, Y, X + LogicWidth(), Y + LogicHeight()};
    TRect Current;
    GetGuiClipRect(Current);
    // Inside another clip only the common part may be drawn. If there is none the text is skipped,
    // and leaving here is balanced because nothing has been pushed yet.
    if (GetGuiClipDepth() > 0 && !IntersectGuiRect(Clip, Current, Clip))
      return;
    PushGuiClipRect(Clip, ARci.Scene, Saved);
  }
  const TVector4f& Color = BlinkDark(1) ? TextBlinkColor() : TextColor();
  const Integer Scroll = Integer(Round(FTextScroll));
  if (DrawsWideCaption()) {
    RenderWideText(ARci, Color, nullptr, -1, -1, WideCaption(), 0, Scroll);
  } else {
    const bool WithCaret = IsFocused() && EditCaret.Visible;
    // A local clamp, so that drawing does not alter the stored caret, which SetSelStart may have
    // left at 0.
    const Integer Caret = std::clamp(FSelStart, 1, CaptionLength() + 1);
    String Text = Caption();
    // The caret is drawn as an ordinary character put into a copy of the text; the caption itself
    // never contains it.
    if (WithCaret)
      Text.insert(size_t(Caret - 1), 1, FEditChar);
    // Keeps the caret inside the box from the next frame on; the caret glyph takes no room.
    const TQVRCharRenderEvent KeepCaretVisible = [this, Caret, WithCaret](TQVRCustomBitmapFont* AFont, Integer APosition,
                                                                         TVector4f& APen, const TQVRCharInfo*) {
      if (APosition != Caret || !IsFocused() || LogicWidth() <= 0)
        return;
      // Taking the glyph's advance back keeps the characters after the caret from shifting each
      // time it blinks.
      if (WithCaret)
        APen.X -= Single(AFont->GetCharWidth(Byte(FEditChar)) + AFont->HSpace());
      const Single X = APen.X;
      // X already includes the present scroll, so X - FTextScroll is the unscrolled place. In a
      // box 100 wide with scroll 0 and the caret at 130, the scroll becomes -30 and the next frame
      // draws the caret at 100. A caret at -20 raises the scroll by 20, which brings it to 0.
      if (X > Single(LogicWidth()))
        FTextScroll = Single(LogicWidth()) - (X - FTextScroll);
      else if (X < 0)
        FTextScroll -= X;
    };
    RenderText(ARci, Color, KeepCaretVisible, -1, -1, Text, 0, Scroll);
  }
  // Must match the push above under the same condition, or the clip would stay in force for
  // whatever is drawn next.
  if (Clipped)
    PopGuiClipRect(Saved, ARci.Scene);
}

void TXEditControl::ReadStreamParts(TStream& AStream)
{
  TQVRGuiStreamReader R(AStream);
  // The order and sizes must mirror SaveToStream: one byte, two integers, then the base class's
  // part.
  FEditChar = char(R.ReadByte("EditChar"));
  FSelStart = R.ReadInt("SelStart");
  FMaxLength = R.ReadInt("MaxLength");
  TQVRImageGuiControl::ReadStreamParts(AStream);
  // The stored caret can be checked only after the base class has read its part, when the caption
  // it refers to is in place.
  ClampSelStart();
}

void TXEditControl::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  AStream->WriteByte(Byte(FEditChar));
  AStream->WriteInteger(FSelStart);
  AStream->WriteInteger(FMaxLength);
  TQVRImageGuiControl::SaveToStream(AStream);
}

void TXEditControl::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  // A reset puts the defaults in first. The reads below fall back on the current values, so
  // without a reset a missing key leaves its setting unchanged.
  if (AReset) {
    FSelStart = 0;
    FEditChar = '|';
    FMaxLength = 0;
    FEditFilter.clear();
  }
  FSelStart = ANode->GetIntValue("SelStart", FSelStart);
  if (const String Char = ANode->GetStringValue("EditChar"); !Char.empty())
    FEditChar = Char[0];
  SetMaxLength(ANode->GetIntValue("MaxLength", FMaxLength));
  FEditFilter = ANode->GetStringValue("EditFilter", FEditFilter);
  // The key is looked up first so that a node without it keeps the present material name instead
  // of clearing it.
  if (ANode->FindKey("NormalMat"))
    SetNormalMaterial(ANode->GetStringValue("NormalMat"));
  if (ANode->FindKey("HoverMat"))
    SetHoverMaterial(ANode->GetStringValue("HoverMat"));
  TQVRImageGuiControl::LoadFromStruct(ANode, AReset);
  // Done after the base class has loaded, so that the caret is measured against the final caption.
  ClampSelStart();
  if (FSelStart <= 1)
    FTextScroll = 0;
  EndUpdate();
}

void TXEditControl::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  ANode->SetIntValue("SelStart", FSelStart);
  ANode->SetValue("EditChar", String(1, FEditChar));
  ANode->SetIntValue("MaxLength", FMaxLength);
  ANode->SetValue("EditFilter", FEditFilter);
  ANode->SetValue("NormalMat", FNormalMat);
  ANode->SetValue("HoverMat", FHoverMat);
  TQVRImageGuiControl::SaveToStruct(ANode);
}

// ---- TXGuiScroll ----

const TMetaClass& TXGuiScroll::StaticClass()
{
  // No factory: the constructor needs the orientation, which only the horizontal and vertical
  // classes supply.
  static const TMetaClass M("TXGuiScroll", &TQVRImageGuiControl::StaticClass(), nullptr);
  return M;
}

const TMetaClass& TXGuiHScroll::StaticClass()
{
  static const TMetaClass M("TXGuiHScroll", &TXGuiScroll::StaticClass(), FactoryOf<TXGuiHScroll>());
  return M;
}

const TMetaClass& TXGuiVScroll::StaticClass()
{
  static const TMetaClass M("TXGuiVScroll", &TXGuiScroll::StaticClass(), FactoryOf<TXGuiVScroll>());
  return M;
}

TXGuiScroll::TXGuiScroll(TComponent* AOwner, bool AHorizontal) : TQVRImageGuiControl(AOwner), FHorizontal(AHorizontal)
{
  const auto Make = [this](const char* AName) {
    auto* B = AddNewChild<TXButton>();
    B->SetName(AName);
    // Keeps the buttons out of the ordinary drawing of children. RenderContent lifts this for each
    // one while it draws it, after the thumb has been placed.
    B->SetRenderSuppressed(true);
    B->SetAllowScroll(false);
    B->FreeNotification(this);
    return B;
  };
  FThumb = Make("_thumb");
  FIncrease = Make("_inc");
  FDecrease = Make("_dec");
  // All three pointers must be set before this loop, because WireButton and AlignButton tell the
  // buttons apart by comparing with them.
  for (TXButton* B : {FThumb, FIncrease, FDecrease}) {
    WireButton(B);
    AlignButton(B);
  }
}

TXGuiScroll::~TXGuiScroll()
{
  // The notices are withdrawn first, so that a button freed after this point does not call back
  // into a bar that is being destroyed.
  for (TXButton* B : {FThumb, FIncrease, FDecrease})
    if (B)
      B->RemoveFreeNotification(this);
}

void TXGuiScroll::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove)
    for (TXButton** B : {&FThumb, &FIncrease, &FDecrease})
      if (*B == AComponent)
        *B = nullptr;
  TQVRImageGuiControl::Notification(AComponent, AOperation);
}

Single TXGuiScroll::GetPosition() const
{
  const Integer L = Length();
  return L > 0 ? FPosition / Single(L) : 0;
}

void TXGuiScroll::SetPosition(Single AFraction)
{
  const Single L = Single(std::max(Length(), 0));
  // A NaN would come through the clamp unchanged and spoil the position for good, so a fraction
  // that is not finite is ignored. With a length of 200, 0.25 gives 50 pixels.
  if (std::isfinite(AFraction))
    FPosition = std::clamp(L * AFraction, 0.0f, L);
}

Integer TXGuiScroll::ButtonPos(const TXButton* AButton) const
{
  return !AButton ? 0 : FHorizontal ? AButton->PositionX() : AButton->PositionY();
}

Integer TXGuiScroll::ButtonSize(const TXButton* AButton) const
{
  return !AButton ? 0 : FHorizontal ? AButton->LogicWidth() : AButton->LogicHeight();
}

Integer TXGuiScroll::TrackLength() const
{
  // The increase button's position counts from the far end, so a negative one shortens the track.
  // A bar of 200 with three buttons of 20, all at position 0, leaves 140. The thumb's own position
  // must stay out of this, since RenderContent derives it from the result.
  return Length() + ButtonPos(FIncrease) - ButtonSize(FIncrease) - ButtonSize(FDecrease) - ButtonSize(FThumb) -
         ButtonPos(FDecrease);
}

void TXGuiScroll::Scrolled()
{
  if (OnScroll)
    OnScroll(this);
  NotifyGuiEvent(geScroll);
}

void TXGuiScroll::WireButton(TXButton* AButton)
{
  if (!AButton)
    return;
  if (AButton == FThumb) {
    AButton->OnMouseDown = [this](TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) {
      const TPoint Cursor = GetGuiCursorPoint();
      FDragStart = FHorizontal ? Cursor.X : Cursor.Y;
      // Each move is worked out from the position at the press, not from the last move, so
      // rounding does not build up during a drag.
      FDragStartPosition = FPosition;
    };
    AButton->OnMouseMove = [this](TQVRBaseGuiControl*, Byte AShift, Integer, Integer) {
      if (!(AShift & cGuiLeftButton))
        return;
      const Integer L = Length(), Track = TrackLength();
      const TPoint Cursor = GetGuiCursorPoint();
      // Why the track test: a bar whose buttons fill it has no room to drag the thumb in.
      if (L < 1)
        FPosition = 0;
      else if (Track >= 1)
        FPosition = std::clamp(Single(Extended((FHorizontal ? Cursor.X : Cursor.Y) - FDragStart) * L / Track) +
                                   FDragStartPosition,
                               0.0f, Single(L));
      Scrolled();
    };
  } else if (AButton == FDecrease) {
    AButton->OnClick = [this](TXButton*) {
      FPosition = std::max(FPosition - FStep, 0.0f);
      Scrolled();
    };
  } else if (AButton == FIncrease) {
    AButton->OnClick = [this](TXButton*) {
      // The upper end is the bar's length; a length below 0 counts as 0, which keeps the position
      // from going negative here.
      FPosition = std::min(FPosition + FStep, Single(std::max(Length(), 0)));
      Scrolled();
    };
  }
}

void TXGuiScroll::AlignButton(TXButton* AButton)
{
  if (AButton == FIncrease) {
    AButton->SetHAlign(halParentRightWidth);
    AButton->SetVAlign(valParentBottomHeight);
  } else if (FHorizontal) {
    AButton->SetHAlign(halParentLeft);
    AButton->SetVAlign(valParentBottomHeight);
  } else {
    AButton->SetHAlign(halParentRightWidth);
    AButton->SetVAlign(valParentTop);
  }
  // With the alignment set, 0 means flush with the chosen edges. RenderContent later moves the
  // thumb along the track, but not across it.
  AButton->SetPositionX(0);
  AButton->SetPositionY(0);
}

void TXGuiScroll::TakeButton(TXButton* AButton, const TXButton* ATemplate, bool AAlign)
{
  if (!AButton || !ATemplate)
    return;
  AButton->Assign(ATemplate);
  // Wired again after the copy so that the bar's own handlers are in place, whatever the template
  // brought with it.
  WireButton(AButton);
  AButton->SetAllowScroll(false);
  if (AAlign)
    AlignButton(AButton);
}

void TXGuiScroll::SetThumbButton(const TXButton* ATemplate, bool AAlign) { TakeButton(FThumb, ATemplate, AAlign); }
void TXGuiScroll::SetIncreaseButton(const TXButton* ATemplate, bool AAlign) { TakeButton(FIncrease, ATemplate, AAlign); }
void TXGuiScroll::SetDecreaseButton(const TXButton* ATemplate, bool AAlign) { TakeButton(FDecrease, ATemplate, AAlign); }

void TXGuiScroll::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  TQVRImageGuiControl::SetMaterialLibrary(AValue);
  for (TXButton* B : {FThumb, FIncrease, FDecrease})
    if (B)
      B->SetMaterialLibrary(AValue);
}

void TXGuiScroll::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRImageGuiControl::Advance(ATimes);
  if (const Integer L = Length(); L > 0 && FAutoScrollSpeed != 0)
    SetPosition(GetPosition() + Single(FAutoScrollSpeed * ATimes.DeltaTime / L));
}

void TXGuiScroll::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  TQVRImageGuiControl::RenderContent(ARci, ADrawSelf, ADrawChildren);
  const Integer L = Length();
  // The length test also guards the division below.
  if (RenderSuppressed() || ARci.OffScreenPass || BlinkDark(0) || L < 1)
    return;
  // The thumb starts where the decrease button ends. With position 50, length 200, track 140 and a
  // decrease button of 20 at 0, it is placed at 35 + 20 = 55.
  const Integer Offset =
      Integer(Round(Extended(FPosition) * TrackLength() / L)) + ButtonPos(FDecrease) + ButtonSize(FDecrease);
  if (FThumb && FHorizontal)
    FThumb->SetPositionX(Offset);
  else if (FThumb)
    FThumb->SetPositionY(Offset);
  // The thumb comes last so that it is drawn over the other two where they overlap.
  for (TXButton* B : {FDecrease, FIncrease, FThumb}) {
    if (!B)
      continue;
    B->SetRenderSuppressed(false);
    if (B->Visible())
      B->RenderContent(ARci, true, true);
    // Suppressed again at once, or the next ordinary pass over the children would draw the button
    // a second time.
    B->SetRenderSuppressed(true);
  }
}
