// opengl.h - the engine's binding to OpenGL 1.x, GLU and the window-system extensions: GL types and
// constants, one global pointer per entry point, the capability flags and the driver probes.
// The only GL header of the engine: include it from .cpp files, never together with the system's
// GL headers. Every entry point is a pointer, nullptr until loaded; the pointers keep their own
// link names, so they never stand in for the GL library's symbols. Main thread, current context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/types.h"
#include "qvrbase/scene/opengl_entry_points.h"

// GLenum, GLbitfield and GLuint are one type to the compiler, so an enum passed where a mask or an
// object name belongs compiles without complaint.
typedef unsigned int GLenum;
// One byte wide, unlike BOOL below; arrays that receive boolean state from GL need this element
// size.
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
// Spelled signed char because plain char is unsigned on some processors.
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
// Signed, so a negative count or size compiles; GL answers it with GL_INVALID_VALUE.
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef float GLfloat;
// The type itself clamps nothing: a value outside 0 to 1 reaches the call unchanged and GL does
// the clamping.
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef char GLcharARB;
// The same type as GLuint here, so the compiler does not tell a shader handle from a texture or
// buffer name.
typedef unsigned int GLhandleARB;
// As wide as a pointer, so offsets into buffer objects are not cut to 32 bits in a 64-bit process.
typedef ptrdiff_t GLintptrARB;
typedef ptrdiff_t GLsizeiptrARB;
// The three GLU object types stay incomplete: code can hold pointers to them but not define, copy
// or measure one. Creating and deleting go through GLU's own calls.
struct GLUquadric;
struct GLUtesselator;
struct GLUnurbs;
// Window-system handles of the extension entry points; opaque here.
typedef void* HDC;
// HDC, HANDLE and HPBUFFERARB are all void*, so swapping two of them in a call goes unnoticed by
// the compiler.
typedef void* HANDLE;
typedef void* HPBUFFERARB;
// An int used as a truth value: PlatformWGLSwapInterval returns 1 for success and 0 for failure.
typedef int BOOL;

// Constants: OpenGL 1.1.
constexpr GLenum GL_FALSE = 0;
// Declared as GLenum, not GLboolean; 1 fits the narrower type, so passing it to a GLboolean
// parameter loses nothing.
constexpr GLenum GL_TRUE = 1;
// GL_NONE, GL_ZERO, GL_NO_ERROR, GL_FALSE and GL_POINTS are all 0. The parameter decides the
// meaning, and a primitive mode of 0 is valid, so it cannot mark "no mode set".
constexpr GLenum GL_NONE = 0;
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_NO_ERROR = 0;
// The error codes run from 0x0500 to 0x0505 without a gap, so subtracting GL_INVALID_ENUM gives an
// index from 0 to 5; GL_OUT_OF_MEMORY gives 5. glGetError returns one recorded code per call, so
// it is read until it gives GL_NO_ERROR.
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_STACK_OVERFLOW = 0x0503;
constexpr GLenum GL_STACK_UNDERFLOW = 0x0504;
constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;
// Primitive types, 0 to 9. Vertices that do not complete a primitive are dropped: 8 vertices draw
// 2 triangles as GL_TRIANGLES and 6 as GL_TRIANGLE_STRIP.
constexpr GLenum GL_POINTS = 0x0000;
constexpr GLenum GL_LINES = 0x0001;
constexpr GLenum GL_LINE_LOOP = 0x0002;
constexpr GLenum GL_LINE_STRIP = 0x0003;
constexpr GLenum GL_TRIANGLES = 0x0004;
constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
constexpr GLenum GL_TRIANGLE_FAN = 0x0006;
// GL_QUADS takes 4 vertices per face, GL_QUAD_STRIP 2 more for each further face: 8 vertices give
// 2 quads in the first mode and 3 in the second.
constexpr GLenum GL_QUADS = 0x0007;
constexpr GLenum GL_QUAD_STRIP = 0x0008;
constexpr GLenum GL_POLYGON = 0x0009;
// Serves as accumulation operation, texture environment mode and combiner function alike, which is
// why the GL_COMBINE names further down include no plain add.
constexpr GLenum GL_ADD = 0x0104;
// The low three bits spell the test: 1 passes less, 2 equal, 4 greater. GL_LEQUAL is 1 + 2 = 3,
// GL_NOTEQUAL 1 + 4 = 5 and GL_ALWAYS 7. Flipping the three bits gives the opposite test: GL_LESS
// (1) becomes GL_GEQUAL (6). Depth, alpha and stencil tests share these values.
constexpr GLenum GL_NEVER = 0x0200;
constexpr GLenum GL_LESS = 0x0201;
constexpr GLenum GL_EQUAL = 0x0202;
constexpr GLenum GL_LEQUAL = 0x0203;
constexpr GLenum GL_GREATER = 0x0204;
constexpr GLenum GL_NOTEQUAL = 0x0205;
constexpr GLenum GL_GEQUAL = 0x0206;
constexpr GLenum GL_ALWAYS = 0x0207;
// From 0x0300 to 0x0307 an even value is a plain blend factor and the next odd one its complement:
// GL_SRC_ALPHA 0x0302, GL_ONE_MINUS_SRC_ALPHA 0x0303. GL_ZERO and GL_ONE are factors too but lie
// outside this range.
constexpr GLenum GL_SRC_COLOR = 0x0300;
constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr GLenum GL_DST_ALPHA = 0x0304;
constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;
constexpr GLenum GL_DST_COLOR = 0x0306;
constexpr GLenum GL_ONE_MINUS_DST_COLOR = 0x0307;
// Has no complement, so the even and odd pairing ends before it. The colour factor is the smaller
// of source alpha and one minus destination alpha: 0.8 over 0.6 gives 0.4.
constexpr GLenum GL_SRC_ALPHA_SATURATE = 0x0308;
// Which of the four buffers exist depends on the context: the right ones need GL_STEREO, the back
// ones GL_DOUBLEBUFFER.
constexpr GLenum GL_FRONT_LEFT = 0x0400;
constexpr GLenum GL_FRONT_RIGHT = 0x0401;
constexpr GLenum GL_BACK_LEFT = 0x0402;
constexpr GLenum GL_BACK_RIGHT = 0x0403;
// GL_FRONT, GL_BACK and GL_FRONT_AND_BACK name colour buffers for glDrawBuffer and polygon faces
// for culling, polygon mode and materials, with the same values.
constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLenum GL_LEFT = 0x0406;
constexpr GLenum GL_RIGHT = 0x0407;
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
// Auxiliary buffer k is GL_AUX0 + k, for k below the count read through GL_AUX_BUFFERS.
constexpr GLenum GL_AUX0 = 0x0409;
// The third fog mode, GL_LINEAR, stands with the texture filters further down.
constexpr GLenum GL_EXP = 0x0800;
constexpr GLenum GL_EXP2 = 0x0801;
// Winding is judged after projection to the window, so a mirroring transform turns front faces
// into back faces; such geometry needs the other value while it is drawn.
constexpr GLenum GL_CW = 0x0900;
constexpr GLenum GL_CCW = 0x0901;
// State names begin here. Some are switches for glEnable, others are values to read with glGet:
// GL_POINT_SMOOTH is a switch, GL_POINT_SIZE a value set through glPointSize.
constexpr GLenum GL_CURRENT_COLOR = 0x0B00;
constexpr GLenum GL_POINT_SMOOTH = 0x0B10;
constexpr GLenum GL_POINT_SIZE = 0x0B11;
constexpr GLenum GL_LINE_SMOOTH = 0x0B20;
constexpr GLenum GL_LINE_WIDTH = 0x0B21;
constexpr GLenum GL_LINE_STIPPLE = 0x0B24;
// Reading it writes two integers, the front and the back mode, so the receiving array needs room
// for both.
constexpr GLenum GL_POLYGON_MODE = 0x0B40;
constexpr GLenum GL_POLYGON_SMOOTH = 0x0B41;
constexpr GLenum GL_POLYGON_STIPPLE = 0x0B42;
// The switch; GL_CULL_FACE_MODE is the side it removes, set through glCullFace and not accepted by
// glEnable.
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_CULL_FACE_MODE = 0x0B45;
constexpr GLenum GL_FRONT_FACE = 0x0B46;
constexpr GLenum GL_LIGHTING = 0x0B50;
constexpr GLenum GL_LIGHT_MODEL_LOCAL_VIEWER = 0x0B51;
constexpr GLenum GL_LIGHT_MODEL_TWO_SIDE = 0x0B52;
constexpr GLenum GL_LIGHT_MODEL_AMBIENT = 0x0B53;
constexpr GLenum GL_SHADE_MODEL = 0x0B54;
constexpr GLenum GL_COLOR_MATERIAL = 0x0B57;
constexpr GLenum GL_FOG = 0x0B60;
// Density matters to GL_EXP and GL_EXP2, start and end to GL_LINEAR; setting the values of a mode
// that is not in use changes nothing on screen.
constexpr GLenum GL_FOG_DENSITY = 0x0B62;
constexpr GLenum GL_FOG_START = 0x0B63;
constexpr GLenum GL_FOG_END = 0x0B64;
constexpr GLenum GL_FOG_MODE = 0x0B65;
constexpr GLenum GL_FOG_COLOR = 0x0B66;
// Reads back two values, near and far.
constexpr GLenum GL_DEPTH_RANGE = 0x0B70;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
// The depth mask governs glClear too: while writing is off, GL_DEPTH_BUFFER_BIT clears nothing, so
// the mask has to be on again before the next clear.
constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
constexpr GLenum GL_DEPTH_CLEAR_VALUE = 0x0B73;
constexpr GLenum GL_DEPTH_FUNC = 0x0B74;
constexpr GLenum GL_STENCIL_TEST = 0x0B90;
constexpr GLenum GL_MATRIX_MODE = 0x0BA0;
constexpr GLenum GL_NORMALIZE = 0x0BA1;
// Four integers: x, y, width and height.
constexpr GLenum GL_VIEWPORT = 0x0BA2;
// The three matrix names are for reading, 16 values column by column, with the translation in
// elements 12 to 14. glMatrixMode takes GL_MODELVIEW, GL_PROJECTION and GL_TEXTURE instead, and
// the compiler accepts either set in both places.
constexpr GLenum GL_MODELVIEW_MATRIX = 0x0BA6;
constexpr GLenum GL_PROJECTION_MATRIX = 0x0BA7;
constexpr GLenum GL_TEXTURE_MATRIX = 0x0BA8;
constexpr GLenum GL_ALPHA_TEST = 0x0BC0;
constexpr GLenum GL_ALPHA_TEST_FUNC = 0x0BC1;
constexpr GLenum GL_ALPHA_TEST_REF = 0x0BC2;
constexpr GLenum GL_DITHER = 0x0BD0;
// GL_BLEND_DST and GL_BLEND_SRC read the factors back. GL_BLEND is the switch and also a texture
// environment mode.
constexpr GLenum GL_BLEND_DST = 0x0BE0;
constexpr GLenum GL_BLEND_SRC = 0x0BE1;
constexpr GLenum GL_BLEND = 0x0BE2;
constexpr GLenum GL_LOGIC_OP_MODE = 0x0BF0;
// Acts on colour-index buffers. RGBA drawing uses GL_COLOR_LOGIC_OP, which takes the place of
// blending while it is on.
constexpr GLenum GL_LOGIC_OP = 0x0BF1;
constexpr GLenum GL_COLOR_LOGIC_OP = 0x0BF2;
constexpr GLenum GL_DRAW_BUFFER = 0x0C01;
constexpr GLenum GL_READ_BUFFER = 0x0C02;
constexpr GLenum GL_SCISSOR_BOX = 0x0C10;
// Limits glClear as well as drawing, so a scissor box left on from an earlier pass leaves the rest
// of the buffer uncleared.
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_COLOR_CLEAR_VALUE = 0x0C22;
// Reads back four booleans, one per channel; a channel masked off is also skipped by glClear.
constexpr GLenum GL_COLOR_WRITEMASK = 0x0C23;
constexpr GLenum GL_DOUBLEBUFFER = 0x0C32;
constexpr GLenum GL_STEREO = 0x0C33;
// The five hint targets take GL_DONT_CARE, GL_FASTEST or GL_NICEST. A hint binds the driver to
// nothing, so no result may depend on it.
constexpr GLenum GL_PERSPECTIVE_CORRECTION_HINT = 0x0C50;
constexpr GLenum GL_POINT_SMOOTH_HINT = 0x0C51;
constexpr GLenum GL_LINE_SMOOTH_HINT = 0x0C52;
constexpr GLenum GL_POLYGON_SMOOTH_HINT = 0x0C53;
constexpr GLenum GL_FOG_HINT = 0x0C54;
// One switch per coordinate, in the order of GL_S to GL_Q: coordinate GL_S + k belongs to
// GL_TEXTURE_GEN_S + k, so GL_R (0x2002) goes with 0x0C62. The switches belong to the active
// texture unit.
constexpr GLenum GL_TEXTURE_GEN_S = 0x0C60;
constexpr GLenum GL_TEXTURE_GEN_T = 0x0C61;
constexpr GLenum GL_TEXTURE_GEN_R = 0x0C62;
constexpr GLenum GL_TEXTURE_GEN_Q = 0x0C63;
constexpr GLenum GL_UNPACK_SWAP_BYTES = 0x0CF0;
constexpr GLenum GL_UNPACK_LSB_FIRST = 0x0CF1;
// 0 takes rows to be as long as the image is wide. Another length, with the two skip values,
// uploads a rectangle out of a wider picture; it stays set for later uploads until put back.
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
constexpr GLenum GL_UNPACK_SKIP_ROWS = 0x0CF3;
constexpr GLenum GL_UNPACK_SKIP_PIXELS = 0x0CF4;
// Each row starts at a multiple of this many bytes, 4 by default: a row of 3 RGB pixels has 9
// bytes and is read as 12. Tightly packed rows need an alignment of 1.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
// The pack values apply to reads from GL into memory, the unpack values to uploads; setting one
// side leaves the other alone.
constexpr GLenum GL_PACK_ROW_LENGTH = 0x0D02;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_MAX_LIST_NESTING = 0x0B31;
constexpr GLenum GL_MAX_EVAL_ORDER = 0x0D30;
constexpr GLenum GL_MAX_LIGHTS = 0x0D31;
constexpr GLenum GL_MAX_PIXEL_MAP_TABLE = 0x0D34;
constexpr GLenum GL_MAX_NAME_STACK_DEPTH = 0x0D37;
constexpr GLenum GL_SUBPIXEL_BITS = 0x0D50;
constexpr GLenum GL_INDEX_BITS = 0x0D51;
constexpr GLenum GL_AUX_BUFFERS = 0x0C00;
constexpr GLenum GL_ACCUM_RED_BITS = 0x0D58;
constexpr GLenum GL_ACCUM_GREEN_BITS = 0x0D59;
constexpr GLenum GL_ACCUM_BLUE_BITS = 0x0D5A;
constexpr GLenum GL_ACCUM_ALPHA_BITS = 0x0D5B;
// These three belong to GL_NV_fog_distance: test that flag before passing them, though they stand
// among the 1.1 names.
constexpr GLenum GL_FOG_DISTANCE_MODE_NV = 0x855A;
constexpr GLenum GL_EYE_RADIAL_NV = 0x855B;
constexpr GLenum GL_EYE_PLANE_ABSOLUTE_NV = 0x855C;
constexpr GLenum GL_MAX_CLIP_PLANES = 0x0D32;
constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
// Writes two integers, the greatest width and the greatest height.
constexpr GLenum GL_MAX_VIEWPORT_DIMS = 0x0D3A;
constexpr GLenum GL_RED_BITS = 0x0D52;
constexpr GLenum GL_GREEN_BITS = 0x0D53;
constexpr GLenum GL_BLUE_BITS = 0x0D54;
constexpr GLenum GL_ALPHA_BITS = 0x0D55;
constexpr GLenum GL_DEPTH_BITS = 0x0D56;
constexpr GLenum GL_STENCIL_BITS = 0x0D57;
constexpr GLenum GL_AUTO_NORMAL = 0x0D80;
constexpr GLenum GL_MAP1_VERTEX_3 = 0x0D97;
constexpr GLenum GL_MAP2_VERTEX_3 = 0x0DB7;
constexpr GLenum GL_MAP2_TEXTURE_COORD_2 = 0x0DB4;
// A texture target is also a switch for glEnable, kept per texture unit. With several on for one
// unit the target of higher dimension wins: 2D over 1D.
constexpr GLenum GL_TEXTURE_1D = 0x0DE0;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_TEXTURE_WIDTH = 0x1000;
constexpr GLenum GL_TEXTURE_HEIGHT = 0x1001;
constexpr GLenum GL_TEXTURE_INTERNAL_FORMAT = 0x1003;
constexpr GLenum GL_TEXTURE_BORDER_COLOR = 0x1004;
constexpr GLenum GL_DONT_CARE = 0x1100;
constexpr GLenum GL_FASTEST = 0x1101;
constexpr GLenum GL_NICEST = 0x1102;
constexpr GLenum GL_AMBIENT = 0x1200;
constexpr GLenum GL_DIFFUSE = 0x1201;
constexpr GLenum GL_SPECULAR = 0x1202;
// GL transforms the position by the modelview matrix in force when it is set, not when something
// is drawn. A light fixed in the world must be set again after the camera matrix has changed.
constexpr GLenum GL_POSITION = 0x1203;
constexpr GLenum GL_SPOT_DIRECTION = 0x1204;
constexpr GLenum GL_SPOT_EXPONENT = 0x1205;
// Accepts 0 to 90 degrees, or 180 for a light that shines in all directions.
constexpr GLenum GL_SPOT_CUTOFF = 0x1206;
constexpr GLenum GL_CONSTANT_ATTENUATION = 0x1207;
constexpr GLenum GL_LINEAR_ATTENUATION = 0x1208;
constexpr GLenum GL_QUADRATIC_ATTENUATION = 0x1209;
// With draw-call counting on, glBegin counts while a list is compiled as well; playing the list
// back then counts one glCallList, whatever it holds.
constexpr GLenum GL_COMPILE = 0x1300;
constexpr GLenum GL_COMPILE_AND_EXECUTE = 0x1301;
// The type must match the memory behind the pointer, because GL derives the step from it: 3
// components of GL_FLOAT with stride 0 advance 12 bytes per vertex.
constexpr GLenum GL_BYTE = 0x1400;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_SHORT = 0x1402;
constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
constexpr GLenum GL_INT = 0x1404;
constexpr GLenum GL_UNSIGNED_INT = 0x1405;
constexpr GLenum GL_FLOAT = 0x1406;
constexpr GLenum GL_DOUBLE = 0x140A;
// The low hex digit is the truth table of the operation: bit 0 for source and destination both 1,
// bit 1 for source alone, bit 2 for destination alone, bit 3 for neither. GL_XOR has bits 1 and 2,
// hence 6; GL_OR has bits 0 to 2, hence 7.
constexpr GLenum GL_CLEAR = 0x1500;
constexpr GLenum GL_AND = 0x1501;
constexpr GLenum GL_COPY = 0x1503;
constexpr GLenum GL_NOOP = 0x1505;
constexpr GLenum GL_XOR = 0x1506;
constexpr GLenum GL_OR = 0x1507;
constexpr GLenum GL_INVERT = 0x150A;
constexpr GLenum GL_EMISSION = 0x1600;
constexpr GLenum GL_SHININESS = 0x1601;
constexpr GLenum GL_AMBIENT_AND_DIFFUSE = 0x1602;
constexpr GLenum GL_MODELVIEW = 0x1700;
constexpr GLenum GL_PROJECTION = 0x1701;
// Selects the texture matrix of the active unit, so with several units in use the unit has to be
// chosen first.
constexpr GLenum GL_TEXTURE = 0x1702;
constexpr GLenum GL_COLOR = 0x1800;
constexpr GLenum GL_DEPTH = 0x1801;
constexpr GLenum GL_STENCIL = 0x1802;
constexpr GLenum GL_COLOR_INDEX = 0x1900;
constexpr GLenum GL_STENCIL_INDEX = 0x1901;
constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
constexpr GLenum GL_RED = 0x1903;
constexpr GLenum GL_GREEN = 0x1904;
constexpr GLenum GL_BLUE = 0x1905;
constexpr GLenum GL_ALPHA = 0x1906;
constexpr GLenum GL_RGB = 0x1907;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_LUMINANCE = 0x1909;
constexpr GLenum GL_LUMINANCE_ALPHA = 0x190A;
constexpr GLenum GL_BITMAP = 0x1A00;
// The polygon modes are not the primitive types: GL_POINT is 0x1B00 and GL_POINTS 0, GL_LINE is
// 0x1B01 and GL_LINES 1. Mixing them compiles and fails at run time with GL_INVALID_ENUM.
constexpr GLenum GL_POINT = 0x1B00;
constexpr GLenum GL_LINE = 0x1B01;
constexpr GLenum GL_FILL = 0x1B02;
// glRenderMode returns the result of the mode being left: the hit count of a selection pass comes
// from the call that switches back to GL_RENDER.
constexpr GLenum GL_RENDER = 0x1C00;
constexpr GLenum GL_FEEDBACK = 0x1C01;
constexpr GLenum GL_SELECT = 0x1C02;
constexpr GLenum GL_FLAT = 0x1D00;
constexpr GLenum GL_SMOOTH = 0x1D01;
// Stencil operations, completed by GL_ZERO and GL_INVERT from other groups. GL_REPLACE is a
// texture environment mode too. GL_INCR stops at the largest stencil value and GL_DECR at 0; the
// wrapping forms are separate names.
constexpr GLenum GL_KEEP = 0x1E00;
constexpr GLenum GL_REPLACE = 0x1E01;
constexpr GLenum GL_INCR = 0x1E02;
constexpr GLenum GL_DECR = 0x1E03;
// The probes read the vendor, renderer and version texts; GL_EXTENSIONS yields one text of names
// separated by spaces, the form HasGLExtensionWord searches.
constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_EXTENSIONS = 0x1F03;
constexpr GLenum GL_S = 0x2000;
constexpr GLenum GL_T = 0x2001;
constexpr GLenum GL_R = 0x2002;
constexpr GLenum GL_Q = 0x2003;
// Environment modes; GL_BLEND, GL_REPLACE, GL_ADD and GL_COMBINE are further ones defined
// elsewhere.
constexpr GLenum GL_MODULATE = 0x2100;
constexpr GLenum GL_DECAL = 0x2101;
constexpr GLenum GL_TEXTURE_ENV_MODE = 0x2200;
constexpr GLenum GL_TEXTURE_ENV_COLOR = 0x2201;
constexpr GLenum GL_TEXTURE_ENV = 0x2300;
constexpr GLenum GL_EYE_LINEAR = 0x2400;
constexpr GLenum GL_OBJECT_LINEAR = 0x2401;
constexpr GLenum GL_SPHERE_MAP = 0x2402;
constexpr GLenum GL_TEXTURE_GEN_MODE = 0x2500;
constexpr GLenum GL_OBJECT_PLANE = 0x2501;
// GL multiplies an eye plane by the inverse of the modelview matrix in force when it is set, so
// the matrix has to be right at that call. An object plane is stored as given.
constexpr GLenum GL_EYE_PLANE = 0x2502;
// GL_NEAREST and GL_LINEAR work for both filters; the mipmap modes below are accepted by
// GL_TEXTURE_MIN_FILTER alone.
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
// The first word is the filter within a level, the last the one between levels. In the value, bit
// 0 means linear within a level and bit 1 linear between levels: GL_LINEAR_MIPMAP_LINEAR has both,
// 0x2703.
constexpr GLenum GL_NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr GLenum GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
// The default for ordinary textures is a mipmap mode. A texture given just level 0 therefore
// counts as incomplete and is not applied until this filter or the level range is changed.
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
// Linear filtering at the edge mixes in the border colour with this mode; GL_CLAMP_TO_EDGE keeps
// to the image's own texels.
constexpr GLenum GL_CLAMP = 0x2900;
constexpr GLenum GL_REPEAT = 0x2901;
constexpr GLenum GL_POLYGON_OFFSET_UNITS = 0x2A00;
// Offsets are switched per polygon mode: this one for points, the next for lines, and
// GL_POLYGON_OFFSET_FILL for filled faces.
constexpr GLenum GL_POLYGON_OFFSET_POINT = 0x2A01;
constexpr GLenum GL_POLYGON_OFFSET_LINE = 0x2A02;
constexpr GLenum GL_R3_G3_B2 = 0x2A10;
// Interleaved layouts, named in memory order: T2F is 2 floats, C4UB 4 bytes, V3F 3 floats.
// GL_T2F_C4UB_V3F takes 8 + 4 + 12 = 24 bytes per vertex and GL_T2F_C4F_N3F_V3F 12 floats, 48
// bytes.
constexpr GLenum GL_V2F = 0x2A20;
constexpr GLenum GL_V3F = 0x2A21;
constexpr GLenum GL_C4UB_V2F = 0x2A22;
constexpr GLenum GL_C4UB_V3F = 0x2A23;
constexpr GLenum GL_C3F_V3F = 0x2A24;
constexpr GLenum GL_N3F_V3F = 0x2A25;
constexpr GLenum GL_C4F_N3F_V3F = 0x2A26;
constexpr GLenum GL_T2F_V3F = 0x2A27;
constexpr GLenum GL_T2F_C4UB_V3F = 0x2A29;
constexpr GLenum GL_T2F_N3F_V3F = 0x2A2B;
constexpr GLenum GL_T2F_C4F_N3F_V3F = 0x2A2C;
// Plane k is GL_CLIP_PLANE0 + k, for k below the value of GL_MAX_CLIP_PLANES. Like a light
// position, a plane is transformed by the modelview matrix in force when it is set.
constexpr GLenum GL_CLIP_PLANE0 = 0x3000;
constexpr GLenum GL_CLIP_PLANE1 = 0x3001;
constexpr GLenum GL_CLIP_PLANE2 = 0x3002;
constexpr GLenum GL_CLIP_PLANE3 = 0x3003;
constexpr GLenum GL_CLIP_PLANE4 = 0x3004;
constexpr GLenum GL_CLIP_PLANE5 = 0x3005;
// Light k is GL_LIGHT0 + k. These names cover eight; GL_MAX_LIGHTS gives the driver's count.
constexpr GLenum GL_LIGHT0 = 0x4000;
constexpr GLenum GL_LIGHT1 = 0x4001;
constexpr GLenum GL_LIGHT2 = 0x4002;
constexpr GLenum GL_LIGHT3 = 0x4003;
constexpr GLenum GL_LIGHT4 = 0x4004;
constexpr GLenum GL_LIGHT5 = 0x4005;
constexpr GLenum GL_LIGHT6 = 0x4006;
constexpr GLenum GL_LIGHT7 = 0x4007;
constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
constexpr GLenum GL_POLYGON_OFFSET_FACTOR = 0x8038;
// A sized format is a request: the driver may store other sizes, which the GL_TEXTURE_RED_SIZE
// group reads back per level.
constexpr GLenum GL_ALPHA8 = 0x803C;
constexpr GLenum GL_LUMINANCE8 = 0x8040;
constexpr GLenum GL_LUMINANCE8_ALPHA8 = 0x8045;
// One stored value serves as red, green, blue and alpha, whereas a luminance texture has alpha 1.
constexpr GLenum GL_INTENSITY = 0x8049;
constexpr GLenum GL_INTENSITY8 = 0x804B;
constexpr GLenum GL_RGB4 = 0x804F;
constexpr GLenum GL_RGB5 = 0x8050;
constexpr GLenum GL_RGB8 = 0x8051;
constexpr GLenum GL_RGBA4 = 0x8056;
constexpr GLenum GL_RGB5_A1 = 0x8057;
constexpr GLenum GL_RGBA8 = 0x8058;
// Reads the name of the texture bound to the target on the active unit, which is what a routine
// needs to put the binding back afterwards.
constexpr GLenum GL_TEXTURE_BINDING_1D = 0x8068;
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
constexpr GLenum GL_NORMAL_ARRAY = 0x8075;
constexpr GLenum GL_COLOR_ARRAY = 0x8076;
constexpr GLenum GL_INDEX_ARRAY = 0x8077;
// Unlike the vertex, normal and colour arrays, this one exists once per texture unit. The client
// active unit decides which one is switched; xglEnableClientState spreads the call over the mapped
// units.
constexpr GLenum GL_TEXTURE_COORD_ARRAY = 0x8078;
constexpr GLenum GL_EDGE_FLAG_ARRAY = 0x8079;
// Groups for glPushAttrib; they combine with a bitwise or. Each push needs its glPopAttrib, as the
// stack is of limited depth.
constexpr GLbitfield GL_CURRENT_BIT = 0x00000001;
constexpr GLbitfield GL_POINT_BIT = 0x00000002;
constexpr GLbitfield GL_LINE_BIT = 0x00000004;
constexpr GLbitfield GL_POLYGON_BIT = 0x00000008;
constexpr GLbitfield GL_LIGHTING_BIT = 0x00000040;
constexpr GLbitfield GL_FOG_BIT = 0x00000080;
// This bit, the stencil, colour and accumulation buffer bits also go to glClear. In glPushAttrib
// they save the settings of a buffer, not its contents.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield GL_ACCUM_BUFFER_BIT = 0x00000200;
constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x00000400;
constexpr GLbitfield GL_VIEWPORT_BIT = 0x00000800;
constexpr GLbitfield GL_TRANSFORM_BIT = 0x00001000;
// Saves the switches alone. The blend factors or the depth function behind them need the bits of
// their own groups.
constexpr GLbitfield GL_ENABLE_BIT = 0x00002000;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;
constexpr GLbitfield GL_HINT_BIT = 0x00008000;
constexpr GLbitfield GL_TEXTURE_BIT = 0x00040000;
constexpr GLbitfield GL_ALL_ATTRIB_BITS = 0xFFFFFFFF;
// For glPushClientAttrib. The value equals GL_POINT_BIT, so handing it to glPushAttrib compiles
// and saves point state instead of the arrays.
constexpr GLbitfield GL_CLIENT_VERTEX_ARRAY_BIT = 0x00000002;
constexpr GLbitfield GL_CLIENT_ALL_ATTRIB_BITS = 0xFFFFFFFF;

// Constants: OpenGL 1.2 to 1.5 and the extensions the engine uses.
constexpr GLenum GL_CONSTANT_COLOR = 0x8001;
constexpr GLenum GL_BLEND_COLOR = 0x8005;
// Blend equations run from 0x8006 to 0x800B, but 0x8009 among them is GL_BLEND_EQUATION, the name
// for reading the current one, so a range check would let it through.
constexpr GLenum GL_FUNC_ADD = 0x8006;
constexpr GLenum GL_MIN = 0x8007;
constexpr GLenum GL_MAX = 0x8008;
constexpr GLenum GL_BLEND_EQUATION = 0x8009;
constexpr GLenum GL_FUNC_SUBTRACT = 0x800A;
constexpr GLenum GL_FUNC_REVERSE_SUBTRACT = 0x800B;
// Rescales normals by one factor taken from the modelview matrix. That suits uniform scaling of
// unit normals; other scaling needs GL_NORMALIZE.
constexpr GLenum GL_RESCALE_NORMAL = 0x803A;
constexpr GLenum GL_TEXTURE_3D = 0x806F;
constexpr GLenum GL_TEXTURE_WRAP_R = 0x8072;
constexpr GLenum GL_MULTISAMPLE_ARB = 0x809D;
constexpr GLenum GL_SAMPLE_ALPHA_TO_COVERAGE_ARB = 0x809E;
constexpr GLenum GL_SAMPLE_BUFFERS_ARB = 0x80A8;
constexpr GLenum GL_SAMPLES_ARB = 0x80A9;
constexpr GLenum GL_BLEND_DST_RGB = 0x80C8;
constexpr GLenum GL_BLEND_SRC_RGB = 0x80C9;
constexpr GLenum GL_BLEND_DST_ALPHA = 0x80CA;
constexpr GLenum GL_BLEND_SRC_ALPHA = 0x80CB;
// The byte order B, G, R in memory. The EXT names below have the same values, so either spelling
// works.
constexpr GLenum GL_BGR = 0x80E0;
constexpr GLenum GL_BGRA = 0x80E1;
constexpr GLenum GL_BGR_EXT = 0x80E0;
constexpr GLenum GL_BGRA_EXT = 0x80E1;
constexpr GLenum GL_COLOR_INDEX8_EXT = 0x80E5;
constexpr GLenum GL_POINT_SIZE_MIN_ARB = 0x8126;
constexpr GLenum GL_POINT_SIZE_MAX_ARB = 0x8127;
constexpr GLenum GL_POINT_FADE_THRESHOLD_SIZE_ARB = 0x8128;
// Takes three coefficients a, b and c: the size is divided by the square root of a + b*d + c*d*d.
// With 0, 0, 1 a point at distance 4 shrinks to a quarter.
constexpr GLenum GL_POINT_DISTANCE_ATTENUATION_ARB = 0x8129;
constexpr GLenum GL_CLAMP_TO_BORDER_ARB = 0x812D;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
constexpr GLenum GL_TEXTURE_MIN_LOD = 0x813A;
constexpr GLenum GL_TEXTURE_MAX_LOD = 0x813B;
constexpr GLenum GL_TEXTURE_BASE_LEVEL = 0x813C;
// Lowering it to the last level supplied makes a shortened mipmap chain complete: with levels 0 to
// 3 uploaded the value is 3.
constexpr GLenum GL_TEXTURE_MAX_LEVEL = 0x813D;
// Has to be on before level 0 is uploaded: the lower levels are made when the base level changes,
// not when the parameter is set.
constexpr GLenum GL_GENERATE_MIPMAP_SGIS = 0x8191;
constexpr GLenum GL_GENERATE_MIPMAP_HINT_SGIS = 0x8192;
constexpr GLenum GL_DEPTH_COMPONENT16 = 0x81A5;
constexpr GLenum GL_DEPTH_COMPONENT24 = 0x81A6;
constexpr GLenum GL_DEPTH_COMPONENT32 = 0x81A7;
// The ARB depth formats repeat the three values above.
constexpr GLenum GL_DEPTH_COMPONENT16_ARB = 0x81A5;
constexpr GLenum GL_DEPTH_COMPONENT24_ARB = 0x81A6;
constexpr GLenum GL_DEPTH_COMPONENT32_ARB = 0x81A7;
constexpr GLenum GL_LIGHT_MODEL_COLOR_CONTROL = 0x81F8;
constexpr GLenum GL_SINGLE_COLOR = 0x81F9;
// Adds the specular part after texturing, so highlights are not darkened by the texture.
constexpr GLenum GL_SEPARATE_SPECULAR_COLOR = 0x81FA;
// One pixel in 16 bits, the first component in the highest five.
constexpr GLenum GL_UNSIGNED_SHORT_5_6_5 = 0x8363;
// Reversed order, first component in the lowest byte: with GL_BGRA on a little-endian machine the
// bytes lie in memory as B, G, R, A.
constexpr GLenum GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367;
constexpr GLenum GL_MIRRORED_REPEAT_ARB = 0x8370;
// The S3TC formats store blocks of 4 x 4 texels, 8 bytes each for DXT1 and 16 for DXT3 and DXT5,
// with sizes rounded up to whole blocks: 10 x 10 in DXT5 is 3 * 3 * 16 = 144 bytes.
constexpr GLenum GL_COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT1_EXT = 0x83F1;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
// Selects between GL_FOG_COORDINATE_EXT, a value given per vertex, and GL_FRAGMENT_DEPTH_EXT, the
// distance GL works out itself.
constexpr GLenum GL_FOG_COORDINATE_SOURCE_EXT = 0x8450;
constexpr GLenum GL_FOG_COORDINATE_EXT = 0x8451;
constexpr GLenum GL_FRAGMENT_DEPTH_EXT = 0x8452;
constexpr GLenum GL_FOG_COORDINATE_ARRAY_EXT = 0x8457;
constexpr GLenum GL_COLOR_SUM_EXT = 0x8458;
constexpr GLenum GL_SECONDARY_COLOR_ARRAY_EXT = 0x845E;
// Unit k is GL_TEXTURE0 + k. The masks of the texture coordinate mapping use bit k for the same
// unit: GL_TEXTURE3 is bit 3, a mask of 8.
constexpr GLenum GL_TEXTURE0 = 0x84C0;
constexpr GLenum GL_TEXTURE1 = 0x84C1;
constexpr GLenum GL_TEXTURE2 = 0x84C2;
constexpr GLenum GL_TEXTURE3 = 0x84C3;
constexpr GLenum GL_TEXTURE4 = 0x84C4;
constexpr GLenum GL_TEXTURE5 = 0x84C5;
constexpr GLenum GL_TEXTURE6 = 0x84C6;
constexpr GLenum GL_TEXTURE7 = 0x84C7;
// The ARB names have the values of the core names above, so a unit may come from either set.
constexpr GLenum GL_TEXTURE0_ARB = 0x84C0;
constexpr GLenum GL_TEXTURE1_ARB = 0x84C1;
constexpr GLenum GL_TEXTURE2_ARB = 0x84C2;
constexpr GLenum GL_TEXTURE3_ARB = 0x84C3;
constexpr GLenum GL_TEXTURE4_ARB = 0x84C4;
constexpr GLenum GL_TEXTURE5_ARB = 0x84C5;
constexpr GLenum GL_TEXTURE6_ARB = 0x84C6;
constexpr GLenum GL_TEXTURE7_ARB = 0x84C7;
// The active unit for textures and their state and the client active unit for coordinate arrays
// are separate; changing one leaves the other. Both read back as GL_TEXTURE0 + k, not as k.
constexpr GLenum GL_ACTIVE_TEXTURE_ARB = 0x84E0;
constexpr GLenum GL_CLIENT_ACTIVE_TEXTURE_ARB = 0x84E1;
// Counts the fixed pipeline's units. Shaders and programs have their own limits,
// GL_MAX_TEXTURE_COORDS_ARB and GL_MAX_TEXTURE_IMAGE_UNITS_ARB.
constexpr GLenum GL_MAX_TEXTURE_UNITS_ARB = 0x84E2;
constexpr GLenum GL_TRANSPOSE_MODELVIEW_MATRIX_ARB = 0x84E3;
constexpr GLenum GL_SUBTRACT_ARB = 0x84E7;
constexpr GLenum GL_MAX_RENDERBUFFER_SIZE_EXT = 0x84E8;
// Leaves the choice of compression to the driver; GL_TEXTURE_COMPRESSED_ARB tells afterwards
// whether the level was compressed, and GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB its bytes.
constexpr GLenum GL_COMPRESSED_RGB_ARB = 0x84ED;
constexpr GLenum GL_COMPRESSED_RGBA_ARB = 0x84EE;
constexpr GLenum GL_TEXTURE_COMPRESSION_HINT_ARB = 0x84EF;
// Three spellings of one target. Its coordinates count texels: the right edge of a texture 640
// wide is at s = 640, not 1. It has no mipmaps and does not repeat.
constexpr GLenum GL_TEXTURE_RECTANGLE = 0x84F5;
constexpr GLenum GL_TEXTURE_RECTANGLE_NV = 0x84F5;
constexpr GLenum GL_TEXTURE_RECTANGLE_ARB = 0x84F5;
constexpr GLenum GL_TEXTURE_BINDING_RECTANGLE_NV = 0x84F6;
constexpr GLenum GL_MAX_RECTANGLE_TEXTURE_SIZE_NV = 0x84F8;
constexpr GLenum GL_DEPTH_STENCIL_EXT = 0x84F9;
// Depth in the upper 24 bits and stencil in the lower 8 of one 32-bit value, used with
// GL_DEPTH_STENCIL_EXT.
constexpr GLenum GL_UNSIGNED_INT_24_8_EXT = 0x84FA;
constexpr GLenum GL_MAX_TEXTURE_LOD_BIAS_EXT = 0x84FD;
constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
// DetectGLCapabilities reads this limit into MaxTextureAnisotropy; GL_TEXTURE_MAX_ANISOTROPY_EXT
// sets the value of one texture, 1.0 being off.
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;
constexpr GLenum GL_TEXTURE_FILTER_CONTROL_EXT = 0x8500;
constexpr GLenum GL_TEXTURE_LOD_BIAS_EXT = 0x8501;
// Wraps where GL_INCR stops: with 8 stencil bits 255 becomes 0. Counting passes that may go below
// 0 and come back need the wrapping pair.
constexpr GLenum GL_INCR_WRAP_EXT = 0x8507;
constexpr GLenum GL_DECR_WRAP_EXT = 0x8508;
constexpr GLenum GL_NORMAL_MAP_ARB = 0x8511;
constexpr GLenum GL_REFLECTION_MAP_ARB = 0x8512;
// Bind and enable this target, but upload images to the six face targets.
constexpr GLenum GL_TEXTURE_CUBE_MAP = 0x8513;
constexpr GLenum GL_TEXTURE_CUBE_MAP_ARB = 0x8513;
constexpr GLenum GL_TEXTURE_BINDING_CUBE_MAP_ARB = 0x8514;
// Faces follow in the order +X, -X, +Y, -Y, +Z, -Z, so face k is this value plus k; -Z is 0x8515 +
// 5 = 0x851A.
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB = 0x8515;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB = 0x8516;
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB = 0x8517;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB = 0x8518;
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB = 0x8519;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB = 0x851A;
constexpr GLenum GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB = 0x851C;
constexpr GLenum GL_MULTISAMPLE_FILTER_HINT_NV = 0x8534;
// The environment mode that turns on the combiner; the functions, sources and operands below have
// no effect in other modes.
constexpr GLenum GL_COMBINE_ARB = 0x8570;
constexpr GLenum GL_COMBINE_RGB_ARB = 0x8571;
constexpr GLenum GL_COMBINE_ALPHA_ARB = 0x8572;
// Accepts 1, 2 or 4, applied before the result is clamped.
constexpr GLenum GL_RGB_SCALE_ARB = 0x8573;
constexpr GLenum GL_ADD_SIGNED_ARB = 0x8574;
constexpr GLenum GL_INTERPOLATE_ARB = 0x8575;
constexpr GLenum GL_CONSTANT_ARB = 0x8576;
constexpr GLenum GL_PRIMARY_COLOR_ARB = 0x8577;
constexpr GLenum GL_PREVIOUS_ARB = 0x8578;
// Sources and operands are numbered alike: argument n is the first name plus n, and the alpha name
// is the RGB name plus 8, as in 0x8581 and 0x8589 for source 1.
constexpr GLenum GL_SOURCE0_RGB_ARB = 0x8580;
constexpr GLenum GL_SOURCE1_RGB_ARB = 0x8581;
constexpr GLenum GL_SOURCE2_RGB_ARB = 0x8582;
constexpr GLenum GL_SOURCE0_ALPHA_ARB = 0x8588;
constexpr GLenum GL_SOURCE1_ALPHA_ARB = 0x8589;
constexpr GLenum GL_SOURCE2_ALPHA_ARB = 0x858A;
constexpr GLenum GL_OPERAND0_RGB_ARB = 0x8590;
constexpr GLenum GL_OPERAND1_RGB_ARB = 0x8591;
constexpr GLenum GL_OPERAND2_RGB_ARB = 0x8592;
constexpr GLenum GL_OPERAND0_ALPHA_ARB = 0x8598;
constexpr GLenum GL_OPERAND1_ALPHA_ARB = 0x8599;
constexpr GLenum GL_OPERAND2_ALPHA_ARB = 0x859A;
// Both the target for loading a program and the switch that puts it to use.
constexpr GLenum GL_VERTEX_PROGRAM_ARB = 0x8620;
// Reads -1 after a program has loaded without error, otherwise the place in its text where the
// error was found.
constexpr GLenum GL_PROGRAM_ERROR_POSITION_ARB = 0x864B;
constexpr GLenum GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB = 0x86A0;
constexpr GLenum GL_TEXTURE_COMPRESSED_ARB = 0x86A1;
constexpr GLenum GL_NUM_COMPRESSED_TEXTURE_FORMATS_ARB = 0x86A2;
constexpr GLenum GL_COMPRESSED_TEXTURE_FORMATS_ARB = 0x86A3;
constexpr GLenum GL_DOT3_RGB_ARB = 0x86AE;
constexpr GLenum GL_DOT3_RGBA_ARB = 0x86AF;
constexpr GLenum GL_BUFFER_SIZE_ARB = 0x8764;
constexpr GLenum GL_BUFFER_USAGE_ARB = 0x8765;
constexpr GLenum GL_RGBA32F_ARB = 0x8814;
constexpr GLenum GL_RGB32F_ARB = 0x8815;
constexpr GLenum GL_RGBA16F_ARB = 0x881A;
constexpr GLenum GL_RGB16F_ARB = 0x881B;
constexpr GLenum GL_MAX_DRAW_BUFFERS_ARB = 0x8824;
constexpr GLenum GL_DRAW_BUFFER0_ARB = 0x8825;
constexpr GLenum GL_TEXTURE_DEPTH_SIZE_ARB = 0x884A;
constexpr GLenum GL_DEPTH_TEXTURE_MODE_ARB = 0x884B;
// Off with GL_NONE. With GL_COMPARE_R_TO_TEXTURE_ARB a lookup returns the outcome of comparing r
// with the stored depth instead of the depth itself.
constexpr GLenum GL_TEXTURE_COMPARE_MODE_ARB = 0x884C;
constexpr GLenum GL_TEXTURE_COMPARE_FUNC_ARB = 0x884D;
constexpr GLenum GL_COMPARE_R_TO_TEXTURE_ARB = 0x884E;
constexpr GLenum GL_QUERY_COUNTER_BITS_ARB = 0x8864;
constexpr GLenum GL_CURRENT_QUERY_ARB = 0x8865;
// Reading the result waits until the GPU has finished the query; asking
// GL_QUERY_RESULT_AVAILABLE_ARB first avoids the wait.
constexpr GLenum GL_QUERY_RESULT_ARB = 0x8866;
constexpr GLenum GL_QUERY_RESULT_AVAILABLE_ARB = 0x8867;
constexpr GLenum GL_MAX_VERTEX_ATTRIBS_ARB = 0x8869;
constexpr GLenum GL_MAX_TEXTURE_COORDS_ARB = 0x8871;
constexpr GLenum GL_MAX_TEXTURE_IMAGE_UNITS_ARB = 0x8872;
constexpr GLenum GL_FRAGMENT_PROGRAM_ARB = 0x8804;
constexpr GLenum GL_PROGRAM_FORMAT_ASCII_ARB = 0x8875;
// While a buffer is bound here, the pointer given to an array call is a byte offset into the
// buffer. Bind 0 before passing an address in main memory.
constexpr GLenum GL_ARRAY_BUFFER_ARB = 0x8892;
// The same rule for the index pointer of glDrawElements.
constexpr GLenum GL_ELEMENT_ARRAY_BUFFER_ARB = 0x8893;
constexpr GLenum GL_READ_ONLY_ARB = 0x88B8;
constexpr GLenum GL_WRITE_ONLY_ARB = 0x88B9;
constexpr GLenum GL_READ_WRITE_ARB = 0x88BA;
// The usage names are hints about how often data changes; they do not restrict what may be done
// with the buffer.
constexpr GLenum GL_STREAM_DRAW_ARB = 0x88E0;
constexpr GLenum GL_STATIC_DRAW_ARB = 0x88E4;
constexpr GLenum GL_DYNAMIC_DRAW_ARB = 0x88E8;
// While bound, these turn the pixel pointer of reads (pack) or uploads (unpack) into a buffer
// offset.
constexpr GLenum GL_PIXEL_PACK_BUFFER_ARB = 0x88EB;
constexpr GLenum GL_PIXEL_UNPACK_BUFFER_ARB = 0x88EC;
constexpr GLenum GL_SAMPLES_PASSED_ARB = 0x8914;
constexpr GLenum GL_FRAGMENT_SHADER_ARB = 0x8B30;
constexpr GLenum GL_VERTEX_SHADER_ARB = 0x8B31;
constexpr GLenum GL_PROGRAM_OBJECT_ARB = 0x8B40;
constexpr GLenum GL_SHADER_OBJECT_ARB = 0x8B48;
constexpr GLenum GL_OBJECT_TYPE_ARB = 0x8B4E;
constexpr GLenum GL_OBJECT_SUBTYPE_ARB = 0x8B4F;
constexpr GLenum GL_OBJECT_DELETE_STATUS_ARB = 0x8B80;
// Compile and link status are read separately: a program whose shaders all compiled can still fail
// to link.
constexpr GLenum GL_OBJECT_COMPILE_STATUS_ARB = 0x8B81;
constexpr GLenum GL_OBJECT_LINK_STATUS_ARB = 0x8B82;
constexpr GLenum GL_OBJECT_VALIDATE_STATUS_ARB = 0x8B83;
// The length includes the terminating zero, so it is the size of the buffer to allocate.
constexpr GLenum GL_OBJECT_INFO_LOG_LENGTH_ARB = 0x8B84;
constexpr GLenum GL_OBJECT_ATTACHED_OBJECTS_ARB = 0x8B85;
constexpr GLenum GL_OBJECT_ACTIVE_UNIFORMS_ARB = 0x8B86;
constexpr GLenum GL_OBJECT_SHADER_SOURCE_LENGTH_ARB = 0x8B88;
// The one status that permits drawing. The failure codes have gaps, so they cannot index a table
// directly.
constexpr GLenum GL_FRAMEBUFFER_COMPLETE_EXT = 0x8CD5;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT = 0x8CD6;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT = 0x8CD7;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT = 0x8CD9;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT = 0x8CDA;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT = 0x8CDB;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT = 0x8CDC;
constexpr GLenum GL_FRAMEBUFFER_UNSUPPORTED_EXT = 0x8CDD;
constexpr GLenum GL_MAX_COLOR_ATTACHMENTS_EXT = 0x8CDF;
// Colour attachment k is this value plus k, for k below GL_MAX_COLOR_ATTACHMENTS_EXT.
constexpr GLenum GL_COLOR_ATTACHMENT0_EXT = 0x8CE0;
constexpr GLenum GL_COLOR_ATTACHMENT1_EXT = 0x8CE1;
constexpr GLenum GL_COLOR_ATTACHMENT2_EXT = 0x8CE2;
constexpr GLenum GL_COLOR_ATTACHMENT3_EXT = 0x8CE3;
constexpr GLenum GL_DEPTH_ATTACHMENT_EXT = 0x8D00;
constexpr GLenum GL_STENCIL_ATTACHMENT_EXT = 0x8D20;
// Where framebuffer blitting is supported, binding to this target sets both the read and the draw
// framebuffer; the two separate targets set one each.
constexpr GLenum GL_FRAMEBUFFER_EXT = 0x8D40;
constexpr GLenum GL_RENDERBUFFER_EXT = 0x8D41;
constexpr GLenum GL_RENDERBUFFER_WIDTH_EXT = 0x8D42;
constexpr GLenum GL_RENDERBUFFER_HEIGHT_EXT = 0x8D43;
constexpr GLenum GL_RENDERBUFFER_INTERNAL_FORMAT_EXT = 0x8D44;
constexpr GLenum GL_STENCIL_INDEX8_EXT = 0x8D48;
constexpr GLenum GL_RENDERBUFFER_SAMPLES_EXT = 0x8CAB;
constexpr GLenum GL_FRAMEBUFFER_BINDING_EXT = 0x8CA6;
constexpr GLenum GL_RENDERBUFFER_BINDING_EXT = 0x8CA7;
constexpr GLenum GL_READ_FRAMEBUFFER_EXT = 0x8CA8;
constexpr GLenum GL_DRAW_FRAMEBUFFER_EXT = 0x8CA9;
constexpr GLenum GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT = 0x8D56;
constexpr GLenum GL_MAX_SAMPLES_EXT = 0x8D57;
// While it is on, GL_ACTIVE_STENCIL_FACE_EXT decides which face the stencil calls change, so both
// faces have to be set.
constexpr GLenum GL_STENCIL_TEST_TWO_SIDE_EXT = 0x8910;
constexpr GLenum GL_ACTIVE_STENCIL_FACE_EXT = 0x8911;

// Constants: more of OpenGL 1.1 to 1.4 (formats, pixel types, stencil, attribute bits, 1.3 names).
constexpr GLenum GL_ABGR_EXT = 0x8000;
constexpr GLenum GL_ONE_MINUS_CONSTANT_COLOR = 0x8002;
constexpr GLenum GL_CONSTANT_ALPHA = 0x8003;
constexpr GLenum GL_ONE_MINUS_CONSTANT_ALPHA = 0x8004;
constexpr GLenum GL_UNSIGNED_BYTE_3_3_2 = 0x8032;
constexpr GLenum GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr GLenum GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr GLenum GL_UNSIGNED_INT_8_8_8_8 = 0x8035;
constexpr GLenum GL_ALPHA4 = 0x803B;
constexpr GLenum GL_ALPHA12 = 0x803D;
constexpr GLenum GL_ALPHA16 = 0x803E;
constexpr GLenum GL_LUMINANCE4 = 0x803F;
constexpr GLenum GL_LUMINANCE12 = 0x8041;
constexpr GLenum GL_LUMINANCE16 = 0x8042;
constexpr GLenum GL_LUMINANCE4_ALPHA4 = 0x8043;
constexpr GLenum GL_LUMINANCE6_ALPHA2 = 0x8044;
constexpr GLenum GL_LUMINANCE16_ALPHA16 = 0x8048;
constexpr GLenum GL_INTENSITY4 = 0x804A;
constexpr GLenum GL_INTENSITY12 = 0x804C;
constexpr GLenum GL_INTENSITY16 = 0x804D;
constexpr GLenum GL_RGB10 = 0x8052;
constexpr GLenum GL_RGB12 = 0x8053;
constexpr GLenum GL_RGB16 = 0x8054;
constexpr GLenum GL_RGBA2 = 0x8055;
constexpr GLenum GL_RGB10_A2 = 0x8059;
constexpr GLenum GL_RGBA12 = 0x805A;
constexpr GLenum GL_RGBA16 = 0x805B;
constexpr GLenum GL_TEXTURE_RED_SIZE = 0x805C;
constexpr GLenum GL_TEXTURE_GREEN_SIZE = 0x805D;
constexpr GLenum GL_TEXTURE_BLUE_SIZE = 0x805E;
constexpr GLenum GL_TEXTURE_ALPHA_SIZE = 0x805F;
// Proxy targets try out a size and format without storing an image: if the width of the level
// reads back as 0, the driver refused it.
constexpr GLenum GL_PROXY_TEXTURE_1D = 0x8063;
constexpr GLenum GL_PROXY_TEXTURE_2D = 0x8064;
constexpr GLenum GL_TEXTURE_PRIORITY = 0x8066;
constexpr GLenum GL_TEXTURE_RESIDENT = 0x8067;
constexpr GLenum GL_TEXTURE_BINDING_3D = 0x806A;
constexpr GLenum GL_MAX_3D_TEXTURE_SIZE = 0x8073;
constexpr GLenum GL_SAMPLE_ALPHA_TO_ONE_ARB = 0x809F;
constexpr GLenum GL_SAMPLE_COVERAGE_ARB = 0x80A0;
// Recommended sizes for one glDrawRangeElements call; larger calls are valid but may run slower.
constexpr GLenum GL_MAX_ELEMENTS_VERTICES = 0x80E8;
constexpr GLenum GL_MAX_ELEMENTS_INDICES = 0x80E9;
// The core spelling of the SGIS value above; further down, other core names repeat ARB and EXT
// values in the same way.
constexpr GLenum GL_GENERATE_MIPMAP = 0x8191;
constexpr GLenum GL_GENERATE_MIPMAP_HINT = 0x8192;
constexpr GLenum GL_UNSIGNED_SHORT_5_6_5_REV = 0x8364;
constexpr GLenum GL_UNSIGNED_SHORT_4_4_4_4_REV = 0x8365;
constexpr GLenum GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366;
constexpr GLenum GL_MIRRORED_REPEAT = 0x8370;
constexpr GLenum GL_HALF_FLOAT_ARB = 0x140B;
constexpr GLenum GL_COMPRESSED_ALPHA_ARB = 0x84E9;
constexpr GLenum GL_COMPRESSED_LUMINANCE_ARB = 0x84EA;
constexpr GLenum GL_COMPRESSED_LUMINANCE_ALPHA_ARB = 0x84EB;
constexpr GLenum GL_COMPRESSED_INTENSITY_ARB = 0x84EC;
constexpr GLenum GL_TEXTURE_LOD_BIAS = 0x8501;
constexpr GLenum GL_NORMAL_MAP = 0x8511;
constexpr GLenum GL_REFLECTION_MAP = 0x8512;
constexpr GLenum GL_TEXTURE_BINDING_CUBE_MAP = 0x8514;
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_X = 0x8516;
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_Y = 0x8517;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_Y = 0x8518;
constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_Z = 0x8519;
constexpr GLenum GL_TEXTURE_CUBE_MAP_NEGATIVE_Z = 0x851A;
constexpr GLenum GL_PROXY_TEXTURE_CUBE_MAP_ARB = 0x851B;
constexpr GLenum GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
constexpr GLenum GL_COMBINE = 0x8570;
constexpr GLenum GL_COMBINE_RGB = 0x8571;
constexpr GLenum GL_COMBINE_ALPHA = 0x8572;
constexpr GLenum GL_RGB_SCALE = 0x8573;
constexpr GLenum GL_ADD_SIGNED = 0x8574;
constexpr GLenum GL_INTERPOLATE = 0x8575;
constexpr GLenum GL_CONSTANT = 0x8576;
constexpr GLenum GL_PRIMARY_COLOR = 0x8577;
constexpr GLenum GL_PREVIOUS = 0x8578;
constexpr GLenum GL_SUBTRACT = 0x84E7;
constexpr GLenum GL_DOT3_RGB = 0x86AE;
constexpr GLenum GL_DOT3_RGBA = 0x86AF;
constexpr GLenum GL_SOURCE0_RGB = 0x8580;
constexpr GLenum GL_SOURCE1_RGB = 0x8581;
constexpr GLenum GL_SOURCE2_RGB = 0x8582;
constexpr GLenum GL_SOURCE0_ALPHA = 0x8588;
constexpr GLenum GL_SOURCE1_ALPHA = 0x8589;
constexpr GLenum GL_SOURCE2_ALPHA = 0x858A;
constexpr GLenum GL_OPERAND0_RGB = 0x8590;
constexpr GLenum GL_OPERAND1_RGB = 0x8591;
constexpr GLenum GL_OPERAND2_RGB = 0x8592;
constexpr GLenum GL_OPERAND0_ALPHA = 0x8598;
constexpr GLenum GL_OPERAND1_ALPHA = 0x8599;
constexpr GLenum GL_OPERAND2_ALPHA = 0x859A;
// The alpha counterpart of GL_RGB_SCALE, with a value far from the rest of the combiner group.
constexpr GLenum GL_ALPHA_SCALE = 0x0D1C;
constexpr GLenum GL_VERTEX_PROGRAM_POINT_SIZE_ARB = 0x8642;
constexpr GLenum GL_POINT_SPRITE_ARB = 0x8861;
// Set per texture unit through glTexEnv with the target GL_POINT_SPRITE_ARB: units left off give
// the whole sprite one coordinate.
constexpr GLenum GL_COORD_REPLACE_ARB = 0x8862;
constexpr GLenum GL_FOG_INDEX = 0x0B61;
constexpr GLenum GL_STENCIL_CLEAR_VALUE = 0x0B91;
constexpr GLenum GL_STENCIL_FUNC = 0x0B92;
constexpr GLenum GL_STENCIL_VALUE_MASK = 0x0B93;
constexpr GLenum GL_STENCIL_FAIL = 0x0B94;
constexpr GLenum GL_STENCIL_PASS_DEPTH_FAIL = 0x0B95;
constexpr GLenum GL_STENCIL_PASS_DEPTH_PASS = 0x0B96;
constexpr GLenum GL_STENCIL_REF = 0x0B97;
constexpr GLenum GL_STENCIL_WRITEMASK = 0x0B98;
constexpr GLenum GL_MAX_MODELVIEW_STACK_DEPTH = 0x0D36;
constexpr GLenum GL_MAX_PROJECTION_STACK_DEPTH = 0x0D38;
constexpr GLenum GL_MAX_TEXTURE_STACK_DEPTH = 0x0D39;
constexpr GLenum GL_PACK_SKIP_ROWS = 0x0D03;
constexpr GLenum GL_PACK_SKIP_PIXELS = 0x0D04;
constexpr GLenum GL_CURRENT_RASTER_POSITION = 0x0B07;
constexpr GLenum GL_CURRENT_TEXTURE_COORDS = 0x0B03;
constexpr GLenum GL_LINE_STIPPLE_PATTERN = 0x0B25;
constexpr GLenum GL_LINE_STIPPLE_REPEAT = 0x0B26;
constexpr GLenum GL_LIST_INDEX = 0x0B33;
// Follows the truth table described at GL_CLEAR: NAND is true except for both 1, so bits 1 to 3,
// 0xE. An operation and its opposite add up to 0xF, as GL_AND (1) and GL_NAND (14) do.
constexpr GLenum GL_NAND = 0x150E;
constexpr GLenum GL_COPY_INVERTED = 0x150C;
constexpr GLenum GL_EQUIV = 0x1509;
constexpr GLenum GL_SET = 0x150F;
constexpr GLenum GL_INCR_WRAP = 0x8507;
constexpr GLenum GL_DECR_WRAP = 0x8508;
constexpr GLbitfield GL_PIXEL_MODE_BIT = 0x00000020;
constexpr GLbitfield GL_EVAL_BIT = 0x00010000;
constexpr GLbitfield GL_LIST_BIT = 0x00020000;
constexpr GLbitfield GL_SCISSOR_BIT = 0x00080000;
// Also for glPushClientAttrib; its value is that of GL_CURRENT_BIT in the server-side set.
constexpr GLbitfield GL_CLIENT_PIXEL_STORE_BIT = 0x00000001;

// Constants: GLU.
constexpr GLenum GLU_VERSION = 100800;
// GLU's texts come from gluGetString; glGetString does not know these two names.
constexpr GLenum GLU_EXTENSIONS = 100801;
constexpr GLenum GLU_SMOOTH = 100000;
constexpr GLenum GLU_FLAT = 100001;
constexpr GLenum GLU_NONE = 100002;
// Quadric draw styles. GLU_POINT, GLU_LINE and GLU_FILL are not interchangeable with GL_POINT,
// GL_LINE and GL_FILL.
constexpr GLenum GLU_POINT = 100010;
constexpr GLenum GLU_LINE = 100011;
constexpr GLenum GLU_FILL = 100012;
constexpr GLenum GLU_SILHOUETTE = 100013;
constexpr GLenum GLU_OUTSIDE = 100020;
constexpr GLenum GLU_INSIDE = 100021;
constexpr GLenum GLU_TESS_BEGIN = 100100;
constexpr GLenum GLU_TESS_VERTEX = 100101;
constexpr GLenum GLU_TESS_END = 100102;
constexpr GLenum GLU_TESS_ERROR = 100103;
constexpr GLenum GLU_TESS_EDGE_FLAG = 100104;
// Called where contours cross and a new vertex is needed. Without this callback GLU reports an
// error for such polygons, and the memory for the new vertex is the caller's to manage.
constexpr GLenum GLU_TESS_COMBINE = 100105;
constexpr GLenum GLU_TESS_WINDING_RULE = 100140;
// Odd leaves a hole where contours overlap twice, nonzero fills it if both run the same way: the
// winding number there is 2.
constexpr GLenum GLU_TESS_WINDING_ODD = 100130;
constexpr GLenum GLU_TESS_WINDING_NONZERO = 100131;
constexpr GLenum GLU_AUTO_LOAD_MATRIX = 100200;
constexpr GLenum GLU_SAMPLING_TOLERANCE = 100203;
constexpr GLenum GLU_DISPLAY_MODE = 100204;
constexpr GLenum GLU_SAMPLING_METHOD = 100205;
constexpr GLenum GLU_U_STEP = 100206;
constexpr GLenum GLU_V_STEP = 100207;
// The NURBS tessellator names are an extension of GLU; GLU_EXT_nurbs_tessellator tells whether
// they are available.
constexpr GLenum GLU_NURBS_MODE_EXT = 100160;
constexpr GLenum GLU_NURBS_TESSELLATOR_EXT = 100161;
constexpr GLenum GLU_NURBS_RENDERER_EXT = 100162;
constexpr GLenum GLU_NURBS_BEGIN_EXT = 100164;
constexpr GLenum GLU_NURBS_VERTEX_EXT = 100165;
constexpr GLenum GLU_NURBS_END_EXT = 100169;
// The same number as GLU_TESS_ERROR. The two go to different objects, so they do not collide.
constexpr GLenum GLU_NURBS_ERROR = 100103;
constexpr GLenum GLU_PATH_LENGTH = 100215;
constexpr GLenum GLU_PARAMETRIC_ERROR = 100216;
constexpr GLenum GLU_DOMAIN_DISTANCE = 100217;
constexpr GLenum GLU_MAP1_TRIM_2 = 100210;

// Constants: window-system extensions (the pbuffer, render-texture and swap-control names).
constexpr GLint WGL_DRAW_TO_WINDOW_ARB = 0x2001;
// GLint, not GLenum, because these names go into integer attribute lists. The numbers overlap with
// GL names, 0x2003 being GL_Q as well, so the two sets must stay apart.
constexpr GLint WGL_ACCELERATION_ARB = 0x2003;
constexpr GLint WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr GLint WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr GLint WGL_STEREO_ARB = 0x2012;
constexpr GLint WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr GLint WGL_COLOR_BITS_ARB = 0x2014;
constexpr GLint WGL_ALPHA_BITS_ARB = 0x201B;
constexpr GLint WGL_ACCUM_BITS_ARB = 0x201D;
constexpr GLint WGL_DEPTH_BITS_ARB = 0x2022;
constexpr GLint WGL_STENCIL_BITS_ARB = 0x2023;
constexpr GLint WGL_AUX_BUFFERS_ARB = 0x2024;
constexpr GLint WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr GLint WGL_TYPE_RGBA_ARB = 0x202B;
constexpr GLint WGL_DRAW_TO_PBUFFER_ARB = 0x202D;
constexpr GLint WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr GLint WGL_SAMPLES_ARB = 0x2042;
constexpr GLint WGL_BIND_TO_TEXTURE_RGB_ARB = 0x2070;
constexpr GLint WGL_BIND_TO_TEXTURE_RGBA_ARB = 0x2071;
constexpr GLint WGL_TEXTURE_FORMAT_ARB = 0x2072;
constexpr GLint WGL_TEXTURE_TARGET_ARB = 0x2073;
constexpr GLint WGL_MIPMAP_TEXTURE_ARB = 0x2074;
constexpr GLint WGL_TEXTURE_RGB_ARB = 0x2075;
constexpr GLint WGL_TEXTURE_RGBA_ARB = 0x2076;
constexpr GLint WGL_TEXTURE_CUBE_MAP_ARB = 0x2078;
constexpr GLint WGL_TEXTURE_1D_ARB = 0x2079;
constexpr GLint WGL_TEXTURE_2D_ARB = 0x207A;
constexpr GLint WGL_CUBE_MAP_FACE_ARB = 0x207C;
// The first of six cube faces; the others would follow in the GL order.
constexpr GLint WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB = 0x207D;
constexpr GLint WGL_FRONT_LEFT_ARB = 0x2083;

// Entry points. Each pointer is nullptr until loaded and nullptr when the library or the driver
// does not offer the name (a driver may hand out inert stubs for names it does not know: test the
// capability flag, not the pointer).
#define QVR_GL_DECLARE_ENTRY_POINT(Ret, Name, Params) extern Ret(*Name) Params __asm__("qvrgl_" #Name);
// Expanding the lists here and again in the .cpp file keeps declarations and definitions in step;
// the link name must be spelled the same way in both macros.
QVR_GL_CORE_ENTRY_POINTS(QVR_GL_DECLARE_ENTRY_POINT)
QVR_GLU_ENTRY_POINTS(QVR_GL_DECLARE_ENTRY_POINT)
QVR_GL_EXTENSION_ENTRY_POINTS(QVR_GL_DECLARE_ENTRY_POINT)
QVR_WGL_EXTENSION_ENTRY_POINTS(QVR_GL_DECLARE_ENTRY_POINT)
#undef QVR_GL_DECLARE_ENTRY_POINT

// Capability flags: the flag and the text searched for it (as the driver is asked, quirks kept).
#define QVR_GL_CAPABILITY_FLAGS(X) \
  X(GL_3DFX_multisample, "GL_3DFX_multisample") X(GL_3DFX_tbuffer, "GL_3DFX_tbuffer") \
  X(GL_3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1") X(GL_ARB_imaging, "GL_ARB_imaging") \
  X(GL_ARB_multisample, " GL_ARB_multisample") X(GL_ARB_multitexture, "GL_ARB_multitexture") \
  X(GL_ARB_depth_texture, "GL_ARB_depth_texture") X(GL_ARB_shadow, "GL_ARB_shadow") \
  X(GL_ARB_shadow_ambient, "GL_ARB_shadow_ambient") X(GL_ARB_texture_border_clamp, "GL_ARB_texture_border_clamp") \
  X(GL_ARB_texture_compression, "GL_ARB_texture_compression") X(GL_ARB_texture_cube_map, "GL_ARB_texture_cube_map") \
  X(GL_ARB_transpose_matrix, "GL_ARB_transpose_matrix") X(GL_ARB_vertex_blend, "GL_ARB_vertex_blend") \
  X(GL_ARB_point_parameters, "GL_ARB_point_parameters") X(GL_ARB_texture_env_combine, "GL_ARB_texture_env_combine") \
  X(GL_ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar") X(GL_ARB_texture_env_dot3, "GL_ARB_texture_env_dot3") \
  X(GL_ARB_vertex_program, "GL_ARB_vertex_program") X(GL_ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object") \
  X(GL_ARB_shader_objects, "GL_ARB_shader_objects") X(GL_ARB_vertex_shader, "GL_ARB_vertex_shader") \
  X(GL_ARB_fragment_shader, "GL_ARB_fragment_shader") X(GL_ARB_fragment_program, "GL_ARB_fragment_program") \
  X(GL_ARB_color_buffer_float, "GL_ARB_color_buffer_float") X(GL_ARB_half_float_pixel, "GL_ARB_half_float_pixel") \
  X(GL_ARB_texture_float, "GL_ARB_texture_float") X(GL_ARB_pixel_buffer_object, "GL_ARB_pixel_buffer_object") \
  X(GL_ARB_texture_non_power_of_two, "GL_ARB_texture_non_power_of_two") X(GL_ARB_matrix_palette, "GL_ARB_matrix_palette") \
  X(GL_EXT_texture_buffer_object, "GL_EXT_texture_buffer_object") X(GL_EXT_abgr, "GL_EXT_abgr") \
  X(GL_EXT_bgra, "GL_EXT_bgra") X(GL_EXT_blend_color, "GL_EXT_blend_color") \
  X(GL_EXT_blend_func_separate, "GL_EXT_blend_func_separate") X(GL_EXT_blend_logic_op, "GL_EXT_blend_logic_op") \
  X(GL_EXT_blend_minmax, "GL_EXT_blend_minmax") X(GL_EXT_blend_subtract, "GL_EXT_blend_subtract") \
  X(GL_EXT_Cg_shader, "GL_EXT_Cg_shader") X(GL_EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array") \
  X(GL_EXT_copy_texture, "GL_EXT_copy_texture") X(GL_EXT_draw_range_elements, "GL_EXT_draw_range_elements") \
  X(GL_EXT_fog_coord, "GL_EXT_fog_coord") X(GL_EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays") \
  X(GL_EXT_multisample, "GL_EXT_multisample") X(GL_EXT_framebuffer_multisample, "GL_EXT_framebuffer_multisample") \
  X(GL_EXT_framebuffer_blit, "GL_EXT_framebuffer_blit") X(GL_EXT_packed_pixels, "GL_EXT_packed_pixels") \
  X(GL_EXT_paletted_texture, "GL_EXT_paletted_texture") X(GL_EXT_polygon_offset, "GL_EXT_polygon_offset") \
  X(GL_EXT_rescale_normal, "GL_EXT_rescale_normal") X(GL_EXT_secondary_color, "GL_EXT_secondary_color") \
  X(GL_EXT_separate_specular_color, "GL_EXT_separate_specular_color") \
  X(GL_EXT_shared_texture_palette, "GL_EXT_shared_texture_palette") X(GL_EXT_stencil_wrap, "GL_EXT_stencil_wrap") \
  X(GL_EXT_stencil_two_side, "EXT_stencil_two_side") \
  X(GL_EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc") \
  X(GL_EXT_texture_cube_map, "GL_EXT_texture_cube_map") X(GL_EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp") \
  X(GL_EXT_texture_env_add, "GL_EXT_texture_env_add") X(GL_EXT_texture_env_combine, "GL_EXT_texture_env_combine") \
  X(GL_EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic") \
  X(GL_EXT_texture_lod_bias, "GL_EXT_texture_lod_bias") X(GL_EXT_texture_object, "GL_EXT_texture_object") \
  X(GL_EXT_texture3D, "GL_EXT_texture3D") X(GL_EXT_clip_volume_hint, "GL_EXT_clip_volume_hint") \
  X(GL_EXT_framebuffer_object, "GL_EXT_framebuffer_object") X(GL_EXT_texture_rectangle, "GL_EXT_texture_rectangle") \
  X(GL_HP_occlusion_test, "GL_HP_occlusion_test") X(GL_IBM_rasterpos_clip, "GL_IBM_rasterpos_clip") \
  X(GL_KTX_buffer_region, "GL_KTX_buffer_region") X(GL_MESA_resize_buffers, "GL_MESA_resize_buffers") \
  X(GL_NV_blend_square, "GL_NV_blend_square") X(GL_NV_fog_distance, "GL_NV_fog_distance") \
  X(GL_NV_light_max_exponent, "GL_NV_light_max_exponent") X(GL_NV_register_combiners, "GL_NV_register_combiners") \
  X(GL_NV_texgen_reflection, "GL_NV_texgen_reflection") X(GL_NV_texture_env_combine4, "GL_NV_texture_env_combine4") \
  X(GL_NV_vertex_array_range, "GL_NV_vertex_array_range") \
  X(GL_NV_multisample_filter_hint, "GL_NV_multisample_filter_hint") X(GL_NV_vertex_program, "GL_NV_vertex_program") \
  X(GL_NV_fence, "GL_NV_fence") X(GL_ARB_occlusion_query, "GL_ARB_occlusion_query") \
  X(GL_NV_texture_rectangle, "GL_NV_texture_rectangle") \
  X(GL_NV_framebuffer_multisample_coverage, "GL_NV_framebuffer_multisample_coverage") \
  X(GL_ATI_texture_float, "GL_ATI_texture_float") X(GL_ATI_draw_buffers, "GL_ATI_draw_buffers") \
  X(GL_ARB_draw_buffers, "GL_ARB_draw_buffers") X(GL_SGI_color_matrix, "GL_SGI_color_matrix") \
  X(GL_SGIS_generate_mipmap, "GL_SGIS_generate_mipmap") X(GL_SGIS_multisample, "GL_SGIS_multisample") \
  X(GL_SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp") \
  X(GL_SGIS_texture_color_mask, "GL_SGIS_texture_color_mask") X(GL_SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp") \
  X(GL_SGIS_texture_lod, "GL_SGIS_texture_lod") X(GL_SGIX_depth_texture, "GL_SGIX_depth_texture") \
  X(GL_SGIX_shadow, "GL_SGIX_shadow") X(GL_SGIX_shadow_ambient, "GL_SGIX_shadow_ambient") \
  X(GL_WIN_swap_hint, "GL_WIN_swap_hint") X(WGL_ARB_extensions_string, "WGL_ARB_extensions_string")

#define QVR_GLU_CAPABILITY_FLAGS(X) \
  X(GLU_EXT_TEXTURE, "GLU_EXT_TEXTURE") X(GLU_EXT_object_space_tess, "GLU_EXT_object_space_tess") \
  X(GLU_EXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator")

// WGL_ARB_extensions_string is also in the GL table; this test runs later and decides.
#define QVR_WGL_CAPABILITY_FLAGS(X) \
  X(WGL_ARB_multisample, "WGL_ARB_multisample") X(WGL_EXT_swap_control, "WGL_EXT_swap_control") \
  X(WGL_ARB_buffer_region, "WGL_ARB_buffer_region") X(WGL_ARB_extensions_string, "WGL_ARB_extensions_string") \
  X(WGL_ARB_pbuffer, "WGL_ARB_pbuffer ") X(WGL_ARB_pixel_format, "WGL_ARB_pixel_format") \
  X(WGL_ATI_pixel_format_float, "WGL_ATI_pixel_format_float") X(WGL_ARB_render_texture, "WGL_ARB_render_texture") \
  X(WGL_NV_render_depth_texture, "WGL_NV_render_depth_texture") \
  X(WGL_NV_render_texture_rectangle, "WGL_NV_render_texture_rectangle") X(WGL_NV_float_buffer, "WGL_NV_float_buffer") \
  X(WGL_EXT_depth_float, "WGL_EXT_depth_float") X(WGL_EXT_pbuffer, "WGL_EXT_pbuffer")

#define QVR_GL_DECLARE_FLAG(Flag, Text) extern bool Flag;
QVR_GL_CAPABILITY_FLAGS(QVR_GL_DECLARE_FLAG)
QVR_GLU_CAPABILITY_FLAGS(QVR_GL_DECLARE_FLAG)
#undef QVR_GL_DECLARE_FLAG
extern bool WGL_ARB_multisample, WGL_EXT_swap_control, WGL_ARB_buffer_region, WGL_ARB_pbuffer,
    WGL_ARB_pixel_format, WGL_ATI_pixel_format_float, WGL_ARB_render_texture, WGL_NV_render_depth_texture,
    WGL_NV_render_texture_rectangle, WGL_NV_float_buffer, WGL_EXT_depth_float, WGL_EXT_pbuffer;

// Filled by SetGLVersionFlags. The levels are cumulative, so testing GL_VERSION_1_3 covers 1.1 and
// 1.2 too. GL_VERSION_1_0 turns true for any text, a malformed one included.
extern bool GL_VERSION_1_0, GL_VERSION_1_1, GL_VERSION_1_2, GL_VERSION_1_3, GL_VERSION_1_4, GL_VERSION_1_5;
// GLU_VERSION_1_1 is likewise set whatever the text says; the other two depend on the GLU version.
extern bool GLU_VERSION_1_1, GLU_VERSION_1_2, GLU_VERSION_1_3;

// The driver's maximum anisotropy, 1.0 without GL_EXT_texture_filter_anisotropic.
extern Single MaxTextureAnisotropy;

// Routines of the binding. All need the thread that owns the current context.
// Why not wglGetProcAddress: the platform layer's proc-address call (EGL or SDL) stands in for WGL.
void* GetGLProcAddress(const char* AName);
void LoadGLExtensionEntryPoints();     // then LoadWGLExtensionEntryPoints and the three probes
// Also leaves the platform's extension string function in place, which DetectWGLCapabilities
// needs; call it before detection.
void LoadWGLExtensionEntryPoints();
void DetectGLCapabilities();           // then DetectWGLCapabilities
// Without a loaded extension string function all the flags of the WGL table turn false.
void DetectWGLCapabilities();
// Major and minor of a version text; both 0 when it is malformed.
void ParseGLVersionString(const char* AText, Integer& AMajor, Integer& AMinor);
// A null or empty argument gives false, so an unloaded library reads as no extensions.
bool HasGLExtensionWord(const char* AName, const char* AExtensions);    // first occurrence, whole word
bool HasWGLExtensionName(const char* AName, const char* AExtensions);   // anywhere
Integer GetGLVendorKind();       // 2 for an "nvidia" vendor, else 1; cached from the first call
Integer GetGLVersionNumber();    // the digits of GL_VERSION; -1 for none or too many; cached
Integer GetGLRendererNumber();   // the first four digits of GL_RENDERER; -1 for none; cached
// The probes read from texts, uncached (the cached probes apply them to the driver's strings).
Integer GLVendorKindOf(const char* AVendor);
// No digits and a number above 2147483647 both give -1.
Integer GLVersionNumberOf(const char* AVersion);
Integer GLRendererNumberOf(const char* ARenderer);
// Fills the version flags from a GL and a GLU version text.
void SetGLVersionFlags(const char* AGLVersion, const char* AGLUVersion);
// Library loading: the OpenGL and GLU shared libraries ("libGL.so.1", "libGLU.so.1", Linux's
// counterparts of "OpenGL32.dll" and "GLU32.dll"). The first load
// also fixes the process's allocator thresholds, so that the driver's per-draw blocks stay in the heap.
bool LoadGLLibraries();
// Unloads what was loaded before. Returns false with nothing loaded if either library cannot be
// opened; a single missing entry point does not fail the load but leaves its pointer null.
bool LoadGLLibrariesByName(const char* AGLName, const char* AGLUName);   // names as given to dlopen
// Sets the core and GLU pointers to null before closing the libraries. Calling it with nothing
// loaded does nothing.
void UnloadGLLibraries();
// The same as LoadGLLibraries: it returns at once when both libraries are loaded.
bool EnsureGLLibraries();
// Looks for a Mesa function exported by the loaded GL library, so it needs no context; false while
// nothing is loaded.
bool IsMesaDriver();
// The window-system extension text the WGL tests read: the current platform context's words.
// Why: Linux has no WGL; the platform context names its capabilities with the WGL words.
String CurrentWGLExtensionString();

// Every capability and version flag by its name, GL first, then GLU, WGL and the versions.
struct TGLCapabilityFlag
{
  // The flag's C++ name, not the text searched for: GL_EXT_stencil_two_side is listed in full
  // although the search uses a shorter text.
  const char* Name;
  // Points at the global flag itself, so a write through it changes what the engine sees until the
  // next detection.
  bool* Flag;
};
// The span covers a static table and stays valid for the life of the process.
std::span<const TGLCapabilityFlag> GLCapabilityFlags();

// Draw-call counting for tests and benchmarks: while it is on, every glBegin, glDrawArrays,
// glDrawElements, glCallList and glCallLists counts one call (the entry points are wrapped; loading
// them again ends the counting). Turning it on resets the count.
void SetGLDrawCallCounting(bool AOn);
// Goes on returning the last count until SetGLDrawCallCounting is called again.
Cardinal GLDrawCallCount();
