/*
 * Checks how GL is loaded and how its version, extensions and driver are recognised. The first
 * tests are table driven and feed plain strings to the parsing functions, so they need no context.
 * The tests on TGLFixture then compare the loaded entry points, flags and cached probes with what
 * the running driver reports. Entry points and flags are global variables, so a test that replaces
 * or unloads them has to put them back before it ends.
 */
#include "qvrbase/scene/opengl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gl_fixture.h"

namespace {

struct TVersionCase
{
  const char* Text;
  Integer Major, Minor;
};

// The numbers are the digits touching the first dot on either side: "OpenGL 12.34abc" gives 12 and
// 34, and the later dots in the Mesa text play no part. If either side has no digit next to the
// dot, as in "5." or "1 .2", both numbers are 0.
const TVersionCase VersionCases[] = {
    {"1.5.0 Vendor 1.2", 1, 5},
    {"2.0", 2, 0},
    {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
    {"OpenGL 12.34abc", 12, 34},
    {"no dot here", 0, 0},
    {".5", 0, 0},
    {"5.", 0, 0},
    {"a.b", 0, 0},
    {"1 .2", 0, 0},
    {"", 0, 0},
};

struct TVersionFlagsCase
{
  const char* GLVersion;
  bool Flags[6];   // 1.0 to 1.5
  const char* GLUVersion;
  bool GLUFlags[3];
};

// The flags are cumulative, so 1.3 sets 1.0 to 1.3 and 2.0 sets them all. The lowest flag of each
// library is set even when the text holds no version.
const TVersionFlagsCase VersionFlagsCases[] = {
    {"1.5.0 Vendor 1.2", {true, true, true, true, true, true}, "1.3", {true, true, true}},
    {"2.0", {true, true, true, true, true, true}, "1.2", {true, true, false}},
    {"1.3 Vendor", {true, true, true, true, false, false}, "1.1", {true, false, false}},
    {"no dot", {true, false, false, false, false, false}, "", {true, false, false}},
};

struct TWordCase
{
  const char* Name;
  const char* Extensions;
  bool Present;
};

// Only the first occurrence decides. In the first row it is the start of GL_ARB_shadow_ambient, so
// the answer is false although the whole word follows. A name with a leading blank matches only
// where a blank precedes it, not at the start of the list.
const TWordCase WordCases[] = {
    {"GL_ARB_shadow", "GL_ARB_shadow_ambient GL_ARB_shadow", false},
    {"GL_ARB_shadow", "GL_ARB_shadow GL_ARB_shadow_ambient", true},
    {"GL_ARB_shadow_ambient", "GL_ARB_shadow GL_ARB_shadow_ambient", true},
    {" GL_ARB_multisample", "GL_ARB_multisample GL_EXT_abgr", false},
    {" GL_ARB_multisample", "GL_EXT_abgr GL_ARB_multisample", true},
    {"GL_EXT_abgr", "GL_EXT_abgr", true},
    {"GL_EXT_abgr", "", false},
};

struct TProbeCase
{
  const char* Text;
  Integer Vendor, Version, Renderer;
};

// The version joins all digits, so "Card4 Ti 4200" gives 44200, while the renderer number stops
// after four and gives 4420. Eleven nines and a one do not fit an Integer, hence -1 for the
// version but 9999 for the renderer. Text without digits gives -1 for both.
const TProbeCase ProbeCases[] = {
    {"2.1.2", 1, 212, 212},
    {"NVIDIA Corporation", 2, -1, -1},
    {"Model 8800 GTX", 1, 8800, 8800},
    {"Card4 Ti 4200", 1, 44200, 4420},
    {"99999999999.1", 1, -1, 9999},
    {"", 1, -1, -1},
};

}  // namespace

TEST(OpenGLBinding, ParsesTheVersionAroundTheFirstDot)
{
  for (const TVersionCase& C : VersionCases) {
    SCOPED_TRACE(C.Text);
    // Starting from -1 shows that a failed parse really writes 0 to both numbers.
    Integer Major = -1, Minor = -1;
    ParseGLVersionString(C.Text, Major, Minor);
    EXPECT_EQ(Major, C.Major);
    EXPECT_EQ(Minor, C.Minor);
  }
}

TEST(OpenGLBinding, SetsTheVersionFlagsFromTheGLAndGLUVersions)
{
  bool* Flags[] = {&GL_VERSION_1_0, &GL_VERSION_1_1, &GL_VERSION_1_2, &GL_VERSION_1_3, &GL_VERSION_1_4,
                   &GL_VERSION_1_5};
  bool* GLUFlags[] = {&GLU_VERSION_1_1, &GLU_VERSION_1_2, &GLU_VERSION_1_3};
  for (const TVersionFlagsCase& C : VersionFlagsCases) {
    SCOPED_TRACE(C.GLVersion);
    // The flags keep their values between calls, so the 1.3 row after the 2.0 row also shows that
    // 1.4 and 1.5 are cleared again.
    SetGLVersionFlags(C.GLVersion, C.GLUVersion);
    for (int I = 0; I < 6; ++I)
      EXPECT_EQ(*Flags[I], C.Flags[I]) << "GL_VERSION_1_" << I;
    for (int I = 0; I < 3; ++I)
      EXPECT_EQ(*GLUFlags[I], C.GLUFlags[I]) << "GLU_VERSION_1_" << I + 1;
  }
}

TEST(OpenGLBinding, TestsGLNamesAsWholeWordsAtTheirFirstOccurrence)
{
  for (const TWordCase& C : WordCases) {
    SCOPED_TRACE(String(C.Name) + " in " + C.Extensions);
    EXPECT_EQ(HasGLExtensionWord(C.Name, C.Extensions), C.Present);
  }
}

TEST(OpenGLBinding, TestsWindowSystemNamesAsPlainSubstrings)
{
  // The blank at the end is part of the search text, so the name is missed when it is the last in
  // the list.
  EXPECT_FALSE(HasWGLExtensionName("WGL_ARB_pbuffer ", "WGL_ARB_pixel_format WGL_ARB_pbuffer"));
  EXPECT_TRUE(HasWGLExtensionName("WGL_ARB_pbuffer ", "WGL_ARB_pbuffer WGL_ARB_pixel_format"));
  EXPECT_TRUE(HasWGLExtensionName("WGL_EXT_swap", "XWGL_EXT_swap_controlX"));
}

TEST(OpenGLBinding, ProbesReadVendorVersionAndRendererDigits)
{
  for (const TProbeCase& C : ProbeCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(GLVendorKindOf(C.Text), C.Vendor);
    EXPECT_EQ(GLVersionNumberOf(C.Text), C.Version);
    EXPECT_EQ(GLRendererNumberOf(C.Text), C.Renderer);
  }
}

using OpenGLBindingOnMesa = TGLFixture;

TEST_F(OpenGLBindingOnMesa, LoadsEntryPointsAndFlagsFromTheDriver)
{
  EXPECT_TRUE(GL_VERSION_1_5);
  EXPECT_TRUE(GLU_VERSION_1_3);
  EXPECT_TRUE(GL_ARB_multitexture);
  EXPECT_TRUE(GL_ARB_texture_env_combine);
  EXPECT_TRUE(GL_EXT_framebuffer_object);
  EXPECT_TRUE(GL_ARB_shader_objects);
  EXPECT_GT(MaxTextureAnisotropy, 1.0f);
  ASSERT_NE(glActiveTextureARB, nullptr);
  ASSERT_NE(glGenFramebuffersEXT, nullptr);
  GLuint Fbo = 0;
  glGenFramebuffersEXT(1, &Fbo);
  EXPECT_NE(Fbo, 0u);
  glDeleteFramebuffersEXT(1, &Fbo);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  // Mesa lists the multisample extension first, so its search text with the leading blank misses.
  const char* Extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_EQ(GL_ARB_multisample, strstr(Extensions, " GL_ARB_multisample") != nullptr);
}

TEST_F(OpenGLBindingOnMesa, WindowSystemFlagsComeFromThePlatformContext)
{
  ASSERT_NE(wglGetExtensionsStringARB, nullptr);
  EXPECT_TRUE(WGL_ARB_extensions_string);
  EXPECT_TRUE(WGL_ARB_pbuffer);
  EXPECT_TRUE(WGL_ARB_pixel_format);
  EXPECT_FALSE(WGL_ARB_render_texture);
  EXPECT_FALSE(WGL_EXT_swap_control);
}

TEST_F(OpenGLBindingOnMesa, ProbesKeepTheirFirstAnswer)
{
  // This call makes sure the version is cached before glGetString is replaced below.
  const Integer Version = GetGLVersionNumber();
  const char* Text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EXPECT_EQ(Version, GLVersionNumberOf(Text));
  EXPECT_EQ(GetGLVendorKind(), 1);
  EXPECT_EQ(GetGLRendererNumber(), GLRendererNumberOf(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
  // A later driver change is not seen: the probes answer from their caches.
  auto Saved = glGetString;
  // The entry point is a variable, so a lambda without captures can stand in for the driver. Read
  // afresh, this text would give vendor 2 and version 999.
  glGetString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>("NVIDIA 9.9.9"); };
  EXPECT_EQ(GetGLVersionNumber(), Version);
  EXPECT_EQ(GetGLVendorKind(), 1);
  // Later tests read the real driver strings through this pointer.
  glGetString = Saved;
}

TEST(OpenGLBinding, ALibraryThatCannotBeLoadedLeavesBothUnloaded)
{
  // The second name cannot be loaded, so the call fails as a whole and the GL entry points are
  // null as well.
  EXPECT_FALSE(LoadGLLibrariesByName("libGL.so.1", "libNoSuchGLU.so.1"));
  EXPECT_EQ(glEnable, nullptr);
  // Loading again restores the global entry points for whatever runs after this test.
  EXPECT_TRUE(LoadGLLibraries());
  EXPECT_NE(glEnable, nullptr);
  EXPECT_NE(gluErrorString, nullptr);
  EXPECT_TRUE(IsMesaDriver());
}
