#include "game/project/game_manager.h"

#include "game/project/camera_list.h"
#include "game/project/project.h"

void TXGameManager::ResetInput()
{
  FNavigationMode = false;
  FCameraDistanceRequested = false;
  FCameraDistanceRequest = 0;
  FCameraControlMode = ccmRTS;
  MouseWheelRotate = MouseWheelDistance = true;
  FKeysHeld.clear();
}

void TXGameManager::LoadSettingsDefaults(const TQVRParserStruct* AStruct)
{
  (void)AStruct;
  WheelStep = 1;
  RotateSpeed = 0.5f;
  FNavigationMode = false;
}

void TXGameManager::MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos,
                               bool& AHandled)
{
  (void)ASender, (void)AShift, (void)AMousePos, (void)AHandled;
  if (FCameraControlMode != ccmRTS || !MouseWheelDistance)
    return;
  TXCamera* Camera = FProject->Camera();
  if (!Camera)
    return;
  // Requests add up until the camera takes them.
  const Single From = FCameraDistanceRequested ? FCameraDistanceRequest : Camera->ElasticCameraDist();
  FCameraDistanceRequest = AWheelDelta <= 0 ? From + WheelStep : From - WheelStep;
  FCameraDistanceRequested = true;
}

void TXGameManager::KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  (void)ASender, (void)AShift;
  FKeysHeld.insert(AKey);
}

void TXGameManager::KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  (void)ASender, (void)AShift;
  FKeysHeld.erase(AKey);
}

void TXGameManager::ApplyCameraRequests()
{
  if (!FCameraDistanceRequested)
    return;
  FCameraDistanceRequested = false;
  if (TXCamera* Camera = FProject->Camera())
    Camera->SetElasticCameraDist(FCameraDistanceRequest);
}
