/*
 * Checks how changes are reported through chains of owners and how coordinates, nodes and cadence
 * components build on that. A changed object informs its owner, which passes on a report naming
 * itself, and the object's own event fires afterwards; open updates hold reports back until the
 * last one ends. Recording owners keep the senders, so tests can check both the number of reports
 * and who sent them. Further tests write coordinates and nodes to memory streams and read them
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/spline.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// Records every report that reaches it and passes it on like any updateable component.
class TReportRecorder : public TQVRUpdateAbleComponent
{
public:
  using TQVRUpdateAbleComponent::TQVRUpdateAbleComponent;
  void ReportChange(TPersistent* ASender) override
  {
    // Recorded before passing on, so the list shows what arrived here, whatever the owners do with
    // it later.
    Senders.push_back(ASender);
    TQVRUpdateAbleComponent::ReportChange(ASender);
  }
  std::vector<TPersistent*> Senders;
};

// Takes coordinate changes itself, as a scene object does.
class TCoordinateHandler : public TReportRecorder
{
public:
  using TReportRecorder::TReportRecorder;
  bool HandleCoordinateChange(TQVRCoordinates* ACoordinates) override
  {
    Handled.push_back(ACoordinates);
    // Returning true claims the change: neither ReportChange of this owner nor the event of the
    // coordinates follows.
    return true;
  }
  std::vector<TQVRCoordinates*> Handled;
};

}  // namespace

TEST(TQVRUpdateAbleObject, AReportTravelsFromTheObjectToItsOwnerAndThenToTheEvent)
{
  TReportRecorder Root(nullptr);
  TReportRecorder Child(&Root);
  TQVRUpdateAbleObject Object(&Child);
  std::vector<TQVRUpdateAbleObject*> Events;
  Object.OnNotifyChange = [&](TQVRUpdateAbleObject* ASender) {
    Events.push_back(ASender);
    EXPECT_EQ(Child.Senders.size(), 1u);   // the owner heard first
  };
  Object.ReportChange(&Object);
  EXPECT_EQ(Child.Senders, std::vector<TPersistent*>{&Object});
  // Each level names itself as the sender, so Root sees Child and not the object that changed.
  EXPECT_EQ(Root.Senders, std::vector<TPersistent*>{&Child});
  EXPECT_EQ(Events, std::vector<TQVRUpdateAbleObject*>{&Object});
}

TEST(TQVRUpdateAbleObject, AnObjectWithoutOwnerFiresNoEvent)
{
  // The event is tied to having an owner; a listener on an ownerless object hears nothing.
  TQVRUpdateAbleObject Object(nullptr);
  int Events = 0;
  Object.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Events; };
  Object.ReportChange(&Object);
  EXPECT_EQ(Events, 0);
}

TEST(TQVRUpdateAbleObject, NestedUpdatesSendOneReportAtTheLastEnd)
{
  TReportRecorder Owner(nullptr);
  TQVRUpdateAbleObject Inner(&Owner);
  TQVRUpdateAbleObject Object(&Inner);
  int Events = 0;
  Object.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Events; };
  Object.BeginUpdate();
  Object.BeginUpdate();
  // Two updates are open here, so the report is only remembered. The first EndUpdate leaves one
  // open and must stay silent.
  Object.ReportChange(&Object);
  Object.EndUpdate();
  EXPECT_EQ(Events, 0);
  EXPECT_TRUE(Owner.Senders.empty());
  Object.EndUpdate();
  EXPECT_EQ(Events, 1);
  // Owner hears from Inner, the object between, because Inner forwards the report in its own name.
  EXPECT_EQ(Owner.Senders, std::vector<TPersistent*>{&Inner});
}

TEST(TQVRUpdateAbleObject, AnUnbalancedEndUpdateDoesNotSilenceLaterReports)
{
  TReportRecorder Owner(nullptr);
  TQVRUpdateAbleObject Object(&Owner);
  // The counter stays at 0 and does not go to -1, which would hold back later reports. This call
  // sends a report itself, so with the one below the owner counts two.
  Object.EndUpdate();
  EXPECT_EQ(Object.UpdateCounter(), 0);
  Object.ReportChange(&Object);
  EXPECT_EQ(Owner.Senders.size(), 2u);
}

TEST(TQVRCoordinates, ChangesTravelFromCoordinatesThroughOwnersToTheEvent)
{
  TReportRecorder Root(nullptr);
  TReportRecorder Owner(&Root);
  TQVRCoordinates Position(&Owner, {0, 0, 0, 1}, csPoint);
  int Events = 0;
  Position.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Events; };
  Position.SetX(2);
  Position.Translate({1, 1, 1});
  EXPECT_EQ(Owner.Senders, (std::vector<TPersistent*>{&Position, &Position}));
  EXPECT_EQ(Root.Senders, (std::vector<TPersistent*>{&Owner, &Owner}));
  EXPECT_EQ(Events, 2);
  // X is 2 + 1 = 3. W is left out of the text for points and vectors; the free style shows it as a
  // fourth number.
  EXPECT_EQ(Position.GetAsString(), "(3; 1; 1)");
}

TEST(TQVRCoordinates, CoordinatesOfASceneObjectGoToItsHandlerEvenDuringAnUpdate)
{
  TCoordinateHandler Owner(nullptr);
  TQVRCoordinates Position(&Owner, {0, 0, 0, 1}, csPoint);
  int Events = 0;
  Position.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Events; };
  Position.BeginUpdate();
  // The owner's handler is asked before the update counter matters, so the change arrives even
  // between BeginUpdate and EndUpdate.
  Position.SetPoint(1, 2, 3);
  EXPECT_EQ(Owner.Handled, std::vector<TQVRCoordinates*>{&Position});
  EXPECT_TRUE(Owner.Senders.empty());
  EXPECT_EQ(Events, 0);
}

TEST(TQVRCoordinates, WFollowsTheStyleWhenSetFromThreeComponents)
{
  // W starts at 7, a value neither style would set, so a W that was kept can be told from one that
  // was forced.
  TQVRCoordinates Point(nullptr, {0, 0, 0, 7}, csPoint);
  TQVRCoordinates Vector(nullptr, {0, 0, 0, 7}, csVector);
  TQVRCoordinates Free(nullptr, {0, 0, 0, 7}, csFree);
  for (TQVRCoordinates* C : {&Point, &Vector, &Free})
    C->SetAsAffineVector({1, 2, 3});
  EXPECT_EQ(Point.W(), 1);
  EXPECT_EQ(Vector.W(), 0);
  EXPECT_EQ(Free.W(), 7);
  // Given four components, points and vectors still force W to 1 and 0; the free style alone takes
  // the 5.
  for (TQVRCoordinates* C : {&Point, &Vector, &Free})
    C->SetAsVector({1, 2, 3, 5});
  EXPECT_EQ(Point.W(), 1);
  EXPECT_EQ(Vector.W(), 0);
  EXPECT_EQ(Free.W(), 5);
  Free.SetAffineNoNotify({4, 5, 6});
  EXPECT_EQ(Free.W(), 5);
  EXPECT_EQ(Vector.GetAsString(), "(1; 2; 3)");
  EXPECT_EQ(Free.GetAsString(), "(4; 5; 6; 5)");
}

TEST(TQVRCoordinates, ChangingOperationsComputeAndReportOnceEach)
{
  TReportRecorder Owner(nullptr);
  TQVRCoordinates C(&Owner, {3, 4, 0, 1}, csFree);
  // The length of (3, 4, 0) is 5, which gives 0.6 and 0.8. Normalizing also clears W.
  C.Normalize();
  EXPECT_FLOAT_EQ(C.X(), 0.6f);
  EXPECT_FLOAT_EQ(C.Y(), 0.8f);
  EXPECT_EQ(C.W(), 0);
  // Traced through the steps: (1, -2, 3, 4) is inverted to (-1, 2, -3, -4), scaled to (-2, 4, -6,
  // -4), then becomes (0, 6, -4, -2) and finally (-1, 5, -5, -2). Scale and the affine addition
  // leave W alone.
  C.SetVector4(1, -2, 3, 4);
  C.Invert();
  EXPECT_EQ(C.AsVector().X, -1);
  EXPECT_EQ(C.AsVector().W, -4);
  C.Scale(2);
  EXPECT_EQ(C.Y(), 4);
  EXPECT_EQ(C.W(), -4);
  C.AddScaledVector(2, {1, 1, 1, 1});
  EXPECT_EQ(C.W(), -2);
  C.AddScaledAffineVector(-1, {1, 1, 1});
  EXPECT_EQ(C.W(), -2);
  EXPECT_EQ(C.X(), -1);
  C.SetVector(0, 1, 0);
  C.Rotate({0, 0, 1}, 0);
  EXPECT_FLOAT_EQ(C.Y(), 1);
  // Eight changing calls have run so far, one report each. The rotation by zero counts too,
  // although it moves nothing.
  EXPECT_EQ(Owner.Senders.size(), 8u);
  // Neither of these two setters reports, so the count below stays at 8.
  C.Initialize({1, 2, 3, 4});
  C.SetVector4NoNotify({5, 6, 2, 0});
  EXPECT_EQ(Owner.Senders.size(), 8u);
  EXPECT_EQ(C.MaxXYZ(), 6);
  // 25 + 36 + 4 = 65.
  EXPECT_FLOAT_EQ(C.VectorLength(), std::sqrt(65.0f));
  EXPECT_TRUE(C.Equals({5, 6, 2}));
  EXPECT_FALSE(C.Equals({5, 6, 2.0001f}));
}

TEST(TQVRCoordinates, EqualsComparesBitForBit)
{
  TQVRCoordinates C(nullptr, {0.0f, 0, 0, 0}, csVector);
  // The two zeros compare equal as numbers but differ in their sign bit.
  EXPECT_FALSE(C.Equals({-0.0f, 0, 0}));
}

TEST(TQVRCoordinates, AssignCopiesTheFourValuesWithoutAReportAndRefusesOtherClasses)
{
  TQVRCoordinates Source(nullptr, {1, 2, 3, 4}, csFree);
  TQVRUpdateAbleObject Owner(nullptr);
  // An owner is needed for the event to fire at all; without one the count of zero after Assign
  // would prove nothing. The later SetVector4 shows that the event is connected.
  TQVRCoordinates Target(&Owner, {}, csPoint);
  int Reports = 0;
  Target.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  Target.Assign(&Source);
  // Assign copies W as it is: the target is a point, yet it takes 4 and not 1.
  EXPECT_EQ(Target.W(), 4);
  EXPECT_EQ(Reports, 0);
  Target.SetVector4(1, 2, 3, 5);
  EXPECT_EQ(Reports, 1);
  TQVRUpdateAbleObject Other(nullptr);
  EXPECT_THROW(Target.Assign(&Other), EConvertError);
}

TEST(TQVRCoordinates, TheBinaryAndValueListFormsCarryTheSixteenBytes)
{
  TQVRCoordinates Source(nullptr, {1.5f, -2, 3, 1}, csPoint);
  TMemoryStream Raw;
  Source.WriteBinaryData(Raw);
  // Four Singles of four bytes each, in the order X, Y, Z, W and without a header.
  ASSERT_EQ(Raw.Size(), 16);
  Single Bytes[4];
  std::memcpy(Bytes, Raw.Memory(), 16);
  EXPECT_EQ(Bytes[0], 1.5f);
  EXPECT_EQ(Bytes[3], 1);
  Raw.SetPosition(0);
  TQVRCoordinates Target(nullptr, {}, csFree);
  Target.ReadBinaryData(Raw);
  EXPECT_EQ(Target.GetAsString(), "(1.5; -2; 3; 1)");

  TMemoryStream Short;
  // Four bytes are too few for the sixteen wanted, so the read has to throw instead of leaving the
  // rest unset.
  Short.WriteInteger(7);
  Short.SetPosition(0);
  EXPECT_THROW(Target.ReadBinaryData(Short), EReadError);

  TMemoryStream List;
  {
    // The inner scope destroys the writer before List is measured and read back.
    TWriter Writer(&List);
    Source.WriteData(Writer);
  }
  ASSERT_EQ(List.Size(), 2 + 1 + 16);
  List.SetPosition(0);
  TQVRCoordinates FromList(nullptr, {}, csFree);
  {
    TReader Reader(&List);
    FromList.ReadData(Reader);
  }
  EXPECT_TRUE(FromList.Equals({1.5f, -2, 3}));
}

TEST(TQVRCoordinates, CoordinatesStreamAsOneBinaryPropertyOfTheirComponent)
{
  class TPositioned : public TComponent
  {
  public:
    // Position gets this component as its owner, as a property object normally would.
    explicit TPositioned(TComponent* AOwner) : TComponent(AOwner), Position(this, {0, 0, 0, 1}, csPoint) {}
    static const TMetaClass& StaticClass()
    {
      // A function-local static is built once, on first use, so the pointer handed out by
      // ClassType stays the same for the whole run.
      static const TMetaClass M("TPositionedForTest", &TComponent::StaticClass(), FactoryOf<TPositioned>());
      return M;
    }
    TClass ClassType() const override { return &StaticClass(); }
    // Forwarding is what puts Position into the stream; the coordinates define their own binary
    // property there.
    void DefineProperties(TFiler& AFiler) override { Position.DefineProperties(AFiler); }
    TQVRCoordinates Position;
  };
  TPositioned Source(nullptr);
  Source.Position.SetPoint(4, 5, 6);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);
  Stream.SetPosition(0);
  TPositioned Target(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Target);
  EXPECT_TRUE(Target.Position.Equals({4, 5, 6}));
  EXPECT_EQ(Target.Position.W(), 1);
}

TEST(TQVRCadenceAbleComponent, TheProxyPassesProgressToItsCallback)
{
  TQVRCadenceAbleComponentProxy Proxy(nullptr);
  // No callback is set yet, and advancing must simply do nothing.
  Proxy.Advance({0.5, 1});
  std::vector<Double> Seen;
  Proxy.OnProgress = [&](const TQVRProgressTimes& T) { Seen = {T.DeltaTime, T.NewTime}; };
  Proxy.Advance({0.25, 2.5});
  EXPECT_EQ(Seen, (std::vector<Double>{0.25, 2.5}));
}

TEST(TQVRCadenceAbleComponent, DroppingAFreeNotificationMeansNoNoticeLater)
{
  class TWatcher : public TQVRCadenceAbleComponent
  {
  public:
    using TQVRCadenceAbleComponent::TQVRCadenceAbleComponent;
    int Removals = 0;
  protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override
    {
      if (AOperation == opRemove)
        ++Removals;
      TQVRCadenceAbleComponent::Notification(AComponent, AOperation);
    }
  };
  TWatcher Watcher(nullptr);
  auto Watched = std::make_unique<TComponent>(nullptr);
  Watched->FreeNotification(&Watcher);
  Watcher.DropFreeNotification(Watched.get());
  // Dropping the notification sends one opRemove at once. The watched component's destruction
  // below must not add a second.
  EXPECT_EQ(Watcher.Removals, 1);
  Watched.reset();
  EXPECT_EQ(Watcher.Removals, 1);
}

TEST(TQVRNodes, NodeChangesReachTheOwningComponentUnlessAnUpdateIsPending)
{
  TReportRecorder Owner(nullptr);
  TQVRNodes Nodes(&Owner);
  TQVRNode* Node = Nodes.AddNode();
  ASSERT_NE(Node, nullptr);
  // Adding a node may report as well, so later counts are taken relative to this one.
  const std::size_t AfterAdd = Owner.Senders.size();
  Node->SetY(2);
  EXPECT_EQ(Owner.Senders.size(), AfterAdd + 1);
  // The sender is the collection, not the node that changed.
  EXPECT_EQ(Owner.Senders.back(), &Nodes);
  Nodes.BeginUpdate();
  Node->SetX(1);
  Node->SetZ(3);
  // Both changes wait for EndUpdate, which turns them into a single report.
  EXPECT_EQ(Owner.Senders.size(), AfterAdd + 1);
  Nodes.EndUpdate();
  EXPECT_EQ(Owner.Senders.size(), AfterAdd + 2);
  EXPECT_EQ(Node->DisplayName(), "1.0000; 2.0000; 3.0000");
}

TEST(TQVRNodes, ANodeStreamsOnlyItsNonZeroCoordinates)
{
  TQVRNodes Nodes(nullptr);
  TQVRNode* Node = Nodes.AddNode();
  Node->SetY(2.5f);
  // Index 0 is X and index 1 is Y.
  EXPECT_FALSE(Node->StoreCoordinate(0));
  EXPECT_TRUE(Node->StoreCoordinate(1));
  TMemoryStream Stream;
  {
    TWriter Writer(&Stream);
    Writer.WriteCollection(&Nodes);
  }
  const String Bytes(reinterpret_cast<const char*>(Stream.Memory()), std::size_t(Stream.Size()));
  // A property name is stored as a length byte followed by its characters, so a stored Y shows up
  // as byte 1 and the letter. X and Z are zero and must leave no such trace.
  EXPECT_NE(Bytes.find("\x01Y"), String::npos);
  EXPECT_EQ(Bytes.find("\x01X"), String::npos);
  EXPECT_EQ(Bytes.find("\x01Z"), String::npos);
  Stream.SetPosition(0);
  TQVRNodes Copy(nullptr);
  {
    TReader Reader(&Stream);
    // The collection's type byte has to be consumed first; ReadCollection expects to start behind
    // it.
    ASSERT_EQ(Reader.ReadValue(), vaCollection);
    Reader.ReadCollection(&Copy);
  }
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_EQ(Copy.GetItem(0)->Y(), 2.5f);
  // A coordinate missing from the stream reads back as zero, which is why zeros can be left out.
  EXPECT_EQ(Copy.GetItem(0)->X(), 0);
}

TEST(TQVRNodes, AssignCopiesTheFourValuesAndTheSplinePassesThroughEveryNode)
{
  TQVRNodes Nodes(nullptr);
  // The 9 in W serves the Assign check; the spline is compared in X, Y and Z alone.
  const TVector4f Points[] = {{0, 0, 0, 9}, {1, 2, 0, 0}, {3, 2, 1, 0}};
  for (const TVector4f& P : Points)
    Nodes.AddNode()->SetAsVector(P);
  TQVRNode Copy(nullptr);
  Copy.Assign(Nodes.GetItem(0));
  EXPECT_EQ(Copy.AsVector().W, 9);
  const std::unique_ptr<TCubicSpline> Spline = Nodes.CreateSpline();
  for (int I = 0; I < 3; ++I) {
    TVector3f V;
    // The spline parameter counts nodes: 0, 1 and 2 fall exactly on the three points, and values
    // between them would be interpolated.
    Spline->EvaluateVector(Single(I), V);
    EXPECT_NEAR(V.X, Points[I].X, 1e-5);
    EXPECT_NEAR(V.Y, Points[I].Y, 1e-5);
    EXPECT_NEAR(V.Z, Points[I].Z, 1e-5);
  }
}
