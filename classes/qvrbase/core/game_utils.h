// game_utils.h - routines the game layer shares: stored file names, vector text, delimited fields
// of script texts, the vendor switch of GLSL sources, ballistic aim, word packing and circle outlines.
#pragma once

#include <functional>
#include <vector>

#include "qvrbase/core/vector_types.h"

class TAffineVectorList;
class TStrings;
class TList;
#include "rtl/types.h"

// The extension of a file name without its dot ("" when there is none).
String FileExtNoDot(const String& AFileName);

// APath with the folder of ABaseFile taken off its front (an exact, case-sensitive prefix), then
// ".\" put before it unless it already begins with ".\", holds ":\" or is an absolute "/" path.
String MakePathRelativeTo(const String& ABaseFile, const String& APath);
// The same with the running program file as the base.
String MakePathRelativeToExe(const String& APath);

// "(%.3f; %.3f; %.3f; %.3f)" and "(%.3f; %.3f; %.3f)".
String VectorToText(const TVector4f& AVector);
String AffineVectorToText(const TVector3f& AVector);

// True when ADelimiter occurs after the leading characters of code 1 to 32.
bool TextHasDelimiter(const String& AText, AnsiChar ADelimiter);
// The fields of a delimited text: quoted fields may hold doubled quotes, blanks and control characters
// end an unquoted field like the delimiter, a delimiter that ends the text adds an empty field.
std::vector<String> SplitDelimitedFields(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote);
Integer CountDelimitedFields(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote);
// The field at the 0-based index; "" when there is none.
String GetDelimitedField(const String& AText, AnsiChar ADelimiter, AnsiChar AQuote, Integer AIndex);

// The OpenGL vendor class the vendor directives choose by: 2 NVidia, 1 other, 0 before any context.
// The scene layer installs its probe; until then the class is 0 and only "#vendor_else" branches stay.
void SetVendorDirectiveKindSource(std::function<Integer()> ASource);
Integer VendorDirectiveKind();
// Comments out with "//" the directive lines and the branches of "#vendor_ifdef" blocks that do not
// match AVendorKind (or VendorDirectiveKind()).
void ApplyVendorDirectives(std::vector<String>& ALines, Integer AVendorKind);
void ApplyVendorDirectives(std::vector<String>& ALines);
void ApplyVendorDirectives(TStrings& ALines);
// The same on a text split into lines at CR, LF or CR LF; the result ends every line with CR LF.
void ApplyVendorDirectivesToText(String& AText);

// Ballistic aim with the gravity 9.8. The angle in degrees: 90 straight above or below, 45 out of reach.
Single ThrowAngleToTarget(const TVector3f& AFrom, const TVector3f& ATo, Single ASpeed);
// The speed for a throw at AAngle degrees; 50 when the angle cannot reach the target (also when
// the target lies on the line of the throw, which no finite speed reaches).
Single ThrowSpeedToTarget(const TVector3f& AFrom, const TVector3f& ATo, Single AAngle);

Int64 MakeInt64(Integer ALow, Integer AHigh);
Integer MakeLongFromWords(Word ALow, Word AHigh);
// The low (AIndex 0) or the high (AIndex 1) 16-bit half.
Word GetWordOfLong(Integer AValue, Integer AIndex);

// ACircles holds (x, y, radius) in the ground plane; AArcs is emptied and receives pairs of entries
// (x, y, radius), (start angle, end angle, 0) in radians: the arcs of the outline of the union.
// Circles inside others and circles that cross no other are removed from ACircles on the way.
void CircleUnionOutline(std::vector<TVector3f>& ACircles, std::vector<TVector3f>& AArcs);
void CircleUnionOutline(TAffineVectorList& ACircles, TAffineVectorList& AArcs);

// For every picked item, from the last to the first, appends its group unless the list holds it.
// AGroupOf gives an item's group: nullptr for an item that is no game object or has no group.
// The game layer supplies it; the items appended are not visited.
void AddGroupsOfGameObjects(TList& AList, const std::function<void*(void* AItem)>& AGroupOf);
