// gui_base.cpp - GUI elements: placement, the drawing frame, blinking, dispatch, focus, text,
// images, fades, hit masks, the instance pool, the clip stack and the class registry.
#include "game/gui/gui_base.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/gui/space_text.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

const TXHandleClass XHandleClassGuiElement{"TQVRBaseGui"};

// SaveToStruct writes these spellings and LoadFromStruct looks for them, so renaming one makes
// settings files already saved lose that option.
const char* const GuiControlEventNames[4] = {"ceMouse", "ceKeyPress", "ceFocuseAble", "ceDrag"};
const char* const GuiFadeOptionNames[3] = {"foIn", "foOut", "foFreeze"};

namespace {

// One set of pointer, focus, drag and clip state is shared by all GUI elements of the program. The
// control pointers are not owned; the destructor of TQVRBaseGuiControl clears those that point at
// the dying control, and code that adds a pointer here has to do the same.
struct TGuiGlobals
{
  // The control under the pointer. While a button is held it also acts as the capture: moves and
  // releases go to it wherever the pointer is.
  TQVRBaseGuiControl* MouseControl = nullptr;
  TQVRBaseGuiControl* FocusedControl = nullptr;
  TQVRBaseGuiControl* Root = nullptr;
  bool Dragging = false;
  // The distance from the dragged control's PositionX and PositionY to the point where it was
  // gripped, valid while Dragging is set.
  Integer DragOffsetX = 0, DragOffsetY = 0;
  // The clip rectangle in force, in viewport pixels with Y growing downwards. It has a meaning
  // while ClipDepth is above zero.
  TRect Clip{};
  Integer ClipDepth = 0;
  TPoint LastMouse{};
  std::function<TPoint()> CursorSource;
  // The depth test and fog as the outermost element found them, put back when it is done.
  bool OuterDepthTest = true, OuterFog = false;
};

TGuiGlobals GuiGlobals;

// Rounds in 64 bits and then limits the result to the 32-bit range, so an extreme scale or
// position ends at the edge of Integer and does not wrap to the other sign.
Integer GuiRound(Extended AValue) { return Integer(std::clamp<Int64>(Round(AValue), INT32_MIN, INT32_MAX)); }

TQVRSceneBuffer* GuiSceneBuffer(const TQVRScene* AScene)
{
  if (!AScene)
    return nullptr;
  // The buffer being drawn comes first. Outside a draw the first buffer of the scene stands in, so
  // that alignment can be worked out between frames; with neither, the callers take the viewport
  // as 0 by 0.
  if (AScene->CurrentBuffer())
    return AScene->CurrentBuffer();
  return AScene->Buffers().empty() ? nullptr : AScene->Buffers().front();
}

// The name of an enumeration value for a settings file; the first name for a value out of range.
const char* GuiEnumName(std::span<const char* const> ANames, Byte AValue)
{
  return ANames[AValue < ANames.size() ? AValue : 0];
}

// A name key read into a byte: an unknown name or a missing key keeps the value.
void GuiReadEnumKey(const TQVRParserStruct* ANode, std::string_view AKey, std::span<const char* const> ANames,
                    Byte& AValue)
{
  // The current value is passed as the fallback, so "HAlign" with a misspelt name leaves the
  // alignment unchanged.
  if (ANode->FindKey(AKey))
    AValue = Byte(EnumIndexOfName(ANames, ANode->GetStringValue(AKey), AValue));
}

// The byte form is filled from the current set before the read and turned back into a set
// afterwards, so GetSetValue starts from the value already in force.
template <class TSetType>
void GuiReadSetKey(const TQVRParserStruct* ANode, std::string_view AKey, std::span<const char* const> ANames,
                   TSetType& AValue)
{
  const std::vector<String> Names(ANames.begin(), ANames.end());
  auto Bytes = AValue.Bytes();
  ANode->GetSetValue(AKey, Names, Bytes);
  AValue = TSetType::FromBytes(Bytes);
}

template <class TSetType>
void GuiWriteSetKey(TQVRParserStruct* ANode, std::string_view AKey, std::span<const char* const> ANames,
                    const TSetType& AValue)
{
  const std::vector<String> Names(ANames.begin(), ANames.end());
  ANode->SetSetValue(AKey, Names, AValue.Bytes());
}

Byte GuiButtonBit(TMouseButton AButton)
{
  // A button that is neither left nor right counts as the middle one.
  return AButton == mbLeft ? cGuiLeftButton : AButton == mbRight ? cGuiRightButton : cGuiMiddleButton;
}

// Both matrices kept across a block that sets its own.
struct TGuiMatrixGuard
{
  TGuiMatrixGuard()
  {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
  }
  ~TGuiMatrixGuard()
  {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  // A copy would pop the matrix stacks a second time, so copying is ruled out.
  TGuiMatrixGuard(const TGuiMatrixGuard&) = delete;
  TGuiMatrixGuard& operator=(const TGuiMatrixGuard&) = delete;
};

}  // namespace

// ---- the stream form ----

void TQVRGuiStreamReader::Need(Int64 ACount, const char* AWhat)
{
  // Each typed read asks for its bytes first, so a truncated stream is reported with the name of
  // the field that is missing.
  if (FStream.BytesLeft() < ACount)
    throw EReadError(Format("GUI element: the stream ends before %s", AWhat));
}

Integer TQVRGuiStreamReader::ReadInt(const char* AWhat)
{
  Need(4, AWhat);
  return FStream.ReadInteger();
}

Byte TQVRGuiStreamReader::ReadByte(const char* AWhat)
{
  Need(1, AWhat);
  return FStream.ReadByte();
}

// AMax itself is allowed: with AMax 7 the byte 7 passes and 8 raises. Callers pass the last value
// of the enumeration.
Byte TQVRGuiStreamReader::ReadEnum(Byte AMax, const char* AWhat)
{
  const Byte V = ReadByte(AWhat);
  if (V > AMax)
    throw EReadError(Format("GUI element: %s is %d, above %d", AWhat, Integer(V), Integer(AMax)));
  return V;
}

Single TQVRGuiStreamReader::ReadFloat(const char* AWhat)
{
  Need(4, AWhat);
  const Single V = FStream.ReadSingle();
  // NaN or infinity would spread through every later position and alpha calculation, so it is
  // refused at the point of reading.
  if (!std::isfinite(V))
    throw EReadError(Format("GUI element: %s is not a finite number", AWhat));
  return V;
}

TVector4f TQVRGuiStreamReader::ReadColor(const char* AWhat)
{
  TVector4f C;
  C.X = ReadFloat(AWhat);
  C.Y = ReadFloat(AWhat);
  C.Z = ReadFloat(AWhat);
  C.W = ReadFloat(AWhat);
  return C;
}

String TQVRGuiStreamReader::ReadString(const char* AWhat)
{
  const Integer Length = ReadInt(AWhat);
  // The length is compared with what is left in the stream before the string is read, so a damaged
  // length cannot cause a huge allocation. Zero is valid and gives an empty string.
  if (Length < 0 || Length > FStream.BytesLeft())
    throw EReadError(Format("GUI element: %s holds %d bytes, %d are left", AWhat, Length, Integer(FStream.BytesLeft())));
  return FStream.ReadRawString(Length);
}

void WriteGuiColor(TStream& AStream, const TVector4f& AColor)
{
  AStream.WriteSingle(AColor.X);
  AStream.WriteSingle(AColor.Y);
  AStream.WriteSingle(AColor.Z);
  AStream.WriteSingle(AColor.W);
}

// The counterpart of ReadString: a 32-bit byte count, then the bytes without a terminator. The two
// must change together.
void WriteGuiString(TStream& AStream, const String& AText)
{
  AStream.WriteInteger(Integer(AText.size()));
  AStream.WriteRawString(AText);
}

// A missing key keeps ACurrent, and so does a key whose value is not finite.
Single GuiReadFloatKey(const TQVRParserStruct* ANode, std::string_view AKey, Single ACurrent)
{
  const Single V = ANode->GetFloatValue(AKey, ACurrent);
  return std::isfinite(V) ? V : ACurrent;
}

TVector4f GuiReadColorKey(const TQVRParserStruct* ANode, std::string_view AKey, const TVector4f& ACurrent,
                          bool AAsVector)
{
  const TVector4f V = AAsVector ? ANode->GetVectorValue(AKey, ACurrent) : ANode->GetColorValue(AKey, ACurrent);
  // The colour is taken whole or not at all: one non-finite component keeps all four current ones.
  return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z) && std::isfinite(V.W) ? V : ACurrent;
}

// ---- TQVRBaseGui ----

const TMetaClass& TQVRBaseGui::StaticClass()
{
  static const TMetaClass M("TQVRBaseGui", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRBaseGui>());
  return M;
}

TQVRBaseGui::TQVRBaseGui(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  SetVisibilityCulling(vcNone);
  // Why: children are drawn in their order (the last on top, offered input first), never sorted.
  SetObjectsSorting(osNone);
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
}

TQVRBaseGui::~TQVRBaseGui() = default;

void TQVRBaseGui::Assign(const TPersistent* ASource)
{
  auto* S = dynamic_cast<const TQVRBaseGui*>(ASource);
  if (!S) {
    TQVRBaseSceneObject::Assign(ASource);
    return;
  }
  // These are plain field copies, so a newly added setting has to be added here as well to survive
  // Assign.
  FWidth = S->FWidth;
  FHeight = S->FHeight;
  FCursor = S->FCursor;
  FHAlign = S->FHAlign;
  FVAlign = S->FVAlign;
  FPositionX = S->FPositionX;
  FPositionY = S->FPositionY;
  FLogicWidth = S->FLogicWidth;
  FLogicHeight = S->FLogicHeight;
  FRotation = S->FRotation;
  FAllowScroll = S->FAllowScroll;
  FUserBlend = S->FUserBlend;
  FStringTag = S->FStringTag;
  FInstanced = S->FInstanced;
}

// Sets the logic size, which drives alignment, the screen rectangle and the hit test. FWidth, the
// size given to the picture, is a separate field that this does not touch.
void TQVRBaseGui::SetWidth(Integer AValue) { FLogicWidth = AValue; }
void TQVRBaseGui::SetHeight(Integer AValue) { FLogicHeight = AValue; }

// Gives nullptr for an element without a parent and for one that hangs under a scene object that
// is no GUI element; both are then placed against the viewport.
TQVRBaseGui* TQVRBaseGui::GuiParent() const { return dynamic_cast<TQVRBaseGui*>(Parent()); }

Integer TQVRBaseGui::ViewportWidth() const
{
  const TQVRSceneBuffer* B = GuiSceneBuffer(Scene());
  return B ? B->GetViewportWidth() : 0;
}

Integer TQVRBaseGui::ViewportHeight() const
{
  const TQVRSceneBuffer* B = GuiSceneBuffer(Scene());
  return B ? B->GetViewportHeight() : 0;
}

void TQVRBaseGui::DrawingViewport(const TQVRRenderContextInfo& ARci, Integer& AWidth, Integer& AHeight) const
{
  // The buffer of the running draw is preferred, because the scene's own answer may belong to
  // another buffer when a scene has more than one.
  if (ARci.Buffer) {
    AWidth = ARci.Buffer->GetViewportWidth();
    AHeight = ARci.Buffer->GetViewportHeight();
  } else {
    AWidth = ViewportWidth();
    AHeight = ViewportHeight();
  }
}

// Turns the stored position and alignment into a viewport coordinate, with one routine for both
// axes. The viewport kinds measure from the viewport edges, the parent kinds from an anchor
// supplied by the parent, whose scale also multiplies the offset. It uses the effective scales
// left by the last ApplyInheritance.
Integer TQVRBaseGui::AlignedCoordinate(bool AVertical) const
{
  const TQVRBaseGui* P = GuiParent();
  const Integer Own = AVertical ? FVAlign : FHAlign;
  Integer Kind = Own;
  // Without a GUI parent each parent kind falls back to the viewport kind at the same place in the
  // list, for instance halParentMiddle to halMiddle.
  if (Kind >= halParentLeft && Kind <= halParentRightWidth && !P)
    Kind -= halParentLeft;
  const Integer Pos = AVertical ? FPositionY : FPositionX;
  const Integer L = AVertical ? FLogicHeight : FLogicWidth;
  const Extended S = AVertical ? FEffectiveScaleY : FEffectiveScaleX;
  switch (Kind) {
  case halLeft:
    return Pos;
  case halRight:
    return (AVertical ? ViewportHeight() : ViewportWidth()) + Pos;
  case halMiddle:
    // The halves are integer divisions. Viewport 800, offset 10, size 101 and scale 1.5 give 400 +
    // 10 - 1.5 * 50 = 335.
    return GuiRound(Extended((AVertical ? ViewportHeight() : ViewportWidth()) / 2) + Pos - S * (L / 2));
  case halRightWidth:
    return GuiRound(Extended(AVertical ? ViewportHeight() : ViewportWidth()) + Pos - S * L);
  case halParentLeft:
  case halParentRight:
  case halParentMiddle:
  case halParentRightWidth: {
    const Extended PS = AVertical ? P->FEffectiveScaleY : P->FEffectiveScaleX;
    // The parent receives the unreduced kind, because AnchorCoordinate tells the parent kinds
    // apart by their numbers.
    const Extended A = AVertical ? P->GetAnchorY(Own, FAllowScroll) : P->GetAnchorX(Own, FAllowScroll);
    if (Kind == halParentMiddle)
      return GuiRound(A + Pos * PS - S * (L / 2));
    if (Kind == halParentRightWidth)
      return GuiRound(A + Pos * PS - S * L);
    // The offset is in the parent's units: anchor 100, offset 10 and parent scale 2 give 120. The
    // two cases above also subtract half or all of this element's own scaled size.
    return GuiRound(A + Pos * PS);
  }
  default:
    return Pos;
  }
}

Integer TQVRBaseGui::GetAlignedX() const { return AlignedCoordinate(false); }
Integer TQVRBaseGui::GetAlignedY() const { return AlignedCoordinate(true); }

// Answers where a child may attach. Kinds 1 to 3 refer to the viewport, 4 to 7 to this element's
// current position and scaled logic size, so Position() must be up to date before children ask.
Integer TQVRBaseGui::AnchorCoordinate(Integer AKind, bool AVertical) const
{
  const Integer Extent = AVertical ? ViewportHeight() : ViewportWidth();
  const Extended P = AVertical ? Position()->Y() : Position()->X();
  const Extended S = AVertical ? FEffectiveScaleY : FEffectiveScaleX;
  const Integer L = AVertical ? FLogicHeight : FLogicWidth;
  // The top bit of a byte-sized kind is masked off before the choice. For position 100, scale 2
  // and size 51, kind 4 gives 100, kinds 5 and 7 give 202, and kind 6 gives 100 + 2 * 25 = 150.
  switch (AKind & 0x7F) {
  case 1:
  case 3:
    return Extent;
  case 2:
    return Extent / 2;
  case 4:
    return GuiRound(P);
  case 5:
  case 7:
    return GuiRound(P + S * L);
  case 6:
    return GuiRound(P + S * (L / 2));
  default:
    return 0;
  }
}

Integer TQVRBaseGui::GetAnchorX(Integer AKind, bool AAllowScroll) const
{
  (void)AAllowScroll;
  return AnchorCoordinate(AKind, false);
}

Integer TQVRBaseGui::GetAnchorY(Integer AKind, bool AAllowScroll) const
{
  (void)AAllowScroll;
  return AnchorCoordinate(AKind, true);
}

void TQVRBaseGui::BoundingBox(TRect& ARect, bool ALogic)
{
  // Positions are computed lazily while drawing, so they are refreshed down the tree before the
  // box is measured.
  InvalidateChildrenPositions();
  const Integer X = GuiRound(Position()->X()), Y = GuiRound(Position()->Y());
  // The box starts as this element's own rectangle and then grows to hold each visible GUI child.
  // An invisible child is skipped together with its descendants.
  ARect = TRect{X, Y, X + (ALogic ? FLogicWidth : FWidth), Y + (ALogic ? FLogicHeight : FHeight)};
  for (TQVRBaseSceneObject* Child : Children()) {
    auto* G = dynamic_cast<TQVRBaseGui*>(Child);
    if (!G || !G->Visible())
      continue;
    TRect R;
    G->BoundingBox(R, ALogic);
    ARect.Left = std::min(ARect.Left, R.Left);
    ARect.Top = std::min(ARect.Top, R.Top);
    ARect.Right = std::max(ARect.Right, R.Right);
    ARect.Bottom = std::max(ARect.Bottom, R.Bottom);
  }
}

void TQVRBaseGui::GetBoundingBox(TRect& ARect) { BoundingBox(ARect, false); }
void TQVRBaseGui::GetBoundingLogicBox(TRect& ARect) { BoundingBox(ARect, true); }

void TQVRBaseGui::InvalidateChildrenPositions()
{
  // This element is placed before its children, since their anchors read this Position(). The
  // NoNotify setter is paired with an explicit MarkTransformationChanged.
  Position()->SetVector4NoNotify(TVector4f{Single(GetAlignedX()), Single(GetAlignedY()), Position()->Z(), 1});
  MarkTransformationChanged();
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* G = dynamic_cast<TQVRBaseGui*>(Child))
      G->InvalidateChildrenPositions();
}

void TQVRBaseGui::InvalidateParentPositions()
{
  // Positions depend on the ancestors, so the chain is gathered from this element upwards and then
  // walked from the outermost down; walking it the other way would use old anchors.
  std::vector<TQVRBaseGui*> Chain;
  for (TQVRBaseGui* G = this; G; G = G->GuiParent())
    Chain.push_back(G);
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    TQVRBaseGui* G = *It;
    G->Position()->SetVector4NoNotify(TVector4f{Single(G->GetAlignedX()), Single(G->GetAlignedY()), G->Position()->Z(), 1});
    G->MarkTransformationChanged();
  }
}

void TQVRBaseGui::BringToFront()
{
  // The last child is drawn last, thus on top, and is also offered mouse input first.
  if (Parent())
    Parent()->InsertChild(Parent()->Count() - 1, this);
}

void TQVRBaseGui::SendToBack()
{
  if (Parent())
    Parent()->InsertChild(0, this);
}

// Walks GUI parents only, so a scene object of another kind in between ends the search. An element
// is not a child of itself.
bool TQVRBaseGui::IsChildOf(const TQVRBaseGui* AAncestor) const
{
  for (const TQVRBaseGui* G = GuiParent(); G; G = G->GuiParent())
    if (G == AAncestor)
      return true;
  return false;
}

void TQVRBaseGui::SetUserBlend(Single AValue)
{
  // A non-finite value is ignored and leaves the old blend; others are limited to 0..1.
  if (std::isfinite(AValue))
    FUserBlend = std::clamp<Single>(AValue, 0, 1);
}

void TQVRBaseGui::SetBlinkInterval(Single ASeconds)
{
  // Negative intervals and NaN both fail the comparison and become 0. Where blinking has thereby
  // ended, bit 4 is cleared so that the element is not left in its dark phase.
  FBlinkInterval = ASeconds > 0 ? ASeconds : 0;
  if (!IsBlinking())
    FBlinkFlags &= Byte(~4);
}

void TQVRBaseGui::SetBlinkCount(Integer ACount)
{
  FBlinkCount = ACount;
  if (!IsBlinking())
    FBlinkFlags &= Byte(~4);
}

void TQVRBaseGui::SetBlinkMode(Integer AMode)
{
  // FBlinkFlags packs the mode in bits 1 and 2 and the phase in bit 4. Mode 0 sets bit 1, mode 1
  // sets bit 2, the phase bit is kept, and other modes are ignored.
  if (AMode == 0 || AMode == 1)
    FBlinkFlags = Byte((FBlinkFlags & ~3) | (1 << AMode));
}

Integer TQVRBaseGui::GetBlinkMode() const { return (FBlinkFlags & 1) ? 0 : (FBlinkFlags & 2) ? 1 : 0; }

void TQVRBaseGui::NotifyGuiEvent(TQVRGuiEventKind AKind)
{
  // Events go to the registered root with this element as the sender. Before RegisterRoot has been
  // called they are dropped.
  if (GuiGlobals.Root)
    GuiGlobals.Root->GuiEvent(this, AKind);
}

void TQVRBaseGui::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject::Advance(ATimes);
  if (FBlinkCount == 0)
    return;
  // The timer counts down to below zero and is then reloaded with the interval; the overshoot is
  // not carried over, so one call flips the phase at most once however long the frame was.
  FBlinkTimer -= Single(ATimes.DeltaTime);
  if (FBlinkTimer < 0) {
    FBlinkFlags ^= 4;
    FBlinkTimer = FBlinkInterval;
    // The count is in phase flips, not full blinks: starting lit, a count of 4 gives dark, lit,
    // dark, lit and then stops. A negative count is never reduced, so it blinks without end.
    if (FBlinkCount > 0)
      --FBlinkCount;
  }
}

// Combines this element's blend and scale with the parent's effective values: 0.5 under a parent
// at 0.5 gives 0.25. The parent must have been through this first, which drawing from the root
// down ensures.
void TQVRBaseGui::ApplyInheritance()
{
  if (const TQVRBaseGui* P = GuiParent()) {
    FEffectiveAlpha = FUserBlend * P->FEffectiveAlpha;
    FEffectiveScaleX = Scale()->X() * P->FEffectiveScaleX;
    FEffectiveScaleY = Scale()->Y() * P->FEffectiveScaleY;
  } else {
    FEffectiveAlpha = FUserBlend;
    FEffectiveScaleX = Scale()->X();
    FEffectiveScaleY = Scale()->Y();
  }
  if (FEffectiveAlpha > 1)
    FEffectiveAlpha = 1;
}

bool TQVRBaseGui::PrepareFrame(const TQVRRenderContextInfo& ARci)
{
  // The scales come first because the aligned coordinates on the next line use them.
  ApplyInheritance();
  Position()->SetVector4NoNotify(TVector4f{Single(GetAlignedX()), Single(GetAlignedY()), Position()->Z(), 1});
  MarkTransformationChanged();
  // The element is still placed when it is not drawn, but its screen rectangle is emptied, so the
  // plain rectangle hit test cannot find it at an old place. The caller then skips the children
  // too.
  if (ARci.OffScreenPass || FRenderSuppressed) {
    SetScreenRectEmpty();
    return false;
  }
  return true;
}

void TQVRBaseGui::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (!PrepareFrame(ARci))
    return;
  const Integer Left = GuiRound(Position()->X()), Top = GuiRound(Position()->Y());
  // The logic size is scaled from the rounded corner: left 10, width 50 and scale 2 give a right
  // edge of 110.
  FScreenRect = TRect{Left, Top, GuiRound(Left + Extended(FLogicWidth) * FEffectiveScaleX),
                      GuiRound(Top + Extended(FLogicHeight) * FEffectiveScaleY)};
  // What a surrounding clip hides must not react to the mouse, so the screen rectangle is cut to
  // the clip as well.
  if (GuiGlobals.ClipDepth > 0 && !IntersectGuiRect(FScreenRect, GuiGlobals.Clip, FScreenRect))
    SetScreenRectEmpty();
  // The dark phase skips the children too. The screen rectangle is already set by now, so a
  // blinking control can still be hit while it is dark. Returning before EnterGuiFrame keeps the
  // frame counter and matrix stacks balanced.
  if (BlinkDark(0))
    return;
  const bool Outermost = EnterGuiFrame(ARci);
  if (ADrawSelf)
    RenderGui(ARci);
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
  LeaveGuiFrame(ARci, Outermost);
}

bool TQVRBaseGui::EnterGuiFrame(TQVRRenderContextInfo& ARci)
{
  // Why here and not first: an element that draws nothing must not leave the pool collecting.
  if (FInstanced)
    GuiInstancePool().BeginCollect();
  // GuiCounter is the nesting depth. Just the element that finds it at zero saves the matrices and
  // state, and the returned flag must reach the matching LeaveGuiFrame.
  const bool Outermost = ARci.GuiCounter == 0;
  if (Outermost) {
    ARci.GuiCounter = 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The previous states are noted before they are switched off, because LeaveGuiFrame enables
    // again only what was on.
    GuiGlobals.OuterDepthTest = ARci.GLStates->StateEnabled(glsDepthTest);
    GuiGlobals.OuterFog = ARci.GLStates->StateEnabled(glsFog);
    ARci.GLStates->DisableState(glsDepthTest);
    ARci.GLStates->DisableState(glsFog);
    // GUI elements overlap by drawing order, so they neither test depth nor write it.
    glDepthMask(GL_FALSE);
  } else {
    ++ARci.GuiCounter;
  }
  return Outermost;
}

// Undoes EnterGuiFrame and has to be called once for each call of it. For an instanced element it
// then stops collecting and draws what the descendants have queued, so this must come after the
// children.
void TQVRBaseGui::LeaveGuiFrame(TQVRRenderContextInfo& ARci, bool AOutermost)
{
  if (AOutermost) {
    ARci.GuiCounter = 0;
    glDepthMask(GL_TRUE);
    // Why as found: what the scene draws after the GUI (the render tree's overlays are followed by
    // the objects after the tree) keeps its own state.
    if (GuiGlobals.OuterDepthTest)
      ARci.GLStates->EnableState(glsDepthTest);
    if (GuiGlobals.OuterFog)
      ARci.GLStates->EnableState(glsFog);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    ARci.GLStates->RestoreDefaultMaterial();
  } else {
    --ARci.GuiCounter;
  }
  if (FInstanced) {
    GuiInstancePool().EndCollect();
    DrawInstancedBatches(ARci);
  }
}

// Draws each material group as a single glBegin/glEnd run: the first control opens it, each
// control adds its quad, the last one closes it. All controls of a queue share one library
// material, which is why the first can set it up for the rest.
void TQVRBaseGui::DrawInstancedBatches(TQVRRenderContextInfo& ARci)
{
  TQVRInstancePoolCollection& Pool = GuiInstancePool();
  for (Integer I = 0; I < Pool.Count(); ++I) {
    std::vector<TQVRImageGuiControl*>& Queue = Pool.Item(I)->Controls();
    // An empty queue is usual, since groups outlive the frame that made them; front() and back()
    // need at least one control.
    if (Queue.empty())
      continue;
    {
      // BeginBatch replaces both matrices, so each batch runs inside its own guard.
      TGuiMatrixGuard Matrices;
      Queue.front()->BeginBatch(ARci);
      for (TQVRImageGuiControl* C : Queue)
        C->RenderBatch(ARci);
      Queue.back()->EndBatch(ARci);
    }
    // The queue holds plain pointers to controls, so it is emptied right after use and not left to
    // the next collection.
    Queue.clear();
  }
}

void TQVRBaseGui::SetupGuiFrame(TQVRRenderContextInfo& ARci)
{
  Integer W = 0, H = 0;
  DrawingViewport(ARci, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, with the origin at the bottom left and Y growing upwards, the opposite
  // of GUI coordinates.
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Puts the origin at the element's top left corner. With a viewport height of 600 and Y 50 the
  // origin is at 550, so content is drawn towards negative Y: local -20 at scale 1 lands at 530.
  glTranslatef(Position()->X(), Single(H) - Position()->Y(), 0);
  glScalef(FEffectiveScaleX, FEffectiveScaleY, 1);
}

// The matrices are set anew for each element and do not build on the parent's, because Position()
// and the effective scales already include the parent.
void TQVRBaseGui::RenderGui(TQVRRenderContextInfo& ARci)
{
  SetupGuiFrame(ARci);
  DrawContent(ARci);
}

void TQVRBaseGui::RefreshTextures()
{
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* G = dynamic_cast<TQVRBaseGui*>(Child))
      G->RefreshTextures();
}

// Reads the stream twice, first into a throwaway element of the same class and then into this one.
// The stream therefore has to be able to seek back.
void TQVRBaseGui::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  const Int64 Start = AStream->Position();
  {
    // A dry run on a fresh element of this class: a stream that fails changes nothing here.
    std::unique_ptr<TPersistent> Probe(ClassType()->Create(nullptr));
    if (auto* P = dynamic_cast<TQVRBaseGui*>(Probe.get()))
      P->ReadStreamParts(*AStream);
  }
  // The dry run has moved the stream, so the real read starts again from the remembered place.
  AStream->SetPosition(Start);
  BeginUpdate();
  try {
    ReadStreamParts(*AStream);
  } catch (...) {
    // EndUpdate must match BeginUpdate even when the second pass raises, or the element would stay
    // in its updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The stream has no keys and no version, just values in a fixed order. This list, the one in
// SaveToStream and those of the derived classes have to stay in step; a derived class reads its
// base's part first.
void TQVRBaseGui::ReadStreamParts(TStream& AStream)
{
  TQVRGuiStreamReader R(AStream);
  FWidth = R.ReadInt("Width");
  FHeight = R.ReadInt("Height");
  FCursor = R.ReadInt("Cursor");
  FPositionX = R.ReadInt("PositionX");
  FPositionY = R.ReadInt("PositionY");
  FHAlign = R.ReadEnum(halParentRightWidth, "HAlign");
  FVAlign = R.ReadEnum(valParentBottomHeight, "VAlign");
  SetWidth(R.ReadInt("LogicWidth"));
  SetHeight(R.ReadInt("LogicHeight"));
  FNoZWrite = R.ReadBool("NoZWrite");
  FRotation = R.ReadFloat("Rotation");
  SetVisible(R.ReadBool("Visible"));
  FAllowScroll = R.ReadBool("AllowScroll");
  FUserBlend = R.ReadFloat("UserBlend");
}

void TQVRBaseGui::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The field order is the format. Inserting or moving a line here makes existing streams
  // unreadable unless ReadStreamParts copes with both.
  AStream->WriteInteger(FWidth);
  AStream->WriteInteger(FHeight);
  AStream->WriteInteger(FCursor);
  AStream->WriteInteger(FPositionX);
  AStream->WriteInteger(FPositionY);
  AStream->WriteByte(FHAlign);
  AStream->WriteByte(FVAlign);
  AStream->WriteInteger(FLogicWidth);
  AStream->WriteInteger(FLogicHeight);
  AStream->WriteBoolean(FNoZWrite);
  AStream->WriteSingle(FRotation);
  AStream->WriteBoolean(Visible());
  AStream->WriteBoolean(FAllowScroll);
  AStream->WriteSingle(FUserBlend);
}

void TQVRBaseGui::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  // With AReset the values below return to their defaults first, so a missing key gives the
  // default. Without it a missing key keeps the current value, which lets a node that names a few
  // keys be laid over an existing element.
  if (AReset) {
    FWidth = FHeight = FCursor = FPositionX = FPositionY = 0;
    SetWidth(0);
    SetHeight(0);
    FNoZWrite = false;
    FRotation = 0;
    SetVisible(true);
    FAllowScroll = true;
    FUserBlend = 1;
    FStringTag.clear();
    FRenderSuppressed = false;
    FBlinkTimer = 0;
    FBlinkCount = 0;
    FBlinkInterval = 0;
    // Bit 1 alone means blink mode 0 in the lit phase.
    FBlinkFlags = 1;
    FEffectiveAlpha = 1;
    FEffectiveScaleX = FEffectiveScaleY = 1;
    FInstanced = false;
    SetScreenRectEmpty();
  }
  FWidth = ANode->GetIntValue("Width", FWidth);
  FHeight = ANode->GetIntValue("Height", FHeight);
  FCursor = ANode->GetIntValue("Cursor", FCursor);
  FPositionX = ANode->GetIntValue("PositionX", FPositionX);
  FPositionY = ANode->GetIntValue("PositionY", FPositionY);
  GuiReadEnumKey(ANode, "HAlign", HAlignNames, FHAlign);
  GuiReadEnumKey(ANode, "VAlign", VAlignNames, FVAlign);
  // The logic size goes through its setter, and just when the key is there, so an absent key
  // causes no setter call.
  if (ANode->FindKey("LogicWidth"))
    SetWidth(ANode->GetIntValue("LogicWidth", FLogicWidth));
  if (ANode->FindKey("LogicHeight"))
    SetHeight(ANode->GetIntValue("LogicHeight", FLogicHeight));
  FNoZWrite = ANode->GetBoolValue("NoZWrite", FNoZWrite);
  FRotation = GuiReadFloatKey(ANode, "Rotation", FRotation);
  SetVisible(ANode->GetBoolValue("Visible", Visible()));
  FAllowScroll = ANode->GetBoolValue("AllowScroll", FAllowScroll);
  FUserBlend = GuiReadFloatKey(ANode, "UserBlend", FUserBlend);
  FStringTag = ANode->GetStringValue("StringTag", FStringTag);
  EndUpdate();
}

void TQVRBaseGui::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  ANode->SetIntValue("Width", FWidth);
  ANode->SetIntValue("Height", FHeight);
  ANode->SetIntValue("Cursor", FCursor);
  ANode->SetIntValue("PositionX", FPositionX);
  ANode->SetIntValue("PositionY", FPositionY);
  // Alignments are saved by name and read back through the same name tables, so the file does not
  // depend on the enumeration's numbers.
  ANode->SetValue("HAlign", GuiEnumName(HAlignNames, FHAlign));
  ANode->SetValue("VAlign", GuiEnumName(VAlignNames, FVAlign));
  ANode->SetIntValue("LogicWidth", FLogicWidth);
  ANode->SetIntValue("LogicHeight", FLogicHeight);
  ANode->SetBoolValue("NoZWrite", FNoZWrite);
  ANode->SetFloatValue("Rotation", FRotation);
  ANode->SetBoolValue("Visible", Visible());
  ANode->SetBoolValue("AllowScroll", FAllowScroll);
  ANode->SetFloatValue("UserBlend", FUserBlend);
  ANode->SetValue("StringTag", FStringTag);
}

// ---- TQVRBaseGuiControl ----

const TMetaClass& TQVRBaseGuiControl::StaticClass()
{
  static const TMetaClass M("TQVRBaseGuiControl", &TQVRBaseGui::StaticClass(), FactoryOf<TQVRBaseGuiControl>());
  return M;
}

TQVRBaseGuiControl::TQVRBaseGuiControl(TComponent* AOwner) : TQVRBaseGui(AOwner) {}

TQVRBaseGuiControl::~TQVRBaseGuiControl()
{
  // A dying control must not stay in the shared state, where the next mouse or key event would
  // call it. If it held the pointer, a drag ends with it. No leave or exit handler is raised.
  if (GuiGlobals.MouseControl == this) {
    GuiGlobals.MouseControl = nullptr;
    GuiGlobals.Dragging = false;
  }
  if (GuiGlobals.FocusedControl == this)
    GuiGlobals.FocusedControl = nullptr;
  if (GuiGlobals.Root == this)
    GuiGlobals.Root = nullptr;
}

void TQVRBaseGuiControl::Assign(const TPersistent* ASource)
{
  TQVRBaseGui::Assign(ASource);
  if (auto* S = dynamic_cast<const TQVRBaseGuiControl*>(ASource)) {
    FEvents = S->FEvents;
    FInherited = S->FInherited;
    FHint = S->FHint;
    // The copy refers to the same mask, which belongs to the mask cache and not to either control.
    FHitMask = S->FHitMask;
  }
}

String TQVRBaseGuiControl::GetHitMaskName() const { return FHitMask ? FHitMask->FileName() : String(); }

void TQVRBaseGuiControl::SetHitMaskName(const String& AName)
{
  // The name is compared without regard to letter case, so setting the same mask again does no
  // lookup. An empty name on a control with a mask makes GetGuiHitMask return nullptr, which
  // removes the mask.
  if (FHitMask ? !SameText(FHitMask->FileName(), AName) : !AName.empty())
    FHitMask = GetGuiHitMask(AName);
}

void TQVRBaseGuiControl::RegisterRoot() { GuiGlobals.Root = this; }

std::vector<TQVRBaseGuiControl*> TQVRBaseGuiControl::ControlChildren() const
{
  std::vector<TQVRBaseGuiControl*> List;
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* C = dynamic_cast<TQVRBaseGuiControl*>(Child))
      List.push_back(C);
  return List;
}

// Returns the control children with their places in the child list, rebuilt when ChildrenVersion()
// has moved on. The result is shared: a dispatch that is still walking an old list keeps it alive
// when a callback causes a new one to be built.
std::shared_ptr<const TQVRBaseGuiControl::TChildSlots> TQVRBaseGuiControl::ControlChildSlots() const
{
  // Why kept: every dispatch walks every child, and telling the controls apart costs a few calls a child.
  if (FChildSlots && FChildSlotsVersion == ChildrenVersion())
    return FChildSlots;
  auto List = std::make_shared<TChildSlots>();
  List->reserve(Children().size());
  // The class test goes through ClassType() and permits the static_cast, so a control class has to
  // report a class derived from TQVRBaseGuiControl.
  for (size_t I = 0; I < Children().size(); ++I)
    if (TQVRBaseSceneObject* Child = Children()[I]; Child->ClassType()->InheritsFrom(&StaticClass()))
      List->push_back({static_cast<TQVRBaseGuiControl*>(Child), I});
  FChildSlots = std::move(List);
  FChildSlotsVersion = ChildrenVersion();
  return FChildSlots;
}

bool TQVRBaseGuiControl::StillChild(const TChildSlot& ASlot) const
{
  // Pointers are compared, never followed: a callback may have freed the child. Where the list did
  // not change, the child still stands at its place and no search is needed.
  const auto& List = Children();
  // The stored place answers at once in the common case; the full search is for children that have
  // moved within the list.
  if (ASlot.Index < List.size() && List[ASlot.Index] == ASlot.Control)
    return true;
  return std::find(List.begin(), List.end(), ASlot.Control) != List.end();
}

// Offers an event to the children from the last to the first, thus topmost first, and stops at the
// first one that takes it.
template <typename TOffer> bool TQVRBaseGuiControl::OfferToChildren(const TOffer& AOffer) const
{
  if (!HasChildren())
    return false;
  const std::shared_ptr<const TChildSlots> Snapshot = ControlChildSlots();
  const uint32_t Version = ChildrenVersion();
  for (auto It = Snapshot->rbegin(); It != Snapshot->rend(); ++It)
    if ((ChildrenVersion() == Version || StillChild(*It)) && AOffer(It->Control))
      return true;
  return false;
}

// Offers the press to the children first and then to this control. True means the press was used
// up and no sibling or parent below should see it.
bool TQVRBaseGuiControl::MouseDown(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  GuiGlobals.LastMouse = TPoint{AX, AY};
  if (!Visible())
    return false;
  // The buttons held besides the one now pressed. With left held on a captured control, a right
  // press leaves the left bit here and is swallowed, so the first press keeps its control.
  const Byte Held = Byte(AShift & cGuiButtonBits & ~GuiButtonBit(AButton));
  if (GuiGlobals.MouseControl && Held)
    return true;
  if (OfferToChildren([&](TQVRBaseGuiControl* C) { return C->MouseDown(ASender, AButton, AShift, AX, AY); }))
    return true;
  // The left button is of interest for clicking or dragging, the others for clicking alone.
  const bool Wanted = AButton == mbLeft ? FEvents.Contains(ceMouse) || FEvents.Contains(ceDrag) : FEvents.Contains(ceMouse);
  if (FMouseButtons.Contains(AButton) && Wanted && HitTest(AX, AY)) {
    // A press on any accepting control takes the focus from another one, even if this control
    // cannot be focused itself.
    if (GuiGlobals.FocusedControl && GuiGlobals.FocusedControl != this)
      GuiGlobals.FocusedControl->SetFocused(false);
    if (FEvents.Contains(ceFocuseAble))
      SetFocused(true);
    GuiGlobals.Dragging = AButton == mbLeft && FEvents.Contains(ceDrag);
    if (GuiGlobals.Dragging) {
      if (GuiGlobals.MouseControl && GuiGlobals.MouseControl != this)
        GuiGlobals.MouseControl->DoMouseLeave(AShift);
      // A drag takes the capture directly. Neither the enter nor the mouse-down handler of this
      // control runs; the control that had the pointer before is told that it left.
      GuiGlobals.MouseControl = this;
      // Gripped at X 130 with PositionX 100, the offset is 30; moving the pointer to 150 then sets
      // PositionX to 120, so the control does not jump to the pointer.
      GuiGlobals.DragOffsetX = AX - PositionX();
      GuiGlobals.DragOffsetY = AY - PositionY();
    } else {
      // Entering comes before the press, so a handler never sees a press on a control it was not
      // told about, even when no move came first.
      if (GuiGlobals.MouseControl != this)
        DoMouseEnter();
      DoMouseDown(AButton, AShift, AX, AY);
    }
    return true;
  }
  // The press missed this control and its children, so a stale drag is cancelled, and if this
  // control still counted as being under the pointer it is told that the pointer left.
  GuiGlobals.Dragging = false;
  if (GuiGlobals.MouseControl == this)
    DoMouseLeave(AShift);
  return false;
}

bool TQVRBaseGuiControl::MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY)
{
  GuiGlobals.LastMouse = TPoint{AX, AY};
  if (!Visible())
    return false;
  // While a button is held the captured control gets the moves without a hit test, so a fast
  // pointer cannot slip off it.
  if (TQVRBaseGuiControl* Captured = GuiGlobals.MouseControl; Captured && (AShift & cGuiButtonBits)) {
    if (Captured->FEvents.Contains(ceDrag) && GuiGlobals.Dragging) {
      // Drag moves change the stored position, from which the aligned coordinate is worked out
      // again at the next draw.
      Captured->SetPositionX(AX - GuiGlobals.DragOffsetX);
      Captured->SetPositionY(AY - GuiGlobals.DragOffsetY);
    } else {
      Captured->DoMouseMove(AShift, AX, AY);
    }
    return true;
  }
  if (OfferToChildren([&](TQVRBaseGuiControl* C) { return C->MouseMove(ASender, AShift, AX, AY); }))
    return true;
  if (FEvents.Contains(ceMouse) && HitTest(AX, AY)) {
    if (GuiGlobals.MouseControl != this)
      DoMouseEnter();
    DoMouseMove(AShift, AX, AY);
    return true;
  }
  // Reached when neither a child nor this control took the move, which is how leaving into empty
  // space is noticed. Leaving towards another control is handled in DoMouseEnter.
  if (GuiGlobals.MouseControl == this)
    DoMouseLeave(AShift);
  return false;
}

bool TQVRBaseGuiControl::MouseUp(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  GuiGlobals.LastMouse = TPoint{AX, AY};
  if (!Visible())
    return false;
  if (TQVRBaseGuiControl* Captured = GuiGlobals.MouseControl) {
    // The release that ends a drag is used up here, so a dragged control gets no mouse-up call.
    if (GuiGlobals.Dragging) {
      GuiGlobals.Dragging = false;
      return true;
    }
    // With several buttons down the captured control hears of the last release alone; earlier ones
    // are swallowed. Left and right held, then right released: the left bit remains and nothing is
    // raised.
    if (!(AShift & cGuiButtonBits & ~GuiButtonBit(AButton)))
      Captured->DoMouseUp(AButton, AShift, AX, AY);
    return true;
  }
  if (OfferToChildren([&](TQVRBaseGuiControl* C) { return C->MouseUp(ASender, AButton, AShift, AX, AY); }))
    return true;
  if (FEvents.Contains(ceMouse) && HitTest(AX, AY)) {
    if (GuiGlobals.MouseControl != this)
      DoMouseEnter();
    DoMouseUp(AButton, AShift, AX, AY);
    return true;
  }
  return false;
}

// The key goes to the focused control, but the ceKeyPress test is on the control that receives
// this call, normally the one the host forwards its keys to. The three methods below work the same
// way.
void TQVRBaseGuiControl::KeyPress(TQVRBaseGuiControl* ASender, char& AKey)
{
  (void)ASender;
  if (GuiGlobals.FocusedControl && FEvents.Contains(ceKeyPress))
    GuiGlobals.FocusedControl->DoKeyPress(AKey);
}

void TQVRBaseGuiControl::WideKeyPress(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift)
{
  (void)ASender;
  if (GuiGlobals.FocusedControl && FEvents.Contains(ceKeyPress))
    GuiGlobals.FocusedControl->DoWideKeyPress(AKey, AShift);
}

void TQVRBaseGuiControl::KeyDown(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift)
{
  (void)ASender;
  if (GuiGlobals.FocusedControl && FEvents.Contains(ceKeyPress))
    GuiGlobals.FocusedControl->DoKeyDown(AKey, AShift);
}

void TQVRBaseGuiControl::KeyUp(TQVRBaseGuiControl* ASender, Word& AKey, Byte AShift)
{
  (void)ASender;
  if (GuiGlobals.FocusedControl && FEvents.Contains(ceKeyPress))
    GuiGlobals.FocusedControl->DoKeyUp(AKey, AShift);
}

void TQVRBaseGuiControl::DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  // The Do methods are the step where derived classes can add their own reaction; the handler
  // itself is optional and is tested before the call.
  if (OnMouseDown)
    OnMouseDown(this, AButton, AShift, AX, AY);
}

void TQVRBaseGuiControl::DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  if (OnMouseUp)
    OnMouseUp(this, AButton, AShift, AX, AY);
}

void TQVRBaseGuiControl::DoMouseMove(Byte AShift, Integer AX, Integer AY)
{
  if (OnMouseMove)
    OnMouseMove(this, AShift, AX, AY);
}

void TQVRBaseGuiControl::DoMouseEnter()
{
  // The previous control is told first and clears the shared pointer, then this one takes it.
  // Handlers thus see leave before enter.
  if (GuiGlobals.MouseControl && GuiGlobals.MouseControl != this)
    GuiGlobals.MouseControl->DoMouseLeave(0);
  GuiGlobals.MouseControl = this;
  if (OnMouseEnter)
    OnMouseEnter(this);
}

void TQVRBaseGuiControl::DoMouseLeave(Byte AShift)
{
  // The pointer is cleared before the handler runs, so a handler that asks for the mouse control
  // does not get the one just left.
  if (GuiGlobals.MouseControl == this)
    GuiGlobals.MouseControl = nullptr;
  if (OnMouseLeave)
    OnMouseLeave(this, AShift);
}

void TQVRBaseGuiControl::DoKeyPress(char& AKey)
{
  if (OnKeyPress)
    OnKeyPress(this, AKey);
}

void TQVRBaseGuiControl::DoKeyDown(Word& AKey, Byte AShift)
{
  if (OnKeyDown)
    OnKeyDown(this, AKey, AShift);
}

void TQVRBaseGuiControl::DoWideKeyPress(Word& AKey, Byte AShift)
{
  if (OnKeyStroke)
    OnKeyStroke(this, AKey, AShift);
}

void TQVRBaseGuiControl::DoKeyUp(Word& AKey, Byte AShift)
{
  if (OnKeyUp)
    OnKeyUp(this, AKey, AShift);
}

// Called before a change of visibility. On hiding it drops the focus from this control or
// whichever descendant has it, since a hidden control must not go on receiving keys; on showing it
// changes nothing.
void TQVRBaseGuiControl::KillFocus(bool AVisible)
{
  if (!AVisible && GuiGlobals.FocusedControl == this) {
    // The exit handler runs while the control still counts as focused.
    DoExit();
    GuiGlobals.FocusedControl = nullptr;
  }
  for (TQVRBaseGuiControl* C : ControlChildren())
    C->KillFocus(AVisible);
}

void TQVRBaseGuiControl::DoEnter()
{
  if (OnEnter)
    OnEnter(this);
}

void TQVRBaseGuiControl::DoExit()
{
  if (OnExit)
    OnExit(this);
}

// On a control without the focus this takes it, whatever AKeep says. AKeep matters for the focused
// control alone: true leaves it focused, false gives the focus up.
void TQVRBaseGuiControl::SetFocused(bool AKeep)
{
  if (GuiGlobals.FocusedControl != this) {
    // The previous owner is asked with false and so takes the lower branch, which raises its exit
    // handler and clears the shared pointer.
    if (GuiGlobals.FocusedControl)
      GuiGlobals.FocusedControl->SetFocused(false);
    // A hidden control does not get the focus, but the previous owner has already lost it by now.
    if (Visible()) {
      GuiGlobals.FocusedControl = this;
      DoEnter();
    }
  } else if (!AKeep) {
    DoExit();
    GuiGlobals.FocusedControl = nullptr;
  }
}

bool TQVRBaseGuiControl::IsFocused() const { return GuiGlobals.FocusedControl == this; }

void TQVRBaseGuiControl::SetVisible(bool AValue)
{
  // The focus is dealt with while the old visibility still holds. Setting the same value again
  // raises no exit handler.
  if (AValue != Visible())
    KillFocus(AValue);
  TQVRBaseGui::SetVisible(AValue);
}

bool TQVRBaseGuiControl::HitTest(Integer AX, Integer AY) const
{
  const TRect& R = ScreenRect();
  // A mask replaces the rectangle test altogether and is asked in pixels counted from the screen
  // rectangle's top left corner.
  if (FHitMask)
    return FHitMask->Hit(AX - R.Left, AY - R.Top);
  // The right and bottom edges are outside: for 10..20 the pixel 10 hits and 20 does not, so two
  // adjoining controls never both claim a pixel. An empty rectangle is never hit.
  return AX >= R.Left && AX < R.Right && AY >= R.Top && AY < R.Bottom;
}

TQVRBaseGuiControl* TQVRBaseGuiControl::FindChildByName(const String& AName) const
{
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* C = dynamic_cast<TQVRBaseGuiControl*>(Child); C && SameText(C->Name(), AName))
      return C;
  return nullptr;
}

// Resolves a dotted path one level at a time: "Panel.List.Title" looks for Panel among the
// children here, then asks it for "List.Title". The result is nullptr as soon as one step is
// missing.
TQVRBaseGuiControl* TQVRBaseGuiControl::FindChild(std::string_view APath) const
{
  const size_t Dot = APath.find('.');
  // Without a dot the substring is the whole path, and the lookup ends at this level.
  TQVRBaseGuiControl* Found = FindChildByName(String(APath.substr(0, Dot)));
  if (!Found || Dot == std::string_view::npos)
    return Found;
  return Found->FindChild(APath.substr(Dot + 1));
}

void TQVRBaseGuiControl::ReadStreamParts(TStream& AStream)
{
  TQVRBaseGui::ReadStreamParts(AStream);
  // The event set is stored as one byte, so a set that outgrows eight members needs a new stream
  // format.
  const Byte Events = TQVRGuiStreamReader(AStream).ReadByte("Events");
  FEvents = TQVRGuiControlEvents::FromBytes(std::span<const Byte>(&Events, 1));
}

void TQVRBaseGuiControl::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRBaseGui::SaveToStream(AStream);
  AStream->WriteByte(FEvents.Bytes()[0]);
}

void TQVRBaseGuiControl::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  // The base part runs first with the same AReset, inside one update block, so the element is
  // complete before the update ends.
  TQVRBaseGui::LoadFromStruct(ANode, AReset);
  if (AReset) {
    FEvents = {};
    FInherited.clear();
    FHint.clear();
    FHitMask = nullptr;
  }
  GuiReadSetKey(ANode, "Events", GuiControlEventNames, FEvents);
  FInherited = ANode->GetStringValue("Inherited", FInherited);
  if (ANode->FindKey("Hint")) {
    FHint = ANode->GetTextValue("Hint", false);
    // The text form may end in a line break that is not part of the hint. One two-character ending
    // is removed: "Open\r\n" becomes "Open", while a lone "\n" stays.
    if (FHint.size() >= 2 && ((FHint.ends_with("\r\n")) || FHint.ends_with("\n\r")))
      FHint.resize(FHint.size() - 2);
  }
  if (ANode->FindKey("HitMask"))
    SetHitMaskName(ANode->GetStringValue("HitMask"));
  EndUpdate();
}

void TQVRBaseGuiControl::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRBaseGui::SaveToStruct(ANode);
  GuiWriteSetKey(ANode, "Events", GuiControlEventNames, FEvents);
  ANode->SetValue("Inherited", FInherited);
  ANode->SetTextValue("Hint", FHint, false);
  // The name is the one under which the mask was first loaded, so its letter case can differ from
  // what was set on this control.
  ANode->SetValue("HitMask", GetHitMaskName());
}

// ---- TQVRBaseGuiTextControl ----

const TMetaClass& TQVRBaseGuiTextControl::StaticClass()
{
  static const TMetaClass M("TQVRBaseGuiTextControl", &TQVRBaseGuiControl::StaticClass(),
                            FactoryOf<TQVRBaseGuiTextControl>());
  return M;
}

TQVRBaseGuiTextControl::TQVRBaseGuiTextControl(TComponent* AOwner) : TQVRBaseGuiControl(AOwner) {}

TQVRBaseGuiTextControl::~TQVRBaseGuiTextControl()
{
  // The setters take back the free notifications; otherwise a font that outlives this control
  // would later notify a control that is gone.
  SetFont(nullptr);
  SetSpaceText(nullptr);
}

void TQVRBaseGuiTextControl::Assign(const TPersistent* ASource)
{
  TQVRBaseGuiControl::Assign(ASource);
  if (auto* S = dynamic_cast<const TQVRBaseGuiTextControl*>(ASource)) {
    FCaption = S->FCaption;
    FWideCaption = S->FWideCaption;
    FDrawWide = S->FDrawWide;
    FTextVAlign = S->FTextVAlign;
    FTextHAlign = S->FTextHAlign;
    FTextOffsetX = S->FTextOffsetX;
    FTextOffsetY = S->FTextOffsetY;
    // The fonts go through their setters and not through plain copies, so that this control
    // registers for their destruction itself.
    SetFont(S->FFont);
    SetSpaceText(S->FSpaceText);
    FTextColor = S->FTextColor;
    FTextBlinkColor = S->FTextBlinkColor;
    FFontName = S->FFontName;
  }
}

// The control does not own the font. It registers with it, and Notification clears the pointer
// when the font is destroyed first. The old registration is dropped before the new one is made.
void TQVRBaseGuiTextControl::SetFont(TQVRCustomBitmapFont* AFont)
{
  if (AFont == FFont)
    return;
  if (FFont)
    FFont->RemoveFreeNotification(this);
  FFont = AFont;
  if (FFont)
    FFont->FreeNotification(this);
}

void TQVRBaseGuiTextControl::SetSpaceText(TQVRSpaceText* AFont)
{
  if (AFont == FSpaceText)
    return;
  if (FSpaceText)
    FSpaceText->RemoveFreeNotification(this);
  FSpaceText = AFont;
  if (FSpaceText)
    FSpaceText->FreeNotification(this);
}

void TQVRBaseGuiTextControl::Notification(TComponent* AComponent, TOperation AOperation)
{
  // Both pointers are tested without an else, and the base is told afterwards in every case, since
  // it may keep references of its own.
  if (AOperation == opRemove) {
    if (AComponent == FFont)
      FFont = nullptr;
    if (AComponent == FSpaceText)
      FSpaceText = nullptr;
  }
  TQVRBaseGuiControl::Notification(AComponent, AOperation);
}

void TQVRBaseGuiTextControl::SetCaption(const String& AValue)
{
  FCaption = AValue;
  // The last caption set decides which form is drawn; the other text stays stored but unused.
  FDrawWide = false;
}

void TQVRBaseGuiTextControl::SetWideCaption(const WideString& AValue)
{
  FWideCaption = AValue;
  FDrawWide = true;
}

// Height comes before width and AY before AX, so swapped arguments would compile unnoticed. A
// negative size stands for the logic size.
void TQVRBaseGuiTextControl::RenderText(TQVRRenderContextInfo& ARci, const TVector4f& AColor,
                                        const TQVRCharRenderEvent& ACallback, Integer AHeight, Integer AWidth,
                                        const String& AText, Integer AY, Integer AX)
{
  // The space text font wins when both are set. This method hands over only with a space text, and
  // RenderWideText hands back only without one, so the two cannot call each other forever.
  if (FSpaceText) {
    RenderWideText(ARci, AColor, ACallback, AHeight, AWidth, AnsiToWide(AText), AY, AX);
    return;
  }
  if (!FFont)
    return;
  const Integer W = AWidth < 0 ? LogicWidth() : AWidth, H = AHeight < 0 ? LogicHeight() : AHeight;
  TVector4f Color = AColor;
  Color.W *= EffectiveAlpha();
  // The bitmap font starts from the text's top, so the measured height is needed for the bottom
  // and middle cases. With H 100 and Th 20 the bottom start is -100 + 20 = -80 and the middle one
  // -40; negative means further down.
  const Integer Th = FFont->MeasureText(AText).Height;
  Integer Y;
  if (FTextVAlign == valTop)
    Y = AY + FTextOffsetY;
  else if (FTextVAlign == valBottom)
    Y = AY - FTextOffsetY - H + Th;
  else
    Y = AY + FTextOffsetY - (H - Th) / 2;
  Integer X, Alignment;
  if (FTextHAlign == halLeft) {
    X = AX + FTextOffsetX;
    // The alignment number tells the font how to place the text against X: 0 starts there, 1 ends
    // there, 2 is centred on it. X was chosen to match, at the left edge, right edge or middle.
    Alignment = 0;
  } else if (FTextHAlign == halRight) {
    X = AX - FTextOffsetX + W;
    Alignment = 1;
  } else {
    X = AX + FTextOffsetX + W / 2;
    Alignment = 2;
  }
  const TVector4f Start{Single(X), Single(Y), 0, 1};
  FFont->RenderString(ARci, AText, ACallback, &Start, Color, 0, Alignment);
}

void TQVRBaseGuiTextControl::RenderWideText(TQVRRenderContextInfo& ARci, const TVector4f& AColor,
                                            const TQVRCharRenderEvent& ACallback, Integer AHeight, Integer AWidth,
                                            const WideString& AText, Integer AY, Integer AX)
{
  if (!FSpaceText) {
    RenderText(ARci, AColor, ACallback, AHeight, AWidth, WideToAnsi(AText), AY, AX);
    return;
  }
  const Integer W = AWidth < 0 ? LogicWidth() : AWidth, H = AHeight < 0 ? LogicHeight() : AHeight;
  TVector4f Color = AColor;
  Color.W *= EffectiveAlpha();
  // This font aligns around the given point by itself, so no text height is measured: the point is
  // put at the top, bottom or middle of the box and the adjustment is set to match.
  TQVRTextAdjust* Adjust = FSpaceText->Adjust();
  Integer Y;
  if (FTextVAlign == valTop) {
    Y = AY + FTextOffsetY;
    Adjust->SetVert(vaTop);
  } else if (FTextVAlign == valBottom) {
    Y = AY - FTextOffsetY - H;
    Adjust->SetVert(vaBottom);
  } else {
    Y = AY + FTextOffsetY - H / 2;
    Adjust->SetVert(vaCenter);
  }
  Integer X;
  if (FTextHAlign == halLeft) {
    X = AX + FTextOffsetX;
    Adjust->SetHorz(haLeft);
  } else if (FTextHAlign == halRight) {
    X = AX - FTextOffsetX + W;
    Adjust->SetHorz(haRight);
  } else {
    X = AX + FTextOffsetX + W / 2;
    Adjust->SetHorz(haCenter);
  }
  // Colour and adjustment are stored in the font object, which other controls may share, so they
  // are set again before each text.
  FSpaceText->SetColor(Color);
  FSpaceText->RenderWideTextAt(ARci, AText, TVector4f{Single(X), Single(Y), 0, 1});
}

void TQVRBaseGuiTextControl::DrawCaption(TQVRRenderContextInfo& ARci)
{
  // Blink mode 1 does not hide the control; it swaps the text colour in the dark phase.
  const TVector4f& Color = BlinkDark(1) ? FTextBlinkColor : FTextColor;
  if (FDrawWide)
    RenderWideText(ARci, Color, nullptr, -1, -1, FWideCaption, 0, 0);
  else
    RenderText(ARci, Color, nullptr, -1, -1, FCaption, 0, 0);
}

void TQVRBaseGuiTextControl::DrawContent(TQVRRenderContextInfo& ARci)
{
  if (!HasFont())
    return;
  // A control without a logic size has no box to clip to, so its caption is drawn unclipped.
  if (LogicWidth() < 1 || LogicHeight() < 1) {
    DrawCaption(ARci);
    return;
  }
  const Integer X = GuiRound(Position()->X()), Y = GuiRound(Position()->Y());
  TRect Clip{X, Y, X + LogicWidth(), Y + LogicHeight()};
  // The control's box is first cut to the clip already in force, because PushGuiClipRect takes its
  // rectangle as given. If nothing remains, no text is drawn.
  if (GetGuiClipDepth() > 0 && !IntersectGuiRect(Clip, GuiGlobals.Clip, Clip))
    return;
  TQVRGuiClipSave Saved;
  PushGuiClipRect(Clip, ARci.Scene, Saved);
  DrawCaption(ARci);
  // Has to run with the same Saved that the push filled in, or the scissor test would stay on for
  // the rest of the scene.
  PopGuiClipRect(Saved, ARci.Scene);
}

void TQVRBaseGuiTextControl::ReadStreamParts(TStream& AStream)
{
  TQVRBaseGuiControl::ReadStreamParts(AStream);
  TQVRGuiStreamReader R(AStream);
  // Reading goes through SetCaption, so a control loaded from a stream draws its narrow caption,
  // even if a wide one was set before.
  SetCaption(R.ReadString("Caption"));
  FTextVAlign = R.ReadEnum(valParentBottomHeight, "TextVAlign");
  FTextHAlign = R.ReadEnum(halParentRightWidth, "TextHAlign");
  FTextOffsetX = R.ReadInt("TextOffsetX");
  FTextOffsetY = R.ReadInt("TextOffsetY");
  FTextColor = R.ReadColor("TextColor");
  FTextBlinkColor = R.ReadColor("TextBlinkColor");
}

void TQVRBaseGuiTextControl::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRBaseGuiControl::SaveToStream(AStream);
  // The stream form carries the narrow caption; the wide caption and FontName are not part of it.
  WriteGuiString(*AStream, FCaption);
  AStream->WriteByte(FTextVAlign);
  AStream->WriteByte(FTextHAlign);
  AStream->WriteInteger(FTextOffsetX);
  AStream->WriteInteger(FTextOffsetY);
  WriteGuiColor(*AStream, FTextColor);
  WriteGuiColor(*AStream, FTextBlinkColor);
}

void TQVRBaseGuiTextControl::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  TQVRBaseGuiControl::LoadFromStruct(ANode, AReset);
  if (AReset) {
    FTextVAlign = valTop;
    FTextHAlign = halLeft;
    FTextOffsetX = FTextOffsetY = 0;
    SetCaption(String());
    FTextColor = TVector4f{1, 1, 1, 1};
    FTextBlinkColor = TVector4f{0, 0, 0, 1};
  }
  GuiReadEnumKey(ANode, "TextHAlign", HAlignNames, FTextHAlign);
  GuiReadEnumKey(ANode, "TextVAlign", VAlignNames, FTextVAlign);
  FTextOffsetX = ANode->GetIntValue("TextOffsetX", FTextOffsetX);
  FTextOffsetY = ANode->GetIntValue("TextOffsetY", FTextOffsetY);
  // The setter is called just when the key is there, because it also switches drawing back to the
  // narrow caption.
  if (ANode->FindKey("Caption"))
    SetCaption(ANode->GetStringValue("Caption"));
  FTextColor = GuiReadColorKey(ANode, "TextColor", FTextColor, false);
  FTextBlinkColor = GuiReadColorKey(ANode, "TextBlinkColor", FTextBlinkColor, false);
  FFontName = ANode->GetStringValue("FontName", FFontName);
  EndUpdate();
}

void TQVRBaseGuiTextControl::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRBaseGuiControl::SaveToStruct(ANode);
  ANode->SetValue("TextVAlign", GuiEnumName(VAlignNames, FTextVAlign));
  ANode->SetValue("TextHAlign", GuiEnumName(HAlignNames, FTextHAlign));
  ANode->SetIntValue("TextOffsetX", FTextOffsetX);
  ANode->SetIntValue("TextOffsetY", FTextOffsetY);
  ANode->SetValue("Caption", FCaption);
  ANode->SetColorValue("TextColor", FTextColor);
  ANode->SetColorValue("TextBlinkColor", FTextBlinkColor);
  ANode->SetValue("FontName", FFontName);
}

// ---- TQVRImageGuiControl ----

const TMetaClass& TQVRImageGuiControl::StaticClass()
{
  static const TMetaClass M("TQVRImageGuiControl", &TQVRBaseGuiTextControl::StaticClass(),
                            FactoryOf<TQVRImageGuiControl>());
  return M;
}

TQVRImageGuiControl::TQVRImageGuiControl(TComponent* AOwner)
    : TQVRBaseGuiTextControl(AOwner), FMaterial(std::make_unique<TQVRMaterial>(this))
{
  FMaterial->SetRegUserEnabled(false);
  FMaterial->SetNotifyTexEnabled(false);
}

TQVRImageGuiControl::~TQVRImageGuiControl() = default;

void TQVRImageGuiControl::Assign(const TPersistent* ASource)
{
  TQVRBaseGuiTextControl::Assign(ASource);
  if (auto* S = dynamic_cast<const TQVRImageGuiControl*>(ASource)) {
    FTileOffsetX = S->FTileOffsetX;
    FTileOffsetY = S->FTileOffsetY;
    FTileScaleX = S->FTileScaleX;
    FTileScaleY = S->FTileScaleY;
    FMatOffsetX = S->FMatOffsetX;
    FMatOffsetY = S->FMatOffsetY;
    // The material is passed on by name and looked up by this control's own material, so each
    // control keeps its own FMaterial.
    SetLibMaterialName(S->GetMaterialName());
  }
}

void TQVRImageGuiControl::SetLibMaterial(TQVRLibMaterial* AValue) { FMaterial->SetLibMaterial(AValue); }
void TQVRImageGuiControl::SetLibMaterialName(const String& AName) { FMaterial->SetLibMaterialName(AName); }
TQVRLibMaterial* TQVRImageGuiControl::LibMaterial() const { return FMaterial->LibMaterial(); }
String TQVRImageGuiControl::GetMaterialName() const { return FMaterial->LibMaterialName(); }
void TQVRImageGuiControl::SetMaterialLibrary(TQVRMaterialLibrary* AValue) { FMaterial->SetMaterialLibrary(AValue); }
TQVRMaterialLibrary* TQVRImageGuiControl::GetMaterialLibrary() const { return FMaterial->MaterialLibrary(); }

// Starts or stops the fade. The first phase is the first allowed one in the order in, freeze, out;
// with no option set nothing starts. A fade already running is not restarted, and stopping raises
// no end handler.
void TQVRImageGuiControl::SetFadeEnabled(bool AOn)
{
  if (AOn == FFading)
    return;
  if (!AOn) {
    FFading = false;
    return;
  }
  if (FFadeOptions.Contains(foIn)) {
    FFadePhase = fpIn;
    // What FFadeProgress means depends on the phase: it rises from 0 to 1 fading in, falls from 1
    // to 0 fading out, and counts elapsed time from 0 while frozen.
    FFadeProgress = 0;
  } else if (FFadeOptions.Contains(foFreeze)) {
    FFadePhase = fpFreeze;
    FFadeProgress = 0;
  } else if (FFadeOptions.Contains(foOut)) {
    FFadePhase = fpOut;
    FFadeProgress = 1;
  } else {
    return;
  }
  FFading = true;
}

Single TQVRImageGuiControl::FadeFactor() const
{
  // During the freeze the progress is a time and no opacity, so the factor is 1 there. The clamp
  // catches the overshoot of a phase's last step.
  return FFading && FFadePhase != fpFreeze ? std::clamp<Single>(FFadeProgress, 0, 1) : 1;
}

void TQVRImageGuiControl::DoFadeInEnd()
{
  if (OnFadeInEnd)
    OnFadeInEnd(this);
}

void TQVRImageGuiControl::DoFadeOutEnd()
{
  if (OnFadeOutEnd)
    OnFadeOutEnd(this);
}

void TQVRImageGuiControl::DoFadeFreezeEnd()
{
  if (OnFadeFreezeEnd)
    OnFadeFreezeEnd(this);
}

void TQVRImageGuiControl::StopFade() { FFading = false; }

// Raises the end handler of the current phase and picks the next one: in, freeze, out, then round
// again, leaving out phases that are not among the options.
void TQVRImageGuiControl::EndFadePhase()
{
  switch (FFadePhase) {
  case fpIn:
    DoFadeInEnd();
    // The handler may have stopped the fade; going on would start the next phase against its wish.
    // The other phases make the same check.
    if (!FFading)
      return;
    if (FFadeOptions.Contains(foFreeze)) {
      FFadePhase = fpFreeze;
      FFadeProgress = 0;
    } else if (FFadeOptions.Contains(foOut)) {
      FFadePhase = fpOut;
      FFadeProgress = 1;
    } else {
      StopFade();
    }
    return;
  case fpFreeze:
    DoFadeFreezeEnd();
    if (!FFading)
      return;
    if (FFadeOptions.Contains(foOut)) {
      FFadePhase = fpOut;
      FFadeProgress = 1;
    } else {
      StopFade();
    }
    return;
  case fpOut:
    DoFadeOutEnd();
    // One round is counted per finished fade-out. A count of 2 becomes 1 and starts again, then 0
    // and stops. A count of zero or below is never reduced and repeats without end.
    if (FFading && FFadeCount > 0 && --FFadeCount == 0)
      StopFade();
    if (FFading) {
      if (FFadeOptions.Contains(foIn)) {
        FFadePhase = fpIn;
        FFadeProgress = 0;
      } else if (FFadeOptions.Contains(foFreeze)) {
        FFadePhase = fpFreeze;
        FFadeProgress = 0;
      } else {
        // With fade-out as the sole option there is no phase to go back to, so the fade stops
        // whatever count is left.
        StopFade();
      }
    }
    // The count returns to 1, so that the next fade runs one round unless a new count is set.
    if (!FFading)
      FFadeCount = 1;
    return;
  }
}

void TQVRImageGuiControl::StepFade(Double ADeltaTime)
{
  switch (FFadePhase) {
  case fpIn:
    // A time of zero ends the phase at this step and also keeps the division below from dividing
    // by zero. At a fade time of 0.5, a step of 0.1 adds 0.2, so the phase takes about five steps.
    if (FFadeTime <= 0)
      EndFadePhase();
    else if ((FFadeProgress += Single(ADeltaTime / FFadeTime)) >= 1)
      EndFadePhase();
    break;
  case fpOut:
    if (FFadeTime <= 0)
      EndFadePhase();
    else if ((FFadeProgress -= Single(ADeltaTime / FFadeTime)) <= 0)
      EndFadePhase();
    break;
  case fpFreeze:
    // The freeze adds the raw time and compares it with its own duration; it does not use a 0..1
    // fraction. At most one phase ends per call, and time left over is not passed on.
    if (FFadeFreezeTime <= 0)
      EndFadePhase();
    else if ((FFadeProgress += Single(ADeltaTime)) >= FFadeFreezeTime)
      EndFadePhase();
    break;
  }
}

void TQVRImageGuiControl::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseGui::Advance(ATimes);
  if (!FFading)
    return;
  StepFade(ATimes.DeltaTime);
  // Reached only if the fade was running when this call began, so the control asks to be freed
  // once, at the step that ended the fade. The request is deferred because the tree is still being
  // advanced.
  if (!FFading && FFadeAutoDestroy)
    RequestFreeAfterAdvance();
}

bool TQVRImageGuiControl::ImageBlended() const
{
  // A frozen fade counts as fully opaque, so it needs blending only when the inherited alpha is
  // below 1.
  return (FFading && FFadePhase != fpFreeze) || EffectiveAlpha() < 1;
}

TVector4f TQVRImageGuiControl::ImageColor() const
{
  const TQVRLibMaterial* L = LibMaterial();
  // The library material's colour is used when there is one, otherwise that of the control's own
  // material. Just the alpha is changed: 0.8 at an effective alpha of 0.5 and a fade factor of 0.5
  // becomes 0.2.
  const TQVRMaterial* M = L ? L->Material() : FMaterial.get();
  TVector4f C = M->FrontProperties()->Diffuse()->Color();
  C.W *= EffectiveAlpha() * FadeFactor();
  return C;
}

void TQVRImageGuiControl::DrawContent(TQVRRenderContextInfo& ARci)
{
  if (LibMaterial()) {
    // While an instanced ancestor collects, the picture is queued by material and drawn later by
    // DrawInstancedBatches; otherwise it is drawn at once.
    if (GuiInstancePool().Collecting())
      GuiInstancePool().AddControl(LibMaterial(), this);
    else
      RenderImage(ARci);
  }
  // The caption is drawn directly, without the clip to the control's own box that
  // TQVRBaseGuiTextControl::DrawContent applies. An empty caption skips the font work.
  if (HasFont() && (DrawsWideCaption() ? !WideCaption().empty() : !Caption().empty()))
    DrawCaption(ARci);
}

void TQVRImageGuiControl::RenderImage(TQVRRenderContextInfo& ARci)
{
  if (!LibMaterial())
    return;
  FMaterial->Apply(ARci);
  const bool Blended = ImageBlended();
  // Blending is set after the material is applied, so that its colour and states are the ones in
  // force for the quad.
  if (Blended)
    BeginGuiBlending(ARci, ImageColor());
  // The quad is in the local space set by SetupGuiFrame, where down is negative. Width 64, height
  // 32 and no offsets give corners from (0, 0) to (64, -32).
  const Single L = Single(FMatOffsetX), T = -Single(FMatOffsetY);
  const Single R = Single(Width() + FMatOffsetX), B = -Single(Height() + FMatOffsetY);
  const Single U = Single(FTileOffsetX), V = Single(FTileOffsetY);
  glBegin(GL_QUADS);
  glTexCoord2f(U, V);
  glVertex2f(L, T);
  // V falls as Y falls, so at scale 1 the picture spans V from 0 to -1, which under a repeating
  // texture is the whole picture once. A scale of 2 shows it twice.
  glTexCoord2f(U, V - FTileScaleY);
  glVertex2f(L, B);
  glTexCoord2f(U + FTileScaleX, V - FTileScaleY);
  glVertex2f(R, B);
  glTexCoord2f(U + FTileScaleX, V);
  glVertex2f(R, T);
  glEnd();
  FMaterial->Revert(ARci);
  if (Blended)
    EndGuiBlending(ARci);
}

// Opens the run for a whole queue: pixel projection, identity model matrix, material, blending,
// then glBegin. It leaves glBegin open, so until EndBatch no GL call may follow except those
// allowed between glBegin and glEnd.
void TQVRImageGuiControl::BeginBatch(TQVRRenderContextInfo& ARci)
{
  Integer W = 0, H = 0;
  DrawingViewport(ARci, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  FMaterial->Apply(ARci);
  // Blending is on for the whole batch whatever this control's alpha is, because others in the
  // queue may be translucent and the state cannot change before glEnd.
  BeginGuiBlending(ARci, ImageColor());
  glBegin(GL_QUADS);
}

// Adds one quad to the open run. The matrix cannot change between glBegin and glEnd, so position
// and scale are worked into each vertex here instead of by SetupGuiFrame.
void TQVRImageGuiControl::RenderBatch(TQVRRenderContextInfo& ARci)
{
  Integer W = 0, H = 0;
  DrawingViewport(ARci, W, H);
  const TVector4f C = ImageColor();
  // Each control sets its own colour; the colour-material mode from BeginGuiBlending carries it
  // into the lit material.
  glColor4f(C.X, C.Y, C.Z, C.W);
  const Single X = Position()->X(), Y = Single(H) - Position()->Y();
  const Single Sx = EffectiveScaleX(), Sy = EffectiveScaleY();
  const Single L = Single(FMatOffsetX), T = -Single(FMatOffsetY);
  const Single R = Single(Width() + FMatOffsetX), B = -Single(Height() + FMatOffsetY);
  const Single U = Single(FTileOffsetX), V = Single(FTileOffsetY);
  glTexCoord2f(U, V);
  // With X 10, scale 2 and width 64 the quad runs from 10 to 138. The result must match what
  // RenderImage draws for the same control, so the two have to change together.
  glVertex2f(X + L * Sx, Y + T * Sy);
  glTexCoord2f(U, V - FTileScaleY);
  glVertex2f(X + L * Sx, Y + B * Sy);
  glTexCoord2f(U + FTileScaleX, V - FTileScaleY);
  glVertex2f(X + R * Sx, Y + B * Sy);
  glTexCoord2f(U + FTileScaleX, V);
  glVertex2f(X + R * Sx, Y + T * Sy);
}

void TQVRImageGuiControl::EndBatch(TQVRRenderContextInfo& ARci)
{
  // The run is closed first, since changing states before glEnd is an error in OpenGL.
  glEnd();
  FMaterial->Revert(ARci);
  EndGuiBlending(ARci);
}

void TQVRImageGuiControl::RefreshTextures()
{
  // Prepares this control's textures and then passes the call down through the base, which visits
  // the GUI children.
  if (TQVRLibMaterial* L = LibMaterial())
    L->PrepareTextures();
  TQVRBaseGuiTextControl::RefreshTextures();
}

void TQVRImageGuiControl::ReadStreamParts(TStream& AStream)
{
  TQVRBaseGuiTextControl::ReadStreamParts(AStream);
  TQVRGuiStreamReader R(AStream);
  const Byte Options = R.ReadByte("FadeOptions");
  // The fade options are one byte in the stream, written by SaveToStream from the same set form.
  FFadeOptions = TQVRFadeOptions::FromBytes(std::span<const Byte>(&Options, 1));
  FFadeAutoDestroy = R.ReadBool("FadeAutoDestroy");
  FFadeTime = R.ReadFloat("FadeTime");
  FFadeFreezeTime = R.ReadFloat("FadeFreezeTime");
  FTileScaleX = R.ReadFloat("TileScaleX");
  FTileScaleY = R.ReadFloat("TileScaleY");
  FTileOffsetX = R.ReadInt("TileOffsetX");
  FTileOffsetY = R.ReadInt("TileOffsetY");
  FMatOffsetX = R.ReadInt("MatOffsetX");
  FMatOffsetY = R.ReadInt("MatOffsetY");
}

void TQVRImageGuiControl::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRBaseGuiTextControl::SaveToStream(AStream);
  // The order has to match ReadStreamParts line by line. The material's name is not part of the
  // stream form; SaveToStruct stores it.
  AStream->WriteByte(FFadeOptions.Bytes()[0]);
  AStream->WriteBoolean(FFadeAutoDestroy);
  AStream->WriteSingle(FFadeTime);
  AStream->WriteSingle(FFadeFreezeTime);
  AStream->WriteSingle(FTileScaleX);
  AStream->WriteSingle(FTileScaleY);
  AStream->WriteInteger(FTileOffsetX);
  AStream->WriteInteger(FTileOffsetY);
  AStream->WriteInteger(FMatOffsetX);
  AStream->WriteInteger(FMatOffsetY);
}

void TQVRImageGuiControl::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  TQVRBaseGuiTextControl::LoadFromStruct(ANode, AReset);
  if (AReset) {
    FFadeOptions = {};
    FFadeAutoDestroy = false;
    FFadeTime = FFadeFreezeTime = 0;
    FTileScaleX = FTileScaleY = 1;
    FTileOffsetX = FTileOffsetY = FMatOffsetX = FMatOffsetY = 0;
    // An empty name drops the material, so after a reset the control shows a picture only if the
    // node names one.
    SetLibMaterialName(String());
  }
  GuiReadSetKey(ANode, "FadeOptions", GuiFadeOptionNames, FFadeOptions);
  FFadeAutoDestroy = ANode->GetBoolValue("FadeAutoDestroy", FFadeAutoDestroy);
  FFadeTime = GuiReadFloatKey(ANode, "FadeTime", FFadeTime);
  FFadeFreezeTime = GuiReadFloatKey(ANode, "FadeFreezeTime", FFadeFreezeTime);
  FTileScaleX = GuiReadFloatKey(ANode, "TileScaleX", FTileScaleX);
  FTileScaleY = GuiReadFloatKey(ANode, "TileScaleY", FTileScaleY);
  FTileOffsetX = ANode->GetIntValue("TileOffsetX", FTileOffsetX);
  FTileOffsetY = ANode->GetIntValue("TileOffsetY", FTileOffsetY);
  FMatOffsetX = ANode->GetIntValue("MatOffsetX", FMatOffsetX);
  FMatOffsetY = ANode->GetIntValue("MatOffsetY", FMatOffsetY);
  // The name is looked up only when the key is there; without it the current material stays.
  if (ANode->FindKey("MaterialName"))
    SetLibMaterialName(ANode->GetStringValue("MaterialName"));
  EndUpdate();
}

void TQVRImageGuiControl::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRBaseGuiTextControl::SaveToStruct(ANode);
  GuiWriteSetKey(ANode, "FadeOptions", GuiFadeOptionNames, FFadeOptions);
  ANode->SetBoolValue("FadeAutoDestroy", FFadeAutoDestroy);
  ANode->SetFloatValue("FadeTime", FFadeTime);
  ANode->SetFloatValue("FadeFreezeTime", FFadeFreezeTime);
  ANode->SetFloatValue("TileScaleX", FTileScaleX);
  ANode->SetFloatValue("TileScaleY", FTileScaleY);
  ANode->SetIntValue("TileOffsetX", FTileOffsetX);
  ANode->SetIntValue("TileOffsetY", FTileOffsetY);
  ANode->SetIntValue("MatOffsetX", FMatOffsetX);
  ANode->SetIntValue("MatOffsetY", FMatOffsetY);
  ANode->SetValue("MaterialName", GetMaterialName());
}

// ---- TQVRDummyGuiControl ----

const TMetaClass& TQVRDummyGuiControl::StaticClass()
{
  static const TMetaClass M("TQVRDummyGuiControl", &TQVRBaseGuiControl::StaticClass(), FactoryOf<TQVRDummyGuiControl>());
  return M;
}

// ---- hit masks ----

bool TQVRGuiHitMask::Hit(Integer AX, Integer AY) const
{
  if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight)
    return false;
  // Cells lie row by row from the top, one byte each: in a mask 10 wide, the point (3, 2) is cell
  // 23. Points outside the mask were refused above, so the index stays in range.
  return FCells[size_t(AY) * size_t(FWidth) + size_t(AX)] != 0;
}

void TQVRGuiHitMask::LoadFromStream(TStream& AStream, const String& AName)
{
  // Why the header first: the size is refused before the picture is decoded.
  const Int64 Start = AStream.Position();
  Byte Header[26] = {};
  if (AStream.BytesLeft() < Int64(sizeof(Header)))
    throw EReadError(AName + ": not a bitmap (the header ends early)");
  AStream.ReadBuffer(Header, sizeof(Header));
  // Puts four bytes together with the lowest first, independent of the machine's byte order. The
  // shifts are done unsigned, so a high top byte does not overflow.
  const auto LE32 = [&](Integer AAt) {
    return Integer(Cardinal(Header[AAt]) | Cardinal(Header[AAt + 1]) << 8 | Cardinal(Header[AAt + 2]) << 16 |
                   Cardinal(Header[AAt + 3]) << 24);
  };
  // A bitmap height may be negative, which marks rows stored from the top down. The absolute value
  // is taken in 64 bits, where the lowest 32-bit number still has a positive counterpart.
  const Int64 W = LE32(18), H = std::abs(Int64(LE32(22)));
  // The width and height fields are 32 bits at these places only for info headers of 40 bytes or
  // more. Other pictures pass on to the decoder and meet the second size check after it.
  if (Header[0] == 'B' && Header[1] == 'M' && LE32(14) >= 40 && (W > cMaxHitMaskSide || H > cMaxHitMaskSide))
    throw EReadError(Format("%s: a hit mask of %d x %d, larger than %d x %d", AName, Integer(W), Integer(H),
                            cMaxHitMaskSide, cMaxHitMaskSide));
  // The decoder expects the whole picture, header included.
  AStream.SetPosition(Start);
  TBitmap Picture;
  try {
    Picture.LoadFromStream(&AStream);
  } catch (const EInvalidGraphic& E) {
    // The decoder does not know the file, so its errors are raised again with the name in front.
    throw EReadError(AName + ": " + E.Message());
  } catch (const EReadError& E) {
    throw EReadError(AName + ": " + E.Message());
  }
  // Repeats the limit on the decoded size, for pictures whose header was not judged above.
  if (Picture.Width() > cMaxHitMaskSide || Picture.Height() > cMaxHitMaskSide)
    throw EReadError(Format("%s: a hit mask larger than %d x %d", AName, cMaxHitMaskSide, cMaxHitMaskSide));
  std::vector<Byte> Cells(size_t(Picture.Width()) * size_t(Picture.Height()));
  const Integer Bpp = Picture.BytesPerPixel();
  for (Integer Y = 0; Y < Picture.Height(); ++Y) {
    const Byte* Row = Picture.ScanLine(Y);
    for (Integer X = 0; X < Picture.Width(); ++X) {
      const Byte* P = Row + size_t(X) * size_t(Bpp);
      // A cell counts as a hit if any of the pixel's first three bytes is not zero, so pure black
      // is the see-through colour: 0, 0, 1 hits and 0, 0, 0 does not.
      Cells[size_t(Y) * size_t(Picture.Width()) + size_t(X)] = (P[0] | P[1] | P[2]) != 0;
    }
  }
  // The members change only after everything has succeeded, so a failed load leaves the earlier
  // mask whole.
  FWidth = Picture.Width();
  FHeight = Picture.Height();
  FCells = std::move(Cells);
  FFileName = AName;
}

void TQVRGuiHitMask::LoadFromFile(const String& AFileName)
{
  // Writers are kept out while the picture is read.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw EReadError(AFileName + ": cannot be opened");
  LoadFromStream(*Stream, AFileName);
}

namespace {

// File names with their ASCII letters folded, to the masks.
std::map<String, std::unique_ptr<TQVRGuiHitMask>>& GuiHitMaskCache()
{
  static std::map<String, std::unique_ptr<TQVRGuiHitMask>> Cache;
  return Cache;
}

}  // namespace

// Gives the shared mask for a file, loading it at the first request. The cache owns the mask and
// callers must not delete it. An empty name, a missing file and a picture that fails to load all
// give nullptr.
TQVRGuiHitMask* GetGuiHitMask(const String& AFileName)
{
  if (AFileName.empty())
    return nullptr;
  auto& Cache = GuiHitMaskCache();
  // The folded name is the key, so "Mask.bmp" and "mask.BMP" share one mask; the file itself is
  // opened under the name as given.
  const String Key = LowerCase(AFileName);
  if (auto It = Cache.find(Key); It != Cache.end())
    return It->second.get();
  if (!FileStreamExists(AFileName))
    return nullptr;
  auto Mask = std::make_unique<TQVRGuiHitMask>();
  try {
    Mask->LoadFromFile(AFileName);
  } catch (const Exception& E) {
    DebugErrorLog("Hit mask " + AFileName + " not loaded: " + E.Message());
    // A failure is logged and not remembered, so the next request tries the file again.
    return nullptr;
  }
  return (Cache[Key] = std::move(Mask)).get();
}

// Destroys the masks that controls point to without owning. Call it when no control will use or
// ask about its mask any more.
void FreeGuiHitMasks() { GuiHitMaskCache().clear(); }

// ---- the instance pool ----

void TQVRInstancePoolCollection::BeginCollect()
{
  // The groups stay and only their queues are emptied, so the same materials need no new groups in
  // the next frame.
  for (auto& Item : FItems)
    Item->Controls().clear();
  FCollecting = true;
}

// Queues a control under its material. Groups are drawn in the order they were first made, so
// controls with different materials are painted by group and not strictly in child order;
// overlapping ones should not rely on the latter.
void TQVRInstancePoolCollection::AddControl(TQVRLibMaterial* AMaterial, TQVRImageGuiControl* AControl)
{
  // The search starts at the newest group. The material is compared by address, so two materials
  // with equal settings form two groups.
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
    if ((*It)->LibMaterial() == AMaterial) {
      (*It)->Controls().push_back(AControl);
      return;
    }
  FItems.push_back(std::make_unique<TQVRInstancePoolItem>(AMaterial));
  FItems.back()->Controls().push_back(AControl);
}

// Empties the queues but leaves the groups and the collecting flag alone; Clear() drops all of it.
void TQVRInstancePoolCollection::ClearGroups()
{
  for (auto& Item : FItems)
    Item->Controls().clear();
}

void TQVRInstancePoolCollection::Clear()
{
  FItems.clear();
  FCollecting = false;
}

TQVRInstancePoolCollection& GuiInstancePool()
{
  // Built at the first call and shared by every element, so one collection at a time can be under
  // way.
  static TQVRInstancePoolCollection Pool;
  return Pool;
}

// ---- the globals ----

TQVRBaseGuiControl* GetMouseGuiControl() { return GuiGlobals.MouseControl; }
TQVRBaseGuiControl* GetFocusedGuiControl() { return GuiGlobals.FocusedControl; }
TQVRBaseGuiControl* GetGuiRoot() { return GuiGlobals.Root; }
bool GuiDragging() { return GuiGlobals.Dragging; }

void SetGuiCursorSource(std::function<TPoint()> ASource) { GuiGlobals.CursorSource = std::move(ASource); }

// Without a cursor source the point of the last mouse event is given, which may be behind the real
// pointer.
TPoint GetGuiCursorPoint() { return GuiGlobals.CursorSource ? GuiGlobals.CursorSource() : GuiGlobals.LastMouse; }

// ---- clipping ----

bool IntersectGuiRect(const TRect& AA, const TRect& AB, TRect& AOut)
{
  // The result is built in a local first, so AOut may be the same object as AA or AB; the callers
  // here use that. Rectangles that merely touch do not overlap, and then AOut is left unchanged.
  const TRect R{std::max(AA.Left, AB.Left), std::max(AA.Top, AB.Top), std::min(AA.Right, AB.Right),
                std::min(AA.Bottom, AB.Bottom)};
  if (R.Left >= R.Right || R.Top >= R.Bottom)
    return false;
  AOut = R;
  return true;
}

// Makes ARect the clip and notes the previous one in ASaved. ARect is not cut to the outer clip
// here, so a nested caller does that with IntersectGuiRect first.
void PushGuiClipRect(const TRect& ARect, TQVRScene* AScene, TQVRGuiClipSave& ASaved)
{
  const TQVRSceneBuffer* B = GuiSceneBuffer(AScene);
  const Integer W = B ? B->GetViewportWidth() : 0, H = B ? B->GetViewportHeight() : 0;
  // The outermost push saves the scene's scissor state and starts from the whole viewport, so the
  // first ASaved holds a usable rectangle.
  if (GuiGlobals.ClipDepth == 0) {
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    GuiGlobals.Clip = TRect{0, 0, W, H};
  }
  ASaved.Rect = GuiGlobals.Clip;
  GuiGlobals.Clip = ARect;
  // OpenGL counts the scissor box from the bottom: for viewport height 600, a rectangle from 50 to
  // 150 starts at 450 and is 100 high. A negative size would be an OpenGL error, hence the limit
  // at 0.
  glScissor(ARect.Left, H - ARect.Bottom, std::max(ARect.Right - ARect.Left, 0), std::max(ARect.Bottom - ARect.Top, 0));
  ++GuiGlobals.ClipDepth;
}

// Takes back the latest push, so pops must come in reverse order and each with the ASaved of its
// own push. A pop without a push does nothing.
void PopGuiClipRect(const TQVRGuiClipSave& ASaved, TQVRScene* AScene)
{
  if (GuiGlobals.ClipDepth == 0)
    return;
  --GuiGlobals.ClipDepth;
  GuiGlobals.Clip = ASaved.Rect;
  if (GuiGlobals.ClipDepth == 0) {
    // The last pop restores the scissor state from before the first push, so the box need not be
    // set again.
    glPopAttrib();
    return;
  }
  const TQVRSceneBuffer* B = GuiSceneBuffer(AScene);
  const Integer H = B ? B->GetViewportHeight() : 0;
  const TRect& R = ASaved.Rect;
  glScissor(R.Left, H - R.Bottom, std::max(R.Right - R.Left, 0), std::max(R.Bottom - R.Top, 0));
}

void GetGuiClipRect(TRect& ARect) { ARect = GuiGlobals.Clip; }
Integer GetGuiClipDepth() { return GuiGlobals.ClipDepth; }

// ---- blending ----

void BeginGuiBlending(TQVRRenderContextInfo& ARci, const TVector4f& AColor)
{
  // Goes through the state cache for the switches, so that the cache's view stays right. Each call
  // must be matched by EndGuiBlending, outside a glBegin/glEnd pair.
  ARci.GLStates->EnableState(glsBlend);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ARci.GLStates->EnableState(glsAlphaTest);
  ARci.GLStates->EnableState(glsColorMaterial);
  // Makes the material follow the current colour, so the alpha of a later glColor4f takes effect
  // even with lighting on.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glColor4f(AColor.X, AColor.Y, AColor.Z, AColor.W);
}

void EndGuiBlending(TQVRRenderContextInfo& ARci)
{
  ARci.GLStates->DisableState(glsColorMaterial);
  ARci.GLStates->DisableState(glsBlend);
  ARci.GLStates->DisableState(glsAlphaTest);
  // The colour calls have overwritten the tracked material values, so the default material is put
  // back for what is drawn next.
  ARci.GLStates->RestoreDefaultMaterial();
}

// ---- list-box picture cells ----

void DrawGuiMaterialQuad(const TQVRImageGuiControl* AControl, TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial,
                         Single AHeight, Single AWidth, Single ATop, Single ALeft)
{
  // A cell without a material draws nothing, and no state is touched.
  if (!AMaterial)
    return;
  AMaterial->Apply(ARci);
  const bool Blended =
      AControl && ((AControl->Fading() && AControl->FadePhase() != fpFreeze) || AControl->EffectiveAlpha() < 1);
  if (Blended) {
    TVector4f C = AMaterial->Material()->FrontProperties()->Diffuse()->Color();
    // The cell has its own material but fades together with the control it belongs to.
    C.W *= AControl->EffectiveAlpha() * AControl->FadeFactor();
    BeginGuiBlending(ARci, C);
  }
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  // ATop is in the caller's upward-growing space, so the cell reaches down to ATop - AHeight. The
  // texture runs from 0 to -1 downwards, the same direction as in RenderImage.
  glVertex2f(ALeft, ATop);
  glTexCoord2f(0, -1);
  glVertex2f(ALeft, ATop - AHeight);
  glTexCoord2f(1, -1);
  glVertex2f(ALeft + AWidth, ATop - AHeight);
  glTexCoord2f(1, 0);
  glVertex2f(ALeft + AWidth, ATop);
  glEnd();
  AMaterial->Revert(ARci);
  if (Blended)
    EndGuiBlending(ARci);
}
