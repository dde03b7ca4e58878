// editor_brush.h - the map editor's manipulator: for the picked scene objects it draws move arrows,
// rotation rings or scale cubes with the three plane squares and a centre handle and a frame box,
// finds the handle under the mouse, and moves or turns its objects while the edit manager drags a
// handle; it outlines the picked game objects as selected. The brush owns its entries, not their
// objects, which it watches for their destruction. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"

// One manipulated object and its state at the start of a drag (world space).
struct TXBrushSceneObject
{
  TQVRBaseSceneObject* Object = nullptr;       // not owned
  TVector3f Offset{}, StartPosition{}, StartDirection{}, StartUp{};
  // Hears of the object's end for the brush (one watcher an entry keeps a watch list short).
  std::unique_ptr<TComponent> Watcher;
};

// The handle found by the last hit test. Kinds: 0 none, 1 move, 2 rotate, 3 scale; axes: X 1, Y 2, Z 4.
struct TXEditorBrushHit
{
  Byte HitKind = 0;
  Byte HitAxes = 0;
  TXBrushSceneObject* HitEntry = nullptr;      // not owned; nil in group mode
  TVector4f HitBox[8]{};
  TVector3f HitCentre{}, HitAxisX{}, HitAxisY{}, HitAxisZ{}, HitPoint{};
};

// One manipulator: its centre, its axes X, Y, Z and its frame box.
struct TXManipulator
{
  TVector3f Centre{}, Axes[3]{};
  TVector4f Box[8]{};
  TXBrushSceneObject* Entry = nullptr;         // nil in group mode
};

class TXEditorBrush : public TQVRBaseSceneObject
{
public:
  explicit TXEditorBrush(TComponent* AOwner);
  ~TXEditorBrush() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  void Clear();
  // Nothing for nullptr or an object already present.
  void AddObject(TQVRBaseSceneObject* AObject);
  // The entries become AObjects' as Clear and AddObject of each in turn would make them; an object
  // that was present already keeps its watch (its entry starts afresh all the same).
  void SetObjects(const std::vector<TQVRBaseSceneObject*>& AObjects);
  // Takes any component: a notification names one that may be half destroyed already.
  int IndexOfObject(const TComponent* AObject) const;
  TXBrushSceneObject* GetEntry(int AIndex) const;      // nullptr outside 0..count - 1
  int GetCount() const { return static_cast<int>(FEntries.size()); }

  // Window pixels, y from the top. False at once with ManipulationKind 0; the hit record stays.
  bool HitTest(Integer AX, Integer AY);
  // The ray from AOrigin along the unit ADirection, as UpdateRay would set it from the mouse.
  void SetRay(const TVector3f& AOrigin, const TVector3f& ADirection);
  void FindHandle();
  const TXEditorBrushHit& Hit() const { return FHit; }
  void BeginDrag(const TXEditorBrushHit& AHit);
  // The hit entry (every entry in group mode) to APoint plus its offset from the centre.
  void MoveTo(const TXEditorBrushHit& AHit, const TVector3f& APoint);
  // Each object turns about its own origin by AAngle radians about AAxis from its start state.
  void RotateBy(const TXEditorBrushHit& AHit, const TVector3f& AAxis, Single AAngle);
  void EndDrag() {}
  // The manipulator at ACounter (start at 0), advancing it; false when there are no more: one in
  // group mode, one per entry otherwise, none without entries.
  bool NextManipulator(Integer& ACounter, TXManipulator& AOut);
  // All of them in order.
  std::vector<TXManipulator> Manipulators();

  TVector4f PlaneColorXY{1, 1, 0, 0.2f}, PlaneColorYZ{1, 1, 0, 0.2f}, PlaneColorZX{1, 1, 0, 0.2f};
  Single PlaneSize = 0.1f;
  Single CentreSize = 0.1f / 3;
  TVector4f AxisColorX{1, 0, 0, 1}, AxisColorY{0, 1, 0, 1}, AxisColorZ{0, 0, 1, 1};
  // X, Y, Z by number 0, 1, 2.
  const TVector4f& AxisColorOf(Integer AAxis) const { return AAxis == 0 ? AxisColorX : AAxis == 1 ? AxisColorY : AxisColorZ; }
  Single AxisLength = 0.4f, ArrowLength = 0.1f, ArrowRadius = 0.01f, ArrowBaseDepth = 0.015f, CubeSize = 0.03f;
  TVector4f BoxColor{1, 1, 1, 0.5f};
  Byte ManipulationKind = 1;
  bool GroupMode = true;
  bool WorldAxes = false;
  bool ShowBox = true;
  bool UseGroundRect = false;
  // The box a game object's space-partition entry keeps for it (relative to its position), when that
  // box is valid; the owner knows game objects. With UseGroundRect group mode frames that box.
  std::function<bool(TQVRBaseSceneObject* AObject, TAABB& ABox)> OnGetGroundRect;
  // Draws a picked object's selection outline in world coordinates (the owner knows which objects
  // have one: game objects, following the ground); empty: no outlines.
  std::function<void(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* AObject)> RenderSelection;
  const TVector3f& RayOrigin() const { return FRayOrigin; }
  const TVector3f& RayDirection() const { return FRayDirection; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // An object's box in the group frame: the ground rectangle's box, else its corners in the world.
  void GroupBox(TQVRBaseSceneObject* AObject, THmgBox& ABox) const;
  void UpdateRay(Integer AX, Integer AY);
  void DrawManipulator(const TXManipulator& AM);
  void Consider(const TXManipulator& AM, Byte AKind, Byte AAxes, const TVector3f& AHitPoint, Single& ABest);
  friend class TXBrushEntryWatcher;
  // The entry of a dying object goes; its watcher, whose notice this is, waits for the next Clear.
  void ObjectGone(const TComponent* AObject);

  // A new entry for AObject, watching it.
  std::unique_ptr<TXBrushSceneObject> NewEntry(TQVRBaseSceneObject* AObject);

  std::vector<TXBrushSceneObject*> FEntries;   // in order; owned by FPresent
  std::unordered_map<const TComponent*, std::unique_ptr<TXBrushSceneObject>> FPresent;   // by object
  std::vector<std::unique_ptr<TComponent>> FRetired;
  TVector3f FRayOrigin{0, 0, 0}, FRayDirection{1, 0, 0};
  TXEditorBrushHit FHit;
};

// A unit vector at right angles to AAxis.
TVector3f PerpendicularOf(const TVector3f& AAxis);
