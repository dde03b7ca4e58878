// scene_objects_test.cpp - material passes of material objects, proxies, render points, drawing
// by event, camera-invariant drawing and the streaming of a scene's objects.
#include "qvrbase/scene/scene_objects.h"

#include <gtest/gtest.h>

#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/plane_sprite.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "scene_fixture.h"

namespace {

// A material object that logs its Tag each time its geometry is drawn.
class TLoggingMaterialObject : public TQVRCustomSceneObject
{
public:
  explicit TLoggingMaterialObject(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
  {
    // Direct drawing keeps the object out of display lists. With a list, a second Render could
    // replay it without calling DrawGeometry, and the log would miss that draw.
    FObjectStyle.Include(osDirectDraw);
  }
  // Writes to the same log as TLoggingObject, which the fixture empties before each test.
  void DrawGeometry(TQVRRenderContextInfo&) override { TLoggingObject::Log().push_back(Tag()); }
};

// A shader that asks for AAgain more passes each time the material is applied.
class TPassShader : public TQVRShader
{
public:
  explicit TPassShader(int AAgain) : TQVRShader(nullptr), FAgain(AAgain) {}

protected:
  void DoApply(TQVRRenderContextInfo&, TQVRLibMaterial*) override { FLeft = FAgain; }
  // Returning true asks for another pass. With FAgain at 1 the first call sees 1 and returns true,
  // the second sees 0 and returns false, which makes two passes. DoApply refills the counter for
  // the next use.
  bool DoUnApply(TQVRRenderContextInfo&) override { return FLeft-- > 0; }

private:
  int FAgain, FLeft = 0;
};

// Remembers the model-view translation at which its geometry is drawn.
class TPlaceProbe : public TQVRImmaterialSceneObject
{
public:
  explicit TPlaceProbe(TComponent* AOwner) : TQVRImmaterialSceneObject(AOwner) { FObjectStyle.Include(osDirectDraw); }
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    TMatrix4f M;
    // OpenGL stores matrices by columns, so the sixteen floats put its fourth column, the
    // translation, into M[3].
    glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
    Places.push_back(M[3]);
  }
  std::vector<TVector4f> Places;
};

// Takes draw and free events in one list so that their order can be checked: 0 and 9 stand for the
// two draw events, 1 and 2 for the two free events.
struct TFreeLog
{
  std::vector<int> Freed;
  void FreedOne(TQVRBaseSceneObject*) { Freed.push_back(1); }
  void FreedTwo(TQVRBaseSceneObject*) { Freed.push_back(2); }
  void Draw(TQVRBaseSceneObject*, TQVRRenderContextInfo&) { Freed.push_back(0); }
  void DrawOther(TQVRBaseSceneObject*, TQVRRenderContextInfo&) { Freed.push_back(9); }
};

}  // namespace

TEST_F(TRenderRecordFixture, AMaterialObjectDrawsOncePerPassAndOnceWhenMaterialsAreIgnored)
{
  TQVRMaterialLibrary Library(nullptr);
  TQVRLibMaterial* Twice = Library.Materials()->Add();
  TPassShader Shader(1);
  Twice->SetShader(&Shader);
  TLoggingMaterialObject Object(nullptr);
  Object.SetTag(7);
  Object.Material()->SetMaterialLibrary(&Library);
  // The object finds its material by name in the library set just before, not by pointer.
  Object.Material()->SetLibMaterialName(Twice->Name());
  Object.Render(FRci);
  // One pass of its own and one that the shader asks for: the geometry is drawn twice.
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{7, 7}));
  TLoggingObject::Log().clear();
  // Ignoring materials also leaves out the shader, so nobody asks for a second pass and the object
  // draws once.
  FRci.IgnoreMaterials = true;
  Object.Render(FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{7}));
  // Locals are destroyed in reverse order, so the shader goes before the library. Taking it off
  // the material first keeps the library from holding a pointer to a destroyed shader.
  Twice->SetShader(nullptr);
}

TEST_F(TRenderRecordFixture, AProxyDrawsItsMasterAtItsOwnPlaceOnce)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Master = new TPlaceProbe(nullptr);
  Root.AppendChild(Master);
  Master->Position()->SetPoint(5, 0, 0);
  auto* Proxy = Root.AddNewChild<TQVRProxyObject>();
  Proxy->Position()->SetPoint(0, 3, 0);
  Proxy->SetMasterObject(Master);
  // Starting from the identity matrix makes the recorded places the plain sum of the objects' own
  // offsets.
  glLoadIdentity();
  Proxy->Render(FRci);
  // This set leaves out the master's own transformation, so the second draw stands at the proxy's
  // offset alone: (0, 3) where the first had (5, 3).
  Proxy->SetProxyOptions({pooEffects, pooObjects});
  Proxy->Render(FRci);
  ASSERT_EQ(Master->Places.size(), 2u);
  EXPECT_EQ(Master->Places[0].X, 5);   // with the master's own offset
  EXPECT_EQ(Master->Places[0].Y, 3);
  EXPECT_EQ(Master->Places[1].X, 0);   // without it
  EXPECT_EQ(Master->Places[1].Y, 3);

  // A proxy drawn again by its own master draws nothing the second time.
  Master->Places.clear();
  Root.RemoveChild(Proxy, false);
  // Now the proxy is a child of its own master, so drawing the master reaches the proxy again. The
  // proxy has to notice that it is already drawing, or the two would call each other without end.
  Master->AppendChild(Proxy);
  Proxy->Render(FRci);
  EXPECT_EQ(Master->Places.size(), 1u);
  // A proxy that names itself as master has nothing to draw, so the count stays at 1.
  Proxy->SetMasterObject(Proxy);
  Proxy->Render(FRci);
  EXPECT_EQ(Master->Places.size(), 1u);
  Proxy->SetMasterObject(Master);
  delete Master;                        // frees the proxy too
}

TEST_F(TRenderRecordFixture, AProxyForgetsAFreedMaster)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Master = Root.AddNewChild<TQVRBaseSceneObject>();
  auto* Proxy = Root.AddNewChild<TQVRProxyObject>();
  Proxy->SetMasterObject(Master);
  // The proxy has no size of its own and answers with its master's, which reaches 0.5 from the
  // centre.
  EXPECT_FLOAT_EQ(Proxy->GetUnscaledDimensions().X, 0.5f);
  Master->Position()->SetPoint(0, 0, -5);
  Proxy->Position()->SetPoint(10, 0, 0);
  TVector4f Hit;
  // The master's offset of -5 plays no part. The ray is tested as if the master stood at (10, 0,
  // 0), which is where the ray starts.
  EXPECT_TRUE(Proxy->IntersectRay({10, 0, 0, 1}, {0, 0, -1, 0}, &Hit, nullptr));
  // The master stands where the proxy stands: the ray starts at its centre and leaves it.
  EXPECT_NEAR(Hit.X, 10, 1e-5);
  // The hit lies on a sphere around the master whose radius is half the diagonal of its box: the
  // root of 3 * 0.5 * 0.5 = 0.75, about 0.866. The ray starts inside, so it meets the far side.
  EXPECT_NEAR(Hit.Z, -std::sqrt(0.75f), 1e-5);
  delete Master;
  EXPECT_EQ(Proxy->MasterObject(), nullptr);
  // Without a master there is nothing to hit, and drawing the proxy must also do nothing. Both
  // outputs may be null when the caller only wants the answer.
  EXPECT_FALSE(Proxy->IntersectRay({10, 0, 0, 1}, {0, 0, -1, 0}, nullptr, nullptr));
  Proxy->Render(FRci);
}

TEST_F(TRenderRecordFixture, RenderPointsCallTheirEventsInOrderAndFreeThemLastFirst)
{
  // The log is declared outside the block because the free events run when the point is destroyed
  // at its end, and they still write into it.
  TFreeLog Log;
  {
    TQVRRenderPoint Point(nullptr);
    Point.AddRenderEvent(TQVRRenderPointEvent::Of<&TFreeLog::Draw>(&Log),
                         TQVRRenderPointFreeEvent::Of<&TFreeLog::FreedOne>(&Log));
    Point.AddRenderEvent(TQVRRenderPointEvent::Of<&TFreeLog::DrawOther>(&Log),
                         TQVRRenderPointFreeEvent::Of<&TFreeLog::FreedTwo>(&Log));
    // The same method on another object is a different event, so removing it must leave both
    // registered events in place.
    TFreeLog Stranger;
    Point.RemoveRenderEvent(TQVRRenderPointEvent::Of<&TFreeLog::Draw>(&Stranger));   // never added
    EXPECT_EQ(Point.RenderEventCount(), 2);
    Point.Render(FRci);
    EXPECT_EQ(Log.Freed, (std::vector<int>{0, 9}));
    // Cleared so that only the free events, called while the point is destroyed, remain to be
    // compared.
    Log.Freed.clear();
  }
  EXPECT_EQ(Log.Freed, (std::vector<int>{2, 1}));
}

TEST_F(TRenderRecordFixture, DirectDrawingWithABuildListRunsItsEventOnlyWhenTheListIsBuilt)
{
  TQVRDirectOpenGL Direct(nullptr);
  int Calls = 0;
  Direct.OnRender = [&Calls](TQVRBaseSceneObject*, TQVRRenderContextInfo&) { ++Calls; };
  Direct.Render(FRci);
  Direct.Render(FRci);
  EXPECT_EQ(Calls, 2);
  // From here on the first Render records the list and calls the event once more, 3 in all, and
  // the second only replays it.
  Direct.SetUseBuildList(true);
  Direct.Render(FRci);
  Direct.Render(FRci);
  EXPECT_EQ(Calls, 3);
  Direct.SetBlend(true);   // a structure change
  EXPECT_TRUE(Direct.IsBlended());
  Direct.Render(FRci);
  EXPECT_EQ(Calls, 4);
  // The list is released while the fixture's context is still current.
  Direct.FreeGLHandles();
}

TEST(TQVRCameraInvariantObject, PositionInvarianceDrawsAtTheCamera)
{
  TViewedScene V;
  V.Camera->Position()->SetPoint(3, 4, 10);
  auto* Invariant = new TQVRCameraInvariantObject(nullptr);
  V.Scene.ObjectRoot()->AppendChild(Invariant);
  Invariant->SetInvarianceMode(cimCameraPosition);
  auto* Probe = new TPlaceProbe(nullptr);
  Invariant->AppendChild(Probe);
  // This probe hangs outside the invariant object and gives the ordinary view for comparison: the
  // camera at (3, 4, 10) puts the origin at -3 and -10.
  auto* Plain = new TPlaceProbe(nullptr);
  V.Scene.ObjectRoot()->AppendChild(Plain);
  V.Viewer.Render();
  ASSERT_EQ(Probe->Places.size(), 1u);
  EXPECT_NEAR(Probe->Places[0].X, 0, 1e-5);   // the camera's own place
  EXPECT_NEAR(Probe->Places[0].Z, 0, 1e-5);
  EXPECT_NEAR(Plain->Places[0].X, -3, 1e-5);
  EXPECT_NEAR(Plain->Places[0].Z, -10, 1e-5);
}

TEST(TQVRScene, StreamedObjectsFindTheirRootsAndSlots)
{
  RegisterClass(&TQVRBaseSceneObject::StaticClass());
  TQVRBaseSceneObject Form(nullptr);
  Form.SetName("Form");
  TQVRScene Source(&Form);
  Source.SetName("Scene");
  auto* Camera = new TQVRCamera(&Form);
  Camera->SetName("Eye");
  Source.CameraRoot()->AppendChild(Camera);
  Camera->SetFocalLength(35);
  auto* Light = new TQVRLightSource(&Form);
  Light->SetName("Lamp");
  Source.ObjectRoot()->AppendChild(Light);
  Light->SetSpotCutOff(20);
  Light->Position()->SetPoint(1, 2, 3);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);

  // Writing leaves the position at the end of the stream, so it has to go back to the start before
  // reading.
  Stream.SetPosition(0);
  TQVRScene Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  // The camera and the light must each come back below their own root, not both below one of them.
  ASSERT_EQ(Copy.CameraRoot()->Count(), 1);
  ASSERT_EQ(Copy.ObjectRoot()->Count(), 1);
  auto* ReadCamera = dynamic_cast<TQVRCamera*>(Copy.CameraRoot()->GetChild(0));
  auto* ReadLight = dynamic_cast<TQVRLightSource*>(Copy.ObjectRoot()->GetChild(0));
  ASSERT_NE(ReadCamera, nullptr);
  ASSERT_NE(ReadLight, nullptr);
  EXPECT_EQ(ReadCamera->FocalLength(), 35);
  EXPECT_EQ(ReadLight->SpotCutOff(), 20);
  EXPECT_EQ(ReadLight->Position()->Y(), 2);
  // A light takes its slot when it joins the scene, so the one read from the stream must already
  // stand in the first slot of the copy.
  EXPECT_EQ(Copy.Lights()[0], ReadLight);
  delete ReadCamera;
  delete ReadLight;
}

TEST(TQVRScene, AStreamedSceneResolvesItsReferencesAmongItsOwnersComponents)
{
  RegisterClass(&TQVRBaseSceneObject::StaticClass());
  TQVRBaseSceneObject Form(nullptr);
  Form.SetName("Form");
  TQVRScene Source(&Form);
  Source.SetName("Scene");
  auto* Lamp = new TQVRLightSource(&Form);
  Lamp->SetName("Lamp");
  Source.ObjectRoot()->AppendChild(Lamp);
  // The pole belongs to the form but isn't part of the scene, so the scene's stream can hold only
  // its name, as the target of the second camera.
  TQVRDummyCube Pole(&Form);
  Pole.SetName("Pole");
  auto* Eye = new TQVRCamera(&Form);
  Eye->SetName("Eye");
  Source.CameraRoot()->AppendChild(Eye);
  Eye->SetTargetObject(Lamp);
  auto* Far = new TQVRCamera(&Form);
  Far->SetName("Far");
  Source.CameraRoot()->AppendChild(Far);
  Far->SetTargetObject(&Pole);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);

  // The copy belongs to another form with a pole of its own; the reader's root stays the copy.
  TQVRBaseSceneObject OtherForm(nullptr);
  OtherForm.SetName("Form");
  TQVRDummyCube OtherPole(&OtherForm);
  OtherPole.SetName("Pole");
  TQVRScene Copy(&OtherForm);
  Stream.SetPosition(0);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  ASSERT_EQ(Copy.CameraRoot()->Count(), 2);
  auto* ReadEye = dynamic_cast<TQVRCamera*>(Copy.CameraRoot()->GetChild(0));
  auto* ReadFar = dynamic_cast<TQVRCamera*>(Copy.CameraRoot()->GetChild(1));
  ASSERT_NE(ReadEye, nullptr);
  ASSERT_NE(ReadFar, nullptr);
  // The lamp travelled with the scene, so the camera must aim at the copied lamp and not at the
  // one in the source.
  EXPECT_EQ(ReadEye->TargetObject(), Copy.ObjectRoot()->GetChild(0));
  // The pole didn't travel, so its name is looked up among the components of the copy's owner.
  // That finds the other form's pole and not the original one.
  EXPECT_EQ(ReadFar->TargetObject(), &OtherPole);
  // Objects read into a scene get the scene's owner as their own.
  EXPECT_EQ(ReadEye->Owner(), &OtherForm);
}

TEST(TQVRMaterial, ItsExtraTexturesTravelWithItAndALibraryMaterialOnlyByName)
{
  TQVRMaterialLibrary Library(nullptr);
  Library.SetName("Lib");
  Library.Materials()->Add()->SetName("Stone");
  TQVRPlane Source(nullptr);
  Source.SetName("Ground");
  TQVRTextureExItem* Extra = Source.Material()->GetTextureEx()->Add();
  Extra->SetTextureIndex(3);
  // The three factors differ, so an axis that was mixed up on the way would show in the check of
  // Y.
  Extra->TextureScale()->SetVector(2, 4, 1);
  TQVRPlane Plain(nullptr);
  Plain.SetName("Plain");
  Plain.Material()->SetMaterialLibrary(&Library);
  Plain.Material()->SetLibMaterialName("Stone");
  // Makes sure that the name really leads to a library material before the object is written;
  // otherwise the round trip would only prove that a string survives.
  ASSERT_NE(Plain.Material()->LibMaterial(), nullptr);

  const auto RoundTrip = [](TQVRPlane& AFrom, TQVRPlane& ATo) {
    TMemoryStream Stream;
    TWriter::WriteComponentToStream(&Stream, &AFrom);
    Stream.SetPosition(0);
    TReader::ReadComponentFromStream(&Stream, &ATo);
  };
  TQVRPlane Copy(nullptr);
  RoundTrip(Source, Copy);
  ASSERT_TRUE(Copy.Material()->HasTextureEx());
  ASSERT_EQ(Copy.Material()->GetTextureEx()->Count(), 1);
  const TQVRTextureExItem* Read = Copy.Material()->GetTextureEx()->GetItem(0);
  EXPECT_EQ(Read->TextureIndex(), 3);
  EXPECT_FLOAT_EQ(Read->TextureScale()->Y(), 4);

  // No extra textures: nothing is written for them; the library material goes as its name alone.
  TQVRPlane PlainCopy(nullptr);
  RoundTrip(Plain, PlainCopy);
  EXPECT_FALSE(PlainCopy.Material()->HasTextureEx());
  // The copy was never given a library, so only the name can have come from the stream.
  EXPECT_EQ(PlainCopy.Material()->LibMaterialName(), "Stone");
}
