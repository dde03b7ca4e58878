// particles_fixture.h - managers for the particle tests: one that logs the renderer's calls, and a
// sprite manager that paints a plain white square.
#pragma once

#include <string>
#include <vector>

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/particle_sprites.h"

// Particles live AMaxAge seconds; drawing writes "I", "B<name>", "<name><id>", "E<name>", "F".
class TLoggingPFXManager : public TQVRDynamicPFXManager
{
public:
  TLoggingPFXManager(std::vector<std::string>& ALog, char AName, Single AMaxAge = 10)
    : TQVRDynamicPFXManager(nullptr), FLog(ALog), FName(AName), FMaxAge(AMaxAge)
  {
  }
  Single MaxParticleAge() override { return FMaxAge; }
  Cardinal GetTextureTarget() override { return 0; }
  void InitializeRendering() override { FLog.push_back("I"); }
  void FinalizeRendering() override { FLog.push_back("F"); }
  void BeginParticles() override { FLog.push_back(std::string("B") + FName); }
  void EndParticles() override { FLog.push_back(std::string("E") + FName); }
  void RenderParticle(TQVRParticle* AParticle) override { FLog.push_back(FName + std::to_string(AParticle->ID)); }

  TQVRParticle* AddAt(Single AX, Single AY, Single AZ)
  {
    TQVRParticle* P = CreateParticle();
    P->Position = {AX, AY, AZ};
    return P;
  }

private:
  std::vector<std::string>& FLog;
  char FName;
  Single FMaxAge;
};

// Sprites of a white square with full alpha.
class TWhiteSpritePFXManager : public TQVRBaseSpritePFXManager
{
public:
  using TQVRBaseSpritePFXManager::TQVRBaseSpritePFXManager;
  void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat&) override
  {
    ++Prepared;
    ABitmap.SetWidth(16);
    ABitmap.SetHeight(16);
    for (Integer I = 0; I < ABitmap.DataSize(); ++I)
      ABitmap.Data()[I] = 255;
  }
  int Prepared = 0;
};
