/*
 * Builds the lens flare window from tables of fields and keeps its controls in step with three
 * objects bound from outside. For a value the user can edit, the constructor makes a control,
 * connects a handler that writes straight to the object, and adds to FShows a closure that reads
 * the object back into the control. UpdateControls runs those closures for the blocks whose object
 * is bound; binding a flare or an environment, picking a colour and opening a file end in that
 * same refill. Handlers test the pointers before writing, because the window can stand open with
 * nothing bound.
 */
#include "editor/environment/lens_flare_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/environment.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The position here is the index LffGradient takes, so both lists must keep the same order; a swap
// would put one gradient's label on another gradient's colour.
const char* const LffGradients[5] = {"Glow", "Ring", "Streaks", "Rays", "Secondaries"};
// The position is also the element's bit number: the check box handler shifts 1 by it, and the
// refill casts it to TFlareElement. Reordering the captions alone would make the boxes switch the
// wrong elements.
const char* const LffElements[5] = {"feGlow", "feRing", "feStreaks", "feRays", "feSecondaries"};

using TPlacement = TQVRTextureLensFlare::TPlacement;

// The image buttons, in the window's order.
struct TLffImage { const char* Name; TQVRTextureLensFlare::TImage Image; };
// Name serves twice, as the visible label and, after "Button", as the button's object name. The
// order only decides the place in the grid, since the click handler carries the Image value and
// not the position.
const TLffImage LffImages[] = {
    {"ImgGlow", TQVRTextureLensFlare::imGlow},   {"ImgGlowSec", TQVRTextureLensFlare::imGlowSec},
    {"ImgRays", TQVRTextureLensFlare::imRays},   {"ImgRing", TQVRTextureLensFlare::imRing},
    {"ImgSecondaries", TQVRTextureLensFlare::imSecondaries}, {"ImgSec0", TQVRTextureLensFlare::imSec0},
    {"ImgSec1", TQVRTextureLensFlare::imSec1},   {"ImgSec2", TQVRTextureLensFlare::imSec2},
    {"ImgSec3", TQVRTextureLensFlare::imSec3},   {"ImgSec4", TQVRTextureLensFlare::imSec4},
    {"ImgSec5", TQVRTextureLensFlare::imSec5},
};

// AIndex must be 0 to 4, as there is no range check; the constructor's gradient loop supplies
// exactly these values.
TQVRFlareGradient* LffGradient(const TQVRLensFlare& AFlare, Integer AIndex)
{
  TQVRFlareGradient* const All[5] = {AFlare.GlowGradient(), AFlare.RingGradient(), AFlare.StreaksGradient(),
                                     AFlare.RaysGradient(), AFlare.SecondariesGradient()};
  return All[AIndex];
}

}  // namespace

// One spin box row of the window. Get and Set take the form instead of an object, so the tables
// can be built before anything is bound, and a call reaches whichever object the form holds at
// that moment.
struct TLensFlareForm::TIntField
{
  const char* Name;                            // "Size": EditSize with UpDownSize
  const char* Caption;
  // Names the pointer that Get and Set dereference without a test; callers have to ask Bound for
  // this block first.
  TBlock Block;
  Integer Min, Max;
  std::function<Integer(TLensFlareForm&)> Get;
  std::function<void(TLensFlareForm&, Integer)> Set;
};

// One line edit row for a fraction. Unlike TIntField it has no limits, so a number typed goes to
// Set as it is.
struct TLensFlareForm::TFloatField
{
  const char* Name;                            // "Squeeze": EditSqueeze
  TBlock Block;
  Single Fallback;                             // for a text that is not a number
  std::function<Single(TLensFlareForm&)> Get;
  std::function<void(TLensFlareForm&, Single)> Set;
};

namespace {

// A float field of the textured flare's placement, stored directly.
template <class TAccess>
TLensFlareForm::TFloatField LffPlacementField(const char* AName, Single AFallback, TAccess AAccess)
{
  // One accessor returning a reference serves both directions: Get reads through it and Set
  // assigns through it. The flare is reached by the public TextureLensFlare(), because this free
  // function has no access to FTextured.
  return {AName, TLensFlareForm::bTextured, AFallback,
          [AAccess](TLensFlareForm& F) { return AAccess(F.TextureLensFlare()->Placement); },
          [AAccess](TLensFlareForm& F, Single V) { AAccess(F.TextureLensFlare()->Placement) = V; }};
}

}  // namespace

TLensFlareForm::TLensFlareForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("LensFlareForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  auto* Layout = new QVBoxLayout(this);

  // ---- the procedural flare
  auto* Procedural = new QGroupBox("LensFlare", this);
  auto* PGrid = new QGridLayout(Procedural);
  // These tables are locals of the constructor. That works because CreateIntField and
  // CreateFloatField copy the functions they need into their closures, and nothing points back
  // into the table afterwards.
  const TIntField ProceduralInts[] = {
      {"Size", "Size", bProcedural, 0, 1000, [](TLensFlareForm& F) { return F.FLensFlare->Size(); },
       [](TLensFlareForm& F, Integer V) { F.FLensFlare->SetSize(V); }},
      {"Seed", "Seed", bProcedural, 0, 400, [](TLensFlareForm& F) { return F.FLensFlare->Seed(); },
       [](TLensFlareForm& F, Integer V) { F.FLensFlare->SetSeed(V); }},
      {"NumStreaks", "NumStreaks", bProcedural, 0, 100, [](TLensFlareForm& F) { return F.FLensFlare->NumStreaks(); },
       [](TLensFlareForm& F, Integer V) { F.FLensFlare->SetNumStreaks(V); }},
      {"NumSecs", "NumSecs", bProcedural, 0, 100, [](TLensFlareForm& F) { return F.FLensFlare->NumSecs(); },
       [](TLensFlareForm& F, Integer V) { F.FLensFlare->SetNumSecs(V); }},
      {"Resolution", "Resolution", bProcedural, 0, 1000, [](TLensFlareForm& F) { return F.FLensFlare->Resolution(); },
       [](TLensFlareForm& F, Integer V) { F.FLensFlare->SetResolution(V); }},
  };
  // Row runs on through the whole group: the five spin boxes take rows 0 to 4, the two float
  // fields 5 and 6, the flags 7 and the gradients 8.
  int Row = 0;
  for (const TIntField& I : ProceduralInts)
    CreateIntField(Procedural, PGrid, Row++, I);
  const TFloatField ProceduralFloats[] = {
      {"Squeeze", bProcedural, 1.0f, [](TLensFlareForm& F) { return F.FLensFlare->Squeeze(); },
       [](TLensFlareForm& F, Single V) { F.FLensFlare->SetSqueeze(V); }},
      {"StreakWidth", bProcedural, 10.0f, [](TLensFlareForm& F) { return F.FLensFlare->StreakWidth(); },
       [](TLensFlareForm& F, Single V) { F.FLensFlare->SetStreakWidth(V); }},
  };
  for (const TFloatField& F : ProceduralFloats)
    CreateFloatField(Procedural, PGrid, Row++, F);

  auto* Elements = new QGroupBox("FlareElement", Procedural);
  auto* EGrid = new QVBoxLayout(Elements);
  for (Integer E = 0; E < 5; ++E) {
    QCheckBox* Box = PtCheckBox(Elements, (String("CheckBox") + LffElements[E]).c_str(), LffElements[E]);
    // Changes one bit and keeps the others. For E = 2 the mask is 4: ticking turns elements 3 into
    // 7, and unticking turns 7 back into 3.
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, E](bool AOn) {
              if (FLensFlare)
                FLensFlare->SetElements(AOn ? FLensFlare->Elements() | TFlareElements(1u << E)
                                            : FLensFlare->Elements() & TFlareElements(~(1u << E)));
            }));
    // The refill for this box, run by UpdateControls only while the procedural flare is bound,
    // which is why it dereferences FLensFlare without a test.
    FShows.push_back({bProcedural, [this, Box, E] {
                        TXFrmTools::SetControlBool(Box, HasFlareElement(FLensFlare->Elements(), TFlareElement(E)));
                      }});
    EGrid->addWidget(Box);
  }
  // Placed in column 3 beside the five spin box rows, so it spans rows 0 to 4 and leaves Row
  // alone.
  PGrid->addWidget(Elements, 0, 3, 5, 1);

  // Get and Set hide that Dynamic is a plain field while Visible and AutoZTest go through setters,
  // so one loop can build the three boxes.
  const struct { const char* Name; const char* Caption; std::function<bool(TLensFlareForm&)> Get;
                 std::function<void(TLensFlareForm&, bool)> Set; } ProceduralBools[] = {
      {"CheckBoxVisible", "Visible", [](TLensFlareForm& F) { return F.FLensFlare->Visible(); },
       [](TLensFlareForm& F, bool V) { F.FLensFlare->SetVisible(V); }},
      {"CheckBoxDynamic", "Dynamic", [](TLensFlareForm& F) { return F.FLensFlare->Dynamic; },
       [](TLensFlareForm& F, bool V) { F.FLensFlare->Dynamic = V; }},
      {"CheckBoxAutoZTestNoTex", "AutoZTest", [](TLensFlareForm& F) { return F.FLensFlare->AutoZTest(); },
       [](TLensFlareForm& F, bool V) { F.FLensFlare->SetAutoZTest(V); }},
  };
  auto* Flags = new QHBoxLayout;
  for (const auto& B : ProceduralBools) {
    QCheckBox* Box = PtCheckBox(Procedural, B.Name, B.Caption);
    // Set is copied into the handler, as Get is into the refill below; a reference to B would
    // dangle once the constructor returns.
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, Set = B.Set](bool AOn) {
              if (FLensFlare)
                Set(*this, AOn);
            }));
    FShows.push_back({bProcedural, [this, Box, Get = B.Get] { TXFrmTools::SetControlBool(Box, Get(*this)); }});
    Flags->addWidget(Box);
  }
  PGrid->addLayout(Flags, Row++, 0, 1, 4);

  auto* Gradients = new QGridLayout;
  PGrid->addLayout(Gradients, Row++, 0, 1, 4);
  int GradientRow = 0;
  // Makes two colours per gradient, the start in columns 0 and 1 and the end in columns 2 and 3.
  // For G = 1 and End = 1 the name is "RingGradientEnd", giving "EditRingGradientEnd" and
  // "ButtonRingGradientEnd" in row 1.
  for (Integer G = 0; G < 5; ++G)
    for (Integer End = 0; End < 2; ++End) {
      const String Name = String(LffGradients[G]) + "Gradient" + (End ? "End" : "Start");
      Gradients->addWidget(new QLabel(AnsiToQString(Name), Procedural), GradientRow, End * 2);
      auto* Pair = new QHBoxLayout;
      QLineEdit* Edit = PtLineEdit(Procedural, ("Edit" + Name).c_str());
      // No handler listens to this text, so typing could not reach the colour; the button beside
      // it is the way to change it.
      Edit->setReadOnly(true);
      Edit->setMinimumWidth(170);
      auto* Button = new QToolButton(Procedural);
      Button->setObjectName(AnsiToQString("Button" + Name));
      Button->setText("...");
      connect(Button, &QToolButton::clicked, this, Guarded([this, G, End] { GradientClick(G, End != 0); }));
      Pair->addWidget(Edit);
      Pair->addWidget(Button);
      Gradients->addLayout(Pair, GradientRow, End * 2 + 1);
      // Looks the colour up again on every refill instead of keeping its pointer, so the text
      // follows when another flare is bound.
      FShows.push_back({bProcedural, [this, Edit, G, End] {
                          TXFrmTools::SetControlText(Edit, GradientColor(G, End != 0)->GetAsString());
                        }});
      // The row advances only after the end colour, which keeps both ends of a gradient on one
      // line.
      if (End)
        ++GradientRow;
    }
  Layout->addWidget(Procedural);

  // ---- the environment's settings
  auto* Time = new QGroupBox("LensFlareTime", this);
  auto* TGrid = new QGridLayout(Time);
  // The hours are stored as Word and the limits 0 to 23 make that cast lossless. The angle is
  // stored as a Single but edited in whole numbers: a fraction is rounded for display, and the
  // stored value changes only when the box does.
  const TIntField EnvironmentInts[] = {
      {"SunriseHour", "SunriseHour", bEnvironment, 0, 23, [](TLensFlareForm& F) { return Integer(F.FEnvironment->LensFlareSunriseHour); },
       [](TLensFlareForm& F, Integer V) { F.FEnvironment->LensFlareSunriseHour = Word(V); }},
      {"DawnHour", "DawnHour", bEnvironment, 0, 23, [](TLensFlareForm& F) { return Integer(F.FEnvironment->LensFlareDawnHour); },
       [](TLensFlareForm& F, Integer V) { F.FEnvironment->LensFlareDawnHour = Word(V); }},
      {"Angle", "Angle", bEnvironment, 0, 89, [](TLensFlareForm& F) { return PtRound(F.FEnvironment->LensFlareAngle); },
       [](TLensFlareForm& F, Integer V) { F.FEnvironment->LensFlareAngle = Single(V); }},
  };
  // Starts again at 0 because this group has a grid of its own.
  Row = 0;
  for (const TIntField& I : EnvironmentInts)
    CreateIntField(Time, TGrid, Row++, I);
  CreateFloatField(Time, TGrid, Row++,
                   {"ZOffset", bEnvironment, 0.0f, [](TLensFlareForm& F) { return F.FEnvironment->LensFlareZOffset; },
                    [](TLensFlareForm& F, Single V) { F.FEnvironment->LensFlareZOffset = V; }});
  QCheckBox* Textured = PtCheckBox(Time, "CheckBoxTextured", "Textured");
  // Refills the whole window after the switch, not just this box, so the file name and the other
  // fields show what the objects hold once the environment has changed over.
  connect(Textured, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (!FEnvironment)
              return;
            FEnvironment->SetLensFlareTextured(AOn);
            UpdateControls();
          }));
  FShows.push_back({bEnvironment, [this, Textured] { TXFrmTools::SetControlBool(Textured, FEnvironment->LensFlareTextured()); }});
  TGrid->addWidget(Textured, 0, 2);
  LabelLensFlareFileName = new QLabel(Time);
  LabelLensFlareFileName->setObjectName("LabelLensFlareFileName");
  FShows.push_back({bEnvironment, [this] { LabelLensFlareFileName->setText(AnsiToQString(FEnvironment->LensFlareFileName())); }});
  TGrid->addWidget(LabelLensFlareFileName, Row++, 0, 1, 4);
  auto* Files = new QHBoxLayout;
  Files->addWidget(AddWindowButton(Time, "ButtonOpen", "Open", [this] { ButtonOpenClick(); }));
  Files->addWidget(AddWindowButton(Time, "ButtonSave", "Save", [this] { ButtonSaveClick(); }));
  Files->addWidget(AddWindowButton(Time, "ButtonSaveAs", "SaveAs", [this] { ButtonSaveAsClick(); }));
  TGrid->addLayout(Files, Row++, 0, 1, 4);
  Layout->addWidget(Time);

  auto* Divider = new QFrame(this);
  Divider->setFrameShape(QFrame::HLine);
  Layout->addWidget(Divider);

  // ---- the textured flare
  auto* Tex = new QGroupBox("TextureLensFlare", this);
  auto* XGrid = new QGridLayout(Tex);
  // The names carry "Tex" to keep object names apart from the procedural block: "SizeTex" gives
  // "EditSizeTex" where that block already has "EditSize". The captions can stay the same because
  // the group box tells them apart.
  const TIntField TexturedInts[] = {
      {"SizeTex", "Size", bTextured, 0, 1000, [](TLensFlareForm& F) { return F.FTextured->Size(); },
       [](TLensFlareForm& F, Integer V) { F.FTextured->SetSize(V); }},
      {"SeedTex", "Seed", bTextured, 0, 400, [](TLensFlareForm& F) { return F.FTextured->Seed(); },
       [](TLensFlareForm& F, Integer V) { F.FTextured->SetSeed(V); }},
      {"NumSecTex", "NumSecs", bTextured, 0, 100, [](TLensFlareForm& F) { return F.FTextured->NumSecs(); },
       [](TLensFlareForm& F, Integer V) { F.FTextured->SetNumSecs(V); }},
  };
  Row = 0;
  for (const TIntField& I : TexturedInts)
    CreateIntField(Tex, XGrid, Row++, I);
  // Visible tells the handler and the refill which of the two properties the box stands for: true
  // means the flare's visibility, false its AutoZTest.
  const struct { const char* Name; const char* Caption; bool Visible; } TexturedBools[] = {
      {"CheckBoxVisibleTexture", "Visible", true}, {"CheckBoxAutoZTest", "AutoZTest", false}};
  for (const auto& B : TexturedBools) {
    QCheckBox* Box = PtCheckBox(Tex, B.Name, B.Caption);
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, Visible = B.Visible](bool AOn) {
              if (FTextured)
                Visible ? FTextured->SetVisible(AOn) : FTextured->SetAutoZTest(AOn);
            }));
    FShows.push_back({bTextured, [this, Box, Visible = B.Visible] {
                        TXFrmTools::SetControlBool(Box, Visible ? FTextured->Visible() : FTextured->AutoZTest());
                      }});
    XGrid->addWidget(Box, Row++, 0, 1, 2);
  }
  FInterpolationTime = PtLineEdit(Tex, "EditInterpolationTime");
  // A text that is not a whole number leaves InterpTime as it was, so clearing the field keeps the
  // last value. The float fields behave differently and store their fallback.
  connect(FInterpolationTime, &QLineEdit::textChanged, this, Guarded([this] {
            Integer Value = 0;
            if (FTextured && TryStrToInt(Trim(QStringToAnsi(FInterpolationTime->text())), Value))
              FTextured->InterpTime = Value;
          }));
  FShows.push_back({bTextured, [this] { TXFrmTools::SetControlInt(FInterpolationTime, FTextured->InterpTime); }});
  XGrid->addWidget(new QLabel("Interp Time", Tex), Row, 0);
  XGrid->addWidget(FInterpolationTime, Row++, 1);

  // Turns a pointer to a placement member into the accessor LffPlacementField wants, so a plain
  // field needs only its name, fallback and member.
  const auto Placement = [](const char* AName, Single AFallback, Single TPlacement::*AField) {
    return LffPlacementField(AName, AFallback, [AField](TPlacement& P) -> Single& { return P.*AField; });
  };
  // These 14 entries come first and the loop below adds 24 more, four for each of six secondaries,
  // which makes 38 fields.
  std::vector<TFloatField> TexturedFloats = {
      Placement("GlowScaleX", 1.0f, &TPlacement::GlowScaleX),
      Placement("GlowScaleY", 1.0f, &TPlacement::GlowScaleY),
      Placement("GlowSecScaleX", 1.0f, &TPlacement::GlowSecScaleX),
      Placement("GlowSecScaleY", 1.0f, &TPlacement::GlowSecScaleY),
      Placement("RaysScaleX", 1.0f, &TPlacement::RaysScaleX),
      Placement("RaysScaleY", 1.0f, &TPlacement::RaysScaleY),
      Placement("RingScaleX", 1.0f, &TPlacement::RingScaleX),
      Placement("RingScaleY", 1.0f, &TPlacement::RingScaleY),
      Placement("RingMulX", 1.1f, &TPlacement::RingMulX),
      Placement("RingMulY", 1.1f, &TPlacement::RingMulY),
      Placement("SecondariesScaleX", 1.0f, &TPlacement::SecondariesScaleX),
      Placement("SecondariesScaleY", 1.0f, &TPlacement::SecondariesScaleY),
      Placement("OffsetX", 0.0f, &TPlacement::OffsetX),
      Placement("OffsetY", 0.0f, &TPlacement::OffsetY),
  };
  using TSecArray = std::array<Single, 6> TPlacement::*;
  const struct { const char* Part; TSecArray Array; } SecParts[4] = {
      {"ScaleX", &TPlacement::SecScaleX}, {"ScaleY", &TPlacement::SecScaleY},
      {"MulX", &TPlacement::SecMulX}, {"MulY", &TPlacement::SecMulY}};
  // Fallbacks for MulX and MulY by secondary, with both axes sharing a value; the scales fall back
  // to 1 instead.
  const Single MulFallbacks[6] = {1.15f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f};
  // The names outlive the table: the fields and their labels take them as they stand.
  static std::vector<String> SecNames;
  // Filled once, by the first window made, and not grown later. Growing could move the strings and
  // spoil pointers from c_str(), so the whole list is complete before the first pointer is taken
  // below.
  if (SecNames.empty())
    for (size_t S = 0; S < 6; ++S)
      for (const auto& P : SecParts)
        SecNames.push_back("Sec" + std::to_string(S) + P.Part);
  // Walks the secondaries and parts in the same order as the names were added, so S * 4 + K finds
  // the right one. S = 2 and K = 2 give index 10, "Sec2MulX", with fallback 1.25.
  for (size_t S = 0; S < 6; ++S)
    for (size_t K = 0; K < 4; ++K)
      TexturedFloats.push_back(LffPlacementField(SecNames[S * 4 + K].c_str(), K < 2 ? 1.0f : MulFallbacks[S],
                                                 [Array = SecParts[K].Array, S](TPlacement& P) -> Single& { return (P.*Array)[S]; }));
  auto* Floats = new QGridLayout;
  // Lays out four fields to a row, with two columns for each label and edit. Field 14,
  // "Sec0ScaleX", lands in row 3 with its label in column 4 and its edit in column 5.
  for (size_t I = 0; I < TexturedFloats.size(); ++I)
    CreateFloatField(Tex, Floats, int(I / 4), TexturedFloats[I], int(I % 4) * 2);
  // Row is 6 here, so the float grid spans rows 0 to 13 next to the narrow controls, and the image
  // buttons added at Row + 8 start in row 14, just below. The two expressions have to change
  // together.
  XGrid->addLayout(Floats, 0, 2, Row + 8, 1);

  auto* Images = new QGridLayout;
  int Index = 0;
  // Again four pairs to a row: the sixth entry, Index 5, puts its label in row 1, column 2 and its
  // button in column 3. Eleven images fill two rows and three places of a third.
  for (const TLffImage& I : LffImages) {
    auto* Button = new QToolButton(Tex);
    Button->setObjectName(QString("Button") + I.Name);
    Button->setText("...");
    connect(Button, &QToolButton::clicked, this, Guarded([this, Image = I.Image] { ImageClick(Image); }));
    Images->addWidget(new QLabel(I.Name, Tex), Index / 4, (Index % 4) * 2);
    Images->addWidget(Button, Index / 4, (Index % 4) * 2 + 1);
    ++Index;
  }
  XGrid->addLayout(Images, Row + 8, 0, 1, 3);
  Layout->addWidget(Tex);
  setWindowTitle("LensFlare");
}

TLensFlareForm::~TLensFlareForm() = default;

// Makes the spin box with its label, connects the write and registers the refill. The object names
// come from the field's name, "Size" giving "UpDownSize" and "EditSize", so names must differ
// across the window's blocks.
void TLensFlareForm::CreateIntField(QWidget* AParent, QGridLayout* AGrid, int ARow, const TIntField& AField)
{
  const String Name = AField.Name;
  QSpinBox* UpDown = PtUpDown(AParent, ("UpDown" + Name).c_str(), ("Edit" + Name).c_str(), AField.Min, AField.Max);
  // The box stays usable while its object is missing, and Set would then dereference null; a
  // change made in that state is dropped.
  PtOnUpDownChange(UpDown, this, [this, Block = AField.Block, Set = AField.Set](Integer AValue) {
    if (Bound(Block))
      Set(*this, AValue);
  });
  FShows.push_back({AField.Block, [this, UpDown, Get = AField.Get] { PtShowUpDown(UpDown, Get(*this)); }});
  AGrid->addWidget(new QLabel(AField.Caption, AParent), ARow, 0);
  AGrid->addWidget(UpDown, ARow, 1);
}

// The counterpart for fractions. AColumn lets several fields share a row: the label goes there and
// the edit into the next column.
void TLensFlareForm::CreateFloatField(QWidget* AParent, QGridLayout* AGrid, int ARow, const TFloatField& AField, int AColumn)
{
  QLineEdit* Edit = PtLineEdit(AParent, ("Edit" + String(AField.Name)).c_str());
  // Runs on every change of the text, not when editing ends, so half-typed input takes effect at
  // once. Clearing "Squeeze", for example, stores its fallback of 1 until a number is typed again.
  connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit, Block = AField.Block, Fallback = AField.Fallback,
                                                        Set = AField.Set] {
            if (Bound(Block))
              Set(*this, PtEditFloatDef(Edit, Fallback));
          }));
  FShows.push_back({AField.Block, [this, Edit, Get = AField.Get] { PtShowFloat(Edit, Get(*this)); }});
  AGrid->addWidget(new QLabel(AField.Name, AParent), ARow, AColumn);
  AGrid->addWidget(Edit, ARow, AColumn + 1);
}

// The one test that stands between the field functions and a null pointer. A block other than the
// first two is taken as the environment, so a new TBlock value needs its own branch here.
bool TLensFlareForm::Bound(TBlock ABlock) const
{
  return ABlock == bProcedural ? FLensFlare != nullptr : ABlock == bTextured ? FTextured != nullptr : FEnvironment != nullptr;
}

// Null is accepted and unbinds the flare: the handlers then ignore changes. The refill covers the
// other bound blocks as well.
void TLensFlareForm::SetLensFlare(TQVRLensFlare* AFlare)
{
  FLensFlare = AFlare;
  UpdateControls();
}

void TLensFlareForm::SetTextureLensFlare(TQVRTextureLensFlare* AFlare)
{
  // No refill follows, so a caller that binds this flare before SetLensFlare or SetEnvironment
  // gets it shown by their refill.
  FTextured = AFlare;
}

void TLensFlareForm::SetEnvironment(TXEnvironment* AEnvironment)
{
  FEnvironment = AEnvironment;
  UpdateControls();
}

// The only place that runs the FShows closures. They dereference their object untested and rely on
// the Bound check made here.
void TLensFlareForm::UpdateControls()
{
  for (const auto& [Block, Show] : FShows)
    if (Bound(Block))
      Show();
}

// Needs a bound procedural flare. GradientClick tests for it first, and the refill closures run
// only when Bound has said so.
TQVRColor* TLensFlareForm::GradientColor(Integer AGradient, bool AEnd) const
{
  TQVRFlareGradient* G = LffGradient(*FLensFlare, AGradient);
  return AEnd ? G->ToColor() : G->FromColor();
}

void TLensFlareForm::GradientClick(Integer AGradient, bool AEnd)
{
  if (!FLensFlare)
    return;
  TQVRColor* Color = GradientColor(AGradient, AEnd);
  // The dialog edits this copy, so when Execute returns false the flare's colour has not been
  // touched.
  TVector4f Value = Color->Color();
  if (!GetColorEditorForm()->Execute(Value))
    return;
  Color->SetRed(Value.X);
  Color->SetGreen(Value.Y);
  Color->SetBlue(Value.Z);
  Color->SetAlpha(Value.W);
  // The gradient texts are read-only and have no link to the colour, so only a refill makes the
  // new value visible.
  UpdateControls();
}

// AImage is a TImage value passed as Integer, since the header only forward-declares the flare
// class and cannot name its nested enum. The cast below turns it back.
void TLensFlareForm::ImageClick(Integer AImage)
{
  if (!FTextured)
    return;
  TQVRTexture* Texture = FTextured->Image(TQVRTextureLensFlare::TImage(AImage));
  Texture->Image()->Edit();
  Texture->SetDisabled(false);
}

void TLensFlareForm::ButtonOpenClick()
{
  String Name;
  // The environment is tested first because the file dialog's arguments already dereference it.
  if (!FEnvironment || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", FEnvironment->LensFlareFileName(),
                                          PtParserFileFilter, "", Name))
    return;
  // A file that does not read raises here, before anything changed.
  FEnvironment->ReadLensFlareFile(Name);
  UpdateControls();
}

void TLensFlareForm::ButtonSaveClick()
{
  if (!FEnvironment)
    return;
  const String Name = FEnvironment->LensFlareFileName();
  // With no file name yet there is nowhere to write, so the user is asked for one. Otherwise the
  // file is written under its present name without asking.
  if (Name.empty())
    ButtonSaveAsClick();
  else
    PtSaveFile(Name, [&] { return FEnvironment->SaveLensFlareToFile(Name); });
}

void TLensFlareForm::ButtonSaveAsClick()
{
  String Name;
  // Name is filled by the dialog, and cancelling skips the save. The name is also handed to the
  // environment, which does the writing.
  if (FEnvironment && ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "SaveAs",
                                                  FEnvironment->LensFlareFileName(), PtParserFileFilter, "", Name))
    PtSaveFile(Name, [&] { return FEnvironment->SaveLensFlareToFile(Name); });
}

TLensFlareForm* GetLensFlareForm()
{
  return GetSlotWindow<TLensFlareForm>();
}

void FreeLensFlareForm()
{
  FreeSlotWindow<TLensFlareForm>();
}
