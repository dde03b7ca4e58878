// script_stage.cpp - the project's parts the Camera, Environment and Sound units act on.
#include "game/scripting/script_stage.h"

#include "game/environment/environment.h"
#include "game/project/camera_list.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"

namespace {

TXMap* XStageMap()
{
  TXProject* P = XStageProject();
  return P ? P->Map() : nullptr;
}

} // namespace

TXProject* XStageProject() { return GetDMScript()->Project(); }

TXCamera* XCamera()
{
  TXProject* P = XStageProject();
  return P ? P->Camera() : nullptr;
}

TXCameraList* XCameraList()
{
  TXProject* P = XStageProject();
  return P ? P->CameraList() : nullptr;
}

TXGameManager* XGameManager()
{
  TXProject* P = XStageProject();
  return P ? P->GameManager() : nullptr;
}

TXCameraTrackList* XCameraTracks() { return GetDMScript()->GetCameraTrackList(); }
TXEnvironment* XEnvironment() { return GetDMScript()->GetEnvironment(); }

TXAir* XAir()
{
  TXEnvironment* E = XEnvironment();
  return E ? E->Air() : nullptr;
}

TXCloudsBlock* XClouds()
{
  TXEnvironment* E = XEnvironment();
  return E ? E->CloudsBlock() : nullptr;
}

TXSkyDome* XSkyDome()
{
  TXEnvironment* E = XEnvironment();
  return E ? E->SkyDome() : nullptr;
}

TXParticleCubeManager* XParticleCubes()
{
  TXEnvironment* E = XEnvironment();
  return E ? E->ParticleCubeManager() : nullptr;
}

TXColorTableInterface* XColorTables()
{
  TXEnvironment* E = XEnvironment();
  return E ? E->ColorTableInterface() : nullptr;
}

TXLightPatterns* XLightPatterns()
{
  TXProject* P = XStageProject();
  return P && P->Resource() ? P->Resource()->LightPatterns() : nullptr;
}

TXWaterManager* XWaterManager()
{
  TXMap* M = XStageMap();
  return M ? M->WaterManager() : nullptr;
}

TXWaterFields* XWaterFields()
{
  TXMap* M = XStageMap();
  return M ? M->WaterFields() : nullptr;
}

TXSoundManager* XSoundManager()
{
  TXProject* P = XStageProject();
  return P ? P->SoundManager() : nullptr;
}

TXAmbientThreadCollection* XAmbientThreads()
{
  TXMap* M = XStageMap();
  return M ? M->AmbientSound() : nullptr;
}
