// picked_objects.h - the list of what the user has picked, in picking order: scene objects that the
// pick source (the world's space partition) collects by point, rectangle or ray. Picking sets the
// entry's own selected flag through the source, which the renderers draw as selection marks. The
// list owns neither its entries nor the source. Main thread only.
#pragma once

#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TPersistent;

class TQVRBaseSceneObject;
class TXGroup;
class TXPlayer;
class TXProject;

// What the picked lists ask of the world: its objects, what lies at a ground point, inside a ground
// rectangle or along a segment, each in the source's order; the selected flag of an entry; the
// removal of an entry. Ground coordinates are world X and Z.
class TXPickSource
{
public:
  virtual ~TXPickSource() = default;
  virtual std::vector<TQVRBaseSceneObject*> AllObjects() = 0;
  virtual std::vector<TQVRBaseSceneObject*> CollectObjectsAtPoint(Single AX, Single AZ) = 0;
  // AX1 <= AX2 and AZ1 <= AZ2.
  virtual std::vector<TQVRBaseSceneObject*> CollectObjectsInRect(Single AX1, Single AZ1, Single AX2, Single AZ2) = 0;
  virtual std::vector<TQVRBaseSceneObject*> CollectObjectsOnRay(const TVector3f& AStart, const TVector3f& AEnd) = 0;
  // The groups of APlayer's game objects (any player's for nullptr) whose ground rectangles meet the
  // quadrilateral of the four ground corners (in order round), each once.
  virtual std::vector<TXGroup*> CollectGroupsInBox(const TQuadXZ& AQuad, const TXPlayer* APlayer) = 0;
  virtual void SetSelected(TQVRBaseSceneObject* AEntry, bool AValue) = 0;
  // Frees the entry; it is gone from the source afterwards.
  virtual void DestroyObject(TQVRBaseSceneObject* AEntry) = 0;
};

// A pick source over the children of one scene object (the objects of a map): each child by its
// world axis-aligned box, its selected flag kept by the source.
class TXScenePickSource : public TXPickSource
{
public:
  explicit TXScenePickSource(TQVRBaseSceneObject* ARoot) : FRoot(ARoot) {}
  std::vector<TQVRBaseSceneObject*> AllObjects() override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsAtPoint(Single AX, Single AZ) override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsInRect(Single AX1, Single AZ1, Single AX2, Single AZ2) override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsOnRay(const TVector3f& AStart, const TVector3f& AEnd) override;
  std::vector<TXGroup*> CollectGroupsInBox(const TQuadXZ& AQuad, const TXPlayer* APlayer) override;
  void SetSelected(TQVRBaseSceneObject* AEntry, bool AValue) override;
  void DestroyObject(TQVRBaseSceneObject* AEntry) override;
  bool Selected(const TQVRBaseSceneObject* AEntry) const;

private:
  TQVRBaseSceneObject* FRoot;                  // not owned
  std::vector<const TQVRBaseSceneObject*> FSelected;
};

class TXSpacePartition;

// The pick source of a map: the space partition's queries; a game object's selected flag is its
// Picked, a decal's its Selected; other objects have none. Destroying a game object marks it
// destroyed.
class TXPartitionPickSource : public TXPickSource
{
public:
  explicit TXPartitionPickSource(TXSpacePartition* APartition) : FPartition(APartition) {}
  std::vector<TQVRBaseSceneObject*> AllObjects() override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsAtPoint(Single AX, Single AZ) override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsInRect(Single AX1, Single AZ1, Single AX2, Single AZ2) override;
  std::vector<TQVRBaseSceneObject*> CollectObjectsOnRay(const TVector3f& AStart, const TVector3f& AEnd) override;
  std::vector<TXGroup*> CollectGroupsInBox(const TQuadXZ& AQuad, const TXPlayer* APlayer) override;
  void SetSelected(TQVRBaseSceneObject* AEntry, bool AValue) override;
  void DestroyObject(TQVRBaseSceneObject* AEntry) override;

private:
  TXSpacePartition* FPartition;                // not owned
};

// The editor's list: game objects, decals, other scene objects and groups, in picking order.
class TXPickedObjects
{
public:
  TXPickedObjects(TXProject* AProject, TXPickSource* ASource) : FProject(AProject), FSource(ASource) {}
  virtual ~TXPickedObjects() = default;
  TXPickedObjects(const TXPickedObjects&) = delete;
  TXPickedObjects& operator=(const TXPickedObjects&) = delete;

  TXProject* Project() const { return FProject; }
  TXPickSource* Source() const { return FSource; }
  void SetSource(TXPickSource* ASource) { FSource = ASource; }

  // Nothing when already picked; else appended and its selected flag set: a scene object's through
  // the source, a group's Picked through its setter.
  virtual void Pick(TPersistent* AEntry);
  // Nothing for nullptr or an entry not picked; else removed and its flag cleared.
  virtual void Unpick(TPersistent* AEntry);
  // The scene object at AIndex; nullptr outside 0..count - 1 and for a group.
  TQVRBaseSceneObject* GetItem(int AIndex) const;
  // The entry at AIndex (a scene object or a group); nullptr outside 0..count - 1.
  TPersistent* GetEntry(int AIndex) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }
  bool IsPicked(const TPersistent* AEntry) const;
  // Unpicks the first entry until none is left.
  void Clear();
  // Every game object of the source, last first.
  void PickAll();
  // With a game object picked last: every game object with its base name, ignoring case.
  void PickSameBaseName();
  // Map coordinates (world Z = -y). A point when both pairs are equal, else a rectangle (an empty
  // side grows to 0.1). With AReplace the list becomes what was found; else each found entry toggles.
  void PickInRect(bool AReplace, Single AX1, Single AY1, Single AX2, Single AY2);
  // The objects along the segment, as PickInRect does with them.
  void PickOnRay(bool AReplace, const TVector3f& AStart, const TVector3f& AEnd);
  // Destroys every picked game object and decal, last first; the other entries stay picked.
  void DestroyPicked();

private:
  void TakeFound(bool AReplace, const std::vector<TQVRBaseSceneObject*>& AFound);
  void SetFlag(TPersistent* AEntry, bool AValue);

  TXProject* FProject;                         // not owned
  TXPickSource* FSource;                       // not owned
  std::vector<TPersistent*> FItems;            // not owned
};

class TXGameManager;
class TXGameObject;

// An entry of the game's picked list: a group of the controlled player or one of its lone objects.
struct TXPickedEntry
{
  TXGroup* Group = nullptr;                    // not owned
  TXGameObject* Object = nullptr;              // not owned
};

// The game's picked list: only what the game manager's player may command. A game object of a group
// is listed as its group. Every accepted change is reported to the manager, which rebuilds the
// command buttons. Selected flags are kept by the pick source; a group's Picked flag by the group.
class TXPickedGameObjects
{
public:
  TXPickedGameObjects(TXGameManager* AManager, TXPickSource* ASource) : FManager(AManager), FSource(ASource) {}
  TXPickedGameObjects(const TXPickedGameObjects&) = delete;
  TXPickedGameObjects& operator=(const TXPickedGameObjects&) = delete;

  TXPickSource* Source() const { return FSource; }
  void SetSource(TXPickSource* ASource) { FSource = ASource; }

  void Pick(TXGameObject* AObject);
  void Pick(TXGroup* AGroup);
  // A game object of a group unpicks the group; a lone one is removed and its own flag cleared.
  void Unpick(TXGameObject* AObject);
  void Unpick(TXGroup* AGroup);
  void PickObject(TXGameObject* AObject) { Pick(AObject); }
  // A game object clears its own flag, also inside a group.
  void UnpickObject(TXGameObject* AObject);
  void Clear();
  int GetCount() const { return static_cast<int>(FItems.size()); }
  const TXPickedEntry& GetItem(int AIndex) const { return FItems[static_cast<size_t>(AIndex)]; }
  const std::vector<TXPickedEntry>& Items() const { return FItems; }
  bool IsPicked(const TXGameObject* AObject) const;
  bool IsPicked(const TXGroup* AGroup) const;

  // The source's objects at the ground point that are game objects.
  std::vector<TXGameObject*> CollectGameObjectsAtPoint(Single AX, Single AZ);
  // The groups of APlayer's objects inside the ground quadrilateral (world X and Z, in order round).
  void SelectInArea(const TQuadXZ& ACorners, TXSelectionPickingMode AMode, TXPlayer* APlayer);
  // The objects whose boxes the segment crosses and their groups.
  void SelectOnRay(const TVector3f& AStart, const TVector3f& AEnd, TXPlayer* APlayer, TXSelectionPickingMode AMode);

private:
  TXPlayer* Player() const;
  bool Accepts(const TXGameObject* AObject) const;
  void SetGroupPicked(TXGroup* AGroup, bool AValue);
  void SetObjectSelected(TXGameObject* AObject, bool AValue);
  void Changed();
  void Toggle(const TXPickedEntry& AEntry);

  TXGameManager* FManager;                     // not owned
  TXPickSource* FSource;                       // not owned
  std::vector<TXPickedEntry> FItems;
};
