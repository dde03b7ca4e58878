// game_utils.cpp - the shared routines of the game layer.
#include "qvrbase/core/game_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/program.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/list.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// Turns file names, vectors, delimited fields, shader lines, throws, packed integers and circles
// into values for the game layer. The state kept between calls is the function in the static here:
// SetVendorDirectiveKindSource replaces it and VendorDirectiveKind calls it anew each time. The
// list and text forms of ApplyVendorDirectives copy their lines into a vector, pass through that
// kind and end in the overload that takes it as an argument. The outline of circles likewise has
// one vector routine, with a list form that copies in and out.
std::function<Integer()>& GameUtilsVendorSource()
{
  static std::function<Integer()> Source;
  return Source;
}

// NUL is not blank, and neither is a byte above 127, whether char is signed or not.
bool GameUtilsIsBlank(char C) { return C >= 1 && C <= 32; }

// Splits at CR, LF or CR LF as a string list's text does.
std::vector<String> GameUtilsSplitLines(const String& AText)
{
  // "a\r\n\nb" gives "a", "" and "b": a blank line in the middle is kept.
  std::vector<String> Lines;
  std::size_t Start = 0, I = 0;
  while (I < AText.size()) {
    const char C = AText[I];
    if (C == '\r' || C == '\n') {
      Lines.push_back(AText.substr(Start, I - Start));
      // The LF of a CR LF pair is stepped over here, otherwise it would end a second, empty line.
      if (C == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n')
        ++I;
      Start = I + 1;
    }
    ++I;
  }
  // A text that ends with a line break gets no extra empty line, and an empty text gives no lines.
  if (Start < AText.size())
    Lines.push_back(AText.substr(Start));
  return Lines;
}

}  // namespace

String FileExtNoDot(const String& AFileName)
{
  const String Ext = ExtractFileExt(AFileName);
  // The empty case is returned early because substr(1) on an empty string throws.
  return Ext.empty() ? Ext : Ext.substr(1);
}

String MakePathRelativeTo(const String& ABaseFile, const String& APath)
{
  // With the base folder "C:\Game\", "C:\Game\data\a.png" becomes "data\a.png" and then
  // ".\data\a.png". An empty path comes back as ".\".
  String Result = APath;
  const String Folder = ExtractFilePath(ABaseFile);
  if (!Folder.empty() && Result.compare(0, Folder.size(), Folder) == 0)
    Result.erase(0, Folder.size());
  const bool Relative = Result.compare(0, 2, ".\\") == 0;
  // A leading "\" is an engine name from the root, as a leading "/" is a native one.
  const bool Absolute = Result.find(":\\") != String::npos || (!Result.empty() && (Result[0] == '/' || Result[0] == '\\'));
  if (!Relative && !Absolute)
    Result = ".\\" + Result;
  return Result;
}

String MakePathRelativeToExe(const String& APath)
{
  return MakePathRelativeTo(ParamStr(0), APath);
}

String VectorToText(const TVector4f& AVector)
{
  return Format("(%.3f; %.3f; %.3f; %.3f)", AVector.X, AVector.Y, AVector.Z, AVector.W);
}

String AffineVectorToText(const TVector3f& AVector)
{
  return Format("(%.3f; %.3f; %.3f)", AVector.X, AVector.Y, AVector.Z);
}

bool TextHasDelimiter(const String& AText, AnsiChar ADelimiter)
{
  // Leading blanks are skipped so that a space or tab delimiter counts only after some text: " a"
  // holds no space delimiter, "a b" does.
  std::size_t I = 0;
  while (I < AText.size() && GameUtilsIsBlank(AText[I]))
    ++I;
  return AText.find(ADelimiter, I) != String::npos;
}

std::vector<String> SplitDelimitedFields(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote)
{
  // A NUL ends the text, as it ends the character pointer the class library walks.
  const std::size_t End = std::min(AText.size(), AText.find('\0'));
  TStringList Lines;
  // The delimiter and the quote must be set before the text, because the list splits the text when
  // it is assigned.
  Lines.SetDelimiter(ADelimiter);
  Lines.SetQuoteChar(AQuote);
  Lines.SetDelimitedText(AText.substr(0, End));
  std::vector<String> Fields;
  Fields.reserve(std::size_t(Lines.Count()));
  for (Integer I = 0; I < Lines.Count(); ++I)
    Fields.push_back(Lines[I]);
  return Fields;
}

Integer CountDelimitedFields(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote)
{
  return Integer(SplitDelimitedFields(AText, ADelimiter, AQuote).size());
}

String GetDelimitedField(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote, Integer AIndex)
{
  // The whole text is split again on each call, so a loop over many fields is cheaper with one
  // call of SplitDelimitedFields.
  const std::vector<String> Fields = SplitDelimitedFields(AText, ADelimiter, AQuote);
  // An index out of range and an empty field both give ""; CountDelimitedFields tells them apart.
  if (AIndex < 0 || std::size_t(AIndex) >= Fields.size())
    return String();
  return Fields[std::size_t(AIndex)];
}

void SetVendorDirectiveKindSource(std::function<Integer()> ASource)
{
  // An empty function is accepted and puts the kind back to 0.
  GameUtilsVendorSource() = std::move(ASource);
}

Integer VendorDirectiveKind()
{
  const std::function<Integer()>& Source = GameUtilsVendorSource();
  return Source ? Source() : 0;
}

// Lines are changed in place and their number and order stay the same, which the TStrings overload
// relies on. Blocks do not nest: the first "#vendor_endif" after an "#vendor_ifdef" closes it.
void ApplyVendorDirectives(std::vector<String>& ALines, Integer AVendorKind)
{
  // Indentation and letter case do not matter. A line already disabled starts with "//" and no
  // longer matches, so a second pass leaves finished blocks alone.
  const auto Directive = [&](std::size_t AIndex, const char* AWord) {
    return LowerCase(Trim(ALines[AIndex])).starts_with(AWord);
  };
  const auto Disable = [&](std::size_t AIndex) { ALines[AIndex] = "//" + ALines[AIndex]; };

  std::size_t From = 0;
  for (;;) {
    std::size_t IfLine = From;
    while (IfLine < ALines.size() && !Directive(IfLine, "#vendor_ifdef"))
      ++IfLine;
    // The search starts at the opening line, so a stray "#vendor_endif" before it is ignored. A
    // block that is never closed ends the routine with its lines untouched.
    std::size_t EndLine = IfLine;
    while (EndLine < ALines.size() && !Directive(EndLine, "#vendor_endif"))
      ++EndLine;
    if (EndLine >= ALines.size())
      return;
    std::size_t ElseLine = IfLine + 1;
    while (ElseLine < EndLine && !Directive(ElseLine, "#vendor_else"))
      ++ElseLine;
    const bool HasElse = ElseLine < EndLine;

    const String IfText = Trim(ALines[IfLine]);
    // A directive without a space gives an empty vendor, which matches no kind and so selects the
    // else branch.
    const std::size_t Space = IfText.find(' ');
    const String Vendor = Space == String::npos ? String() : Trim(IfText.substr(Space + 1));
    const bool Active = (SameText(Vendor, "NVidia") && AVendorKind == 2) || (SameText(Vendor, "ATI") && AVendorKind == 1);

    // For the lines "#vendor_ifdef NVidia", "a", "#vendor_else", "b", "#vendor_endif", kind 2
    // leaves "a" active, while kinds 0 and 1 leave "b".
    if (Active) {
      Disable(IfLine);
      if (HasElse)
        for (std::size_t I = ElseLine; I < EndLine; ++I)
          Disable(I);
      Disable(EndLine);
    } else {
      // Without an else the loop already reaches the closing line, so that line is disabled
      // separately only when there is an else; otherwise it would get "//" twice.
      const std::size_t Last = HasElse ? ElseLine : EndLine;
      for (std::size_t I = IfLine; I <= Last; ++I)
        Disable(I);
      if (HasElse)
        Disable(EndLine);
    }
    From = EndLine + 1;
  }
}

void ApplyVendorDirectives(std::vector<String>& ALines)
{
  ApplyVendorDirectives(ALines, VendorDirectiveKind());
}

void ApplyVendorDirectives(TStrings& ALines)
{
  std::vector<String> Lines;
  for (Integer I = 0; I < ALines.Count(); ++I)
    Lines.push_back(ALines[I]);
  ApplyVendorDirectives(Lines);
  // Only lines that differ are written back, so a list without vendor blocks is not modified.
  for (Integer I = 0; I < ALines.Count(); ++I)
    if (ALines[I] != Lines[std::size_t(I)])
      ALines.SetStrings(I, Lines[std::size_t(I)]);
}

void ApplyVendorDirectivesToText(String& AText)
{
  // Line ends are rewritten even when no directive is found: "a\nb" becomes "a\r\nb\r\n".
  std::vector<String> Lines = GameUtilsSplitLines(AText);
  ApplyVendorDirectives(Lines);
  AText.clear();
  for (const String& Line : Lines)
    AText += Line + "\r\n";
}

namespace {

constexpr double GameUtilsGravity = 9.8;

struct TGameUtilsThrowPlane { double D, H; };

// Reduces a throw to its vertical plane: D is the horizontal distance over X and Z, H the height
// of the target above the start along Y.
TGameUtilsThrowPlane GameUtilsThrowPlane(const TVector3f& AFrom, const TVector3f& ATo)
{
  const double DX = double(ATo.X) - AFrom.X, DZ = double(ATo.Z) - AFrom.Z;
  return {std::sqrt(DX * DX + DZ * DZ), double(ATo.Y) - AFrom.Y};
}

}  // namespace

Single ThrowAngleToTarget(const TVector3f& AFrom, const TVector3f& ATo, Single ASpeed)
{
  const auto [D, H] = GameUtilsThrowPlane(AFrom, ATo);
  // Handled first because F divides by D; a target straight below gets 90 as well.
  if (D == 0)
    return 90;
  const double V = ASpeed;
  // Putting the double angle into the path equation H = D tan(a) - g D^2 / (2 V^2 cos^2(a)) gives
  // E sin(2a) = F cos(2a) + K. For D 10, H 0 and V 14, E is 7, F 0 and K 3.5, so sin(2a) is 0.5
  // and the angle 15 degrees.
  const double E = V / 2, F = V * H / (2 * D), K = F + GameUtilsGravity * D / (2 * V);
  const double T = E * E * (E * E + F * F - K * K);
  // Written as a negation so that the NaN from a speed of 0 also counts as out of reach.
  if (!(T > 0))
    return 45;
  // The plus root has the larger cosine and so gives the flatter of the two possible throws. The
  // clamp keeps rounding from pushing acos out of its domain.
  const double C = std::clamp((std::sqrt(T) - F * K) / (E * E + F * F), -1.0, 1.0);
  double Angle = std::acos(C) / 2;
  // The cosine does not tell 2a from -2a. An angle that fails the equation must be the downward
  // one, as for a target well below the start.
  if (std::fabs(E * std::sin(2 * Angle) - (F * std::cos(2 * Angle) + K)) > 0.01)
    Angle = -Angle;
  return Single(Angle * 180 / std::numbers::pi);
}

Single ThrowSpeedToTarget(const TVector3f& AFrom, const TVector3f& ATo, Single AAngle)
{
  const auto [D, H] = GameUtilsThrowPlane(AFrom, ATo);
  const double A = double(AAngle) * std::numbers::pi / 180;
  const double CosA = std::cos(A);
  // The same path equation solved for V^2: D 10, H 0 and 45 degrees give 98, a speed of about 9.9.
  // Q is negative when the target lies above the line of the throw, and not positive when D is 0,
  // so both cases end in 50.
  const double Q = D * D * GameUtilsGravity / ((std::tan(A) * D - H) * 2 * CosA * CosA);
  // Why: a target on the line of the throw needs an infinite speed; it counts as out of reach.
  return std::isfinite(Q) && Q > 0 ? Single(std::sqrt(Q)) : 50;
}

Int64 MakeInt64(Integer ALow, Integer AHigh)
{
  // Going through unsigned 32-bit values keeps a negative low half from spreading its sign over
  // the high half: (-1, 0) gives 4294967295.
  return Int64((uint64_t(uint32_t(AHigh)) << 32) | uint32_t(ALow));
}

Integer MakeLongFromWords(Word ALow, Word AHigh)
{
  // 0x5678 and 0x1234 give 0x12345678; a high word from 0x8000 up makes the result negative.
  return Integer((uint32_t(AHigh) << 16) | ALow);
}

Word GetWordOfLong(Integer AValue, Integer AIndex)
{
  // Any index other than 0 selects the high half.
  return AIndex == 0 ? Word(uint32_t(AValue) & 0xFFFF) : Word(uint32_t(AValue) >> 16);
}

namespace {

// A crossing on the rim of the circle being walked: its angle there and the index of the other
// circle.
struct TGameUtilsArcPoint { double Angle; std::size_t Circle; };

double GameUtilsDistance(const TVector3f& A, const TVector3f& B)
{
  return std::hypot(double(A.X) - B.X, double(A.Y) - B.Y);
}

bool GameUtilsCirclesCross(const TVector3f& A, const TVector3f& B)
{
  const double D = GameUtilsDistance(A, B);
  // Both tests are strict, so circles that merely touch, lie one in the other or coincide do not
  // cross.
  return D < double(A.Z) + B.Z && D > std::fabs(double(A.Z) - B.Z);
}

double GameUtilsPolarAngle(double AX, double AY)
{
  double Angle = std::atan2(AY, AX);
  if (Angle < 0)
    Angle += 2 * std::numbers::pi;
  // A tiny negative angle plus a full turn can round to the full turn itself; it is folded to 0 to
  // keep the range half open.
  if (Angle >= 2 * std::numbers::pi)
    Angle = 0;
  return Angle;
}

}  // namespace

void CircleUnionOutline(std::vector<TVector3f>& ACircles, std::vector<TVector3f>& AArcs)
{
  AArcs.clear();
  // ARemove must have one flag for each current circle, hence the new assign before the second
  // pass. Each call renumbers the circles.
  const auto Keep = [&ACircles](const std::vector<bool>& ARemove) {
    std::vector<TVector3f> Kept;
    for (std::size_t I = 0; I < ACircles.size(); ++I)
      if (!ARemove[I])
        Kept.push_back(ACircles[I]);
    ACircles.swap(Kept);
  };

  // Contained circles go first; otherwise the next pass would take one for a lone circle and give
  // it an outline. With centres 1 apart, radius 1 lies inside radius 3 since 1 + 1 < 3. Identical
  // circles do not remove each other.
  std::vector<bool> Remove(ACircles.size(), false);
  for (std::size_t I = 0; I < ACircles.size(); ++I)
    for (std::size_t J = 0; J < ACircles.size() && !Remove[I]; ++J)
      if (I != J && GameUtilsDistance(ACircles[I], ACircles[J]) + ACircles[I].Z < ACircles[J].Z)
        Remove[I] = true;
  Keep(Remove);

  Remove.assign(ACircles.size(), false);
  for (std::size_t I = 0; I < ACircles.size(); ++I) {
    bool Crosses = false;
    for (std::size_t J = 0; J < ACircles.size() && !Crosses; ++J)
      Crosses = I != J && GameUtilsCirclesCross(ACircles[I], ACircles[J]);
    if (!Crosses) {
      AArcs.push_back(ACircles[I]);
      AArcs.push_back({0, Single(2 * std::numbers::pi), 0});
      Remove[I] = true;
    }
  }
  Keep(Remove);

  for (std::size_t I = 0; I < ACircles.size(); ++I) {
    const TVector3f& C = ACircles[I];
    std::vector<TGameUtilsArcPoint> Points;
    for (std::size_t J = 0; J < ACircles.size(); ++J) {
      if (J == I || !GameUtilsCirclesCross(C, ACircles[J]))
        continue;
      const TVector3f& O = ACircles[J];
      const double DX = double(O.X) - C.X, DY = double(O.Y) - C.Y;
      const double D = std::hypot(DX, DY);
      // A is the distance from this centre to the chord through both crossings and H half of that
      // chord. Two circles of radius 5 with centres 6 apart along X give A 3 and H 4, so they
      // cross at (3, -4) and (3, 4).
      const double A = (D * D + double(C.Z) * C.Z - double(O.Z) * O.Z) / (2 * D);
      const double H = std::sqrt(std::max(0.0, double(C.Z) * C.Z - A * A));
      const double MX = C.X + A * DX / D, MY = C.Y + A * DY / D;
      const double Crossings[2][2] = {{MX + H * DY / D, MY - H * DX / D}, {MX - H * DY / D, MY + H * DX / D}};
      for (const auto& P : Crossings) {
        bool Covered = false;
        for (std::size_t K = 0; K < ACircles.size() && !Covered; ++K)
          Covered = K != I && K != J &&
                    std::hypot(P[0] - ACircles[K].X, P[1] - ACircles[K].Y) < ACircles[K].Z;
        if (!Covered)
          Points.push_back({GameUtilsPolarAngle(P[0] - C.X, P[1] - C.Y), J});
      }
    }
    // With every crossing covered, the whole rim lies under other circles and adds no arc.
    if (Points.empty())
      continue;
    std::stable_sort(Points.begin(), Points.end(),
                     [](const TGameUtilsArcPoint& A, const TGameUtilsArcPoint& B) { return A.Angle < B.Angle; });
    // Sorted crossings bound free and covered stretches in turn. If the centre of the first
    // point's circle is seen between the first two points, that stretch is covered, so the arcs
    // start at the second point.
    std::size_t First = 0;
    bool Closing = false;
    if (Points.size() > 1) {
      const TVector3f& Maker = ACircles[Points[0].Circle];
      const double Toward = GameUtilsPolarAngle(double(Maker.X) - C.X, double(Maker.Y) - C.Y);
      if (Toward >= Points[0].Angle && Toward <= Points[1].Angle) {
        First = 1;
        Closing = true;
      }
    }
    const auto AddArc = [&](double AStart, double AEnd) {
      AArcs.push_back(C);
      AArcs.push_back({Single(AStart), Single(AEnd), 0});
    };
    for (std::size_t P = First; P + 1 < Points.size(); P += 2)
      AddArc(Points[P].Angle, Points[P + 1].Angle);
    // This arc runs through angle 0, so its start is greater than its end, for example 4.07 to
    // 2.21; readers of AArcs must allow for that.
    if (Closing)
      AddArc(Points.back().Angle, Points[0].Angle);
  }
}

void CircleUnionOutline(TAffineVectorList& ACircles, TAffineVectorList& AArcs)
{
  // The circles are copied out before the list is cleared and refilled with those that remain.
  std::vector<TVector3f> Circles(ACircles.List(), ACircles.List() + ACircles.Count());
  std::vector<TVector3f> Arcs;
  CircleUnionOutline(Circles, Arcs);
  ACircles.Clear();
  for (const TVector3f& C : Circles)
    ACircles.Add(C);
  AArcs.Clear();
  for (const TVector3f& A : Arcs)
    AArcs.Add(A);
}

void AddGroupsOfGameObjects(TList& AList, const std::function<void*(void* AItem)>& AGroupOf)
{
  // The start index is read once and groups are added at the end, so the indexes still to visit do
  // not shift. IndexOf also finds groups added during this walk, so items sharing a group add it
  // once.
  for (Integer I = AList.Count() - 1; I >= 0; --I)
    if (void* Group = AGroupOf(AList[I]); Group && AList.IndexOf(Group) < 0)
      AList.Add(Group);
}
