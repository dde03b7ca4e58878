// script_debug.cpp - the Debug unit's host functions: debug drawing (editor only). Each function adds
// lines to the program's debug line list (debug_lines.h), whose scene object is made under the
// project's render tree with the first line; a shape stops where the list is full.
#include <cmath>
#include <numbers>

#include "game/project/project.h"
#include "game/render/render.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/debug_lines.h"
#include "game/scripting/register_units.h"

namespace {

// Adds one line, making the scene object first; false when the list is full.
bool DbgLine(const String& AName, const TVector3f& AP1, const TVector3f& AP2, Single AR, Single AG, Single AB)
{
  TXDebugLineList& Lines = XDebugLines();
  if (!Lines.Renderer())
    if (TXProject* P = GetDMScript()->Project())
      Lines.EnsureRenderer(P->RenderTree());
  return Lines.Add(AP1, AP2, {AR, AG, AB}, AName);
}

void ScrDebugDrawClean(const String& AName) { XDebugLines().Clean(AName); }

void ScrDebugDrawLine(const String& AName, Single AX1, Single AY1, Single AZ1, Single AX2, Single AY2, Single AZ2,
                      Single AR, Single AG, Single AB)
{
  DbgLine(AName, {AX1, AY1, AZ1}, {AX2, AY2, AZ2}, AR, AG, AB);
}

// The 12 edges of the cube with the corners (AX, AY, AZ) + ASize * (+-1, +-1, +-1).
void DbgBox(const String& AName, Single AX, Single AY, Single AZ, Single ASize, Single AR, Single AG, Single AB)
{
  const auto Corner = [&](Integer ABits) {
    return TVector3f{AX + (ABits & 1 ? ASize : -ASize), AY + (ABits & 2 ? ASize : -ASize), AZ + (ABits & 4 ? ASize : -ASize)};
  };
  // Every pair of corners that differ in one axis bit, each once.
  for (Integer C = 0; C < 8; ++C)
    for (Integer Bit = 1; Bit < 8; Bit <<= 1)
      if (!(C & Bit) && !DbgLine(AName, Corner(C), Corner(C | Bit), AR, AG, AB))
        return;
}

void ScrDebugDrawBox(const String& AName, Single AX, Single AY, Single AZ, Single ASize, Single AR, Single AG, Single AB)
{
  DbgBox(AName, AX, AY, AZ, ASize, AR, AG, AB);
}

// Bands from the top down, each a zigzag of meridian segments and diagonals between its two
// latitudes; the first line of a band has length 0. Slices below 1 draw along meridian 0 or nothing.
void ScrDebugDrawSphere(const String& AName, Single AX, Single AY, Single AZ, Single ARadius, Integer ASlices,
                        Integer AStacks, Single AR, Single AG, Single AB)
{
  if (AStacks < 1)
    return;
  const double Pi = std::numbers::pi;
  const double LatStep = Pi / AStacks, LonStep = ASlices != 0 ? 2 * Pi / ASlices : 0;
  const auto At = [&](double ALat, double ALon) {
    return TVector3f{Single(AX + ARadius * std::cos(ALat) * std::sin(ALon)), Single(AY + ARadius * std::sin(ALat)),
                     Single(AZ + ARadius * std::cos(ALat) * std::cos(ALon))};
  };
  for (Int64 Band = 0; Band < AStacks; ++Band) {
    const double Upper = Pi / 2 - double(Band) * LatStep, Lower = Upper - LatStep;
    TVector3f Previous = At(Upper, 0);
    for (Int64 Step = 0; Step < Int64(ASlices) + 1; ++Step) {
      const double Lon = double(Step) * LonStep;
      const TVector3f U = At(Upper, Lon), L = At(Lower, Lon);
      if (!DbgLine(AName, Previous, U, AR, AG, AB) || !DbgLine(AName, U, L, AR, AG, AB))
        return;
      Previous = L;
    }
  }
}

void ScrDebugDrawAxis(const String& AName, Single AX, Single AY, Single AZ, Single ANX, Single ANY, Single ANZ, Single AR,
                      Single AG, Single AB)
{
  const double Length = std::sqrt(double(ANX) * ANX + double(ANY) * ANY + double(ANZ) * ANZ);
  if (!(Length > 0.000001))
    return;
  DbgBox(AName, AX, AY, AZ, 0.005f, AR, AG, AB);
  DbgLine(AName, {AX, AY, AZ}, {Single(AX + ANX / Length), Single(AY + ANY / Length), Single(AZ + ANZ / Length)}, AR, AG, AB);
}

const std::vector<TXBindingEntry> DebugFunctions{
#include "debug_table.inc"
};

} // namespace

std::span<const TXBindingEntry> DebugScriptFunctionTable() { return DebugFunctions; }

void RegisterDebugScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, DebugFunctions);
}
