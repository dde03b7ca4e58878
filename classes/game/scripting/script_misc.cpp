// script_misc.cpp - the Misc unit's host functions: files, the debug log, text, numbers, random
// numbers, vectors, handle tests, then (script_storage.cpp) the script storage; the constant pi and
// the 34 register variables follow the functions.
//
// A Float argument is a single; arithmetic runs in long double and every Float result is rounded
// to a single. In the game the log functions do nothing (Sleep still sleeps).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/project/project.h"
#include "game/script_host/binding_table.h"
#include "game/script_host/registers.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/random.h"

namespace {

using TMscReal = long double;

// Kept in long double, so a derived value is rounded to a single just once, when a function
// returns it.
constexpr TMscReal cMscPi = std::numbers::pi_v<long double>;
// One degree in radians: MscRotate multiplies by it to get radians, MscAngle divides by it to get
// degrees.
constexpr TMscReal cMscDegree = cMscPi / 180;

// The gate of the log functions below. It is asked on each call, and outside the editor a log call
// returns without touching the debug log.
bool MscLogs() { return ProgramKind() == pkEditor; }

// ---- handle tests

bool ScrIsGameObjectByHandle(Integer AHandle) { return GetDMScript()->CastGameObject(AHandle) != nullptr; }
bool ScrIsGroupByHandle(Integer AHandle) { return GetDMScript()->GroupFromHandle(AHandle) != nullptr; }
bool ScrIsPlayerByHandle(Integer AHandle) { return GetDMScript()->CastPlayer(AHandle) != nullptr; }
String ScrGetObjectClassNameByHandle(Integer AHandle) { return XHandleClassName(AHandle); }

// ---- file names: folders end at "\" or ":"

bool MscIsFolderEnd(char C) { return C == '\\' || C == ':'; }

// The index just past the last "\" or ":", or 0 when there is neither, so the whole text is then
// the name. "C:\maps\a.txt" has its last separator at 7 and gives 8. A "/" does not count as a
// folder end here.
size_t MscNameStart(const String& AFile)
{
  const size_t P = AFile.find_last_of("\\:");
  return P == String::npos ? 0 : P + 1;
}

// The name without folder and without its last extension: "C:\maps\a.tar.gz" gives "a.tar", and a
// name such as ".cfg" gives an empty text.
String ScrExtractFileName(const String& AFile)
{
  const String Name = AFile.substr(MscNameStart(AFile));
  for (size_t I = Name.size(); I-- > 0;) {
    // A "/" can still be in Name, because MscNameStart does not cut there. Stopping at it keeps a
    // dot of a folder from being taken for the extension: "dir.v1/readme" comes back whole.
    if (Name[I] == '/' || MscIsFolderEnd(Name[I]))
      break;
    if (Name[I] == '.')
      return Name.substr(0, I);
  }
  return Name;
}

// The extension with its dot. A dot before the name's start belongs to a folder and does not
// count: in "a.b\c" the dot is at 1 and the name starts at 4, so the result is empty.
String ScrExtractFileExt(const String& AFile)
{
  const size_t Dot = AFile.rfind('.');
  return Dot != String::npos && Dot >= MscNameStart(AFile) ? AFile.substr(Dot) : String();
}

// Keeps the trailing separator, "C:\maps\a.txt" giving "C:\maps\", and is empty when the name has
// no folder.
String ScrExtractFilePath(const String& AFile) { return AFile.substr(0, MscNameStart(AFile)); }

bool ScrIsFileExists(const String& AFile) { return FileStreamExists(AFile); }

// ---- pause and the debug log

void ScrSleep(Integer AMilliseconds) { XScriptSleep(AMilliseconds); }
// Accepts the message and drops it, in the editor too.
void ScrTrace(const String&) {}

void ScrLog(const String& AMessage)
{
  if (MscLogs())
    DebugScriptLog(AMessage);
}

void ScrLogEx(const String& AMessage)
{
  if (MscLogs())
    SetDebugWindowCaption(AMessage);
}

void ScrErrorLog(const String& AMessage)
{
  if (MscLogs())
    DebugScriptErrorLog(AMessage);
}

void ScrTimeLog(const String& AMessage)
{
  if (MscLogs())
    DebugScriptTimeLog(AMessage);
}

void ScrLogOpen(const String& AMessage)
{
  if (MscLogs())
    DebugLogOpen("----- " + AMessage + " -----");
}

void ScrLogClose()
{
  if (MscLogs())
    DebugLogClose();
}

void ScrTimeLogReset()
{
  if (MscLogs())
    DebugTimeLogReset();
}

// The Safe... twins pause IntSafeSleepTime after the line, in the editor only.
template <void (*ALog)(const String&)>
void ScrSafe(const String& AMessage)
{
  // Leaving before the pause matters: otherwise each Safe... call in the game would sleep although
  // it logs nothing.
  if (!MscLogs())
    return;
  ALog(AMessage);
  XScriptSleep(XIntSafeSleepTime());
}

void ScrSafeLog(const String& AMessage) { ScrSafe<ScrLog>(AMessage); }
void ScrSafeLogEx(const String& AMessage) { ScrSafe<ScrLogEx>(AMessage); }
void ScrSafeErrorLog(const String& AMessage) { ScrSafe<ScrErrorLog>(AMessage); }
void ScrSafeTimeLog(const String& AMessage) { ScrSafe<ScrTimeLog>(AMessage); }
void ScrSafeLogOpen(const String& AMessage) { ScrSafe<ScrLogOpen>(AMessage); }
// Gives ScrLogClose the one-String signature that the ScrSafe template demands; the text is
// ignored.
void MscLogClose(const String&) { ScrLogClose(); }
void ScrSafeLogClose() { ScrSafe<MscLogClose>(String()); }

// ---- text: ASCII letters fold, nothing else

char MscUpper(char C) { return C >= 'a' && C <= 'z' ? char(C - 32) : C; }
char MscLower(char C) { return C >= 'A' && C <= 'Z' ? char(C + 32) : C; }

// The 0-based position of the first occurrence of ASub at AFrom or later, letters folded.
size_t MscFindText(const String& ASub, const String& ASource, size_t AFrom)
{
  // An empty ASub must count as not found: std::search would report a hit at AFrom itself, and the
  // loop in ScrStrReplace would then never advance. The second test keeps the start iterator
  // inside the text; AFrom equal to the size is allowed and finds nothing.
  if (ASub.empty() || AFrom > ASource.size())
    return String::npos;
  const auto It = std::search(ASource.begin() + ptrdiff_t(AFrom), ASource.end(), ASub.begin(), ASub.end(),
                              [](char A, char B) { return MscUpper(A) == MscUpper(B); });
  return It == ASource.end() ? String::npos : size_t(It - ASource.begin());
}

bool ScrSameText(const String& A, const String& B)
{
  // The sizes are compared first because this form of std::equal reads as many characters of B as
  // A has.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return MscUpper(X) == MscUpper(Y); });
}

// Script positions count from 1 and 0 means not found, hence the shift by one on the way in and
// out: "ab" in "xxAB" is found at 2 and answered as 3.
Integer ScrStrPosEx(const String& ASub, const String& ASource, Integer AFrom)
{
  // A start of 0 or less would become a huge size_t after the subtraction and the cast.
  if (AFrom < 1)
    return 0;
  const size_t P = MscFindText(ASub, ASource, size_t(AFrom - 1));
  return P == String::npos ? 0 : Integer(P + 1);
}

// Takes the sought text first, whereas ScrStrExists takes the source first; swapping them compiles
// silently.
Integer ScrStrPos(const String& ASub, const String& ASource) { return ScrStrPosEx(ASub, ASource, 1); }
bool ScrStrExists(const String& ASource, const String& ASub) { return ScrStrPos(ASub, ASource) > 0; }

String ScrSubStr(const String& ASource, Integer AIndex, Integer ACount)
{
  // AIndex counts from 1 and anything lower is read as 1, without shortening ACount. ("abcdef", 3,
  // 2) starts at 2 and gives "cd". Raising the index before subtracting also keeps the lowest
  // Integer from overflowing.
  const size_t From = size_t(std::max<Integer>(AIndex, 1) - 1);
  if (ACount <= 0 || From >= ASource.size())
    return String();
  // A count that reaches past the end is cut by substr to what is left.
  return ASource.substr(From, size_t(ACount));
}

// Replaces each match, letters folded. The search runs over AIn and never over Out, so inserted
// text is not matched again: "a" to "aa" in "Aba" gives "aabaa". An empty AWhat returns the text
// unchanged.
String ScrStrReplace(const String& AIn, const String& AWhat, const String& ATo)
{
  String Out;
  size_t From = 0;
  for (size_t P; (P = MscFindText(AWhat, AIn, From)) != String::npos; From = P + AWhat.size())
    Out.append(AIn, From, P - From).append(ATo);
  // The rest after the last match; From is at most the size of AIn, so a match at the very end
  // appends nothing.
  return Out.append(AIn, From, String::npos);
}

Integer ScrStrLength(const String& AStr) { return Integer(AStr.size()); }

String ScrStrToUpperCase(const String& AStr)
{
  String S = AStr;
  std::transform(S.begin(), S.end(), S.begin(), MscUpper);
  return S;
}

String ScrStrToLowerCase(const String& AStr)
{
  String S = AStr;
  std::transform(S.begin(), S.end(), S.begin(), MscLower);
  return S;
}

String ScrStrTrim(const String& AStr)
{
  // The cast to Byte matters where char is signed: bytes from 128 up would be negative and be
  // trimmed as blanks.
  const auto Blank = [](char C) { return Byte(C) <= 32; };
  const auto B = std::find_if_not(AStr.begin(), AStr.end(), Blank);
  // The backward search stops at B, so a text of blanks alone gives E equal to B and an empty
  // result instead of a reversed range.
  const auto E = std::find_if_not(AStr.rbegin(), std::make_reverse_iterator(B), Blank).base();
  return String(B, E);
}

String ScrIntToStr(Integer AValue) { return IntToStr(AValue); }
String ScrBoolToStr(bool AValue) { return AValue ? "True" : "False"; }
String ScrFloatToStr(Single AValue) { return FloatToTextDot(Extended(AValue)); }
Integer ScrStrToInt(const String& AValue) { return StrToIntDef(AValue, 0); }

bool ScrStrToBool(const String& AValue)
{
  bool B = false;
  // Both parts are needed: text that is no boolean gives false, like text that says false.
  return TryStrToBool(AValue, B) && B;
}

Single ScrStrToFloat(const String& AValue) { return Single(TextToFloatDef(AValue, 0)); }

// ---- numbers

// A whole number of a real, 0 when it is not finite; out of range saturates.
Integer MscWhole(TMscReal AValue)
{
  // Clamping leaves a NaN as it is, and converting that to an Integer is undefined.
  if (!std::isfinite(AValue))
    return 0;
  return Integer(std::clamp<TMscReal>(AValue, -2147483648.0L, 2147483647.0L));
}

Integer ScrRound(Single AValue) { return MscWhole(std::nearbyint(TMscReal(AValue))); }
Integer ScrTrunc(Single AValue) { return MscWhole(std::trunc(TMscReal(AValue))); }
Integer ScrFloor(Single AValue) { return MscWhole(std::floor(TMscReal(AValue))); }
Single ScrAbs(Single AValue) { return std::fabs(AValue); }
Integer ScrMax(Integer A, Integer B) { return std::max(A, B); }
Integer ScrMin(Integer A, Integer B) { return std::min(A, B); }
// Adds as unsigned so that an overflow wraps instead of being undefined: 2147483647 plus 1 becomes
// -2147483648. ScrDec wraps the same way.
void ScrInc(TDSVar<Integer> A, Integer B) { A.Set(Integer(uint32_t(A.Get()) + uint32_t(B))); }
void ScrDec(TDSVar<Integer> A, Integer B) { A.Set(Integer(uint32_t(A.Get()) - uint32_t(B))); }
// T is not limited to 0..1; a T of 2 runs past B by the full distance.
Single ScrLerp(Single A, Single B, Single T) { return Single(TMscReal(A) + (TMscReal(B) - A) * T); }
Single ScrSqrt(Single A) { return Single(std::sqrt(TMscReal(A))); }
Single ScrSqr(Single A) { return Single(TMscReal(A) * A); }
Single ScrSin(Single A) { return Single(std::sin(TMscReal(A))); }
Single ScrCos(Single A) { return Single(std::cos(TMscReal(A))); }
Single ScrTan(Single A) { return Single(std::tan(TMscReal(A))); }
// An argument outside -1..1 makes the root NaN, and the result with it; ScrArcCos behaves the
// same.
Single ScrArcSin(Single A) { return Single(std::atan2(TMscReal(A), std::sqrt(1 - TMscReal(A) * A))); }
Single ScrArcCos(Single A) { return Single(std::atan2(std::sqrt(1 - TMscReal(A) * A), TMscReal(A))); }
Single ScrArcTan(Single A) { return Single(std::atan(TMscReal(A))); }
// AMin is tested first, so it wins for low values even when AMin is above AMax. A NaN fails both
// tests and is returned as it is.
Single ScrClamp(Single AValue, Single AMin, Single AMax) { return AValue < AMin ? AMin : AValue > AMax ? AMax : AValue; }
Single ScrPow(Single ABase, Single AExponent) { return Single(std::pow(TMscReal(ABase), TMscReal(AExponent))); }
Single ScrLn(Single A) { return Single(std::log(TMscReal(A))); }
Single ScrExp(Single A) { return Single(std::exp(TMscReal(A))); }

// ---- random numbers

// A fraction of 2^32 as a single below 1: rounding to a single would turn the top values into 1.
Single MscFraction(TMscReal AValue) { return std::min(Single(AValue), std::nextafter(1.0f, 0.0f)); }

// The script generator's seed: program-wide, never reset.
Int64 MscRandomKey = 11217489;

// Draws from the runtime's generator, so ScrSetRandomKey has no influence on it.
Single ScrRandom() { return MscFraction(RandomFloat()); }

Single ScrRandomExt()
{
  // The key stays within 0 and 2^32 - 1, so the product stays below 2^48 and cannot overflow an
  // Int64. From key 0 the next key is 1013904223 and the answer about 0.23607.
  MscRandomKey = (MscRandomKey * 64525 + 1013904223) % 4294967296LL;
  return MscFraction(TMscReal(MscRandomKey) / 4294967296.0L);
}

Integer ScrGetRandomKey() { return Integer(uint32_t(MscRandomKey)); }
// Going through uint32_t undoes the sign that ScrGetRandomKey shows for keys above 2147483647, so
// a key read and set back continues the same sequence. -1 becomes 4294967295; kept negative, it
// could yield negative fractions.
void ScrSetRandomKey(Integer AKey) { MscRandomKey = Int64(uint32_t(AKey)); }

// ---- vectors

struct TMscVec
{
  TMscReal X, Y, Z;
  TMscVec operator-(const TMscVec& B) const { return {X - B.X, Y - B.Y, Z - B.Z}; }
  TMscVec operator+(const TMscVec& B) const { return {X + B.X, Y + B.Y, Z + B.Z}; }
  TMscVec operator*(TMscReal S) const { return {X * S, Y * S, Z * S}; }
};

TMscReal MscDot(const TMscVec& A, const TMscVec& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
// The order of the operands sets the sign, which ScrGetAngleToPosition relies on.
TMscVec MscCross(const TMscVec& A, const TMscVec& B) { return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X}; }
TMscReal MscLength(const TMscVec& A) { return std::sqrt(MscDot(A, A)); }

void MscSet(TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ, const TMscVec& AV)
{
  AX.Set(Single(AV.X));
  AY.Set(Single(AV.Y));
  AZ.Set(Single(AV.Z));
}

// The angle between two directions in degrees, 0 to 180; 0 when either has no length.
TMscReal MscAngle(const TMscVec& A, const TMscVec& B)
{
  const TMscReal Lengths = MscLength(A) * MscLength(B);
  // Written as a negation so that a NaN length is caught as well as a zero one.
  if (!(Lengths > 0))
    return 0;
  // Rounding can push the quotient of parallel vectors just past 1, where acos gives NaN; the
  // clamp prevents that.
  return std::acos(std::clamp<TMscReal>(MscDot(A, B) / Lengths, -1, 1)) / cMscDegree;
}

Single ScrVectorAngle(Single X1, Single Y1, Single Z1, Single X2, Single Y2, Single Z2)
{
  return Single(MscAngle({X1, Y1, Z1}, {X2, Y2, Z2}));
}

Single ScrVectorDot(Single X1, Single Y1, Single Z1, Single X2, Single Y2, Single Z2)
{
  return Single(MscDot({X1, Y1, Z1}, {X2, Y2, Z2}));
}


Single ScrVectorDistance(Single X1, Single Y1, Single Z1, Single X2, Single Y2, Single Z2)
{
  return Single(MscLength(TMscVec{X1, Y1, Z1} - TMscVec{X2, Y2, Z2}));
}

Single ScrVectorLength(Single X, Single Y, Single Z) { return Single(MscLength({X, Y, Z})); }

// Rotates (A, B) in place: A' = cos * A + sin * B, B' = cos * B - sin * A.
void MscRotate(TDSVar<Single>& A, TDSVar<Single>& B, Single AAngle)
{
  const TMscReal S = std::sin(AAngle * cMscDegree), C = std::cos(AAngle * cMscDegree);
  // Both values are read before either is written, since the second formula needs the unrotated A.
  // (1, 0) turned by 90 degrees gives (0, -1).
  const TMscReal VA = A.Get(), VB = B.Get();
  A.Set(Single(C * VA + S * VB));
  B.Set(Single(C * VB - S * VA));
}

// The unnamed parameter is the coordinate along the axis, which a rotation leaves alone. Each of
// the three passes its other two coordinates in alphabetical order, and that order fixes the
// direction of the turn.
void ScrVectorRotateX(TDSVar<Single>, TDSVar<Single> Y, TDSVar<Single> Z, Single AAngle) { MscRotate(Y, Z, AAngle); }
void ScrVectorRotateY(TDSVar<Single> X, TDSVar<Single>, TDSVar<Single> Z, Single AAngle) { MscRotate(X, Z, AAngle); }
void ScrVectorRotateZ(TDSVar<Single> X, TDSVar<Single> Y, TDSVar<Single>, Single AAngle) { MscRotate(X, Y, AAngle); }

void ScrVectorNormalize(TDSVar<Single> X, TDSVar<Single> Y, TDSVar<Single> Z)
{
  const TMscVec V{X.Get(), Y.Get(), Z.Get()};
  const TMscReal Squared = MscDot(V, V);
  // The limit is on the squared length, so vectors of length 0.001 or less, the zero vector among
  // them, stay unchanged and are not normalized.
  if (Squared > 0.000001L)
    MscSet(X, Y, Z, V * (1 / std::sqrt(Squared)));
}

void ScrVectorReflect(TDSVar<Single> VX, TDSVar<Single> VY, TDSVar<Single> VZ, Single NX, Single NY, Single NZ)
{
  const TMscVec V{VX.Get(), VY.Get(), VZ.Get()}, N{NX, NY, NZ};
  // The normal must have length 1, as it is not normalized here. (1, -1, 0) against (0, 1, 0) has
  // a dot product of -1 and becomes (1, 1, 0).
  MscSet(VX, VY, VZ, V - N * (2 * MscDot(V, N)));
}

// ---- plane geometry

struct TMscPoint
{
  TMscReal X, Y;
  TMscPoint operator-(const TMscPoint& B) const { return {X - B.X, Y - B.Y}; }
};

// Positive when V lies on the side of U reached by turning from +X towards +Y, negative on the
// other side, 0 when they are parallel.
TMscReal MscCross2(const TMscPoint& U, const TMscPoint& V) { return U.X * V.Y - U.Y * V.X; }

bool ScrPointInSector(Single CX, Single CY, Single SX1, Single SY1, Single SX2, Single SY2, Single PX, Single PY)
{
  const TMscPoint C{CX, CY}, P = TMscPoint{PX, PY} - C;
  // P must be past the first edge and before the second, so the order of the edges matters. With
  // centre (0, 0) and edges (1, 0) and (0, 1), the point (1, 1) gives 1 and -1 and is inside.
  // Points on an edge are outside, and the distance from the centre is not tested.
  return MscCross2(TMscPoint{SX1, SY1} - C, P) > 0 && MscCross2(TMscPoint{SX2, SY2} - C, P) < 0;
}

void ScrPointLineClosestPoint(Single PX, Single PY, Single PZ, Single LPX, Single LPY, Single LPZ, Single LDX, Single LDY,
                              Single LDZ, TDSVar<Single> X, TDSVar<Single> Y, TDSVar<Single> Z)
{
  const TMscVec P{PX, PY, PZ}, LP{LPX, LPY, LPZ}, LD{LDX, LDY, LDZ};
  // Dividing by the squared length lets the direction have any length. For the point (3, 4, 0) and
  // a line from the origin along (2, 0, 0) the factor is 6 / 4 = 1.5, giving (3, 0, 0). The factor
  // is not limited, so the line is endless both ways.
  const TMscReal Squared = MscDot(LD, LD);
  // Without a direction the line is its point.
  MscSet(X, Y, Z, Squared > 0 ? LP + LD * (MscDot(P - LP, LD) / Squared) : LP);
}

Single ScrGetAngleToPosition(Single X, Single Y, Single Z, Single TX, Single TY, Single TZ, Single NX, Single NY, Single NZ)
{
  const TMscVec Null{NX, NY, NZ}, Towards = TMscVec{TX, TY, TZ} - TMscVec{X, Y, Z};
  const TMscReal A = MscAngle(Null, Towards);
  // MscAngle only reaches 180, so the sign of the cross product's Y picks the side. From (0, 0,
  // 1), a target towards +X gives 90 and one towards -X gives 270. A target at the position itself
  // gives 0.
  return Single(MscCross(Null, Towards).Y < 0 ? 360 - A : A);
}

Integer ScrGetCirclesCountAroundCircle(Single AInside, Single AOutside)
{
  // S is the sine of half the angle that one outer circle takes up around the inner one, and the
  // next line turns it into the cosine of the whole angle.
  const Single S = Single(TMscReal(AOutside) / (TMscReal(AInside) + AOutside));
  const Single C = Single(1 - 2 * TMscReal(S) * S);
  const Single Angle = Single(std::acos(TMscReal(C)));
  // The quotient is rounded to a single before the floor on purpose: for two radii of 1 it is
  // slightly under 6 in long double, which would floor to 5, while the single is 6. An outer
  // radius of 0 makes the angle 0 and the quotient infinite, which MscWhole turns into 0.
  return MscWhole(std::floor(TMscReal(Single(2 * cMscPi / Angle))));
}

// Where the lines through A along DA and through B along DB meet; false when their unit directions
// are parallel or nearly so.
bool MscMeet(const TMscPoint& A, TMscPoint DA, const TMscPoint& B, TMscPoint DB, TMscPoint& AAt)
{
  const TMscReal LA = std::hypot(DA.X, DA.Y), LB = std::hypot(DB.X, DB.Y);
  if (!(LA > 0 && LB > 0))
    return false;
  // With unit directions the cross product is the sine of the angle between the lines, so the
  // limit below does not depend on how long the given directions were.
  DA = {DA.X / LA, DA.Y / LA};
  DB = {DB.X / LB, DB.Y / LB};
  const TMscReal Cross = MscCross2(DA, DB);
  if (std::fabs(Cross) <= 0.00001L)
    return false;
  // Crossing with DB removes the unknown distance along the second line and leaves the distance T
  // along the first. A (0, 0) along (1, 0) and B (2, -1) along (0, 1) give T = 2 and the point (2,
  // 0).
  const TMscReal T = MscCross2(B - A, DB) / Cross;
  AAt = {A.X + DA.X * T, A.Y + DA.Y * T};
  return true;
}

// The perpendicular of a direction.
TMscPoint MscNormal(const TMscPoint& D) { return {-D.Y, D.X}; }

// Writes zeros when nothing was found, so the script's variables never keep an earlier answer.
bool MscAnswerPoint(bool AFound, const TMscPoint& AAt, TDSVar<Single>& XC, TDSVar<Single>& YC)
{
  XC.Set(AFound ? Single(AAt.X) : 0);
  YC.Set(AFound ? Single(AAt.Y) : 0);
  return AFound;
}

bool ScrGetTriangleCircleCenter(Single X1, Single Y1, Single X2, Single Y2, Single X3, Single Y3, TDSVar<Single> XC,
                                TDSVar<Single> YC)
{
  const TMscPoint P1{X1, Y1}, P2{X2, Y2}, P3{X3, Y3};
  // The midpoints of two sides; the perpendiculars through them meet at equal distance from all
  // three corners. (0, 0), (4, 0), (0, 2) give the centre (2, 1), and corners on one line give
  // false.
  const TMscPoint M12{(P1.X + P2.X) / 2, (P1.Y + P2.Y) / 2}, M13{(P1.X + P3.X) / 2, (P1.Y + P3.Y) / 2};
  TMscPoint At{0, 0};
  return MscAnswerPoint(MscMeet(M12, MscNormal(P2 - P1), M13, MscNormal(P3 - P1), At), At, XC, YC);
}

bool ScrGetTriangleCircleCenterTouchSides(Single X1, Single Y1, Single X2, Single Y2, Single X3, Single Y3,
                                          TDSVar<Single> XC, TDSVar<Single> YC)
{
  const TMscPoint P1{X1, Y1}, P2{X2, Y2}, P3{X3, Y3};
  TMscPoint At{0, 0};
  // Crosses the perpendicular to side P1-P2 at P1 with the perpendicular to side P3-P2 at P3. A
  // circle around that point touches both sides at P1 and P3 only if these are equally far from
  // P2: (0, 2), (0, 0), (2, 0) give (2, 2) with radius 2.
  return MscAnswerPoint(MscMeet(P1, MscNormal(P1 - P2), P3, MscNormal(P3 - P2), At), At, XC, YC);
}

bool ScrIsPointInHex(Single PX, Single PY, Single X0, Single Y0, Single X1, Single Y1, Single X2, Single Y2, Single X3,
                     Single Y3, Single X4, Single Y4, Single X5, Single Y5)
{
  const TMscPoint C[6] = {{X0, Y0}, {X1, Y1}, {X2, Y2}, {X3, Y3}, {X4, Y4}, {X5, Y5}};
  bool Inside = false;
  for (int I = 0, J = 5; I < 6; J = I++) {
    const TMscPoint &A = C[I], &B = C[J];
    // Counts the edges crossed by a ray from the point towards +X; an odd count is inside. Each Y
    // range includes its lower end only, so a corner shared by two edges is not counted twice, and
    // a level edge fails both ranges before the division by its zero height.
    if (((A.Y <= PY && PY < B.Y) || (B.Y <= PY && PY < A.Y)) && PX < A.X + (B.X - A.X) * (PY - A.Y) / (B.Y - A.Y))
      Inside = !Inside;
  }
  return Inside;
}

Single ScrGetTriangleArea(Single X0, Single Y0, Single X1, Single Y1, Single X2, Single Y2)
{
  const TMscPoint P0{X0, Y0};
  // The cross product is twice the signed area; fabs drops the sign, so the corners may run either
  // way round. (0, 0), (4, 0), (0, 3) give 12 / 2 = 6.
  return Single(std::fabs(MscCross2(TMscPoint{X1, Y1} - P0, TMscPoint{X2, Y2} - P0)) / 2);
}

// ---- versions and delimited text

TXProject* MscProject() { return GetDMScript()->Project(); }

String ScrGetBuildVersion() { return MscProject() ? MscProject()->ProjectBuildVersion() : String(); }
String ScrGetMapVersion() { return MscProject() ? MscProject()->FileGameMapVersion() : String(); }
Integer ScrGetCoreVersion() { return 1; }
Integer ScrGetMapCoreVersion() { return MscProject() ? MscProject()->MapCoreVersion() : 0; }
bool ScrIsDelimiterCharExists(const String& AValue, AnsiChar ADelimiter) { return TextHasDelimiter(AValue, ADelimiter); }

Integer ScrGetDelimiterStringCount(const String& AValue, AnsiChar ADelimiter, AnsiChar AQuote)
{
  return CountDelimitedFields(AValue, ADelimiter, AQuote);
}

String ScrGetDelimiterStringByIndex(const String& AValue, AnsiChar ADelimiter, AnsiChar AQuote, Integer AIndex)
{
  return GetDelimitedField(AValue, ADelimiter, AQuote, AIndex);
}

} // namespace

// Stands outside the unnamed namespace, so other source files can link to it. The inputs are
// copies, so a script may pass the same variables for input and result.
void ScrVectorCross(Single X1, Single Y1, Single Z1, Single X2, Single Y2, Single Z2, TDSVar<Single> RX, TDSVar<Single> RY,
                    TDSVar<Single> RZ)
{
  MscSet(RX, RY, RZ, MscCross({X1, Y1, Z1}, {X2, Y2, Z2}));
}

namespace {

const std::vector<TXBindingEntry> MiscFunctions{
#include "misc_table.inc"
};

} // namespace

// A view of the vector and not a copy. It must not be called while another file's globals are
// being initialized, as the vector may not be built yet.
std::span<const TXBindingEntry> MiscScriptFunctionTable() { return MiscFunctions; }

void RegisterMiscScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, MiscFunctions);
  // The constant is handed over as text, so its precision is that of the digits FloatToTextDot
  // writes.
  AHost.CreateConstant("pi=" + FloatToTextDot(cMscPi));
  XDeclareScriptRegisters(AHost);
}
