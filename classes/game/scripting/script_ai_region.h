// script_ai_region.h - the AI region functions of the Project unit (script_ai_region.cpp), named
// here for the unit's table in script_project.cpp.
#pragma once

#include "script/sandbox/host_routine.h"

// Declares what scripts can call on the project's AI regions, reached as the current region of a
// running event, by name, by index or by handle. The create and lookup functions yield the handle
// that the ByHandle functions take. Object and group queries read what the region's last scan
// found, so a script that needs fresh results calls ScrAIRegionDoScanObjects first. A missing
// region gives false, 0 or an empty string, and -1 where an index is asked for.
bool ScrGetAIRegionManagerEnabled();
void ScrSetAIRegionManager(bool AEnabled);
String ScrGetCurrentAIRegionName();
bool ScrGetCurrentAIRegionIncludeEvent();
Integer ScrGetCurrentAIRegionHandle();
Integer ScrCountOfAIRegions();
bool ScrGetAIRegionEnabled(const String& AName);
void ScrSetAIRegionEnabled(const String& AName, bool AEnabled);
Integer ScrGetAIRegionCountOfGameObjects(const String& AName);
String ScrGetAIRegionPlayerNameByIndex(const String& AName, Integer AIndex);
String ScrGetAIRegionCustomNameByIndex(const String& AName, Integer AIndex);
Integer ScrAIRegionDoScanObjects(const String& AName);
void ScrAIRegionDoClearObjects(const String& AName);
Integer ScrGetAIRegionCountOfGroups(const String& AName);
String ScrGetAIRegionPlayerNameByGroupIndex(const String& AName, Integer AIndex);
String ScrGetAIRegionGroupNameByGroupIndex(const String& AName, Integer AIndex);
Integer ScrGetAIRegionGRHandleByGroupIndex(const String& AName, Integer AIndex);
bool ScrGetAIRegionObjectExists(const String& AName, const String& APlayer);
bool ScrGetAIRegionObjectExists2(const String& AName, const String& APlayer, const String& ABaseName);
Integer ScrGetAIRegionObjectIndex(const String& AName, const String& APlayer, const String& ABaseName);
bool ScrGetAIRegionGroupExists(const String& AName, const String& APlayer);
bool ScrGetAIRegionGroupExists2(const String& AName, const String& APlayer, const String& AGroup);
Integer ScrGetAIRegionGroupIndex(const String& AName, const String& APlayer, const String& AGroup);
String ScrGetAIRegionNotifyStateName(const String& AName);
void ScrGetAIRegionExtends(const String& AName, TDSVar<Single> AMinX, TDSVar<Single> AMinY, TDSVar<Single> AMaxX, TDSVar<Single> AMaxY);
String ScrGetAIRegionNameByIndex(Integer AIndex);
Integer ScrGetAIRegionHandleByIndex(Integer AIndex);
Integer ScrGetAIRegionHandleByName(const String& AName);
Integer ScrGetAIRegionIndexByHandle(Integer AHandle);
Integer ScrCreateAIRegion(const String& AName);
void ScrSetAIRegionNameByHandle(Integer AHandle, const String& AName);
String ScrGetAIRegionNameByHandle(Integer AHandle);
bool ScrGetAIRegionEnabledByHandle(Integer AHandle);
void ScrSetAIRegionEnabledByHandle(Integer AHandle, bool AEnabled);
Integer ScrGetAIRegionCountOfGroupsByHandle(Integer AHandle);
Integer ScrGetAIRegionGRHandleByGroupIndexByHandle(Integer AHandle, Integer AIndex);
String ScrGetAIRegionNotifyStateNameByHandle(Integer AHandle);
void ScrSetAIRegionNotifyStateNameByHandle(Integer AHandle, const String& AState);
void ScrGetAIRegionExtendsByHandle(Integer AHandle, TDSVar<Single> AMinX, TDSVar<Single> AMinY, TDSVar<Single> AMaxX, TDSVar<Single> AMaxY);
// The Y bounds lie along the world's Z axis: regions are rectangles on the ground plane.
void ScrSetAIRegionExtendsByHandle(Integer AHandle, Single AMinX, Single AMinY, Single AMaxX, Single AMaxY);
void ScrDeleteAIRegionByHandle(Integer AHandle);
// The count drops with each deletion, so a loop over the regions runs from the last index down.
// Going up from 0 with 4 regions, the third call asks for index 2 while only 2 are left, and
// raises the error.
void ScrDeleteAIRegionByIndex(Integer AIndex);
void ScrAIRegionSaveToTextFile(const String& AFileName);
void ScrAIRegionLoadFromTextFile(const String& AFileName);
void ScrAIRegionFromParserStruct(Integer AHandle);
void ScrAIRegionToParserStruct(Integer AHandle);
// Returns how many regions were made, 0 to 4. A repeated call with the same state adds nothing
// where its region still stands: the corners lie 6 units out on both axes, about 8.5 from the
// centre, inside the 10 unit limit.
Integer ScrAutoScanAIRegionEvadePortal(const String& ANotifyState);
