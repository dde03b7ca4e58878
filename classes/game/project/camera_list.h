// camera_list.h - the game camera and the list of named camera views with its current camera. Until
// camera moves are built the camera is a plain scene camera that keeps its elastic settings file as
// read. The list owns its cameras through their owner, the cameras' dummy cube of the scene; it does
// not own the project. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"
#include "qvrbase/scene/camera.h"

class TQVRDummyCube;
class TXProject;

class TXCamera : public TQVRCamera
{
public:
  explicit TXCamera(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The settings of the elastic moves; a missing file changes nothing and answers false.
  bool LoadElasticFromFile(const String& AFileName) { return FElastic.LoadFromFile(AFileName); }
  const TQVRTreeFile& ElasticSettings() const { return FElastic; }

private:
  TQVRTreeFile FElastic;
};

class TXCameraList
{
public:
  // Makes the main camera under ACameras (the scene's dummy cube of cameras).
  explicit TXCameraList(TQVRDummyCube* ACameras);
  TXCameraList(const TXCameraList&) = delete;
  TXCameraList& operator=(const TXCameraList&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXCamera* MainCamera() const { return FMainCamera; }
  // The camera the viewer looks through.
  TXCamera* CurrentCamera() const { return FMainCamera; }
  // Forgets the named views; the main camera stays current.
  void Reset() {}

private:
  TXProject* FProject = nullptr;               // not owned
  TXCamera* FMainCamera;                       // owned by the cameras' dummy cube
};
