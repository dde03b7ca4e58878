/*
 * Edits the strips of terrain around the map: their width and step, drawing switches, and the
 * heights and tiles of each of the eight regions. SetTerrainBorders binds the window and Fill
 * copies the borders' values into the controls; from then on handlers write straight back. Each
 * handler asks FBorders for the borders again and does nothing when there are none. Handlers that
 * change heights finish with a layout update, after matching the edges where they do that too.
 * Export and Tiles together decide what a click on a region button does.
 */
#include "editor/map/terrain_borders_form.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "editor/map/height_map_files.h"
#include "editor/map/named_controls.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/file_io.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// A number typed into an edit, "." or ","; anything else raises the conversion error.
Single BordersStrictFloat(const QLineEdit* AEdit)
{
  double Value = 0;
  // Unlike GetEditFloat, which falls back on a default, this throws, so the caller's remaining
  // statements do not run and a mistyped number is never applied.
  if (!TryParseNumberText(AEdit->text(), Value))
    throw EConvertError(Format("'%s' is not a valid floating point value", QStringToAnsi(AEdit->text())));
  return Single(Value);
}

// The largest side a file for the region may have: the map's, or the region's own when larger.
Integer BordersMaxCells(const TXTerrainDataLite& ARegion)
{
  // Counting the region's own sides lets a region larger than a map take back a file of its own
  // size.
  return std::max({cTerrainMaxSide, ARegion.Width(), ARegion.Height()});
}

}  // namespace

TFormTerrainBorders* GetFormTerrainBorders() { return GetSlotWindow<TFormTerrainBorders>(); }
void FreeFormTerrainBorders() { FreeSlotWindow<TFormTerrainBorders>(); }

TFormTerrainBorders::TFormTerrainBorders(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormTerrainBorders");
  setWindowTitle("TerrainBorders");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  auto* Grid = new QGridLayout(this);
  EditWidth = NamedEdit(this, "EditWidth", "");
  EditStep = NamedEdit(this, "EditStep", "");
  ButtonApply = NamedPushButton(this, "ButtonApply", "Apply");
  CheckBoxDL = NamedCheckBox(this, "CheckBoxDL", "DL Enabled");
  EditPX = NamedEdit(this, "EditPX", "");
  EditPY = NamedEdit(this, "EditPY", "");
  CheckBoxEnabled = NamedCheckBox(this, "CheckBoxEnabled", "Enabled");
  CheckBoxVisible = NamedCheckBox(this, "CheckBoxVisible", "Visible");
  EditMin = NamedEdit(this, "EditMin", "-2");
  EditMax = NamedEdit(this, "EditMax", "2");
  CheckBoxExport = NamedCheckBox(this, "CheckBoxExport", "Export");
  CheckBoxTiles = NamedCheckBox(this, "CheckBoxTiles", "Tiles");
  ButtonSmooth = NamedPushButton(this, "ButtonSmooth", "Smooth");
  ButtonNormalizeHeightData = NamedPushButton(this, "ButtonNormalizeHeightData", "Normalize Height");
  ButtonScaleHMToMinMax = NamedPushButton(this, "ButtonScaleHMToMinMax", "ScaleToMinMax");

  Grid->addWidget(new QLabel("Width", this), 0, 0);
  Grid->addWidget(EditWidth, 0, 1);
  Grid->addWidget(new QLabel("Step", this), 0, 2);
  Grid->addWidget(EditStep, 0, 3);
  Grid->addWidget(ButtonApply, 0, 4);
  Grid->addWidget(CheckBoxDL, 1, 0, 1, 2);
  Grid->addWidget(EditPX, 1, 2);
  Grid->addWidget(EditPY, 1, 3);
  Grid->addWidget(CheckBoxEnabled, 2, 0, 1, 2);
  Grid->addWidget(CheckBoxVisible, 2, 2, 1, 2);
  Grid->addWidget(new QLabel("Min", this), 3, 0);
  Grid->addWidget(EditMin, 3, 1);
  Grid->addWidget(new QLabel("Max", this), 3, 2);
  Grid->addWidget(EditMax, 3, 3);
  Grid->addWidget(CheckBoxExport, 4, 0, 1, 2);
  Grid->addWidget(CheckBoxTiles, 4, 2, 1, 2);
  // The buttons stand where their regions lie around the map; the middle is the map.
  const Integer Cells[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  auto* Regions = new QGridLayout;
  // R is the region's index everywhere: in Cells, in BorderRegionNames and in B->Region(R). Cells
  // must therefore keep the order of the regions; index 3, for example, lands in row 1, column 0,
  // left of the map. Cell {1, 1} is left out for the label.
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    RegionButtons[R] = NamedPushButton(this, ("Button" + String(BorderRegionNames[R])).c_str(), BorderRegionNames[R]);
    // The filter sees the mouse enter the button, which renews the hints before a tooltip is
    // shown.
    RegionButtons[R]->installEventFilter(this);
    Regions->addWidget(RegionButtons[R], Cells[R][0], Cells[R][1]);
    connect(RegionButtons[R], &QPushButton::clicked, this, Guarded([this, R] { RegionButtonClick(R); }));
  }
  auto* Map = new QLabel("map", this);
  Map->setAlignment(Qt::AlignCenter);
  Regions->addWidget(Map, 1, 1);
  Grid->addLayout(Regions, 5, 0, 1, 5);
  Grid->addWidget(ButtonSmooth, 6, 0, 1, 2);
  Grid->addWidget(ButtonNormalizeHeightData, 6, 2, 1, 2);
  Grid->addWidget(ButtonScaleHMToMinMax, 6, 4);

  EditWidth->installEventFilter(this);
  EditStep->installEventFilter(this);
  connect(ButtonApply, &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  // clicked comes only from the user, not from setChecked, so filling the check boxes does not run
  // their handlers.
  connect(CheckBoxDL, &QCheckBox::clicked, this, Guarded([this] { CheckBoxDLClick(); }));
  // textChanged comes with every edit of the text, so the offsets take effect while typing,
  // without Apply.
  connect(EditPX, &QLineEdit::textChanged, this, Guarded([this] { EditPXChange(); }));
  connect(EditPY, &QLineEdit::textChanged, this, Guarded([this] { EditPYChange(); }));
  connect(CheckBoxEnabled, &QCheckBox::clicked, this, Guarded([this] { CheckBoxEnabledClick(); }));
  connect(CheckBoxVisible, &QCheckBox::clicked, this, Guarded([this] { CheckBoxVisibleClick(); }));
  connect(ButtonSmooth, &QPushButton::clicked, this, Guarded([this] { ButtonSmoothClick(); }));
  connect(ButtonNormalizeHeightData, &QPushButton::clicked, this, Guarded([this] { ButtonNormalizeHeightDataClick(); }));
  connect(ButtonScaleHMToMinMax, &QPushButton::clicked, this, Guarded([this] { ButtonScaleHMToMinMaxClick(); }));
}

bool TFormTerrainBorders::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // Focus entering Width or Step applies both texts as they stand. Typing a width and tabbing to
  // Step thus applies the new width; a new step waits for Apply or the next focus change between
  // the two.
  if (AEvent->type() == QEvent::FocusIn && (AWatched == EditWidth || AWatched == EditStep))
    GuardedCall([this] { ButtonApplyClick(); });
  else if (AEvent->type() == QEvent::Enter && qobject_cast<QPushButton*>(AWatched))
    GuardedCall([this] { UpdateRegionHints(); });
  // The event is passed on in every case, so the edits and buttons still react to it as usual.
  return TForm::eventFilter(AWatched, AEvent);
}

void TFormTerrainBorders::SetTerrainBorders(TXTerrainBorders* ABorders)
{
  FBorders.Set(ABorders);
  // With null borders Fill returns at once, and the controls keep the values they showed last.
  Fill();
}

void TFormTerrainBorders::Fill()
{
  TXTerrainBorders* B = FBorders.Get();
  if (!B)
    return;
  TXFrmTools::SetControlText(EditWidth, SingleToStr(B->Width()));
  TXFrmTools::SetControlText(EditStep, SingleToStr(B->Step()));
  TXFrmTools::SetControlText(EditPX, SingleToStr(B->PolygonOffsetX));
  TXFrmTools::SetControlText(EditPY, SingleToStr(B->PolygonOffsetY));
  TXFrmTools::SetControlBool(CheckBoxDL, B->DLEnabled);
  TXFrmTools::SetControlBool(CheckBoxEnabled, B->Enabled());
  TXFrmTools::SetControlBool(CheckBoxVisible, B->Visible());
  UpdateRegionHints();
}

void TFormTerrainBorders::UpdateRegionHints()
{
  TXTerrainBorders* B = FBorders.Get();
  if (!B)
    return;
  // The tooltip is the region's primitive count, taken afresh here because it can change with the
  // borders' settings.
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    RegionButtons[R]->setToolTip(QString::number(B->RegionPrimitiveCount(*B->Region(R))));
}

void TFormTerrainBorders::ButtonApplyClick()
{
  TXTerrainBorders* B = FBorders.Get();
  if (!B)
    return;
  // A Step that does not convert stops the Apply after the width is set.
  B->SetWidth(BordersStrictFloat(EditWidth));
  // Both setters come before the hints, so that the counts reflect the new width and step.
  B->SetStep(BordersStrictFloat(EditStep));
  UpdateRegionHints();
}

void TFormTerrainBorders::CheckBoxDLClick()
{
  if (TXTerrainBorders* B = FBorders.Get())
    B->DLEnabled = CheckBoxDL->isChecked();
}

void TFormTerrainBorders::EditPXChange()
{
  if (TXTerrainBorders* B = FBorders.Get())
    B->PolygonOffsetX = TXFrmTools::GetEditFloat(EditPX, 0.5f);
}

void TFormTerrainBorders::EditPYChange()
{
  if (TXTerrainBorders* B = FBorders.Get())
    B->PolygonOffsetY = TXFrmTools::GetEditFloat(EditPY, 0.5f);
}

void TFormTerrainBorders::CheckBoxEnabledClick()
{
  if (TXTerrainBorders* B = FBorders.Get()) {
    B->SetEnabled(CheckBoxEnabled->isChecked());
    // Refilled so that the window shows the state the borders really have after the switch, not
    // just the tick.
    Fill();
  }
}

void TFormTerrainBorders::CheckBoxVisibleClick()
{
  if (TXTerrainBorders* B = FBorders.Get())
    B->SetVisible(CheckBoxVisible->isChecked());
}

void TFormTerrainBorders::RegionButtonClick(Integer ARegion)
{
  TXTerrainBorders* B = FBorders.Get();
  TXTerrainDataLite* Region = B ? B->Region(ARegion) : nullptr;
  if (!Region)
    return;
  const bool Export = CheckBoxExport->isChecked(), Tiles = CheckBoxTiles->isChecked();
  // Export and Tiles give four actions: both ticked saves the region's tiles, Export alone saves
  // its height map, Tiles alone loads tiles, and neither loads a height map.
  if (Export && Tiles) {
    ExportTiles(*Region);
  } else if (Export) {
    ExportHeightMapFile(TXHeightGrid::Of(*Region), EditMin, EditMax);
  } else if (Tiles) {
    ImportTiles(*Region);
  } else {
    // Both bounds are converted before the import starts, so a mistyped one raises its error while
    // the region's heights are still untouched.
    const Single Min = BordersStrictFloat(EditMin), Max = BordersStrictFloat(EditMax);
    // The limit is in vertices, one more per side than cells. After a successful import the region
    // is told before the layout is updated. The edges are not matched to the map here; that is
    // left to the Smooth button.
    if (ImportHeightMapFile(TXHeightGrid::Of(*Region), Min, Max, BordersMaxCells(*Region) + 1, 256)) {
      Region->HeightsReplaced();
      B->UpdateLayout();
    }
  }
}

void TFormTerrainBorders::ExportTiles(TXTerrainDataLite& ARegion)
{
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export to tiledata file", Name))
    return;
  // The data is written to memory first, so an error while writing it out comes before the chosen
  // file is touched. Bytes must outlive the call below, which gets a view into its memory.
  TMemoryStream Bytes;
  ARegion.WriteToStream(&Bytes);
  TPersonsFileScope Persons;
  if (!ReplaceFileContents(Name, std::string_view(reinterpret_cast<const char*>(Bytes.Memory()), size_t(Bytes.Size()))))
    throw EFCreateError(Format("Cannot create file \"%s\"", Name));
}

void TFormTerrainBorders::ImportTiles(TXTerrainDataLite& ARegion)
{
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import from tiledata file", Name))
    return;
  // Read into a grid of its own, so a file that fails halfway leaves the region as it was.
  TXTerrainDataLite Loaded;
  {
    TPersonsFileScope Persons;
    if (!FileStreamExists(Name))
      return;
    std::unique_ptr<TStream> Stream = CreateFileStream(Name, fmOpenRead | fmShareDenyWrite);
    if (!Stream)
      return;
    // The sizes before the reader allocates: no grid larger than the map or the region is taken.
    if (Stream->BytesLeft() >= 8) {
      // The first 8 bytes are two 4-byte sizes, width then height. They are only peeked at: the
      // position goes back to 0 below because ReadFromStream expects to read them itself. A
      // shorter stream skips this check and goes straight to the reader.
      const Integer W = Stream->ReadInteger(), H = Stream->ReadInteger();
      const Integer Limit = BordersMaxCells(ARegion);
      if (W > Limit || H > Limit)
        throw ETerrainData(Format("%s: the tile data is %d x %d cells, at most %d x %d are taken", Name, W, H, Limit, Limit));
      Stream->SetPosition(0);
    }
    try {
      Loaded.ReadFromStream(Stream.get());
    } catch (const ETerrainData& E) {
      // Thrown again only to put the file name in front of the reader's message.
      throw ETerrainData(Format("%s: %s", Name, E.Message()));
    }
  }
  // Only the overlap is copied, from corner 0, 0. A region of 10 x 4 cells and a file of 6 x 8
  // give 6 x 4 cells; the region's other cells keep their tiles, and its size does not change.
  const Integer W = std::min(ARegion.Width(), Loaded.Width()), H = std::min(ARegion.Height(), Loaded.Height());
  for (Integer X = 0; X < W; ++X)
    for (Integer Y = 0; Y < H; ++Y)
      ARegion.SetCellTiles(X, Y, Loaded.GetCellTiles(X, Y));
}

void TFormTerrainBorders::ButtonSmoothClick()
{
  if (TXTerrainBorders* B = FBorders.Get()) {
    // No heights are averaged by this handler itself: it matches the edges, then updates the
    // layout to suit.
    B->MatchEdges();
    B->UpdateLayout();
  }
}

void TFormTerrainBorders::ButtonNormalizeHeightDataClick()
{
  if (TXTerrainBorders* B = FBorders.Get())
    B->NormalizeToStep();
}

void TFormTerrainBorders::ButtonScaleHMToMinMaxClick()
{
  TXTerrainBorders* B = FBorders.Get();
  if (!B)
    return;
  // Here Min and Max are factors, not heights, and a text that is not a number leaves its bound as
  // it is. With 0.5 and 2, a region ranging over -1..3 is mapped onto -0.5..6.
  const Single A = TXFrmTools::GetEditFloat(EditMin, 1.0f), Bf = TXFrmTools::GetEditFloat(EditMax, 1.0f);
  for (Integer R : {brMT, brMB, brLM, brRM, brRB, brLT, brRT, brLB}) {
    TXTerrainDataLite& Region = *B->Region(R);
    const TXHeightGrid Grid = TXHeightGrid::Of(Region);
    // Measured for each region separately, so regions with different ranges get different targets.
    const TXHeightRange Range = HeightMapRange(Grid);
    HeightMapRequantise(Grid, Range, Range.Lo * A, Range.Hi * Bf);
    Region.HeightsReplaced();
  }
  // Scaling each region by its own range can pull neighbouring edges apart, so they are matched
  // once all regions are done. Normalizing comes last, to work on the matched heights.
  B->MatchEdges();
  B->UpdateLayout();
  B->NormalizeToStep();
}
