/*
 * Runs the dialog that picks the season set, season, tile block and size for a new map or the tile
 * set of the open one, and applies the choice. BeginNewMapCommand hands the dialog its project
 * objects and remembers the library's state, showing the window runs FormShow to fill the lists,
 * and EndNewMapCommand applies the result or puts the remembered state back. The remembering is
 * needed because the select handlers write to the season set library and redraw the terrain while
 * the dialog is still open. The lists are filled with their signals blocked, so code that fills
 * them must itself call the handler or set the field that a user's click would have reached.
 */
#include "editor/map/new_map_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "editor/map/palette_form.h"
#include "editor/map/named_controls.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/core/file_io.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// What a command remembers before the dialog shows, to put back when it is not confirmed.
struct TNewMapMemory
{
  // SetIndex, Season and Block form a chain: the set is found by its index, its terrain set by the
  // season, and the block within that terrain set. They must be put back in the same order.
  Integer SetIndex = 0;
  Byte Season = 0;
  Integer Block = 0;
  Byte MapSeason = 0;          // the season the map's own set showed
};
// One record serves the whole program, so only one command can be between Begin and End at a time.
TNewMapMemory& NewMapMemory()
{
  static TNewMapMemory Memory;
  return Memory;
}

// The terrain shows ASet's current season at once.
void NewMapShowSeason(TXTerrain* ATerrain, TXSeasonSet* ASet)
{
  // A project without a terrain or without a season set has nothing to preview, so the handlers
  // may call this with either pointer null.
  if (!ATerrain || !ASet)
    return;
  ATerrain->SetSeasonSet(nullptr, ASet);
  ATerrain->UpdateAll();
  ATerrain->TilesChanged();
}

}  // namespace

// A missing tile block or cliff set leaves its name empty but still yields a line, so the rows of
// the block list keep matching the block indices.
String TileBlockLine(const TXTerrainSet& ASet, Integer AIndex)
{
  const TXTileBlock* Block = ASet.GetTileBlock(AIndex);
  const TXCliffBlockSet* Cliffs = ASet.GetCliffBlockSet(AIndex);
  return "Tile  block : " + (Block ? Block->TileBlockName : String()) + " " + "Cliff block set : " +
         (Cliffs ? Cliffs->SetName() : String());
}

// Begin and End each fetch the dialog through this call; End reads the user's choices from the
// fields of the window that Begin prepared.
TNewMapDlg* GetNewMapDlg() { return GetSlotWindow<TNewMapDlg>(); }
void FreeNewMapDlg() { FreeSlotWindow<TNewMapDlg>(); }

// Creates the controls, lays them out, then connects them. The lists are still empty afterwards;
// FormShow fills them at every showing.
TNewMapDlg::TNewMapDlg(QWidget* AParent) : TForm(AParent)
{
  setObjectName("NewMapDlg");
  setWindowTitle("Create New Map");
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* Grid = new QGridLayout(this);
  const auto Combo = [this](const char* AName) {
    QComboBox* C = NamedComboBox(this, AName);
    C->setMinimumContentsLength(24);
    return C;
  };
  ComboBoxSeasonLib = Combo("ComboBoxSeasonLib");
  ComboBoxInitialSeason = Combo("ComboBoxInitialSeason");
  ComboBoxInitialTerrainSet = Combo("ComboBoxInitialTerrainSet");
  ComboBoxInitialTerrainBlock = Combo("ComboBoxInitialTerrainBlock");
  LabelInitialTerrainBlock = new QLabel("Initial Terrain Block:", this);
  LabelInitialTerrainBlock->setObjectName("LabelInitialTerrainBlock");
  CheckBoxChooseTerrainBlock = NamedCheckBox(this, "CheckBoxChooseTerrainBlock", "Choose Terrain Block");
  ComboBoxMapWidth = Combo("ComboBoxMapWidth");
  ComboBoxMapHeight = Combo("ComboBoxMapHeight");
  // The size lists hold short texts, so they give up the 24 characters that Combo reserves for
  // names.
  ComboBoxMapWidth->setMinimumContentsLength(10);
  ComboBoxMapHeight->setMinimumContentsLength(10);
  CheckBoxRandomHeightField = NamedCheckBox(this, "CheckBoxRandomHeightField", "Random height field");
  ButtonExport = NamedPushButton(this, "ButtonExport", "Export map");
  ButtonImport = NamedPushButton(this, "ButtonImport", "Import map");
  OKBtn = NamedPushButton(this, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = NamedPushButton(this, "CancelBtn", "Cancel");

  Grid->addWidget(new QLabel("Season Lib:", this), 0, 0);
  Grid->addWidget(ComboBoxSeasonLib, 0, 1, 1, 3);
  Grid->addWidget(new QLabel("Initial Season:", this), 1, 0);
  Grid->addWidget(ComboBoxInitialSeason, 1, 1, 1, 3);
  Grid->addWidget(new QLabel("Initial Terrain Set:", this), 2, 0);
  Grid->addWidget(ComboBoxInitialTerrainSet, 2, 1, 1, 3);
  Grid->addWidget(LabelInitialTerrainBlock, 3, 0);
  Grid->addWidget(ComboBoxInitialTerrainBlock, 3, 1, 1, 3);
  Grid->addWidget(CheckBoxChooseTerrainBlock, 4, 1, 1, 3);
  Grid->addWidget(new QLabel("Width", this), 5, 0);
  Grid->addWidget(ComboBoxMapWidth, 5, 1);
  Grid->addWidget(new QLabel("Height", this), 5, 2);
  Grid->addWidget(ComboBoxMapHeight, 5, 3);
  Grid->addWidget(CheckBoxRandomHeightField, 6, 1, 1, 3);
  Grid->addWidget(ButtonExport, 7, 0);
  Grid->addWidget(ButtonImport, 7, 1);
  Grid->addWidget(OKBtn, 7, 2);
  Grid->addWidget(CancelBtn, 7, 3);

  // currentIndexChanged also fires when code changes the index, not just the user. That is why the
  // Fill methods and FormShow block the signals of the lists they touch; otherwise a half-filled
  // list would write its passing selection into the season set.
  const auto Changed = [this](QComboBox* AList, void (TNewMapDlg::*AHandler)()) {
    connect(AList, &QComboBox::currentIndexChanged, this, Guarded([this, AHandler] { (this->*AHandler)(); }));
  };
  Changed(ComboBoxSeasonLib, &TNewMapDlg::ComboBoxSeasonLibSelect);
  Changed(ComboBoxInitialSeason, &TNewMapDlg::ComboBoxInitialSeasonSelect);
  Changed(ComboBoxInitialTerrainSet, &TNewMapDlg::ComboBoxInitialTerrainSetSelect);
  Changed(ComboBoxInitialTerrainBlock, &TNewMapDlg::ComboBoxInitialTerrainBlockSelect);
  Changed(ComboBoxMapWidth, &TNewMapDlg::ComboBoxMapWidthSelect);
  Changed(ComboBoxMapHeight, &TNewMapDlg::ComboBoxMapHeightSelect);
  connect(CheckBoxRandomHeightField, &QCheckBox::toggled, this, Guarded([this] { CheckBoxRandomHeightFieldClick(); }));
  connect(CheckBoxChooseTerrainBlock, &QCheckBox::toggled, this, Guarded([this] { CheckBoxChooseTerrainBlockClick(); }));
  connect(ButtonExport, &QPushButton::clicked, this, Guarded([this] { ButtonExportClick(); }));
  connect(ButtonImport, &QPushButton::clicked, this, Guarded([this] { ButtonImportClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, Guarded([this] { Finish(mrOk); }));
  connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] { Finish(mrCancel); }));
  // Leaves Export and Import disabled until a command supplies a map.
  SetMap(nullptr);
}

// Call it before the window is shown, since FormShow chooses its branch by ModifyMode.
void TNewMapDlg::SetModifyMode(bool AValue)
{
  ModifyMode = AValue;
  {
    const QSignalBlocker Block(CheckBoxRandomHeightField);
    CheckBoxRandomHeightField->setChecked(false);
  }
  // Set by hand because the blocked signal above keeps CheckBoxRandomHeightFieldClick from
  // running.
  RandomHeightField = false;
  setWindowTitle(AValue ? "Edit Map" : "Create New Map");
  // An open map keeps its size and its season set, so these lists only show them in modify mode.
  for (QComboBox* List : {ComboBoxMapWidth, ComboBoxMapHeight, ComboBoxSeasonLib})
    List->setEnabled(!AValue);
  for (QComboBox* List : {ComboBoxInitialSeason, ComboBoxInitialTerrainSet, ComboBoxInitialTerrainBlock})
    List->setEnabled(true);
}

void TNewMapDlg::SetMap(TXMap* AMap)
{
  Map = AMap;
  ButtonExport->setEnabled(AMap != nullptr);
  ButtonImport->setEnabled(AMap != nullptr);
}

// The terrain set belongs to the season that is current in SeasonSet, so the answer changes with
// every season change. Callers must expect nullptr, both without a season set and for a season
// that has no terrain set.
TXTerrainSet* TNewMapDlg::CurrentTerrainSet() const { return SeasonSet ? SeasonSet->GetCurrentTerrainSet() : nullptr; }

// Rows follow the order of TerrainMapSizes, so a row number can be stored in MapWidthIndex or
// MapHeightIndex and later used as an index into that table.
void TNewMapDlg::FillSizeLists(Integer AIndex)
{
  for (QComboBox* List : {ComboBoxMapWidth, ComboBoxMapHeight}) {
    const QSignalBlocker Block(List);
    List->clear();
    for (const TXMapSize& Row : TerrainMapSizes)
      List->addItem(Utf8ToQString(String(Row.Label) + " (" + IntToStr(Row.Cells) + ")"));
    List->setCurrentIndex(AIndex);
  }
}

void TNewMapDlg::FillSeasonSetList(Integer AIndex)
{
  const QSignalBlocker Block(ComboBoxSeasonLib);
  ComboBoxSeasonLib->clear();
  if (SeasonSetLibrary)
    for (Integer I = 0; I < SeasonSetLibrary->Count(); ++I)
      ComboBoxSeasonLib->addItem(AnsiToQString(SeasonSetLibrary->Get(I)->Name));
  // An index beyond the list selects nothing: with 2 sets, index 1 selects the second row and
  // index 3 becomes -1.
  ComboBoxSeasonLib->setCurrentIndex(AIndex < ComboBoxSeasonLib->count() ? AIndex : -1);
}

// Seasons without a terrain set are left out, so a row number is not a season number. If only
// seasons 0 and 2 have one, season 2 sits in row 1. Selection here and in
// ComboBoxInitialSeasonSelect therefore goes by name.
void TNewMapDlg::FillSeasonList(Byte ASeason)
{
  const QSignalBlocker Block(ComboBoxInitialSeason);
  ComboBoxInitialSeason->clear();
  if (SeasonSet)
    for (Byte S = 0; S < cSeasonCount; ++S)
      if (SeasonSet->GetTerrainSet(S))
        ComboBoxInitialSeason->addItem(AnsiToQString(SeasonTypeToName(S)));
  // findText gives -1 for a season that was left out, which clears the selection.
  ComboBoxInitialSeason->setCurrentIndex(ComboBoxInitialSeason->findText(AnsiToQString(SeasonTypeToName(ASeason))));
}

// The list has one row at most, the terrain set of the current season; with none, index 0 fails
// the count test and nothing is selected.
void TNewMapDlg::FillTerrainSetList(Integer AIndex)
{
  const QSignalBlocker Block(ComboBoxInitialTerrainSet);
  ComboBoxInitialTerrainSet->clear();
  if (TXTerrainSet* Set = CurrentTerrainSet())
    ComboBoxInitialTerrainSet->addItem(AnsiToQString(Set->SetName()));
  ComboBoxInitialTerrainSet->setCurrentIndex(AIndex < ComboBoxInitialTerrainSet->count() ? AIndex : -1);
}

void TNewMapDlg::FillTerrainBlockList(Integer AIndex)
{
  const QSignalBlocker Block(ComboBoxInitialTerrainBlock);
  ComboBoxInitialTerrainBlock->clear();
  if (TXTerrainSet* Set = CurrentTerrainSet())
    for (Integer I = 0; I < Set->GetCount(); ++I)
      ComboBoxInitialTerrainBlock->addItem(AnsiToQString(TileBlockLine(*Set, I)));
  // The check box decides whether a row may be selected at all, so callers must set it before they
  // fill this list.
  const bool Choose = CheckBoxChooseTerrainBlock->isChecked();
  ComboBoxInitialTerrainBlock->setCurrentIndex(Choose && AIndex < ComboBoxInitialTerrainBlock->count() ? AIndex : -1);
}

void TNewMapDlg::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  CentreOnScreen();
  // Runs after the base class has handled the event, and at each showing, so changes made to the
  // library or the map in between are picked up.
  GuardedCall([this] { FormShow(); });
}

// Brings controls and fields into line for one showing. Modify mode shows the map's own set with
// block choice off until the user ticks it; a new map starts from the library's current set with
// block choice on and locked.
void TNewMapDlg::FormShow()
{
  ComboBoxInitialTerrainSet->setEnabled(false);
  if (ModifyMode) {
    // Without a map the SeasonSet of the previous showing stays.
    if (Map)
      SeasonSet = Map->SeasonSet();
    for (QComboBox* List : {ComboBoxMapHeight, ComboBoxMapWidth}) {
      const QSignalBlocker Block(List);
      List->clear();
      // The single row is the terrain's real size, not a row of TerrainMapSizes, which is why the
      // size handlers ignore it in modify mode.
      List->addItem(QString::number(Terrain ? (List == ComboBoxMapHeight ? Terrain->Height() : Terrain->Width()) : 0));
      List->setCurrentIndex(0);
    }
    RandomHeightField = CheckBoxRandomHeightField->isChecked();
    {
      const QSignalBlocker Block(ComboBoxSeasonLib);
      ComboBoxSeasonLib->clear();
      if (SeasonSet)
        ComboBoxSeasonLib->addItem(AnsiToQString(SeasonSet->Name));
      ComboBoxSeasonLib->setCurrentIndex(0);
    }
    {
      const QSignalBlocker Block(CheckBoxChooseTerrainBlock);
      // Must come before FillTerrainBlockList, which reads the box. The click handler is blocked
      // here, so the block list and its label are disabled by hand further down.
      CheckBoxChooseTerrainBlock->setChecked(false);
      CheckBoxChooseTerrainBlock->setEnabled(true);
    }
    FillSeasonList(SeasonSet ? SeasonSet->CurrentSeason() : 0);
    FillTerrainSetList(0);
    FillTerrainBlockList(CurrentTerrainSet() ? CurrentTerrainSet()->CurrentIndex() : -1);
    ComboBoxInitialTerrainBlock->setEnabled(false);
    LabelInitialTerrainBlock->setEnabled(false);
  } else {
    SeasonSet = SeasonSetLibrary ? SeasonSetLibrary->GetCurrent() : SeasonSet;
    // Row 5 is also the initial value of MapWidthIndex and MapHeightIndex.
    FillSizeLists(5);
    FillSeasonSetList(SeasonSetLibrary ? SeasonSetLibrary->CurrentIndex() : -1);
    {
      const QSignalBlocker Block(CheckBoxChooseTerrainBlock);
      CheckBoxChooseTerrainBlock->setChecked(true);
      CheckBoxChooseTerrainBlock->setEnabled(false);
    }
    FillSeasonList(SeasonSet ? SeasonSet->CurrentSeason() : 0);
    FillTerrainSetList(0);
    FillTerrainBlockList(CurrentTerrainSet() ? CurrentTerrainSet()->CurrentIndex() : -1);
    RandomHeightField = CheckBoxRandomHeightField->isChecked();
    // An empty list reports -1, which would turn into 255 as a Byte; max makes it row 0.
    MapWidthIndex = Byte(std::max(0, ComboBoxMapWidth->currentIndex()));
    MapHeightIndex = Byte(std::max(0, ComboBoxMapHeight->currentIndex()));
    ComboBoxInitialTerrainBlock->setEnabled(true);
    LabelInitialTerrainBlock->setEnabled(true);
  }
  // Read last, once either branch has put the box in its final state.
  ChooseTerrainBlock = CheckBoxChooseTerrainBlock->isChecked();
}

// The choice goes into the library at once, so later reads of its current set, here and in other
// code, see it before OK is pressed. Cancel relies on NewMapRestore to undo it.
void TNewMapDlg::ComboBoxSeasonLibSelect()
{
  if (!SeasonSetLibrary || ComboBoxSeasonLib->currentIndex() < 0)
    return;
  SeasonSetLibrary->SetCurrentIndex(ComboBoxSeasonLib->currentIndex());
  SeasonSet = SeasonSetLibrary->GetCurrent();
  FillSeasonList(SeasonSet ? SeasonSet->CurrentSeason() : 0);
  FillTerrainSetList(0);
  FillTerrainBlockList(CurrentTerrainSet() ? CurrentTerrainSet()->CurrentIndex() : -1);
  // The fills above sent no signal, so the season handler is called directly to apply the season
  // and redraw the terrain.
  ComboBoxInitialSeasonSelect();
}

// Switches the set's season first, because CurrentTerrainSet, and with it both lists below,
// depends on it. The terrain shows the new season straight away as a preview.
void TNewMapDlg::ComboBoxInitialSeasonSelect()
{
  if (!SeasonSet)
    return;
  SeasonSet->SetSeason(NameToSeasonType(QStringToAnsi(ComboBoxInitialSeason->currentText())));
  NewMapShowSeason(Terrain, SeasonSet);
  {
    // Both lists are emptied even when the new season has no terrain set, so no rows of the former
    // season remain.
    const QSignalBlocker BlockSets(ComboBoxInitialTerrainSet), BlockBlocks(ComboBoxInitialTerrainBlock);
    ComboBoxInitialTerrainSet->clear();
    ComboBoxInitialTerrainBlock->clear();
  }
  if (CurrentTerrainSet()) {
    // The block shown is the library's current set's, which in modify mode need not be the map's.
    TXSeasonSet* LibrarySet = SeasonSetLibrary ? SeasonSetLibrary->GetCurrent() : nullptr;
    TXTerrainSet* LibraryTerrain = LibrarySet ? LibrarySet->GetCurrentTerrainSet() : nullptr;
    FillTerrainSetList(0);
    FillTerrainBlockList(LibraryTerrain ? LibraryTerrain->CurrentIndex() : -1);
  }
  // Called directly for the same reason as in ComboBoxSeasonLibSelect: the refill was silent, and
  // the selected block still has to reach the fields and the terrain set.
  ComboBoxInitialTerrainBlockSelect();
}

void TNewMapDlg::ComboBoxInitialTerrainBlockSelect()
{
  const Integer Index = ComboBoxInitialTerrainBlock->currentIndex();
  // A disabled list means the user is not choosing a block, so TerrainBlockIndex keeps its value.
  // An index of -1 changes neither the field nor the terrain set.
  if (ComboBoxInitialTerrainBlock->isEnabled() && Index >= 0)
    TerrainBlockIndex = Byte(Index);
  if (TXTerrainSet* Set = CurrentTerrainSet(); Set && Index >= 0)
    Set->SetCurrentIndex(Index);
}

void TNewMapDlg::ComboBoxInitialTerrainSetSelect()
{
  // The index comes from the block list, since the terrain set list has one row at most. It is
  // read before the refill, which clears that list, and then selects the same row again.
  const Integer Index = ComboBoxInitialTerrainBlock->currentIndex();
  if (TXTerrainSet* Set = CurrentTerrainSet(); Set && Index >= 0)
    Set->SetCurrentIndex(Index);
  FillTerrainBlockList(Index);
}

void TNewMapDlg::CheckBoxChooseTerrainBlockClick()
{
  const bool Checked = CheckBoxChooseTerrainBlock->isChecked();
  ComboBoxInitialTerrainBlock->setEnabled(Checked);
  LabelInitialTerrainBlock->setEnabled(Checked);
  const QSignalBlocker Block(ComboBoxInitialTerrainBlock);
  ComboBoxInitialTerrainBlock->setCurrentIndex(Checked && CurrentTerrainSet() ? CurrentTerrainSet()->CurrentIndex() : -1);
  // EndNewMapCommand fills the open map's tiles with one block only when this is set.
  ChooseTerrainBlock = Checked;
}

void TNewMapDlg::CheckBoxRandomHeightFieldClick() { RandomHeightField = CheckBoxRandomHeightField->isChecked(); }

void TNewMapDlg::ComboBoxMapWidthSelect()
{
  // In modify mode row 0 is the map's real size; storing it would make MapWidthIndex point to the
  // first row of the size table.
  if (!ModifyMode && ComboBoxMapWidth->currentIndex() >= 0)
    MapWidthIndex = Byte(ComboBoxMapWidth->currentIndex());
}

void TNewMapDlg::ComboBoxMapHeightSelect()
{
  if (!ModifyMode && ComboBoxMapHeight->currentIndex() >= 0)
    MapHeightIndex = Byte(ComboBoxMapHeight->currentIndex());
}

// Cancelling the file dialog, or a name that CanWriteFile refuses, ends the export quietly; a
// failed write raises an error.
void TNewMapDlg::ButtonExportClick()
{
  if (!Map)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export map", Name, "All Files (*.*)|*.*", "dat") ||
      !CanWriteFile(Name))
    return;
  // The terrain block is built in memory first, so an error while producing it leaves an existing
  // file as it was.
  TMemoryStream Bytes;
  Map->WriteTerrainOnly(&Bytes);
  TPersonsFileScope Persons;
  if (!ReplaceFileContents(Name, std::string_view(reinterpret_cast<const char*>(Bytes.Memory()), size_t(Bytes.Size()))))
    throw EFCreateError(Format("Cannot create file \"%s\"", Name));
}

// Reads the file straight into the open map, so the change does not wait for OK.
void TNewMapDlg::ButtonImportClick()
{
  if (!Map)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import map", Name, "All Files (*.*)|*.*", "dat"))
    return;
  {
    TPersonsFileScope Persons;
    if (!FileStreamExists(Name))
      return;
    // Others may read the file meanwhile but not write to it. The stream is declared after Persons
    // and so is destroyed before it, and both are gone before Finish runs the caller's hook.
    std::unique_ptr<TStream> Stream = CreateFileStream(Name, fmOpenRead | fmShareDenyWrite);
    if (!Stream)
      return;
    bool Read = false;
    try {
      // Reading can fail in two ways: an exception, raised again with the file name in front, or
      // false, reported as a size mismatch with the open map's size.
      Read = Map->ReadTerrainOnly(Stream.get());
    } catch (const Exception& E) {
      throw EReadError(Format("%s: %s", Name, E.Message()));
    }
    if (!Read)
      throw EReadError(Format("%s: the terrain block is of another map size than the open map's %d x %d", Name,
                              Map->Width(), Map->Height()));
  }
  // Ends as Cancel so that the choices made in the dialog are not applied on top of the imported
  // terrain. EndNewMapCommand then takes the restoring path, which also redraws the terrain.
  Finish(mrCancel);
}

void TNewMapDlg::Finish(TModalResult AResult)
{
  // In a modal run the result is only recorded here; RunNewMapCommand gets it from ShowModal and
  // applies it, so the hook is not used.
  if (Modal()) {
    SetModalResult(AResult);
    return;
  }
  // Tells FormCloseQuery that the window is going away through Finish, so it does not start a
  // second Finish with Cancel.
  FFinishing = true;
  hide();
  FFinishing = false;
  if (OnFinished) {
    // The hook runs once a showing.
    const auto Done = std::move(OnFinished);
    // A moved-from std::function has no guaranteed state, so it is cleared explicitly. Doing this
    // before the call lets the hook set a new OnFinished for another showing without losing it.
    OnFinished = nullptr;
    Done(AResult);
  }
}

void TNewMapDlg::FormCloseQuery(bool& ACanClose)
{
  // Closed otherwise than by its buttons outside a modal run: as Cancel.
  if (!Modal() && !FFinishing && OnFinished) {
    // The close is refused because Finish hides the window itself. The hook still gets mrCancel,
    // so its owner can put the remembered choices back.
    ACanClose = false;
    Finish(mrCancel);
  }
}

// ---- the main window's commands ----

void BeginNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand)
{
  // Everything FormShow reads must be set here, before the caller shows the window. Without a
  // project the pointers are null and the lists come up empty or with zero sizes.
  TXProject* Project = AMain.Project();
  TNewMapDlg* Dlg = GetNewMapDlg();
  TXSeasonSetLibrary* Library = Project ? Project->Resource()->SeasonSetLibrary() : nullptr;
  Dlg->SeasonSetLibrary = Library;
  Dlg->Terrain = Project ? Project->Terrain() : nullptr;
  // A new map has nothing to export or import into, so the dialog gets no map and both buttons go
  // grey.
  Dlg->SetMap(ACommand == nmcNew || !Project ? nullptr : Project->Map());
  Dlg->SetModifyMode(ACommand != nmcNew);
  TNewMapMemory& M = NewMapMemory();
  // Clears the previous command's values; without a library or a current set the indices then stay
  // 0.
  M = TNewMapMemory();
  if (Library) {
    // Taken now because the dialog's handlers overwrite the set index, season and block as soon as
    // the user picks something.
    M.SetIndex = Library->CurrentIndex();
    if (TXSeasonSet* Set = Library->GetCurrent()) {
      M.Season = Set->CurrentSeason();
      if (TXTerrainSet* Terrain = Set->GetCurrentTerrainSet())
        M.Block = Terrain->CurrentIndex();
    }
  }
  // The season the map showed before, which the season command translates its tiles from.
  if (Project && Project->Map()->SeasonSet())
    M.MapSeason = Project->Map()->SeasonSet()->CurrentSeason();
}

namespace {

// Serves Cancel as well as a new map that could not be created.
void NewMapRestore(TMainForm& AMain)
{
  TXProject* Project = AMain.Project();
  TXSeasonSetLibrary* Library = Project ? Project->Resource()->SeasonSetLibrary() : nullptr;
  // Library is non-null only when there is a project, so this one test also covers the uses of
  // Project below.
  if (!Library)
    return;
  const TNewMapMemory& M = NewMapMemory();
  // Order matters. With 1, 2 and 4 remembered, set 1 becomes current, then switches to season 2,
  // and only then does GetCurrentTerrainSet give the terrain set that takes block 4.
  Library->SetCurrentIndex(M.SetIndex);
  if (TXSeasonSet* Set = Library->GetCurrent()) {
    Set->SetSeason(M.Season);
    if (TXTerrainSet* Terrain = Set->GetCurrentTerrainSet())
      Terrain->SetCurrentIndex(M.Block);
  }
  if (TXSeasonSet* Shown = Project->Map()->SeasonSet()) {
    // When the map shows the library's current set, its season has just been put back above; only
    // a different set needs its own remembered season.
    if (Shown != Library->GetCurrent())
      Shown->SetSeason(M.MapSeason);
    Project->Map()->SetSeasonSet(Shown);
  }
  Project->Terrain()->UpdateAll();
  Project->Terrain()->TilesChanged();
}

// Every corner of a tile record, block indices of ASet's terrain set of AFrom taken to its current one.
void NewMapSeasonTiles(TXTileRecord& ARecord, const TXSeasonSet& ASet, const TXTileSeasonLibrary* ALibrary, Byte AFrom)
{
  // The indices are replaced in place. A second pass would treat indices of the new season as if
  // they were still those of AFrom.
  for (Byte& T : ARecord.Tiles)
    T = Byte(SeasonTileIndex(ASet, ALibrary, AFrom, T));
}

void NewMapRefreshPalette()
{
  // Does nothing when there is no palette window to refresh.
  if (TPaletteForm* Palette = FindPaletteForm()) {
    Palette->UpdateTerrainTree();
    Palette->UpdatePlayersList();
    Palette->SyncSelectionBrush();
  }
}

}  // namespace

// Any result but mrOk, or a dialog left without a season set, counts as a cancel. A new map is
// built by the main window; the two modify commands change the open terrain in place and redraw it
// once at the end.
void EndNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand, TModalResult AResult)
{
  TXProject* Project = AMain.Project();
  TNewMapDlg* Dlg = GetNewMapDlg();
  if (!Project)
    return;
  if (AResult != mrOk || !Dlg->SeasonSet) {
    NewMapRestore(AMain);
    return;
  }
  TXTerrain* Terrain = Project->Terrain();
  if (ACommand == nmcNew) {
    // The remainder keeps a row within 0 to 12: row 5 stays 5, and the largest Byte, 255, gives 8.
    // Width and height are looked up separately, so a map need not be square.
    if (!AMain.CreateNewMap(TerrainMapSizes[Dlg->MapWidthIndex % 13].Cells, TerrainMapSizes[Dlg->MapHeightIndex % 13].Cells,
                            Dlg->SeasonSet, Dlg->RandomHeightField))
      NewMapRestore(AMain);
    NewMapRefreshPalette();
    return;
  }
  // Reached by the modify commands only; for a new map the flag went into CreateNewMap.
  if (Dlg->RandomHeightField)
    Terrain->RegenerateHeights();
  Project->Map()->SetSeasonSet(Dlg->SeasonSet);
  if (Dlg->ChooseTerrainBlock)
    Terrain->FillTiles(Dlg->TerrainBlockIndex);
  if (ACommand == nmcModifyTilesetSeason) {
    // The set itself already stands at the new season, because the handler switched it during the
    // dialog, so the old season can come only from the memory taken in BeginNewMapCommand.
    const Byte From = NewMapMemory().MapSeason;
    const TXSeasonSet& Set = *Dlg->SeasonSet;
    const TXTileSeasonLibrary* Library = Project->Resource()->TileSeasonLibrary();
    // The callback gets each record by reference and changes it directly; the cell coordinates
    // play no part in the translation.
    Terrain->TerrainData()->EditCellTiles([&](Integer, Integer, TXTileRecord& ARecord) { NewMapSeasonTiles(ARecord, Set, Library, From); });
    // The regions hear of each cell: their tile pictures are drawn again.
    if (TXTerrainBorders* Borders = Terrain->Borders())
      for (Integer R = 0; R < cBorderRegionCount; ++R) {
        // Border regions keep tile records of their own, so they need the same translation as the
        // main terrain, each over its own width and height.
        TXTerrainDataLite& Region = *Borders->Region(R);
        for (Integer X = 0; X < Region.Width(); ++X)
          for (Integer Y = 0; Y < Region.Height(); ++Y) {
            // Works on a copy and hands it back through SetCellTiles, since a change to the copy
            // alone would not reach the region.
            TXTileRecord Record = Region.GetCellTiles(X, Y);
            NewMapSeasonTiles(Record, Set, Library, From);
            Region.SetCellTiles(X, Y, Record);
          }
      }
  }
  // Comes after the tile and border changes, so one update covers them all.
  Terrain->UpdateAll();
  Terrain->TilesChanged();
  NewMapRefreshPalette();
  AMain.SyncScrollBars();
}

void RunNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand)
{
  if (!AMain.Project())
    return;
  BeginNewMapCommand(AMain, ACommand);
  TNewMapDlg* Dlg = GetNewMapDlg();
  // Drops a hook left from a showing that was not modal; the result of this run is handled by the
  // EndNewMapCommand call below.
  Dlg->OnFinished = nullptr;
  const TModalResult Result = Dlg->ShowModal();
  EndNewMapCommand(AMain, ACommand, Result);
}
