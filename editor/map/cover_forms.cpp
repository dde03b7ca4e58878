/*
 * Builds two text reports about a project and shows them in read-only memos, and loads parts of
 * the map's cover data from files the person picks. The reports are free functions that turn a
 * project into lines, so they work without a window. The open handlers share one path: find the
 * cover manager, pick and parse a file, then hand its name or first section to a part of the
 * manager; a file that does not parse raises before that part is touched. A tile's index in the
 * height field's material library is also its index in the cover tiles.
 */
#include "editor/map/cover_forms.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <map>

#include "editor/environment/material_library_forms.h"
#include "editor/map/named_controls.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/materials/material_interface.h"
#include "game/objects/space_partition.h"
#include "game/render/render.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

String CoverBool(bool AValue) { return AValue ? "True" : "False"; }

// Wrapping is off so that each report entry stays on one row; long entries such as file names are
// reached with the horizontal scroll bar.
QPlainTextEdit* CoverMemo(QWidget* AParent, const char* AName)
{
  auto* Memo = new QPlainTextEdit(AParent);
  Memo->setObjectName(AName);
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return Memo;
}

// Replaces the whole text in one call, so nothing of an earlier report remains. Report strings are
// ANSI, hence the conversion for each line.
void CoverShow(QPlainTextEdit* AMemo, const std::vector<String>& ALines)
{
  QStringList Text;
  for (const String& Line : ALines)
    Text << AnsiToQString(Line);
  AMemo->setPlainText(Text.join('\n'));
}

// The file the person picks in the window's one open dialog, read as a property tree into
// ADocument; empty when cancelled. Raises EReadError naming the file when it does not parse or has
// no section.
String CoverPickAndParse(TQVRParserEx& ADocument)
{
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name))
    return String();
  // Starts after the dialog and ends when this function returns, so it covers the parse only. A
  // caller that reads further files opens a scope of its own.
  TPersonsFileScope Persons;
  if (!ADocument.LoadFromFile(Name))
    throw EReadError(Format("%s: not a property tree file (line %d)", Name, ADocument.ErrorLine()));
  // Checked here so that the handlers can use Document.Section(0) without a test of their own.
  if (!ADocument.Section(0))
    throw EReadError(Format("%s: the file has no section", Name));
  return Name;
}

// The material library in which tile names are looked up, shared by both reports. It is nullptr
// when the project has no terrain or the terrain has no height field.
TQVRMaterialLibrary* CoverTileLibrary(TXProject& AProject)
{
  TXTerrain* Terrain = AProject.Terrain();
  return Terrain && Terrain->HeightField() ? Terrain->HeightField()->MaterialLibrary() : nullptr;
}

}  // namespace

// Reports the cover set up for the tile named ATile. Without a cover manager the result is empty;
// an unknown tile or one without cover data ends the report early with an error line. Gaps further
// down are noted as error lines and the report goes on.
std::vector<String> CoverTileReport(TXProject& AProject, const String& ATile)
{
  std::vector<String> L;
  TXCoverManager* Cover = AProject.Map() ? AProject.Map()->CoverManager() : nullptr;
  if (!Cover)
    return L;
  // The counters come from the mesh library and concern the whole view, so they are printed before
  // the tile is looked up and appear even when its name is wrong.
  const TXCoverMeshLibrary& Meshes = *Cover->Meshes();
  L.push_back("Current view statistic");
  L.push_back("RenderMeshCount : " + IntToStr(Meshes.InstanceCount));
  L.push_back("RenderTrisCount : " + IntToStr(Meshes.TriangleCount));
  TQVRMaterialLibrary* Tiles = CoverTileLibrary(AProject);
  // A missing library and an unknown name both give a negative index, so they share one error
  // line.
  const Integer I = Tiles ? Tiles->Materials()->IndexOfName(ATile) : -1;
  if (I < 0) {
    L.push_back("Error in MaterialLibrary (Does not exists) : LibMaterialName=" + ATile);
    return L;
  }
  // The two libraries are loaded separately and can differ in length. With 10 cover tiles, a
  // material at index 12 has no entry, and Get must not be called for it.
  if (I >= Cover->Tiles()->Count()) {
    L.push_back("Error in CoverLibrary (Does not exists index of Tiles structure in the cover parser data) : LibMaterialName=" +
                ATile + " LibMaterialIndex=" + IntToStr(I));
    return L;
  }
  const TXCoverObjLibrary& Objects = *Cover->Tiles()->Get(I);
  L.push_back("");
  L.push_back("LibMaterialName=" + ATile);
  L.push_back("LibMaterialIndex=" + IntToStr(I) + " (Index of Tiles structure in the cover parser data)");
  L.push_back("coverObjLibrary.Count = " + IntToStr(Objects.Count()));
  // Only notes the gap: the loop below then runs zero times and the report ends normally.
  if (Objects.Count() == 0)
    L.push_back("Error : Empty coverObjLibrary data");
  for (Integer K = 0; K < Objects.Count(); ++K) {
    const TXCoverObj& O = *Objects.Get(K);
    L.push_back("CoverObj Index : " + IntToStr(K));
    L.push_back("coverObj.MaxFreq = " + SingleToStr(O.MaxFreq));
    L.push_back("coverObj.MinFreq = " + SingleToStr(O.MinFreq));
    L.push_back("coverObj.LerpPower = " + SingleToStr(O.LerpPower));
    L.push_back("coverObj.Depth = " + SingleToStr(O.Depth));
    L.push_back("coverObj.Rand = " + SingleToStr(O.Rand));
    L.push_back("coverObj.Season = " + IntToStr(O.Season));
    L.push_back("coverObj.MeshIndices.Count = " + IntToStr(Integer(O.MeshIndices.size())));
    if (O.MeshIndices.empty())
      L.push_back("Error : Empty MeshIndices data");
    for (Integer M : O.MeshIndices) {
      L.push_back("coverObj.MeshIndices[]=" + IntToStr(M));
      // Valid indexes run from 0 to Count - 1, so with 5 meshes an index of 5 is reported. The
      // loop then goes on, and one bad index does not hide the remaining meshes.
      if (M < 0 || M >= Meshes.Count()) {
        L.push_back("Error : Invalid mesh index");
        continue;
      }
      const TXCoverMesh& Mesh = *Meshes.Get(M);
      L.push_back("coverMesh.DMax=" + SingleToStr(Mesh.DMax));
      L.push_back("coverMesh.FadeScale=" + CoverBool(Mesh.FadeScale));
      L.push_back("coverMesh.FadeDMin=" + SingleToStr(Mesh.FadeDMin));
      L.push_back("coverMesh.FadePower=" + SingleToStr(Mesh.FadePower));
      L.push_back("coverMesh.FadeMaxScaleX=" + SingleToStr(Mesh.FadeMaxScale.X));
      L.push_back("coverMesh.FadeMinScaleX=" + SingleToStr(Mesh.FadeMinScale.X));
      L.push_back("coverMesh.FadeMaxScaleY=" + SingleToStr(Mesh.FadeMaxScale.Y));
      L.push_back("coverMesh.FadeMinScaleY=" + SingleToStr(Mesh.FadeMinScale.Y));
      L.push_back("coverMesh.FadeMaxScaleZ=" + SingleToStr(Mesh.FadeMaxScale.Z));
      L.push_back("coverMesh.FadeMinScaleZ=" + SingleToStr(Mesh.FadeMinScale.Z));
      L.push_back("coverMesh.LODDataList.Count = " + IntToStr(Integer(Mesh.LODs.size())));
      if (Mesh.LODs.empty())
        L.push_back("Error : Empty LODDataList data");
      for (const TXLODData& D : Mesh.LODs)
        L.push_back("coverMesh.LODData[].FileName = " + D.File);
    }
    L.push_back("coverObj.MaterialIndices.Count = " + IntToStr(Integer(O.MaterialIndices.size())));
    if (O.MaterialIndices.empty())
      L.push_back("Error : Empty MaterialIndices data");
    // These indexes are printed as stored and not looked up, unlike the mesh indexes above.
    for (Integer M : O.MaterialIndices)
      L.push_back("coverObj.MaterialIndices[]=" + IntToStr(M));
  }
  return L;
}

// Counts what the project holds at the moment of the call. The project must have a resource; a
// missing library, map, render tree or terrain just leaves its own count at 0. Seven fixed lines
// come first, then one line for each tile material in use.
std::vector<String> MapInfoReport(TXProject& AProject)
{
  TXResource& R = *AProject.Resource();
  Integer Actors = 0;
  // Counts the actors that are loaded, not the entries of the library.
  if (TXLODActorLibrary* Library = R.LODActorLibrary())
    for (Integer I = 0; I < Library->Count(); ++I)
      Actors += Library->GetItem(I)->LODActorLoaded() ? 1 : 0;
  // Allocated counts only materials that were also requested, so it cannot exceed Requested. The
  // gap between the two is the requested materials whose texture has no handle.
  Integer Requested = 0, Allocated = 0;
  if (TXMaterialLibraryInterfaceCollection* Interfaces = R.MaterialLibraryInterfaceCollection())
    for (Integer I = 0; I < Interfaces->GetCount(); ++I)
      if (TQVRMaterialLibrary* Library = Interfaces->GetItem(I)->MaterialLibrary())
        for (Integer M = 0; M < Library->Materials()->Count(); ++M) {
          TQVRLibMaterial* Material = Library->Materials()->GetItem(M);
          if (!Material->Requested())
            continue;
          ++Requested;
          Allocated += Material->Material()->GetTexture()->IsHandleAllocated() ? 1 : 0;
        }
  // Decal materials count as soon as their texture has a handle; unlike the count above, there is
  // no test for a request.
  Integer DecalMaterials = 0;
  if (TXDecalCollection* Decals = R.DecalCollection())
    if (TXMaterialLibraryInterface* Interface = Decals->MaterialLibraryInterface())
      for (Integer M = 0; M < Interface->GetCountMaterials(); ++M)
        DecalMaterials += Interface->GetMaterial(M)->Material()->GetTexture()->IsHandleAllocated() ? 1 : 0;
  TXMap* Map = AProject.Map();
  // The decals held by the map's manager, a separate figure from the decal materials counted
  // above.
  const Integer Decals = Map && Map->DecalManager() ? Map->DecalManager()->GetCount() : 0;
  TXRenderTree* Tree = AProject.RenderTree();
  const Integer Objects = Tree && Tree->SpacePartition() ? Tree->SpacePartition()->Count() : 0;

  // The tile block each dry cell shows (its first quarter, as at its centred corner), per material.
  std::map<Integer, Int64> Cells;
  TXTerrain* Terrain = AProject.Terrain();
  TQVRMaterialLibrary* TileLibrary = CoverTileLibrary(AProject);
  if (Terrain && Terrain->TerrainSet() && TileLibrary) {
    const TXTerrainData& Data = *Terrain->TerrainData();
    // Remembers the material index of each block, including a negative one for a block without a
    // material. The search by name then runs once per block and not once per cell: 1000 by 1000
    // cells drawn from 40 blocks need 40 searches, not a million.
    std::map<const TXTileBlock*, Integer> MaterialOf;
    for (Integer X = 0; X < Data.Width(); ++X)
      for (Integer Y = 0; Y < Data.Height(); ++Y) {
        if (Data.GetWaterProxy(X, Y))
          continue;
        const TXTileBlock* Block = Terrain->TerrainSet()->GetTileBlock(Data.GetCellTiles(X, Y).Tiles[0]);
        if (!Block)
          continue;
        auto Known = MaterialOf.find(Block);
        // emplace returns a pair whose first part is the iterator to the new entry, so Known is
        // valid below on either path.
        if (Known == MaterialOf.end())
          Known = MaterialOf.emplace(Block, TileLibrary->Materials()->IndexOfName(Block->TileBlockName)).first;
        // Cells is keyed by material, not by block, so blocks that share a name add up: 3 cells of
        // one and 2 of another give a single count of 5.
        if (Known->second >= 0)
          ++Cells[Known->second];
      }
  }
  std::vector<String> L = {
      "LODActor loaded : " + IntToStr(Actors),
      "Material requested : " + IntToStr(Requested),
      "Material allocated : " + IntToStr(Allocated),
      "Decal : " + IntToStr(Decals),
      "Decal material : " + IntToStr(DecalMaterials),
      "Total object : " + IntToStr(Objects),
      "Tile material : " + IntToStr(Integer(Cells.size())),
  };
  // Entries exist only if TileLibrary was found, so it can be used here without a test. The map is
  // ordered by key, so the lines follow the order of the material library and not the size of the
  // counts.
  for (const auto& [Index, Count] : Cells)
    L.push_back(TileLibrary->Materials()->GetItem(Index)->Name() + " : " + IntToStr(Count));
  return L;
}

// ---- the cover window ----

TFormCover* GetFormCover() { return GetSlotWindow<TFormCover>(); }
void FreeFormCover() { FreeSlotWindow<TFormCover>(); }

TFormCover::TFormCover(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormCover");
  setWindowTitle("Cover");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  ButtonOpenCoverManager = NamedPushButton(this, "ButtonOpenCoverManager", "Cover Manager ...");
  ButtonOpenCoverLibrary = NamedPushButton(this, "ButtonOpenCoverLibrary", "Cover Library ...");
  ButtonOpenMeshLibrary = NamedPushButton(this, "ButtonOpenMeshLibrary", "Mesh Library ...");
  ButtonOpenMaterialLibrary = NamedPushButton(this, "ButtonOpenMaterialLibrary", "Material Library ...");
  ButtonEditMaterialLibrary = NamedPushButton(this, "ButtonEditMaterialLibrary", "Edit MaterialLibrary ...");
  EditTile = new QLineEdit(this);
  EditTile->setObjectName("EditTile");
  MemoTileInfo = CoverMemo(this, "MemoTileInfo");
  // The dialog's border is fixed, so this minimum decides how much of a report is visible without
  // scrolling.
  MemoTileInfo->setMinimumSize(520, 300);
  ButtonGetTileInfo = NamedPushButton(this, "ButtonGetTileInfo", "Tile info ...");
  ButtonGetFullInfo = NamedPushButton(this, "ButtonGetFullInfo", "Full info ...");
  Grid->addWidget(ButtonOpenCoverManager, 0, 0);
  Grid->addWidget(ButtonOpenCoverLibrary, 0, 1);
  Grid->addWidget(ButtonOpenMeshLibrary, 0, 2);
  Grid->addWidget(ButtonOpenMaterialLibrary, 1, 0);
  Grid->addWidget(ButtonEditMaterialLibrary, 1, 1);
  Grid->addWidget(new QLabel("Tile", this), 2, 0);
  Grid->addWidget(EditTile, 2, 1, 1, 2);
  Grid->addWidget(MemoTileInfo, 3, 0, 1, 3);
  Grid->addWidget(ButtonGetTileInfo, 4, 1);
  Grid->addWidget(ButtonGetFullInfo, 4, 2);
  connect(ButtonOpenCoverManager, &QPushButton::clicked, this, Guarded([this] { ButtonOpenCoverManagerClick(); }));
  connect(ButtonOpenCoverLibrary, &QPushButton::clicked, this, Guarded([this] { ButtonOpenCoverLibraryClick(); }));
  connect(ButtonOpenMeshLibrary, &QPushButton::clicked, this, Guarded([this] { ButtonOpenMeshLibraryClick(); }));
  connect(ButtonOpenMaterialLibrary, &QPushButton::clicked, this, Guarded([this] { ButtonOpenMaterialLibraryClick(); }));
  connect(ButtonEditMaterialLibrary, &QPushButton::clicked, this, Guarded([this] { ButtonEditMaterialLibraryClick(); }));
  connect(ButtonGetTileInfo, &QPushButton::clicked, this, Guarded([this] { ButtonGetTileInfoClick(); }));
  connect(ButtonGetFullInfo, &QPushButton::clicked, this, Guarded([this] { ButtonGetTileInfoClick(); }));
}

// Returns nullptr without a project or a map. The handlers ask again on each click and so follow a
// change of project.
TXCoverManager* TFormCover::CoverManager() const { return Project && Project->Map() ? Project->Map()->CoverManager() : nullptr; }

// Parses the picked file first as a check, then lets the manager load the same file by name. A
// file that is not a property tree therefore raises before the manager is touched.
void TFormCover::ButtonOpenCoverManagerClick()
{
  TXCoverManager* Cover = CoverManager();
  TQVRParserEx Document;
  // The manager is tested before the dialog opens, so the person is not asked for a file that
  // could not be used. No manager and a cancelled dialog both end in an empty name.
  const String Name = Cover ? CoverPickAndParse(Document) : String();
  if (Name.empty())
    return;
  TPersonsFileScope Persons;
  Cover->LoadFromFile(Name);
}

// Loads only the tiles part of the manager, from the file's first section. Document is a local
// that has to outlive the call, since the section comes from it.
void TFormCover::ButtonOpenCoverLibraryClick()
{
  TXCoverManager* Cover = CoverManager();
  TQVRParserEx Document;
  const String Name = Cover ? CoverPickAndParse(Document) : String();
  if (Name.empty())
    return;
  Cover->Tiles()->LoadFromStruct(Document.Section(0));
}

// Same path as ButtonOpenCoverLibraryClick, but the section goes to the mesh library, and a file
// scope is held while it loads.
void TFormCover::ButtonOpenMeshLibraryClick()
{
  TXCoverManager* Cover = CoverManager();
  TQVRParserEx Document;
  const String Name = Cover ? CoverPickAndParse(Document) : String();
  if (Name.empty())
    return;
  TPersonsFileScope Persons;
  Cover->Meshes()->LoadFromStruct(Document.Section(0));
}

// The picked file is not the material library itself but names it in its MatLibFile value.
void TFormCover::ButtonOpenMaterialLibraryClick()
{
  TXCoverManager* Cover = CoverManager();
  TQVRParserEx Document;
  const String Name = Cover ? CoverPickAndParse(Document) : String();
  if (Name.empty())
    return;
  // The name is kept in the manager and then read back from there for the load, so the two lines
  // must stay in this order.
  Cover->MatLibFile = Document.Section(0)->GetValue("MatLibFile");
  Cover->MaterialLibrary()->LoadFromFile(Cover->MatLibFile);
}

// Gives the manager's library to the material library window before showing it. The order matters
// because a modal window normally holds the call until it is closed.
void TFormCover::ButtonEditMaterialLibraryClick()
{
  TXCoverManager* Cover = CoverManager();
  if (!Cover)
    return;
  TFormQVRMaterialLibrary* Window = GetFormQVRMaterialLibrary();
  Window->SetClassMaterialLibrary(Cover->MaterialLibrary());
  Window->ShowModal();
}

void TFormCover::ButtonGetTileInfoClick()
{
  // A non-null manager implies a non-null Project, which makes the dereference valid. The typed
  // name is converted to ANSI, the form in which the report compares and prints it.
  if (CoverManager())
    CoverShow(MemoTileInfo, CoverTileReport(*Project, QStringToAnsi(EditTile->text())));
}

// ---- the map information window ----

TFormMapInfo* GetFormMapInfo(TXProject* AProject)
{
  // Only prepares the window; showing it is left to the caller. SetProject runs even when the
  // window already existed, so each call gives a fresh report for the project passed in.
  TFormMapInfo* Window = GetSlotWindow<TFormMapInfo>();
  Window->SetProject(AProject);
  return Window;
}

void FreeFormMapInfo() { FreeSlotWindow<TFormMapInfo>(); }

TFormMapInfo::TFormMapInfo(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormMapInfo");
  setWindowTitle("MapInfo");
  setWindowFlags(Qt::Window);
  auto* Layout = new QVBoxLayout(this);
  Memo = CoverMemo(this, "Memo");
  Memo->setMinimumSize(360, 240);
  ButtonRefresh = new QPushButton("Refresh", this);
  ButtonRefresh->setObjectName("ButtonRefresh");
  Layout->addWidget(Memo);
  Layout->addWidget(ButtonRefresh, 0, Qt::AlignRight);
  // The text is a snapshot and does not follow the project by itself; this button takes a new one.
  connect(ButtonRefresh, &QPushButton::clicked, this, Guarded([this] { FillInfo(); }));
}

// Stores the project and reports on it at once. The project is used again at each refresh, so pass
// nullptr here before it is destroyed.
void TFormMapInfo::SetProject(TXProject* AProject)
{
  FProject = AProject;
  FillInfo();
}

// Without a project the memo is emptied, so the figures of an earlier project do not stay on
// screen.
void TFormMapInfo::FillInfo()
{
  if (!FProject) {
    Memo->clear();
    return;
  }
  CoverShow(Memo, MapInfoReport(*FProject));
}
