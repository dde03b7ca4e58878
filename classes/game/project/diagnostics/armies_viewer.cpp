// armies_viewer.cpp - the armies viewer and the graph debugger.
#include "game/project/diagnostics/armies_viewer.h"

#include <cmath>

#include "game/players/armies.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

// ---------------------------------------------------------------------------------------------
// TXArmiesViewer

const TMetaClass& TXArmiesViewer::StaticClass()
{
  using C = TXArmiesViewer;
  static const TMetaClass M("TXArmiesViewer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("Terrain", &C::Terrain, &C::SetTerrain),
                             FloatProperty<C>("Offset", &C::Offset, &C::SetOffset),
                             ObjectProperty<C>("Players", &C::Players, &C::SetPlayers)});
  return M;
}

// Culling is off because the outlines follow the armies' positions, not this object's own extent.
TXArmiesViewer::TXArmiesViewer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) { SetVisibilityCulling(vcNone); }

void TXArmiesViewer::SetTerrain(TXTerrain* AValue)
{
  if (AValue == FTerrain)
    return;
  // The old terrain's notification is withdrawn before the new one is asked for. Without the
  // request, Notification would not hear of the terrain's destruction and FTerrain would dangle.
  if (FTerrain)
    FTerrain->RemoveFreeNotification(this);
  FTerrain = AValue;
  if (FTerrain)
    FTerrain->FreeNotification(this);
}

void TXArmiesViewer::SetPlayers(TXPlayers* AValue)
{
  if (AValue == FPlayers)
    return;
  if (FPlayers)
    FPlayers->RemoveFreeNotification(this);
  FPlayers = AValue;
  if (FPlayers)
    FPlayers->FreeNotification(this);
}

void TXArmiesViewer::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove) {
    // Clearing the pointer is what lets GroundHeight and RenderContent go on after a component is
    // destroyed: both test for null.
    if (AComponent == FTerrain)
      FTerrain = nullptr;
    if (AComponent == FPlayers)
      FPlayers = nullptr;
  }
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

Single TXArmiesViewer::GroundHeight(Single AX, Single AZ) const
{
  const TXTerrainData* Data = FTerrain ? FTerrain->TerrainData() : nullptr;
  if (!Data)
    return 0;
  // The terrain is centred on the origin, and vertex rows run against Z. For a 64 by 64 terrain,
  // AX = 2.3 and AZ = 5.6 give I = 32 + 2 = 34 and J = 32 - 1 - 5 = 26, the vertex at X = 2, Z =
  // 6.
  const Integer W = FTerrain->Width() / 2, H = FTerrain->Height() / 2;
  const Single FX = std::floor(AX), FZ = std::floor(AZ);
  const Integer I = W + Integer(FX), J = H - 1 - Integer(FZ);
  const auto V = [&](Integer AI, Integer AJ) { return Data->GetVertexHeight(AI, AJ); };
  // A and B are the ends of the cell's diagonal, where the fractions of X and Z add up to 1. Their
  // sum picks the third corner: 0.3 + 0.6 = 0.9 takes the one at the cell's lower X and Z.
  const TVector3f A{FX, V(I, J), FZ + 1}, B{FX + 1, V(I + 1, J + 1), FZ};
  const TVector3f C = (AX - FX) + (AZ - FZ) > 1 ? TVector3f{FX + 1, V(I + 1, J), FZ + 1} : TVector3f{FX, V(I, J + 1), FZ};
  TVector4f Plane;
  PlaneFromPoints(A, B, C, Plane);
  // Solves the plane's equation for Y; a plane with no Y part would divide by 0 and gives 0
  // instead.
  Single Y = Plane.Y != 0 ? -(Plane.X * AX + Plane.Z * AZ + Plane.W) / Plane.Y : 0;
  // Cells, unlike vertex rows, are counted along Z: the same point gives R = 34 and S = 37. The
  // fractions 0.3 and 0.6 then select quarter 2 * 0 + 1 = 1, whose level is added to the ground.
  const Integer R = Integer(AX + Single(W)), S = Integer(AZ + Single(H));
  const TXCellInfo Info = Data->GetCellInfo(R, S);
  const int Quarter = 2 * int(AX + Single(W) - Single(R) > 0.5f) + int(AZ + Single(H) - Single(S) > 0.5f);
  Y += Single(Info.Levels[Quarter]);
  return Y;
}

void TXArmiesViewer::DrawArmies(const TXArmies* AArmies) const
{
  for (Integer I = 0; AArmies && I < AArmies->GetArmyCount(); ++I) {
    const TQuadXZ& R = AArmies->GetArmy(I)->Rectangle;
    glBegin(GL_LINE_LOOP);
    // The height is taken at the corners alone, so the sides run straight between them whatever
    // the ground does.
    for (const TVector3f& C : R)
      glVertex3f(C.X, GroundHeight(C.X, C.Z), C.Z);
    glEnd();
    // The dot sits in the middle of the side between corners 0 and 1, which shows how the
    // rectangle is turned.
    const Single X = (R[0].X + R[1].X) / 2, Z = (R[0].Z + R[1].Z) / 2;
    // The size is set before glBegin, as OpenGL does not accept it between glBegin and glEnd.
    glPointSize(4);
    glBegin(GL_POINTS);
    glVertex3f(X, GroundHeight(X, Z), Z);
    glEnd();
  }
}

void TXArmiesViewer::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (FPlayers) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the outlines stay visible where the ground would cover them.
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    for (Integer I = 0; I < FPlayers->GetPlayerCount(); ++I) {
      const TXPlayer* P = FPlayers->GetPlayer(I);
      if (!P || P->ControlMode() != cmPC)
        continue;
      // Red marks the player's own list of armies, blue the enemy list it keeps.
      glColor4f(1, 0, 0, 1);
      DrawArmies(P->Armies());
      glColor4f(0, 0, 1, 1);
      DrawArmies(P->EnemyArmies());
    }
    glPopAttrib();
    // The calls above change OpenGL directly, past the state cache, so the cache is reset
    // afterwards.
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaults();
  }
  TQVRBaseSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
}

// ---------------------------------------------------------------------------------------------
// TXGraphDebugger

const TMetaClass& TXGraphDebugger::StaticClass()
{
  static const TMetaClass M("TXGraphDebugger", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXGraphDebugger>(), {});
  return M;
}

TXGraphDebugger::TXGraphDebugger(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FStarts(std::make_unique<TAffineVectorList>()),
    FEnds(std::make_unique<TAffineVectorList>()), FPoints(std::make_unique<TAffineVectorList>())
{
  IncludeObjectStyle(osNoVisibilityCulling);
}

TXGraphDebugger::~TXGraphDebugger() { Clear(); }

void TXGraphDebugger::Clear()
{
  FStarts->Clear();
  FEnds->Clear();
  FPoints->Clear();
}

void TXGraphDebugger::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  (void)ARci, (void)ADrawSelf, (void)ADrawChildren;
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_LINES);
  // The lists are filled separately, so the shorter one sets the number of whole segments.
  const Integer Segments = std::min(FStarts->Count(), FEnds->Count());
  for (Integer I = 0; I < Segments; ++I) {
    const TVector3f& A = (*FStarts)[I];
    const TVector3f& B = (*FEnds)[I];
    glVertex3f(A.X, A.Y, A.Z);
    glVertex3f(B.X, B.Y, B.Z);
  }
  glEnd();
  glColor4f(1, 1, 0, 1);
  glBegin(GL_LINES);
  for (Integer I = 0; I < FPoints->Count(); ++I) {
    const TVector3f& P = (*FPoints)[I];
    for (int Axis = 0; Axis < 3; ++Axis) {
      TVector3f D{0, 0, 0};
      D[Axis] = 0.1f;
      glVertex3f(P.X + D.X, P.Y + D.Y, P.Z + D.Z);
      glVertex3f(P.X - D.X, P.Y - D.Y, P.Z - D.Z);
    }
  }
  glEnd();
}
