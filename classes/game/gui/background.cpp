// background.cpp - the framed background and the layout of its nine parts.
#include "game/gui/background.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"

// Draws a GUI control's background as a tiled centre framed by four sides and four corners, each
// part with its own material. A draw first collects the texture sizes of the parts, then a free
// function that makes no GL calls turns them, the control size and the two offsets into textured
// rectangles, which are drawn in list order. The nine part indices tie the materials, the texture
// sizes and the key names below together, so their orders must agree. Loading and saving run the
// base control's step first and then handle the offsets; the part names go only through the parser
// struct.
const char* const GuiBackgroundPartKeys[9] = {"MatSideLeft", "MatSideRight", "MatSideTop",  "MatSideBottom", "MatCornerLT",
                                              "MatCornerRT", "MatCornerLB",  "MatCornerRB", "MatTile"};

namespace {

// Uniform in [0, 1), from the GUI's own sequence: a panel the game opens (its pause menu) leaves the
// game's random numbers as they were. Main thread only.
Single GuiBackgroundRandom()
{
  // The fixed seed gives the same sequence in every run. The upper bound is the largest Single
  // below 1, so a draw rounded up to the bound still stays under 1.
  static std::minstd_rand Engine{48271u};
  return std::uniform_real_distribution<Single>(0.0f, std::nextafter(1.0f, 0.0f))(Engine);
}

// Indices into the six texture offsets. A side is shifted only along its length and the tile in
// both directions; corners always start at 0.
enum TBackgroundOffset { boLeftV, boRightV, boTopU, boBottomU, boTileU, boTileV };

}  // namespace

std::vector<TXGuiBackgroundQuad> GuiBackgroundQuads(Integer AWidth, Integer AHeight, Integer ASideOffset,
                                                    Integer ACornerOffset, const TXGuiBackgroundTextures& ATextures,
                                                    const std::array<Single, 6>& AOffsets)
{
  std::vector<TXGuiBackgroundQuad> Quads;
  if (AWidth == 0 || AHeight == 0)
    return Quads;
  const Integer W = AWidth, H = AHeight, S = ASideOffset, C = ACornerOffset;
  // A part without a texture is 1 pixel thick.
  const auto Tw = [&](TXGuiBackgroundPart P) { return ATextures.Width[P] > 0 ? ATextures.Width[P] : 1; };
  const auto Th = [&](TXGuiBackgroundPart P) { return ATextures.Height[P] > 0 ? ATextures.Height[P] : 1; };
  // Appends one part unless its rectangle is empty. V falls as the rectangle goes down: a 200 x
  // 100 tile with a 64 x 50 texture runs from U to U + 3.125 and from V to V - 2.
  const auto Add = [&](TXGuiBackgroundPart P, const TRect& R, Single U, Single V) {
    const Integer Rw = R.Right - R.Left, Rh = R.Bottom - R.Top;
    if (Rw <= 0 || Rh <= 0)
      return;
    // The texture repeats once every w x h pixels; without one it spans the rectangle once.
    const Single Tex_w = Single(ATextures.Width[P] > 0 ? ATextures.Width[P] : std::max(Rw, 1));
    const Single Tex_h = Single(ATextures.Height[P] > 0 ? ATextures.Height[P] : std::max(Rh, 1));
    Quads.push_back({P, R, U, V, U + Single(Rw) / Tex_w, V - Single(Rh) / Tex_h});
  };
  // The tile comes first because list order is drawing order: the sides and then the corners lie
  // over it.
  Add(bpTile, {0, 0, W, H}, AOffsets[boTileU], AOffsets[boTileV]);
  // The offset pushes a side outwards without changing its thickness: with S = 4 and a texture 16
  // wide, the left side spans x from -4 to 12.
  Add(bpSideLeft, {-S, 0, Tw(bpSideLeft) - S, H}, 0, AOffsets[boLeftV]);
  Add(bpSideRight, {W + S - Tw(bpSideRight), 0, W + S, H}, 0, AOffsets[boRightV]);
  Add(bpSideTop, {0, -S, W, Th(bpSideTop) - S}, AOffsets[boTopU], 0);
  Add(bpSideBottom, {0, H + S - Th(bpSideBottom), W, H + S}, AOffsets[boBottomU], 0);
  // A corner needs both texture dimensions to be drawn, whereas a side without a texture remains
  // as a 1 pixel line.
  const auto Has = [&](TXGuiBackgroundPart P) { return ATextures.Width[P] > 0 && ATextures.Height[P] > 0; };
  if (Has(bpCornerLT))
    Add(bpCornerLT, {-C, -C, Tw(bpCornerLT) - C, Th(bpCornerLT) - C}, 0, 0);
  if (Has(bpCornerRT))
    Add(bpCornerRT, {W + C - Tw(bpCornerRT), -C, W + C, Th(bpCornerRT) - C}, 0, 0);
  if (Has(bpCornerRB))
    Add(bpCornerRB, {W + C - Tw(bpCornerRB), H + C - Th(bpCornerRB), W + C, H + C}, 0, 0);
  if (Has(bpCornerLB))
    Add(bpCornerLB, {-C, H + C - Th(bpCornerLB), Tw(bpCornerLB) - C, H + C}, 0, 0);
  return Quads;
}

const TMetaClass& TXGuiBackground::StaticClass()
{
  static const TMetaClass M("TXGuiBackground", &TQVRBaseGuiControl::StaticClass(), FactoryOf<TXGuiBackground>());
  return M;
}

TXGuiBackground::TXGuiBackground(TComponent* AOwner) : TQVRBaseGuiControl(AOwner)
{
  for (auto& M : FMaterials) {
    M = std::make_unique<TQVRMaterial>(this);
    M->SetRegUserEnabled(false);
    M->SetNotifyTexEnabled(false);
  }
  // Each control draws its own offsets once, here, so its pattern stays still from frame to frame
  // while two panels differ.
  for (Single& O : FOffsets)
    O = GuiBackgroundRandom();
}

TXGuiBackground::~TXGuiBackground() = default;

// Copies the part names and the two offsets; the random texture offsets stay the target's own. The
// names are set on the target's materials, whose library is not changed here.
void TXGuiBackground::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXGuiBackground*>(ASource)) {
    for (Integer P = 0; P < 9; ++P)
      SetPartName(TXGuiBackgroundPart(P), S->PartName(TXGuiBackgroundPart(P)));
    FSideOffset = S->FSideOffset;
    FCornerOffset = S->FCornerOffset;
  }
  TQVRBaseGuiControl::Assign(ASource);
}

String TXGuiBackground::PartName(TXGuiBackgroundPart APart) const { return FMaterials[APart]->LibMaterialName(); }

void TXGuiBackground::SetPartName(TXGuiBackgroundPart APart, const String& AName)
{
  FMaterials[APart]->SetLibMaterialName(AName);
}

void TXGuiBackground::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  for (auto& M : FMaterials)
    M->SetMaterialLibrary(AValue);
}

TQVRTexture* TXGuiBackground::PartTexture(TXGuiBackgroundPart APart) const
{
  TQVRMaterial* M = FMaterials[APart].get();
  // A library material takes precedence over the part's own texture, even when its texture is
  // missing or disabled; the part then counts as untextured.
  TQVRTexture* T = M->LibMaterial() ? M->LibMaterial()->Material()->GetTexture() : (M->HasOwnTexture() ? M->GetTexture() : nullptr);
  return T && T->IsEnabled() ? T : nullptr;
}

TXGuiBackgroundTextures TXGuiBackground::PartTextures() const
{
  TXGuiBackgroundTextures Result;
  for (Integer P = 0; P < 9; ++P)
    if (TQVRTexture* T = PartTexture(TXGuiBackgroundPart(P))) {
      // Why: a file image is read when the texture is first uploaded and may drop its picture
      // afterwards; the uploaded size stands in then.
      if (!T->IsHandleAllocated())
        T->GetHandle();
      const Integer W = T->Image()->GetWidth(), H = T->Image()->GetHeight();
      // Width and height fall back separately. A result of 0 marks the part as having no texture
      // for the layout.
      Result.Width[size_t(P)] = std::max(W > 0 ? W : T->UploadedWidth(), 0);
      Result.Height[size_t(P)] = std::max(H > 0 ? H : T->UploadedHeight(), 0);
    }
  return Result;
}

void TXGuiBackground::RefreshTextures()
{
  for (Integer P = 0; P < 9; ++P)
    if (TQVRTexture* T = PartTexture(TXGuiBackgroundPart(P)))
      T->GetHandle();
  TQVRBaseGuiControl::RefreshTextures();
}

void TXGuiBackground::DrawContent(TQVRRenderContextInfo& ARci)
{
  // The layout is rebuilt on every draw, so a new size, offset or texture shows at once. It also
  // comes before glBegin because measuring a texture may upload it, which is not allowed between
  // glBegin and glEnd.
  const std::vector<TXGuiBackgroundQuad> Quads =
      GuiBackgroundQuads(Width(), Height(), FSideOffset, FCornerOffset, PartTextures(), FOffsets);
  const bool Blended = EffectiveAlpha() < 1;
  for (const TXGuiBackgroundQuad& Q : Quads) {
    TQVRMaterial* M = FMaterials[Q.Part].get();
    M->Apply(ARci);
    if (Blended) {
      const TQVRMaterial* Source = M->LibMaterial() ? M->LibMaterial()->Material() : M;
      // C is a copy, so fading leaves the shared library material as it is. A diffuse alpha of 0.5
      // in a control at 0.5 is drawn at 0.25.
      TVector4f C = Source->FrontProperties()->Diffuse()->Color();
      C.W *= EffectiveAlpha();
      BeginGuiBlending(ARci, C);
    }
    // Rectangles count y downwards and the drawing upwards, hence the negated top and bottom. The
    // corners then go counter-clockwise from the top left, with V0 at the top edge.
    const Single L = Single(Q.Rect.Left), T = -Single(Q.Rect.Top), R = Single(Q.Rect.Right), B = -Single(Q.Rect.Bottom);
    glBegin(GL_QUADS);
    glTexCoord2f(Q.U0, Q.V0);
    glVertex2f(L, T);
    glTexCoord2f(Q.U0, Q.V1);
    glVertex2f(L, B);
    glTexCoord2f(Q.U1, Q.V1);
    glVertex2f(R, B);
    glTexCoord2f(Q.U1, Q.V0);
    glVertex2f(R, T);
    glEnd();
    M->Revert(ARci);
    if (Blended)
      EndGuiBlending(ARci);
  }
}

void TXGuiBackground::ReadStreamParts(TStream& AStream)
{
  TQVRBaseGuiControl::ReadStreamParts(AStream);
  TQVRGuiStreamReader R(AStream);
  // The two integers must be read in the order SaveToStream writes them, right after the base
  // control's data.
  FSideOffset = R.ReadInt("SideOffset");
  FCornerOffset = R.ReadInt("CornerOffset");
}

void TXGuiBackground::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRBaseGuiControl::SaveToStream(AStream);
  AStream->WriteInteger(FSideOffset);
  AStream->WriteInteger(FCornerOffset);
}

void TXGuiBackground::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (!ANode)
    return;
  BeginUpdate();
  TQVRBaseGuiControl::LoadFromStruct(ANode, AReset);
  // With a reset, keys missing from the node leave zero offsets and empty part names; without one
  // they keep the current values, since those are passed as the defaults and a name is set only
  // when its key is found.
  if (AReset) {
    FSideOffset = FCornerOffset = 0;
    for (Integer P = 0; P < 9; ++P)
      SetPartName(TXGuiBackgroundPart(P), String());
  }
  FSideOffset = ANode->GetIntValue("SideOffset", FSideOffset);
  FCornerOffset = ANode->GetIntValue("CornerOffset", FCornerOffset);
  // The keys in the order of the parts: the sides, the corners, the tile.
  for (Integer P = 0; P < 9; ++P)
    if (ANode->FindKey(GuiBackgroundPartKeys[P]))
      SetPartName(TXGuiBackgroundPart(P), ANode->GetStringValue(GuiBackgroundPartKeys[P]));
  EndUpdate();
}

void TXGuiBackground::SaveToStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TQVRBaseGuiControl::SaveToStruct(ANode);
  ANode->SetIntValue("SideOffset", FSideOffset);
  ANode->SetIntValue("CornerOffset", FCornerOffset);
  // Every key is written, even for a part with an empty name.
  for (Integer P = 0; P < 9; ++P)
    ANode->SetValue(GuiBackgroundPartKeys[P], PartName(TXGuiBackgroundPart(P)));
}
