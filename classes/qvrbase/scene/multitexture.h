// multitexture.h - texture coordinates, coordinate arrays and texture generation sent to the texture
// units the current material maps: fifteen dispatch pointers switched between five implementations.
// Main thread only, inside the active rendering context.
#pragma once

#include <span>

#include "rtl/types.h"

enum TMapTexCoordMode { mtcmUndefined, mtcmNull, mtcmMain, mtcmDual, mtcmSecond, mtcmArbitrary };

// The dispatch pointers, each with the signature of the OpenGL call it stands for.
extern void (*xglTexCoord2f)(Single s, Single t);
extern void (*xglTexCoord2fv)(const Single* v);
extern void (*xglTexCoord3f)(Single s, Single t, Single r);
extern void (*xglTexCoord3fv)(const Single* v);
extern void (*xglTexCoord4f)(Single s, Single t, Single r, Single q);
extern void (*xglTexCoord4fv)(const Single* v);
extern void (*xglTexGenf)(Cardinal coord, Cardinal pname, Single param);
extern void (*xglTexGenfv)(Cardinal coord, Cardinal pname, const Single* params);
extern void (*xglTexGeni)(Cardinal coord, Cardinal pname, Integer param);
extern void (*xglTexGeniv)(Cardinal coord, Cardinal pname, const Integer* params);
extern void (*xglTexCoordPointer)(Integer size, Cardinal type, Integer stride, const void* pointer);
extern void (*xglEnableClientState)(Cardinal array);
extern void (*xglDisableClientState)(Cardinal array);
extern void (*xglEnable)(Cardinal cap);     // a texture target or a coordinate generation
extern void (*xglDisable)(Cardinal cap);

// Nested updates: only the outermost end applies the last mode requested, and only when it
// differs from the mode in force.
void MapTexCoordBeginUpdate();
void MapTexCoordEndUpdate();
void ForbidSecondTextureUnit();
void AllowSecondTextureUnit();
bool SecondTextureUnitAllowed();
void MapTexCoordToNull();
void MapTexCoordToMain();
void MapTexCoordToSecond();     // to nothing while the second unit is forbidden
void MapTexCoordToDual();       // to the active unit alone while the second unit is forbidden
// AUnits are unit enums (GL_TEXTURE0 onwards); the second unit is left out while forbidden.
void MapTexCoordToArbitrary(std::span<const Cardinal> AUnits);
void MapTexCoordToArbitraryMask(Cardinal AMask);   // bit k is unit k, k = 0 to 7
void MapTexCoordToArbitraryAdd(Cardinal AMask);
// Of the mode in force (the pending one while updating): 1 main, 2 second, 3 dual, the units of
// the arbitrary list, 0 otherwise.
Cardinal GetMapTexCoordMask();
TMapTexCoordMode MapTexCoordMode();
std::span<const Cardinal> MapTexCoordUnits();
