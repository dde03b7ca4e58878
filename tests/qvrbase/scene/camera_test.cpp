// camera_test.cpp - the 35-mm projection in each style, lens setters, field of view, targets and
// the moves around them.
#include "qvrbase/scene/camera.h"

#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace {

class TCameraProjection : public TGLFixture
{
};

// The projection a camera loads into a fresh projection matrix.
TMatrix4f ProjectionOf(TQVRCamera& ACamera, Integer AWidth, Integer AHeight)
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ACamera.SetupProjection({0, 0, AWidth, AHeight}, AWidth, AHeight, 96);
  TMatrix4f M;
  glGetFloatv(GL_PROJECTION_MATRIX, &M[0].X);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  return M;
}

}  // namespace

TEST_F(TCameraProjection, TheDefaultCameraSeesACentredFrustumWithItsNearPlaneFromTheLens)
{
  TQVRCamera Camera(nullptr);
  const TMatrix4f M = ProjectionOf(Camera, 1024, 768);
  EXPECT_NEAR(Camera.NearPlane(), 0.36909f, 1e-5);
  EXPECT_NEAR(M[2][0], 0, 1e-6);   // (right + left) / (right - left): centred
  EXPECT_NEAR(M[2][1], 0, 1e-6);
  // The far plane is the near plane plus the depth of view.
  const double A = M[2][2], B = M[3][2];
  EXPECT_NEAR(B / (A + 1), Camera.NearPlane() + 100, 0.01);
  EXPECT_GT(Camera.ViewPortRadius(), 0);

  Camera.SetCameraStyle(csInfinitePerspective);
  EXPECT_EQ(ProjectionOf(Camera, 1024, 768)[3][3], 0);
  Camera.SetCameraStyle(csOrtho2D);
  ProjectionOf(Camera, 1024, 768);
  EXPECT_EQ(Camera.NearPlane(), -1);
  EXPECT_FLOAT_EQ(Camera.ViewPortRadius(), 640);
  Camera.SetCameraStyle(csPerspective);
  ProjectionOf(Camera, 0, 768);   // nothing for an empty viewport
  EXPECT_EQ(Camera.NearPlane(), -1);
}

TEST(TQVRCamera, LensSettersClampAndTheFieldOfViewFollowsTheFocalLength)
{
  TQVRCamera Camera(nullptr);
  EXPECT_EQ(Camera.Direction()->Z(), -1);
  Camera.SetFocalLength(0);
  EXPECT_EQ(Camera.FocalLength(), 1);
  Camera.SetNearPlaneBias(-3);
  EXPECT_EQ(Camera.NearPlaneBias(), 1);
  Camera.SetSceneScaleX(0);
  EXPECT_EQ(Camera.SceneScaleX(), 1);
  Camera.SetSceneScaleX(-2);
  EXPECT_EQ(Camera.SceneScaleX(), -2);
  Camera.SetFocalLength(50);
  EXPECT_NEAR(Camera.GetFieldOfView(1024), 168.8448f, 1e-3);
  Camera.SetFieldOfView(90, 1024);
  EXPECT_NEAR(Camera.FocalLength(), 512, 1e-3);
  EXPECT_FALSE(Camera.IntersectRay({0, 0, 0, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

TEST(TQVRCamera, ATargetClearsItselfWhenFreedAndDistancesScaleAlongTheLine)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Camera = Root.AddNewChild<TQVRCamera>();
  auto* Target = Root.AddNewChild<TQVRBaseSceneObject>();
  Target->Position()->SetPoint(1, 1, 1);
  Camera->Position()->SetPoint(1, 5, 4);
  Camera->SetTargetObject(Target);
  Camera->ScaleDistanceToTarget(0.5f);
  const TVector4f P = Camera->GetWorldPosition();
  EXPECT_NEAR(P.Y, 3, 1e-5);
  EXPECT_NEAR(P.Z, 2.5f, 1e-5);
  const TVector4f ToTarget = Camera->GetWorldVectorToTarget();
  EXPECT_NEAR(ToTarget.Y, -0.8f, 1e-5);

  // Orbiting keeps the distance to the target.
  const Single Before = Camera->DistanceTo(Target);
  Camera->OrbitTarget(10, 30);
  EXPECT_NEAR(Camera->DistanceTo(Target), Before, 1e-4);
  // Rotating on the sphere keeps the distance to the parent's origin.
  const Single Radius = Vec3Length(Camera->Position()->AsVector());
  Camera->RotateOnSphere(-20, 45);
  EXPECT_NEAR(Vec3Length(Camera->Position()->AsVector()), Radius, 1e-4);

  delete Target;
  EXPECT_EQ(Camera->TargetObject(), nullptr);
  const TVector4f Kept = Camera->Position()->AsVector();
  Camera->ScaleDistanceToTarget(0.5f);   // nothing without a target
  EXPECT_EQ(Camera->Position()->AsVector().Y, Kept.Y);
}
