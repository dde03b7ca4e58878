// base_classes.h - the engine's base classes: objects that report changes to their owners,
// components the clock advances, coordinates and nodes.
// Main thread only. Owners are never owned by what they hold.
#pragma once

#include <functional>
#include <memory>

#include "qvrbase/core/vector_types.h"
#include "rtl/collection.h"
#include "rtl/component.h"

class TFiler;
class TReader;
class TWriter;
class TStream;
class TCubicSpline;
class TQVRCoordinates;
class TQVRUpdateAbleComponent;

// What every Advance receives: the delta time and then the new time, in seconds.
struct TQVRProgressTimes
{
  Double DeltaTime = 0;
  Double NewTime = 0;
};

// A persistent object that reports its changes to its owner.
class TQVRUpdateAbleObject : public TPersistent
{
public:
  using TOwnerArg = TPersistent*;

  explicit TQVRUpdateAbleObject(TPersistent* AOwner);            // AOwner: not owned, may be nullptr

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TPersistent* GetOwner() const override { return FOwner; }
  TPersistent* Owner() const { return FOwner; }
  Integer UpdateCounter() const { return FUpdateCounter; }

  void BeginUpdate();
  // The last EndUpdate sends one report; an EndUpdate without BeginUpdate keeps the counter at 0.
  void EndUpdate();
  // Nothing while an update is open or without owner; else the owner's report, then OnNotifyChange.
  virtual void ReportChange(TPersistent* ASender);

  std::function<void(TQVRUpdateAbleObject* ASender)> OnNotifyChange;

protected:
  // The owner as the component that handles reports, or nullptr.
  TQVRUpdateAbleComponent* OwnerComponent()
  {
    ResolveOwner();
    return FOwnerComponent;
  }

private:
  // Finds what the owner is, once: the owner is fixed, but a report during its construction may
  // not find it yet, so a miss is looked up again.
  void ResolveOwner();

  TPersistent* FOwner;                                           // not owned
  TQVRUpdateAbleObject* FOwnerObject = nullptr;                  // FOwner as one of these, or nullptr
  TQVRUpdateAbleComponent* FOwnerComponent = nullptr;
  Integer FUpdateCounter = 0;
};

// A component the engine clock advances once per progress step.
class TQVRCadenceAbleComponent : public TComponent
{
public:
  explicit TQVRCadenceAbleComponent(TComponent* AOwner) : TComponent(AOwner) {}

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  virtual void Advance(const TQVRProgressTimes& ATimes) { (void)ATimes; }
  // The same as receiving the removal notice of AComponent.
  void DropFreeNotification(TComponent* AComponent);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
};

// A cadenced component whose changes travel up to owners of its kind.
class TQVRUpdateAbleComponent : public TQVRCadenceAbleComponent
{
public:
  explicit TQVRUpdateAbleComponent(TComponent* AOwner) : TQVRCadenceAbleComponent(AOwner) {}

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Passes the report to an owner of this kind, with this component as sender.
  virtual void ReportChange(TPersistent* ASender);
  // Coordinates owned by this component offer each change here first; true takes it (then the
  // coordinates neither report further nor fire their event). Scene objects take them.
  virtual bool HandleCoordinateChange(TQVRCoordinates* ACoordinates);
};

// Lets a plain object take part in the clock's progress through a callback.
class TQVRCadenceAbleComponentProxy : public TQVRCadenceAbleComponent
{
public:
  explicit TQVRCadenceAbleComponentProxy(TComponent* AOwner) : TQVRCadenceAbleComponent(AOwner) {}

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;

  std::function<void(const TQVRProgressTimes& ATimes)> OnProgress;
};

// How W follows when the coordinates are set from three components: 1 for a point, 0 for a vector,
// kept for the free style.
enum TQVRCoordinatesStyle : Byte { csPoint, csVector, csFree };

class TQVRCoordinates : public TQVRUpdateAbleObject
{
public:
  explicit TQVRCoordinates(TPersistent* AOwner) : TQVRCoordinates(AOwner, TVector4f{}, csFree) {}
  TQVRCoordinates(TPersistent* AOwner, const TVector4f& AValue, TQVRCoordinatesStyle AStyle);

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From other coordinates: X, Y, Z and W, without a report; else the persistent object's assignment.
  void Assign(const TPersistent* ASource) override;
  // Owned by a component that handles coordinate changes: that handler, whatever the counter.
  void ReportChange(TPersistent* ASender) override;
  // "Coordinates": the 16 bytes X, Y, Z, W.
  void DefineProperties(TFiler& AFiler) override;

  TQVRCoordinatesStyle Style() const { return FStyle; }
  void SetStyle(TQVRCoordinatesStyle AStyle) { FStyle = AStyle; }

  Single X() const { return FCoords.X; }
  Single Y() const { return FCoords.Y; }
  Single Z() const { return FCoords.Z; }
  Single W() const { return FCoords.W; }
  void SetX(Single AValue) { SetCoordinate(0, AValue); }
  void SetY(Single AValue) { SetCoordinate(1, AValue); }
  void SetZ(Single AValue) { SetCoordinate(2, AValue); }
  void SetW(Single AValue) { SetCoordinate(3, AValue); }
  // AIndex 0..3; anything else is ignored.
  void SetCoordinate(Integer AIndex, Single AValue);

  // Sets the four values without a report.
  void Initialize(const TVector4f& AValue);
  void SetVector4NoNotify(const TVector4f& AValue) { FCoords = AValue; }
  void SetAffineNoNotify(const TVector3f& AValue);               // W by style

  // Each followed by one report.
  void Translate(const TVector3f& ADelta);
  void AddScaledVector(Single AFactor, const TVector4f& AVector);
  void AddScaledAffineVector(Single AFactor, const TVector3f& AVector);
  void Rotate(const TVector3f& AAxis, Single AAngle);            // radians
  void Normalize();                                              // X, Y, Z to length 1, W := 0
  void Invert();
  void Scale(Single AFactor);                                    // X, Y, Z; W kept
  void SetVector(Single AX, Single AY, Single AZ);               // W := 0
  void SetPoint(Single AX, Single AY, Single AZ);                // W := 1
  void SetVector4(Single AX, Single AY, Single AZ, Single AW);
  void SetAsVector(const TVector4f& AValue);                     // W 1 (point), 0 (vector) or kept (free)
  void SetAsAffineVector(const TVector3f& AValue);               // W by style

  Single VectorLength() const;                                   // of X, Y, Z
  Single MaxXYZ() const;
  // X, Y and Z equal to those of AVector, bit for bit.
  bool Equals(const TVector3f& AVector) const;
  TVector3f GetAsAffineVector() const { return {FCoords.X, FCoords.Y, FCoords.Z}; }
  void CopyAffineVector(TVector3f& ADestination) const { ADestination = GetAsAffineVector(); }
  const TVector4f& AsVector() const { return FCoords; }
  TVector4f* AsAddress() { return &FCoords; }
  // "(%g; %g; %g)", with W for the free style.
  String GetAsString() const;

  // The value-list form: the integer 0, the boolean true, the 16 bytes.
  void WriteData(TWriter& AWriter) const;
  // Raises EFilerError for another archive version.
  void ReadData(TReader& AReader);
  void WriteBinaryData(TStream& AStream) const;
  // Raises EReadError when fewer than 16 bytes are left.
  void ReadBinaryData(TStream& AStream);

private:
  void SetW3(const TVector3f& AValue);

  TQVRCoordinatesStyle FStyle;
  TVector4f FCoords;
};

// Coordinates that publish W too.
class TQVRCoordinates4 : public TQVRCoordinates
{
public:
  using TQVRCoordinates::TQVRCoordinates;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

class TQVRNodes;

// A point of a path; X, Y and Z are streamed only when they are not 0.
class TQVRNode : public TCollectionItem
{
public:
  explicit TQVRNode(TCollection* ACollection) : TCollectionItem(ACollection) {}

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another node: the four values; else the collection item's assignment.
  void Assign(const TPersistent* ASource) override;
  // "%.4f; %.4f; %.4f" of X, Y, Z.
  String DisplayName() const override;

  Single X() const { return FCoords.X; }
  Single Y() const { return FCoords.Y; }
  Single Z() const { return FCoords.Z; }
  void SetX(Single AValue) { SetCoordinate(0, AValue); }
  void SetY(Single AValue) { SetCoordinate(1, AValue); }
  void SetZ(Single AValue) { SetCoordinate(2, AValue); }
  // AIndex 0..2; then the report of the node collection.
  void SetCoordinate(Integer AIndex, Single AValue);
  bool StoreCoordinate(Integer AIndex) const;
  TVector3f GetAsAffineVector() const { return {FCoords.X, FCoords.Y, FCoords.Z}; }
  const TVector4f& AsVector() const { return FCoords; }
  void SetAsVector(const TVector4f& AValue);

private:
  TVector4f FCoords;
};

class TQVRNodes : public TOwnedCollection
{
public:
  // AItemClass nullptr: TQVRNode.
  explicit TQVRNodes(TPersistent* AOwner, TClass AItemClass = nullptr);

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRNode* GetItem(Integer AIndex) const;
  TQVRNode* AddNode();
  // Without a pending update, an owner that is an updateable component gets the report.
  virtual void ReportChange();
  // A spline through X, Y and Z of all nodes in order, one knot per node; the caller owns it.
  std::unique_ptr<TCubicSpline> CreateSpline() const;

protected:
  void Update(TCollectionItem* AItem) override;
};
