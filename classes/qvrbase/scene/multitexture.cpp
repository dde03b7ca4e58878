/*
 * Sends texture coordinate, texture generation, client array and enable calls to a chosen set of
 * texture units through fifteen global function pointers. Each policy struct knows how to reach
 * its units; TMultitextureCalls writes the routines once over such a policy, and a constant table
 * collects them. The MapTexCoordTo functions hand a mode and its table to RequestMode, which
 * copies the table into the pointers or, between begin and end update, only notes the mode. The
 * outermost end update then makes the switch.
 */
#include "qvrbase/scene/multitexture.h"

#include <vector>

#include "qvrbase/scene/opengl.h"

// The pointers are null until MultitextureUnitStart runs during this file's static initialisation,
// so static initialisers elsewhere cannot count on them.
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
// Meaningful only while UpdateCount is above 0; the outermost begin sets it to the current mode.
TMapTexCoordMode PendingMode = mtcmUndefined;
Integer UpdateCount = 0;
bool SecondUnitForbidden = false;
// Holds GL enums such as GL_TEXTURE0 + 2, not indices. The arbitrary routines read it on each
// call, so a new list works without changing the pointers.
std::vector<Cardinal> ArbitraryUnits;

// The units a mode sends to, as three ways of reaching them: Coord sends immediate coordinates
// (APlain on the active unit, AMulti(unit) on another), Server runs a unit state call, Client a
// client array call.
struct TMultitextureNullUnits
{
  template<class FMulti, class FPlain>
  static void Coord(FMulti, FPlain) {}
  template<class F>
  static void Server(F) {}
  template<class F>
  static void Client(F) {}
};

// The active unit.
struct TMultitextureMainUnits
{
  template<class FMulti, class FPlain>
  static void Coord(FMulti, FPlain APlain) { APlain(); }
  template<class F>
  static void Server(F ACall) { ACall(); }
  template<class F>
  static void Client(F ACall) { ACall(); }
};

// The second unit.
struct TMultitextureSecondUnits
{
  template<class FMulti, class FPlain>
  static void Coord(FMulti AMulti, FPlain) { AMulti(GL_TEXTURE1_ARB); }
  template<class F>
  static void Server(F ACall)
  {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    ACall();
    // Unit 0 is made active again because the other policies' plain calls rely on it being the
    // active unit.
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  template<class F>
  static void Client(F ACall)
  {
    // OpenGL keeps the active unit for client arrays apart from the one for server state, so it
    // needs its own switch and its own return to unit 0.
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    ACall();
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
};

// The active unit, then the second.
struct TMultitextureDualUnits
{
  template<class FMulti, class FPlain>
  static void Coord(FMulti AMulti, FPlain APlain)
  {
    TMultitextureMainUnits::Coord(AMulti, APlain);
    TMultitextureSecondUnits::Coord(AMulti, APlain);
  }
  template<class F>
  static void Server(F ACall)
  {
    TMultitextureMainUnits::Server(ACall);
    TMultitextureSecondUnits::Server(ACall);
  }
  template<class F>
  static void Client(F ACall)
  {
    TMultitextureMainUnits::Client(ACall);
    TMultitextureSecondUnits::Client(ACall);
  }
};

// Every unit of the list.
struct TMultitextureArbitraryUnits
{
  template<class FMulti, class FPlain>
  static void Coord(FMulti AMulti, FPlain)
  {
    // Unit 0 also goes through the multitexture call here when it is listed; an empty list sends
    // nothing.
    for (Cardinal U : ArbitraryUnits)
      AMulti(U);
  }
  template<class F>
  static void Server(F ACall)
  {
    for (Cardinal U : ArbitraryUnits) {
      glActiveTextureARB(U);
      ACall();
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  template<class F>
  static void Client(F ACall)
  {
    for (Cardinal U : ArbitraryUnits) {
      glClientActiveTextureARB(U);
      ACall();
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
};

// The fifteen routines over the units of U.
template<class U>
struct TMultitextureCalls
{
  static void TexCoord2f(Single s, Single t)
  {
    // Both ways of sending are passed in and the policy picks one, both or neither, so the routine
    // itself knows nothing of units.
    U::Coord([&](GLenum AUnit) { glMultiTexCoord2fARB(AUnit, s, t); }, [&] { glTexCoord2f(s, t); });
  }
  static void TexCoord2fv(const Single* v)
  {
    U::Coord([&](GLenum AUnit) { glMultiTexCoord2fvARB(AUnit, v); }, [&] { glTexCoord2fv(v); });
  }
  static void TexCoord3f(Single s, Single t, Single r)
  {
    U::Coord([&](GLenum AUnit) { glMultiTexCoord3fARB(AUnit, s, t, r); }, [&] { glTexCoord3f(s, t, r); });
  }
  static void TexCoord3fv(const Single* v)
  {
    U::Coord([&](GLenum AUnit) { glMultiTexCoord3fvARB(AUnit, v); }, [&] { glTexCoord3fv(v); });
  }
  static void TexCoord4f(Single s, Single t, Single r, Single q)
  {
    U::Coord([&](GLenum AUnit) { glMultiTexCoord4fARB(AUnit, s, t, r, q); }, [&] { glTexCoord4f(s, t, r, q); });
  }
  static void TexCoord4fv(const Single* v)
  {
    U::Coord([&](GLenum AUnit) { glMultiTexCoord4fvARB(AUnit, v); }, [&] { glTexCoord4fv(v); });
  }
  static void TexGenf(Cardinal c, Cardinal p, Single v) { U::Server([&] { glTexGenf(c, p, v); }); }
  static void TexGenfv(Cardinal c, Cardinal p, const Single* v) { U::Server([&] { glTexGenfv(c, p, v); }); }
  static void TexGeni(Cardinal c, Cardinal p, Integer v) { U::Server([&] { glTexGeni(c, p, v); }); }
  static void TexGeniv(Cardinal c, Cardinal p, const Integer* v) { U::Server([&] { glTexGeniv(c, p, v); }); }
  static void TexCoordPointer(Integer s, Cardinal t, Integer st, const void* p)
  {
    U::Client([&] { glTexCoordPointer(s, t, st, p); });
  }
  static void EnableClientState(Cardinal a) { U::Client([&] { glEnableClientState(a); }); }
  static void DisableClientState(Cardinal a) { U::Client([&] { glDisableClientState(a); }); }
  static void Enable(Cardinal c) { U::Server([&] { glEnable(c); }); }
  static void Disable(Cardinal c) { U::Server([&] { glDisable(c); }); }
};

// One implementation of the fifteen dispatch pointers.
struct TMultitextureDispatch
{
  // Taking the types from the pointers makes a changed signature fail to compile here instead of
  // drifting apart.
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

// The initialisers must follow the field order of TMultitextureDispatch. Several fields share a
// type, for example Enable and Disable, so a swapped pair would compile and call the wrong
// routine.
template<class U>
constexpr TMultitextureDispatch MultitextureDispatchOf = {
  TMultitextureCalls<U>::TexCoord2f, TMultitextureCalls<U>::TexCoord2fv, TMultitextureCalls<U>::TexCoord3f,
  TMultitextureCalls<U>::TexCoord3fv, TMultitextureCalls<U>::TexCoord4f, TMultitextureCalls<U>::TexCoord4fv,
  TMultitextureCalls<U>::TexGenf, TMultitextureCalls<U>::TexGenfv, TMultitextureCalls<U>::TexGeni,
  TMultitextureCalls<U>::TexGeniv, TMultitextureCalls<U>::TexCoordPointer,
  TMultitextureCalls<U>::EnableClientState, TMultitextureCalls<U>::DisableClientState,
  TMultitextureCalls<U>::Enable, TMultitextureCalls<U>::Disable};

constexpr const TMultitextureDispatch& MultitextureNull = MultitextureDispatchOf<TMultitextureNullUnits>;
constexpr const TMultitextureDispatch& MultitextureMain = MultitextureDispatchOf<TMultitextureMainUnits>;
constexpr const TMultitextureDispatch& MultitextureSecond = MultitextureDispatchOf<TMultitextureSecondUnits>;
constexpr const TMultitextureDispatch& MultitextureDual = MultitextureDispatchOf<TMultitextureDualUnits>;
constexpr const TMultitextureDispatch& MultitextureArbitrary = MultitextureDispatchOf<TMultitextureArbitraryUnits>;

// Each pointer needs its line here; one left out would keep serving the previous mode.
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
  // Only the mode is kept, not the table: MapTexCoordEndUpdate finds the table again by calling
  // the matching MapTexCoordTo function.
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
  // UpdateCount is 0 at this point, so the request takes effect at once and moves the mode from
  // mtcmUndefined to mtcmNull.
  TMultitextureUnitStart() { MapTexCoordToNull(); }
} MultitextureUnitStart;

}  // namespace

void MapTexCoordBeginUpdate()
{
  // Only the outermost begin copies the mode, so a nested one does not discard a request already
  // made, and an update without requests ends with nothing to switch.
  if (UpdateCount == 0)
    PendingMode = CurrentMode;
  ++UpdateCount;
}

void MapTexCoordEndUpdate()
{
  // An end without a begin is ignored, which keeps the count from going negative.
  if (UpdateCount <= 0)
    return;
  // The count reaches 0 before the switch below, so those calls act at once instead of being noted
  // again. After begin, begin, MapTexCoordToDual, the first end goes from 2 to 1 and returns; the
  // second reaches 0 and switches.
  if (--UpdateCount > 0 || PendingMode == CurrentMode)
    return;
  // Going through the public functions checks the second unit again: a pending dual mode becomes
  // main if the unit has been forbidden in the meantime.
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

// The flag is read when a mode is requested; a mode already in force keeps using the second unit
// until the next request.
void ForbidSecondTextureUnit() { SecondUnitForbidden = true; }
void AllowSecondTextureUnit() { SecondUnitForbidden = false; }
bool SecondTextureUnitAllowed() { return !SecondUnitForbidden; }

void MapTexCoordToNull() { RequestMode(mtcmNull, MultitextureNull); }
void MapTexCoordToMain() { RequestMode(mtcmMain, MultitextureMain); }

void MapTexCoordToSecond()
{
  // With its only unit forbidden this mode has nowhere to send, so it falls back to null, whereas
  // dual falls back to main.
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
  // The new list is completed before the old one is replaced, so AUnits may be a view of
  // ArbitraryUnits itself, as MapTexCoordUnits returns.
  std::vector<Cardinal> Kept;
  for (Cardinal U : AUnits)
    if (!(SecondUnitForbidden && U == GL_TEXTURE1))
      Kept.push_back(U);
  // The list is replaced at once even during an update; only the change of mode waits.
  ArbitraryUnits = std::move(Kept);
  RequestMode(mtcmArbitrary, MultitextureArbitrary);
}

void MapTexCoordToArbitraryMask(Cardinal AMask)
{
  std::vector<Cardinal> Units;
  // Bits 0 to 7 are read and higher ones ignored: a mask of 5 gives GL_TEXTURE0 and GL_TEXTURE2.
  for (Cardinal K = 0; K < 8; ++K)
    if (AMask & (1u << K))
      Units.push_back(GL_TEXTURE0 + K);
  MapTexCoordToArbitrary(Units);
}

// The result is the arbitrary mode even where a simpler one would fit: adding 2 in main mode gives
// 1 | 2 = 3, units 0 and 1 as a list, not mtcmDual.
void MapTexCoordToArbitraryAdd(Cardinal AMask) { MapTexCoordToArbitraryMask(AMask | GetMapTexCoordMask()); }

Cardinal GetMapTexCoordMask()
{
  // During an update the pending mode counts, so several adds in a row build on one another.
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

// During an update this is still the mode in force, not the pending one.
TMapTexCoordMode MapTexCoordMode() { return CurrentMode; }

// The span views the live list, so the next MapTexCoordToArbitrary call invalidates it. The list
// also outlasts a change to another mode.
std::span<const Cardinal> MapTexCoordUnits() { return ArbitraryUnits; }
