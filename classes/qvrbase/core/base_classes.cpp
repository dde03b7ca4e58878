// base_classes.cpp - change reports, advance, coordinates and nodes.
#include "qvrbase/core/base_classes.h"

#include <algorithm>
#include <cstring>

#include "qvrbase/core/spline.h"
#include "qvrbase/core/vector_geometry.h"
#include "rtl/filer.h"
#include "rtl/format.h"

namespace {

// Carries changes of coordinates and nodes up to their owners and streams the values. A setter
// stores first and then calls ReportChange; coordinates offer the change to an owning component's
// HandleCoordinateChange, and what it declines goes through the update counter to the owner and
// OnNotifyChange. Components pass reports on along their Owner chain, and nodes report through
// their collection. This property helper leaves its floats out of the stream, because
// TQVRCoordinates writes X, Y, Z and W as one binary block.
template <class C>
TPropInfo BaseClassesHiddenFloat(const char* AName, Single (C::*AGet)() const, void (C::*ASet)(Single))
{
  TPropInfo P = FloatProperty<C>(AName, AGet, ASet);
  P.Stored = [](const TPersistent&) { return false; };
  return P;
}

// AIndex is a template argument, so the lambda can use it without a capture. The static_cast is
// unchecked and relies on the property being registered for TQVRNode or a descendant.
template <int AIndex>
TPropInfo BaseClassesNodeFloat(const char* AName, Single (TQVRNode::*AGet)() const, void (TQVRNode::*ASet)(Single))
{
  TPropInfo P = FloatProperty<TQVRNode>(AName, AGet, ASet);
  P.Stored = [](const TPersistent& O) { return static_cast<const TQVRNode&>(O).StoreCoordinate(AIndex); };
  return P;
}

}  // namespace

// ---- TQVRUpdateAbleObject ----

const TMetaClass& TQVRUpdateAbleObject::StaticClass()
{
  // Built on the first call. Asking the parent for its StaticClass here makes sure the parent's
  // metaclass exists first, whatever the order of static initialisation.
  static const TMetaClass M("TQVRUpdateAbleObject", &TPersistent::StaticClass(), FactoryOf<TQVRUpdateAbleObject>());
  return M;
}

TQVRUpdateAbleObject::TQVRUpdateAbleObject(TPersistent* AOwner) : FOwner(AOwner) {}

// Updates nest: after two BeginUpdate calls the report waits for the second EndUpdate.
void TQVRUpdateAbleObject::BeginUpdate()
{
  ++FUpdateCounter;
}

void TQVRUpdateAbleObject::EndUpdate()
{
  // Why: a counter below 0 would hold back every later report.
  FUpdateCounter = std::max(FUpdateCounter - 1, 0);
  // The counter must already be 0 here, or ReportChange would drop the report. The report is sent
  // whether or not something changed in between.
  if (FUpdateCounter == 0)
    ReportChange(this);
}

void TQVRUpdateAbleObject::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  if (FUpdateCounter != 0 || !FOwner)
    return;
  ResolveOwner();
  // The owner receives this object as sender, not ASender, so a receiver sees its direct child. If
  // the owner has an update open itself, the report ends there, but OnNotifyChange below still
  // fires.
  if (FOwnerObject)
    FOwnerObject->ReportChange(this);
  else if (FOwnerComponent)
    FOwnerComponent->ReportChange(this);
  if (OnNotifyChange)
    OnNotifyChange(this);
}

// At most one of the two pointers gets set, and a hit is kept so that later reports skip the
// casts.
void TQVRUpdateAbleObject::ResolveOwner()
{
  if (FOwnerObject || FOwnerComponent || !FOwner)
    return;
  FOwnerObject = dynamic_cast<TQVRUpdateAbleObject*>(FOwner);
  if (!FOwnerObject)
    FOwnerComponent = dynamic_cast<TQVRUpdateAbleComponent*>(FOwner);
}

// ---- components ----

const TMetaClass& TQVRCadenceAbleComponent::StaticClass()
{
  static const TMetaClass M("TQVRCadenceAbleComponent", &TComponent::StaticClass(), FactoryOf<TQVRCadenceAbleComponent>());
  return M;
}

void TQVRCadenceAbleComponent::DropFreeNotification(TComponent* AComponent)
{
  Notification(AComponent, opRemove);
}

void TQVRCadenceAbleComponent::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The link to the leaving component is dropped before the inherited handling runs.
  if (AOperation == opRemove && AComponent)
    RemoveFreeNotification(AComponent);
  TComponent::Notification(AComponent, AOperation);
}

const TMetaClass& TQVRUpdateAbleComponent::StaticClass()
{
  static const TMetaClass M("TQVRUpdateAbleComponent", &TQVRCadenceAbleComponent::StaticClass(), FactoryOf<TQVRUpdateAbleComponent>());
  return M;
}

// Climbs one owner at a time and stops at the first owner that is not a TQVRUpdateAbleComponent,
// even if one stands higher up.
void TQVRUpdateAbleComponent::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  if (auto* Parent = dynamic_cast<TQVRUpdateAbleComponent*>(Owner()))
    Parent->ReportChange(this);
}

// By default the change is declined, which sends the coordinates on to their ordinary report.
bool TQVRUpdateAbleComponent::HandleCoordinateChange(TQVRCoordinates* ACoordinates)
{
  (void)ACoordinates;
  return false;
}

const TMetaClass& TQVRCadenceAbleComponentProxy::StaticClass()
{
  static const TMetaClass M("TQVRCadenceAbleComponentProxy", &TQVRCadenceAbleComponent::StaticClass(),
                            FactoryOf<TQVRCadenceAbleComponentProxy>());
  return M;
}

void TQVRCadenceAbleComponentProxy::Advance(const TQVRProgressTimes& ATimes)
{
  // Calling an empty std::function would throw std::bad_function_call.
  if (OnProgress)
    OnProgress(ATimes);
}

// ---- TQVRCoordinates ----

const TMetaClass& TQVRCoordinates::StaticClass()
{
  static const TMetaClass M("TQVRCoordinates", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRCoordinates>(),
                            {BaseClassesHiddenFloat<TQVRCoordinates>("X", &TQVRCoordinates::X, &TQVRCoordinates::SetX),
                             BaseClassesHiddenFloat<TQVRCoordinates>("Y", &TQVRCoordinates::Y, &TQVRCoordinates::SetY),
                             BaseClassesHiddenFloat<TQVRCoordinates>("Z", &TQVRCoordinates::Z, &TQVRCoordinates::SetZ)});
  return M;
}

const TMetaClass& TQVRCoordinates4::StaticClass()
{
  static const TMetaClass M("TQVRCoordinates4", &TQVRCoordinates::StaticClass(), FactoryOf<TQVRCoordinates4>(),
                            {BaseClassesHiddenFloat<TQVRCoordinates>("W", &TQVRCoordinates::W, &TQVRCoordinates::SetW)});
  return M;
}

TQVRCoordinates::TQVRCoordinates(TPersistent* AOwner, const TVector4f& AValue, TQVRCoordinatesStyle AStyle)
  : TQVRUpdateAbleObject(AOwner), FStyle(AStyle), FCoords(AValue)
{
}

// FStyle is not copied, so a point assigned from a vector holds W 0 until a setter that follows
// the style runs.
void TQVRCoordinates::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRCoordinates*>(ASource)) {
    FCoords = Source->FCoords;
  } else {
    TQVRUpdateAbleObject::Assign(ASource);
  }
}

void TQVRCoordinates::ReportChange(TPersistent* ASender)
{
  // The handler is asked before the update counter is looked at, so BeginUpdate does not hold back
  // changes that the component takes. With another kind of owner, OwnerComponent gives nullptr and
  // the counter applies.
  if (TQVRUpdateAbleComponent* Owner = OwnerComponent(); Owner && Owner->HandleCoordinateChange(this))
    return;
  TQVRUpdateAbleObject::ReportChange(ASender);
}

void TQVRCoordinates::DefineProperties(TFiler& AFiler)
{
  TQVRUpdateAbleObject::DefineProperties(AFiler);
  // The closing true declares that there is data to write in every case, so coordinates of zero
  // are streamed as well.
  AFiler.DefineBinaryProperty(
    "Coordinates", [this](TStream& AStream) { ReadBinaryData(AStream); },
    [this](TStream& AStream) { WriteBinaryData(AStream); }, true);
}

void TQVRCoordinates::SetCoordinate(Integer AIndex, Single AValue)
{
  if (AIndex < 0 || AIndex > 3)
    return;
  // W can be set here to a value that does not fit the style; the style is applied again by the
  // setters that take a whole vector.
  FCoords[AIndex] = AValue;
  ReportChange(this);
}

void TQVRCoordinates::Initialize(const TVector4f& AValue)
{
  FCoords = AValue;
}

// Shared by SetAffineNoNotify and SetAsAffineVector, which differ in the report alone. With the
// free style a W of 5 stays 5; a point gets 1 and a vector 0.
void TQVRCoordinates::SetW3(const TVector3f& AValue)
{
  FCoords.X = AValue.X;
  FCoords.Y = AValue.Y;
  FCoords.Z = AValue.Z;
  if (FStyle == csPoint)
    FCoords.W = 1;
  else if (FStyle == csVector)
    FCoords.W = 0;
}

void TQVRCoordinates::SetAffineNoNotify(const TVector3f& AValue)
{
  SetW3(AValue);
}

void TQVRCoordinates::Translate(const TVector3f& ADelta)
{
  FCoords.X += ADelta.X;
  FCoords.Y += ADelta.Y;
  FCoords.Z += ADelta.Z;
  ReportChange(this);
}

// W takes part and the style is not applied: a point with W 1 keeps it when AVector has W 0, but
// adding 2 times a vector with W 1 makes it 3.
void TQVRCoordinates::AddScaledVector(Single AFactor, const TVector4f& AVector)
{
  for (int I = 0; I < 4; ++I)
    FCoords[I] += AFactor * AVector[I];
  ReportChange(this);
}

// Stops before W, so a point stays a point.
void TQVRCoordinates::AddScaledAffineVector(Single AFactor, const TVector3f& AVector)
{
  for (int I = 0; I < 3; ++I)
    FCoords[I] += AFactor * AVector[I];
  ReportChange(this);
}

void TQVRCoordinates::Rotate(const TVector3f& AAxis, Single AAngle)
{
  Vec4RotateAroundAxisInPlace(FCoords, AAxis, AAngle);
  ReportChange(this);
}

void TQVRCoordinates::Normalize()
{
  Vec4NormalizeInPlace(FCoords);
  ReportChange(this);
}

void TQVRCoordinates::Invert()
{
  for (int I = 0; I < 4; ++I)
    FCoords[I] = -FCoords[I];
  ReportChange(this);
}

void TQVRCoordinates::Scale(Single AFactor)
{
  for (int I = 0; I < 3; ++I)
    FCoords[I] *= AFactor;
  ReportChange(this);
}

// W is fixed by the method, not by FStyle; SetPoint works the same way with 1.
void TQVRCoordinates::SetVector(Single AX, Single AY, Single AZ)
{
  FCoords = {AX, AY, AZ, 0};
  ReportChange(this);
}

void TQVRCoordinates::SetPoint(Single AX, Single AY, Single AZ)
{
  FCoords = {AX, AY, AZ, 1};
  ReportChange(this);
}

void TQVRCoordinates::SetVector4(Single AX, Single AY, Single AZ, Single AW)
{
  FCoords = {AX, AY, AZ, AW};
  ReportChange(this);
}

// Unlike SetVector4, this lets the style override the given W: (1, 2, 3, 7) is stored with W 1 in
// a point.
void TQVRCoordinates::SetAsVector(const TVector4f& AValue)
{
  FCoords = AValue;
  if (FStyle == csPoint)
    FCoords.W = 1;
  else if (FStyle == csVector)
    FCoords.W = 0;
  ReportChange(this);
}

void TQVRCoordinates::SetAsAffineVector(const TVector3f& AValue)
{
  SetW3(AValue);
  ReportChange(this);
}

Single TQVRCoordinates::VectorLength() const
{
  return Vec3Length(FCoords);
}

// Compares signed values, not magnitudes: (-5, 1, 2) gives 2.
Single TQVRCoordinates::MaxXYZ() const
{
  return std::max({FCoords.X, FCoords.Y, FCoords.Z});
}

bool TQVRCoordinates::Equals(const TVector3f& AVector) const
{
  // Comparing bytes makes 0 and -0 differ, and a NaN equal to one with the same bits. It needs X,
  // Y and Z to lie at the start of both types in the same layout.
  return std::memcmp(&FCoords, &AVector, sizeof(TVector3f)) == 0;
}

String TQVRCoordinates::GetAsString() const
{
  if (FStyle == csFree)
    return Format("(%g; %g; %g; %g)", FCoords.X, FCoords.Y, FCoords.Z, FCoords.W);
  return Format("(%g; %g; %g)", FCoords.X, FCoords.Y, FCoords.Z);
}

// ReadData takes these three items back in the same order, so both methods must change together.
void TQVRCoordinates::WriteData(TWriter& AWriter) const
{
  AWriter.WriteInteger(Integer(0));
  AWriter.WriteBoolean(true);
  AWriter.Write(&FCoords, sizeof(FCoords));
}

void TQVRCoordinates::ReadData(TReader& AReader)
{
  // The version is checked before the values are touched, so a refused archive leaves FCoords as
  // it was.
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    throw EFilerError(Format("Coordinates: archive version %d, expected 0", Version));
  // A false flag means that no values follow, and the present ones are kept.
  if (AReader.ReadBoolean()) {
    TVector4f Value;
    AReader.Read(&Value, sizeof(Value));
    FCoords = Value;
  }
}

void TQVRCoordinates::WriteBinaryData(TStream& AStream) const
{
  AStream.WriteBuffer(&FCoords, sizeof(FCoords));
}

void TQVRCoordinates::ReadBinaryData(TStream& AStream)
{
  // Read into a local first, so an exception on a short stream leaves FCoords unchanged. No report
  // follows.
  TVector4f Value;
  AStream.ReadBuffer(&Value, sizeof(Value));
  FCoords = Value;
}

// ---- nodes ----

const TMetaClass& TQVRNode::StaticClass()
{
  static const TMetaClass M("TQVRNode", &TCollectionItem::StaticClass(), FactoryOf<TQVRNode>(),
                            {BaseClassesNodeFloat<0>("X", &TQVRNode::X, &TQVRNode::SetX),
                             BaseClassesNodeFloat<1>("Y", &TQVRNode::Y, &TQVRNode::SetY),
                             BaseClassesNodeFloat<2>("Z", &TQVRNode::Z, &TQVRNode::SetZ)});
  return M;
}

// Copies W as well and does not report to the collection.
void TQVRNode::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRNode*>(ASource))
    FCoords = Source->FCoords;
  else
    TCollectionItem::Assign(ASource);
}

String TQVRNode::DisplayName() const
{
  return Format("%.4f; %.4f; %.4f", FCoords.X, FCoords.Y, FCoords.Z);
}

void TQVRNode::SetCoordinate(Integer AIndex, Single AValue)
{
  if (AIndex < 0 || AIndex > 2)
    return;
  FCoords[AIndex] = AValue;
  // A node without a collection, or in one of another kind, keeps the new value and tells nobody.
  if (auto* Nodes = dynamic_cast<TQVRNodes*>(Collection()))
    Nodes->ReportChange();
}

// Leaving out a 0 relies on a freshly made node holding 0 in that coordinate.
bool TQVRNode::StoreCoordinate(Integer AIndex) const
{
  return AIndex >= 0 && AIndex <= 2 && FCoords[AIndex] != 0;
}

void TQVRNode::SetAsVector(const TVector4f& AValue)
{
  FCoords = AValue;
  if (auto* Nodes = dynamic_cast<TQVRNodes*>(Collection()))
    Nodes->ReportChange();
}

const TMetaClass& TQVRNodes::StaticClass()
{
  static const TMetaClass M("TQVRNodes", &TOwnedCollection::StaticClass(), {});
  return M;
}

TQVRNodes::TQVRNodes(TPersistent* AOwner, TClass AItemClass)
  : TOwnedCollection(AOwner, AItemClass ? AItemClass : &TQVRNode::StaticClass())
{
}

// Gives nullptr for an item that is not a TQVRNode, which CreateSpline skips.
TQVRNode* TQVRNodes::GetItem(Integer AIndex) const
{
  return dynamic_cast<TQVRNode*>(Items(AIndex));
}

TQVRNode* TQVRNodes::AddNode()
{
  return dynamic_cast<TQVRNode*>(Add());
}

void TQVRNodes::ReportChange()
{
  // While the collection has an update open nothing is passed on; Update comes back through here
  // later with the same test.
  if (UpdateCount() != 0)
    return;
  if (auto* Owner = dynamic_cast<TQVRUpdateAbleComponent*>(GetOwner()))
    Owner->ReportChange(this);
}

void TQVRNodes::Update(TCollectionItem* AItem)
{
  TOwnedCollection::Update(AItem);
  ReportChange();
}

std::unique_ptr<TCubicSpline> TQVRNodes::CreateSpline() const
{
  std::vector<Single> X, Y, Z;
  for (Integer I = 0; I < Count(); ++I)
    if (const TQVRNode* Node = GetItem(I)) {
      // The three arrays grow together, so the size of X counts for Y and Z too. Without nodes the
      // count is 0.
      X.push_back(Node->X());
      Y.push_back(Node->Y());
      Z.push_back(Node->Z());
    }
  return std::make_unique<TCubicSpline>(X.data(), Y.data(), Z.data(), nullptr, Integer(X.size()));
}
