// gallery.cpp - the gallery of the basic objects: points in their five styles, lines and their
// curves, the dummy cube, plane, sprite, cube, sphere, teapot, dodecahedron, mirror, height field
// and XYZ grid, one in each cell.
#include "gallery.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/mirror.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

namespace {

void GalleryColor(TQVRMaterial* AMaterial, const TVector4f& AColor)
{
  TQVRColor Diffuse(nullptr, AColor);
  TQVRColor Ambient(nullptr, {AColor.X * 0.35f, AColor.Y * 0.35f, AColor.Z * 0.35f, 1});
  TQVRColor Specular(nullptr, {0.4f, 0.4f, 0.4f, 1});
  AMaterial->FrontProperties()->SetDiffuse(&Diffuse);
  AMaterial->FrontProperties()->SetAmbient(&Ambient);
  AMaterial->FrontProperties()->SetSpecular(&Specular);
  AMaterial->FrontProperties()->SetShininess(32);
}

// A texture of the material made from a picture painted here.
void GalleryTexture(TQVRMaterial* AMaterial, const TQVRBitmap32& APixels, TQVRTextureMode AMode)
{
  TBitmap* Bitmap = APixels.ToBitmap();
  TPicture Picture;
  Picture.SetGraphic(Bitmap);
  delete Bitmap;
  TQVRTexture* Texture = AMaterial->GetTexture();
  Texture->SetImageClassName("TQVRPersistentImage");
  static_cast<TQVRPersistentImage*>(Texture->Image())->SetPicture(&Picture);
  Texture->SetTextureMode(AMode);
  Texture->SetDisabled(false);
}

// The holder of one cell: column 0..3 from the left, row 0..3 from the top.
TQVRDummyCube* GalleryCell(TQVRScene& AScene, int AColumn, int ARow)
{
  auto* Cell = AScene.ObjectRoot()->AddNewChild<TQVRDummyCube>();
  Cell->Position()->SetPoint((Single(AColumn) - 1.5f) * 3.2f, (1.5f - Single(ARow)) * 2.6f, 0);
  return Cell;
}

void GalleryNode(TQVRLines* ALines, Single AX, Single AY, const TVector4f& AColor)
{
  TQVRColor Color(nullptr, AColor);
  ALines->AddNode(AX, AY, 0)->SetColor(&Color);
}

// APixels: the point size at a gallery 800 pixels wide.
void GalleryPoints(TQVRScene& AScene, Single APixels)
{
  TQVRDummyCube* Cell = GalleryCell(AScene, 0, 0);
  const TQVRPointStyle Styles[5] = {psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive};
  for (int S = 0; S < 5; ++S) {
    auto* Points = Cell->AddNewChild<TQVRPoints>();
    Points->SetStyle(Styles[S]);
    Points->SetSize(APixels);
    Points->Position()->SetPoint(Single(S % 3) * 0.9f - 0.9f, S < 3 ? 0.45f : -0.5f, 0);
    for (int I = 0; I < 8; ++I) {
      const Single A = Single(I) * Single(M_PI) / 4;
      Points->Positions().Add(0.3f * std::cos(A), 0.3f * std::sin(A), 0);
      Points->Colors().AddXYZW(0.5f + 0.5f * std::cos(A), 0.5f + 0.5f * std::sin(A), 1 - Single(S) * 0.15f, 1);
    }
  }
}

void GalleryLines(TQVRScene& AScene)
{
  // A closed outline with cube markers.
  auto* Outline = GalleryCell(AScene, 1, 0)->AddNewChild<TQVRLines>();
  TQVRColor Yellow(nullptr, {1, 0.85f, 0.2f, 1});
  Outline->SetLineColor(&Yellow);
  Outline->SetLineWidth(2);
  Outline->SetNodesAspect(lnaCube);
  Outline->SetNodeSize(0.15f);
  for (int I = 0; I < 5; ++I) {
    const Single A = Single(I) * 2 * Single(M_PI) / 5 + Single(M_PI) / 2;
    Outline->AddNode(0.9f * std::cos(A), 0.9f * std::sin(A), 0);
  }

  // A cubic spline through coloured nodes, coloured along its length, with dodecahedra.
  auto* Spline = GalleryCell(AScene, 2, 0)->AddNewChild<TQVRLines>();
  Spline->SetSplineMode(lsmCubicSpline);
  Spline->SetOptions({loUseNodeColorForLines});
  Spline->SetLineWidth(3);
  Spline->SetNodesAspect(lnaDodecahedron);
  Spline->SetNodeSize(0.25f);
  const TVector4f Colors[4] = {{1, 0.2f, 0.2f, 1}, {1, 1, 0.2f, 1}, {0.2f, 1, 0.3f, 1}, {0.3f, 0.5f, 1, 1}};
  for (int I = 0; I < 4; ++I)
    GalleryNode(Spline, Single(I) * 0.6f - 0.9f, I % 2 ? 0.6f : -0.6f, Colors[I]);

  // A Bezier curve over its control polygon, stippled, with axes at the nodes.
  TQVRDummyCube* BezierCell = GalleryCell(AScene, 3, 0);
  auto* Bezier = BezierCell->AddNewChild<TQVRLines>();
  Bezier->SetSplineMode(lsmBezierSpline);
  Bezier->SetDivision(24);
  Bezier->SetLineWidth(2);
  TQVRColor Cyan(nullptr, {0.3f, 0.9f, 1, 1});
  Bezier->SetLineColor(&Cyan);
  Bezier->SetNodeSize(0.4f);
  auto* Polygon = BezierCell->AddNewChild<TQVRLines>();
  Polygon->SetNodesAspect(lnaInvisible);
  Polygon->SetLinePattern(0xF0F0);
  Polygon->SetOptions({loUseNodeColorForLines});
  const Single Control[4][2] = {{-1, -0.7f}, {-0.5f, 0.8f}, {0.5f, -0.8f}, {1, 0.7f}};
  for (const auto& C : Control) {
    Bezier->AddNode(C[0], C[1], 0);
    GalleryNode(Polygon, C[0], C[1], {0.7f, 0.7f, 0.7f, 1});
  }

  // A quadratic NURBS curve with clamped knots.
  auto* Nurbs = GalleryCell(AScene, 0, 1)->AddNewChild<TQVRLines>();
  Nurbs->SetSplineMode(lsmNURBSCurve);
  Nurbs->SetNURBSOrder(3);
  Nurbs->SetNURBSTolerance(2);
  for (Single K : {0, 0, 0, 1, 2, 3, 3, 3})
    Nurbs->NURBSKnots().Add(K);
  TQVRColor Orange(nullptr, {1, 0.55f, 0.1f, 1});
  Nurbs->SetLineColor(&Orange);
  Nurbs->SetLineWidth(3);
  Nurbs->SetNodesAspect(lnaCube);
  Nurbs->SetNodeSize(0.12f);
  const Single Nodes[5][2] = {{-1, -0.6f}, {-0.6f, 0.8f}, {0, -0.8f}, {0.6f, 0.8f}, {1, -0.6f}};
  for (const auto& N : Nodes)
    Nurbs->AddNode(N[0], N[1], 0);

  // Separate segments: a star of rays.
  auto* Star = GalleryCell(AScene, 2, 3)->AddNewChild<TQVRLines>();
  Star->SetSplineMode(lsmSegments);
  Star->SetOptions({loUseNodeColorForLines});
  Star->SetNodesAspect(lnaInvisible);
  Star->SetLineWidth(2);
  for (int I = 0; I < 12; ++I) {
    const Single A = Single(I) * Single(M_PI) / 6;
    GalleryNode(Star, 0.15f * std::cos(A), 0.15f * std::sin(A), {1, 1, 1, 1});
    GalleryNode(Star, 0.95f * std::cos(A), 0.95f * std::sin(A), {1, 0.3f + 0.05f * Single(I), 0.1f, 1});
  }
}

void GalleryFlatObjects(TQVRScene& AScene)
{
  // The stippled outline of a dummy cube around a turned dodecahedron.
  TQVRDummyCube* Holder = GalleryCell(AScene, 1, 1);
  auto* Outline = Holder->AddNewChild<TQVRDummyCube>();
  Outline->SetVisibleAtRunTime(true);
  Outline->SetCubeSize(1.6f);
  Outline->Turn(25);
  Outline->Pitch(15);
  auto* Dodecahedron = Outline->AddNewChild<TQVRDodecahedron>();
  Dodecahedron->Scale()->SetVector(2, 2, 2);
  Dodecahedron->Turn(20);
  GalleryColor(Dodecahedron->Material(), {0.85f, 0.25f, 0.2f, 1});

  // A tiled, textured plane leaning back.
  auto* Plane = GalleryCell(AScene, 2, 1)->AddNewChild<TQVRPlane>();
  Plane->SetWidth(2.4f);
  Plane->SetHeight(1.8f);
  Plane->SetXTiles(3);
  Plane->SetYTiles(2);
  Plane->SetStyle({psTileTexture});
  Plane->Pitch(-35);
  TQVRBitmap32 Checker;
  PaintCheckerboard(Checker, 64, 4);
  GalleryTexture(Plane->Material(), Checker, tmModulate);
  GalleryColor(Plane->Material(), {0.95f, 0.9f, 0.7f, 1});

  // Two billboards of a soft spot: one upright, one turned and mirrored.
  TQVRDummyCube* SpriteCell = GalleryCell(AScene, 3, 1);
  TQVRBitmap32 Spot;
  PaintSoftSpot(Spot, 64, true);
  for (int I = 0; I < 2; ++I) {
    auto* Sprite = SpriteCell->AddNewChild<TQVRSprite>();
    Sprite->Position()->SetPoint(I ? 0.45f : -0.45f, I ? -0.3f : 0.3f, 0);
    Sprite->SetWidth(I ? 1.6f : 1.2f);
    Sprite->SetHeight(1.2f);
    Sprite->SetRotation(I ? 30 : 0);
    Sprite->SetMirrorU(I == 1);
    Sprite->Turn(60);                          // still faces the camera
    GalleryTexture(Sprite->Material(), Spot, tmModulate);
    Sprite->Material()->SetBlendingMode(bmTransparency);
    TQVRColor Tint(nullptr, I ? TVector4f{0.4f, 0.8f, 1, 1} : TVector4f{1, 0.7f, 0.3f, 1});
    Sprite->Material()->FrontProperties()->SetDiffuse(&Tint);
    Sprite->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  }
}

void GallerySolids(TQVRScene& AScene)
{
  auto* Cube = GalleryCell(AScene, 0, 2)->AddNewChild<TQVRCube>();
  Cube->SetCubeWidth(1.3f);
  Cube->SetCubeHeight(1.1f);
  Cube->SetCubeDepth(1.1f);
  Cube->Turn(35);
  Cube->Pitch(25);
  GalleryColor(Cube->Material(), {0.3f, 0.55f, 0.95f, 1});

  // A sphere cut open in longitude, closed at the top by a flat disc and at the bottom by a cone.
  auto* Sphere = GalleryCell(AScene, 1, 2)->AddNewChild<TQVRSphere>();
  Sphere->SetRadius(0.9f);
  Sphere->SetSlices(32);
  Sphere->SetStacks(24);
  Sphere->SetTop(60);
  Sphere->SetBottom(-50);
  Sphere->SetStart(40);
  Sphere->SetStop(320);
  Sphere->SetTopCap(ctFlat);
  Sphere->SetBottomCap(ctCenter);
  Sphere->Pitch(25);
  Sphere->Turn(-20);
  GalleryColor(Sphere->Material(), {0.35f, 0.85f, 0.4f, 1});
  Sphere->Material()->SetFaceCulling(fcNoCull);

  auto* Teapot = GalleryCell(AScene, 2, 2)->AddNewChild<TQVRTeapot>();
  Teapot->Scale()->SetVector(2.2f, 2.2f, 2.2f);
  Teapot->Turn(-30);
  Teapot->Pitch(15);
  GalleryColor(Teapot->Material(), {0.9f, 0.75f, 0.3f, 1});

  // A mirror turned a little, reflecting a small sphere floating in front of it.
  TQVRDummyCube* MirrorCell = GalleryCell(AScene, 3, 2);
  auto* Mirror = MirrorCell->AddNewChild<TQVRMirror>();
  Mirror->SetWidth(2.2f);
  Mirror->SetHeight(1.8f);
  Mirror->Turn(-25);
  auto* Frame = Mirror->AddNewChild<TQVRLines>();
  Frame->SetNodesAspect(lnaInvisible);
  Frame->SetLineWidth(2);
  for (const auto& C : {std::pair{1.1f, 0.9f}, {-1.1f, 0.9f}, {-1.1f, -0.9f}, {1.1f, -0.9f}})
    Frame->AddNode(C.first, C.second, 0);
  auto* Ball = MirrorCell->AddNewChild<TQVRSphere>();
  Ball->SetRadius(0.35f);
  Ball->Position()->SetPoint(0.5f, 0.1f, 0.9f);
  GalleryColor(Ball->Material(), {0.95f, 0.3f, 0.7f, 1});
  Mirror->SetMirrorObject(Ball);
}

void GalleryGraphs(TQVRScene& AScene)
{
  auto* Field = GalleryCell(AScene, 0, 3)->AddNewChild<TQVRHeightField>();
  Field->XSamplingScale()->SetMin(-1);
  Field->XSamplingScale()->SetMax(1.001f);
  Field->XSamplingScale()->SetStep(0.04f);
  Field->YSamplingScale()->SetMin(-1);
  Field->YSamplingScale()->SetMax(1);
  Field->YSamplingScale()->SetStep(0.04f);
  Field->SetColorMode(hfcmAmbientAndDiffuse);
  Field->SetOnGetHeight([](Single AX, Single AY, Single& AZ, TVector4f& AColor, TTexPoint&) {
    const Single R = AX * AX + AY * AY;
    AZ = std::cos(12 * R) / (2 * (6.28f * R + 1));
    AColor = {0.3f + AZ, 0.5f + AZ * 0.6f, 1 - AZ, 1};
  });
  Field->Pitch(50);
  Field->Scale()->SetVector(1.1f, 1.1f, 1.1f);

  auto* Grid = GalleryCell(AScene, 1, 3)->AddNewChild<TQVRXYZGrid>();
  for (TQVRSamplingScale* Scale : {Grid->XSamplingScale(), Grid->YSamplingScale(), Grid->ZSamplingScale()}) {
    Scale->SetMin(-0.8f);
    Scale->SetMax(0.8f);
    Scale->SetStep(0.4f);
  }
  Grid->SetParts({gpX, gpY, gpZ});
  TQVRColor Green(nullptr, {0.3f, 1, 0.5f, 1});
  Grid->SetLineColor(&Green);
  Grid->Turn(30);
  Grid->Pitch(20);

  // A dummy cube that keeps its group of small cubes in one display list.
  TQVRDummyCube* Group = GalleryCell(AScene, 3, 3);
  auto* Amalgam = Group->AddNewChild<TQVRDummyCube>();
  Amalgam->SetAmalgamate(true);
  Amalgam->Turn(20);
  Amalgam->Pitch(20);
  for (int I = 0; I < 9; ++I) {
    auto* Small = Amalgam->AddNewChild<TQVRCube>();
    Small->SetCubeWidth(0.4f);
    Small->SetCubeHeight(0.4f + 0.1f * Single(I % 3));
    Small->SetCubeDepth(0.4f);
    Small->Position()->SetPoint(Single(I % 3) * 0.6f - 0.6f, Single(I / 3) * 0.6f - 0.6f, 0);
    GalleryColor(Small->Material(), {0.5f + 0.05f * Single(I), 0.3f, 0.9f - 0.08f * Single(I), 1});
  }
}

}  // namespace

void PaintCheckerboard(TQVRBitmap32& ABitmap, Integer ASize, Integer ACells)
{
  ABitmap.SetWidth(ASize);
  ABitmap.SetHeight(ASize);
  const Integer Cell = std::max(ASize / ACells, 1);
  for (Integer Y = 0; Y < ASize; ++Y) {
    Byte* Row = ABitmap.ScanLine(Y);
    for (Integer X = 0; X < ASize; ++X) {
      const bool Light = ((X / Cell) + (Y / Cell)) % 2 == 0;
      Row[X * 4] = Light ? 240 : 40;
      Row[X * 4 + 1] = Light ? 240 : 90;
      Row[X * 4 + 2] = Light ? 230 : 160;
      Row[X * 4 + 3] = 255;
    }
  }
}

void PaintSoftSpot(TQVRBitmap32& ABitmap, Integer ASize, bool AWithDot)
{
  ABitmap.SetWidth(ASize);
  ABitmap.SetHeight(ASize);
  const Single Half = Single(ASize) / 2;
  for (Integer Y = 0; Y < ASize; ++Y) {
    Byte* Row = ABitmap.ScanLine(Y);
    for (Integer X = 0; X < ASize; ++X) {
      const Single DX = (Single(X) + 0.5f - Half) / Half, DY = (Single(Y) + 0.5f - Half) / Half;
      const Single D = std::sqrt(DX * DX + DY * DY);
      // A soft disc with a bright dot towards its upper right corner (rows run bottom up).
      const Single Dot = AWithDot ? std::hypot(DX - 0.45f, DY - 0.45f) : 1;
      const Single A = std::max(D >= 1 ? 0 : 1 - D, Dot < 0.22f ? 1 : 0.0f);
      const Single Light = Dot < 0.22f ? 1 : 0.55f + 0.45f * A;
      Row[X * 4] = Row[X * 4 + 1] = Row[X * 4 + 2] = Byte(255 * Light);
      Row[X * 4 + 3] = Byte(255 * A);
    }
  }
}

void BuildGallery(TQVRScene& AScene, TQVRMemoryViewer& AViewer)
{
  TQVRSceneBuffer* Buffer = AViewer.Buffer();
  Buffer->SetBackgroundColor(0x402820);         // a dark blue-grey
  TContextOptions Options = Buffer->ContextOptions();
  Options.Include(roStencilBuffer);
  Buffer->SetContextOptions(Options);
  auto* Light = AScene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->SetLightStyle(lsOmni);
  Light->Position()->SetPoint(-4, 8, 12);
  const Single Scale = std::min(Single(AViewer.Width()) / 800, Single(AViewer.Height()) / 640);
  GalleryPoints(AScene, std::max(12 * Scale, 2.0f));
  GalleryLines(AScene);
  GalleryFlatObjects(AScene);
  GallerySolids(AScene);
  GalleryGraphs(AScene);
  auto* Camera = AScene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 0, 16);
  // Why: the lens is a 35-mm camera's on a screen of fixed dots per inch, so the same framing at
  // another size needs a focal length in proportion (to the width, or the height when narrower).
  Camera->SetFocalLength(125 * Scale);
  Camera->SetDepthOfView(40);
  AViewer.SetCamera(Camera);
}
