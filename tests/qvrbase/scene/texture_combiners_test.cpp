/*
 * Feeds combiner text to SetupTextureCombiners on a real GL context and reads the texture
 * environment back unit by unit. Two tables drive the broad checks: one pairs a statement with the
 * function, sources and operands it must write, the other pairs bad text with the exact message
 * raised. The remaining tests cover several lines in one call, text that writes nothing, an error
 * half way through, and absent extensions. The extension flags are globals, so the test that
 * changes them puts them back itself.
 */
#include "qvrbase/scene/texture_combiners.h"

#include <gtest/gtest.h>

#include "gl_fixture.h"

namespace {

class TCombinerFixture : public TGLFixture
{
protected:
  // glGetTexEnviv reads the active unit, so AUnit is selected first and unit 0 is put back
  // afterwards. A check on the active unit must therefore run before this is called.
  static GLint EnvOnUnit(Integer AUnit, GLenum AParam)
  {
    glActiveTextureARB(GL_TEXTURE0_ARB + AUnit);
    GLint V = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, AParam, &V);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return V;
  }
  static GLint ActiveUnit()
  {
    GLint V = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &V);
    return V - static_cast<GLint>(GL_TEXTURE0_ARB);
  }
  // A call that raises nothing gives "(none)", so success and failure can be compared in the same
  // way. Another exception type is not caught and fails the test.
  static String ErrorOf(const String& AText)
  {
    try {
      SetupTextureCombiners(AText);
    } catch (const ETextureCombinerError& E) {
      return E.Message();
    }
    return "(none)";
  }
};

struct TStatementCase
{
  const char* Text;
  Integer Unit;
  // Picks which half of the combiner is read back, the alpha parameters or the RGB ones.
  bool Alpha;
  GLenum Function;
  GLenum Sources[3];     // 0: not written
  GLenum Operands[3];
};

// The unit's own texture is read as GL_TEXTURE and the unit before it as GL_PREVIOUS_ARB: in
// "Tex1:=Tex0+Col" Tex0 is unit 1 - 1. Another unit is named directly, as Tex1 is in a Tex0
// statement. A "~", or "1-" inside interpolate, selects the one-minus operand. The "-0.5" ending
// makes an add signed and is no third operand. Case, spaces and a closing semicolon make no
// difference.
const TStatementCase StatementCases[] = {
    {"Tex0:=Tex1*Tex0;", 0, false, GL_MODULATE, {GL_TEXTURE0_ARB + 1, GL_TEXTURE}, {GL_SRC_COLOR, GL_SRC_COLOR}},
    {"Tex1:=Tex0+Col;", 1, false, GL_ADD, {GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB}, {GL_SRC_COLOR, GL_SRC_COLOR}},
    {"Tex2:=Tex1+Tex2-0.5;", 2, false, GL_ADD_SIGNED_ARB, {GL_PREVIOUS_ARB, GL_TEXTURE}, {GL_SRC_COLOR, GL_SRC_COLOR}},
    {"tex0.a := tex0.a * col.a", 0, true, GL_MODULATE, {GL_TEXTURE, GL_PRIMARY_COLOR_ARB}, {GL_SRC_ALPHA, GL_SRC_ALPHA}},
    {"tex1:=~tex1", 1, false, GL_REPLACE, {GL_TEXTURE}, {GL_ONE_MINUS_SRC_COLOR}},
    {"tex1:=interpolate(tex0,tex1,1-col)", 1, false, GL_INTERPOLATE_ARB,
     {GL_PREVIOUS_ARB, GL_TEXTURE, GL_PRIMARY_COLOR_ARB}, {GL_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}},
    {"tex3 := dot3(tex2, envcol)", 3, false, GL_DOT3_RGB_ARB, {GL_PREVIOUS_ARB, GL_CONSTANT_ARB},
     {GL_SRC_COLOR, GL_SRC_COLOR}},
    {"  TEX1.alpha:=tex1.a-~constantcolor.alpha ;", 1, true, GL_SUBTRACT_ARB, {GL_TEXTURE, GL_CONSTANT_ARB},
     {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    {"tex2:=tex.rgb*primarycolor", 2, false, GL_MODULATE, {GL_TEXTURE, GL_PRIMARY_COLOR_ARB},
     {GL_SRC_COLOR, GL_SRC_COLOR}},
};

struct TErrorCase
{
  const char* Text;
  const char* Message;
};

// Messages quote the text after it is lowercased and stripped of spaces, so "Tex 9" is reported as
// "tex9". In "1-tex1" the "-" is a subtraction, which leaves "1" as an argument of its own.
const TErrorCase ErrorCases[] = {
    {"tex1:=1-tex1", "invalid argument : \"1\""},
    {"tex1:=interpolate(tex0,tex1)", "Invalid parameter count"},
    {"tex1:=interpolate(tex0,tex1,col", "Invalid parameter count"},
    {"tex1:=dot3(tex0)", "Invalid parameter count"},
    {"tex1:=lerp(tex0,tex1,col)", "Invalid function \"lerp\""},
    {"unit1:=tex0", "Invalid destination \"unit1\""},
    {"texa:=tex0", "Invalid destination texture unit \"texa\""},
    {"tex-1.rgb:=tex0", "Invalid destination texture unit \"tex-1\""},
    {"tex0 tex1", "Invalid destination \"\""},
    {"tex0:=tex0.x", "invalid argument : \"tex0.x\""},
    {"tex0:=Tex 9", "invalid argument : \"tex9\""},
    {"tex0:=tex0.", "invalid argument : \"tex0.\""},
    {"tex0:=foo*tex0", "invalid argument : \"foo\""},
    // A "+" statement holding a "-" is split at the "-" instead.
    {"tex1:=tex0+tex1-col", "invalid argument : \"tex0+tex1\""},
};

}  // namespace

TEST_F(TCombinerFixture, EachStatementSetsItsCombinerFunctionAndOperands)
{
  for (const TStatementCase& C : StatementCases) {
    SCOPED_TRACE(C.Text);
    SetupTextureCombiners(C.Text);
    // Has to come before the first EnvOnUnit, which selects unit 0 itself and would hide a unit
    // left active.
    EXPECT_EQ(ActiveUnit(), 0);
    EXPECT_EQ(EnvOnUnit(C.Unit, GL_TEXTURE_ENV_MODE), static_cast<GLint>(GL_COMBINE_ARB));
    EXPECT_EQ(EnvOnUnit(C.Unit, C.Alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB), static_cast<GLint>(C.Function));
    for (int K = 0; K < 3; ++K) {
      // Unused slots can still hold what an earlier row wrote to the same unit, so they are not
      // compared.
      if (C.Sources[K] == 0)
        continue;
      // GL numbers the three source parameters in sequence, and the operand parameters too, so
      // adding K reaches slot K.
      const GLenum SourceParam = (C.Alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB) + K;
      const GLenum OperandParam = (C.Alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB) + K;
      EXPECT_EQ(EnvOnUnit(C.Unit, SourceParam), static_cast<GLint>(C.Sources[K])) << "operand " << K;
      EXPECT_EQ(EnvOnUnit(C.Unit, OperandParam), static_cast<GLint>(C.Operands[K])) << "operand " << K;
    }
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TCombinerFixture, TheWaterDescriptionSetsThreeUnits)
{
  // The first three table rows again, this time in one call with CRLF between them, so a line that
  // disturbed another unit's function would show.
  SetupTextureCombiners("Tex0:=Tex1*Tex0;\r\nTex1:=Tex0+Col;\r\nTex2:=Tex1+Tex2-0.5;");
  EXPECT_EQ(EnvOnUnit(0, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_MODULATE));
  EXPECT_EQ(EnvOnUnit(1, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_ADD));
  EXPECT_EQ(EnvOnUnit(2, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_ADD_SIGNED_ARB));
}

TEST_F(TCombinerFixture, BadTextRaisesItsMessage)
{
  for (const TErrorCase& C : ErrorCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ErrorOf(C.Text), C.Message);
  }
}

TEST_F(TCombinerFixture, CommentsAndEmptyLinesChangeNothing)
{
  TCountedCall<glTexEnvi> Writes;
  TCountedCall<glActiveTextureARB> Units;
  // The commented line holds a valid statement, so any attempt to run it would raise a counter.
  SetupTextureCombiners("// tex0:=tex1\n\r\n;\n   \n\t;  \n");
  EXPECT_EQ(Writes.Calls(), 0);
  EXPECT_EQ(Units.Calls(), 0);
  // Only spaces are removed; the tab stays.
  EXPECT_EQ(RemoveSpaces(" a b\tc "), "ab\tc");
}

TEST_F(TCombinerFixture, AnErrorKeepsTheEarlierLinesAndTheStatementsUnit)
{
  // Gives unit 1 GL_REPLACE beforehand. The third line below would turn it into GL_MODULATE, so
  // finding GL_REPLACE afterwards proves that the error stopped the run.
  SetupTextureCombiners("tex1:=tex1");
  EXPECT_EQ(ErrorOf("tex0:=tex0*col\ntex2:=tex2*foo\ntex1:=tex1*col"), "invalid argument : \"foo\"");
  EXPECT_EQ(EnvOnUnit(0, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_MODULATE));
  EXPECT_EQ(EnvOnUnit(2, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_MODULATE));
  EXPECT_EQ(EnvOnUnit(1, GL_COMBINE_RGB_ARB), static_cast<GLint>(GL_REPLACE));
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST_F(TCombinerFixture, MissingExtensionsAreReportedBeforeTheyAreUsed)
{
  // The values depend on the driver, so they are saved rather than assumed. The EXPECT checks do
  // not end the test, so a failed one still lets the restoring lines run.
  const bool Combine = GL_ARB_texture_env_combine, Crossbar = GL_ARB_texture_env_crossbar,
             Combine4 = GL_NV_texture_env_combine4, Dot3 = GL_ARB_texture_env_dot3;
  {
    TCountedCall<glTexEnvi> Writes;
    GL_ARB_texture_env_combine = false;
    EXPECT_EQ(ErrorOf("tex0:=tex0"), "Requires GL_ARB_texture_env_combine support");
    EXPECT_EQ(Writes.Calls(), 0);
    GL_ARB_texture_env_combine = Combine;
  }
  // Either extension is enough to read a texture from another unit, so both must be off to get the
  // message.
  GL_ARB_texture_env_crossbar = GL_NV_texture_env_combine4 = false;
  EXPECT_EQ(ErrorOf("tex0:=tex1*tex0"), "Requires GL_ARB_texture_env_crossbar or NV_texture_env_combine4");
  // The message is about the extension and not about "tex9", so support is checked before the unit
  // number.
  EXPECT_EQ(ErrorOf("tex0:=tex9"), "Requires GL_ARB_texture_env_crossbar or NV_texture_env_combine4");
  // Seen from unit 1, tex0 is the previous unit, which needs neither extension.
  EXPECT_EQ(ErrorOf("tex1:=tex0*col"), "(none)");
  GL_NV_texture_env_combine4 = true;
  EXPECT_EQ(ErrorOf("tex0:=tex1*tex0"), "(none)");
  GL_ARB_texture_env_dot3 = false;
  EXPECT_EQ(ErrorOf("tex0:=dot3(tex0,col)"), "Requires GL_ARB_texture_env_dot3");
  GL_ARB_texture_env_crossbar = Crossbar;
  GL_NV_texture_env_combine4 = Combine4;
  GL_ARB_texture_env_dot3 = Dot3;
  glActiveTextureARB(GL_TEXTURE0_ARB);
}
