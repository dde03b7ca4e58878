// proc_texture_noise.h - a texture image computed instead of read: a grey cloud-like picture of 3D
// gradient noise summed over four scales, optionally cut below a threshold and tileable without a
// seam; and its editor, which asks the four values through the toolkit's input boxes. Each image
// draws one of 10000 gradient sets when it is made (from the clock, or a pinned seed in tests) and
// regenerates the same picture after every invalidation. The image owns its bitmap. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "qvrbase/scene/texture_images.h"

class TQVRProcTextureNoise : public TQVRTextureImage
{
public:
  explicit TQVRProcTextureNoise(TPersistent* AOwner);
  ~TQVRProcTextureNoise() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another noise image: Width, Height, MinCut and NoiseSharpness, then an invalidation.
  void Assign(const TPersistent* ASource) override;
  Integer GetHeight() override { return FHeight; }
  Integer GetWidth() override { return FWidth; }
  // The picture is computed: nothing is written or read.
  void SaveToFile(const String&) override {}
  void LoadFromFile(const String&) override {}
  String GetFriendlyName() const override { return "Procedural Noise"; }
  String GetDescription() const override { return "Procedural Noise (Animated)"; }
  // Frees the bitmap and flags the texture as changed.
  void Invalidate() override;
  // The bitmap, generated when there is none.
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override { FBitmap.reset(); }

  // The gradient noise at a point, about -1..1.
  Single Noise(Single AX, Single AY, Single AZ) const;
  // The noise at scale AScale for pixel (AColumn, ARow), blended so that the picture wraps.
  Single TileableNoise(Single AScale, Integer AColumn, Integer ARow) const;
  // Fills the bitmap (Width x Height pixels, grey in all four channels).
  void Generate(TQVRBitmap32& ABitmap) const;

  // Each setter stores a changed value and invalidates.
  Integer Width() const { return FWidth; }
  void SetWidth(Integer AValue);                // below 1 stores 1
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AValue);
  Byte MinCut() const { return FMinCut; }
  void SetMinCut(Byte AValue);
  Single NoiseSharpness() const { return FNoiseSharpness; }
  void SetNoiseSharpness(Single AValue);        // above 1 stores 1
  bool Seamless() const { return FSeamless; }
  void SetSeamless(bool AValue);
  // Stored as given (the editor's own path); the picture clamps what it computes.
  void StoreNoiseSharpness(Single AValue) { FNoiseSharpness = AValue; }

  // Tests pin the clock reading the gradients are seeded from; nullopt reads the clock again.
  static void PinClockSeed(std::optional<LongInt> ASeed);

private:
  Integer FWidth = 128, FHeight = 128;
  Byte FMinCut = 0;
  Single FNoiseSharpness = 0.99f;
  bool FSeamless = false;
  Single FZ = 0;
  std::array<TVector3f, 256> FGradients;
  std::unique_ptr<TQVRBitmap32> FBitmap;
};

// The editor: "Enter size" ("W x H"), "Minimum Cut", "Noise Sharpness" and "Generate Seamless
// Texture (0,1)"; a size without "x" shows "Invalid size" and changes nothing.
class TQVRProcTextureNoiseTIE : public TQVRTextureImageEditor
{
public:
  bool Edit(TQVRTextureImage* AImage) override;
};

// Registers the image class and its editor; calls after the first do nothing (but bring back an
// editor taken away). The program's end takes the editor away again.
void RegisterProcTextureNoise();
void UnregisterProcTextureNoiseEditor();
