// overlays.cpp - the group data viewer and the AI region viewer.
#include "game/render/overlays.h"

#include <algorithm>
#include <cmath>

#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/players/ai_regions.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/stretch_rows.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

namespace {

constexpr Single cOvPi = 3.14159265358979f;

// Overlays hold handles instead of pointers and resolve them at each use, so callers have to test
// the result for null.
TXGroup* OvGroup(Cardinal AHandle) { return static_cast<TXGroup*>(XHandles().Resolve(AHandle, &XHandleClassGroup)); }
TXPlayer* OvPlayer(Cardinal AHandle) { return static_cast<TXPlayer*>(XHandles().Resolve(AHandle, &XHandleClassPlayer)); }
// Floor rather than truncation keeps negative input in range too: -0.25 gives 0.75.
Single OvFrac(Single AValue) { return AValue - std::floor(AValue); }
Integer OvRound(Single AValue) { return Integer(std::lround(AValue)); }

// Saves the GL switches the zone passes turn and puts them back.
class TOvSwitches
{
public:
  // Each state is read just before it is changed. List a capability once only: a second entry
  // would save the already changed value and, restored last, win over the real one.
  TOvSwitches(std::initializer_list<std::pair<GLenum, bool>> ASwitches)
  {
    for (const auto& [Cap, On] : ASwitches) {
      FSaved.push_back({Cap, glIsEnabled(Cap) == GL_TRUE});
      On ? glEnable(Cap) : glDisable(Cap);
    }
  }
  ~TOvSwitches()
  {
    for (const auto& [Cap, On] : FSaved)
      On ? glEnable(Cap) : glDisable(Cap);
  }

private:
  std::vector<std::pair<GLenum, bool>> FSaved;
};

void OvColor(const TVector4f& AColor) { glColor4f(AColor.X, AColor.Y, AColor.Z, AColor.W); }

TMatrix4f OvReadMatrix(GLenum AWhich)
{
  TMatrix4f M;
  // GL writes sixteen consecutive floats from here, column by column, so each GL column lands in
  // one row of M.
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

} // namespace

// ---- items

TXGroup* TXGroupDataViewerItem::Group() const { return OvGroup(FGroup); }
// Handle 0 stands for no group.
void TXGroupDataViewerItem::SetGroup(TXGroup* AGroup) { FGroup = AGroup ? AGroup->Handle() : 0; }

void TXGroupDataViewerItem::Assign(const TXGroupDataViewerItem& ASource)
{
  FGroup = ASource.FGroup;
  LibMaterialIndex = ASource.LibMaterialIndex;
  Blinked = ASource.Blinked, BlinkingCount = ASource.BlinkingCount, BlinkingFreq = ASource.BlinkingFreq;
  BlinkingHold = ASource.BlinkingHold;
  Fade = ASource.Fade, FadeCount = ASource.FadeCount, FadeFreq = ASource.FadeFreq, FadeHold = ASource.FadeHold;
  // Time is copied as well. Advance moves it only on active and fixed items, so assigning from a
  // published item puts the animation back to that item's own Time.
  Time = ASource.Time;
  Size = ASource.Size;
}

TXOverlayState TXGroupDataViewerItem::State() const
{
  // Time times frequency is the number of cycles done. With a frequency of 2 and a count of 3,
  // blinking ends at Time 1.5.
  const bool Blinking = Blinked && Time * BlinkingFreq < Single(BlinkingCount);
  const bool Fading = Fade && Time * FadeFreq < Single(FadeCount);
  if (!Blinked && !Fade)
    return {true, 1};
  TXOverlayState S;
  if (Fading) {
    // Each fade cycle goes from opaque to clear and back: phase 0 gives alpha 1, 0.25 gives 0.5,
    // 0.5 gives 0 and 0.75 gives 0.5 again.
    const Single P = OvFrac(Time * FadeFreq);
    S.Alpha = P < 0.5f ? 1 - 2 * P : 2 * P - 1;
  }
  // A blinking item shows in the first half of each blink cycle, and throughout while a fade is
  // running. Once its effects have run out it is off, whereas an item with neither effect returned
  // above as steadily on.
  S.On = Blinked ? (Blinking && OvFrac(Time * BlinkingFreq) < 0.5f) || Fading : Fading;
  return S;
}

bool TXGroupDataViewerItem::StillAnimating() const
{
  // An item with neither effect answers false, so SyncActiveItems drops it as soon as it is no
  // longer published.
  return (Blinked && Time * BlinkingFreq <= Single(BlinkingCount)) || (Fade && Time * FadeFreq <= Single(FadeCount));
}

TXGroupDataViewerItem* TXGroupDataViewerCollection::AddGroup()
{
  auto Item = std::make_unique<TXGroupDataViewerItem>();
  // The viewer's current settings are copied at this moment, and later changes to them do not
  // reach the item. The caller still has to give it a group.
  Item->LibMaterialIndex = FViewer->CurrentLibMaterialIndex;
  Item->Blinked = FViewer->CurrentBlinked;
  Item->BlinkingCount = FViewer->CurrentBlinkingCount;
  Item->BlinkingFreq = FViewer->CurrentBlinkingFreq;
  Item->Fade = FViewer->CurrentFade;
  Item->FadeCount = FViewer->CurrentFadeCount;
  Item->FadeFreq = FViewer->CurrentFadeFreq;
  Item->Size = FViewer->CurrentSize;
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

Integer TXGroupDataViewerCollection::IndexOfGroup(TXGroup* AGroup) const
{
  if (!AGroup)
    return -1;
  const Cardinal H = AGroup->Handle();
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->GroupHandle() == H)
      return Integer(I);
  return -1;
}

TXGroupDataViewerItem* TXGroupDataViewerCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

// A group that is not found gives index -1, which GetItem turns into nullptr and Delete ignores.
TXGroupDataViewerItem* TXGroupDataViewerCollection::FindGroup(TXGroup* AGroup) const { return GetItem(IndexOfGroup(AGroup)); }
void TXGroupDataViewerCollection::DeleteGroup(TXGroup* AGroup) { Delete(IndexOfGroup(AGroup)); }

void TXGroupDataViewerCollection::Delete(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    FItems.erase(FItems.begin() + AIndex);
}

void TXGroupDataViewerCollection::DropGone()
{
  // This destroys the items, so pointers obtained earlier from AddGroup or GetItem must not be
  // kept across it.
  std::erase_if(FItems, [](const std::unique_ptr<TXGroupDataViewerItem>& AItem) { return !AItem->Group(); });
}

// ---- group zones

void TXGroupZonesCollection::DropGone()
{
  std::erase_if(FItems, [](const TXGroupZoneItem& AZone) { return !OvGroup(AZone.Group); });
}

TXGroupZoneItem* TXGroupZonesCollection::IndexOfZone(TXGroup* AGroup)
{
  const Cardinal H = AGroup ? AGroup->Handle() : 0;
  // A null group has H = 0 and skips the loop, so it cannot match a zone whose handle is 0.
  for (size_t I = FItems.size(); H && I-- > 0;)
    if (FItems[I].Group == H)
      return &FItems[I];
  return nullptr;
}

TXGroupZoneItem* TXGroupZonesCollection::AddZone(TXGroup* AGroup)
{
  if (!AGroup)
    return nullptr;
  // A group has one zone at most when zones come through here: a second call finds the first zone
  // and only refreshes its material and radius. Zones are stored by value, so the returned pointer
  // holds only until the next add or delete.
  TXGroupZoneItem* Z = IndexOfZone(AGroup);
  if (!Z) {
    FItems.push_back({});
    Z = &FItems.back();
    Z->Group = AGroup->Handle();
  }
  Z->LibMaterialIndex = FViewer->CurrentLibMaterialIndex;
  Z->Radius = FViewer->CurrentSize;
  return Z;
}

void TXGroupZonesCollection::DeleteZone(TXGroup* AGroup)
{
  // The zones lie contiguously in the vector, so the pointer difference is the index.
  if (TXGroupZoneItem* Z = IndexOfZone(AGroup))
    FItems.erase(FItems.begin() + (Z - FItems.data()));
}

std::vector<TVector3f> TXGroupZonesCollection::OutlineArcs() const
{
  std::vector<TVector3f> Circles;
  for (const TXGroupZoneItem& Z : FItems)
    if (TXGroup* G = OvGroup(Z.Group); G && Z.Radius > 0) {
      const TXGameObject* Flagman = G->Flagman();
      // The zone follows the flagman while there is one and falls back to the group's centre
      // otherwise.
      const TVector3f C = Flagman ? XVecOps::Affine(Flagman->Position()->AsVector()) : G->CentralPosition;
      // A circle is packed as centre X, centre Z, radius; the height is dropped because drawing
      // finds its own.
      Circles.push_back({C.X, C.Z, Z.Radius});
    }
  std::vector<TVector3f> Arcs;
  CircleUnionOutline(Circles, Arcs);
  return Arcs;
}

// ---- player zones

TXPlayerZoneItem* TXPlayerZonesCollection::IndexOfZone(TXPlayer* APlayer)
{
  const Cardinal H = APlayer ? APlayer->Handle() : 0;
  for (size_t I = FItems.size(); H && I-- > 0;)
    if (FItems[I].Player == H)
      return &FItems[I];
  return nullptr;
}

TXPlayerZoneItem* TXPlayerZonesCollection::AddPlayerZone(TXPlayer* APlayer)
{
  if (!APlayer)
    return nullptr;
  // A player who already has a zone gets it back unchanged.
  if (TXPlayerZoneItem* Z = IndexOfZone(APlayer))
    return Z;
  TXPlayerZoneItem* Z = AddZone();
  Z->Player = APlayer->Handle();
  return Z;
}

TXPlayerZoneItem* TXPlayerZonesCollection::AddZone()
{
  FItems.push_back({});
  // Points into the vector, so it is valid only until the next zone is added or deleted.
  return &FItems.back();
}

Integer TXPlayerZonesCollection::IndexOf(const TXPlayerZoneItem* AZone) const
{
  for (size_t I = 0; I < FItems.size(); ++I)
    if (&FItems[I] == AZone)
      return Integer(I);
  return -1;
}

void TXPlayerZonesCollection::Delete(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    FItems.erase(FItems.begin() + AIndex);
}

void TXPlayerZonesCollection::BuildRestrictZones()
{
  for (TXPlayerZoneItem& Z : FItems) {
    const TXPlayer* P = OvPlayer(Z.Player);
    // A player who is gone or has no stretch groups keeps the point list from before.
    if (!P || !P->StretchGroups())
      continue;
    const TVector3f LT = P->StretchGroups()->RestrictLTPoint, RB = P->StretchGroups()->RestrictRBPoint;
    // The first corner is repeated because DrawPlayerZones joins consecutive points only. LT (0,0)
    // and RB (10,5) in X and Z give (0,0), (10,0), (10,5), (0,5), (0,0). The zero heights do no
    // harm, since the band's height comes from Height.
    Z.PointList = {LT, {RB.X, 0, LT.Z}, RB, {LT.X, 0, RB.Z}, LT};
  }
}

// ---- selection viewers

TXGroupSelectionViewer::TXGroupSelectionViewer(TXGroupDataViewer* AViewer, TXPlayer* APlayer)
    : FViewer(AViewer), FPlayer(APlayer ? APlayer->Handle() : 0)
{
  // Reads the viewer at once, so AViewer must not be null here although the destructor tests it.
  ApplyProperties();
}

TXGroupSelectionViewer::~TXGroupSelectionViewer()
{
  // Keeps the viewer from holding a pointer to a destroyed selection.
  if (FViewer && FViewer->FCurrentSelectionViewer == this)
    FViewer->FCurrentSelectionViewer = nullptr;
}

TXPlayer* TXGroupSelectionViewer::Player() const { return OvPlayer(FPlayer); }

void TXGroupSelectionViewer::AddCurrentSelection(TXGroup* AGroup)
{
  // Empty groups and groups already listed are ignored. Handles therefore stay unique, and
  // RemoveGroup needs to erase just one.
  if (AGroup && AGroup->GetCountGameObjects() > 0 && IndexOfGroup(AGroup) < 0)
    FGroups.push_back(AGroup->Handle());
}

Integer TXGroupSelectionViewer::IndexOfGroup(TXGroup* AGroup) const
{
  if (!AGroup)
    return -1;
  const auto It = std::find(FGroups.begin(), FGroups.end(), AGroup->Handle());
  return It == FGroups.end() ? -1 : Integer(It - FGroups.begin());
}

void TXGroupSelectionViewer::RemoveGroup(TXGroup* AGroup)
{
  if (const Integer I = IndexOfGroup(AGroup); I >= 0)
    FGroups.erase(FGroups.begin() + I);
}

void TXGroupSelectionViewer::ApplyProperties()
{
  // A snapshot: later changes to the viewer's current settings take effect here only when this is
  // called again.
  LibMaterialIndex = FViewer->CurrentLibMaterialIndex;
  Size = FViewer->CurrentSize;
  MinDistance = FViewer->CurrentMinDistance;
  MidDistance = FViewer->CurrentMidDistance;
  MaxDistance = FViewer->CurrentMaxDistance;
  AutoDestroy = FViewer->CurrentAutoDestroy;
}

// Answers the alpha to draw a group with, or -1 for not at all. Selected groups get ABase at any
// distance. With distances 10, 20 and 50 and ABase 0.8, an unselected group at 15 gets 0.8 * (1 -
// 5/10) = 0.4, from 20 to 50 it gets 0.8, and at 60 it gets -1.
Single TXGroupSelectionViewer::GroupAlpha(bool ASelected, Single ADistance, Single ABase) const
{
  if (ASelected)
    return ABase;
  // Distances out of order hide all unselected groups. Equal minimum and middle distances are
  // allowed: after the range test no distance can then lie below the middle, so the division by
  // zero is not reached.
  const bool Band = 0 <= MinDistance && MinDistance <= MidDistance && MidDistance < MaxDistance;
  if (!Band || ADistance < MinDistance || ADistance > MaxDistance)
    return -1;
  if (ADistance < MidDistance)
    return ABase * (1 - (MidDistance - ADistance) / (MidDistance - MinDistance));
  return ABase;
}

// ---- the group data viewer

const TMetaClass& TXGroupDataViewer::StaticClass()
{
  static const TMetaClass M("TXGroupDataViewer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXGroupDataViewer>());
  return M;
}

TXGroupDataViewer::TXGroupDataViewer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  SetVisibilityCulling(vcNone);
}

// The selection viewers' destructors look back into this object, so they are destroyed while its
// members still exist.
TXGroupDataViewer::~TXGroupDataViewer() { ClearSelectionViewers(); }

void TXGroupDataViewer::Advance(const TQVRProgressTimes& ATimes)
{
  FItems.DropGone();
  FFixed.DropGone();
  FGroupZones.DropGone();
  // Published items are left out: their Time serves as the starting point that SyncActiveItems
  // copies.
  for (TXGroupDataViewerCollection* C : {&FActive, &FFixed})
    for (Integer I = 0; I < C->Count(); ++I)
      C->GetItem(I)->Time += Single(ATimes.DeltaTime);
  TQVRBaseSceneObject::Advance(ATimes);
}

void TXGroupDataViewer::Clear()
{
  FItems.Clear();
  FActive.Clear();
  FFixed.Clear();
  FGroupZones.Clear();
  FPlayerZones.Clear();
  ClearSelectionViewers();
}

void TXGroupDataViewer::ClearSelectionViewers()
{
  FCurrentSelectionViewer = nullptr;
  FSelectionViewers.clear();
}

void TXGroupDataViewer::SetCurrentSelectionByPlayer(TXPlayer* APlayer)
{
  FCurrentSelectionViewer = nullptr;
  if (!APlayer)
    return;
  // Each player's selection viewer is reused, which preserves its selected groups when the current
  // player changes back and forth.
  for (size_t I = FSelectionViewers.size(); I-- > 0;)
    if (FSelectionViewers[I]->Player() == APlayer) {
      FCurrentSelectionViewer = FSelectionViewers[I].get();
      return;
    }
  FSelectionViewers.push_back(std::make_unique<TXGroupSelectionViewer>(this, APlayer));
  FCurrentSelectionViewer = FSelectionViewers.back().get();
}

void TXGroupDataViewer::SyncActiveItems()
{
  // Runs backwards because Delete shifts the later items down. An active item that is no longer
  // published stays until its blinking or fading has ended.
  for (Integer I = FActive.Count(); I-- > 0;) {
    TXGroupDataViewerItem* A = FActive.GetItem(I);
    const bool Published = FItems.IndexOfGroup(A->Group()) >= 0 && A->Group();
    if (!Published && !A->StillAnimating())
      FActive.Delete(I);
  }
  for (Integer I = 0; I < FItems.Count(); ++I) {
    const TXGroupDataViewerItem* P = FItems.GetItem(I);
    TXGroup* G = P->Group();
    if (!G)
      continue;
    // An active item is copied again only when its Fade or Blinked flag differs. Copying on every
    // draw would reset Time and hold the animation still; the price is that a new material or size
    // alone does not reach an existing active item.
    TXGroupDataViewerItem* A = FActive.FindGroup(G);
    if (!A)
      FActive.AddGroup()->Assign(*P);
    else if (A->Fade != P->Fade || A->Blinked != P->Blinked)
      A->Assign(*P);
  }
}

Single TXGroupDataViewer::Height(Single AX, Single AZ, bool ARayCast, Single AOffset) const
{
  // Without a ray cast the ground counts as height 0, so the result is the offset alone.
  Single H = 0;
  if (ARayCast && RayCast)
    RayCast(AX, AZ, H);
  return H + AOffset;
}

void TXGroupDataViewer::DrawMembers(TQVRRenderContextInfo& ARci, TXGroup* AGroup, Integer AMaterial, Single ASize,
                                    Single AAlpha, bool ABlend)
{
  TQVRLibMaterial* M = FMaterialLibrary ? FMaterialLibrary->GetMaterial(AMaterial) : nullptr;
  if (!M || !AGroup)
    return;
  const TVector4f C = M->Material()->FrontProperties()->Diffuse()->Color();
  // One round per material pass: Revert answers whether another follows. The culling state is read
  // after Apply, because a pass may set it itself.
  do {
    M->Apply(ARci);
    // Flat quads seen from above: neither face is culled.
    const GLboolean Culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    if (ABlend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The mode is chosen before the switch goes on, so that the current colour does not flow
      // into another material property meanwhile.
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
      // AAlpha is a factor on the material's own alpha, not the final value.
      glColor4f(C.X, C.Y, C.Z, C.W * AAlpha);
    }
    glBegin(GL_QUADS);
    for (TXGameObject* O : AGroup->GameObjects()) {
      const TVector3f P = XVecOps::Affine(O->Position()->AsVector());
      if (!FrustumContainsPoint(P, FFrustum))
        continue;
      const TXSelectionProperty* Sel = O->Properties() ? O->Properties()->SelectionProperty() : nullptr;
      // A positive ASize wins. Otherwise an enabled selection property sizes the quad: a
      // SelectionSize of 1.5 at scale 2 gives a side of 6. Without such a property ASize stays,
      // and 0 draws nothing visible.
      const Single S = ASize > 0 || !Sel || !Sel->Enabled ? ASize : 2 * Sel->SelectionSize * O->Scale()->AsVector().X;
      const TVector4f& Dir = O->Direction()->AsVector();
      const Single Len = std::hypot(Dir.X, Dir.Z);
      // A member facing straight up or down has no heading on the ground, so its quad is aligned
      // with the X axis.
      const TVector3f D = Len > 0 ? TVector3f{Dir.X / Len, 0, Dir.Z / Len} : TVector3f{1, 0, 0};
      const TVector3f E{D.Z, 0, -D.X};       // d turned by +90 degrees about Y
      // Why lifted: at p the quad lies in the ground's own depth and fails the depth test under
      // the member (nothing shows); 0.05 above it shows whole.
      const Single H = P.Y + 0.05f, A = S / 2;
      // The corners go round the quad starting behind the member on its E side. V is 0 behind and
      // 1 ahead, so the texture turns with the heading.
      const Single U[4] = {0, 0, 1, 1}, V[4] = {0, 1, 1, 0}, Sd[4] = {-1, 1, 1, -1}, Se[4] = {1, 1, -1, -1};
      for (Integer K = 0; K < 4; ++K) {
        xglTexCoord2f(U[K], V[K]);
        glVertex3f(P.X + (Sd[K] * D.X + Se[K] * E.X) * A, H, P.Z + (Sd[K] * D.Z + Se[K] * E.Z) * A);
      }
    }
    glEnd();
    if (ABlend)
      glDisable(GL_COLOR_MATERIAL);
    if (Culling)
      glEnable(GL_CULL_FACE);
  } while (M->Revert(ARci));
}

void TXGroupDataViewer::DrawItems(TQVRRenderContextInfo& ARci, TXGroupDataViewerCollection& AItems)
{
  for (Integer I = 0; I < AItems.Count(); ++I) {
    const TXGroupDataViewerItem* It = AItems.GetItem(I);
    const TXOverlayState S = It->State();
    // Blending with the item's alpha is asked for only when the item fades; a blinking one is
    // drawn with the material's own state.
    if (S.On)
      DrawMembers(ARci, It->Group(), It->LibMaterialIndex, It->Size, S.Alpha, It->Fade);
  }
}

void TXGroupDataViewer::DrawSelection(TQVRRenderContextInfo& ARci, TXGroupSelectionViewer& AViewer)
{
  TXPlayer* P = AViewer.Player();
  TQVRLibMaterial* M = FMaterialLibrary ? FMaterialLibrary->GetMaterial(AViewer.LibMaterialIndex) : nullptr;
  if (!AViewer.Enabled || !P || !M)
    return;
  const Single Base = M->Material()->FrontProperties()->Diffuse()->Color().W;
  // Walks all of the player's groups, not just the selected ones, because GroupAlpha also shows
  // unselected groups within the distance band.
  for (Integer I = P->GroupCount(); I-- > 0;) {
    TXGroup* G = P->GetGroup(I);
    if (!G)
      continue;
    const bool Selected = AViewer.IndexOfGroup(G) >= 0;
    if (G->GetCountGameObjects() == 0 || !G->Enabled || !G->Visible()) {
      // Without AutoDestroy an empty, disabled or hidden group stays selected and is merely not
      // drawn.
      if (Selected && AViewer.AutoDestroy)
        AViewer.RemoveGroup(G);
      continue;
    }
    const TVector3f C = G->CentralPosition;
    const Single D = std::sqrt((C.X - FCameraPosition.X) * (C.X - FCameraPosition.X) + (C.Y - FCameraPosition.Y) * (C.Y - FCameraPosition.Y) +
                               (C.Z - FCameraPosition.Z) * (C.Z - FCameraPosition.Z));
    const Single Alpha = AViewer.GroupAlpha(Selected, D, Base);
    // DrawMembers multiplies by the material's alpha again, so the value is divided by Base first:
    // 0.4 at Base 0.8 passes 0.5 and draws as 0.4. The floor avoids dividing by a zero Base.
    if (Alpha >= 0)
      DrawMembers(ARci, G, AViewer.LibMaterialIndex, AViewer.Size, Alpha / std::max(Base, 1e-6f), !Selected && Alpha < Base);
  }
}

void TXGroupDataViewer::DrawGroupZones()
{
  const TXGroupZonesCollection& Z = FGroupZones;
  const std::vector<TVector3f> Arcs = Z.OutlineArcs();
  if (Arcs.empty())
    return;
  // No depth test, so the border shows over the ground; no texture or lighting, so the vertex
  // colours appear as given. The switches return when this object leaves scope.
  TOvSwitches Off{{GL_DEPTH_TEST, false}, {GL_TEXTURE_2D, false}, {GL_LIGHTING, false}, {GL_BLEND, true}};
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Why floored: a zero step would divide by zero.
  const Single Step = std::max(Z.BorderAngleStep, 0.01f), B = Z.BorderSize;
  const auto Point = [&](Single ACx, Single ACz, Single AR, Single AAngle, const TVector4f& AColor) {
    const Single X = ACx + AR * std::cos(AAngle), Zp = ACz + AR * std::sin(AAngle);
    OvColor(AColor);
    glVertex3f(X, Height(X, Zp, Z.BorderRayCastEnabled, Z.BorderOffset), Zp);
  };
  // Two strips: from the arc in to r - B, and from the arc out to r + B; the arc itself is opaque.
  const auto Band = [&](Single ACx, Single ACz, Single AR, Single AFrom, Single ATo, Integer ASteps) {
    for (const Single Other : {AR - B, AR + B}) {
      glBegin(GL_TRIANGLE_STRIP);
      for (Integer K = 0; K <= ASteps; ++K) {
        const Single A = AFrom + (ATo - AFrom) * Single(K) / Single(std::max(ASteps, 1));
        Point(ACx, ACz, AR, A, Z.BorderColorOutside);
        // A border wider than the radius stops at the centre: radius 3 with border 5 gives 0
        // rather than a mirrored ring at -2.
        Point(ACx, ACz, std::max(Other, 0.0f), A, Z.BorderColorInside);
      }
      glEnd();
    }
  };
  const auto Cap = [&](Single AX, Single AZ, Single AFacing) {
    // The half turn is cut by the angle step: 0.1 gives 32 slices, and a coarse step still gives
    // two.
    const Integer N = std::max(OvRound(cOvPi / Step + 1), 2);
    glBegin(GL_TRIANGLE_FAN);
    OvColor(Z.BorderColorOutside);
    glVertex3f(AX, Height(AX, AZ, Z.BorderRayCastEnabled, Z.BorderOffset), AZ);
    // Sweeps from 90 degrees before the facing angle to 90 after it, a half disc around the arc's
    // end that fades outwards.
    for (Integer K = 0; K <= N; ++K)
      Point(AX, AZ, B, AFacing - cOvPi / 2 + cOvPi * Single(K) / Single(N), Z.BorderColorInside);
    glEnd();
  };
  // The arcs come in pairs: the circle as centre X, centre Z and radius, then the start and end
  // angles in X and Y.
  for (size_t I = 0; I + 1 < Arcs.size(); I += 2) {
    const TVector3f C = Arcs[I];
    Single From = Arcs[I + 1].X, To = Arcs[I + 1].Y;
    // Why the start moves back a turn: taking the end one turn earlier would give a negative range.
    if (To < From)
      From -= 2 * cOvPi;
    if (C.Z <= 0)
      continue;
    if (Z.BorderTouchEnabled) {
      // Lengths along the border become angles when divided by the radius, which the test above
      // keeps positive. At radius 10, a dash of 2 and a gap of 3 give 0.2 and 0.5 radians, so an
      // arc of 3 radians gets 6 dashes.
      const Single Dash = Z.BorderTouchLength / C.Z, Period = (Z.BorderTouchLength + Z.BorderTouchEmptyLength) / C.Z;
      const Integer N = Period > 0 ? OvRound((To - From) / Period) : 0;
      for (Integer K = 0; K < N; ++K)
        Band(C.X, C.Y, C.Z, From + Single(K) * Period, From + Single(K) * Period + Dash, std::max(OvRound(Dash / Step), 1));
    } else {
      // The plain border is one continuous band, closed by a cap at either end.
      Band(C.X, C.Y, C.Z, From, To, std::max(OvRound((To - From) / Step + 1), 1));
      for (const Single A : {From, To})
        Cap(C.X + C.Z * std::cos(A), C.Y + C.Z * std::sin(A), A);
    }
  }
}

void TXGroupDataViewer::DrawPlayerZones()
{
  if (FPlayerZones.Count() == 0)
    return;
  // Culling is on here, so the order of the two vertices in the strip below decides which way the
  // band faces; swapping them would turn it over.
  TOvSwitches Off{{GL_DEPTH_TEST, false}, {GL_TEXTURE_2D, false}, {GL_LIGHTING, false}, {GL_CULL_FACE, true},
                  {GL_BLEND, true}};
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const TXPlayerZonesCollection& Z = FPlayerZones;
  for (Integer I = Z.Count(); I-- > 0;) {
    const TXPlayerZoneItem* Zone = FPlayerZones.GetZone(I);
    for (size_t S = 0; Zone->PointList.size() >= 2 && S + 1 < Zone->PointList.size(); ++S) {
      const TVector3f A = Zone->PointList[S], B = Zone->PointList[S + 1];
      const Single Len = std::hypot(B.X - A.X, B.Z - A.Z);
      if (Len <= 0)
        continue;
      // Why at least one section: a segment shorter than the step would leave a gap in the band.
      const Integer N = std::max(Integer(Len / std::max(Z.ZoneStep, 0.01f)), 1);
      // W reaches to each side of the line, so the whole band is twice as wide.
      const Single W = Z.ZoneSize * Zone->SizeScale;
      // The segment's direction turned by +90 degrees is the left side.
      const Single Lx = (B.Z - A.Z) / Len * W, Lz = -(B.X - A.X) / Len * W;
      glBegin(GL_TRIANGLE_STRIP);
      for (Integer K = 0; K <= N; ++K) {
        // T ends at exactly 1, so the band reaches the segment's end point. Either edge takes its
        // own height there, which lets the band follow sloping ground.
        const Single T = Single(K) / Single(N), X = A.X + (B.X - A.X) * T, Zp = A.Z + (B.Z - A.Z) * T;
        OvColor(Zone->ColorOutside);
        glVertex3f(X + Lx, Height(X + Lx, Zp + Lz, Z.ZoneRayCastEnabled, Z.ZoneOffset), Zp + Lz);
        OvColor(Zone->ColorInside);
        glVertex3f(X - Lx, Height(X - Lx, Zp - Lz, Z.ZoneRayCastEnabled, Z.ZoneOffset), Zp - Lz);
      }
      glEnd();
    }
  }
}

void TXGroupDataViewer::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.DrawState == dsPicking || ARci.DrawState == dsPrinting)
    return;
  // Comes before the emptiness test, because it may add the first active item or delete the last.
  SyncActiveItems();
  if (FPlayerZones.Count() == 0 && FGroupZones.Count() == 0 && FActive.Count() == 0 && FFixed.Count() == 0 &&
      FSelectionViewers.empty())
    return;
  if (ARci.DrawState == dsCustom) {
    TMatrix4f ViewProjection;
    // Modelview comes first because GL's columns were read into rows, which makes these row-vector
    // matrices.
    Mat4Multiply(OvReadMatrix(GL_MODELVIEW_MATRIX), OvReadMatrix(GL_PROJECTION_MATRIX), ViewProjection);
    FrustumFromMatrix(ViewProjection, FFrustum);
  } else {
    FFrustum = ARci.RCI.Frustum;
  }
  // DrawSelection measures its distances from this, so it must be set before the loop below.
  FCameraPosition = {ARci.CameraPosition.X, ARci.CameraPosition.Y, ARci.CameraPosition.Z};
  for (size_t I = FSelectionViewers.size(); I-- > 0;)
    DrawSelection(ARci, *FSelectionViewers[I]);
  // The zones ignore depth and so paint over the selection quads drawn before them; the items
  // follow and are drawn over the zones.
  DrawPlayerZones();
  DrawGroupZones();
  DrawItems(ARci, FActive);
  DrawItems(ARci, FFixed);
  // The passes leave their last colour current, which would otherwise tint whatever is drawn next.
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaultMaterial();
  else
    glColor4f(1, 1, 1, 1);
}

// ---- the AI region viewer

const TMetaClass& TXAIRegionViewer::StaticClass()
{
  static const TMetaClass M("TXAIRegionViewer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXAIRegionViewer>());
  return M;
}

TXAIRegionViewer::TXAIRegionViewer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  SetVisibilityCulling(vcNone);
}

void TXAIRegionViewer::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // Reset before the early return, so a call that draws nothing reports 0.
  FQuadsDrawn = 0;
  const TXAIRegionManager* M = AIRegions ? AIRegions->AIRegionManager() : nullptr;
  const TXSpacePartition* P = M ? M->SpacePartition() : nullptr;
  if (!AIRegions || !Terrain || !P)
    return;
  // Saves the whole GL state; the matching pop comes after glEnd, since neither call is allowed
  // between glBegin and glEnd.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  // Colours add up, so overlapping regions look brighter; the alpha of Color does not weaken it.
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  OvColor(Color);
  glBegin(GL_QUADS);
  for (Integer I = 0; I < AIRegions->Count(); ++I) {
    const TXAIRegion* R = AIRegions->GetAIRegion(I);
    if (!R->Enabled || !R->IndexRectKnown())
      continue;
    // The edges run from the first sector's centre to the centre of the one after the last:
    // indices 2 to 4 span centres 2 to 5. A region of a single sector thus still has an area.
    const Single X0 = P->GetSectorCenterX(R->MinXIndex()), X1 = P->GetSectorCenterX(R->MaxXIndex() + 1);
    const Single Z0 = P->GetSectorCenterY(R->MinYIndex()), Z1 = P->GetSectorCenterY(R->MaxYIndex() + 1);
    const Single Mx = (P->GetSectorCenterX(R->MinXIndex()) + P->GetSectorCenterX(R->MaxXIndex())) / 2;
    const Single Mz = (P->GetSectorCenterY(R->MinYIndex()) + P->GetSectorCenterY(R->MaxYIndex())) / 2;
    // The ground is sampled once, midway between the first and last sector centres, so each region
    // is a flat quad whatever the slope beneath.
    const Single H = Terrain(Mx, Mz) + Offset;
    glVertex3f(X0, H, Z0);
    glVertex3f(X1, H, Z0);
    glVertex3f(X1, H, Z1);
    glVertex3f(X0, H, Z1);
    ++FQuadsDrawn;
  }
  glEnd();
  glPopAttrib();
  // The GL calls above bypassed the state cache, so it is brought back to its defaults afterwards.
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaults();
}
