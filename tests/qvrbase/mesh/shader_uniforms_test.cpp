// Shader uniforms sent to a real program on Mesa, their node form, and dynamic uniforms.
#include "qvrbase/mesh/shader_uniforms.h"

#include <gtest/gtest.h>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene_fixture.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// Gives each test a linked program in use whose uniforms cover every type sent here. The program
// is made after the base SetUp and released before the base TearDown, so its GL object stays
// within the life of what the base fixture prepares.
class TShaderUniformOnMesa : public TRenderRecordFixture
{
protected:
  void SetUp() override
  {
    TRenderRecordFixture::SetUp();
    Program = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
    // Every declared uniform takes part in an output of its shader. A linker may drop one that
    // does not, and its location would then be -1.
    Program->CompileAndAttachShader<TQVRVertexShaderHandle>(
        "uniform vec2 V2; uniform vec3 V3; uniform mat4 M;\n"
        "void main() { gl_Position = M * ftransform() + vec4(V2, V3.x, 0.0); }", false);
    Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(
        "uniform int I; uniform float F; uniform vec4 V4;\n"
        "void main() { gl_FragColor = V4 * F * float(I); }", false);
    ASSERT_TRUE(Program->LinkProgram());
    Program->UseProgram();
  }
  void TearDown() override
  {
    // The program is taken out of use before it is destroyed, and both happen before the base
    // class tears down.
    Program->StopUsingProgram();
    Program.reset();
    TRenderRecordFixture::TearDown();
  }
  // Asks GL for the value the program really holds, so a test compares what arrived and not what
  // the uniform object remembers.
  std::vector<GLfloat> ReadFloats(const char* AName, int ACount)
  {
    std::vector<GLfloat> R(static_cast<size_t>(ACount));
    glGetUniformfvARB(Program->Name(), Program->GetUniformLocation(AName), R.data());   // ACount >= the type's size
    return R;
  }
  std::unique_ptr<TQVRProgramHandle> Program;
};

// Fills the slots with 1, 2, 3 and so on. As no two are equal, a shifted, missing or transposed
// component shows up as a wrong number.
TXUniformValue Counting()
{
  TXUniformValue V;
  for (size_t I = 0; I < V.size(); ++I)
    V[I] = Single(I + 1);
  return V;
}

}  // namespace

TEST_F(TShaderUniformOnMesa, EachTypeSendsItsComponentsAndIntegersRoundHalfToEven)
{
  struct TCase { const char* Name; TXShaderUniformType Type; int Count; };
  // The same sixteen values go out for each type, and Type decides how many are used: V2 receives
  // 1 and 2, M receives 1 to 16.
  for (const TCase& C : {TCase{"F", sut1f, 1}, TCase{"V2", sut2f, 2}, TCase{"V3", sut3f, 3}, TCase{"V4", sut4f, 4},
                         TCase{"M", sutMat4f, 16}}) {
    TXShaderUniform U(Program.get());
    U.SetName(C.Name);
    U.Type = C.Type;
    U.Send(Counting());
    const std::vector<GLfloat> Read = ReadFloats(C.Name, C.Count);
    for (int I = 0; I < C.Count; ++I)
      EXPECT_EQ(Read[size_t(I)], Single(I + 1)) << C.Name << " " << I;   // rows as stored, untransposed
  }
  TXShaderUniform I(Program.get());
  I.SetName("I");
  I.Type = sut1i;
  // The halves tell the rounding rules apart: 2.5 gives 2 where rounding away from zero would give
  // 3, and 3.5 gives 4 where truncation would give 3. 2.6 is the ordinary case.
  for (const auto& [Value, Sent] : {std::pair{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {2.6f, 3}}) {
    I.Value[0] = Value;
    I.ApplyOnStart(FRci);
    // None of the expected results is -1, so a query that writes nothing cannot pass.
    GLint Read = -1;
    glGetUniformivARB(Program->Name(), Program->GetUniformLocation("I"), &Read);
    EXPECT_EQ(Read, Sent) << Value;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TShaderUniformOnMesa, ANameTheProgramLacksIsDroppedAndStatesAreAnnounced)
{
  TXShaderUniform Missing(Program.get());
  Missing.SetName("NoSuchUniform");
  // The failed lookup also clears the name. Send then has no location to write to and must return
  // without raising a GL error.
  EXPECT_EQ(Missing.GetLocation(), -1);
  EXPECT_EQ(Missing.Name(), "");              // never asked again
  Missing.Send(Counting());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  TXShaderUniform Bones(Program.get());
  Bones.SetName("M");
  Bones.Type = sutMat4f;
  Bones.BoneMatrices = true;
  Bones.BindOnStart = false;
  Bones.Static = false;
  // Announcing and sending are separate: with BindOnStart off the cache still learns the location
  // of the matrices and the shader state, but the program's value is left alone.
  Bones.ApplyOnStart(FRci);
  EXPECT_EQ(FCache.BoneMatricesLocation(), Program->GetUniformLocation("M"));
  EXPECT_TRUE(FCache.HasShaderState(3));
  // Linking sets uniforms to zero, so a zero here is the untouched start value.
  EXPECT_EQ(ReadFloats("M", 16)[0], 0.0f);    // BindOnStart off: nothing sent
}

TEST(TXShaderUniform, TheNodeFormKeepsEachTypeAndWritesIntegersRounded)
{
  TQVRParserStruct Node;
  TXShaderUniform I(nullptr);
  I.SetName("Count");
  I.Type = sut1i;
  // The node form rounds as the sent form does: 2.5 is written as 2, the even neighbour.
  I.Value[0] = 2.5f;
  I.Static = false;
  I.SaveToParserStruct(&Node);
  EXPECT_EQ(Node.GetValue("Value"), "2");
  EXPECT_EQ(Node.GetValue("Type"), "sut1i");

  TXShaderUniform M(nullptr);
  M.Type = sutMat4f;
  M.Value = Counting();
  M.AbsMatrix = true;
  TQVRParserStruct MNode;
  M.SaveToParserStruct(&MNode);
  TXShaderUniform Read(nullptr);
  Read.LoadFromParserStruct(&MNode);
  EXPECT_EQ(Read.Type, sutMat4f);
  EXPECT_EQ(Read.Value, Counting());
  EXPECT_TRUE(Read.AbsMatrix);
  EXPECT_TRUE(Read.Static);

  TQVRParserStruct Bare;
  // An unknown type name falls back to sut1i, and the keys the node lacks take their defaults:
  // Static and BindOnStart on, the matrix flags off.
  Bare.SetValue("Type", "sutNoSuchType");
  TXShaderUniform Defaults(nullptr);
  Defaults.LoadFromParserStruct(&Bare);
  EXPECT_EQ(Defaults.Type, sut1i);
  EXPECT_TRUE(Defaults.Static);
  EXPECT_TRUE(Defaults.BindOnStart);
  EXPECT_FALSE(Defaults.BoneMatrices);
  EXPECT_FALSE(Defaults.AbsMatrix);
}

namespace {

// Uniforms are persistent objects, made in place.
TXDynamicUniforms& FillUniforms(TXDynamicUniforms& L, std::initializer_list<std::pair<Integer, Single>> AItems)
{
  for (const auto& [Index, First] : AItems) {
    TXDynamicUniform* U = L.AddUniform();
    U->UIndex = Index;
    // Sets the first four slots to First up to First + 3; slot 15 is set apart below, so a copy
    // that stops after four components is noticed.
    U->SetValue4f({First, First + 1, First + 2, First + 3});
    U->Value[15] = First;
  }
  return L;
}

}  // namespace

TEST(TXDynamicUniforms, CopyValuesCopiesOnlyTheCommonPrefixWithMatchingIndexes)
{
  TXDynamicUniforms Target;
  FillUniforms(Target, {{0, 0}, {1, 0}, {2, 0}});
  TXDynamicUniforms SourceList;
  // Position 0 has index 0 in both lists and is copied. Position 1 pairs index 1 with index 5 and
  // is skipped, and position 2 has no partner.
  const TXDynamicUniforms& Source = FillUniforms(SourceList, {{0, 10}, {5, 20}});
  Target.CopyValues(Source);
  EXPECT_EQ(Target.GetCount(), 3);
  EXPECT_EQ(Target.GetUniform(0)->Value[0], 10);
  EXPECT_EQ(Target.GetUniform(0)->Value[15], 10);
  EXPECT_EQ(Target.GetUniform(1)->Value[0], 0);     // UIndex differs
  EXPECT_EQ(Target.GetUniform(1)->UIndex, 1);
  EXPECT_EQ(Target.GetUniform(2)->Value[0], 0);     // beyond the shorter list
  TXDynamicUniforms Copy;
  // Unlike CopyValues, Assign takes over the count and the indexes as well; slot 3 of the second
  // uniform is 20 + 3 = 23.
  Copy.Assign(&Source);
  ASSERT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy.GetUniform(1)->UIndex, 5);
  EXPECT_EQ(Copy.GetUniform(1)->Value[3], 23);
  Copy.Assign(nullptr);
  EXPECT_EQ(Copy.GetCount(), 0);
}

TEST(TXDynamicUniforms, TheStreamFormRoundTripsAndACountBeyondTheBytesIsRefused)
{
  TXDynamicUniforms SourceList;
  const TXDynamicUniforms& Source = FillUniforms(SourceList, {{3, 1.5f}, {7, -2}});
  TMemoryStream S;
  Source.SaveToStream(&S);
  // A count of 4 bytes comes first, then one record of fixed size for each uniform, which is what
  // lets a reader check the count against the bytes left.
  EXPECT_EQ(S.Size(), 4 + 2 * TXDynamicUniforms::RecordSize);
  S.SetPosition(0);
  TXDynamicUniforms Read;
  // The entry already there must be gone after loading, since a load replaces the list.
  FillUniforms(Read, {{9, 9}});
  Read.LoadFromStream(&S);
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.GetUniform(1)->UIndex, 7);
  EXPECT_EQ(Read.GetUniform(1)->Value, Source.GetUniform(1)->Value);

  // Only the count is overwritten; the bytes of two records stay. 3 asks for one record too many,
  // -1 is negative, and 0x7FFFFFFF times the record size does not fit in 32 bits.
  for (Integer Count : {3, -1, 0x7FFFFFFF}) {
    TMemoryStream Bad;
    Source.SaveToStream(&Bad);
    Bad.SetPosition(0);
    Bad.WriteValue<Integer>(Count);
    Bad.SetPosition(0);
    EXPECT_THROW(Read.LoadFromStream(&Bad), EReadError) << Count;
    // A refused load leaves an empty list, even in the first round, where the list still held the
    // two uniforms read above.
    EXPECT_EQ(Read.GetCount(), 0);
  }
}

TEST(TXDynamicUniforms, TheNodeFormRoundTripsAndANodeWithoutChildrenGivesAnEmptyList)
{
  TXDynamicUniforms SourceList;
  const TXDynamicUniforms& Source = FillUniforms(SourceList, {{3, 1.5f}, {7, -2}});
  TQVRParserStruct Node;
  Source.SaveToParserStruct(&Node);
  ASSERT_EQ(Node.Count(), 2);
  EXPECT_EQ(Node.Items(0)->Name(), "*");
  TXDynamicUniforms Read;
  Read.LoadFromParserStruct(&Node);
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.GetUniform(0)->UIndex, 3);
  EXPECT_EQ(Read.GetUniform(0)->Value, Source.GetUniform(0)->Value);
  TQVRParserStruct Empty;
  // The list held two uniforms, so this also shows that an empty node clears what was there.
  Read.LoadFromParserStruct(&Empty);
  EXPECT_EQ(Read.GetCount(), 0);
}
