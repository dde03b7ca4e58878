#include "qvrbase/scene/multitexture.h"

#include <vector>

#include "qvrbase/scene/opengl.h"

void (*xglTexCoord2f)(Single, Single) = nullptr;
void (*xglTexCoord2fv)(const Single*) = nullptr;
void (*xglTexCoord3f)(Single, Single, Single) = nullptr;
void (*xglTexCoord3fv)(const Single*) = nullptr;
void (*xglTexCoord4f)(Single, Single, Single, Single) = nullptr;
void (*xglTexCoord4fv)(const Single*) = nullptr;
void (*xglTexGenf)(Cardinal, Cardinal, Single) = nullptr;
void (*xglTexGenfv)(Cardinal, Cardinal, const Single*) = nullptr;
void (*xglTexGeni)(Cardinal, Cardinal, Integer) = nullptr;
void (*xglTexGeniv)(Cardinal, Cardinal, const Integer*) = nullptr;
void (*xglTexCoordPointer)(Integer, Cardinal, Integer, const void*) = nullptr;
void (*xglEnableClientState)(Cardinal) = nullptr;
void (*xglDisableClientState)(Cardinal) = nullptr;
void (*xglEnable)(Cardinal) = nullptr;
void (*xglDisable)(Cardinal) = nullptr;

namespace {

TMapTexCoordMode CurrentMode = mtcmUndefined;
TMapTexCoordMode PendingMode = mtcmUndefined;
Integer UpdateCount = 0;
bool SecondUnitForbidden = false;
std::vector<Cardinal> ArbitraryUnits;

// Nothing.
void NullTexCoord2f(Single, Single) {}
void NullTexCoord2fv(const Single*) {}
void NullTexCoord3f(Single, Single, Single) {}
void NullTexCoord3fv(const Single*) {}
void NullTexCoord4f(Single, Single, Single, Single) {}
void NullTexCoord4fv(const Single*) {}
void NullTexGenf(Cardinal, Cardinal, Single) {}
void NullTexGenfv(Cardinal, Cardinal, const Single*) {}
void NullTexGeni(Cardinal, Cardinal, Integer) {}
void NullTexGeniv(Cardinal, Cardinal, const Integer*) {}
void NullTexCoordPointer(Integer, Cardinal, Integer, const void*) {}
void NullCap(Cardinal) {}

// The active unit.
void MainTexCoord2f(Single s, Single t) { glTexCoord2f(s, t); }
void MainTexCoord2fv(const Single* v) { glTexCoord2fv(v); }
void MainTexCoord3f(Single s, Single t, Single r) { glTexCoord3f(s, t, r); }
void MainTexCoord3fv(const Single* v) { glTexCoord3fv(v); }
void MainTexCoord4f(Single s, Single t, Single r, Single q) { glTexCoord4f(s, t, r, q); }
void MainTexCoord4fv(const Single* v) { glTexCoord4fv(v); }
void MainTexGenf(Cardinal c, Cardinal p, Single v) { glTexGenf(c, p, v); }
void MainTexGenfv(Cardinal c, Cardinal p, const Single* v) { glTexGenfv(c, p, v); }
void MainTexGeni(Cardinal c, Cardinal p, Integer v) { glTexGeni(c, p, v); }
void MainTexGeniv(Cardinal c, Cardinal p, const Integer* v) { glTexGeniv(c, p, v); }
void MainTexCoordPointer(Integer s, Cardinal t, Integer st, const void* p) { glTexCoordPointer(s, t, st, p); }
void MainEnableClientState(Cardinal a) { glEnableClientState(a); }
void MainDisableClientState(Cardinal a) { glDisableClientState(a); }
void MainEnable(Cardinal c) { glEnable(c); }
void MainDisable(Cardinal c) { glDisable(c); }

// The second unit.
void SecondTexCoord2f(Single s, Single t) { glMultiTexCoord2fARB(GL_TEXTURE1_ARB, s, t); }
void SecondTexCoord2fv(const Single* v) { glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, v); }
void SecondTexCoord3f(Single s, Single t, Single r) { glMultiTexCoord3fARB(GL_TEXTURE1_ARB, s, t, r); }
void SecondTexCoord3fv(const Single* v) { glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, v); }
void SecondTexCoord4f(Single s, Single t, Single r, Single q) { glMultiTexCoord4fARB(GL_TEXTURE1_ARB, s, t, r, q); }
void SecondTexCoord4fv(const Single* v) { glMultiTexCoord4fvARB(GL_TEXTURE1_ARB, v); }

template <class F>
void OnSecondUnit(F ACall)
{
  glActiveTextureARB(GL_TEXTURE1_ARB);
  ACall();
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

template <class F>
void OnSecondClientUnit(F ACall)
{
  glClientActiveTextureARB(GL_TEXTURE1_ARB);
  ACall();
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void SecondTexGenf(Cardinal c, Cardinal p, Single v) { OnSecondUnit([&] { glTexGenf(c, p, v); }); }
void SecondTexGenfv(Cardinal c, Cardinal p, const Single* v) { OnSecondUnit([&] { glTexGenfv(c, p, v); }); }
void SecondTexGeni(Cardinal c, Cardinal p, Integer v) { OnSecondUnit([&] { glTexGeni(c, p, v); }); }
void SecondTexGeniv(Cardinal c, Cardinal p, const Integer* v) { OnSecondUnit([&] { glTexGeniv(c, p, v); }); }
void SecondTexCoordPointer(Integer s, Cardinal t, Integer st, const void* p)
{
  OnSecondClientUnit([&] { glTexCoordPointer(s, t, st, p); });
}
void SecondEnableClientState(Cardinal a) { OnSecondClientUnit([&] { glEnableClientState(a); }); }
void SecondDisableClientState(Cardinal a) { OnSecondClientUnit([&] { glDisableClientState(a); }); }
void SecondEnable(Cardinal c) { OnSecondUnit([&] { glEnable(c); }); }
void SecondDisable(Cardinal c) { OnSecondUnit([&] { glDisable(c); }); }

// The active unit, then the second.
void DualTexCoord2f(Single s, Single t) { MainTexCoord2f(s, t); SecondTexCoord2f(s, t); }
void DualTexCoord2fv(const Single* v) { MainTexCoord2fv(v); SecondTexCoord2fv(v); }
void DualTexCoord3f(Single s, Single t, Single r) { MainTexCoord3f(s, t, r); SecondTexCoord3f(s, t, r); }
void DualTexCoord3fv(const Single* v) { MainTexCoord3fv(v); SecondTexCoord3fv(v); }
void DualTexCoord4f(Single s, Single t, Single r, Single q) { MainTexCoord4f(s, t, r, q); SecondTexCoord4f(s, t, r, q); }
void DualTexCoord4fv(const Single* v) { MainTexCoord4fv(v); SecondTexCoord4fv(v); }
void DualTexGenf(Cardinal c, Cardinal p, Single v) { MainTexGenf(c, p, v); SecondTexGenf(c, p, v); }
void DualTexGenfv(Cardinal c, Cardinal p, const Single* v) { MainTexGenfv(c, p, v); SecondTexGenfv(c, p, v); }
void DualTexGeni(Cardinal c, Cardinal p, Integer v) { MainTexGeni(c, p, v); SecondTexGeni(c, p, v); }
void DualTexGeniv(Cardinal c, Cardinal p, const Integer* v) { MainTexGeniv(c, p, v); SecondTexGeniv(c, p, v); }
void DualTexCoordPointer(Integer s, Cardinal t, Integer st, const void* p)
{
  MainTexCoordPointer(s, t, st, p);
  SecondTexCoordPointer(s, t, st, p);
}
void DualEnableClientState(Cardinal a) { MainEnableClientState(a); SecondEnableClientState(a); }
void DualDisableClientState(Cardinal a) { MainDisableClientState(a); SecondDisableClientState(a); }
void DualEnable(Cardinal c) { MainEnable(c); SecondEnable(c); }
void DualDisable(Cardinal c) { MainDisable(c); SecondDisable(c); }

// Every unit of the list.
void ArbTexCoord2f(Single s, Single t) { for (Cardinal U : ArbitraryUnits) glMultiTexCoord2fARB(U, s, t); }
void ArbTexCoord2fv(const Single* v) { for (Cardinal U : ArbitraryUnits) glMultiTexCoord2fvARB(U, v); }
void ArbTexCoord3f(Single s, Single t, Single r) { for (Cardinal U : ArbitraryUnits) glMultiTexCoord3fARB(U, s, t, r); }
void ArbTexCoord3fv(const Single* v) { for (Cardinal U : ArbitraryUnits) glMultiTexCoord3fvARB(U, v); }
void ArbTexCoord4f(Single s, Single t, Single r, Single q)
{
  for (Cardinal U : ArbitraryUnits)
    glMultiTexCoord4fARB(U, s, t, r, q);
}
void ArbTexCoord4fv(const Single* v) { for (Cardinal U : ArbitraryUnits) glMultiTexCoord4fvARB(U, v); }

template <class F>
void OnEveryUnit(F ACall)
{
  for (Cardinal U : ArbitraryUnits) {
    glActiveTextureARB(U);
    ACall();
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
}

template <class F>
void OnEveryClientUnit(F ACall)
{
  for (Cardinal U : ArbitraryUnits) {
    glClientActiveTextureARB(U);
    ACall();
  }
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void ArbTexGenf(Cardinal c, Cardinal p, Single v) { OnEveryUnit([&] { glTexGenf(c, p, v); }); }
void ArbTexGenfv(Cardinal c, Cardinal p, const Single* v) { OnEveryUnit([&] { glTexGenfv(c, p, v); }); }
void ArbTexGeni(Cardinal c, Cardinal p, Integer v) { OnEveryUnit([&] { glTexGeni(c, p, v); }); }
void ArbTexGeniv(Cardinal c, Cardinal p, const Integer* v) { OnEveryUnit([&] { glTexGeniv(c, p, v); }); }
void ArbTexCoordPointer(Integer s, Cardinal t, Integer st, const void* p)
{
  OnEveryClientUnit([&] { glTexCoordPointer(s, t, st, p); });
}
void ArbEnableClientState(Cardinal a) { OnEveryClientUnit([&] { glEnableClientState(a); }); }
void ArbDisableClientState(Cardinal a) { OnEveryClientUnit([&] { glDisableClientState(a); }); }
void ArbEnable(Cardinal c) { OnEveryUnit([&] { glEnable(c); }); }
void ArbDisable(Cardinal c) { OnEveryUnit([&] { glDisable(c); }); }

// One implementation of the fifteen dispatch pointers.
struct TMultitextureDispatch
{
  decltype(xglTexCoord2f) TexCoord2f;
  decltype(xglTexCoord2fv) TexCoord2fv;
  decltype(xglTexCoord3f) TexCoord3f;
  decltype(xglTexCoord3fv) TexCoord3fv;
  decltype(xglTexCoord4f) TexCoord4f;
  decltype(xglTexCoord4fv) TexCoord4fv;
  decltype(xglTexGenf) TexGenf;
  decltype(xglTexGenfv) TexGenfv;
  decltype(xglTexGeni) TexGeni;
  decltype(xglTexGeniv) TexGeniv;
  decltype(xglTexCoordPointer) TexCoordPointer;
  decltype(xglEnableClientState) EnableClientState;
  decltype(xglDisableClientState) DisableClientState;
  decltype(xglEnable) Enable;
  decltype(xglDisable) Disable;
};

constexpr TMultitextureDispatch MultitextureNull = {
  NullTexCoord2f, NullTexCoord2fv, NullTexCoord3f, NullTexCoord3fv, NullTexCoord4f, NullTexCoord4fv,
  NullTexGenf, NullTexGenfv, NullTexGeni, NullTexGeniv, NullTexCoordPointer,
  NullCap, NullCap, NullCap, NullCap};
constexpr TMultitextureDispatch MultitextureMain = {
  MainTexCoord2f, MainTexCoord2fv, MainTexCoord3f, MainTexCoord3fv, MainTexCoord4f, MainTexCoord4fv,
  MainTexGenf, MainTexGenfv, MainTexGeni, MainTexGeniv, MainTexCoordPointer,
  MainEnableClientState, MainDisableClientState, MainEnable, MainDisable};
constexpr TMultitextureDispatch MultitextureSecond = {
  SecondTexCoord2f, SecondTexCoord2fv, SecondTexCoord3f, SecondTexCoord3fv, SecondTexCoord4f, SecondTexCoord4fv,
  SecondTexGenf, SecondTexGenfv, SecondTexGeni, SecondTexGeniv, SecondTexCoordPointer,
  SecondEnableClientState, SecondDisableClientState, SecondEnable, SecondDisable};
constexpr TMultitextureDispatch MultitextureDual = {
  DualTexCoord2f, DualTexCoord2fv, DualTexCoord3f, DualTexCoord3fv, DualTexCoord4f, DualTexCoord4fv,
  DualTexGenf, DualTexGenfv, DualTexGeni, DualTexGeniv, DualTexCoordPointer,
  DualEnableClientState, DualDisableClientState, DualEnable, DualDisable};
constexpr TMultitextureDispatch MultitextureArbitrary = {
  ArbTexCoord2f, ArbTexCoord2fv, ArbTexCoord3f, ArbTexCoord3fv, ArbTexCoord4f, ArbTexCoord4fv,
  ArbTexGenf, ArbTexGenfv, ArbTexGeni, ArbTexGeniv, ArbTexCoordPointer,
  ArbEnableClientState, ArbDisableClientState, ArbEnable, ArbDisable};

void MultitexturePointAt(const TMultitextureDispatch& D)
{
  xglTexCoord2f = D.TexCoord2f;
  xglTexCoord2fv = D.TexCoord2fv;
  xglTexCoord3f = D.TexCoord3f;
  xglTexCoord3fv = D.TexCoord3fv;
  xglTexCoord4f = D.TexCoord4f;
  xglTexCoord4fv = D.TexCoord4fv;
  xglTexGenf = D.TexGenf;
  xglTexGenfv = D.TexGenfv;
  xglTexGeni = D.TexGeni;
  xglTexGeniv = D.TexGeniv;
  xglTexCoordPointer = D.TexCoordPointer;
  xglEnableClientState = D.EnableClientState;
  xglDisableClientState = D.DisableClientState;
  xglEnable = D.Enable;
  xglDisable = D.Disable;
}

// Requests a mode: pending while updating, else switched unless already in force.
void RequestMode(TMapTexCoordMode AMode, const TMultitextureDispatch& ADispatch)
{
  if (UpdateCount > 0) {
    PendingMode = AMode;
    return;
  }
  if (CurrentMode != AMode) {
    CurrentMode = AMode;
    MultitexturePointAt(ADispatch);
  }
}

struct TMultitextureUnitStart
{
  TMultitextureUnitStart() { MapTexCoordToNull(); }
} MultitextureUnitStart;

}  // namespace

void MapTexCoordBeginUpdate()
{
  if (UpdateCount == 0)
    PendingMode = CurrentMode;
  ++UpdateCount;
}

void MapTexCoordEndUpdate()
{
  if (UpdateCount <= 0)
    return;
  if (--UpdateCount > 0 || PendingMode == CurrentMode)
    return;
  switch (PendingMode) {
    case mtcmNull: MapTexCoordToNull(); break;
    case mtcmMain: MapTexCoordToMain(); break;
    case mtcmDual: MapTexCoordToDual(); break;
    case mtcmSecond: MapTexCoordToSecond(); break;
    case mtcmArbitrary: {
      const std::vector<Cardinal> Units = ArbitraryUnits;
      MapTexCoordToArbitrary(Units);
      break;
    }
    case mtcmUndefined: break;
  }
}

void ForbidSecondTextureUnit() { SecondUnitForbidden = true; }
void AllowSecondTextureUnit() { SecondUnitForbidden = false; }
bool SecondTextureUnitAllowed() { return !SecondUnitForbidden; }

void MapTexCoordToNull() { RequestMode(mtcmNull, MultitextureNull); }
void MapTexCoordToMain() { RequestMode(mtcmMain, MultitextureMain); }

void MapTexCoordToSecond()
{
  if (SecondUnitForbidden)
    MapTexCoordToNull();
  else
    RequestMode(mtcmSecond, MultitextureSecond);
}

void MapTexCoordToDual()
{
  if (SecondUnitForbidden)
    MapTexCoordToMain();
  else
    RequestMode(mtcmDual, MultitextureDual);
}

void MapTexCoordToArbitrary(std::span<const Cardinal> AUnits)
{
  std::vector<Cardinal> Kept;
  for (Cardinal U : AUnits)
    if (!(SecondUnitForbidden && U == GL_TEXTURE1))
      Kept.push_back(U);
  ArbitraryUnits = std::move(Kept);
  RequestMode(mtcmArbitrary, MultitextureArbitrary);
}

void MapTexCoordToArbitraryMask(Cardinal AMask)
{
  std::vector<Cardinal> Units;
  for (Cardinal K = 0; K < 8; ++K)
    if (AMask & (1u << K))
      Units.push_back(GL_TEXTURE0 + K);
  MapTexCoordToArbitrary(Units);
}

void MapTexCoordToArbitraryAdd(Cardinal AMask) { MapTexCoordToArbitraryMask(AMask | GetMapTexCoordMask()); }

Cardinal GetMapTexCoordMask()
{
  switch (UpdateCount > 0 ? PendingMode : CurrentMode) {
    case mtcmMain: return 1;
    case mtcmSecond: return 2;
    case mtcmDual: return 3;
    case mtcmArbitrary: {
      Cardinal Mask = 0;
      for (Cardinal U : ArbitraryUnits)
        if (U >= GL_TEXTURE0 && U - GL_TEXTURE0 < 32)
          Mask |= 1u << (U - GL_TEXTURE0);
      return Mask;
    }
    default: return 0;
  }
}

TMapTexCoordMode MapTexCoordMode() { return CurrentMode; }

std::span<const Cardinal> MapTexCoordUnits() { return ArbitraryUnits; }
