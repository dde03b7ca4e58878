/*
 * Describes the camera class through a meta class built on first use, and creates the list's main
 * camera under the given cube, which must not be null.
 */
#include "game/project/camera_list.h"

#include "qvrbase/scene/dummy_cube.h"

const TMetaClass& TXCamera::StaticClass()
{
  static const TMetaClass M("TXCamera", &TQVRCamera::StaticClass(), FactoryOf<TXCamera>(), {});
  return M;
}

TXCamera::TXCamera(TComponent* AOwner) : TQVRCamera(AOwner)
{
}

TXCameraList::TXCameraList(TQVRDummyCube* ACameras) : FMainCamera(ACameras->AddNewChild<TXCamera>())
{
  FMainCamera->SetName("MainCamera");
}
