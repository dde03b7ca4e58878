// particles.cpp - the particle demonstration of scene-render.
#include <cstdio>
#include <vector>

#include "gallery.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/particle_source.h"
#include "qvrbase/scene/particle_sprites.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"

namespace {

// Sprites of the soft spot painted here.
class TSceneRenderSpotManager : public TQVRBaseSpritePFXManager
{
public:
  using TQVRBaseSpritePFXManager::TQVRBaseSpritePFXManager;
  void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat&) override { PaintSoftSpot(ABitmap, 64, false); }
};

// Appends one stage to the manager's life table. ALife is an age counted from birth, not the
// length of the stage, so callers pass rising values.
void ParticlesStage(TQVRLifeColoredPFXManager& AManager, Single ALife, const TVector4f& AInner, const TVector4f& AOuter,
                    Single ASize)
{
  TPFXLifeColor* Stage = AManager.LifeColors()->Add();
  Stage->SetLifeTime(ALife);
  TQVRColor Inner(nullptr, AInner), Outer(nullptr, AOuter);
  Stage->SetColorInner(&Inner);
  Stage->SetColorOuter(&Outer);
  Stage->SetSizeScale(ASize);
}

// A manager of its own renderer with a life table from white-hot through AColor to nothing.
void ParticlesManager(TSceneRenderSpotManager& AManager, TQVRParticleFXRenderer* ARenderer, const TVector4f& AColor,
                      Single ALife, Single ASize)
{
  AManager.SetRenderer(ARenderer);
  AManager.SetZSort(true);
  AManager.SetParticleSize(ASize);
  // Emptied first, so that a second call on the same manager does not add its stages behind the
  // old ones.
  AManager.LifeColors()->Clear();
  const TVector4f Dim{AColor.X * 0.5f, AColor.Y * 0.5f, AColor.Z * 0.5f, 0};
  // With an ALife of 2 the stages fall at ages 0.4, 1.2 and 2, with size scales 1, 1.8 and 2.5.
  // Dim already has alpha 0, so the outer colour is gone by the second stage and the inner one by
  // the third.
  ParticlesStage(AManager, ALife * 0.2f, {1, 1, 0.9f, 1}, AColor, 1);
  ParticlesStage(AManager, ALife * 0.6f, AColor, Dim, 1.8f);
  ParticlesStage(AManager, ALife, {0, 0, 0, 0}, {0, 0, 0, 0}, 2.5f);
}

}  // namespace

void RunParticles(TQVRScene& AScene, TQVRMemoryViewer& AViewer, Integer AFrames)
{
  AViewer.Buffer()->SetBackgroundColor(0x200808);
  auto* Renderer = AScene.ObjectRoot()->AddNewChild<TQVRParticleFXRenderer>();
  // Life table, size and forces are set per manager, so the two effects need one each; both draw
  // through the same renderer.
  TSceneRenderSpotManager Stream(nullptr), Rings(nullptr);
  ParticlesManager(Stream, Renderer, {1, 0.45f, 0.1f, 0.8f}, 2, 0.5f);
  ParticlesManager(Rings, Renderer, {0.3f, 0.6f, 1, 0.8f}, 1.5f, 0.4f);
  TQVRCoordinates Gravity(nullptr, {0, -4, 0, 0}, csVector);
  Stream.SetAcceleration(&Gravity);
  Rings.SetFriction(0.4f);

  // A fountain on the left: fifty bursts a second flying up, spread and turning a little.
  auto* Fountain = AScene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Fountain->Position()->SetPoint(-2.5f, -2, 0);
  TQVRSourcePFXEffect* Bursts = FindOrCreateSourcePFXEffect(Fountain, "fountain");
  Bursts->SetManager(&Stream);
  Bursts->SetParticleInterval(0.02f);
  // Against the pull of 4 a speed of 5 rises for 1.25 s and 3.125 units, from -2 to about 1.1
  // before dispersion, so particles living 2 s are seen falling again.
  TQVRCoordinates Up(nullptr, {0.8f, 5, 0, 0}, csVector);
  Bursts->SetInitialVelocity(&Up);
  Bursts->SetVelocityDispersion(1);
  Bursts->SetPositionDispersion(0.15f);
  Bursts->SetRotationDispersion(0.3f);

  // Rings on the right: forty particles every half second, in the plane facing the camera.
  auto* Blast = AScene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Blast->Position()->SetPoint(2.5f, 0.5f, 0);
  Blast->Pitch(90);
  TQVRSourcePFXEffect* Ring = FindOrCreateSourcePFXEffect(Blast, "rings");
  Ring->SetManager(&Rings);
  Ring->SetProgressMode(spmRingExp);
  // Rings live 1.5 s, so about three of them, 120 particles, are in the air at once.
  Ring->SetParticleInterval(0.5f);
  Ring->SetExpNumbParticles(40);
  Ring->SetMinExpInitSpeed(2);
  Ring->SetMaxExpInitSpeed(3);

  auto* Camera = AScene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 0, 12);
  // The focal length grows with the width, 50 at 640 and 62.5 at 800, which keeps the horizontal
  // field of view the same.
  Camera->SetFocalLength(50 * Single(AViewer.Width()) / 640);
  AViewer.SetCamera(Camera);

  const Double Step = 1.0 / 30;
  for (Integer Frame = 1; Frame <= AFrames; ++Frame) {
    // Multiplied out rather than summed, so rounding errors do not pile up over a long run.
    const Double Time = Frame * Step;
    AScene.BeginUpdate();
    AScene.Advance(Step, Time);            // the emitters
    // The managers have no owner and are stepped by hand, with the same times as the scene.
    Stream.Advance({Step, Time});
    Rings.Advance({Step, Time});
    AScene.EndUpdate();
    AViewer.Render();
    if (Frame % 30 == 0 || Frame == AFrames) {
      const Integer Live = Stream.ParticleCount() + Rings.ParticleCount();
      // The dead count is derived: identifiers handed out so far less the particles still held.
      const Integer Made = Stream.NextID() + Rings.NextID();
      std::printf("t=%.2fs live=%d dead=%d (stream %d, rings %d)\n", Time, Live, Made - Live, Stream.ParticleCount(),
                  Rings.ParticleCount());
    }
  }
  // The renderer stays in the scene after the return while both managers are locals, so they are
  // detached before they are destroyed.
  Stream.SetRenderer(nullptr);
  Rings.SetRenderer(nullptr);
}
