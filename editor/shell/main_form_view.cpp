// The main window's View menu, its screenshots and its window modes.
#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/environment/clouds.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/particle_cubes.h"
#include "game/environment/sky_dome.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/font_collection.h"
#include "game/gui/mini_map.h"
#include "game/lan/record_manager.h"
#include "game/objects/space_partition.h"
#include "game/objects/world_viewer.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/scene/editor_brush.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/world_refresh.h"
#include "game/render/light_shader.h"
#include "game/render/overlays.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "game/render/water_types.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/terrain.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"

namespace {

// Null while the project has no terrain. The callers test the result and then leave the view as it
// is.
TXHeightField* ViewHeightField(TXProject& AProject)
{
  return AProject.Terrain() ? AProject.Terrain()->HeightField() : nullptr;
}

// The result may be null, and the callers test for it. The render tree itself is taken as given.
TXEnvironment* ViewEnvironment(TXProject& AProject) { return AProject.RenderTree()->Environment(); }

// The sun item: on while either sun flare shows. Switched off it hides both; switched on it keeps a
// shown textured flare as the only one, and otherwise shows the plain flare alone.
bool ViewSunShown(TXProject& AProject)
{
  const TXEnvironment* E = ViewEnvironment(AProject);
  // A flare that does not exist counts as hidden, so one visible flare is enough for the item to
  // be on.
  return E && ((E->LensFlare() && E->LensFlare()->Visible()) ||
               (E->TexturedLensFlare() && E->TexturedLensFlare()->Visible()));
}

// Applies the rule described above ViewSunShown. Both flares must exist, or nothing changes; the
// item then reads the real state back through ViewSunShown.
void ViewSetSun(TXProject& AProject, bool AOn)
{
  TXEnvironment* E = ViewEnvironment(AProject);
  if (!E || !E->LensFlare() || !E->TexturedLensFlare())
    return;
  // Read before either flare is changed, because the decision rests on what shows now. On with a
  // visible textured flare gives plain off and textured on; on with a hidden one gives plain on
  // and textured off; off hides both.
  const bool Textured = AOn && E->TexturedLensFlare()->Visible();
  E->LensFlare()->SetVisible(AOn && !Textured);
  E->TexturedLensFlare()->SetVisible(Textured);
}

// The grid bits of the height field, with the items that set them.
struct TViewGridRow { const char* Name; const char* Caption; Byte Flag; };
// Each Flag is one bit of the height field's GridFlags, and bits from 2 up combine: Small with
// Sector is 16 + 2 = 18. Bit 1 stands for no grid and excludes the others, a rule that
// GridItemClick keeps.
const TViewGridRow ViewGridRows[] = {
    {"GridNoneItem", "None", 1},      {"GridSmallItem", "1 Small", 16}, {"GridMediumItem", "2 Medium", 8},
    {"GridLargeItem", "4 Large", 4},  {"GridSectorItem", "Sector", 2},  {"GridNormalsItem", "Normals", 32},
};

// The index of a name is the numeric value of the reflection mode, so the order must follow the
// enumeration. The names serve as the items' object names and as their captions, and
// UpdateViewMenu finds the items by them.
const char* const ViewWaterNames[] = {"wrmLow", "wrmMedium", "wrmHigh", "wrmUltra"};
// Indexed by the numeric anti-aliasing value, six entries, under the same rule as the water names.
const char* const ViewAntiAliasingNames[] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
// Indexed by the numeric filtering quality, six entries. The loops that build and check these
// items count to six themselves, so a change in length must be made there too.
const char* const ViewFilteringNames[] = {"tfNone", "tfIsotropic", "tfAnisotropic", "tfAnisotropic4x",
                                          "tfAnisotropic8x", "tfAnisotropic16x"};

}  // namespace

// Builds the View menu in the order of the calls below. Most on/off items go through Add, which
// pairs a Read with an Apply function and keeps them in FViewItems, where UpdateViewMenu can
// refresh them. The other items have handlers of their own. The handlers look at FProject when
// they are clicked, so the menu can be built before a project is open.
void TMainForm::CreateViewMenu(QMenu* AMenu)
{
  QMenu* Terrain = AMenu->addMenu("Terrain");
  Terrain->setObjectName("ViewTerrainItem");
  // An action group is exclusive by default, so checking one of the three items unchecks the
  // others.
  auto* TerrainGroup = new QActionGroup(this);
  struct TTerrainRow { const char* Name; const char* Caption; Byte Mode; };
  for (const TTerrainRow& R : {TTerrainRow{"ViewTerrainTexturedItem", "Textured", 0},
                               TTerrainRow{"ViewTerrainWireframeItem", "Wireframe", 1},
                               TTerrainRow{"ViewTerrainHiddenItem", "Hidden", 2}}) {
    // The mode is copied into the handler, since the row it comes from lives in a temporary list
    // that is gone after the loop. The last two arguments make the item checkable and check
    // Textured at the start.
    QAction* Item = AddItem(Terrain, R.Name, R.Caption, "", [this, Mode = R.Mode] {
      TXHeightField* Field = FProject ? ViewHeightField(*FProject) : nullptr;
      if (!Field)
        return;
      if (Mode == 2)
        Field->TrianglesDrawn = 0;
      // The mode is stored and the visibility follows from it: modes 0 and 1 show the field, mode
      // 2 hides it. UpdateViewMenu takes either sign, an invisible field or mode 2, as Hidden.
      Field->DrawMode = Mode;
      Field->SetVisible(Mode != 2);
    }, true, R.Mode == 0);
    TerrainGroup->addAction(Item);
  }

  // Makes a Read and Apply pair from a function that finds a scene object. The object is looked up
  // again at each use, so the pair follows the project that is open at that moment. When there is
  // no such object, Read gives false and Apply does nothing.
  auto Visible = [](std::function<TQVRBaseSceneObject*(TXProject&)> AObject) {
    return std::pair{[AObject](TXProject& P) { TQVRBaseSceneObject* O = AObject(P); return O && O->Visible(); },
                     [AObject](TXProject& P, bool AOn) { if (TQVRBaseSceneObject* O = AObject(P)) O->SetVisible(AOn); }};
  };
  const auto Units = Visible([](TXProject& P) -> TQVRBaseSceneObject* { return P.RenderTree()->SpacePartition(); });
  const auto Mask = Visible([](TXProject& P) -> TQVRBaseSceneObject* { return P.RenderTree()->PatternMask(); });
  // The same kind of pair for a switch of the height field, given as a getter and a setter of the
  // class. Without a height field it reads as off and ignores changes.
  const auto Field = [](auto AGet, auto ASet) {
    return std::pair{std::function<bool(TXProject&)>([AGet](TXProject& P) { TXHeightField* F = ViewHeightField(P); return F && (F->*AGet)(); }),
                     std::function<void(TXProject&, bool)>([ASet](TXProject& P, bool AOn) { if (TXHeightField* F = ViewHeightField(P)) (F->*ASet)(AOn); })};
  };
  const auto Cover = Field(&TXHeightField::CoverEnabled, &TXHeightField::SetCoverEnabled);
  const auto CoverPPL = Field(&TXHeightField::CoverPPL, &TXHeightField::SetCoverPPL);
  const auto SelfShadow = Field(&TXHeightField::SelfShadowing, &TXHeightField::SetSelfShadowing);
  // The same for a switch of the viewer's scene buffer, which may also be absent.
  const auto Buffer = [](auto AGet, auto ASet) {
    return std::pair{std::function<bool(TXProject&)>([AGet](TXProject& P) { TQVRSceneBuffer* B = P.Viewer()->Buffer(); return B && (B->*AGet)(); }),
                     std::function<void(TXProject&, bool)>([ASet](TXProject& P, bool AOn) { if (TQVRSceneBuffer* B = P.Viewer()->Buffer()) (B->*ASet)(AOn); })};
  };
  const auto Lighting = Buffer(&TQVRSceneBuffer::Lighting, &TQVRSceneBuffer::SetLighting);
  const auto Fog = Buffer(&TQVRSceneBuffer::FogEnable, &TQVRSceneBuffer::SetFogEnable);

  // Adds one item and records its row. Each row has its own heap block because the handler keeps
  // the pointer R: a row stored by value in FViewItems would move when the vector grows.
  const auto Add = [this, AMenu](TViewItem AItem) {
    auto Row = std::make_unique<TViewItem>(std::move(AItem));
    TViewItem* R = Row.get();
    // The handler uses R->Item, which is filled in when AddItem returns and so is set before the
    // user can click. The action has already toggled by then, so isChecked() is the state wanted.
    R->Item = AddItem(AMenu, R->Name, R->Caption, R->Shortcut, [this, R] {
      if (FProject && R->Apply)
        R->Apply(*FProject, R->Item->isChecked());
      // The check is then set from the real state, because Apply may have had no effect. Sun
      // switched on without both flares, for instance, shows the state that ViewSunShown finds.
      // Rows without a Read keep the check as clicked.
      if (FProject && R->Read)
        R->Item->setChecked(R->Read(*FProject));
    }, true, R->Checked);
    // This moves the owning pointer and not the row, so R in the handler stays valid.
    FViewItems.push_back(std::move(Row));
  };
  // Narrows Visible to objects of the environment, so that a project without an environment reads
  // as off as well.
  const auto Env = [&Visible](TQVRBaseSceneObject* (*AObject)(TXEnvironment&)) {
    return Visible([AObject](TXProject& P) -> TQVRBaseSceneObject* {
      TXEnvironment* E = ViewEnvironment(P);
      return E ? AObject(*E) : nullptr;
    });
  };
  const auto Sky = Env([](TXEnvironment& E) -> TQVRBaseSceneObject* { return E.SkyDome(); });
  const auto Clouds = Env([](TXEnvironment& E) -> TQVRBaseSceneObject* { return E.CloudsBlock(); });
  const auto Regions = Visible([](TXProject& P) -> TQVRBaseSceneObject* { return P.RenderTree()->AIRegionViewer(); });
  const auto World = Visible([](TXProject& P) -> TQVRBaseSceneObject* { return P.RenderTree()->WorldViewer(); });

  Add({"ViewMiniMapItem", "MiniMap", "", false, [](TXProject& P) { return P.RenderTree()->MiniMap()->Visible(); },
       [](TXProject& P, bool AOn) {
         TXMiniMap* Map = P.RenderTree()->MiniMap();
         Map->SetChanged(false);
         Map->SetVisible(AOn);
       }});
  Add({"ViewUnitsItem", "Units", "Ctrl+U", true, Units.first, Units.second});

  QMenu* Water = AMenu->addMenu("Water");
  Water->setObjectName("ViewWaterItem");
  // These items are checkable but in no group. WaterItemClick ends with UpdateViewMenu, which
  // leaves the check on the current mode alone.
  for (Integer Mode = 0; Mode < 4; ++Mode)
    AddItem(Water, ViewWaterNames[Mode], ViewWaterNames[Mode], "", [this, Mode] { WaterItemClick(Mode); }, true);

  Add({"ViewCoverItem", "Cover", "", false, Cover.first, Cover.second});
  Add({"ViewCoverPPLItem", "Cover PPL", "", false, CoverPPL.first, CoverPPL.second});
  Add({"ViewShadowsItem", "Shadows", "", true, [](TXProject& P) { return P.RenderTree()->ShadowEnable(); },
       [](TXProject& P, bool AOn) { P.RenderTree()->SetShadowEnable(AOn); }});
  Add({"ViewShader20Item", "Shader 2.0", "", false, [](TXProject& P) { return P.RenderTree()->LightShader()->Enabled(); },
       [](TXProject& P, bool AOn) { P.RenderTree()->LightShader()->SetEnabled(AOn); }});
  // The horizon renderer may be absent; the item then reads as off and a click changes nothing.
  Add({"ViewHorizonItem", "Horizon", "", false,
       [](TXProject& P) { return P.RenderTree()->HorizonRender() && P.RenderTree()->HorizonRender()->Enabled(); },
       [](TXProject& P, bool AOn) {
         TXHorizonRender* H = P.RenderTree()->HorizonRender();
         if (!H)
           return;
         H->SetEnabled(AOn);
         // Switched on, the horizon's texture is drawn again at the next frame.
         if (TXHeightField* F = AOn ? ViewHeightField(P) : nullptr)
           F->TextureChanged = true;
       }});

  QMenu* HDR = AMenu->addMenu("HDR");
  HDR->setObjectName("ViewHDRItem");
  auto* HDRGroup = new QActionGroup(this);
  // The loop value is cast to the HDR type, so 0 must be the type without HDR and 1 the pseudo HDR
  // type. UpdateViewMenu checks the two items by the named values.
  for (Integer Type = 0; Type < 2; ++Type)
    HDRGroup->addAction(AddItem(HDR, Type ? "ViewPseudoHDRItem" : "ViewNoHDRItem", Type ? "Pseudo HDR" : "No HDR", "",
                                [this, Type] { if (FProject) FProject->RenderTree()->SetHDRType(TXHDRType(Type)); }, true, Type == 0));

  Add({"ViewDepthOfFieldItem", "Depth of field", "", false, [](TXProject& P) { return P.RenderTree()->DOFEnable(); },
       [](TXProject& P, bool AOn) { P.RenderTree()->SetDOFEnable(AOn); }});
  Add({"ViewSelfShadowingItem", "Self-Shadowing Terrain", "", false, SelfShadow.first, SelfShadow.second});
  Add({"ViewLightingItem", "Lighting", "Ctrl+L", true, Lighting.first, Lighting.second});
  Add({"ViewTwoSideLightingItem", "Two side lighting", "", true,
       [](TXProject& P) { return P.Viewer()->Buffer() && P.Viewer()->Buffer()->ContextOptions().Contains(roTwoSideLighting); },
       [](TXProject& P, bool AOn) {
         if (TQVRSceneBuffer* B = P.Viewer()->Buffer()) {
           // The options are a set that is read, changed in one member and written back whole, so
           // the other context options keep their values.
           TContextOptions Options = B->ContextOptions();
           if (AOn)
             Options.Include(roTwoSideLighting);
           else
             Options.Exclude(roTwoSideLighting);
           B->SetContextOptions(Options);
         }
       }});
  Add({"ViewSkyItem", "Sky", "Ctrl+K", true, Sky.first, Sky.second});
  Add({"ViewCloudItem", "Cloud", "Ctrl+Alt+L", true, Clouds.first, Clouds.second});
  // The sun is two objects behind one item, so it has functions of its own instead of a Visible
  // pair.
  Add({"ViewSunItem", "Sun", "Ctrl+Alt+N", true, ViewSunShown, ViewSetSun});
  Add({"ViewSedimentItem", "Sediment", "Ctrl+D", true,
       [](TXProject& P) { const TXEnvironment* E = ViewEnvironment(P); return E && E->ParticleCubeManager()->Visible; },
       [](TXProject& P, bool AOn) { if (TXEnvironment* E = ViewEnvironment(P)) E->ParticleCubeManager()->Visible = AOn; }});
  Add({"ViewFogEffectsItem", "Fog Effects", "Ctrl+F", true, Fog.first, Fog.second});
  Add({"ViewAIRegionItem", "AI Region", "", false, Regions.first, Regions.second});
  Add({"ViewPatternMaskItem", "Pattern Mask", "", false, Mask.first, Mask.second});
  // The grid is rebuilt from the terrain first, so that the viewer shows the map's own tags.
  Add({"ViewCollisionItem", "Collision", "", false, World.first, [World](TXProject& P, bool AOn) {
         // The refresh runs on each click, also when the viewer is being switched off.
         XRefreshWorldFromTerrain(P);
         World.second(P, AOn);
       }});
  Add({"ViewArmiesItem", "Armies", "", false, [](TXProject& P) { return P.RenderTree()->ArmiesViewer()->Visible(); },
       [](TXProject& P, bool AOn) {
         TXArmiesViewer* V = P.RenderTree()->ArmiesViewer();
         V->SetVisible(AOn);
         // The players are handed over at each click, so the viewer works with those of the
         // project now open.
         V->SetPlayers(P.Players());
       }});
  // This item does not hide anything itself: it enables or disables the environment's date and
  // time manager.
  Add({"ViewTimeItem", "Time", "", true,
       [](TXProject& P) { const TXEnvironment* E = ViewEnvironment(P); return E && E->DateTimeManager()->Enabled(); },
       [](TXProject& P, bool AOn) { if (TXEnvironment* E = ViewEnvironment(P)) E->DateTimeManager()->SetEnabled(AOn); }});

  QMenu* Manipulator = AMenu->addMenu("Universal Manipuliator");
  Manipulator->setObjectName("ViewManipulatorItem");
  struct TFlagRow { const char* Name; const char* Caption; bool TXEditorBrush::*Flag; };
  // Each row points to a bool member of the editor brush, so one handler serves all four items.
  // The table is static because the handler of aboutToShow below uses it long after this method
  // has returned.
  static const TFlagRow Flags[] = {
      {"ManipulatorGroupModeItem", "Group Mode", &TXEditorBrush::GroupMode},
      {"ManipulatorWorldTransformItem", "World Transform", &TXEditorBrush::WorldAxes},
      {"ManipulatorBoundingBoxItem", "Bounding Box", &TXEditorBrush::ShowBox},
      {"ManipulatorCustAABBItem", "CustAABBinSP", &TXEditorBrush::UseGroundRect},
  };
  for (const TFlagRow& R : Flags)
    AddItem(Manipulator, R.Name, R.Caption, "", [this, R] {
      // The brush is fetched at each click and may be null. The item has already toggled, so its
      // check is the value to store.
      if (TXEditorBrush* Brush = FProject ? FProject->EditManager()->GetEditorBrush() : nullptr)
        Brush->*R.Flag = Action(R.Name)->isChecked();
    }, true);
  struct TModeRow { const char* Name; const char* Caption; Byte Mode; };
  // Mode is the value stored in the brush's ManipulationKind. The rows stand in menu order, which
  // is not the order of the numbers. Static for the same reason as Flags.
  static const TModeRow Modes[] = {{"ManipulatorScaleItem", "Scale", 3}, {"ManipulatorMoveItem", "Move", 1},
                                   {"ManipulatorRotateItem", "Rotate", 2}, {"ManipulatorDisabledItem", "Disabled Manipulator", 0}};
  auto* ModeGroup = new QActionGroup(this);
  for (const TModeRow& R : Modes)
    ModeGroup->addAction(AddItem(Manipulator, R.Name, R.Caption, "", [this, R] {
      if (TXEditorBrush* Brush = FProject ? FProject->EditManager()->GetEditorBrush() : nullptr)
        Brush->ManipulationKind = R.Mode;
    }, true));
  // UpdateViewMenu does not cover these items, so they are read from the brush each time the
  // submenu is about to open. Without a brush the checks stay as they were.
  connect(Manipulator, &QMenu::aboutToShow, this, Guarded([this] {
    TXEditorBrush* Brush = FProject ? FProject->EditManager()->GetEditorBrush() : nullptr;
    if (!Brush)
      return;
    for (const TFlagRow& R : Flags)
      Action(R.Name)->setChecked(Brush->*R.Flag);
    for (const TModeRow& R : Modes)
      Action(R.Name)->setChecked(Brush->ManipulationKind == R.Mode);
  }));

  QMenu* Grid = AMenu->addMenu("Grid");
  Grid->setObjectName("ViewGridItem");
  // These items are in no group, since several grid bits can be on together. GridItemClick sets
  // all the checks again after a click. None is checked at the start.
  for (const TViewGridRow& R : ViewGridRows)
    AddItem(Grid, R.Name, R.Caption, "", [this, Flag = R.Flag] { GridItemClick(Flag); }, true, R.Flag == 1);

  // There is no Read, so the check shows the last click and not the state of the target. A camera
  // without a target object is left alone, and UpdateViewMenu skips the item.
  Add({"ViewShowCameraTargetItem", "Show Camera Target", "", false, nullptr, [](TXProject& P, bool AOn) {
         if (TXCamera* Camera = P.Camera(); Camera && Camera->TargetObject())
           Camera->TargetObject()->SetShowAxes(AOn);
       }});
  // The performance views have no Read either; the check is passed on to PerformancesItemClick as
  // the wanted state.
  Add({"ViewPerformancesItem", "Performances", "", false, nullptr,
       [this](TXProject&, bool AOn) { PerformancesItemClick(AOn); }});
  AddItem(AMenu, "ViewCreateScreenShotItem", "Create Screen Shot", "", [this] { CreateScreenShotClick(); });

  QMenu* AntiAliasing = AMenu->addMenu("Anti Aliasing");
  AntiAliasing->setObjectName("ViewAntiAliasingItem");
  // The value is both the index of the name and the number cast to the anti-aliasing type. With a
  // project open, the call of UpdateViewMenu unchecks the item chosen before, as no group does it
  // here.
  for (Integer Value = 0; Value < 6; ++Value)
    AddItem(AntiAliasing, ViewAntiAliasingNames[Value], ViewAntiAliasingNames[Value], "", [this, Value] {
      if (FProject)
        FProject->SetAntiAliasing(TQVRAntiAliasing(Value));
      UpdateViewMenu();
    }, true);
  QMenu* Filtering = AMenu->addMenu("Texture Filtering Quality");
  Filtering->setObjectName("ViewTextureFilteringItem");
  for (Integer Value = 0; Value < 6; ++Value)
    AddItem(Filtering, ViewFilteringNames[Value], ViewFilteringNames[Value], "", [this, Value] {
      // Every texture is built again with the new filtering.
      if (FProject && FProject->Viewer()->GetTextureFilteringQuality() != TQVRTextureFilteringQuality(Value)) {
        // The new quality must be set before the refresh, which builds the textures with it. The
        // test above spares that work when the current quality is clicked again.
        FProject->Viewer()->SetTextureFilteringQuality(TQVRTextureFilteringQuality(Value));
        FProject->Resource()->RefreshTextures();
      }
      UpdateViewMenu();
    }, true);
  // A mode other than vsmSync reads as off, and switching off sets vsmNoSync.
  Add({"ViewVerticalSyncItem", "Vertical Sync", "", false, [](TXProject& P) { return P.Viewer()->VSyncMode() == vsmSync; },
       [](TXProject& P, bool AOn) { P.Viewer()->SetVSyncMode(AOn ? vsmSync : vsmNoSync); }});
}

// Sets the checks of the View menu from the state of the project, without changing the project.
// The items are looked up by name, so CreateViewMenu must have run before. With no project open
// the checks stay as they are.
void TMainForm::UpdateViewMenu()
{
  if (!FProject)
    return;
  if (TXHeightField* Field = ViewHeightField(*FProject)) {
    // An invisible field counts as hidden whatever its draw mode: with DrawMode 1 and the field
    // invisible, Mode is 2 and Hidden is the item checked.
    const Byte Mode = !Field->Visible() || Field->DrawMode == 2 ? 2 : Field->DrawMode;
    Action("ViewTerrainTexturedItem")->setChecked(Mode == 0);
    Action("ViewTerrainWireframeItem")->setChecked(Mode == 1);
    Action("ViewTerrainHiddenItem")->setChecked(Mode == 2);
  }
  for (const auto& Row : FViewItems)
    if (Row->Read)
      Row->Item->setChecked(Row->Read(*FProject));
  Action("ViewNoHDRItem")->setChecked(FProject->RenderTree()->HDRType() == htNone);
  Action("ViewPseudoHDRItem")->setChecked(FProject->RenderTree()->HDRType() == htPseudoHDR);
  // Each group: all off, then the current value's item on (an unknown value leaves all off).
  const auto CheckOne = [this](const char* const* ANames, Integer ACount, Integer AValue) {
    // Goes through the names by index, so AValue must be the number behind the name: 2 checks the
    // third item and unchecks the rest.
    for (Integer I = 0; I < ACount; ++I)
      Action(ANames[I])->setChecked(I == AValue);
  };
  CheckOne(ViewAntiAliasingNames, 6, Integer(FProject->AntiAliasing()));
  CheckOne(ViewFilteringNames, 6, Integer(FProject->Viewer()->GetTextureFilteringQuality()));
  const TXWaterManager* Water = FProject->Map() ? FProject->Map()->WaterManager() : nullptr;
  // Without a map or a water manager the value is -1, which matches no index, so the four water
  // items are all off.
  CheckOne(ViewWaterNames, 4, Water ? Integer(Water->ReflectionMode()) : -1);
}

// Shows or hides the performance views: the three that belong to the render tree, and two for the
// LAN traffic that are made here when first needed.
void TMainForm::PerformancesItemClick(bool AOn)
{
  if (!FProject)
    return;
  TXRenderTree* Tree = FProject->RenderTree();
  TXFontCollection* Fonts = FProject->Resource() ? FProject->Resource()->FontCollection() : nullptr;
  // The first font of the resource's collection, looked up only when switching on. If there is
  // none the views keep the font they have.
  TQVRBitmapFont* Font = AOn && Fonts && Fonts->Count() > 0 ? Fonts->GetItem(0)->Font() : nullptr;
  // A record manager that is not idle is taken as a LAN session in progress.
  const bool Lan = FProject->RecordManager()->State() != lsIdle;
  // The LAN views are made once, at the first switch-on during a session. They remain children of
  // the render tree afterwards and are just shown or hidden, so testing one of the pair is enough.
  if (AOn && Lan && !LanSendView) {
    const auto Make = [Tree](const char* ACaption, Integer AY) {
      auto* View = Tree->AddNewChild<TXPerfView>();
      View->SetMode(1);
      View->SetScale(0.0666667f);
      View->SetWidth(400);
      View->SetHAlign(halRightWidth);
      View->SetVAlign(valTop);
      View->SetPositionX(-10);
      View->SetPositionY(AY);
      View->SetCaption(ACaption);
      View->LineSettings()->LineColor()->SetColor({1, 1, 1, 0.6f});
      return View;
    };
    LanSendView = Make("Lan Send", 10);
    // The second view goes below the first with a gap of 10: a first view at 10 with a height of
    // 100 puts this one at 120. The first must therefore be complete before its height is asked
    // for.
    LanReceiveView = Make("Lan Receive", LanSendView->PositionY() + LanSendView->LogicHeight() + 10);
  }
  // The LAN entries are null until a session has caused them to be made, hence the test in the
  // loop.
  for (TXPerfView* View : {Tree->PerfView(), Tree->PerfViewRender(), Tree->PerfViewProgress(), LanSendView, LanReceiveView}) {
    if (!View)
      continue;
    if (Font)
      View->SetFont(Font);
    // The render tree's views follow AOn alone, while the LAN views need a session as well.
    // Switched on without a session, the first three show and an existing LAN pair is hidden.
    View->SetVisible(AOn && ((View != LanSendView && View != LanReceiveView) || Lan));
  }
}

// Sets the water's reflection mode from the number of the menu item clicked.
void TMainForm::WaterItemClick(Integer AMode)
{
  TXWaterManager* Water = FProject && FProject->Map() ? FProject->Map()->WaterManager() : nullptr;
  // Clicking the current mode changes nothing, which avoids marking the terrain's texture as
  // changed for no reason.
  if (Water && Integer(Water->ReflectionMode()) != AMode) {
    Water->SetReflectionMode(TXWaterReflectionMode(AMode));
    if (TXHeightField* Field = ViewHeightField(*FProject))
      Field->TextureChanged = true;
  }
  // Needed even when the mode did not change: the clicked item has toggled its own check off, and
  // this puts it back.
  UpdateViewMenu();
}

// Switches one grid bit and keeps the rule that the flags are either exactly 1, meaning no grid,
// or a mix of the other bits.
void TMainForm::GridItemClick(Integer AFlag)
{
  TXHeightField* Field = FProject ? ViewHeightField(*FProject) : nullptr;
  if (!Field)
    return;
  // The new value is worked out in a copy and stored once, so the field does not see a value of 0
  // in between.
  Byte Flags = Field->GridFlags;
  // None clears all the other bits. Clicked while already on it has unchecked itself, and the loop
  // at the end checks it again.
  if (AFlag == 1) {
    Flags = 1;
  } else {
    // The item toggled itself before this runs.
    bool On = false;
    for (const TViewGridRow& R : ViewGridRows)
      if (R.Flag == AFlag)
        On = Action(R.Name)->isChecked();
    // Bit 1 goes in both cases. From 1, Small on gives 16; Sector on gives 18; Small off gives 18
    // & ~17 = 2; Sector off gives 0, which the next lines turn back into 1.
    Flags = Byte(On ? (Flags & ~1) | AFlag : Flags & ~(1 | AFlag));
    if (Flags == 0)
      Flags = 1;
  }
  Field->GridFlags = Flags;
  // All six checks are derived from the stored flags. None is on for exactly 1, and another item
  // is on when its bit is set.
  for (const TViewGridRow& R : ViewGridRows)
    Action(R.Name)->setChecked(R.Flag == 1 ? Flags == 1 : (Flags & R.Flag) != 0);
}

// ---- screenshots ----

void TMainForm::EnsureScreenShotViewer()
{
  // The window keeps an off-screen viewer of its own for its shots, so that the mini-map's is
  // never disturbed.
  if (!FScreenShotViewer)
    FScreenShotViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
}

// Renders the current view again at twice its width and height and returns the pixels: a view of
// 800 by 600 gives a picture of 1600 by 1200. The result is a null image without a project or a
// scene buffer. The window's own camera and buffer are used for the shot, so the camera must be
// put back on each way out.
QImage TMainForm::RenderScreenShot()
{
  if (!FProject || !FProject->Viewer()->Buffer())
    return QImage();
  EnsureScreenShotViewer();
  TXViewer* Viewer = FProject->Viewer();
  TQVRCamera* Camera = Viewer->Camera();
  TQVRMemoryViewer& Shot = *FScreenShotViewer;
  // The scales to restore. They are read before the doubling below; the value 1 is just a filler
  // for a viewer without a camera.
  const Single ScaleX = Camera ? Camera->SceneScaleX() : 1, ScaleY = Camera ? Camera->SceneScaleY() : 1;
  if (Camera) {
    // The camera's scale is doubled along with the size of the picture.
    Camera->SetSceneScaleX(ScaleX * 2);
    Camera->SetSceneScaleY(ScaleY * 2);
  }
  // The off-screen viewer borrows the buffer and the camera of the main viewer. Both are set for
  // each shot, since another project brings another viewer.
  Shot.SetBuffer(Viewer->Buffer());
  Shot.SetCamera(Camera);
  Shot.SetWidth(Viewer->Width() * 2);
  Shot.SetHeight(Viewer->Height() * 2);
  QImage Picture;
  try {
    Shot.Render(nullptr);
    // Read straight into the picture: at twice the view's size every copy of the pixels counts.
    const bool Read = Shot.Buffer()->CaptureInto([&Picture](Integer AWidth, Integer AHeight) {
      // The buffer reports the size and the picture is allocated to match. If the allocation
      // fails, a null pointer is returned in place of the pixel memory.
      Picture = QImage(AWidth, AHeight, QImage::Format_ARGB32);
      return Picture.isNull() ? nullptr : Picture.bits();
    });
    // A new QImage has undefined content, so after a failed read the pixels are set to 0. On a
    // null image fill does nothing.
    if (!Read)
      Picture.fill(0);
  } catch (...) {
    // The window draws with this camera too. Without this its view would stay at the doubled scale
    // after a failed shot. The exception then goes on to the caller.
    if (Camera) {
      Camera->SetSceneScaleX(ScaleX);
      Camera->SetSceneScaleY(ScaleY);
    }
    throw;
  }
  // The same restore for the normal way out.
  if (Camera) {
    Camera->SetSceneScaleX(ScaleX);
    Camera->SetSceneScaleY(ScaleY);
  }
  return Picture;
}

// Takes a shot and saves it as a bitmap in the "screenshots" folder. True means that the file was
// written; without a project, without a picture or after a failed save the result is false.
bool TMainForm::CreateScreenShotClick()
{
  if (!FProject)
    return false;
  const QImage Picture = RenderScreenShot();
  if (Picture.isNull())
    return false;
  const String Folder = ResolvePath("screenshots", paAny);
  // A missing folder is made: the shot would be lost otherwise.
  QDir().mkpath(Utf8ToQString(Folder));
  // The name carries the time down to the second, so two shots within one second share a name and
  // the later one replaces the earlier. Dots separate the parts of the time. The path is written
  // with a backslash, and ResolvePath turns it into the native one.
  const String Name = "screenshots\\" + QStringToAnsi(QDateTime::currentDateTime().toString("yy.MM.dd hh.mm.ss")) + ".bmp";
  const String Native = ResolvePath(Name, paAny);
  // On failure the user gets a message with the short name, and FLastScreenShot keeps the previous
  // shot.
  if (!Picture.save(Utf8ToQString(Native), "BMP")) {
    MessageDlg(AnsiToWide(Name + " cannot be written"), mtError, {mbOK});
    return false;
  }
  // The folder's contents have just changed, so what is remembered about them must be dropped for
  // the new file to be found.
  InvalidateFolderIndexOf(Native);
  // The name relative to the program's data is kept, not the native path.
  FLastScreenShot = Name;
  return true;
}

// Draws one frame at once. With a view in the window the frame goes through that widget;
// otherwise, or if the widget cannot be reached, the viewer renders directly.
void TMainForm::RenderFrame()
{
  if (!FProject)
    return;
  TXViewer* Viewer = FProject->Viewer();
  if (FWindowViewer) {
    if (TQVRSceneViewer* Window = Viewer->WindowViewer(); Window && Window->Window())
      if (auto* View = static_cast<QWidget*>(Window->Window()->Handle())) {
        // repaint() paints before it returns, whereas update() would only queue a paint event for
        // later.
        View->repaint();
        return;
      }
  }
  Viewer->Render(nullptr);
}

// Gives a picture of the whole window with the 3D view in it.
QImage TMainForm::WindowPicture()
{
  // The widgets are grabbed first, so that the view can be painted over its place afterwards.
  QImage Picture = grab().toImage();
  if (FWindowViewer && FProject)
    if (TQVRSceneViewer* Window = FProject->Viewer()->WindowViewer(); Window && Window->Window())
      if (auto* View = qobject_cast<QOpenGLWidget*>(static_cast<QWidget*>(Window->Window()->Handle()))) {
        // The view's own frame buffer, read back, where it lies in the window.
        QPainter Painter(&Picture);
        // mapTo turns the view's corner into window coordinates, which needs the view to be a
        // child of this window at some depth. If the handle is not a QOpenGLWidget the grabbed
        // picture is returned as it is.
        Painter.drawImage(View->mapTo(this, QPoint(0, 0)), View->grabFramebuffer());
      }
  return Picture;
}

// ---- window modes ----

void TMainForm::WindowFullScreenWithoutMainMenu()
{
  // The two full-screen actions exclude each other, and with both off the window is a normal one.
  QAction* With = Action("WindowWithMainMenuItem");
  QAction* Without = ActionWindowFullScreenWithoutMainMenu;
  // The action toggled itself before this runs.
  if (With->isChecked())
    Without->setChecked(false);
  // If the mode with the menu was on, the line above has just cancelled this click's check, so
  // both end up off and the window returns to normal instead of changing from one mode to the
  // other.
  With->setChecked(false);
  // The floating menu window goes away on a change of mode, even if it holds the menu bar at that
  // moment.
  if (MenuForm)
    MenuForm->hide();
  if (Without->isChecked()) {
    MainMenu->hide();
    MainBottomPanel->hide();
    ScrollBarZ->hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
  } else {
    // DetachMainMenu may have moved the menu bar to the floating window. Setting it here brings it
    // back into this form, and it must be shown again because it may have been hidden.
    FormLayout->setMenuBar(MainMenu);
    MainMenu->show();
    MainBottomPanel->show();
    ScrollBarZ->show();
    setWindowFlag(Qt::FramelessWindowHint, false);
  }
  // Changing a window flag makes Qt hide the window, so it has to be shown again in both cases.
  show();
  ViewMainPanelResize();
}

// The counterpart of the mode without the menu: the window loses its frame, the bottom panel and
// the Z scroll bar, but keeps the menu bar.
void TMainForm::WindowFullScreenWithMainMenu()
{
  QAction* With = Action("WindowWithMainMenuItem");
  // When the mode without the menu was on, the click leads back to the normal window: With is
  // switched off here, and so is the other action below.
  if (ActionWindowFullScreenWithoutMainMenu->isChecked())
    With->setChecked(false);
  ActionWindowFullScreenWithoutMainMenu->setChecked(false);
  if (MenuForm)
    MenuForm->hide();
  // The menu bar is docked in both outcomes, since it may be hidden or sitting in the floating
  // window.
  FormLayout->setMenuBar(MainMenu);
  MainMenu->show();
  // From here the state of With decides everything: checked means no panel, no scroll bar and no
  // frame, unchecked brings all three back.
  MainBottomPanel->setVisible(!With->isChecked());
  ScrollBarZ->setVisible(!With->isChecked());
  setWindowFlag(Qt::FramelessWindowHint, With->isChecked());
  // Needed for the same reason as in the other mode, since the flag change has hidden the window.
  show();
  ViewMainPanelResize();
}

// Toggles the floating menu. It works in the frameless modes; in a normal window the menu bar
// stays docked and the call does nothing.
void TMainForm::AttachDetachMainMenu()
{
  if (!(windowFlags() & Qt::FramelessWindowHint))
    return;
  // A second call hides the floating window and the menu bar in it. The bar stays a child of that
  // window until it is detached again or a change of mode docks it.
  if (MenuForm && MenuForm->isVisible()) {
    MenuForm->hide();
    MainMenu->hide();
    return;
  }
  DetachMainMenu();
}

// Moves the menu bar out of the main window into a small tool window that stays on top, and shows
// it there.
void TMainForm::DetachMainMenu()
{
  // Made at the first call and reused after that. The main form is its parent and so deletes it.
  if (!MenuForm) {
    MenuForm = new TForm(this);
    MenuForm->setObjectName("MenuForm");
    MenuForm->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    MenuForm->resize(437, 18);
    auto* Layout = new QVBoxLayout(MenuForm);
    Layout->setContentsMargins(0, 0, 0, 0);
  }
  // The form's layout must let go of the menu bar before another window's layout takes it, or both
  // would try to place it.
  FormLayout->setMenuBar(nullptr);
  MainMenu->setParent(MenuForm);
  MenuForm->layout()->setMenuBar(MainMenu);
  // Setting a new parent hides a widget in Qt, so the menu bar must be shown explicitly.
  MainMenu->show();
  MenuForm->show();
  MenuForm->raise();
  RegisterPrintScreenHotKeys();
}
