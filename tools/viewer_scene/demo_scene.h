// demo_scene.h - the small lit scene viewer-demo shows and the viewer tests render: a checkered
// ground whose top is the plane y = 0, three lit solids standing on it, one light and a camera
// looking down at the origin; and the pictures the tests compare with the stored reference.
// Main thread only.
#pragma once

#include <vector>

#include "qvrbase/scene/scene.h"

class TQVRBitmap32;
class TQVRCamera;
class TQVRSceneBuffer;

// The size of the reference picture and of viewer-demo's window.
constexpr Integer DemoSceneWidth = 640;
constexpr Integer DemoSceneHeight = 480;

class TViewerDemoScene
{
public:
  TViewerDemoScene();
  TViewerDemoScene(const TViewerDemoScene&) = delete;
  TViewerDemoScene& operator=(const TViewerDemoScene&) = delete;

  TQVRScene& Scene() { return FScene; }
  TQVRCamera* Camera() const { return FCamera; }
  // The background and lighting settings of the scene on a buffer that shows it.
  void Prepare(TQVRSceneBuffer& ABuffer) const;
  // Turns the solids by ADeltaTime seconds, as one update of the scene (so one change report).
  void Advance(Double ADeltaTime, Double ANewTime);

private:
  TQVRScene FScene{nullptr};
  TQVRCamera* FCamera = nullptr;               // owned by the scene
};

// RGBA pixels, the top row first.
struct TRgbaPicture
{
  Integer Width = 0;
  Integer Height = 0;
  std::vector<Byte> Pixels;
  const Byte* Pixel(Integer AX, Integer AY) const { return &Pixels[(size_t(AY) * size_t(Width) + size_t(AX)) * 4]; }
};

// Raises Exception "<path>: ..." for a file that is not a readable PNG.
TRgbaPicture ReadPngPicture(const String& APath);
void WritePngPicture(const String& APath, const TRgbaPicture& APicture);
TRgbaPicture PictureOfBitmap(const TQVRBitmap32& ABitmap);

struct TPictureDifference
{
  bool SameSize = false;
  Double MeanDifference = 0;                   // per channel, 0 .. 255
  Double DifferingShare = 0;                   // pixels with a channel off by more than the tolerance
};
TPictureDifference ComparePictures(const TRgbaPicture& A, const TRgbaPicture& B, Integer ATolerance);
// Whether the picture shows more than one flat colour: not empty, not black, not only the background.
bool PictureShowsAScene(const TRgbaPicture& APicture);
