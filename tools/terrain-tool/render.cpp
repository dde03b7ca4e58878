// terrain-tool render, texture, region and ray: the terrain drawn in one headless frame (EGL through
// the engine's GL layer), its counters, and the pictures of the terrain and border textures.
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/gui/mini_map.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/material_library_container.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "platform/usage.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "terrain_tool.h"

namespace {

// Width and height of the frame. It is square, which suits the overhead camera's single extent for
// both axes.
constexpr Integer cRenderSide = 512;
constexpr Integer cPaletteSize = 16;

// The tile colours without resources: tile t shows colour t mod 16.
const Byte Palette[cPaletteSize][3] = {
    {200, 40, 40},  {40, 160, 40},  {40, 60, 200},  {210, 190, 60}, {150, 90, 40},  {60, 180, 180},
    {170, 60, 170}, {230, 230, 230}, {90, 90, 90},  {250, 140, 60}, {120, 200, 90}, {60, 110, 160},
    {200, 150, 170}, {100, 60, 20}, {20, 90, 60},   {160, 160, 40},
};

// Infinities and NaN are refused along with text that does not parse, because they would spread
// through the camera and ray calculations. AWhat names the argument in the message.
Single RenderFloat(const String& AText, const String& AWhat)
{
  Single Value = 0;
  if (!TryStrToFloat(AText, Value) || !std::isfinite(Value))
    throw EUsageError(Format("%s: \"%s\" is not a number", AWhat, AText));
  return Value;
}

// One headless frame of a terrain: the scene, its camera, the horizon pass and the tile materials.
struct TRenderScene
{
  // Terrain is built on the scene's root and PaletteSet on the first palette tile, so Scene and
  // PaletteTiles must stay declared above them.
  TRenderScene() : Terrain(Scene.ObjectRoot()), PaletteSet(&PaletteTiles[0], nullptr)
  {
    Viewer.SetWidth(cRenderSide);
    Viewer.SetHeight(cRenderSide);
    Viewer.EnsureContext();
    // The order of the children matters for drawing: the horizon comes first, then the terrain,
    // then the cover.
    Horizon = Scene.ObjectRoot()->AddNewChild<TXHorizonRender>();
    Scene.ObjectRoot()->AppendChild(&Terrain);
    // The cover last, after the terrain's own drawing has stored its box.
    CoverPass = new TQVRDirectOpenGL(nullptr);
    Scene.ObjectRoot()->AppendChild(CoverPass);
    // The handler keeps this object's address, so a TRenderScene must stay where it was built and
    // not be copied or moved.
    CoverPass->OnRender = [this](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { Terrain.RenderCover(ARci); };
    Horizon->SetTerrain(&Terrain);
    Horizon->SetRenderTree(Scene.ObjectRoot());
    // The mini-map draws the terrain texture from above, as in the game.
    MiniMap.SetTargetObject(&Terrain);
    MiniMap.SetCamera(Scene.CameraRoot()->AddNewChild<TQVRCamera>());
    MiniMap.SetHorizonRender(Horizon);
    Horizon->SetMiniMap(&MiniMap);
  }
  ~TRenderScene()
  {
    // The horizon node lives in the scene, but MiniMap and Terrain are declared after Scene and so
    // are destroyed before it. Unhooking them here keeps the node from holding pointers to dead
    // objects.
    Horizon->SetMiniMap(nullptr);
    Horizon->SetTerrain(nullptr);
  }

  void UsePalette()
  {
    for (Integer I = 0; I < cPaletteSize; ++I) {
      TQVRLibMaterial* M = PaletteMaterials.Materials()->Add();
      M->SetName("tile" + std::to_string(I));
      TQVRTexture* T = M->Material()->GetTexture();
      // The image class has to be chosen before the cast below, which relies on the image being a
      // TQVRPersistentImage.
      T->SetImageClassName("TQVRPersistentImage");
      TBitmap* Bitmap = static_cast<TQVRPersistentImage*>(T->Image())->Picture()->Bitmap();
      Bitmap->SetSize(4, 4);
      for (Integer Y = 0; Y < 4; ++Y)
        for (Integer X = 0; X < 4; ++X) {
          Byte* P = Bitmap->ScanLine(Y) + Bitmap->BytesPerPixel() * X;
          // Bitmap bytes run blue, green, red while the table is red, green, blue: the first
          // colour, 200, 40, 40, is stored as 40, 40, 200.
          P[0] = Palette[I][2];
          P[1] = Palette[I][1];
          P[2] = Palette[I][0];
        }
      // The pixels were written straight into the bitmap's memory, so the texture has to be told
      // that they changed.
      T->NotifyImageChange();
      // Replace shows the texture's colour as it is, so a tile can be recognised in the picture by
      // its palette entry.
      T->SetTextureMode(tmReplace);
      T->SetDisabled(false);
      PaletteTiles[I].MaterialIndex = I;
      PaletteTiles[I].TileScheme = tsSingle;
      PaletteSet.AddEntry(&PaletteTiles[I], nullptr);
    }
    Terrain.SetTerrainSet(&PaletteSet);
    Terrain.HeightField()->SetMaterialLibrary(&PaletteMaterials);
  }

  void UseResources(const String& ADir)
  {
    // Kept in a member because the terrain goes on using the sets, tiles and cover. Libraries is
    // declared before Terrain and so is released after it.
    Libraries = std::make_unique<TTerrainToolLibraries>();
    Libraries->Load(ADir);
    // Checked before Get(0), the set that is used; further sets in the resources play no part
    // here.
    if (Libraries->Sets.Count() == 0)
      throw Exception(Format("%s: the resources hold no terrain set", ADir));
    Terrain.SetTerrainSet(Libraries->Sets.Get(0));
    Terrain.HeightField()->SetMaterialLibrary(Libraries->Tiles.Materials()->Library());
    Terrain.HeightField()->SetCoverManager(&Libraries->Cover);
  }

  // Straight down over the whole extent, or in perspective from APosition to the map's centre.
  void PlaceCamera(const TVector3f* APosition)
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    // The extent depends on whether the horizon is enabled, so SetEnabled must come before this
    // call. The lower bound of 1 keeps the division for the focal length valid for an empty
    // terrain.
    const Single Extent = Horizon->Enabled() ? std::max({Horizon->GetExtentX(), Horizon->GetExtentY(), 1.0f})
                                             : Single(std::max({Terrain.Width(), Terrain.Height(), 1}));
    if (!APosition) {
      Camera->SetCameraStyle(csOrthogonal);
      // Low enough for the horizon pass, whose far plane is the map's and the borders' diagonal.
      const Single Top = std::max(Terrain.TerrainData()->MaxHeight(), 0.0f) + 10;
      Camera->Position()->SetPoint(0, Top, 0);
      Camera->Direction()->SetVector(0, -1, 0);
      // Looking down, the view cannot use y as its up direction. With -z up, x grows to the right
      // in the picture and the command line's positive Z is at the top.
      Camera->Up()->SetVector(0, 0, -1);
      // The focal length shrinks as the map grows, so that the whole extent fits: 64 units give
      // 1.5625, 128 give about 0.78.
      Camera->SetFocalLength(100 / Extent);
      Camera->SetDepthOfView(4000);
    } else {
      const TVector3f P = *APosition;
      const Single Length = std::sqrt(P.X * P.X + P.Y * P.Y + P.Z * P.Z);
      if (Length <= 0)
        throw Exception("--camera: the camera stands on the map's centre");
      Camera->Position()->SetPoint(P.X, P.Y, P.Z);
      // The direction is the reversed position brought to length 1: from (0, 30, 40) the length is
      // 50 and the camera looks along (0, -0.6, -0.8). A position at the centre has no direction
      // and is refused above.
      Camera->Direction()->SetVector(-P.X / Length, -P.Y / Length, -P.Z / Length);
      // Almost straight above or below the centre, y would be parallel to the line of sight and
      // fix no orientation, so -z takes its place.
      if (std::fabs(P.X) + std::fabs(P.Z) < 1e-4f)
        Camera->Up()->SetVector(0, 0, -1);
      else
        Camera->Up()->SetVector(0, 1, 0);
      // The view reaches well past the centre to take in the far side: a distance of 50 and an
      // extent of 64 give 306.
      Camera->SetDepthOfView(Length + 4 * Extent);
    }
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    Viewer.Buffer()->SetLighting(false);
  }

  // Reads the RGB texels of texture AName (ASide x ASide).
  std::vector<Byte> ReadTexture(Cardinal AName, Integer ASide)
  {
    // glGetTexImage writes the whole level 0 whatever the buffer's size, so ASide must be the
    // texture's true side or the copy runs past the end.
    std::vector<Byte> Texels(size_t(ASide) * size_t(ASide) * 3);
    TQVRContext* Context = Viewer.Buffer()->RenderingContext();
    // The GL calls below need the viewer's context to be current; Leave gives it back once the
    // texels are copied.
    Context->Enter();
    glBindTexture(GL_TEXTURE_2D, AName);
    // By default GL pads each row to a multiple of 4 bytes; with 3-byte texels that would add
    // bytes the tightly packed vector has no room for whenever the side is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, Texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    Context->Leave();
    return Texels;
  }

  // Declared first and so destroyed last, which keeps the GL context in place while the scene and
  // the materials are taken down.
  TQVRMemoryViewer Viewer{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary PaletteMaterials{nullptr};
  TXTileBlock PaletteTiles[cPaletteSize];
  std::unique_ptr<TTerrainToolLibraries> Libraries;
  TXTerrain Terrain;
  TXTerrainSet PaletteSet;
  TXHorizonRender* Horizon = nullptr;
  TXMiniMap MiniMap;
  TQVRDirectOpenGL* CoverPass = nullptr;
  TQVRCamera* Camera = nullptr;
};

// Writes ASide x ASide RGB texels as a PNG, texel (AColumn(x, y), ARow(x, y)) at pixel (x, y).
template <class F> void WriteTexelsPng(const String& APath, const std::vector<Byte>& ATexels, Integer ASide, F AIndex)
{
  // One buffer serves all the rows: the returned pointer holds just the row asked for last, and
  // the next call overwrites it.
  std::vector<Byte> Row(size_t(ASide) * 4);
  WriteRowsPng(APath, ASide, ASide, [&](Integer AY) -> const Byte* {
    for (Integer X = 0; X < ASide; ++X) {
      const size_t I = AIndex(X, AY) * 3;
      Row[size_t(X) * 4 + 0] = ATexels[I];
      Row[size_t(X) * 4 + 1] = ATexels[I + 1];
      Row[size_t(X) * 4 + 2] = ATexels[I + 2];
      Row[size_t(X) * 4 + 3] = 255;
    }
    return Row.data();
  });
}

}  // namespace

int TerrainToolRender(const std::vector<String>& AArgs)
{
  const String& Command = AArgs[0];
  // Counts the command itself: region takes a map, a region name and an output file, the other
  // commands a map and an output file. Options start after these.
  const size_t Fixed = Command == "region" ? 4 : 3;
  if (AArgs.size() < Fixed)
    return TerrainToolUsage();
  String Resources;
  // The texture and region commands have the horizon on from the start; render turns it on with
  // --horizon.
  bool Wire = false, WithHorizon = Command != "render", Cover = false, HasCamera = false, HasMask = false;
  TVector3f CameraAt{};
  Single MaskCorners[4] = {};
  for (size_t I = Fixed; I < AArgs.size(); ++I) {
    const String& A = AArgs[I];
    // An option that lacks its value matches no branch and ends in the usage text.
    if (A == "--res" && I + 1 < AArgs.size())
      Resources = AArgs[++I];
    else if (Command == "render" && A == "--camera" && I + 1 < AArgs.size()) {
      const String& Value = AArgs[++I];
      // A missing first comma carries npos over to C2, so one test covers both. "10,20,-5" has its
      // commas at 2 and 5 and splits into 10, 20 and -5.
      const size_t C1 = Value.find(','), C2 = C1 == String::npos ? C1 : Value.find(',', C1 + 1);
      if (C2 == String::npos)
        throw EUsageError(Format("--camera: \"%s\" is not X,Y,Z", Value));
      CameraAt = {RenderFloat(Value.substr(0, C1), "--camera X"), RenderFloat(Value.substr(C1 + 1, C2 - C1 - 1), "--camera Y"),
                  RenderFloat(Value.substr(C2 + 1), "--camera Z")};
      HasCamera = true;
    } else if (Command == "render" && A == "--mask" && I + 1 < AArgs.size()) {
      // The pattern mask's rectangle X1,Z1,X2,Z2, its free cells filled from its centre.
      String Rest = AArgs[++I];
      for (Integer K = 0; K < 4; ++K) {
        // The last number takes all the remaining text, so surplus commas end up in it and are
        // left for RenderFloat to judge.
        const size_t Comma = K < 3 ? Rest.find(',') : Rest.size();
        if (Comma == String::npos)
          throw EUsageError(Format("--mask: \"%s\" is not X1,Z1,X2,Z2", AArgs[I]));
        MaskCorners[K] = RenderFloat(Rest.substr(0, Comma), "--mask");
        Rest = K < 3 ? Rest.substr(Comma + 1) : String();
      }
      HasMask = true;
    } else if (Command == "render" && A == "--wire")
      Wire = true;
    else if (Command == "render" && A == "--horizon")
      WithHorizon = true;
    else if (Command == "render" && A == "--cover")
      Cover = true;
    else
      return TerrainToolUsage();
  }
  // The region name is resolved before the scene is built, so a mistyped one fails without a GL
  // context being made.
  Integer Region = -1;
  if (Command == "region") {
    for (Integer R = 0; R < cBorderRegionCount; ++R)
      if (AArgs[2] == BorderRegionNames[R])
        Region = R;
    if (Region < 0)
      throw EUsageError(Format("\"%s\" is no border region (LT, MT, RT, LM, RM, LB, MB, RB)", AArgs[2]));
  }
  TRenderScene S;
  // The decals of the file drape over the terrain as children of the scene.
  TXPatternSpace Space(S.Scene.ObjectRoot());
  // Declared after the scene and the space it uses, so it is destroyed before both.
  TXDecalManager Decals;
  Decals.SetSpacePartition(&Space);
  TerrainToolReadTerrain(AArgs[1], S.Terrain, &Decals);
  // Has to follow the reading, which is what fills the manager.
  for (Integer D = 0; D < Decals.GetCount(); ++D)
    Decals.GetDecal(D)->SetHeightField(S.Terrain.HeightField());
  if (HasMask) {
    auto* Mask = S.Scene.ObjectRoot()->AddNewChild<TXPatternMask>();
    Mask->SetTerrain(&S.Terrain);
    Mask->SetSize(S.Terrain.Height(), S.Terrain.Width());
    // The corners are scene points with z negated, whereas FillAt takes the command line's own Z.
    // For -4,-2,6,8 the corners have z 2 and -8, and the fill starts at (1, 3).
    Mask->Corner1 = {MaskCorners[0], 0, -MaskCorners[1]};
    Mask->Corner2 = {MaskCorners[2], 0, -MaskCorners[3]};
    Mask->FillAt((MaskCorners[0] + MaskCorners[2]) / 2, (MaskCorners[1] + MaskCorners[3]) / 2);
  }
  if (Resources.empty())
    S.UsePalette();
  else
    S.UseResources(Resources);
  // Comes after the tile set and materials are chosen, so that the terrain is brought up to date
  // with them.
  S.Terrain.UpdateAll();
  TXHeightField& HF = *S.Terrain.HeightField();
  HF.DrawMode = Wire ? 1 : 0;
  HF.SetCoverEnabled(Cover);
  S.Horizon->SetEnabled(WithHorizon);
  S.Horizon->SetWholeMapFootprints();
  S.PlaceCamera(HasCamera ? &CameraAt : nullptr);
  // Between frames, as the mini-map's frame step does.
  S.MiniMap.SetMapSize(S.Terrain.Width(), S.Terrain.Height());
  S.Horizon->UpdateHorizonTexture();
  S.Viewer.Render();
  if (Command == "texture") {
    // The texture is read after Render, because a handle name of 0 means that GL holds no texture
    // yet.
    const Cardinal Name = HF.TerrainTexture()->GetTexture()->Handle()->Name();
    if (Name == 0)
      throw Exception("the terrain texture was not made");
    const std::vector<Byte> T = S.ReadTexture(Name, 1024);
    // North (t 1) up.
    WriteTexelsPng(AArgs[2], T, 1024, [](Integer X, Integer Y) { return size_t(1023 - Y) * 1024 + size_t(X); });
    return 0;
  }
  if (Command == "region") {
    const Cardinal Name = S.Horizon->TerrainBorders()->RegionHeightField(Region)->Material()->GetTexture()->Handle()->Name();
    if (Name == 0)
      throw Exception("the region texture was not made");
    const std::vector<Byte> T = S.ReadTexture(Name, cBorderTextureSize);
    // s runs against scene z along the region's rows, t along x: north up, west left.
    const Integer Last = cBorderTextureSize - 1;
    // Rows and columns swap: the pixel's X picks the texel row and its Y the column counted from
    // the end, so pixel (0, 0) reads column Last of row 0.
    WriteTexelsPng(AArgs[3], T, cBorderTextureSize,
                   [Last](Integer X, Integer Y) { return size_t(X) * size_t(cBorderTextureSize) + size_t(Last - Y); });
    return 0;
  }
  const std::unique_ptr<TBitmap> Frame = S.Viewer.Buffer()->CaptureBitmap();
  if (!Frame)
    throw Exception("the frame could not be read back");
  std::vector<Byte> Row(size_t(Frame->Width()) * 4);
  WriteRowsPng(AArgs[2], Frame->Width(), Frame->Height(), [&](Integer AY) -> const Byte* {
    // The frame's bytes run blue, green, red and its pixel size comes from the bitmap, so 24-bit
    // and 32-bit frames both work. Alpha is written as opaque.
    const Byte* P = Frame->ScanLine(AY);
    const Integer B = Frame->BytesPerPixel();
    for (Integer X = 0; X < Frame->Width(); ++X) {
      Row[size_t(X) * 4 + 0] = P[X * B + 2];
      Row[size_t(X) * 4 + 1] = P[X * B + 1];
      Row[size_t(X) * 4 + 2] = P[X * B + 0];
      Row[size_t(X) * 4 + 3] = 255;
    }
    return Row.data();
  });
  // The borders' triangles are not in the height field's counter, so they are added when the
  // horizon was asked for and did draw.
  const Integer Borders = WithHorizon && S.Horizon->Drew ? TerrainBordersPolyCount : 0;
  std::printf("triangles %d\n", HF.TrianglesDrawn + Borders);
  std::printf("list calls %d\n", HF.ListCalls);
  std::printf("material applies %d\n", HF.MaterialApplies);
  std::printf("sectors built %d\n", HF.SectorsBuilt);
  std::printf("proxies %d\n", S.Terrain.CliffProxyCount() + S.Terrain.WaterProxyCount());
  std::printf("cover instances %d\n", HF.IsCoverVisible() ? HF.CoverInstances : 0);
  return 0;
}

int TerrainToolRay(const std::vector<String>& AArgs)
{
  // The command, the map and six numbers: a point and a direction.
  if (AArgs.size() != 8)
    return TerrainToolUsage();
  Single V[6];
  static const char* const Names[6] = {"X", "Y", "Z", "DX", "DY", "DZ"};
  for (Integer I = 0; I < 6; ++I)
    V[I] = RenderFloat(AArgs[size_t(I) + 2], Names[I]);
  // The direction is scaled to length 1, so (0, -2, 0) becomes (0, -1, 0). A zero vector is
  // refused before the division and before the map is read.
  const Single Length = std::sqrt(V[3] * V[3] + V[4] * V[4] + V[5] * V[5]);
  if (Length <= 0)
    throw EUsageError("the ray has no direction");
  TXTerrain Terrain(nullptr);
  TerrainToolReadTerrain(AArgs[1], Terrain);
  TVector4f Point{}, Normal{};
  // The fourth component is 1 for the starting point and 0 for the direction. A miss is an
  // ordinary answer and also returns 0.
  if (Terrain.IntersectRay({V[0], V[1], V[2], 1}, {V[3] / Length, V[4] / Length, V[5] / Length, 0}, &Point, &Normal))
    std::printf("hit %.3f %.3f %.3f\n", Double(Point.X), Double(Point.Y), Double(Point.Z));
  else
    std::printf("no hit\n");
  return 0;
}
