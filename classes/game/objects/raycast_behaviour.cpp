// raycast_behaviour.cpp - four-wheel ground fitting.
#include "game/objects/raycast_behaviour.h"

#include "game/objects/game_object.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/filer.h"

namespace {

// Visits axis 1 left, axis 1 right, axis 2 left, axis 2 right. ReadFromFiler relies on this being
// the order WriteToFiler uses in its own loops.
template <class F> void ForEachWheel(TXRayCastBehaviourAxis& A1, TXRayCastBehaviourAxis& A2, F AVisit)
{
  for (auto* A : {&A1, &A2}) {
    AVisit(*A, A->WheelLeft);
    AVisit(*A, A->WheelRight);
  }
}

void LoadWheel(const TQVRParserStruct* AStruct, TXRayCastBehaviourWheel& AWheel)
{
  // A missing wheel keeps its settings, but once the wheel's struct exists, each key missing
  // inside it becomes zero.
  if (!AStruct)
    return;
  AWheel.Position = AStruct->GetAffineVectorValue("Position", {0, 0, 0});
  AWheel.Min = AStruct->GetFloatValue("Min", 0);
  AWheel.Max = AStruct->GetFloatValue("Max", 0);
  AWheel.Stiffness = AStruct->GetFloatValue("Stiffness", 0);
}

void SaveWheel(TQVRParserStruct* AStruct, const TXRayCastBehaviourWheel& AWheel)
{
  AStruct->SetAffineVectorValue("Position", AWheel.Position);
  AStruct->SetFloatValue("Min", AWheel.Min);
  AStruct->SetFloatValue("Max", AWheel.Max);
  AStruct->SetFloatValue("Stiffness", AWheel.Stiffness);
}

}  // namespace

const TQVRCollectionItemClass& TXRayCastBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXRayCastBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXRayCastBehaviour>(),
                                         {.DisplayName = "MultipleRayCast",
                                          .DisplayDescription = "Multiple points raycast behaviour", .IsUniqueItem = true});
  return M;
}

TXRayCastBehaviour::TXRayCastBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

void TXRayCastBehaviour::Assign(const TPersistent* ASource)
{
  // WorldPosition and the axis Direction are left out because Advance computes them anew. The base
  // Assign below runs for any source, so it decides about foreign ones.
  if (auto* S = dynamic_cast<const TXRayCastBehaviour*>(ASource)) {
    for (auto [To, From] : {std::pair{&Axis1, &S->Axis1}, std::pair{&Axis2, &S->Axis2}}) {
      for (auto [W, V] : {std::pair{&To->WheelLeft, &From->WheelLeft}, std::pair{&To->WheelRight, &From->WheelRight}}) {
        W->Position = V->Position;
        W->Min = V->Min;
        W->Max = V->Max;
        W->Stiffness = V->Stiffness;
      }
    }
  }
  TQVRBehaviour::Assign(ASource);
}

void TXRayCastBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  (void)ATimes;
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!RayFunction || !Owner)
    return;
  TVector3f Sum{0, 0, 0};
  for (auto* A : {&Axis1, &Axis2}) {
    for (auto* W : {&A->WheelLeft, &A->WheelRight}) {
      // X and Z come from the turned and moved contact point, then Y is replaced by the ground
      // height there. A wheel at (1, 0, 2) on an unturned, unscaled owner at (10, 5, 20) lands at
      // (11, 5, 22), and Y becomes the ground height at (11, 22).
      W->WorldPosition = Owner->LocalToWorldAffine(W->Position);
      W->WorldPosition.Y = RayFunction(W->WorldPosition.X, W->WorldPosition.Z);
      Vec3AddInPlace(Sum, W->WorldPosition);
    }
    // Leaves a unit vector along the line between the axis's two ground points, so its tilt is the
    // slope between these wheels.
    Vec3Sub(A->WheelLeft.WorldPosition, A->WheelRight.WorldPosition, A->Direction);
    Vec3NormalizeInPlace(A->Direction);
  }
  TVector3f Side, N, Up;
  // Side is taken from the owner's present orientation and carries the heading over, so it must be
  // computed before Up and Direction are overwritten below.
  Vec3Cross(Owner->Direction()->GetAsAffineVector(), Owner->Up()->GetAsAffineVector(), Side);
  Vec3NormalizeInPlace(Side);
  // N stands at right angles to both axis lines, so it needs lines that are not parallel. On flat
  // ground with axis 1 along X and axis 2 along Z, N is (0, 1, 0). An owner with direction (0, 1,
  // 0) and up (1, 0, 0) has side (0, 0, -1), and the new up is again (1, 0, 0): it keeps its
  // heading.
  Vec3Cross(Axis2.Direction, Axis1.Direction, N);
  Vec3Cross(Side, N, Up);
  // The mean of the four ground points; heights 1, 1, 2 and 2 put the owner at 1.5.
  Owner->Position()->SetAsAffineVector({Sum.X * 0.25f, Sum.Y * 0.25f, Sum.Z * 0.25f});
  Owner->Up()->SetAsAffineVector(Up);
  Owner->Direction()->SetAsAffineVector(N);
  if (auto* G = XAsGameObject(Owner))
    G->OrientationChanged = true;
}

void TXRayCastBehaviour::WriteToFiler(TWriter& AWriter) const
{
  TQVRBehaviour::WriteToFiler(AWriter);
  for (const auto* A : {&Axis1, &Axis2})
    for (const auto* W : {&A->WheelLeft, &A->WheelRight}) {
      // The position goes out as raw memory, so the size and layout of the vector type are part of
      // the stored format.
      AWriter.Write(&W->Position, sizeof(W->Position));
      AWriter.WriteSingle(W->Min);
      AWriter.WriteSingle(W->Max);
      AWriter.WriteSingle(W->Stiffness);
    }
}

void TXRayCastBehaviour::ReadFromFiler(TReader& AReader)
{
  TQVRBehaviour::ReadFromFiler(AReader);
  ForEachWheel(Axis1, Axis2, [&](TXRayCastBehaviourAxis&, TXRayCastBehaviourWheel& W) {
    AReader.Read(&W.Position, sizeof(W.Position));
    W.Min = AReader.ReadSingle();
    W.Max = AReader.ReadSingle();
    W.Stiffness = AReader.ReadSingle();
  });
}

bool TXRayCastBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // An axis that is not found keeps its wheels, and the result is still true; false means only
  // that there was no struct.
  for (auto [A, Key] : {std::pair{&Axis1, "Axis1"}, std::pair{&Axis2, "Axis2"}})
    if (const TQVRParserStruct* S = AStruct->FindKey(Key)) {
      LoadWheel(S->FindKey("WheelLeft"), A->WheelLeft);
      LoadWheel(S->FindKey("WheelRight"), A->WheelRight);
    }
  return true;
}

bool TXRayCastBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  for (auto [A, Key] : {std::pair{&Axis1, "Axis1"}, std::pair{&Axis2, "Axis2"}}) {
    TQVRParserStruct* S = AStruct->ForceKey(Key);
    SaveWheel(S->ForceKey("WheelLeft"), A->WheelLeft);
    SaveWheel(S->ForceKey("WheelRight"), A->WheelRight);
  }
  return true;
}
