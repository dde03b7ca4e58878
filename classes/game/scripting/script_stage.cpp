// script_stage.cpp - the project's parts the Camera, Environment and Sound units act on.
#include "game/scripting/script_stage.h"

#include "game/environment/environment.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"

namespace {

// The part APart gives of what AOwnerOf () gives; nil along a missing link.
template <auto AOwnerOf, auto APart>
auto* XPartOf()
{
  // The owner is fetched once, so the pointer tested is the one used. std::invoke accepts a method
  // or a field as the part.
  auto* Owner = AOwnerOf();
  return Owner ? std::invoke(APart, Owner) : nullptr;
}

// Serves as the owner step for the map's parts below: without a project this is nil, and so are
// the water manager, water fields and ambient threads.
TXMap* XStageMap() { return XPartOf<&XStageProject, &TXProject::Map>(); }
TXResource* XStageResource() { return XPartOf<&XStageProject, &TXProject::Resource>(); }

} // namespace

// The script host is dereferenced without a test, so it must exist before any accessor here is
// called.
TXProject* XStageProject() { return GetDMScript()->Project(); }
TXCamera* XCamera() { return XPartOf<&XStageProject, &TXProject::Camera>(); }
TXCameraList* XCameraList() { return XPartOf<&XStageProject, &TXProject::CameraList>(); }
TXGameManager* XGameManager() { return XPartOf<&XStageProject, &TXProject::GameManager>(); }
// Comes straight from the host, as the environment does, and not through the project chain.
TXCameraTrackList* XCameraTracks() { return GetDMScript()->GetCameraTrackList(); }
TXEnvironment* XEnvironment() { return GetDMScript()->GetEnvironment(); }
// The environment's parts follow the host's current environment, so they turn nil whenever it has
// none.
TXAir* XAir() { return XPartOf<&XEnvironment, &TXEnvironment::Air>(); }
TXCloudsBlock* XClouds() { return XPartOf<&XEnvironment, &TXEnvironment::CloudsBlock>(); }
TXSkyDome* XSkyDome() { return XPartOf<&XEnvironment, &TXEnvironment::SkyDome>(); }
TXParticleCubeManager* XParticleCubes() { return XPartOf<&XEnvironment, &TXEnvironment::ParticleCubeManager>(); }
TXColorTableInterface* XColorTables() { return XPartOf<&XEnvironment, &TXEnvironment::ColorTableInterface>(); }
TXLightPatterns* XLightPatterns() { return XPartOf<&XStageResource, &TXResource::LightPatterns>(); }
TXWaterManager* XWaterManager() { return XPartOf<&XStageMap, &TXMap::WaterManager>(); }
TXWaterFields* XWaterFields() { return XPartOf<&XStageMap, &TXMap::WaterFields>(); }
TXSoundManager* XSoundManager() { return XPartOf<&XStageProject, &TXProject::SoundManager>(); }
TXAmbientThreadCollection* XAmbientThreads() { return XPartOf<&XStageMap, &TXMap::AmbientSound>(); }
