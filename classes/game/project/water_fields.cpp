/*
 * Keeps a map's rectangles of water: creates, finds, saves, loads and draws them.
 * TXWaterFields::Add hangs each field under the space partition and puts it in the water pool
 * shared with the terrain; the field then draws two triangles with the terrain water's shader,
 * alpha and offset, which it reaches through FOwner. That link and the list entry must go
 * together, whether the list deletes the field or the field is destroyed elsewhere. The space
 * partition must be set before fields are added or read.
 */
#include "game/project/water_fields.h"

#include <algorithm>
#include <cmath>

#include "game/objects/space_partition.h"
#include "game/render/water_types.h"
#include "game/project/map_stream.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/aabb.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "rtl/exceptions.h"
#include "rtl/field_properties.h"
#include "rtl/strings.h"
#include "rtl/streams.h"

namespace {

// Water fields are drawn after the other pools of the pass, without a water manager from any
// distance, else as far as its reflection mode draws water.
constexpr Single cWaterFieldReach = 1.0e9f;
constexpr Integer cWaterFieldOrder = 100;

} // namespace

const TMetaClass& TXWaterField::StaticClass()
{
  using C = TXWaterField;
  // The water manager and the owning list are plain objects, reached through their getters. The
  // field's Name is its own text, found before the component's.
  static const TMetaClass M("TXWaterField", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXWaterField>(),
                            {FieldStringProperty<&C::Name>("Name"), FieldFloatProperty<&C::Height>("Height", 1),
                             FieldFloatProperty<&C::Width>("Width", 1), FieldFloatProperty<&C::OffsetY>("OffsetY", 0)});
  return M;
}

// Why -1: a field is named before it has a parent, so its index among the children is -1.
TXWaterField::TXWaterField(TComponent* AOwner) : TQVRBaseSceneObject(AOwner), Name("WaterField-1") {}

// A field may be destroyed from outside the list; Forget then takes its pointer out. Delete clears
// FOwner beforehand, so this step is skipped there.
TXWaterField::~TXWaterField()
{
  if (FOwner)
    FOwner->Forget(this);
}

Single TXWaterField::X() const { return Position()->X(); }
Single TXWaterField::Y() const { return Position()->Y(); }
Single TXWaterField::Z() const { return Position()->Z(); }

void TXWaterField::SetCentre(Single AX, Single AZ)
{
  Position()->SetPoint(AX, Position()->Y(), AZ);
  // The partition files the field by sector, so without this update a moved field would stay under
  // its old place.
  if (TXSpacePartition* Partition = FOwner ? FOwner->SpacePartition() : nullptr)
    if (TXSpaceChild* Child = Partition->SpaceChildOf(this))
      Child->UpdateSectors();
}

bool TXWaterField::WaterLevelAt(Single AX, Single AZ, Single& ALevel) const
{
  // Width runs along X and Height along Z, edges included: a Width of 10 centred on X 5 covers 0
  // to 10. Outside, ALevel is left untouched.
  if (std::fabs(AX - X()) > Width / 2 || std::fabs(AZ - Z()) > Height / 2)
    return false;
  // The same sum as the height drawn in RenderContent; change both together or the level found
  // will not match the visible surface.
  ALevel = Y() + WaterOffset() + OffsetY;
  return true;
}

// Takes any two opposite corners: (0, 0) and (-1, -1) give a 1 by 1 field centred on (-0.5, -0.5).
// SetCentre comes last so that the sectors are updated with the new size.
void TXWaterField::SetRect(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  Width = std::fabs(AX1 - AX2);
  Height = std::fabs(AZ1 - AZ2);
  SetCentre((AX1 + AX2) / 2, (AZ1 + AZ2) / 2);
}

TXWaterManager* TXWaterField::WaterManager() const
{
  return FOwner ? FOwner->WaterManager() : nullptr;
}

Single TXWaterField::WaterOffset() const
{
  TXTerrainWater* Water = FOwner ? FOwner->Water() : nullptr;
  // Zero without an owner or terrain water, so the level then rests on the field's own height and
  // OffsetY.
  return Water ? Water->GetCurrentWaterOffset() : 0.0f;
}

TAABB TXWaterField::GetAxisAlignedBox()
{
  TAABB Box;
  // Half sizes around the field's own origin; its position is left out, unlike in WaterLevelAt.
  AABBFromExtents(Box, {Width / 2, WaterOffset() + OffsetY, Height / 2});
  return Box;
}

void TXWaterField::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  TXTerrainWater* Water = FOwner ? FOwner->Water() : nullptr;
  if (ADrawSelf && Water && !ARci.IgnoreMaterials) {
    // Drawn at scene points, the field's own matrix undone: the water programs map the vertex
    // itself onto the reflection texture.
    const Single Y = Water->GetCurrentWaterOffset() + OffsetY + this->Y(), W = Width / 2, H = Height / 2;
    // Two triangles sharing the diagonal from (-W, H) to (W, -H). Both wind counter-clockwise seen
    // from above, in keeping with the upward normal.
    const Single Corners[6][2] = {{-W, -H}, {-W, H}, {W, -H}, {W, -H}, {-W, H}, {W, H}};
    TXTerrainWaterShader* Shader = Water->WaterShader();
    const Single Scale = Water->TextureScale();
    glPushMatrix();
    // Undoes the position only, so the points land at scene coordinates as long as the field is
    // neither turned nor scaled.
    glTranslatef(-X(), -this->Y(), -Z());
    glNormal3f(0, 1, 0);
    glBegin(GL_TRIANGLES);
    for (const auto& C : Corners) {
      const Single PX = C[0] + X(), PZ = C[1] + Z();
      if (Shader && Shader->CanUseShader()) {
        // The shader path gets the alpha value in the red component and no texture coordinates.
        glColor4f(Water->GetCurrentWaterAlphaHalfRange(), 0, 0, 0);
      } else {
        // Coordinates come from the scene position, so the texture runs on across neighbouring
        // fields: with a Scale of 0.1, PX 20 gives 2.
        glMultiTexCoord2fARB(GL_TEXTURE0, PX * Scale, PZ * Scale);
        glMultiTexCoord2fARB(GL_TEXTURE1, PX * Scale, PZ * Scale);
        glMultiTexCoord3fARB(GL_TEXTURE2, PX, Y, PZ);
      }
      glVertex3f(PX, Y, PZ);
    }
    glEnd();
    glPopMatrix();
    RenderStatistics.Triangles += 2;
    RenderStatistics.DrawnObjects += 1;
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

TXWaterFields::~TXWaterFields()
{
  Clear();
}

// Drops the pointer and the back link without deleting the field; one that is not in the list only
// loses its link.
void TXWaterFields::Forget(TXWaterField* AField)
{
  const auto It = std::find(FItems.begin(), FItems.end(), AField);
  if (It != FItems.end())
    FItems.erase(It);
  AField->FOwner = nullptr;
}

TXWaterField* TXWaterFields::Add()
{
  if (!FSpacePartition)
    return nullptr;
  auto* Field = new TXWaterField(nullptr);
  // Appended first, because the SpaceChildOf lookup below finds the field only once it belongs to
  // the partition.
  FSpacePartition->AppendChild(Field);
  Field->FOwner = this;
  if (TXSpaceChild* Child = FSpacePartition->SpaceChildOf(Field)) {
    // One pool with the terrain's water cells: one water pass, one reflection, for all of them.
    TXRenderPoolItem* Pool = FindOrAddWaterPool(FSpacePartition, FWaterManager, cWaterFieldReach);
    Pool->SortValue = cWaterFieldOrder;
    Child->MeshPool = Pool;
    // The manager sets the pool's reach with its reflection mode from now on.
    if (FWaterManager && FWaterManager->CurrentPoolItem != Pool) {
      FWaterManager->CurrentPoolItem = Pool;
      Pool->SetMaxDist(FWaterManager->WaterDrawingDistance());
    }
  }
  FItems.push_back(Field);
  return Field;
}

void TXWaterFields::Delete(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  TXWaterField* Field = FItems[size_t(AIndex)];
  FItems.erase(FItems.begin() + AIndex);
  // Cut before the delete, so the destructor does not call Forget for an entry already erased. The
  // field also leaves its parent first, which would otherwise keep a dangling child.
  Field->FOwner = nullptr;
  if (TQVRBaseSceneObject* Parent = Field->Parent())
    Parent->RemoveChild(Field, false);
  delete Field;
}

void TXWaterFields::Clear()
{
  // Works from the end, so no remaining entries have to shift.
  while (!FItems.empty())
    Delete(GetCount() - 1);
}

TXWaterField* TXWaterFields::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)] : nullptr;
}

Integer TXWaterFields::IndexOfName(const String& AName) const
{
  // Case is ignored, and among equal names the first one wins.
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FItems[size_t(I)]->Name, AName))
      return I;
  return -1;
}

void TXWaterFields::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // ReadFromStream must read the same order: count, then name, height, width, offset, x and z for
  // each field. The Y position is not stored.
  AStream->WriteInteger(GetCount());
  for (const TXWaterField* F : FItems) {
    WriteStreamString(AStream, F->Name);
    AStream->WriteSingle(F->Height);
    AStream->WriteSingle(F->Width);
    AStream->WriteSingle(F->OffsetY);
    AStream->WriteSingle(F->X());
    AStream->WriteSingle(F->Z());
  }
}

void TXWaterFields::ReadFromStream(TStream* AStream, Int64 AEnd)
{
  if (!AStream)
    return;
  // The old fields go before anything is read, so a failed load leaves an empty list and not the
  // former one.
  Clear();
  TXMapReader R(AStream, "Water fields", AEnd);
  try {
    const Integer Count = R.ReadCount(24, "field count");
    for (Integer I = 0; I < Count; ++I) {
      TXWaterField* F = Add();
      // Relies on Fail not returning, since F is used right after it.
      if (!F)
        R.Fail("no space partition for the fields");
      F->SetRect(0, 0, -1, -1);
      F->Name = R.ReadString("field name");
      F->Height = R.ReadSingle("field height");
      F->Width = R.ReadSingle("field width");
      F->OffsetY = R.ReadSingle("field offset");
      // Read in a statement of its own because C++ does not fix the order in which arguments are
      // evaluated; two reads inside the call could swap x and z.
      const Single X = R.ReadSingle("field x");
      F->SetCentre(X, R.ReadSingle("field z"));
    }
  } catch (...) {
    // Drops the fields read so far, so no half-loaded list remains, and passes the error on to the
    // caller.
    Clear();
    throw;
  }
}
