/*
 * Checks which texture units the xgl calls reach under each texture coordinate mapping. A mapping
 * is global state, chosen by the MapTexCoordTo functions and readable as a mode, a list of units
 * or a mask with one bit per unit. The tests select a mapping, send coordinates or switches
 * through the xgl entry points, and read back what GL holds for each unit. Because both the
 * mapping and GL's current coordinates persist, they are reset between tests or cases.
 */
#include "qvrbase/scene/multitexture.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.h"

namespace {

// Gives each test the same start: second unit allowed and nothing mapped. The ban is lifted and
// the mapping cleared again before the base class tears down, so a test that forbids the unit does
// not affect the next one.
class TMultitextureFixture : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    AllowSecondTextureUnit();
    MapTexCoordToNull();
  }
  void TearDown() override
  {
    AllowSecondTextureUnit();
    MapTexCoordToNull();
    TGLFixture::TearDown();
  }

  static GLint Get(GLenum AName)
  {
    GLint V = 0;
    glGetIntegerv(AName, &V);
    return V;
  }
  // glIsEnabled answers for the active unit when asked about texture generation, so the unit is
  // selected first. Unit 0 is made active again because the tests check for exactly that.
  static bool EnabledOnUnit(GLenum AUnit, GLenum ACap)
  {
    glActiveTextureARB(AUnit);
    const bool Result = glIsEnabled(ACap);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return Result;
  }
};

// The coordinates sent to each unit, as GL holds them after the call.
struct TCoords
{
  Single S[8];
};

TCoords CurrentCoords()
{
  TCoords R{};
  for (int U = 0; U < 8; ++U) {
    // GL_CURRENT_TEXTURE_COORDS is kept per unit and read through the active one. Only S is
    // stored, which is enough to tell whether a coordinate arrived.
    glActiveTextureARB(GL_TEXTURE0_ARB + U);
    GLfloat C[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, C);
    R.S[U] = C[0];
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  return R;
}

void ResetCoords()
{
  for (int U = 0; U < 8; ++U)
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB + U, 0, 0);
}

}  // namespace

TEST_F(TMultitextureFixture, OnlyTheLastRequestOfAnUpdateCountsAndOnlyWhenItChangesTheMode)
{
  MapTexCoordToMain();
  auto MainTexCoord = xglTexCoord2f;
  MapTexCoordBeginUpdate();
  MapTexCoordBeginUpdate();
  MapTexCoordToDual();
  // The mask already reflects the pending request inside the update: Dual is units 0 and 1, so 1 +
  // 2 = 3.
  EXPECT_EQ(GetMapTexCoordMask(), 3u);
  MapTexCoordToMain();
  MapTexCoordEndUpdate();
  EXPECT_EQ(MapTexCoordMode(), mtcmMain);
  // One of the two nested updates is still open here, so this request takes effect with the outer
  // end below.
  MapTexCoordToSecond();
  MapTexCoordEndUpdate();
  EXPECT_EQ(MapTexCoordMode(), mtcmSecond);

  MapTexCoordBeginUpdate();
  MapTexCoordToDual();
  MapTexCoordToMain();
  // The last request equals the mode already in force, so the Dual and Main requests before it
  // leave no trace.
  MapTexCoordToSecond();
  MapTexCoordEndUpdate();
  EXPECT_EQ(MapTexCoordMode(), mtcmSecond);
  MapTexCoordToMain();
  EXPECT_EQ(xglTexCoord2f, MainTexCoord);
  // An unbalanced end changes nothing.
  MapTexCoordEndUpdate();
  EXPECT_EQ(MapTexCoordMode(), mtcmMain);
}

TEST_F(TMultitextureFixture, AForbiddenSecondUnitFallsBack)
{
  ForbidSecondTextureUnit();
  MapTexCoordToDual();
  EXPECT_EQ(MapTexCoordMode(), mtcmMain);
  // Without the second unit, Dual keeps its first unit and becomes Main, while Second has no unit
  // left and becomes Null. An arbitrary mask of 3 likewise loses bit 1 and keeps unit 0.
  MapTexCoordToSecond();
  EXPECT_EQ(MapTexCoordMode(), mtcmNull);
  MapTexCoordToArbitraryMask(3);
  ASSERT_EQ(MapTexCoordUnits().size(), 1u);
  EXPECT_EQ(MapTexCoordUnits()[0], GL_TEXTURE0);
  // A request made before the ban falls back again when the update ends.
  AllowSecondTextureUnit();
  MapTexCoordToMain();
  MapTexCoordBeginUpdate();
  MapTexCoordToDual();
  ForbidSecondTextureUnit();
  MapTexCoordEndUpdate();
  EXPECT_EQ(MapTexCoordMode(), mtcmMain);
}

TEST_F(TMultitextureFixture, MasksNameTheMappedUnits)
{
  MapTexCoordToMain();
  // The argument is a mask, not a unit number: 4 is bit 2, so unit 2 joins unit 0 of Main and the
  // mask becomes 1 + 4 = 5.
  MapTexCoordToArbitraryAdd(4);
  ASSERT_EQ(MapTexCoordUnits().size(), 2u);
  EXPECT_EQ(MapTexCoordUnits()[0], GL_TEXTURE0);
  EXPECT_EQ(MapTexCoordUnits()[1], GL_TEXTURE2);
  EXPECT_EQ(GetMapTexCoordMask(), 5u);
  MapTexCoordToArbitraryMask(0);
  EXPECT_EQ(GetMapTexCoordMask(), 0u);
  MapTexCoordToSecond();
  EXPECT_EQ(GetMapTexCoordMask(), 2u);
  MapTexCoordToNull();
  EXPECT_EQ(GetMapTexCoordMask(), 0u);
}

TEST_F(TMultitextureFixture, CoordinatesReachTheMappedUnits)
{
  struct TCase
  {
    void (*Map)();
    Single Expected[3];
  };
  const TCase Cases[] = {
      {MapTexCoordToNull, {0, 0, 0}},
      {MapTexCoordToMain, {5, 0, 0}},
      {MapTexCoordToSecond, {0, 5, 0}},
      {MapTexCoordToDual, {5, 5, 0}},
      {[] { MapTexCoordToArbitraryMask(5); }, {5, 0, 5}},
      {[] { MapTexCoordToArbitraryMask(0); }, {0, 0, 0}},
  };
  for (const TCase& C : Cases) {
    C.Map();
    SCOPED_TRACE(MapTexCoordMode());
    // Coordinates sent in the previous case are still current in GL. Without this reset an
    // unmapped unit could show an old 5.
    ResetCoords();
    xglTexCoord2f(5, 6);
    const TCoords Now = CurrentCoords();
    for (int U = 0; U < 3; ++U)
      EXPECT_EQ(Now.S[U], C.Expected[U]) << "unit " << U;
  }
}

TEST_F(TMultitextureFixture, EveryCoordinateFormSendsAllItsComponentsToTheMappedUnits)
{
  // The array is static so that the lambdas below can read it without a capture. A lambda with a
  // capture would not convert to the plain function pointer in TForm.
  static const Single V[4] = {2, 3, 4, 5};
  struct TForm
  {
    const char* Name;
    void (*Send)();
    Single Expected[4];
  };
  // Components a form does not send are filled in by GL, R with 0 and Q with 1. So 2f leaves (2,
  // 3, 0, 1) and 3f leaves (2, 3, 4, 1).
  const TForm Forms[] = {
      {"2f", [] { xglTexCoord2f(V[0], V[1]); }, {2, 3, 0, 1}},
      {"2fv", [] { xglTexCoord2fv(V); }, {2, 3, 0, 1}},
      {"3f", [] { xglTexCoord3f(V[0], V[1], V[2]); }, {2, 3, 4, 1}},
      {"3fv", [] { xglTexCoord3fv(V); }, {2, 3, 4, 1}},
      {"4f", [] { xglTexCoord4f(V[0], V[1], V[2], V[3]); }, {2, 3, 4, 5}},
      {"4fv", [] { xglTexCoord4fv(V); }, {2, 3, 4, 5}},
  };
  struct TMapping
  {
    void (*Map)();
    bool OnUnit[3];
  };
  const TMapping Mappings[] = {
      {MapTexCoordToMain, {true, false, false}},
      {MapTexCoordToSecond, {false, true, false}},
      {MapTexCoordToDual, {true, true, false}},
      {[] { MapTexCoordToArbitraryMask(4); }, {false, false, true}},
  };
  for (const TMapping& M : Mappings) {
    M.Map();
    for (const TForm& F : Forms) {
      SCOPED_TRACE(std::to_string(MapTexCoordMode()) + " " + F.Name);
      // Each unit goes back to GL's initial (0, 0, 0, 1) before each form, and an unmapped unit
      // must still hold exactly that afterwards.
      for (int U = 0; U < 3; ++U)
        glMultiTexCoord4fARB(GL_TEXTURE0_ARB + U, 0, 0, 0, 1);
      F.Send();
      for (int U = 0; U < 3; ++U) {
        glActiveTextureARB(GL_TEXTURE0_ARB + U);
        GLfloat C[4] = {};
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, C);
        for (int K = 0; K < 4; ++K)
          EXPECT_EQ(C[K], M.OnUnit[U] ? F.Expected[K] : (K == 3 ? 1.0f : 0.0f)) << "unit " << U << " component " << K;
      }
      glActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
}

TEST_F(TMultitextureFixture, ADualCoordinateIssuesThePlainAndTheSecondUnitCall)
{
  TCountedCall<glTexCoord2f> Plain;
  TCountedCall<glMultiTexCoord2fARB> Multi;
  MapTexCoordToDual();
  xglTexCoord2f(1, 2);
  EXPECT_EQ(Plain.Calls(), 1);
  EXPECT_EQ(Multi.Calls(), 1);
  // An empty mask sends nothing, so the total stays at the 2 calls counted for Dual.
  MapTexCoordToArbitraryMask(0);
  xglTexCoord2f(1, 2);
  EXPECT_EQ(Plain.Calls() + Multi.Calls(), 2);
}

TEST_F(TMultitextureFixture, GenerationEnablesAndArraysLeaveUnitZeroActive)
{
  struct TCase
  {
    void (*Map)();
    bool OnUnit[3];
  };
  const TCase Cases[] = {
      {MapTexCoordToSecond, {false, true, false}},
      {MapTexCoordToDual, {true, true, false}},
      {[] { MapTexCoordToArbitraryMask(6); }, {false, true, true}},
  };
  for (const TCase& C : Cases) {
    C.Map();
    SCOPED_TRACE(MapTexCoordMode());
    xglEnable(GL_TEXTURE_GEN_S);
    xglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE_ARB), static_cast<GLint>(GL_TEXTURE0_ARB));
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    EXPECT_EQ(Get(GL_CLIENT_ACTIVE_TEXTURE_ARB), static_cast<GLint>(GL_TEXTURE0_ARB));
    for (int U = 0; U < 3; ++U)
      EXPECT_EQ(EnabledOnUnit(GL_TEXTURE0_ARB + U, GL_TEXTURE_GEN_S), C.OnUnit[U]) << "unit " << U;
    // Disabling goes through the same mapping and so reaches the same units. Under another mapping
    // a unit could stay enabled and spoil the next case.
    xglDisable(GL_TEXTURE_GEN_S);
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE_ARB), static_cast<GLint>(GL_TEXTURE0_ARB));
    for (int U = 0; U < 3; ++U)
      EXPECT_FALSE(EnabledOnUnit(GL_TEXTURE0_ARB + U, GL_TEXTURE_GEN_S));
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}
