/*
 * Checks a mini-map control from its arithmetic up to the pixels it draws. The first tests need no
 * drawing: they set zoom, camera position and markers and compare centres, map positions and
 * corner points. The later ones render a small scene or terrain from above into a picture or
 * texture and read single pixels back. Throughout, +x is east and +z is south, while the picture
 * has north at the top, so the vertical sign turns between map and picture. The terrain fixture
 * links map, horizon and mini-map with each other and has to undo part of that before its members
 * go.
 */
#include "game/gui/mini_map.h"

#include <array>
#include <fstream>
#include <limits>
#include <vector>

#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "gui_fixture.h"
#include "platform/program.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"
#include "test_support.h"
#include "texture_readback.h"

namespace {

// A mini-map of a 128 x 128 map shown 128 x 128 pixels large.
struct TMiniMapSquare : TXMiniMap
{
  explicit TMiniMapSquare(TComponent* AOwner = nullptr) : TXMiniMap(AOwner)
  {
    // Map and control have the same size, so at zoom 1 one map unit is one pixel and the expected
    // numbers below can be read as either.
    SetMapSize(128, 128);
    SetWidth(128);
    SetHeight(128);
    // AddPrimitive finds a kind by its name, so both are set up here. The unit's sides differ to
    // make a turn visible; the flag ignores the zoom.
    TXMMPrimitiveItem* Unit = PrimitiveItems().Add("unit");
    Unit->Width = 4;
    Unit->Height = 2;
    TXMMPrimitiveItem* Flag = PrimitiveItems().Add("flag");
    Flag->Width = 4;
    Flag->Height = 4;
    Flag->NoZoom = true;
  }
};

} // namespace

TEST(TXMiniMap, ZoomOneKeepsTheCentreAndZoomTwoFollowsTheCameraInsideThePicture)
{
  TMiniMapSquare M;
  struct TCase { Single Zoom, CameraX, CameraZ, CentralX, CentralY; };
  // The centre is a fraction of the picture: camera (16, 16) gives x 0.5 + 16 / 128 = 0.625 and y
  // 0.5 - 16 / 128 = 0.375. At zoom 2 the window covers half the picture, so its centre stays
  // within 0.25 .. 0.75; camera x 64 would give 1.0 and is held at 0.75.
  const TCase Cases[] = {
      {1, 40, -30, 0.5f, 0.5f},
      {2, 0, 0, 0.5f, 0.5f},
      {2, 16, 16, 0.625f, 0.375f},            // south-east of the centre: right and down
      {2, 64, -64, 0.75f, 0.75f},             // the north-east corner: the window stops at the edge
      {2, -500, 500, 0.25f, 0.25f},
      {0.2f, 40, 40, 0.5f, 0.5f},             // below 1 the whole picture stays in the middle
  };
  for (const TCase& C : Cases) {
    // The zoom has to come first, since UpdateCentre limits the centre by it.
    M.SetZoom(C.Zoom);
    EXPECT_EQ(M.Zoom(), C.Zoom);
    M.UpdateCentre(C.CameraX, C.CameraZ);
    EXPECT_FLOAT_EQ(M.CentralX(), C.CentralX) << C.Zoom << " " << C.CameraX;
    EXPECT_FLOAT_EQ(M.CentralY(), C.CentralY) << C.Zoom << " " << C.CameraZ;
  }
  // Refused values leave the zoom as it was, which is 0.2 from the last case above.
  for (const Single Refused : {0.0f, std::numeric_limits<Single>::infinity(), std::numeric_limits<Single>::quiet_NaN()}) {
    M.SetZoom(Refused);
    EXPECT_EQ(M.Zoom(), 0.2f) << Refused;
  }
}

TEST(TXMiniMap, ScreenPointsTurnIntoMapPositionsOnlyOnceTheMapHasASize)
{
  TXMiniMap Empty;
  EXPECT_EQ(Empty.ScreenToMapX(100, 640), 0);
  EXPECT_EQ(Empty.ScreenToMapY(100, 480), 0);
  TMiniMapSquare M;                            // bottom-left of a 640 x 480 view: centre (64, 416)
  EXPECT_FLOAT_EQ(M.ScreenToMapX(64, 640), 0);
  EXPECT_FLOAT_EQ(M.ScreenToMapX(0, 640), -64);
  EXPECT_FLOAT_EQ(M.ScreenToMapY(352, 480), -64);
  M.SetZoom(2);
  // The camera in the south-east corner is held back: the centre becomes (0.75, 0.25), which is
  // map point (0.25 * 128, 0.25 * 128) = (32, 32). Two pixels now make one map unit, so 32 pixels
  // further down add 16.
  M.UpdateCentre(64, 64);
  EXPECT_FLOAT_EQ(M.ScreenToMapX(64, 640), 32);
  EXPECT_FLOAT_EQ(M.ScreenToMapY(416 + 32, 480), 32 + 16);
  // The way back gives pixels from the middle of the control with y upwards, hence 416 - 400 and
  // not the reverse.
  const TVector2f Back = M.MapToOverlay(M.ScreenToMapX(10, 640), M.ScreenToMapY(400, 480));
  EXPECT_FLOAT_EQ(Back.X, 10 - 64);
  EXPECT_FLOAT_EQ(Back.Y, 416 - 400);
}

TEST(TXPrimitive, BlinksHiddenAtOddCountsAndTakesANewBlinkOnlyAfterStopBlink)
{
  TXPrimitive P(0);
  P.SetBlink(3, 0.5f);
  const bool Expected[] = {false, true, false, true, true};   // counts 3, 2, 1, 0, and then for good
  for (bool Shown : Expected) {
    EXPECT_EQ(P.Shown(), Shown) << P.BlinkCount;
    // A step of 0.6 passes the interval of 0.5 and takes one off the count; at 0 it stays there
    // and the marker remains shown.
    P.AdvanceBlink(0.6f);
  }
  EXPECT_EQ(P.BlinkCount, 0);
  P.SetBlink(5, 0.5f);
  EXPECT_EQ(P.BlinkCount, 0) << "ignored until StopBlink, also after running down";
  P.StopBlink();
  P.SetBlink(1, 0.5f);
  EXPECT_EQ(P.BlinkCount, 1);
  EXPECT_FALSE(P.Shown());
}

TEST(TXMiniMap, APrimitiveTurnsWithItsDirectionAndANoZoomKindKeepsItsSize)
{
  TMiniMapSquare M;
  TXPrimitive* Unit = M.AddPrimitive("UNIT");
  ASSERT_NE(Unit, nullptr);
  EXPECT_EQ(M.AddPrimitive("tower"), nullptr);
  std::array<TVector2f, 4> C;
  // Measures the box around the four corners, so the checks depend neither on their order nor on
  // where the marker lies.
  const auto Extent = [&C] {
    Single MinX = C[0].X, MaxX = C[0].X, MinY = C[0].Y, MaxY = C[0].Y;
    for (const TVector2f& P : C) {
      MinX = std::min(MinX, P.X), MaxX = std::max(MaxX, P.X), MinY = std::min(MinY, P.Y), MaxY = std::max(MaxY, P.Y);
    }
    return TVector2f{MaxX - MinX, MaxY - MinY};
  };
  ASSERT_TRUE(M.PrimitiveCorners(*Unit, C));
  EXPECT_FLOAT_EQ(Extent().X, 2) << "direction (1, 0): the Height across";
  EXPECT_FLOAT_EQ(Extent().Y, 4) << "and the Width along the vertical axis";
  Unit->SetDirection(0, 1);
  M.PrimitiveCorners(*Unit, C);
  EXPECT_FLOAT_EQ(Extent().X, 4);
  EXPECT_FLOAT_EQ(Extent().Y, 2);

  TXPrimitive* Flag = M.AddPrimitive("flag");
  // The unit's side of 4 grows to 4 * 3 = 12, while the flag keeps its 4.
  M.SetZoom(3);
  M.PrimitiveCorners(*Unit, C);
  EXPECT_FLOAT_EQ(Extent().X, 12) << "zoomed";
  M.PrimitiveCorners(*Flag, C);
  EXPECT_FLOAT_EQ(Extent().X, 4) << "NoZoom";
  Flag->Visible = false;
  EXPECT_FALSE(M.PrimitiveCorners(*Flag, C));
  // The count of 1 also shows that the unknown kind "tower" added nothing.
  M.RemovePrimitive(Flag);
  EXPECT_EQ(M.GetPrimitiveCount(), 1);
}

TEST(TXMiniMap, TextureSizesAreClampedAndANewPictureWaitsForTheCamera)
{
  TXMiniMap M;
  struct TCase { Integer Given, Kept; };
  // Sizes are held within 1 .. 4096, zero and negative ones included.
  for (const TCase& C : {TCase{0, 1}, TCase{-7, 1}, TCase{5000, 4096}, TCase{4095, 4095}, TCase{300, 300}}) {
    M.SetTextureWidth(C.Given);
    EXPECT_EQ(M.TextureWidth(), C.Kept);
  }
  EXPECT_TRUE(M.Changed()) << "a size alone does not ask for a picture";
  TQVRScene Scene(nullptr);
  // Setting a camera asks for a picture. Changed() is false while one is wanted and true once
  // there is nothing to draw.
  M.SetCamera(Scene.CameraRoot()->AddNewChild<TQVRCamera>());
  EXPECT_FALSE(M.Changed());
  // The map needs a size before the frame step, as without one nothing can be drawn.
  M.SetMapSize(64, 64);
  M.SetTextureWidth(32);
  M.SetTextureHeight(32);
  M.SetCamera(M.Camera());
  M.Advance({0.1, 0.1});
  EXPECT_TRUE(M.Changed()) << "the frame step rendered it";
  EXPECT_EQ(M.Picture().Width(), 32);
}

TEST(TXMiniMap, FramesBuffersNeedTheDriverARenderTreeIsTheOnlyTreeAndANameEndingInDDSIsADDSImage)
{
  TGuiScene View(16, 16);
  TXMiniMap M;
  // The extension flag is global, so its value is kept and put back for the tests that follow. A
  // failing EXPECT does not leave the test, so the line that restores it is still reached.
  const bool Offered = GL_EXT_framebuffer_object;
  GL_EXT_framebuffer_object = false;
  EXPECT_FALSE(M.FBOEnable()) << "the flag is set, the driver offers none";
  GL_EXT_framebuffer_object = true;
  EXPECT_TRUE(M.FBOEnable());
  M.SetFBOEnable(false);
  EXPECT_FALSE(M.FBOEnable());
  GL_EXT_framebuffer_object = Offered;

  // An object of another class is not taken as render tree; the property stays null.
  TQVRDummyCube NotATree(nullptr);
  M.SetRenderTree(&NotATree);
  EXPECT_EQ(M.RenderTree(), nullptr);

  TTempFolder Folder;
  struct TCase { const char* File; const char* Image; };
  // The last three letters decide, in either case and even without a dot, so "mapdds" counts and
  // "dds.bmp" does not. The files hold no picture, since only the chosen image class matters.
  for (const TCase& C : {TCase{"mapdds", "TQVRDDSImage"}, TCase{"map.DDS", "TQVRDDSImage"},
                         TCase{"map.png", "TQVRPicFileImage"}, TCase{"dds.bmp", "TQVRPicFileImage"}}) {
    SCOPED_TRACE(C.File);
    std::ofstream((Folder.Path() / C.File).string(), std::ios::binary) << "not a picture";
    M.LoadCustomTexture((Folder.Path() / C.File).string());
    EXPECT_EQ(M.CustomMaterial()->GetTexture()->ImageClassName(), C.Image);
  }
}

TEST(TXMiniMap, TheSettingsFileRoundTripsItsKindsAndPlacement)
{
  TMiniMapSquare M;
  M.SetHAlign(halRight);
  M.PrimitiveItems().GetItem(0)->RightBottom = {0.5f, 0.25f};
  TMemoryStream S;
  M.SaveToStream(&S);
  // Writing leaves the position at the end, so the stream is rewound before reading.
  S.SetPosition(0);
  // A plain mini-map and not the helper above, so the two kinds found in it can only come from the
  // stream.
  TXMiniMap Copy;
  ASSERT_TRUE(Copy.LoadFromStream(&S));
  EXPECT_EQ(Copy.HAlign(), halRight);
  EXPECT_EQ(Copy.VAlign(), valBottom);
  EXPECT_FLOAT_EQ(Copy.Width(), 128);
  ASSERT_EQ(Copy.PrimitiveItems().Count(), 2);
  EXPECT_FLOAT_EQ(Copy.PrimitiveItems().GetItem(0)->RightBottom.Y, 0.25f);
  EXPECT_TRUE(Copy.PrimitiveItems().FindByName("flag")->NoZoom);
  // A section that breaks off after "x = ". The load reports it by returning false and does not
  // raise.
  TMemoryStream Bad;
  Bad.WriteBuffer("section.begin\n x = ", 19);
  Bad.SetPosition(0);
  EXPECT_FALSE(Copy.LoadFromStream(&Bad));
}

// The picture of a map whose north half is red and south half green, shown in the bottom-left
// corner of a 256 x 256 view with the view outline around the map's centre.
TEST(TXMiniMap, InTheGameItsPbufferContextStaysAliveOnDriversOfVendorKindOne)
{
  for (const TProgramKind Kind : {pkEditor, pkEngine}) {
    SCOPED_TRACE(Kind);
    SetProgramKind(Kind);
    // Kept on the heap, so that it can be destroyed in the middle of the pass and the contexts
    // counted before and after.
    auto Map = std::make_unique<TXMiniMap>(nullptr);
    Map->PBuffer()->EnsureContext();
    // The counter covers the whole process and may already hold contexts of earlier passes, so
    // only the difference is checked.
    const Integer Kept = KeptWGLContextCount();
    // Both conditions are needed: in the editor, or with another vendor kind, the context is freed
    // with the map and the count stays.
    const bool Keeps = Kind == pkEngine && GetGLVendorKind() == 1;
    Map.reset();
    EXPECT_EQ(KeptWGLContextCount(), Kept + (Keeps ? 1 : 0));
    EXPECT_FALSE(GLReleaseSuppressed());
    EXPECT_TRUE(DeleteWGLContexts);
  }
  SetProgramKind(pkEngine);
}

TEST(TXMiniMap, ThePictureShowsTheMapNorthUpAndTheViewOutlineOverIt)
{
  TQVRScene World(nullptr);
  auto* Ground = World.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  // Draws the ground by hand: z from -64 to 0 is the north half in red, 0 to 64 the south half in
  // green. Lighting and textures are off so that the colours arrive unchanged, and white is set
  // again at the end because the current colour outlasts the call.
  Ground->OnRender = [](TQVRBaseSceneObject*, TQVRRenderContextInfo&) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex3f(-64, 0, -64), glVertex3f(-64, 0, 0), glVertex3f(64, 0, 0), glVertex3f(64, 0, -64);
    glColor3f(0, 1, 0);
    glVertex3f(-64, 0, 0), glVertex3f(-64, 0, 64), glVertex3f(64, 0, 64), glVertex3f(64, 0, 0);
    glEnd();
    glColor3f(1, 1, 1);
  };
  TGuiScene View(256, 256);
  auto* M = View.Add<TMiniMapSquare>();
  M->SetVisible(true);
  M->SetTextureWidth(64);
  M->SetTextureHeight(64);
  M->SetTargetObject(World.ObjectRoot());
  M->SetCamera(World.CameraRoot()->AddNewChild<TQVRCamera>());
  M->UpdateView();
  ASSERT_EQ(M->Picture().Width(), 64);
  // A 64 pixel picture of 128 units has two units per pixel, so row 10 lies near z = -43 and row
  // 54 near z = 45. TColor keeps red in its low byte, while ScreenColor below gives 0xRRGGBB.
  EXPECT_EQ(M->Picture().GetPixel(32, 10), TColor(0x0000FF)) << "north at the top, red";
  EXPECT_EQ(M->Picture().GetPixel(32, 54), TColor(0x00FF00)) << "south green";

  // A square of 32 units to each side of the centre. The sprite's middle is at screen (64, 192),
  // so the outline's top edge falls on y 160, its right edge on x 96 and its bottom edge on y 224.
  M->SetViewCorners({TVector3f{-32, 0, -32}, TVector3f{32, 0, -32}, TVector3f{32, 0, 32}, TVector3f{-32, 0, 32}});
  View.Render();
  // The sprite covers x 0..127, y 128..255 from the top; the outline runs 32 pixels inside it.
  EXPECT_EQ(View.ScreenColor(64, 140), 0xFF0000u);
  EXPECT_EQ(View.ScreenColor(64, 240), 0x00FF00u);
  EXPECT_EQ(View.ScreenColor(64, 160), 0xFFFFFFu) << "the outline's top edge";
  // A line on a pixel boundary lights the pixel on one side of it.
  EXPECT_TRUE(View.ScreenColor(95, 200) == 0xFFFFFFu || View.ScreenColor(96, 200) == 0xFFFFFFu) << "its right edge";
  EXPECT_EQ(View.ScreenColor(100, 200), 0x00FF00u);
  EXPECT_EQ(View.ScreenColor(200, 60), 0u) << "nothing outside the sprite";
}

namespace {

using TMapRGB = std::array<Byte, 3>;

// A 16 x 16 map, red west of x = 0 and blue east of it (solid tile textures that replace the
// fragment's colour), with one water cell at (2, 12), shown by a headless view from above; the
// mini-map takes its pictures of the terrain and keeps the horizon's terrain texture.
class TMiniMapTerrain : public ::testing::Test
{
protected:
  // Terrain takes the scene's root and the set takes the first tile, so Scene and Tiles have to be
  // declared before them.
  TMiniMapTerrain() : Terrain(Scene.ObjectRoot()), Set(&Tiles[0], nullptr)
  {
    Viewer.SetWidth(64);
    Viewer.SetHeight(64);
    Viewer.EnsureContext();
    const Byte Colours[2][3] = {{255, 0, 0}, {0, 0, 255}};
    for (Integer I = 0; I < 2; ++I) {
      TQVRLibMaterial* M = Library.Materials()->Add();
      M->SetName("tile" + std::to_string(I));
      TQVRTexture* T = M->Material()->GetTexture();
      T->SetImageClassName("TQVRPersistentImage");
      TBitmap* Bitmap = static_cast<TQVRPersistentImage*>(T->Image())->Picture()->Bitmap();
      Bitmap->SetSize(4, 4);
      for (Integer Y = 0; Y < 4; ++Y)
        for (Integer X = 0; X < 4; ++X) {
          Byte* P = Bitmap->ScanLine(Y) + 3 * X;
          // The bitmap rows store blue, green, red, so the colour is written in reverse.
          P[0] = Colours[I][2], P[1] = Colours[I][1], P[2] = Colours[I][0];
        }
      // The pixels were written through a raw pointer, so the texture has to be told that its
      // image is new.
      T->NotifyImageChange();
      T->SetMinFilter(miNearest);
      T->SetMagFilter(maNearest);
      T->SetTextureMode(tmReplace);
      T->SetDisabled(false);
      // Tile and material share the index: tile 0 is red and tile 1 blue.
      Tiles[I].MaterialIndex = I;
      Tiles[I].TileScheme = tsSingle;
      Set.AddEntry(&Tiles[I], nullptr);
    }
    Horizon = Scene.ObjectRoot()->AddNewChild<TXHorizonRender>();
    Scene.ObjectRoot()->AppendChild(&Terrain);
    Terrain.SetSize(16, 16);
    Terrain.SetTerrainSet(&Set);
    Terrain.Borders()->SetEnabled(false);
    Terrain.HeightField()->SetMaterialLibrary(&Library);
    Horizon->SetTerrain(&Terrain);
    Horizon->SetRenderTree(Scene.ObjectRoot());
    Horizon->SetEnabled(true);
    TXTerrainData& D = *Terrain.TerrainData();
    // The map is centred on the origin, so columns 0 .. 7 are x -8 .. 0. The four equal corner
    // tiles make a cell one solid colour.
    for (Integer X = 0; X < 16; ++X)
      for (Integer Y = 0; Y < 16; ++Y) {
        const Byte T = Byte(X < 8 ? 0 : 1);
        D.SetCellTiles(X, Y, TXTileRecord{{T, T, T, T}, 0});
      }
    // Works on a copy of the cell and writes it back, after the loop has set the tiles. Cell (2,
    // 12) covers x -6 .. -5 and z 4 .. 5, so its middle is (-5.5, 4.5).
    TXCellInfo Wet = D.GetCellInfo(2, 12);
    Wet.WaterIndex = 0;
    Wet.WaterLevel = 0;
    D.SetCellInfo(2, 12, Wet);
    Terrain.UpdateAll();
    Horizon->SetWholeMapFootprints();
    auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    // Looks straight down without perspective, with north (-z) at the top of the view.
    Camera->SetCameraStyle(csOrthogonal);
    Camera->Position()->SetPoint(0, 50, 0);
    Camera->Direction()->SetVector(0, -1, 0);
    Camera->Up()->SetVector(0, 0, -1);
    Camera->SetDepthOfView(200);
    Camera->SetFocalLength(100.0f / 16);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    MiniMap.SetMapSize(16, 16);
    MiniMap.SetTargetObject(&Terrain);
    MiniMap.SetCamera(Scene.CameraRoot()->AddNewChild<TQVRCamera>());
    MiniMap.SetHorizonRender(Horizon);
    Horizon->SetMiniMap(&MiniMap);
  }
  ~TMiniMapTerrain() override
  {
    // The horizon belongs to the scene, which is destroyed after the mini-map and the terrain, so
    // both links are cut while their targets still exist.
    Horizon->SetMiniMap(nullptr);
    Horizon->SetTerrain(nullptr);
  }

  // The texel over map point (x, z) of a texture drawn from above: the picture spans
  // -7.8 .. 7.8 on both axes, its rows from the south (+z) up.
  TMapRGB TexelAt(TQVRTexture* ATexture, Single AX, Single AZ)
  {
    // Turns the map point into fractions of the picture: (-4, -4) gives (-4 + 7.8) / 15.6 = 0.24
    // across and (7.8 + 4) / 15.6 = 0.76 up.
    const TTextureRGB Picture = ReadTextureRGB(Viewer.Buffer()->RenderingContext(), ATexture);
    return Picture.At((AX + 7.8f) / 15.6f, (7.8f - AZ) / 15.6f);
  }

  // Members are destroyed from the last to the first: the mini-map goes before the terrain it
  // shows, and the viewer with its GL context goes last.
  TQVRMemoryViewer Viewer{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TXTileBlock Tiles[2];
  TXTerrain Terrain;
  TXTerrainSet Set;
  TXHorizonRender* Horizon = nullptr;
  TXMiniMap MiniMap;
};

const TMapRGB MapRed{255, 0, 0}, MapBlue{0, 0, 255};

// The mini-map's frame step draws the horizon's terrain texture, through the terrain's frame
// buffer and, without frame buffer objects for it, through the off-screen viewer's frame: both
// hold the map from above, its water cell included; its own picture is due again after each.
TEST_F(TMiniMapTerrain, TheFrameStepDrawsTheTerrainTextureFromAbove)
{
  Viewer.Render();
  ASSERT_TRUE(Horizon->NeedsTextureUpdate());
  TXHeightField& HF = *Terrain.HeightField();
  TQVRTexture* T = HF.TerrainTexture()->GetTexture();
  struct TPoint { Single X, Z; const char* What; };
  // Run after each of the two drawing paths. The dry cell beside the water shows that the water
  // stays within its own cell.
  const auto Check = [&](const char* APath) {
    EXPECT_FALSE(Horizon->NeedsTextureUpdate()) << APath;
    EXPECT_TRUE(MiniMap.PictureDue()) << APath;
    ASSERT_TRUE(T->IsHandleAllocated()) << APath;
    EXPECT_EQ(TexelAt(T, -4, -4), MapRed) << APath << ": west";
    EXPECT_EQ(TexelAt(T, 4, 4), MapBlue) << APath << ": east";
    EXPECT_EQ(TexelAt(T, -3.5f, 4.5f), MapRed) << APath << ": the dry cell east of the water";
    EXPECT_NE(TexelAt(T, -5.5f, 4.5f), MapRed) << APath << ": the water cell (2, 12)";
  };
  MiniMap.Advance(TQVRProgressTimes{0.1, 0.1});
  Check("frame buffer");
  // Switches to the second path. The texture is marked as due again and its handle freed, so the
  // handle and pixels found afterwards must come from the second step and not be left over from
  // the first.
  HF.UseFBOTexture = false;
  HF.TextureChanged = true;
  T->FreeGLHandles();
  MiniMap.Advance(TQVRProgressTimes{0.1, 0.2});
  Check("frame");
}

// The services draw a given root over the given buffer's background into any texture; without a
// camera or a map size they draw nothing and say so.
TEST_F(TMiniMapTerrain, RenderToBufferAndRenderToFBOTakeTheirRootAndSayWhetherTheyDrew)
{
  Viewer.Render();
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRBlankImage");
  static_cast<TQVRBlankImage*>(Texture.Image())->SetWidth(32);
  static_cast<TQVRBlankImage*>(Texture.Image())->SetHeight(32);
  Texture.SetMinFilter(miNearest);
  // Green occurs in neither tile, so a green texel can only be background.
  Viewer.Buffer()->SetBackgroundColor(0x00FF00);
  // An object that draws nothing: used as root it must replace the terrain as target, leaving the
  // background alone.
  auto* Nothing = Scene.ObjectRoot()->AddNewChild<TQVRDummyCube>();
  ASSERT_TRUE(MiniMap.RenderToBuffer(&Texture, Viewer.Buffer(), false, true, Nothing));
  EXPECT_EQ(TexelAt(&Texture, 0, 0), (TMapRGB{0, 255, 0})) << "the buffer's background alone";
  ASSERT_TRUE(MiniMap.RenderToBuffer(&Texture, Viewer.Buffer(), false, true, nullptr));
  EXPECT_EQ(TexelAt(&Texture, -4, 0), MapRed) << "the target object";
  TQVRFBOHandle FrameBuffer;
  TQVRTexture Second(nullptr);
  Second.Assign(&Texture);
  ASSERT_TRUE(MiniMap.RenderThroughBuffer(&Second, &FrameBuffer, false, true, nullptr, Viewer.Buffer()));
  EXPECT_EQ(TexelAt(&Second, 4, 0), MapBlue) << "through the buffer's frame buffer";
  EXPECT_EQ(Viewer.Buffer()->BackgroundColor(), TColor(0x00FF00)) << "the buffer's look stays";
  // Without a frame buffer handle this call returns false, although camera and map size are still
  // in place.
  EXPECT_FALSE(MiniMap.RenderThroughBuffer(&Second, nullptr, false, true, nullptr, Viewer.Buffer()));
  MiniMap.SetMapSize(0, 0);
  EXPECT_FALSE(MiniMap.RenderToFBO(&Second, &FrameBuffer, false, true, nullptr, Viewer.Buffer()));
}

} // namespace
