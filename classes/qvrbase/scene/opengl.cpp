/*
 * Binds the engine to the system's OpenGL and GLU shared libraries at run time and records what
 * the driver offers. Loading opens both libraries and fills the core and GLU pointers; with a
 * context current, the extension pointers are fetched next and the vendor, version and renderer
 * probes cached, and then detection turns the driver's texts into capability and version flags.
 * The current platform context stands in for WGL and answers the window-system part. Handles,
 * pointers, flags and caches are process-wide globals. Draw-call counting swaps five of the
 * pointers for wrappers and later puts the saved ones back.
 */
#include "qvrbase/scene/opengl.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/gl/gl_platform.h"

// The same name lists drive the definitions here and the loading further down, so a name added to
// a list needs no other code in this unit.
#define QVR_GL_DEFINE_ENTRY_POINT(Ret, Name, Params) Ret(*Name) Params __asm__("qvrgl_" #Name) = nullptr;
QVR_GL_CORE_ENTRY_POINTS(QVR_GL_DEFINE_ENTRY_POINT)
QVR_GLU_ENTRY_POINTS(QVR_GL_DEFINE_ENTRY_POINT)
QVR_GL_EXTENSION_ENTRY_POINTS(QVR_GL_DEFINE_ENTRY_POINT)
QVR_WGL_EXTENSION_ENTRY_POINTS(QVR_GL_DEFINE_ENTRY_POINT)
#undef QVR_GL_DEFINE_ENTRY_POINT

#define QVR_GL_DEFINE_FLAG(Flag, Text) bool Flag = false;
QVR_GL_CAPABILITY_FLAGS(QVR_GL_DEFINE_FLAG)
QVR_GLU_CAPABILITY_FLAGS(QVR_GL_DEFINE_FLAG)
#undef QVR_GL_DEFINE_FLAG
bool WGL_ARB_multisample = false, WGL_EXT_swap_control = false, WGL_ARB_buffer_region = false,
     WGL_ARB_pbuffer = false, WGL_ARB_pixel_format = false, WGL_ATI_pixel_format_float = false,
     WGL_ARB_render_texture = false, WGL_NV_render_depth_texture = false, WGL_NV_render_texture_rectangle = false,
     WGL_NV_float_buffer = false, WGL_EXT_depth_float = false, WGL_EXT_pbuffer = false;

// These stay false until SetGLVersionFlags runs; even the 1.0 flag is not preset.
bool GL_VERSION_1_0 = false, GL_VERSION_1_1 = false, GL_VERSION_1_2 = false, GL_VERSION_1_3 = false,
     GL_VERSION_1_4 = false, GL_VERSION_1_5 = false;
bool GLU_VERSION_1_1 = false, GLU_VERSION_1_2 = false, GLU_VERSION_1_3 = false;

Single MaxTextureAnisotropy = 1.0f;

namespace {

// Both handles are set or both are null: a load that gets just the GL library closes it again.
void* GLLibraryHandle = nullptr;
void* GLULibraryHandle = nullptr;

// 0 means not asked yet. GLVendorKindOf returns 1 or 2, so this cache needs no separate flag.
Integer VendorKindCache = 0;
Integer VersionNumberCache = -1;
Integer RendererNumberCache = -1;
// Needed because -1 is also a real answer: without the flags, a text with no digits would be read
// and parsed again on every call.
bool VersionNumberProbed = false;
bool RendererNumberProbed = false;

// The process runs with every floating-point exception masked, round to nearest and 64-bit x87
// precision: divisions by zero give infinities and invalid operations NaNs. Why MXCSR too: x86-64
// code computes in SSE, which the x87 control word does not govern. The libraries are unloaded
// when the unit ends.
struct TOpenGLUnitStart
{
  TOpenGLUnitStart()
  {
#if defined(__x86_64__) || defined(__i386__)
    const unsigned short ControlWord = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(ControlWord));
    unsigned int Csr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(Csr));
    // Sets the six exception mask bits and keeps the other MXCSR bits, the rounding mode among
    // them, as they were.
    Csr |= 0x1F80;
    __asm__ volatile("ldmxcsr %0" : : "m"(Csr));
#endif
  }
  ~TOpenGLUnitStart() { UnloadGLLibraries(); }
} OpenGLUnitStart;

// Turns an unloaded glGetString or a null answer into an empty text, so the parsers and searches
// get a valid C string.
const char* GLText(GLenum AName)
{
  if (!glGetString)
    return "";
  const GLubyte* S = glGetString(AName);
  return S ? reinterpret_cast<const char*>(S) : "";
}

const char* GLUText(GLenum AName)
{
  if (!gluGetString)
    return "";
  const GLubyte* S = gluGetString(AName);
  return S ? reinterpret_cast<const char*>(S) : "";
}

// Owns the characters PlatformWGLGetExtensionsString hands out; the returned pointer holds until
// the next call on the same thread.
thread_local String WGLExtensionText;

const char* PlatformWGLGetExtensionsString(HDC)
{
  WGLExtensionText = CurrentWGLExtensionString();
  return WGLExtensionText.c_str();
}

BOOL PlatformWGLSwapInterval(GLint AInterval)
{
  // No current context and a refused interval give the same answer, 0.
  TGLPlatformContext* C = TGLPlatformContext::Current();
  return C && C->SetSwapInterval(AInterval) ? 1 : 0;
}

GLint PlatformWGLGetSwapInterval()
{
  TGLPlatformContext* C = TGLPlatformContext::Current();
  return C ? C->SwapInterval() : 0;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

void* GetGLProcAddress(const char* AName) { return GLPlatformGetProcAddress(AName); }

void LoadGLExtensionEntryPoints()
{
#define QVR_GL_LOAD_ENTRY_POINT(Ret, Name, Params) Name = reinterpret_cast<Ret(*) Params>(GetGLProcAddress(#Name));
  QVR_GL_EXTENSION_ENTRY_POINTS(QVR_GL_LOAD_ENTRY_POINT)
#undef QVR_GL_LOAD_ENTRY_POINT
  LoadWGLExtensionEntryPoints();
  // Called for their side effect: they fill the caches while the context is current. Later calls
  // return these values even after another context has become current.
  GetGLVendorKind();
  GetGLVersionNumber();
  GetGLRendererNumber();
}

void LoadWGLExtensionEntryPoints()
{
#define QVR_GL_LOAD_ENTRY_POINT(Ret, Name, Params) Name = reinterpret_cast<Ret(*) Params>(GetGLProcAddress(#Name));
  QVR_WGL_EXTENSION_ENTRY_POINTS(QVR_GL_LOAD_ENTRY_POINT)
#undef QVR_GL_LOAD_ENTRY_POINT
  // The platform layer serves the extension string and the swap interval itself; pixel formats
  // and pbuffers are made by the context classes, not through these calls.
  if (TGLPlatformContext::Current()) {
    // Has to come after the list above, which would otherwise overwrite the platform's functions.
    wglGetExtensionsStringARB = PlatformWGLGetExtensionsString;
    // Asks the platform text directly because the WGL_EXT_swap_control flag is not set until
    // DetectWGLCapabilities runs.
    if (HasWGLExtensionName("WGL_EXT_swap_control", CurrentWGLExtensionString().c_str())) {
      wglSwapIntervalEXT = PlatformWGLSwapInterval;
      wglGetSwapIntervalEXT = PlatformWGLGetSwapInterval;
    }
  }
}

void SetGLVersionFlags(const char* AGLVersion, const char* AGLUVersion)
{
  Integer Major = 0, Minor = 0;
  ParseGLVersionString(AGLVersion, Major, Minor);
  GL_VERSION_1_0 = true;
  // A higher major version counts as having all the 1.x levels: "2.1" has Minor 1 but Major 2, so
  // 1.1 to 1.5 turn true, while "1.3" stops at 1.3.
  GL_VERSION_1_1 = Minor >= 1 || Major > 1;
  GL_VERSION_1_2 = Minor >= 2 || Major > 1;
  GL_VERSION_1_3 = Minor >= 3 || Major > 1;
  GL_VERSION_1_4 = Minor >= 4 || Major > 1;
  GL_VERSION_1_5 = Minor >= 5 || Major > 1;
  ParseGLVersionString(AGLUVersion, Major, Minor);
  GLU_VERSION_1_1 = true;
  GLU_VERSION_1_2 = Minor > 1 || Major > 1;
  GLU_VERSION_1_3 = Minor > 2 || Major > 1;
}

void DetectGLCapabilities()
{
  SetGLVersionFlags(GLText(GL_VERSION), GLUText(GLU_VERSION));
  const char* Extensions = GLText(GL_EXTENSIONS);
// The macro reads a local named Extensions, which is why the GLU block below declares its own
// under that name.
#define QVR_GL_DETECT_FLAG(Flag, Text) Flag = HasGLExtensionWord(Text, Extensions);
  QVR_GL_CAPABILITY_FLAGS(QVR_GL_DETECT_FLAG)
  const char* GLUExtensions = GLUText(GLU_EXTENSIONS);
  {
    const char* Extensions = GLUExtensions;
    QVR_GLU_CAPABILITY_FLAGS(QVR_GL_DETECT_FLAG)
  }
#undef QVR_GL_DETECT_FLAG
  // Reset first, so that detecting again on a driver without the extension does not keep the
  // earlier value.
  MaxTextureAnisotropy = 1.0f;
  if (GL_EXT_texture_filter_anisotropic && glGetFloatv)
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &MaxTextureAnisotropy);
  DetectWGLCapabilities();
}

void DetectWGLCapabilities()
{
  // Without a loaded function the text is empty and the WGL flags turn false. The platform's
  // function ignores its handle, so null will do.
  const String Text = wglGetExtensionsStringARB ? String(wglGetExtensionsStringARB(nullptr)) : String();
  const char* Extensions = Text.c_str();
#define QVR_GL_DETECT_FLAG(Flag, Name) Flag = HasWGLExtensionName(Name, Extensions);
  QVR_WGL_CAPABILITY_FLAGS(QVR_GL_DETECT_FLAG)
#undef QVR_GL_DETECT_FLAG
}

String CurrentWGLExtensionString()
{
  TGLPlatformContext* C = TGLPlatformContext::Current();
  return C ? C->ExtensionString() : String();
}

void ParseGLVersionString(const char* AText, Integer& AMajor, Integer& AMinor)
{
  AMajor = 0;
  AMinor = 0;
  if (!AText)
    return;
  const size_t Len = strlen(AText);
  const char* Dot = strchr(AText, '.');
  // A dot at either end lacks a digit on one side; rejecting it here also keeps Dot[-1] inside the
  // text.
  if (!Dot || Dot == AText || Dot == AText + Len - 1)
    return;
  if (!IsDigit(Dot[-1]) || !IsDigit(Dot[1]))
    return;
  // Walks outwards from the first dot: in "OpenGL 2.1.7" Start lands on the 2 and End on the
  // second dot, which gives 2 and 1.
  const char* Start = Dot;
  while (Start > AText && IsDigit(Start[-1]))
    --Start;
  const char* End = Dot + 1;
  while (IsDigit(*End))
    ++End;
  // Why: runs of digits too long for a version would overflow a 32-bit number; they are malformed too.
  if (Dot - Start > 9 || End - Dot - 1 > 9)
    return;
  Integer Major = 0, Minor = 0;
  for (const char* P = Start; P < Dot; ++P)
    Major = Major * 10 + (*P - '0');
  for (const char* P = Dot + 1; P < End; ++P)
    Minor = Minor * 10 + (*P - '0');
  // Written after all checks have passed, so a malformed text leaves the zeros from the top.
  AMajor = Major;
  AMinor = Minor;
}

bool HasGLExtensionWord(const char* AName, const char* AExtensions)
{
  if (!AName || !AExtensions || !*AName)
    return false;
  const char* P = strstr(AExtensions, AName);
  if (!P)
    return false;
  // The end of the word is checked but not its start: "EXT_stencil_two_side" matches inside
  // "GL_EXT_stencil_two_side".
  const char After = P[strlen(AName)];
  return After == 0 || After == ' ';
}

bool HasWGLExtensionName(const char* AName, const char* AExtensions)
{
  // strstr finds an empty name in any text, hence the test of *AName.
  return AName && AExtensions && *AName && strstr(AExtensions, AName) != nullptr;
}

Integer GLVendorKindOf(const char* AVendor)
{
  String Lower = AVendor ? AVendor : "";
  // The cast to unsigned char matters because tolower is undefined for negative char values.
  for (char& C : Lower)
    C = static_cast<char>(tolower(static_cast<unsigned char>(C)));
  return Lower.find("nvidia") != String::npos ? 2 : 1;
}

Integer GLVersionNumberOf(const char* AVersion)
{
  // 64 bits hold one step past the limit: 2147483647 times ten plus nine still fits, so the test
  // after the multiplication can see the overflow.
  int64_t Number = 0;
  bool Any = false;
  // Digits are joined across dots and words: "2.1 build 35" gives 2135.
  for (const char* P = AVersion ? AVersion : ""; *P; ++P)
    if (IsDigit(*P)) {
      Any = true;
      Number = Number * 10 + (*P - '0');
      if (Number > INT32_MAX)
        return -1;
    }
  return Any ? static_cast<Integer>(Number) : -1;
}

Integer GLRendererNumberOf(const char* ARenderer)
{
  Integer Number = 0;
  int Count = 0;
  // Stops at four digits, also joined across other characters: "Model 68 rev 005" gives 6800.
  for (const char* P = ARenderer ? ARenderer : ""; *P && Count < 4; ++P)
    if (IsDigit(*P)) {
      Number = Number * 10 + (*P - '0');
      ++Count;
    }
  return Count > 0 ? Number : -1;
}

Integer GetGLVendorKind()
{
  if (VendorKindCache == 0)
    VendorKindCache = GLVendorKindOf(GLText(GL_VENDOR));
  return VendorKindCache;
}

Integer GetGLVersionNumber()
{
  if (!VersionNumberProbed) {
    VersionNumberProbed = true;
    VersionNumberCache = GLVersionNumberOf(GLText(GL_VERSION));
  }
  return VersionNumberCache;
}

Integer GetGLRendererNumber()
{
  if (!RendererNumberProbed) {
    RendererNumberProbed = true;
    RendererNumberCache = GLRendererNumberOf(GLText(GL_RENDERER));
  }
  return RendererNumberCache;
}

bool LoadGLLibraries()
{
  if (GLLibraryHandle && GLULibraryHandle)
    return true;
  return LoadGLLibrariesByName("libGL.so.1", "libGLU.so.1");
}

namespace {

// Why fixed allocator thresholds once GL is loaded: Mesa's software driver allocates and frees a
// vertex block of some 768 KB on every draw. glibc's dynamic rule serves it from the heap once a
// larger mapping was freed, and then trims the heap top whenever more than twice that lies free
// there, so depending on what the process allocated before, every draw either gave its pages
// back and faulted them in again or not: a frame of 2,600 draws took 4-5x as long in one run as
// in the next. Thresholds at the rule's own upper bounds keep such blocks in the heap for good.
void KeepDrawBlocksInTheHeap()
{
  // The static initialiser runs the lambda once per process, so unloading and loading again does
  // not repeat the calls.
  static const bool Done = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    return true;
  }();
  (void)Done;
}

}  // namespace

bool LoadGLLibrariesByName(const char* AGLName, const char* AGLUName)
{
  // The old pair goes first, so a failed load leaves no library loaded rather than the previous
  // two.
  UnloadGLLibraries();
  // RTLD_NOW makes a library with unresolved symbols fail here and not at its first call;
  // RTLD_LOCAL keeps its names from resolving those of libraries loaded later.
  void* GL = dlopen(AGLName, RTLD_NOW | RTLD_LOCAL);
  void* GLU = GL ? dlopen(AGLUName, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!GL || !GLU) {
    if (GL)
      dlclose(GL);
    return false;
  }
  GLLibraryHandle = GL;
  GLULibraryHandle = GLU;
  KeepDrawBlocksInTheHeap();
#define QVR_GL_LOAD_CORE(Ret, Name, Params) Name = reinterpret_cast<Ret(*) Params>(dlsym(GLLibraryHandle, #Name));
  QVR_GL_CORE_ENTRY_POINTS(QVR_GL_LOAD_CORE)
#undef QVR_GL_LOAD_CORE
#define QVR_GL_LOAD_GLU(Ret, Name, Params) Name = reinterpret_cast<Ret(*) Params>(dlsym(GLULibraryHandle, #Name));
  QVR_GLU_ENTRY_POINTS(QVR_GL_LOAD_GLU)
#undef QVR_GL_LOAD_GLU
  return true;
}

void UnloadGLLibraries()
{
  // The pointers into the libraries go with them.
#define QVR_GL_CLEAR_ENTRY_POINT(Ret, Name, Params) Name = nullptr;
  if (GLLibraryHandle || GLULibraryHandle) {
    QVR_GL_CORE_ENTRY_POINTS(QVR_GL_CLEAR_ENTRY_POINT)
    QVR_GLU_ENTRY_POINTS(QVR_GL_CLEAR_ENTRY_POINT)
  }
#undef QVR_GL_CLEAR_ENTRY_POINT
  if (GLULibraryHandle)
    dlclose(GLULibraryHandle);
  if (GLLibraryHandle)
    dlclose(GLLibraryHandle);
  GLLibraryHandle = nullptr;
  GLULibraryHandle = nullptr;
}

bool EnsureGLLibraries() { return LoadGLLibraries(); }

bool IsMesaDriver() { return GLLibraryHandle && dlsym(GLLibraryHandle, "glResizeBuffersMESA") != nullptr; }

std::span<const TGLCapabilityFlag> GLCapabilityFlags()
{
#define QVR_GL_FLAG_ROW(Flag, Text) {#Flag, &Flag},
  // Holds addresses, not values, so the static table stays current when detection runs again.
  // WGL_ARB_extensions_string stands in two lists and so gets two rows for one flag.
  static const TGLCapabilityFlag Flags[] = {
      QVR_GL_CAPABILITY_FLAGS(QVR_GL_FLAG_ROW) QVR_GLU_CAPABILITY_FLAGS(QVR_GL_FLAG_ROW)
      QVR_WGL_CAPABILITY_FLAGS(QVR_GL_FLAG_ROW)
      {"GL_VERSION_1_0", &GL_VERSION_1_0}, {"GL_VERSION_1_1", &GL_VERSION_1_1},
      {"GL_VERSION_1_2", &GL_VERSION_1_2}, {"GL_VERSION_1_3", &GL_VERSION_1_3},
      {"GL_VERSION_1_4", &GL_VERSION_1_4}, {"GL_VERSION_1_5", &GL_VERSION_1_5},
      {"GLU_VERSION_1_1", &GLU_VERSION_1_1}, {"GLU_VERSION_1_2", &GLU_VERSION_1_2},
      {"GLU_VERSION_1_3", &GLU_VERSION_1_3}};
#undef QVR_GL_FLAG_ROW
  return Flags;
}

namespace {

// Keeps the real entry points while the wrappers stand in their place; the wrappers forward to
// these members.
struct TGLDrawCallCounter
{
  bool On = false;
  Cardinal Count = 0;
  decltype(glBegin) Begin = nullptr;
  decltype(glDrawArrays) DrawArrays = nullptr;
  decltype(glDrawElements) DrawElements = nullptr;
  decltype(glCallList) CallList = nullptr;
  decltype(glCallLists) CallLists = nullptr;
};

TGLDrawCallCounter GLDrawCalls;

void GLCountedBegin(GLenum AMode) { ++GLDrawCalls.Count; GLDrawCalls.Begin(AMode); }
void GLCountedDrawArrays(GLenum AMode, GLint AFirst, GLsizei ACount)
{
  ++GLDrawCalls.Count;
  GLDrawCalls.DrawArrays(AMode, AFirst, ACount);
}
void GLCountedDrawElements(GLenum AMode, GLsizei ACount, GLenum AType, const GLvoid* AIndices)
{
  ++GLDrawCalls.Count;
  GLDrawCalls.DrawElements(AMode, ACount, AType, AIndices);
}
void GLCountedCallList(GLuint AList) { ++GLDrawCalls.Count; GLDrawCalls.CallList(AList); }
void GLCountedCallLists(GLsizei ACount, GLenum AType, const GLvoid* ALists)
{
  // One call counts once, however many lists ACount covers.
  ++GLDrawCalls.Count;
  GLDrawCalls.CallLists(ACount, AType, ALists);
}

}  // namespace

void SetGLDrawCallCounting(bool AOn)
{
  // Cleared before the state test, so turning counting off also zeroes the count: read
  // GLDrawCallCount first.
  GLDrawCalls.Count = 0;
  if (AOn == GLDrawCalls.On)
    return;
  GLDrawCalls.On = AOn;
  if (AOn) {
    // Turn counting on after the libraries are loaded, since whatever pointer is saved here is the
    // one the wrapper calls.
    GLDrawCalls.Begin = std::exchange(glBegin, &GLCountedBegin);
    GLDrawCalls.DrawArrays = std::exchange(glDrawArrays, &GLCountedDrawArrays);
    GLDrawCalls.DrawElements = std::exchange(glDrawElements, &GLCountedDrawElements);
    GLDrawCalls.CallList = std::exchange(glCallList, &GLCountedCallList);
    GLDrawCalls.CallLists = std::exchange(glCallLists, &GLCountedCallLists);
  } else {
    // Pointers loaded again while counting stay as they were loaded.
    const auto Restore = [](auto& AEntry, auto AWrapper, auto ASaved) {
      // An entry that no longer equals its wrapper was loaded again; writing the saved pointer
      // over it would bring back an outdated address.
      if (AEntry == AWrapper)
        AEntry = ASaved;
    };
    Restore(glBegin, &GLCountedBegin, GLDrawCalls.Begin);
    Restore(glDrawArrays, &GLCountedDrawArrays, GLDrawCalls.DrawArrays);
    Restore(glDrawElements, &GLCountedDrawElements, GLDrawCalls.DrawElements);
    Restore(glCallList, &GLCountedCallList, GLDrawCalls.CallList);
    Restore(glCallLists, &GLCountedCallLists, GLDrawCalls.CallLists);
  }
}

Cardinal GLDrawCallCount() { return GLDrawCalls.Count; }
