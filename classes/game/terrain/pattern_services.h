// pattern_services.h - what patterns and decals ask of the subsystems above the terrain: the world's
// collision grid, the space partition the map's objects and decals live under, the player that makes
// game objects, the view footprint the pattern mask draws within, and the decal uniforms of a direct
// shader. Each is a small interface with a default that the tools and tests use; the owners above
// implement them. Pointers to objects live no longer than the call that fetched them. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/mesh/render_pools.h"
#include "rtl/types.h"

class TQVRBaseSceneObject;
class TQVRParserEx;
class TQVRTreeFile;
class TStream;
class TXDecal;
struct TQVRRenderContextInfo;

// The world's collision and path grid: R rows (first index) by C columns, two cells per unit, one
// 32-bit tag per cell. Reads outside give 0, writes outside are ignored. The map's world implements
// it above the terrain.
class TXPatternWorld
{
public:
  virtual ~TXPatternWorld() = default;
  virtual Integer RowCount() const = 0;
  virtual Integer ColumnCount() const = 0;
  virtual Integer GetTag(Integer ARow, Integer AColumn) const = 0;
  virtual void SetTag(Integer ARow, Integer AColumn, Integer ATag) = 0;
};

// The node the map's objects and decals live under. The default is a plain node (its own or one
// given) whose children are its objects; it has no pools.
class TXPatternSpace
{
public:
  // ANode nullptr: the space makes and owns a node of its own.
  explicit TXPatternSpace(TQVRBaseSceneObject* ANode = nullptr);
  virtual ~TXPatternSpace();
  TXPatternSpace(const TXPatternSpace&) = delete;
  TXPatternSpace& operator=(const TXPatternSpace&) = delete;

  // The parent of new decals and of the objects the default player makes.
  virtual TQVRBaseSceneObject* Node() const { return FNode; }
  // The pools decals register with; nullptr: decals are drawn as children of the node.
  virtual TXRenderShaderLODPoolCollection* ShaderLODPools() { return nullptr; }
  // How the pools draw decals.
  virtual TXRenderPoolEvent DecalRender() { return nullptr; }
  // A decal under the node took AList of the pools (nullptr: none) for its material.
  virtual void DecalPoolChanged(TXDecal* ADecal, TXRenderShaderLODList* AList)
  {
    (void)ADecal;
    (void)AList;
  }
  // The objects whose ground rectangles meet scene x AX0..AX1, z AZ0..AZ1, in the partition's order.
  // The default takes every child of the node whose position lies in the rectangle.
  virtual void CollectObjectsInRect(Single AX0, Single AZ0, Single AX1, Single AZ1, std::vector<TQVRBaseSceneObject*>& AList);
  // The race and object type of a game object; false for any other object. The default knows the
  // objects of TXPatternRecorder.
  virtual bool GameObjectNames(TQVRBaseSceneObject* AObject, String& ARace, String& ABase) const;

private:
  std::unique_ptr<TQVRBaseSceneObject> FOwnNode;
  TQVRBaseSceneObject* FNode = nullptr;   // not owned unless FOwnNode
};

// The player a pattern's game objects are made for, and the game-object operations the stamp uses.
class TXPatternPlayer
{
public:
  virtual ~TXPatternPlayer() = default;
  // A game object of the race's object type at APosition, a child of the space partition; nullptr
  // when the race or the type is unknown.
  virtual TQVRBaseSceneObject* CreateGameObject(const String& ARace, const String& ABase, const TVector3f& APosition) = 0;
  // Turns the object about its up axis by ADegrees.
  virtual void VirtualTurn(TQVRBaseSceneObject* AObject, Single ADegrees);
  // The object's offset property: whether it keeps itself on the ground.
  virtual bool AutoOffset(TQVRBaseSceneObject* AObject) const;
  virtual void SetAutoOffset(TQVRBaseSceneObject* AObject, bool AValue);
};

// One game object the recorder made.
class TXRecordedGameObject;

// The default player: records what it is asked to make as plain scene objects under a node (the
// space's node when given), which the default space recognises as game objects. An empty base name
// is refused, as an unknown type is.
class TXPatternRecorder : public TXPatternPlayer
{
public:
  explicit TXPatternRecorder(TQVRBaseSceneObject* ANode) : FNode(ANode) {}
  TQVRBaseSceneObject* CreateGameObject(const String& ARace, const String& ABase, const TVector3f& APosition) override;
  void VirtualTurn(TQVRBaseSceneObject* AObject, Single ADegrees) override;
  bool AutoOffset(TQVRBaseSceneObject* AObject) const override;
  void SetAutoOffset(TQVRBaseSceneObject* AObject, bool AValue) override;

  // What was made, in order (the objects belong to the node).
  struct TRecord
  {
    String Race, Base;
    TQVRBaseSceneObject* Object = nullptr;   // not owned
  };
  const std::vector<TRecord>& Records() const { return FRecords; }
  // The turn an object was given in total, in degrees; 0 for objects the recorder did not make.
  static Single TurnOf(const TQVRBaseSceneObject* AObject);
  static bool AutoOffsetOf(const TQVRBaseSceneObject* AObject);

private:
  TQVRBaseSceneObject* FNode;   // not owned
  std::vector<TRecord> FRecords;
};

// Whether the object was made by TXPatternRecorder, with its names.
bool RecordedGameObjectNames(const TQVRBaseSceneObject* AObject, String& ARace, String& ABase);

// The ground under the main view: four corner points (scene x, z). The default knows none, and the
// pattern mask then draws the whole mask.
class TXViewFootprint
{
public:
  virtual ~TXViewFootprint() = default;
  virtual bool GroundFootprint(TQVRRenderContextInfo& ARci, TVector3f (&APoints)[4])
  {
    (void)ARci;
    (void)APoints;
    return false;
  }
};

// Fills the decal uniforms of the direct shader that runs when a decal is drawn; default nothing.
class TXDecalShaderUniforms
{
public:
  virtual ~TXDecalShaderUniforms() = default;
  virtual void ApplyDecalUniforms(TQVRRenderContextInfo& ARci, TXDecal* ADecal)
  {
    (void)ARci;
    (void)ADecal;
  }
};

// The season set the map shows now (nullptr: none); asked anew every time.
class TXSeasonSet;
using TXSeasonSetQuery = std::function<TXSeasonSet*()>;

// What the pattern and decal libraries share in reading their files: the file through the engine
// file system (false when missing; else AFile's LoadFromStream, and the name kept), and a stream's
// document (false, logged naming AWhat and the line, when it does not parse).
bool LoadLibraryFile(TQVRTreeFile& AFile, const String& AFileName);
bool ParseLibraryStream(TStream* AStream, TQVRParserEx& ADocument, const char* AWhat);
