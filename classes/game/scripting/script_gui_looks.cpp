// script_gui_looks.cpp - the Gui unit's looks: captions (8-bit and wide, through the text slots),
// fonts and text measuring, text alignment and colours, blend and fades, materials, button looks
// and styles, the events a control accepts, framed backgrounds and the GUI material library's
// textures.
#include <cmath>

#include "game/gui/bitmap_font.h"
#include "game/gui/font_collection.h"
#include "game/gui/space_text.h"
#include "game/gui/wide_font_collection.h"
#include "game/materials/material_interface.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/registers.h"
#include "game/scripting/script_gui.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

// A font by name: the root's bitmap font of that name, else the 3D text font of the resource's
// wide font of that ID; both nil when none.
struct TGuiLooksFont
{
  // GuiLooksFindFont fills at most one of the two pointers, and the callers test this one first.
  TQVRCustomBitmapFont* Bitmap = nullptr;
  TQVRSpaceText* Space = nullptr;
};

TGuiLooksFont GuiLooksFindFont(const String& AName)
{
  TGuiLooksFont F;
  const TXBaseControl* Root = XGuiRoot();
  // A bitmap font item whose Font() is nil does not end the search: F.Bitmap stays nil and the
  // wide fonts are tried under the same name.
  if (Root && Root->FontCollection())
    if (const TXFontItem* Item = Root->FontCollection()->FindByName(AName))
      F.Bitmap = Item->Font();
  if (F.Bitmap)
    return F;
  const TXProject* P = GetDMScript()->Project();
  TXWideFontCollection* Wide = P && P->Resource() ? P->Resource()->WideFontCollection() : nullptr;
  if (TXWideFontItem* Item = Wide ? Wide->FindByID(AName) : nullptr)
    F.Space = Item->GetFont();
  return F;
}

// Halves round away from zero: 12.5 becomes 13 and -12.5 becomes -13.
Integer GuiLooksRound(Single AValue) { return Integer(std::lround(AValue)); }

// The size of a text in a 3D font (measured, rounded) or a bitmap font; 0 x 0 without either.
TQVRTextSize GuiLooksMeasure(TQVRSpaceText* ASpace, TQVRCustomBitmapFont* ABitmap, const String* AText,
                             const WideString* AWide)
{
  // Exactly one of AText and AWide must be non-nil, because the other is dereferenced or passed on
  // when the first is missing. If both fonts are given, the 3D font decides.
  if (ASpace) {
    const TQVRSpaceTextSize S = AText ? ASpace->MeasureText(AText) : ASpace->MeasureWideText(AWide);
    return {GuiLooksRound(S.Width), GuiLooksRound(S.Height)};
  }
  // A bitmap font measures 8-bit text only, so wide text is converted first and the size is that
  // of the converted characters.
  if (ABitmap)
    return ABitmap->MeasureText(AText ? *AText : WideToAnsi(*AWide));
  return {};
}

// The text rectangle of an element's own font; False and 0 x 0 without a text control.
bool GuiLooksElementRect(Integer AIndex, const String* AText, const WideString* AWide, TDSVar<Integer>& AWidth,
                         TDSVar<Integer>& AHeight)
{
  // Both sizes are written in every case, so the script never reads stale numbers. The result
  // tells the cases apart: a text control with no font gives True with 0 x 0, a missing control
  // False with 0 x 0.
  TQVRBaseGuiTextControl* T = XGuiText(AIndex);
  const TQVRTextSize S = T ? GuiLooksMeasure(T->SpaceText(), T->Font(), AText, AWide) : TQVRTextSize{};
  AWidth.Set(S.Width);
  AHeight.Set(S.Height);
  return T != nullptr;
}

void GuiLooksFontRect(const String& AFontName, const String* AText, const WideString* AWide, TDSVar<Integer>& AWidth,
                      TDSVar<Integer>& AHeight)
{
  const TGuiLooksFont F = GuiLooksFindFont(AFontName);
  // The bitmap font first: only one of the two is found.
  const TQVRTextSize S = GuiLooksMeasure(F.Space, F.Bitmap, AText, AWide);
  AWidth.Set(S.Width);
  AHeight.Set(S.Height);
}

TVector4f GuiLooksColor(Single AR, Single AG, Single AB, Single AA) { return TVector4f{AR, AG, AB, AA}; }

// The look of a button by name (ASCII case folded); nil when no look has the name.
TXButtonVisibleProperties* GuiLooksLook(TXButton& AButton, const String& AName)
{
  // The table is built on each call because its pointers belong to this one button. An entry may
  // itself be nil, and then a known name gives nil just as an unknown one does.
  const std::pair<const char*, TXButtonVisibleProperties*> Looks[] = {
      {"DownProperty", AButton.DownProperty()},       {"CheckOnProperty", AButton.CheckOnProperty()},
      {"UpProperty", AButton.UpProperty()},           {"DisableProperty", AButton.DisableProperty()},
      {"HoverProperty", AButton.HoverProperty()},
  };
  for (const auto& [Name, Look] : Looks)
    if (SameText(AName, Name))
      return Look;
  return nullptr;
}

// The GUI material library: the one of the resource's button collection.
TXMaterialLibraryInterface* GuiLooksLibrary()
{
  const TXProject* P = GetDMScript()->Project();
  const TXButtonCollection* Buttons = P && P->Resource() ? P->Resource()->ButtonCollection() : nullptr;
  return Buttons ? Buttons->MaterialLibraryInterface() : nullptr;
}

// Runs AWork with a render context current: the current one, else the context of the first buffer
// of the root's scene, entered for the call. False (nothing run) when there is none.
template <typename TWork>
bool GuiLooksInContext(TWork AWork)
{
  // A context that is already current is used as it is, without Enter or Leave, so a call made in
  // the middle of rendering does not take the context away from the renderer.
  if (GetCurrentRenderContext()) {
    AWork();
    return true;
  }
  const TXBaseControl* Root = XGuiRoot();
  const TQVRScene* Scene = Root ? Root->Scene() : nullptr;
  // The empty test has to come before front(), which is undefined on an empty container.
  TQVRContext* Context = Scene && !Scene->Buffers().empty() ? Scene->Buffers().front()->RenderingContext() : nullptr;
  if (!Context || !Context->IsValid())
    return false;
  Context->Enter();
  // Leave has to match Enter even when the work throws. Otherwise the context would stay current,
  // and the next call would take the first branch and never leave it.
  try {
    AWork();
  } catch (...) {
    Context->Leave();
    throw;
  }
  Context->Leave();
  return true;
}

// The width (or height) of a material's texture image times its texture scale, rounded; 0 when
// the library has no such material or its texture cannot be made.
Integer GuiLooksTextureSide(const String& AName, bool AHeight)
{
  TXMaterialLibraryInterface* Library = GuiLooksLibrary();
  TQVRLibMaterial* M = Library ? Library->FindMaterial(AName) : nullptr;
  TQVRTexture* T = M ? M->Material()->GetEffectiveTexture() : nullptr;
  if (!T)
    return 0;
  // Making the handle needs a current context, and it comes before the sizes are read because the
  // fallback below relies on the uploaded size. If no context can be entered, the answer is 0.
  if (!T->IsHandleAllocated() && !GuiLooksInContext([T] { T->GetHandle(); }))
    return 0;
  Integer Side = AHeight ? T->Image()->GetHeight() : T->Image()->GetWidth();
  // An image that reports no size of its own is replaced by the size the texture was uploaded
  // with.
  if (Side <= 0)
    Side = AHeight ? T->UploadedHeight() : T->UploadedWidth();
  // With an image 256 wide and a texture scale X of 0.5 the width comes out as 128. The scale
  // belongs to the library material, not to the texture, so two materials can give different sides
  // for the same image.
  const Single Scale = AHeight ? M->TextureScale()->Y() : M->TextureScale()->X();
  return GuiLooksRound(Single(Side) * Scale);
}

} // namespace

// ---- text and fonts

void ScrSetGUIElementWideText(Integer AIndex, Integer AFromWideArg)
{
  // Wide text does not travel as an argument: the script fills a text slot first and passes only
  // the slot's number.
  if (TQVRBaseGuiTextControl* T = XGuiText(AIndex))
    T->SetWideCaption(XTextSlot(AFromWideArg));
}

void ScrGetGUIElementWideText(Integer AIndex, Integer AToWideArg)
{
  const TQVRBaseGuiTextControl* T = XGuiText(AIndex);
  // The slot is written even without a text control, which clears it, so the script does not take
  // an earlier text for the answer.
  XTextSlot(AToWideArg) = T ? T->WideCaption() : WideString();
}

void ScrSetGUIElementFont(Integer AIndex, const String& AFont)
{
  TQVRBaseGuiTextControl* T = XGuiText(AIndex);
  if (!T)
    return;
  const TGuiLooksFont F = GuiLooksFindFont(AFont);
  if (F.Bitmap) {
    T->SetFont(F.Bitmap);
  } else {
    // The bitmap font is cleared before the 3D font is set, so the control does not keep its
    // former bitmap font beside the new one. An unknown name leaves F.Space nil, which clears
    // both.
    T->SetFont(nullptr);
    T->SetSpaceText(F.Space);
  }
  // The name is stored even when no font was found under it.
  T->SetFontName(AFont);
}

void ScrSetGUIElementTextAlign(Integer AIndex, const String& AHAlign, const String& AVAlign, Integer AXOffset,
                               Integer AYOffset)
{
  if (TQVRBaseGuiTextControl* T = XGuiText(AIndex)) {
    // An unknown alignment name is not an error: it falls back to left here and to top on the next
    // line. All four values are set together, so a script cannot change one and keep the rest.
    T->SetTextHAlign(Byte(EnumIndexOfNameFromLast(HAlignNames, AHAlign, halLeft)));
    T->SetTextVAlign(Byte(EnumIndexOfNameFromLast(VAlignNames, AVAlign, valTop)));
    T->SetTextOffsetX(AXOffset);
    T->SetTextOffsetY(AYOffset);
  }
}

void ScrSetGUIElementColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA)
{
  if (TQVRBaseGuiTextControl* T = XGuiText(AIndex))
    T->SetTextColor(GuiLooksColor(AR, AG, AB, AA));
}

void ScrSetGUIElementBlinkColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA)
{
  if (TQVRBaseGuiTextControl* T = XGuiText(AIndex))
    T->SetTextBlinkColor(GuiLooksColor(AR, AG, AB, AA));
}

bool ScrGetGUIElementTextRect(Integer AIndex, const String& AText, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight)
{
  return GuiLooksElementRect(AIndex, &AText, nullptr, AWidth, AHeight);
}

bool ScrGetGUIElementWideTextRect(Integer AIndex, Integer AArg, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight)
{
  // A copy of the slot is measured, so its address stays good for the call whatever happens to the
  // slot meanwhile.
  const WideString Text = XTextSlot(AArg);
  return GuiLooksElementRect(AIndex, nullptr, &Text, AWidth, AHeight);
}

void ScrGetGUIElementFontTextRect(const String& AFontName, const String& AText, TDSVar<Integer> AWidth,
                                  TDSVar<Integer> AHeight)
{
  GuiLooksFontRect(AFontName, &AText, nullptr, AWidth, AHeight);
}

void ScrGetGUIElementFontWideTextRect(const String& AFontName, Integer AArg, TDSVar<Integer> AWidth,
                                      TDSVar<Integer> AHeight)
{
  const WideString Text = XTextSlot(AArg);
  GuiLooksFontRect(AFontName, nullptr, &Text, AWidth, AHeight);
}

Integer ScrGetGUIElementFontHeight(const String& AFontName)
{
  const TGuiLooksFont F = GuiLooksFindFont(AFontName);
  // A bitmap font has a fixed character height, so no text is needed; the 3D font below has to be
  // measured.
  if (F.Bitmap)
    return F.Bitmap->CharHeight();
  if (F.Space) {
    // The sample has a capital and a letter with a descender, so the measured height covers both
    // the space above and below the baseline.
    const String Line = "Ag";
    return GuiLooksMeasure(F.Space, nullptr, &Line, nullptr).Height;
  }
  return 0;
}

String ScrGetGUIWrappedTextByFont(const String& AFontName, const String& AText, Integer AWidth)
{
  // With nothing to wrap or no usable width the text comes back unchanged, as it does at the end
  // when the name finds no font.
  if (AText.empty() || AWidth <= 0)
    return AText;
  const TGuiLooksFont F = GuiLooksFindFont(AFontName);
  if (F.Bitmap)
    return F.Bitmap->WrapText(AText, AWidth);
  if (F.Space)
    return F.Space->WrapText(AText, '\r', Single(AWidth));
  return AText;
}

void ScrGetGUIWrappedWideTextByFont(const String& AFontName, Integer AArg, Integer AWidth)
{
  // The slot is taken by reference because it is both input and output: the wrapped text replaces
  // the text in it. On an early return or an unknown font it keeps its content.
  WideString& Slot = XTextSlot(AArg);
  if (AWidth <= 0 || Slot.empty())
    return;
  const TGuiLooksFont F = GuiLooksFindFont(AFontName);
  // The bitmap font wraps 8-bit text only, so the text goes to 8-bit and back, and the slot then
  // holds what survives that conversion. The 3D font wraps the wide text directly.
  if (F.Bitmap)
    Slot = AnsiToWide(F.Bitmap->WrapText(WideToAnsi(Slot), AWidth));
  else if (F.Space)
    Slot = F.Space->WrapWideText(Slot, u'\r', Single(AWidth));
}

// ---- blend and fade

void ScrSetGUIElementFadingTimes(Integer AIndex, Single AFadeTime, Single AFreezeTime)
{
  if (TQVRImageGuiControl* I = XGuiImage(AIndex)) {
    // A negative time means "leave as it is", so (0.5, -1) changes the fade time alone. Zero is a
    // real value and is set.
    if (AFadeTime >= 0)
      I->SetFadeTime(AFadeTime);
    if (AFreezeTime >= 0)
      I->SetFadeFreezeTime(AFreezeTime);
  }
}

// ---- materials

void ScrSetGUIElementMaterialOffset(Integer AIndex, Integer AOffsX, Integer AOffsY)
{
  if (TQVRImageGuiControl* I = XGuiImage(AIndex)) {
    I->SetMatOffsetX(AOffsX);
    I->SetMatOffsetY(AOffsY);
  }
}

void ScrSetGUIElementTileScales(Integer AIndex, Single AX, Single AY)
{
  if (TQVRImageGuiControl* I = XGuiImage(AIndex)) {
    I->SetTileScaleX(AX);
    I->SetTileScaleY(AY);
  }
}

void ScrGetGUIElementTileScales(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY)
{
  // Without an image control the script's variables are left untouched.
  if (const TQVRImageGuiControl* I = XGuiImage(AIndex)) {
    AX.Set(I->TileScaleX());
    AY.Set(I->TileScaleY());
  }
}

void ScrSetGUIElementStateMaterial(Integer AIndex, const String& ANormalMat, const String& AHoverMat)
{
  // Only edit controls take this pair of materials; buttons get theirs look by look through
  // ScrSetGUIElementVisibleProperties.
  if (TXEditControl* E = XGuiEdit(AIndex)) {
    E->SetNormalMaterial(ANormalMat);
    E->SetHoverMaterial(AHoverMat);
  }
}

// ---- buttons

void ScrSetGUIElementEnabled(Integer AIndex, bool AValue)
{
  TXButton* B = XGuiButton(AIndex);
  // The button is changed only while a project is there. The getter below has the same condition,
  // so without a project it reads False whatever the button holds.
  if (B && GetDMScript()->Project())
    B->SetEnabled(AValue);
}

bool ScrGetGUIElementEnabled(Integer AIndex)
{
  const TXButton* B = XGuiButton(AIndex);
  return B && GetDMScript()->Project() && B->Enable();
}

void ScrSetGUIElementCurrentProperty(Integer AIndex, const String& ASProp)
{
  TXButton* B = XGuiButton(AIndex);
  if (!B)
    return;
  // Scripts select the down, check-on and up looks by name; the hover look is the mouse's alone,
  // and every other name (the hover look's among them) disables the button.
  TXButtonVisibleProperties* Look = SameText(ASProp, "HoverProperty") ? nullptr : GuiLooksLook(*B, ASProp);
  B->SetCurrentProperty(Look ? Look : B->DisableProperty());
}

void ScrSetGUIElementVisibleProperties(Integer AIndex, const String& AVisProp, const String& AMatName, Integer AXOffset,
                                       Integer AYOffset, Integer ATextXOffset, Integer ATextYOffset, Integer ACursorInd,
                                       Single ATextColorR, Single ATextColorG, Single ATextColorB, Single ATextColorA)
{
  TXButton* B = XGuiButton(AIndex);
  if (!B)
    return;
  // Unlike ScrSetGUIElementCurrentProperty, the hover look can be named here. An unknown name
  // writes to the disabled look, so a misspelt name changes how the disabled button appears.
  TXButtonVisibleProperties* Look = GuiLooksLook(*B, AVisProp);
  if (!Look)
    Look = B->DisableProperty();
  // The disabled look may be nil as well, so the fallback needs its own check.
  if (!Look)
    return;
  // The values go into the look's record only; which look the button currently shows is not
  // changed.
  Look->SetTextureName(AMatName);
  Look->SetXOffset(AXOffset);
  Look->SetYOffset(AYOffset);
  Look->SetTextXOffset(ATextXOffset);
  Look->SetTextYOffset(ATextYOffset);
  Look->SetCursorIndex(ACursorInd);
  Look->SetTextColor(GuiLooksColor(ATextColorR, ATextColorG, ATextColorB, ATextColorA));
}

// ---- accepted events

namespace {

// Changes the caller's set in place; the control sees nothing until the set is handed back through
// SetEvents.
void GuiLooksSetEvent(TQVRGuiControlEvents& AEvents, TQVRGuiControlEvent AEvent, bool AOn)
{
  if (AOn)
    AEvents.Include(AEvent);
  else
    AEvents.Exclude(AEvent);
}

} // namespace

void ScrSetGUIAllowEvents(Integer AIndex, bool AMouse, bool AKeyboard, bool AFocus)
{
  if (TQVRBaseGuiControl* C = XGuiControl(AIndex)) {
    // The control's present set is copied, three members are changed and the whole is stored once.
    // Starting from an empty set would drop the others, such as ceDrag, which ScrSetGUIAllowDrag
    // controls.
    TQVRGuiControlEvents E = C->Events();
    GuiLooksSetEvent(E, ceMouse, AMouse);
    GuiLooksSetEvent(E, ceKeyPress, AKeyboard);
    GuiLooksSetEvent(E, ceFocuseAble, AFocus);
    C->SetEvents(E);
  }
}

void ScrSetGUIAllowDrag(Integer AIndex, bool ADrag)
{
  if (TQVRBaseGuiControl* C = XGuiControl(AIndex)) {
    TQVRGuiControlEvents E = C->Events();
    GuiLooksSetEvent(E, ceDrag, ADrag);
    C->SetEvents(E);
  }
}

void ScrGetGUIAllowEvents(Integer AIndex, TDSVar<bool> AMouse, TDSVar<bool> AKeyboard, TDSVar<bool> AFocus)
{
  const TQVRBaseGuiControl* C = XGuiControl(AIndex);
  // A missing control is read as an empty set, so all three variables become False instead of
  // keeping their old values.
  const TQVRGuiControlEvents E = C ? C->Events() : TQVRGuiControlEvents();
  AMouse.Set(E.Contains(ceMouse));
  AKeyboard.Set(E.Contains(ceKeyPress));
  AFocus.Set(E.Contains(ceFocuseAble));
}

void ScrSetGUIAllowMouseButtons(Integer AIndex, bool ABtnLeft, bool ABtnRight, bool ABtnMiddle)
{
  if (TQVRBaseGuiControl* C = XGuiControl(AIndex)) {
    // The set starts empty and replaces the control's old one, so a button passed as False is
    // switched off, and three times False leaves none.
    TQVRMouseButtons B;
    if (ABtnLeft)
      B.Include(mbLeft);
    if (ABtnRight)
      B.Include(mbRight);
    if (ABtnMiddle)
      B.Include(mbMiddle);
    C->SetMouseButtons(B);
  }
}

// ---- framed backgrounds

void ScrSetGUIElementBackgroundMaterial(Integer AIndex, Integer ASide, const String& AMatName)
{
  // Side codes -4 .. 4: the corners LB, RB, RT, LT, the tile, then the sides left, top, right, bottom.
  static constexpr TXGuiBackgroundPart Parts[9] = {bpCornerLB, bpCornerRB, bpCornerRT, bpCornerLT, bpTile,
                                                   bpSideLeft, bpSideTop,  bpSideRight, bpSideBottom};
  TXGuiBackground* B = XGuiBackground(AIndex);
  // The range test guards the array index. Adding 4 maps -4 to entry 0 (corner LB), 0 to entry 4
  // (the tile) and 4 to entry 8 (the bottom side); any other code is ignored.
  if (B && ASide >= -4 && ASide <= 4)
    B->SetPartName(Parts[ASide + 4], AMatName);
}

void ScrSetGUIElementBackgroundTextureOffset(Integer AIndex, Single ALeft, Single ARight, Single ATop, Single ABottom,
                                             Single ATileX, Single ATileY)
{
  if (TXGuiBackground* B = XGuiBackground(AIndex))
    B->SetTextureOffsets({ALeft, ARight, ATop, ABottom, ATileX, ATileY});
}

void ScrGetGUIElementBackgroundTextureOffset(Integer AIndex, TDSVar<Single> ALeft, TDSVar<Single> ARight,
                                             TDSVar<Single> ATop, TDSVar<Single> ABottom, TDSVar<Single> ATileX,
                                             TDSVar<Single> ATileY)
{
  const TXGuiBackground* B = XGuiBackground(AIndex);
  // Without a background none of the six variables is written.
  if (!B)
    return;
  const std::array<Single, 6>& O = B->TextureOffsets();
  ALeft.Set(O[0]);
  ARight.Set(O[1]);
  ATop.Set(O[2]);
  ABottom.Set(O[3]);
  ATileX.Set(O[4]);
  ATileY.Set(O[5]);
}

// ---- the GUI's textures

void ScrGUIPrepareLoad()
{
  TXBaseControl* Root = XGuiRoot();
  // Refreshes only when a render context is already current. Unlike the functions below it does
  // not enter one, so a call outside rendering does nothing.
  if (Root && GetCurrentRenderContext())
    Root->RefreshTextures();
}

void ScrGUILoadTextures()
{
  // The result of GuiLooksInContext is dropped, so without a usable context nothing is loaded and
  // the script is not told.
  if (TXMaterialLibraryInterface* L = GuiLooksLibrary())
    GuiLooksInContext([L] { L->LoadTextures(); });
}

void ScrGUIUnloadTextures()
{
  if (TXMaterialLibraryInterface* L = GuiLooksLibrary())
    GuiLooksInContext([L] { L->UnloadTextures(); });
}

void ScrGUIReloadTextures()
{
  TXMaterialLibraryInterface* L = GuiLooksLibrary();
  // Only the GL handles are freed and the materials stay in the library. GuiLooksTextureSide shows
  // the way back: a texture without a handle gets one when GetHandle is next called.
  if (TQVRMaterialLibrary* M = L ? L->MaterialLibrary() : nullptr)
    GuiLooksInContext([M] { M->FreeGLHandles(); });
}

// Asking for a size can create the texture as a side effect, because the side is read only once
// the texture has a handle.
Integer ScrGetGUITextureWidth(const String& ALibMaterialName) { return GuiLooksTextureSide(ALibMaterialName, false); }
Integer ScrGetGUITextureHeight(const String& ALibMaterialName) { return GuiLooksTextureSide(ALibMaterialName, true); }
