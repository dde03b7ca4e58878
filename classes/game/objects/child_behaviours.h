// child_behaviours.h - behaviours that drive other objects from their owner: TXProgressChildrenBehaviour
// steps chosen game objects (or, in full mode, every game object of the owner's subtree), which a game
// object's own step does not; the TLF animation behaviours make followers track the transformation
// frame animation of a game object's actor, each follower keeping the local matrix it had when attached
// as its offset. The plain variant loads the matrix as it is, the children variant decomposes it.
// Objects are held by script handle, so a freed one is skipped; none is owned.
#pragma once

#include <vector>

#include "game/objects/behaviours.h"

class TXProgressChildrenBehaviour : public TQVRBehaviour
{
public:
  explicit TXProgressChildrenBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;

  Integer AddObject(TXGameObject* AObject);    // its index; -1 for nil
  void DeleteObject(Integer AIndex);           // ignored outside the list
  Integer RemoveObject(TXGameObject* AObject); // the former index, -1 when absent
  void ClearObjects() { FObjects.clear(); }
  Integer ObjectCount() const { return Integer(FObjects.size()); }
  Integer IndexOfObject(TXGameObject* AObject) const;
  TXGameObject* GetObject(Integer AIndex) const;   // nil outside the list or when freed

  bool FullProgress = false;

private:
  std::vector<Cardinal> FObjects;              // game object handles
};

// The followers of a game object's TLF animation; the two registered classes below differ only in
// how a follower takes its matrix, and neither is a kind of the other.
class TXTLFFollowersBehaviour : public TQVRBehaviour
{
public:
  // The same followers and offsets (not copies) and the driving object.
  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamInt(const String& AName, Integer AValue) override;

  // Attaches the object with its current local matrix as its offset.
  void AddObject(TXGameObject* AObject);
  // Destroys every follower (through its own deferred destruction) and empties the lists.
  void Clear();
  Integer GetObjectCount() const { return Integer(FFollowers.size()); }
  TXGameObject* TLFObject() const { return XGameObjectOfHandle(Integer(FTLFObject)); }
  void SetTLFObject(TXGameObject* AObject);

protected:
  explicit TXTLFFollowersBehaviour(TQVRCollection* ACollection);
  // Gives the follower its animated matrix.
  virtual void PlaceFollower(TQVRBaseSceneObject* AFollower, const TMatrix4f& AMatrix) = 0;

private:
  struct TFollower
  {
    Cardinal Handle;
    TMatrix4f Offset;
  };
  Cardinal FTLFObject = 0;
  std::vector<TFollower> FFollowers;
  Integer FLastFrame = -1;
};

// Loads the follower's local matrix as it is.
class TXTLFAnimationBehaviour : public TXTLFFollowersBehaviour
{
public:
  explicit TXTLFAnimationBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

protected:
  void PlaceFollower(TQVRBaseSceneObject* AFollower, const TMatrix4f& AMatrix) override;
};

// Sets the follower's local matrix through the decomposing setter, as child objects need.
class TXTLFAnimationChildrenBehaviour : public TXTLFFollowersBehaviour
{
public:
  explicit TXTLFAnimationChildrenBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

protected:
  void PlaceFollower(TQVRBaseSceneObject* AFollower, const TMatrix4f& AMatrix) override;
};
