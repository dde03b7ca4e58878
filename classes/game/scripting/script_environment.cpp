// script_environment.cpp - the Environment unit's host functions: the environment scene object and
// its parts (the air's weather and wind, the cloud layer, the sky dome, the weather particle cubes,
// the lens flare and the colour tables), the resource's light patterns, and the map's water types
// and water fields. Every part is found anew on each call; a missing one gives the failure value.
#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/project/water_fields.h"
#include "game/render/water_types.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_stage.h"

namespace {

// The air's values are words: a script Integer keeps its low 16 bits (then the setter's own rule,
// the weather's 0..99, applies).
template <auto ASetter>
void XSetAirWord(TXAir* AAir, Integer AValue)
{
  (AAir->*ASetter)(Word(AValue));
}
template <Word TXAir::*AField>
void XSetAirWordField(TXAir* AAir, Integer AValue)
{
  AAir->*AField = Word(AValue);
}

void ScrSetAirWindVector(Single AX, Single AY, Single AZ)
{
  if (TXAir* A = XAir())
    A->SetWindVector({AX, AY, AZ, A->WindVector().W});
}

void ScrSetAirWindVectorTarget(Single AX, Single AY, Single AZ)
{
  if (TXAir* A = XAir())
    A->SetWindVectorTarget({AX, AY, AZ, A->WindVectorTarget().W});
}

template <const TVector4f& (TXAir::*AGetter)() const>
void XGetAirVector(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  if (const TXAir* A = XAir()) {
    const TVector4f& V = (A->*AGetter)();
    AX.Set(V.X);
    AY.Set(V.Y);
    AZ.Set(V.Z);
  }
}
constexpr auto ScrGetAirWindVector = &XGetAirVector<&TXAir::WindVector>;
constexpr auto ScrGetAirWindVectorTarget = &XGetAirVector<&TXAir::WindVectorTarget>;

// The cloud layer and the cubes draw by their own flag; the scene object's visibility follows it.
void XSetCloudsVisible(TXCloudsBlock* AClouds, bool AValue)
{
  AClouds->CloudsVisible = AValue;
  AClouds->SetVisible(AValue);
}

void XSetCubeVisible(TXParticleCube* ACube, bool AValue)
{
  ACube->CubeVisible = AValue;
  ACube->SetVisible(AValue);
}

TXParticleCube* XParticleCube(const String& AName)
{
  return XItemOf<&XParticleCubes, &TXParticleCubeManager::FindParticleCubeByName>(AName);
}
TXParticleCube* XParticleCubeAt(Integer AIndex) { return XItemOf<&XParticleCubes, &TXParticleCubeManager::GetParticleCube>(AIndex); }

Integer ScrGetParticleCubeIndexByName(const String& AName)
{
  TXParticleCubeManager* M = XParticleCubes();
  return M ? M->IndexOfParticleCube(AName) : -1;
}

void XLoadLensFlare(TXEnvironment* AEnvironment, const String& AFileName) { AEnvironment->LoadLensFlareFromFile(AFileName); }

TXLightPattern* XLightPatternAt(Integer AIndex) { return XItemOf<&XLightPatterns, &TXLightPatterns::GetPattern>(AIndex); }
String XLightPatternID(TXLightPattern* APattern) { return APattern->ID; }

void ScrLensFlareDataListClear()
{
  if (TXLightPatterns* L = XLightPatterns())
    L->LensFlareDataList()->Clear();
}

Single ScrGetCurrentWaterOffset()
{
  const TXWaterManager* M = XWaterManager();
  return M ? M->GetCurrentWaterOffset() : 0.5f;
}

TXWaterField* XWaterFieldAt(Integer AIndex) { return XItemOf<&XWaterFields, &TXWaterFields::GetItem>(AIndex); }

Integer ScrWaterFieldGetIndexByName(const String& AName)
{
  TXWaterFields* F = XWaterFields();
  return F ? F->IndexOfName(AName) : -1;
}

void XPlaceWaterField(TXWaterField* AField, Single ATX, Single ATZ, Single ABX, Single ABZ, Single AOffsetY)
{
  AField->SetRect(ATX, ATZ, ABX, ABZ);
  AField->OffsetY = AOffsetY;
}

Integer ScrWaterFieldAdd(const String& AName, Single ATX, Single ATZ, Single ABX, Single ABZ, Single AOffsetY)
{
  TXWaterFields* F = XWaterFields();
  TXWaterField* Field = F ? F->Add() : nullptr;
  if (!Field)
    return -1;
  Field->Name = AName;
  XPlaceWaterField(Field, ATX, ATZ, ABX, ABZ, AOffsetY);
  return F->GetCount() - 1;
}

void ScrWaterFieldSetCoord(Integer AIndex, Single ATX, Single ATZ, Single ABX, Single ABZ, Single AOffsetY)
{
  if (TXWaterField* Field = XWaterFieldAt(AIndex))
    XPlaceWaterField(Field, ATX, ATZ, ABX, ABZ, AOffsetY);
}

const std::vector<TXBindingEntry> EnvironmentFunctions{
#include "environment_table.inc"
};

} // namespace

std::span<const TXBindingEntry> EnvironmentScriptFunctionTable() { return EnvironmentFunctions; }

void RegisterEnviromentScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, EnvironmentFunctions);
}
