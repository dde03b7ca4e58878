// The game's behaviours and the alpha fade effect, stepped with real game objects in a small world
// on a flat terrain.
#include "game/objects/behaviours.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/objects/actor_property.h"
#include "game/objects/alpha_fade_effect.h"
#include "game/objects/child_behaviours.h"
#include "game/objects/fall_behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/minimap_behaviours.h"
#include "game/objects/properties.h"
#include "game/objects/raycast_behaviour.h"
#include "game/objects/sm_behaviours.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/turn_behaviours.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/registers.h"
#include "objects_fixture.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/inertia.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/gl_fixture.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "sim_world.h"
#include "tools/model-gen/lod_actor_sample.h"

namespace {

// A host routine of these tests: the running machine's game object destroys itself.
void BhDestroySelf()
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (M && M->OwnerClass() == &XHandleClassGameObject)
    static_cast<TXGameObject*>(M->Owner())->Destroy();
}

// Counts its runs in "n" and keeps the register values it saw.
constexpr const char* cCountRun = "SetIntValueByName('n', GetIntValueByName('n') + 1);";
constexpr const char* cSeeRegister = "SetIntValueByName('reg', IntRegister0); SetIntValueByName('n', GetIntValueByName('n') + 1);";

class TBehaviourTest : public TObjectsFixture
{
protected:
  void SetUp() override
  {
    TObjectsFixture::SetUp();
    RegisterRoutineOnce("procedure BhDestroySelf()", &BhDestroySelf);
    World = std::make_unique<TXBehaviourSimWorld>();
    World->AddType("Unit", {{"Count", cCountRun}, {"Destroy", "BhDestroySelf();"}, {"See", cSeeRegister}});
    Unit = World->CreateObject("Unit", {4, 0, 4});
    ASSERT_NE(Unit, nullptr);
  }
  void TearDown() override
  {
    World.reset();
    TObjectsFixture::TearDown();
  }

  template <class T> T* Attach(TXGameObject* AObject = nullptr)
  {
    const bool Effect = T::StaticClass().InheritsFrom(&TQVRObjectEffect::StaticClass());
    auto* B = XCreateBehaviourByClassName(AObject ? AObject : Unit, T::StaticClass().ClassName(), Effect, true);
    B->Restart();
    return dynamic_cast<T*>(B);
  }
  Integer Runs(TXGameObject* AObject = nullptr) { return (AObject ? AObject : Unit)->GetStateMachine()->GetIntValue("n"); }
  TVector3f Position() const { return Unit->Position()->GetAsAffineVector(); }
  void Frames(Integer ACount, Double ADelta)
  {
    for (Integer I = 0; I < ACount; ++I)
      World->Frame(ADelta);
  }

  std::unique_ptr<TXBehaviourSimWorld> World;
  TXGameObject* Unit = nullptr;
};

} // namespace

// ---- creation and parameters

TEST_F(TBehaviourTest, CreationByClassNameReusesKeysAndRefusesWhatIsNoBehaviour)
{
  auto* Fall = static_cast<TXPhysicalFallBehaviour*>(XCreateBehaviourByClassName(Unit, "txphysicalfallbehaviour", false, false));
  ASSERT_NE(Fall, nullptr);
  EXPECT_EQ(Fall->Name(), "Physical fall");
  Fall->Speed = 7;
  Fall->Enabled = false;
  // A second plain creation answers the first; the script host's creation then restarts it.
  TQVRBaseBehaviour* Again = XCreateBehaviourByClassName(Unit, "TXPhysicalFallBehaviour", false, false);
  EXPECT_EQ(Again, Fall);
  Again->Restart();
  EXPECT_FLOAT_EQ(Fall->Speed, 0.1f);
  EXPECT_TRUE(Fall->Enabled);
  EXPECT_EQ(Unit->Behaviours()->Count(), 1);

  // Keyed creation beside another class's item of the same name.
  auto* Keyed = XCreateBehaviourByClassName(Unit, "TXRotationBehaviour", false, false, "Physical fall");
  ASSERT_NE(Keyed, nullptr);
  EXPECT_NE(Keyed, Fall);
  EXPECT_TRUE(dynamic_cast<TXRotationBehaviour*>(Keyed));
  EXPECT_EQ(XCreateBehaviourByClassName(Unit, "TXRotationBehaviour", false, false, "physical FALL"), Keyed);
  EXPECT_EQ(Unit->Behaviours()->Count(), 2);

  // Effects: plain creation without unique adds one each time.
  TQVRBaseBehaviour* E1 = XCreateBehaviourByClassName(Unit, "TXAlphaFadeAnimationEffect", true, false);
  TQVRBaseBehaviour* E2 = XCreateBehaviourByClassName(Unit, "TXAlphaFadeAnimationEffect", true, false);
  EXPECT_NE(E1, E2);
  EXPECT_EQ(XCreateBehaviourByClassName(Unit, "TXAlphaFadeAnimationEffect", true, true), E1);

  for (auto [Name, Effects] : {std::pair{"NoSuchClass", false}, std::pair{"TXAlphaFadeAnimationEffect", false},
                               std::pair{"TXRotationBehaviour", true}, std::pair{"TXPoolBehaviour", false}})
    EXPECT_EQ(XCreateBehaviourByClassName(Unit, Name, Effects, false), nullptr) << Name;
  EXPECT_EQ(XCreateBehaviourByClassName(nullptr, "TXRotationBehaviour", false, false), nullptr);
}

TEST_F(TBehaviourTest, UnknownParameterNamesGiveNeutralValuesExceptWhereOutputsStayUnchanged)
{
  for (const char* Class : {"TQVRBInertia", "TXConditionMachineBehaviour", "TXProgressStateMachineBehaviour",
                            "TXPhysicalFallBehaviour", "TXRotationBehaviour", "TXTiltBehaviour", "TXTurnObjectBehaviour",
                            "TXRollBehaviour", "TXThrowUpBehaviour", "TXRayCastBehaviour", "TXProgressChildrenBehaviour",
                            "TXTLFAnimationBehaviour", "TXMiniMapPrimitiveBehaviour"}) {
    TQVRBaseBehaviour* B = XCreateBehaviourByClassName(Unit, Class, false, false, "probe");
    ASSERT_NE(B, nullptr) << Class;
    B->SetParamFloat("NoSuchName", 5);
    EXPECT_FALSE(B->GetParamBool("NoSuchName")) << Class;
    EXPECT_EQ(B->GetParamInt("NoSuchName"), 0) << Class;
    EXPECT_EQ(B->GetParamFloat("NoSuchName"), 0) << Class;
    EXPECT_EQ(B->GetParamString("NoSuchName"), "") << Class;
    delete B;
  }
  // The mini-map's and the throw's vector getters leave the outputs as they were.
  Single X = 9, Y = 9, Z = 9, W = 9;
  Attach<TXMiniMapPrimitiveBehaviour>()->GetParamVector3("NoSuchName", X, Y, Z);
  EXPECT_EQ(X + Y + Z, 27);
  auto* Throw = Attach<TXThrowBehaviour>();
  Throw->GetParamVector4("NoSuchName", X, Y, Z, W);
  EXPECT_EQ(X + Y + Z + W, 36);
  // The throw's direction reads back as set, not normalised, and W stays.
  Throw->SetParamVector3("Direction", 3, 0, 4);
  Throw->GetParamVector4("Direction", X, Y, Z, W);
  EXPECT_EQ(std::vector<Single>({X, Y, Z, W}), std::vector<Single>({3, 0, 4, 9}));
  Throw->SetParamBool("Fallen", false);
  EXPECT_TRUE(Throw->Fallen);
}

// ---- state-machine behaviours

TEST_F(TBehaviourTest, TheProgressMachineRunsOnceAnIntervalOfGameTimeAndKeepsTheFraction)
{
  auto* B = Attach<TXProgressStateMachineBehaviour>();
  B->SetParamString("StateMachineAsStatic", "");   // the object's own machine
  B->SetParamString("StateName", "Count");
  B->Interval = 100;
  ASSERT_EQ(B->GetStateName(), "Count");
  World->Frame(0.25);
  EXPECT_EQ(Runs(), 1);
  EXPECT_NEAR(B->Timer.Accumulator, 0.5f, 1e-5);
  // A step with the same new time does not run the timer.
  B->Advance({0.25, World->Time});
  EXPECT_EQ(Runs(), 1);
  // Twice the game speed counts twice the time.
  World->Clock.SetSpeedFactor(2 * World->Clock.NormalSpeedFactor());
  World->Frame(0.03);                               // 0.5 + 0.6
  EXPECT_EQ(Runs(), 2);
  EXPECT_NEAR(B->Timer.Accumulator, 0.1f, 1e-4);

  // Its own copy of the machine when not static.
  B->SetStateMachineAsDynamic(Unit->GetStateMachine());
  EXPECT_FALSE(B->Static());
  EXPECT_NE(B->Machine(), Unit->GetStateMachine());
  EXPECT_EQ(B->Machine()->GetStateCount(), Unit->GetStateMachine()->GetStateCount());
}

TEST_F(TBehaviourTest, TheConditionTreeFoldsLeftToRightAndAddressesNodesByPath)
{
  auto* B = Attach<TXConditionMachineBehaviour>();
  TXCondBehavList& T = B->Conditions();
  EXPECT_TRUE(B->GetParamBool("Evaluate"));         // an empty list holds
  B->SetParamInt("ValInt[5]", 7);                    // appends one node, not six
  ASSERT_EQ(T.Count(), 1);
  EXPECT_EQ(B->GetParamInt("ValInt[0]"), 7);
  B->SetParamString("Clear", "");
  EXPECT_EQ(T.Count(), 0);

  // Node kinds, each alone in the list.
  struct TCase
  {
    const char* Eval;
    const char* Neg;
    bool Expected;
  };
  for (const TCase& C : {TCase{"cbeAlways", "cbnNegative", true}, TCase{"cbeEvaluateStack", "cbnNegative", false}}) {
    B->SetParamString("Clear", "");
    B->SetParamInt("CustomMachine", 0);
    B->SetParamString("CondEval[0]", C.Eval);
    B->SetParamString("CondNeg[0]", C.Neg);
    B->SetParamInt("StateMachine", 12345);          // no machine: a handle that is none clears it
    // Without the owner's machine the stack test is false whatever the negation.
    auto* Plain = new TXConditionMachineBehaviour(nullptr);
    Plain->Conditions().Assign(T);
    EXPECT_EQ(Plain->Evaluate(), C.Expected) << C.Eval;
    delete Plain;
  }

  // (A or B) and C, with A false, B true, C false: the fold gives false; with C true, true.
  TXStateMachine* M = Unit->GetStateMachine();
  M->SetIntValue("a", 1);
  M->SetValue("s", "abd");
  B->SetParamString("Clear", "");
  B->SetParamString("CondEval[0]", "cbeEvaluateStack");
  B->SetParamString("StackKey[0]", "a");
  B->SetParamInt("ValInt[0]", 2);                    // A: 2 = 1, false
  B->SetParamString("CondLogNext[0]", "cblOr");
  B->SetParamString("CondEval[1]", "cbeEvaluateStack");
  B->SetParamString("StackKey[1]", "s");
  B->SetParamString("CondTyp[1]", "cbtString");
  B->SetParamString("CondComp[1]", "cbcLess");
  B->SetParamString("ValStr[1]", "abc");             // B: "abc" < "abd", true
  B->SetParamString("CondEval[2]", "cbeEvaluateSTO");
  B->SetParamInt("ValInt[2]", 99);                   // C: 99 = STO link 0, false
  EXPECT_EQ(B->GetParamInt("StackInd[1]"), M->Variables().IndexOf("s"));
  EXPECT_FALSE(B->Evaluate());
  B->SetParamInt("ValInt[2]", 0);
  EXPECT_TRUE(B->Evaluate());

  // Children by path, and the struct round trip keeps the tree.
  B->SetParamString("CondEval[2,0]", "cbeAlways");
  B->SetParamString("CondNeg[2][0]", "cbnNegative");
  EXPECT_EQ(T.GetNode(2)->Children().Count(), 1);
  EXPECT_EQ(B->GetParamString("CondNeg[2,0]"), "cbnNegative");
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection();
  B->SaveToParser(S);
  auto* Copy = static_cast<TXConditionMachineBehaviour*>(
      XCreateBehaviourByClassName(Unit, "TXConditionMachineBehaviour", false, false, "copy"));
  ASSERT_NE(Copy, B);
  ASSERT_TRUE(Copy->LoadFromParser(S));
  EXPECT_EQ(Copy->Conditions().Count(), 3);
  EXPECT_EQ(Copy->GetParamString("StackKey[1]"), "s");
  EXPECT_TRUE(Copy->Evaluate());
  // Getting "Delete" with a path removes that node.
  EXPECT_EQ(Copy->GetParamString("Delete[2,0]"), "");
  EXPECT_EQ(Copy->Conditions().GetNode(2)->Children().Count(), 0);
  EXPECT_EQ(Copy->GetParamString("Clear"), "");
  EXPECT_EQ(Copy->Conditions().Count(), 0);

  // The state runs only when the tree holds; a failed test waits a whole interval.
  B->SetStateName("Count");
  B->Interval = 100;
  B->SetParamInt("ValInt[2]", 99);
  World->Frame(0.15);
  EXPECT_EQ(Runs(), 0);
  B->SetParamInt("ValInt[2]", 0);
  World->Frame(0.05);                                // 0.5 + 0.5 is not past 1
  EXPECT_EQ(Runs(), 0);
  World->Frame(0.06);
  EXPECT_EQ(Runs(), 1);
}

TEST_F(TBehaviourTest, ABehaviourWhoseStateDestroysItsOwnerIsSafe)
{
  auto* B = Attach<TXProgressStateMachineBehaviour>();
  B->SetParamString("StateMachineAsStatic", "");
  B->SetParamString("StateName", "Destroy");
  B->Interval = 10;
  Attach<TXRotationBehaviour>()->Mode = rbmLoop;     // stepped after it (the walk goes from the last)
  World->Frame(0.1);
  EXPECT_EQ(World->Partition.GetObjectByUniqId(1), nullptr);
  World->Frame(0.1);                                 // the object is gone; nothing touches it
}

// ---- fall and throw

TEST_F(TBehaviourTest, AFallAccumulatesStepsBouncesWithEnergyLossAndFreesItselfAtRest)
{
  auto* Fall = Attach<TXPhysicalFallBehaviour>();
  Fall->Speed = 0;
  Fall->Rotate = false;
  Fall->Height = 1;
  // Steps of 0.01 s in frames of 0.004 s: the first step comes with the third frame, keeping 0.2.
  Frames(2, 0.004);
  EXPECT_FLOAT_EQ(Position().Y, 0);
  World->Frame(0.004);
  EXPECT_NEAR(Fall->DeltaTime, 0.2f, 1e-4);
  EXPECT_NEAR(Position().Y, 1 - 20 * 0.0001f / 2, 1e-5);
  // Down to the ground and up again, lower each time; at rest it frees itself.
  Single Highest = 0;
  bool Bounced = false;
  for (Integer I = 0; I < 2000 && XBehaviourIsIn(Unit, Fall); ++I) {
    World->Frame(0.01);
    if (!XBehaviourIsIn(Unit, Fall))
      break;   // freed at rest: not to be read again
    if (Fall->VSpeedSign < 0)
      Bounced = true;
    if (Bounced)
      Highest = std::max(Highest, Position().Y);
  }
  EXPECT_TRUE(Bounced);
  EXPECT_GT(Highest, 0);
  EXPECT_LT(Highest, 0.2f);                          // 95% of the energy goes at a flat impact
  EXPECT_EQ(Unit->Behaviours()->Count(), 0);
  EXPECT_NEAR(Position().Y, 0, 1e-4);

  // Resting on the ground with no speed: done at the first step.
  auto* Rest = Attach<TXPhysicalFallBehaviour>();
  Rest->Speed = 0;
  World->Frame(0.02);
  EXPECT_EQ(Unit->Behaviours()->Count(), 0);
}

TEST_F(TBehaviourTest, AThrowReachesItsTargetRunningItsContactStateWithItsHandle)
{
  auto* Throw = Attach<TXThrowBehaviour>();
  Throw->Speed = 12;                                 // the 6 units are in reach (at most 12^2 / 20)
  Throw->Rotate = false;
  Throw->TargetPosition = {10, 0, 4};
  Throw->OnTerrainCollideEvent = "See";
  Throw->OnStopEvent = "Count";
  Throw->CalcDirection();
  EXPECT_GT(Throw->VSpeed, 0);
  const Cardinal Handle = Throw->Handle();
  TVector3f FirstContact{0, 0, 0};
  for (Integer I = 0; I < 3000 && XBehaviourIsIn(Unit, Throw); ++I) {
    const bool Before = Throw->Fallen;
    World->Frame(0.01);
    if (!Before && XBehaviourIsIn(Unit, Throw) && Throw->Fallen)
      FirstContact = Position();
  }
  EXPECT_NEAR(FirstContact.X, 10, 0.3);
  EXPECT_NEAR(FirstContact.Z, 4, 1e-3);
  EXPECT_EQ(Unit->GetStateMachine()->GetIntValue("reg"), Integer(Handle));
  EXPECT_GE(Unit->GetStateMachine()->GetIntValue("n"), 2);   // the contacts and the stop
  EXPECT_EQ(Unit->Behaviours()->Count(), 0);                 // freed after the stop

  // An unreachable target takes 45 degrees.
  auto* Far = Attach<TXThrowBehaviour>();
  Far->Speed = 1;
  Far->TargetPosition = {4, 50, 4.5f};
  Far->CalcDirection();
  EXPECT_NEAR(Far->HSpeed, Far->VSpeed, 1e-5);
  EXPECT_NEAR(Far->HDeceleration, std::cos(0.7853982f) * Far->Deceleration, 1e-6);
}

// ---- rotation, turn, throw-up, roll

TEST_F(TBehaviourTest, ARotationTurnsTowardsItsTargetWithinItsLimitsAndReportsReaching)
{
  World->AddType("Watcher", {{"Reached", cCountRun}});
  TXGameObject* Watcher = World->CreateObject("Watcher", {0, 0, 0});
  auto* R = Attach<TXRotationBehaviour>();
  R->UpVector = {0, 1, 0};
  R->DirVector = {0, 0, 1};
  R->Speed = 1;                                      // radians per second
  R->Mode = rbmToDirection;
  R->TargetDir = {1, 0, 0};                          // 90 degrees away
  R->SetParamInt("ReachedObj", Integer(Watcher->Handle()));
  R->SetParamString("ReachedEvent", "Reached");
  R->ReachedEpsilon = 1;
  World->Frame(0.5);
  TVector3f D = Unit->Direction()->GetAsAffineVector();
  EXPECT_NEAR(std::acos(std::clamp(D.Z, -1.0f, 1.0f)), 0.5f, 1e-3);   // one step of speed x delta
  EXPECT_EQ(Runs(Watcher), 0);
  // Straight ahead: no turn, and the reached state runs.
  R->TargetDir = {0, 0, 1};
  const TVector3f Before = Unit->Direction()->GetAsAffineVector();
  World->Frame(0.5);
  EXPECT_EQ(Runs(Watcher), 1);
  EXPECT_NEAR(Unit->Direction()->GetAsAffineVector().X, Before.X, 1e-6);
  // A step never turns past the angle still to go: at 100 rad/s one frame turns by exactly the
  // 90 degrees between the reference heading and a target given in the object's own space.
  R->Speed = 100;
  R->TargetDir = {-1, 0, 0};
  const TVector3f Old = Unit->Direction()->GetAsAffineVector();
  World->Frame(0.5);
  EXPECT_NEAR(Vec3Dot(Unit->Direction()->GetAsAffineVector(), Old), 0, 1e-4);
  // A target straight along the axis stops the rotation for the step.
  R->Mode = rbmToPosition;
  R->TargetPos = {4, 10, 4};
  const TVector3f Still = Unit->Direction()->GetAsAffineVector();
  World->Frame(0.5);
  EXPECT_NEAR(Unit->Direction()->GetAsAffineVector().Z, Still.Z, 1e-6);
}

// A rotation of a game object's axes, which reports once, leaves the axes bit for bit as the two
// plain sets with their two reports do, in both orders: from unit axes, from long and skewed ones,
// from nearly parallel ones (the fixing falls back to another axis) and from a zero up axis.
TEST_F(TBehaviourTest, ARotationOfBothAxesEndsWhereTwoReportedSetsEnd)
{
  struct TCase
  {
    TVector4f Dir, Up;
    TVector3f Axis;
    Single Angle;
  };
  const TCase Cases[] = {
      {{0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 0}, 0.01f},
      {{0.3f, -0.2f, 2.5f, 0}, {0.1f, 3, 0.4f, 0}, {1, 0.5f, -0.25f}, 1.3f},
      {{0, 0.99999f, 0.0001f, 0}, {0, 1, 0, 0}, {0, 0, 1}, 0.2f},
      {{0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 0}, 0.7f},
  };
  TXGameObject* Plain = World->CreateObject("Unit", {6, 0, 6});
  const auto Same = [](const TVector4f& A, const TVector4f& B) { return std::memcmp(&A, &B, sizeof(A)) == 0; };
  for (const TCase& C : Cases)
    for (const bool UpFirst : {true, false}) {
      for (TXGameObject* G : {Unit, Plain}) {
        G->Direction()->SetVector4NoNotify(C.Dir);
        G->Up()->SetVector4NoNotify(C.Up);
      }
      Unit->OrientationChanged = false;
      XRotateOwnerAxes(Unit, C.Axis, C.Angle, UpFirst);
      TVector3f Dir{C.Dir.X, C.Dir.Y, C.Dir.Z}, Up{C.Up.X, C.Up.Y, C.Up.Z};
      Vec3RotateAroundAxisInPlace(Dir, C.Axis, C.Angle);
      Vec3RotateAroundAxisInPlace(Up, C.Axis, C.Angle);
      if (UpFirst) {
        Plain->Up()->SetAsAffineVector(Up);
        Plain->Direction()->SetAsAffineVector(Dir);
      } else {
        Plain->Direction()->SetAsAffineVector(Dir);
        Plain->Up()->SetAsAffineVector(Up);
      }
      const std::string Where = std::to_string(&C - Cases) + (UpFirst ? " up first" : " direction first");
      EXPECT_TRUE(Same(Unit->Direction()->AsVector(), Plain->Direction()->AsVector())) << Where;
      EXPECT_TRUE(Same(Unit->Up()->AsVector(), Plain->Up()->AsVector())) << Where;
      EXPECT_TRUE(Unit->OrientationChanged) << Where;
    }
}

TEST_F(TBehaviourTest, ATurnOfNinetyDegreesOverOneSecondEndsAfterFourFrames)
{
  auto* T = Attach<TXTurnObjectBehaviour>();
  const TVector3f Up0 = Unit->Up()->GetAsAffineVector();
  for (Integer I = 0; I < 4; ++I) {
    EXPECT_TRUE(T->Enabled) << I;
    World->Frame(0.25);
  }
  EXPECT_FALSE(T->Enabled);
  EXPECT_FLOAT_EQ(T->CurrentAngle, 22.5f);           // the last step's angle
  const TVector3f Up = Unit->Up()->GetAsAffineVector();
  EXPECT_NEAR(Vec3Dot(Up, Up0), 0, 1e-5);            // rolled by exactly 90 degrees
  World->Frame(0.25);
  EXPECT_NEAR(Vec3Dot(Unit->Up()->GetAsAffineVector(), Up), 1, 1e-6);
}

TEST_F(TBehaviourTest, AThrowUpIntegratesPastOneStepAndSnapsToTheGround)
{
  auto* T = Attach<TXThrowUpBehaviour>();
  T->Velocity = {1, 0, 0};
  T->Gravity = {0, -1, 0};
  Unit->Position()->SetAsAffineVector({4, 5, 4});
  World->Frame(0.05);
  World->Frame(0.05);                                // 1.0 is not past 1
  EXPECT_FLOAT_EQ(Position().X, 4);
  World->Frame(0.05);
  EXPECT_NEAR(Position().X, 4.1f, 1e-5);             // dt = 0.1 s
  World->Frame(0.05);
  EXPECT_NEAR(Position().X, 4.1f, 1e-5);
  World->Frame(0.05);
  EXPECT_NEAR(Position().X, 4.2f, 1e-5);
  // Started below the ground: snapped and freed at the first step.
  Unit->Behaviours()->Clear();
  Attach<TXThrowUpBehaviour>();
  Unit->Position()->SetAsAffineVector({4, -3, 4});
  Frames(3, 0.05);
  EXPECT_FLOAT_EQ(Position().Y, 0);
  EXPECT_EQ(Unit->Behaviours()->Count(), 0);
}

// ---- ground fitting, children, mini-map, pool

TEST_F(TBehaviourTest, FourWheelsOnFlatGroundStandTheObjectAtTheCentreOfItsContacts)
{
  auto* R = Attach<TXRayCastBehaviour>();
  World->Frame(0.01);                                // no ray function: untouched
  EXPECT_FLOAT_EQ(Position().Y, 0);
  Unit->Position()->SetAsAffineVector({4, 3, 4});
  R->RayFunction = [this](Single AX, Single AZ) { return World->Terrain.GetHeightAt(AX, -AZ); };
  R->Axis1.WheelLeft.Position = {-1, 0, 1};
  R->Axis1.WheelRight.Position = {1, 0, 1};
  R->Axis2.WheelLeft.Position = {-1, 0, -1};
  R->Axis2.WheelRight.Position = {1, 0, -1};
  World->Frame(0.01);
  EXPECT_NEAR(Position().X, 4, 1e-5);
  EXPECT_NEAR(Position().Y, 0, 1e-5);
  EXPECT_NEAR(Position().Z, 4, 1e-5);
  EXPECT_NEAR(std::fabs(Unit->Up()->GetAsAffineVector().Y), 1, 1e-5);
}

TEST_F(TBehaviourTest, ChildProgressStepsListedObjectsAndChecksScriptIndexes)
{
  World->AddType("Child", {{"Tick", cCountRun}}, 100);
  TXGameObject* A = World->CreateObject("Child", {1, 0, 1});
  auto* P = Attach<TXProgressChildrenBehaviour>();
  EXPECT_EQ(P->AddObject(A), 0);
  P->DeleteObject(5);                                // outside the list: nothing
  P->DeleteObject(-1);
  EXPECT_EQ(P->ObjectCount(), 1);
  EXPECT_EQ(P->IndexOfObject(A), 0);
  EXPECT_EQ(P->RemoveObject(A), 0);
  EXPECT_EQ(P->RemoveObject(A), -1);
  EXPECT_EQ(P->GetObject(0), nullptr);
}

TEST_F(TBehaviourTest, TheMiniMapPrimitiveFollowsItsObjectAndIsReleasedWithTheBehaviour)
{
  auto* M = Attach<TXMiniMapPrimitiveBehaviour>();
  ASSERT_NE(M->GetOrCreatePrimitive("unit"), nullptr);
  EXPECT_TRUE(M->Enabled);
  EXPECT_EQ(M->PrimitiveIndex, 0);
  EXPECT_EQ(M->GetItemName(), "Unit");
  Unit->Position()->SetAsAffineVector({6, 0, 7});
  World->Frame(0.3);                                 // past the 250 ms interval
  TXPrimitive* P = World->MiniMap.GetPrimitive(0);
  EXPECT_FLOAT_EQ(P->Position.X, 6);
  EXPECT_FLOAT_EQ(P->Position.Y, 7);
  // An index outside the list releases the primitive and leaves none.
  M->SetParamInt("PrimitiveIndex", 3);
  EXPECT_EQ(M->PrimitiveIndex, -1);
  EXPECT_EQ(World->MiniMap.GetPrimitiveCount(), 0);
  TXPrimitive* Other = World->MiniMap.AddPrimitive("unit");
  M->SetParamString("GetOrCreate", "");
  EXPECT_EQ(World->MiniMap.GetPrimitiveCount(), 2);
  // Freed after a primitive before its own went, the behaviour still finds and removes its own.
  World->MiniMap.RemovePrimitive(Other);
  delete M;
  EXPECT_EQ(World->MiniMap.GetPrimitiveCount(), 0);
}

TEST_F(TBehaviourTest, TLFFollowersBlendTowardsTheNextFrameAndTheTwoKindsAreNoKindOfEachOther)
{
  // The sample actor's transformation frame f lies at (f, 0, 0).
  TXGameObject* Follower = World->CreateObject("Unit", {1, 0, 5});
  auto* B = static_cast<TXTLFAnimationBehaviour*>(Unit->Behaviours()->AddByClass(&TXTLFAnimationBehaviour::StaticClass()));
  B->SetTLFObject(Unit);
  B->AddObject(Follower);
  TXLODProxyActor* Proxy = Unit->LODProxyActor();
  Proxy->SetAnimationMode(aamLoop);
  ASSERT_TRUE(Proxy->PlayAnimationByName("Walk", true));
  // Frame 2 half way to 3 of the range 0..9: f = (9 - 3.5) / 9 of the way from frame 2 to frame 3.
  Proxy->SetCurrentFrame(2);
  Proxy->SetCurrentFrameDelta(0.5f);
  B->Advance({0, 0});
  EXPECT_NEAR((*Follower->LocalMatrixPtr())[3].X, 1 + 2 + 5.5f / 9, 1e-5);
  EXPECT_FLOAT_EQ((*Follower->LocalMatrixPtr())[3].Z, 5);

  TQVRBehaviours* Items = Unit->Behaviours();
  Items->Delete(B->IndexInCollection());
  auto* C = Items->AddByClass(&TXTLFAnimationChildrenBehaviour::StaticClass());
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(Items->GetByClass(&TXTLFAnimationBehaviour::StaticClass()), nullptr);
  EXPECT_FALSE(TXTLFAnimationChildrenBehaviour::StaticClass().InheritsFrom(&TXTLFAnimationBehaviour::StaticClass()));
}

TEST_F(TBehaviourTest, ARollOnTransformationFramesTakesThemFromItsOwnActorAtItsParentsFrame)
{
  auto Plain = SampleLODActor("PlainModel", {"Body"}, {{"Walk", 0, 9}}, {0.5f, 0.5f, 0.5f}, 0);
  auto* Item = World->Actors.AddItem();
  Item->SetLibActorName("PlainModel");
  Item->SetLODActor(std::move(Plain));
  World->AddType("Cart", {})->Properties()->ActorProperty()->LODActorName = "PlainModel";
  World->AddType("Wheel", {});
  TXGameObject* Cart = World->CreateObject("Cart", {4, 0, 4});
  ASSERT_NE(Cart, nullptr);
  TXGameObject* Wheel = Cart->AddChildObject("Kingdom", "Wheel");
  ASSERT_NE(Wheel, nullptr);
  ASSERT_TRUE(Cart->LODProxyActor()->PlayAnimationByName("Walk", true));
  Cart->LODProxyActor()->SetCurrentFrame(3);
  auto* R = Attach<TXRollBehaviour>(Wheel);
  ASSERT_NE(R, nullptr);
  R->Advance({0.1, 0.1});
  // The wheel's frame 3 (at (3, 0, 0)); the cart's own actor has no frames.
  EXPECT_FLOAT_EQ((*Wheel->LocalMatrixPtr())[3].X, 3);
}

TEST_F(TBehaviourTest, PoolBehavioursParkTwoObjectsOfOneTypeInOnePoolGroup)
{
  TXGameObject* Second = World->CreateObject("Unit", {2, 0, 2});
  for (TXGameObject* G : {Unit, Second})
    static_cast<TXPoolBehaviour*>(G->Behaviours()->GetOrCreateByClass(&TXPoolBehaviour::StaticClass()))->Timeout = 0;
  World->Frame(0.01);
  TXPlayer* Pool = World->Players.FindPlayerByName("@pool");
  ASSERT_NE(Pool, nullptr);
  EXPECT_TRUE(Pool->StaticPlayer);
  EXPECT_EQ(Pool->ControlMode(), cmPlayer);
  ASSERT_EQ(Pool->GroupCount(), 1);
  EXPECT_EQ(Pool->GetGroup(0)->Name, "Unit");
  EXPECT_FALSE(Pool->GetGroup(0)->Enabled);
  EXPECT_EQ(Pool->GetGroup(0)->GetCountGameObjects(), 2);
  EXPECT_EQ(Unit->Behaviours()->Count() + Second->Behaviours()->Count(), 0);
}

// ---- inertia

TEST(TQVRDamping, TimeIsConsumedInSlicesOfOneHundredthAndSpeedsStopRatherThanReverse)
{
  TQVRDamping Constant;
  Constant.SetValues(1, 0, 0);
  EXPECT_NEAR(Constant.Calculate(1, 0.025f), 1 - 0.025f, 1e-6);   // 0.01 + 0.01 + 0.005
  TQVRDamping Linear;
  Linear.SetValues(0, 10, 0);
  EXPECT_NEAR(Linear.Calculate(1, 0.025f), 0.9f * 0.9f * 0.95f, 1e-5);

  TQVRBaseSceneObject Object(nullptr);
  auto* I = GetOrCreateObjectInertia(&Object);
  ASSERT_EQ(GetOrCreateObjectInertia(&Object), I);
  I->TranslationSpeed = {1, 0, 0, 0};
  I->TranslationDamping.SetValues(5, 0, 0);          // more than the speed in a frame
  I->RotationDamping.SetValues(1, 0, 0);
  I->Advance({0.5, 0.5});
  EXPECT_EQ(I->TranslationSpeed.X, 0);
  EXPECT_EQ(I->TurnSpeed, 0);                        // zero stays zero
  I->Mass = 0;
  I->ApplyForce({1, 1, 1, 0}, 1);
  EXPECT_EQ(I->TranslationSpeed.Y, 0);
  for (auto [Restitution, Expected] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 2.0f}}) {
    I->TranslationSpeed = {1, -2, 0, 0};
    I->SurfaceBounce({0, 1, 0, 0}, Restitution);
    EXPECT_FLOAT_EQ(I->TranslationSpeed.Y, Expected);
    EXPECT_FLOAT_EQ(I->TranslationSpeed.X, 1);
  }
  I->TranslationSpeed = {0, 3, 0, 0};                // leaving the surface: unchanged
  I->SurfaceBounce({0, 1, 0, 0}, 1);
  EXPECT_FLOAT_EQ(I->TranslationSpeed.Y, 3);
}

// ---- binary forms

TEST_F(TBehaviourTest, BehavioursAndTheFadeSurviveTheObjectsBinaryForm)
{
  auto* R = Attach<TXRotationBehaviour>();
  R->Mode = rbmToPosition;
  R->TargetPos = {1, 2, 3};
  R->LeftAngle = 0.25f;
  auto* I = Attach<TQVRBInertia>();
  I->Mass = 3;
  I->TranslationDamping.SetValues(0.5f, 0, 2);
  auto* W = Attach<TXRayCastBehaviour>();
  W->Axis2.WheelRight.Position = {7, 8, 9};
  W->Axis2.WheelRight.Stiffness = 4;
  auto* F = Attach<TXAlphaFadeAnimationEffect>();
  F->OutStartTime = 0.6f;
  F->ZWrite = true;

  TQVRBaseSceneObject Copy(nullptr);
  {
    TStringStream S;
    {
      TWriter Writer(&S);
      Unit->Behaviours()->WriteItems(Writer);
      Unit->Effects()->WriteItems(Writer);
    }
    const String Bytes = S.DataString();
    TStringStream In(Bytes);
    TReader Reader(&In);
    Copy.Behaviours()->ReadItems(Reader);
    Copy.Effects()->ReadItems(Reader);
    // A cut stream is refused with an error, not read past its end.
    TStringStream Cut(Bytes.substr(0, Bytes.size() / 2));
    TReader CutReader(&Cut);
    TQVRBaseSceneObject Broken(nullptr);
    EXPECT_THROW(Broken.Behaviours()->ReadItems(CutReader), Exception);
  }
  auto* R2 = dynamic_cast<TXRotationBehaviour*>(Copy.Behaviours()->GetByClass(&TXRotationBehaviour::StaticClass()));
  auto* I2 = dynamic_cast<TQVRBInertia*>(Copy.Behaviours()->GetByClass(&TQVRBInertia::StaticClass()));
  auto* W2 = dynamic_cast<TXRayCastBehaviour*>(Copy.Behaviours()->GetByClass(&TXRayCastBehaviour::StaticClass()));
  auto* F2 = dynamic_cast<TXAlphaFadeAnimationEffect*>(Copy.Effects()->GetByClass(&TXAlphaFadeAnimationEffect::StaticClass()));
  ASSERT_TRUE(R2 && I2 && W2 && F2);
  EXPECT_EQ(R2->Mode, rbmToPosition);
  EXPECT_FLOAT_EQ(R2->TargetPos.Z, 3);
  EXPECT_FLOAT_EQ(R2->LeftAngle, 0.25f);
  EXPECT_FLOAT_EQ(I2->Mass, 3);
  EXPECT_FLOAT_EQ(I2->TranslationDamping.Quadratic, 2);
  EXPECT_FLOAT_EQ(W2->Axis2.WheelRight.Position.Y, 8);
  EXPECT_FLOAT_EQ(W2->Axis2.WheelRight.Stiffness, 4);
  EXPECT_FLOAT_EQ(F2->OutStartTime, 0.6f);
  EXPECT_TRUE(F2->ZWrite);
}

// ---- the alpha fade, drawn headless

class TAlphaFadeTest : public TGLFixture
{
};

TEST_F(TAlphaFadeTest, TheWindowsSetTheAlphaOverOnePlayAndThePostHookRestoresTheState)
{
  TXBehaviourSimWorld World;
  World.AddType("Ghost", {});
  TXGameObject* G = World.CreateObject("Ghost", {0, 0, 0});
  ASSERT_TRUE(G->LODProxyActor()->PlayAnimationByName("Walk", true));   // frames 0 to 9
  auto* F = static_cast<TXAlphaFadeAnimationEffect*>(XCreateBehaviourByClassName(G, "TXAlphaFadeAnimationEffect", true, true));
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  glDepthMask(GL_TRUE);
  struct TCase
  {
    Integer Frame;
    Single Alpha;   // -1: drawn with its own colours
  };
  // Progress f / 9: 0, 0.33 and 0.56 (between the windows), 0.89 and 1.
  for (const TCase& C : {TCase{0, 0}, TCase{3, 2.0f / 3}, TCase{5, -1}, TCase{8, 1 - (8.0f / 9 - 0.8f) / 0.2f},
                         TCase{9, 0}}) {
    G->LODProxyActor()->SetCurrentFrame(C.Frame);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    F->PreRender(nullptr, Rci);
    GLfloat Color[4];
    glGetFloatv(GL_CURRENT_COLOR, Color);
    GLboolean Depth = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &Depth);
    EXPECT_EQ(Depth, GL_FALSE) << C.Frame;           // off while drawn, inside a window or not
    if (C.Alpha < 0) {
      EXPECT_FLOAT_EQ(Color[3], 0.5f) << C.Frame;
      EXPECT_FALSE(Cache.StateEnabled(glsColorMaterial));
    } else {
      EXPECT_NEAR(Color[3], C.Alpha, 1e-5) << C.Frame;
      EXPECT_TRUE(Cache.StateEnabled(glsColorMaterial));
    }
    F->PostRender(nullptr, Rci);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &Depth);
    EXPECT_EQ(Depth, GL_TRUE);
    EXPECT_FALSE(Cache.StateEnabled(glsColorMaterial));
    if (C.Alpha >= 0) {
      glGetFloatv(GL_CURRENT_COLOR, Color);
      EXPECT_FLOAT_EQ(Color[3], 1);                  // opaque white after a fade
    }
  }
  // The ends are inclusive, the In window wins where they overlap, empty windows never apply.
  Single A = 0;
  EXPECT_TRUE(F->WindowAlpha(0.5f, A));
  EXPECT_FLOAT_EQ(A, 1);
  F->OutStartTime = 0.4f;
  EXPECT_TRUE(F->WindowAlpha(0.45f, A));
  EXPECT_FLOAT_EQ(A, 0.9f);
  F->InEndTime = F->InStartTime;
  F->OutEndTime = F->OutStartTime;
  EXPECT_FALSE(F->WindowAlpha(0.4f, A));
  // A struct without a key takes its default again.
  F->OutEnabled = false;
  TQVRParserEx Doc;
  ASSERT_TRUE(F->LoadFromParser(Doc.AddSection()));
  EXPECT_TRUE(F->OutEnabled);
  EXPECT_FLOAT_EQ(F->InEndTime, 0.5f);
  // A pass without materials changes nothing.
  Rci.IgnoreMaterials = true;
  G->LODProxyActor()->SetCurrentFrame(0);
  F->PreRender(nullptr, Rci);
  GLboolean Depth = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &Depth);
  EXPECT_EQ(Depth, GL_TRUE);
  EXPECT_FALSE(Cache.StateEnabled(glsColorMaterial));
}

// ---- stepping

namespace {

// Frees the item at AVictim of its collection when it advances; counts its own steps.
class TBhFreeing : public TQVRBehaviour
{
public:
  using TQVRBehaviour::TQVRBehaviour;
  void Advance(const TQVRProgressTimes&) override
  {
    ++Steps;
    if (Victim) {
      delete Victim;
      Victim = nullptr;
    }
  }
  TQVRBehaviour* Victim = nullptr;
  Integer Steps = 0;
};

} // namespace

TEST(TQVRBehaviours, AStepThatFreesAnotherBehaviourSkipsOnlyThatOne)
{
  TQVRBaseSceneObject Object(nullptr);
  TQVRBehaviours* B = Object.Behaviours();
  auto* First = new TBhFreeing(B);
  auto* Second = new TBhFreeing(B);
  auto* Third = new TBhFreeing(B);
  Third->Victim = Second;                  // stepped first (the walk goes from the last)
  B->Advance({0.1, 0.1});
  EXPECT_EQ(B->Count(), 2);
  EXPECT_EQ(Third->Steps, 1);
  EXPECT_EQ(First->Steps, 1);              // still stepped, once
}

TEST_F(TBehaviourTest, PropertyAndScriptCreationLoadTheirStructsAndGiveTheRayFunction)
{
  TQVRParserEx Doc;
  TQVRParserStruct* Empty = Doc.AddSection();
  auto* F = static_cast<TXAlphaFadeAnimationEffect*>(
      XCreateBehaviourFromProperty(Unit, "TXAlphaFadeAnimationEffect", true, Empty));
  ASSERT_NE(F, nullptr);
  F->OutEnabled = false;
  // An empty struct is not loaded (which would put the defaults back); one with entries is.
  EXPECT_EQ(XCreateBehaviourFromProperty(Unit, "TXAlphaFadeAnimationEffect", true, Empty), F);
  EXPECT_FALSE(F->OutEnabled);
  TQVRParserStruct* Settings = Doc.AddSection();
  Settings->SetFloatValue("InEndTime", 0.25f);
  XCreateBehaviourFromProperty(Unit, "TXAlphaFadeAnimationEffect", true, Settings);
  EXPECT_FLOAT_EQ(F->InEndTime, 0.25f);
  EXPECT_TRUE(F->OutEnabled);

  auto* R = static_cast<TXRayCastBehaviour*>(XScriptCreateBehaviour(
      Unit, "TXRayCastBehaviour", false, false, "", nullptr, [](Single, Single) { return 2.5f; }));
  ASSERT_NE(R, nullptr);
  World->Frame(0.01);
  EXPECT_FLOAT_EQ(Position().Y, 2.5f);
  EXPECT_EQ(XScriptCreateBehaviour(Unit, "TXNoSuch", false, false, "", nullptr, nullptr), nullptr);
}
