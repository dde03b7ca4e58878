/*
 * Runs a two-step settings dialog: the player picks a profile, then edits options whose controls
 * are built from the items of the settings descriptor. The constructor loads the descriptor, the
 * project's settings and the texts; ActivateProfile then reads the stored files and has BuildPage
 * make one control per item and record it in FOptionControls, the table that the lookups, presets
 * and saving work from. Presets and auto-detection only move the selections of these controls.
 * SaveSettings carries the selections back into TXConfig and writes the files, so a choice has no
 * effect on disk before that. FModified records whether closing must ask first.
 */
#include "engine/config_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/config.h"
#include "engine/hardware_info.h"
#include "forms/progress_form.h"
#include "forms/convert.h"
#include "game/gui/locale_table.h"
#include "game/scripting/parser_bindings.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/graphic_formats.h"
#include "rtl/codepage.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

const char* const cConfigHeaderPicture = ".\\data\\images\\header.bmp";
const char* const cConfigDefaultProfile = "player0";
// Labels end at 195 and controls run from 210 to 480, which fits the fixed form width of 520.
constexpr int cConfigControlLeft = 210;
constexpr int cConfigControlWidth = 270;
constexpr int cConfigControlHeight = 21;
constexpr int cConfigLabelWidth = 195;

// Keeps the characters a folder name cannot hold out of the profile edit while typing.
class TProfileKeyFilter : public QObject
{
public:
  explicit TProfileKeyFilter(QObject* AParent) : QObject(AParent) {}

  // Returning true swallows the key press. Only keys that produce exactly one character are
  // tested; Backspace and the like pass because their character is not in the set. The set is
  // stricter than IsValidProfileName: a single dot cannot be typed, yet a name such as "a.b" is
  // accepted when it arrives another way.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::KeyPress) {
      const QString Text = static_cast<QKeyEvent*>(AEvent)->text();
      if (Text.size() == 1 && QStringLiteral("\"*./:<>?\\|").contains(Text[0]))
        return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }
};

// The banner the form shows when the program folder has no header picture of its own.
QPixmap ConfigBuiltInBanner()
{
  // The same size as the ImageBanner label, so the picture fills it exactly.
  QImage Image(512, 128, QImage::Format_RGB32);
  QPainter Painter(&Image);
  QLinearGradient Gradient(0, 0, 512, 128);
  Gradient.setColorAt(0, QColor(24, 32, 48));
  Gradient.setColorAt(1, QColor(88, 64, 40));
  Painter.fillRect(Image.rect(), Gradient);
  return QPixmap::fromImage(Image);
}

QWidget* ConfigNamedPage(QWidget* AParent, const char* AName)
{
  // The object name is more than a label: FindPage compares it with the "Tab" value of the
  // descriptor's items, so renaming a page sends its items elsewhere. The minimum height is needed
  // because the option controls are placed by coordinates, without a layout that could give the
  // page a size.
  auto* Page = new QWidget(AParent);
  Page->setObjectName(AName);
  Page->setMinimumHeight(300);
  return Page;
}

QToolButton* ConfigSpeedButton(QWidget* AParent, const char* AName)
{
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setAutoRaise(true);
  return Button;
}

Extended ConfigFloat(const String& AText)
{
  // Text that is not a number counts as 0.
  return TextToFloatDef(AText, 0);
}

// The bounds of a slider item: values.min (0) and values.max (100).
void ConfigSliderBounds(const TQVRParserStruct* AItem, Extended& AMin, Extended& AMax)
{
  AMin = ConfigFloat(AItem->GetValue("values.min", "0"));
  AMax = ConfigFloat(AItem->GetValue("values.max", "100"));
}

} // namespace

// The order of the steps matters: the project file supplies the save-to-root flag, which decides
// where the hardware file and the resource file are looked for, and the resource file names the
// active profile and the locale table, which the captions and the profile list need.
TFormConfig::TFormConfig(QWidget* AOwner, TFormConfigSources ASources) : TForm(AOwner), FSources(std::move(ASources))
{
  setObjectName("FormConfig");
  CreateControls();
  LoadBanner();
  // Only when it is the sole command-line parameter, in any letter case.
  FShowDetectInfo = ParamCount() == 1 && SameText(ParamStr(1), "ShowDetectInfo");

  FLocaleTable = std::make_unique<TXLocaleTable>();
  FConfig = std::make_unique<TXConfig>();
  FConfig->LoadFromFile(cConfigDescriptorFileName);
  EditActiveProfile->setText(cConfigDefaultProfile);

  TQVRParserEx Project;
  Project.LoadFromFile(cProjectFileName);
  // A project file that is missing or empty still needs one section, since the reads below use
  // Section(0) without a check.
  if (Project.Count() == 0)
    Project.AddSection();
  FConfig->SetSaveToGameRoot(Project.Section(0)->GetBoolValue("SaveToGameRoot", false));
  // Copied into a member now because the Project document is reused below for the resource
  // configuration and loses this value.
  FProjectResourceFileName = Project.Section(0)->GetValue("Resource.LoadFromFile");

  // The caller can supply its own hardware information; otherwise the standard object is made.
  FHardwareInfo = FSources.CreateHardwareInfo ? FSources.CreateHardwareInfo() : std::make_unique<TXHardwareInfo>();
  // The saved resource configuration is used only if a hardware file of version "2.0" exists from
  // an earlier save. Otherwise the dialog starts from the descriptor's own resource values,
  // including their profile name and locale table.
  const bool Confirmed = FHardwareInfo->LoadFromFile(HardwareInfoFileName(FConfig->SaveToGameRoot())) &&
                         SameText(FHardwareInfo->Version(), "2.0");
  if (Confirmed) {
    LoadResourceDocument(Project);
  } else {
    Project.Clear();
    Project.AddSection()->CopyFrom(FConfig->GetResourceStatic(), true);
  }
  if (Project.Count() == 0)
    Project.AddSection();
  const TQVRParserStruct* Resource = Project.Section(0);
  EditActiveProfile->setText(AnsiToQString(Resource->GetValue("ProfileName", cConfigDefaultProfile)));
  const String LocaleFile = Resource->GetValue("LocaleTableFileName");
  // A locale table that fails to load is logged and the dialog still opens.
  try {
    if (!LocaleFile.empty())
      FLocaleTable->LoadFromFile(LocaleFile);
  } catch (const Exception& E) {
    DebugErrorLog(LocaleFile + ": " + E.Message());
  }
  // Both calls depend on what was just read: the captions on the locale table, the selected row on
  // the profile name in the edit.
  ApplyCaptions();
  FillProfiles();
}

TFormConfig::~TFormConfig() = default;

void TFormConfig::CreateControls()
{
  // Builds the fixed part of the form, the two pages and the five empty tabs; the option controls
  // themselves come later from BuildPage. Texts are left out here because the locale table is not
  // loaded yet.
  setWindowFlag(Qt::Tool);
  QFont Font("Tahoma");
  Font.setPixelSize(11);
  setFont(Font);
  setFixedWidth(520);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 0, 4, 4);
  Layout->setSpacing(0);
  ImageBanner = new QLabel(this);
  ImageBanner->setObjectName("ImageBanner");
  ImageBanner->setFixedSize(512, 128);
  Layout->addWidget(ImageBanner);
  BevelBanner = new QFrame(this);
  BevelBanner->setObjectName("BevelBanner");
  BevelBanner->setFrameShape(QFrame::HLine);
  BevelBanner->setFrameShadow(QFrame::Sunken);
  Layout->addWidget(BevelBanner);
  PageControlSetupStep = new QStackedWidget(this);
  PageControlSetupStep->setObjectName("PageControlSetupStep");
  Layout->addWidget(PageControlSetupStep);

  // The profile page.
  TabSheetSelectProfile = new QWidget(PageControlSetupStep);
  TabSheetSelectProfile->setObjectName("TabSheetSelectProfile");
  auto* ProfileLayout = new QVBoxLayout(TabSheetSelectProfile);
  LabelProfilesList = new QLabel(TabSheetSelectProfile);
  LabelProfilesList->setObjectName("LabelProfilesList");
  ProfileLayout->addWidget(LabelProfilesList);
  ListBoxProfiles = new QListWidget(TabSheetSelectProfile);
  ListBoxProfiles->setObjectName("ListBoxProfiles");
  ProfileLayout->addWidget(ListBoxProfiles);
  LabelActiveProfile = new QLabel(TabSheetSelectProfile);
  LabelActiveProfile->setObjectName("LabelActiveProfile");
  ProfileLayout->addWidget(LabelActiveProfile);
  EditActiveProfile = new QLineEdit(TabSheetSelectProfile);
  EditActiveProfile->setObjectName("EditActiveProfile");
  // The edit is the filter's parent and deletes it.
  EditActiveProfile->installEventFilter(new TProfileKeyFilter(EditActiveProfile));
  ProfileLayout->addWidget(EditActiveProfile);
  auto* ProfilePanel = new QHBoxLayout();
  ProfilePanel->addStretch();
  ButtonSelectProfile = new QPushButton(TabSheetSelectProfile);
  ButtonSelectProfile->setObjectName("ButtonSelectProfile");
  // Keeps Enter in the edit from pressing the button through Qt's auto-default rule.
  ButtonSelectProfile->setAutoDefault(false);
  ProfilePanel->addWidget(ButtonSelectProfile);
  ProfileLayout->addLayout(ProfilePanel);
  PageControlSetupStep->addWidget(TabSheetSelectProfile);

  // The settings page.
  TabSheetSetupConfig = new QWidget(PageControlSetupStep);
  TabSheetSetupConfig->setObjectName("TabSheetSetupConfig");
  auto* SetupLayout = new QVBoxLayout(TabSheetSetupConfig);
  PageControl = new QTabWidget(TabSheetSetupConfig);
  PageControl->setObjectName("PageControl");
  PageControl->setDocumentMode(true);
  TabSheetVideo = ConfigNamedPage(PageControl, "TabSheetVideo");
  TabSheetEffects = ConfigNamedPage(PageControl, "TabSheetEffects");
  TabSheetControl = ConfigNamedPage(PageControl, "TabSheetControl");
  TabSheetSound = ConfigNamedPage(PageControl, "TabSheetSound");
  TabSheetInterface = ConfigNamedPage(PageControl, "TabSheetInterface");
  // The order of the tabs must match TabKeys in ApplyCaptions, which sets titles by index. The
  // object names serve as titles until then.
  for (QWidget* Page : {TabSheetVideo, TabSheetEffects, TabSheetControl, TabSheetSound, TabSheetInterface})
    PageControl->addTab(Page, Page->objectName());
  SetupLayout->addWidget(PageControl);
  auto* SetupPanel = new QHBoxLayout();
  SpeedButtonUltra = ConfigSpeedButton(TabSheetSetupConfig, "SpeedButtonUltra");
  SpeedButtonHigh = ConfigSpeedButton(TabSheetSetupConfig, "SpeedButtonHigh");
  SpeedButtonMedium = ConfigSpeedButton(TabSheetSetupConfig, "SpeedButtonMedium");
  SpeedButtonLow = ConfigSpeedButton(TabSheetSetupConfig, "SpeedButtonLow");
  SpeedButtonAutoDetect = ConfigSpeedButton(TabSheetSetupConfig, "SpeedButtonAutoDetect");
  for (QToolButton* B : {SpeedButtonUltra, SpeedButtonHigh, SpeedButtonMedium, SpeedButtonLow, SpeedButtonAutoDetect})
    SetupPanel->addWidget(B);
  SetupPanel->addStretch();
  ButtonApplyAndRun = new QPushButton(TabSheetSetupConfig);
  ButtonApplyAndRun->setObjectName("ButtonApplyAndRun");
  ButtonApplyAndRun->setAutoDefault(false);
  SetupPanel->addWidget(ButtonApplyAndRun);
  SetupLayout->addLayout(SetupPanel);
  PageControlSetupStep->addWidget(TabSheetSetupConfig);

  connect(ButtonSelectProfile, &QPushButton::clicked, this, Guarded([this] { ButtonSelectProfileClick(); }));
  connect(ListBoxProfiles, &QListWidget::itemClicked, this, Guarded([this] { ListBoxProfilesClick(); }));
  connect(ListBoxProfiles, &QListWidget::itemDoubleClicked, this, Guarded([this] { ListBoxProfilesDblClick(); }));
  connect(SpeedButtonUltra, &QToolButton::clicked, this, Guarded([this] { SpeedButtonUltraClick(); }));
  connect(SpeedButtonHigh, &QToolButton::clicked, this, Guarded([this] { SpeedButtonHighClick(); }));
  connect(SpeedButtonMedium, &QToolButton::clicked, this, Guarded([this] { SpeedButtonMediumClick(); }));
  connect(SpeedButtonLow, &QToolButton::clicked, this, Guarded([this] { SpeedButtonLowClick(); }));
  connect(SpeedButtonAutoDetect, &QToolButton::clicked, this, Guarded([this] { SpeedButtonAutoDetectClick(); }));
  connect(ButtonApplyAndRun, &QPushButton::clicked, this, Guarded([this] { ButtonApplyAndRunClick(); }));

  // Sized first, so that the centre taken from rect() belongs to the final size. Without a primary
  // screen the form stays where the system puts it.
  adjustSize();
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());
}

void TFormConfig::LoadBanner()
{
  // The built-in banner goes in first, so each way out below, whether no file, an unreadable
  // picture or an exception, leaves a banner in place.
  ImageBanner->setPixmap(ConfigBuiltInBanner());
  if (!FileStreamExists(cConfigHeaderPicture))
    return;
  try {
    TPicture Picture;
    if (TQVRGraphicFormats::LoadPicture(cConfigHeaderPicture, &Picture) && Picture.Graphic()) {
      const QImage Image = GraphicToQImage(*Picture.Graphic());
      if (!Image.isNull())
        ImageBanner->setPixmap(QPixmap::fromImage(Image));
    }
  } catch (const Exception& E) {
    DebugErrorLog(String(cConfigHeaderPicture) + ": " + E.Message());
  }
}

void TFormConfig::ApplyCaptions()
{
  const auto Caption = [this](const char* AKey) { return WideToQString(LocaleText(AKey)); };
  setWindowTitle(Caption("CFG.TITLE"));
  LabelProfilesList->setText(Caption("CFG.PROFILES.LIST.TITLE"));
  LabelActiveProfile->setText(Caption("CFG.PROFILES.ACTIVE.TITLE"));
  ButtonSelectProfile->setText(Caption("CFG.PROFILES.SELECT"));
  const char* const TabKeys[] = {"GUI.OPTIONS.TAB.VIDEO", "GUI.OPTIONS.TAB.EFFECTS", "GUI.OPTIONS.TAB.CONTROL",
                                 "GUI.OPTIONS.TAB.AUDIO", "GUI.OPTIONS.TAB.INTERFACE"};
  for (int I = 0; I < 5; ++I)
    PageControl->setTabText(I, Caption(TabKeys[I]));
  SpeedButtonUltra->setText(Caption("GUI.SET.ULTRA"));
  SpeedButtonHigh->setText(Caption("GUI.SET.HIGH"));
  SpeedButtonMedium->setText(Caption("GUI.SET.MEDIUM"));
  SpeedButtonLow->setText(Caption("GUI.SET.LOW"));
  SpeedButtonAutoDetect->setText(Caption("GUI.SET.AUTODETECT"));
  ButtonApplyAndRun->setText(Caption("GUI.APPLY.AND.RUN"));
}

WideString TFormConfig::LocaleText(std::string_view AKey) const
{
  return AnsiToWide(LocaleTableText(FLocaleTable.get(), AKey));
}

void TFormConfig::LoadResourceDocument(TQVRParserEx& ADocument) const
{
  // Prefers the player's copy in the save folder, which carries only the file-name part: for
  // ".\data\a.res" that is the save folder plus "a.res". If the copy does not exist, or the game
  // saves to its root, the project's own file is read.
  String FileName = FProjectResourceFileName;
  if (!FConfig->SaveToGameRoot() && !FileName.empty()) {
    const String Saved = GetGameSaveFolder() + ExtractFileName(FileName);
    if (FileStreamExists(Saved))
      FileName = Saved;
  }
  // The constructor passes in a document that still holds the project file, so the old content has
  // to go even when there is no file to load.
  ADocument.Clear();
  if (!FileName.empty())
    ADocument.LoadFromFile(FileName);
  // Callers rely on at least one section and use Section(0) directly.
  if (ADocument.Count() == 0)
    ADocument.AddSection();
}

void TFormConfig::FillProfiles()
{
  // Shows the first step and selects the row of the name in the edit, comparing without regard to
  // case. If no folder has that name, for example before the first save, the edit keeps it and it
  // can still be activated as a new profile.
  PageControlSetupStep->setCurrentWidget(TabSheetSelectProfile);
  ListBoxProfiles->clear();
  for (const String& Name : ListFoldersHolding(ProfilesFolder(FConfig->SaveToGameRoot()), "profile.cfg"))
    ListBoxProfiles->addItem(AnsiToQString(Name));
  const String Active = QStringToAnsi(EditActiveProfile->text());
  // Runs backwards, so of two rows that differ only in case the lower one is selected.
  for (int I = ListBoxProfiles->count() - 1; I >= 0; --I)
    if (AnsiSameText(QStringToAnsi(ListBoxProfiles->item(I)->text()), Active)) {
      ListBoxProfiles->setCurrentRow(I);
      break;
    }
  FModified = false;
}

void TFormConfig::ActivateProfile()
{
  // Moves from the first step to the second: checks the name, reloads the descriptor, then builds
  // the controls from its three lists together with the values stored for each. Spaces around the
  // name are dropped before the check.
  const String Name = Trim(QStringToAnsi(EditActiveProfile->text()));
  // Why the check here and not only on key presses: pasted names and names from files reach this
  // point too, and the name becomes a folder of the profile path.
  if (!IsValidProfileName(Name)) {
    ShowMessage(LocaleText("CFG.INVALID.PROFILE.NAME"));
    return;
  }
  PageControlSetupStep->setCurrentWidget(TabSheetSetupConfig);
  // Must come before GetProfileFileName below, which builds the path from this name.
  FConfig->SetProfileName(Name);
  // Reloading puts the descriptor's own values back into the static nodes, dropping what an
  // earlier save stored there.
  FConfig->LoadFromFile(cConfigDescriptorFileName);

  TQVRParserEx Resource;
  LoadResourceDocument(Resource);
  // Resource items go first. If an engine or game item has the same name and tab, BuildPage finds
  // the control already there, so the value shown is the one from the resource configuration.
  for (Integer I = 0; I < FConfig->GetResourceItemCount(); ++I) {
    TQVRParserStruct* Item = FConfig->GetResourceItem(I);
    BuildPage(Item, FindPage(Item->GetValue("Tab")), FConfig->GetResourceStatic(), Resource.Section(0));
  }

  TQVRParserEx Profile;
  Profile.LoadFromFile(FConfig->GetProfileFileName());
  if (Profile.Count() == 0)
    Profile.AddSection();
  // Both are null for a profile that does not exist yet; BuildPage then takes the values of the
  // static nodes.
  TQVRParserStruct* Engine = Profile.Section(0)->FindKey("Engine");
  TQVRParserStruct* Variables = Profile.Section(0)->FindKey("Variables");
  for (Integer I = 0; I < FConfig->GetEngineItemCount(); ++I) {
    TQVRParserStruct* Item = FConfig->GetEngineItem(I);
    BuildPage(Item, FindPage(Item->GetValue("Tab")), FConfig->GetEngineStatic(), Engine);
  }
  for (Integer I = 0; I < FConfig->GetGameItemCount(); ++I) {
    TQVRParserStruct* Item = FConfig->GetGameItem(I);
    BuildPage(Item, FindPage(Item->GetValue("Tab")), FConfig->GetGameStatic(), Variables);
  }
  for (QWidget* Page : {TabSheetVideo, TabSheetEffects, TabSheetControl, TabSheetSound, TabSheetInterface})
    SetTabOrder(Page);
  // Building the pages does not count as a change by the player.
  FModified = false;
}

void TFormConfig::BuildPage(TQVRParserStruct* AItem, QWidget* APage, TQVRParserStruct* AStatic,
                            TQVRParserStruct* AStored)
{
  if (!AItem || !APage)
    return;
  const String ItemName = AItem->GetValue("Name");
  // Control names use underscores for dots, so "Water.Level" becomes "Water_Level"; FindControl
  // must be given this form.
  const String ControlName = StringReplace(ItemName, ".", "_", {rfReplaceAll});
  // A control is identified by page and name together, so the same name on another tab gets a
  // control of its own.
  for (TOptionControl& O : FOptionControls)
    if (O.Page == APage && SameText(QStringToAnsi(O.Control->objectName()), ControlName)) {
      // The control stays; it follows the descriptor that was loaded again.
      O.Item = AItem;
      return;
    }
  // An item without a "gui" node gets no control. Its static value then stays as the descriptor
  // has it and is saved that way.
  if (!AItem->FindKey("gui"))
    return;
  const String Class = AItem->GetValue("gui.class");
  QComboBox* Combo = nullptr;
  QSlider* Slider = nullptr;
  QWidget* Control = nullptr;
  if (SameText(Class, "list") || SameText(Class, "screenres")) {
    Combo = new QComboBox(APage);
    Combo->setFont(font());
    Combo->setEditable(false);
    Control = Combo;
  } else if (SameText(Class, "slider")) {
    Slider = new QSlider(Qt::Horizontal, APage);
    // The slider counts in percent of the item's range, whatever its real bounds are; BuildPage
    // and StorePage convert in opposite directions.
    Slider->setRange(0, 100);
    Slider->setTickInterval(10);
    Slider->setTickPosition(QSlider::TicksBelow);
    Control = Slider;
  } else {
    return;
  }
  Control->setObjectName(AnsiToQString(ControlName));
  // Without "gui.top" the control stays at the top of the page, where a new widget lies.
  const int Top = AItem->GetIntValue("gui.top", Control->y());
  // Lists sit 2 pixels higher than their label: with a top of 40 the list is at 38 and the label
  // at 40.
  Control->setGeometry(cConfigControlLeft, Combo ? Top - 2 : Top, cConfigControlWidth, cConfigControlHeight);
  Control->setToolTip(QString());
  // Recorded before the values are filled in, so a control that ends up with no choices is in the
  // table too.
  FOptionControls.push_back({Control, APage, AItem, Class});

  auto* Label = new QLabel(APage);
  Label->setObjectName(AnsiToQString("Label" + ControlName));
  Label->setFont(font());
  Label->setText(WideToQString(LocaleText(AItem->GetValue("gui.caption"))));
  Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label->setGeometry(0, Top, cConfigLabelWidth, cConfigControlHeight - 4);
  // Widgets made after their page was shown stay hidden until asked.
  Control->show();
  Label->show();

  if (SameText(Class, "screenres")) {
    // The mode list is delivered through the parser that is active at the time, so a temporary one
    // is created here, read by AddModes and freed when both fills are done.
    const Integer Handle = ParserCreate("_scrres");
    GetAvailableResolutionsToActiveParser(false, 1024, 768);
    const TQVRParserStruct* Stored = AStored ? AStored->FindKey(ItemName) : nullptr;
    Integer Wanted = 0;
    // All three numbers must be present and not 0; otherwise the first entry of DisplayModes() is
    // looked up instead.
    if (Stored && Stored->GetIntValue("Width") != 0 && Stored->GetIntValue("Height") != 0 &&
        Stored->GetIntValue("Frequency") != 0) {
      Wanted = FindDisplayMode(Stored->GetIntValue("Width"), Stored->GetIntValue("Height"), 32,
                               Stored->GetIntValue("Frequency"));
    } else if (!DisplayModes().empty()) {
      const TQVRDisplayMode& Desktop = DisplayModes()[0];
      Wanted = FindDisplayMode(Desktop.Width, Desktop.Height, 32, Desktop.MaxFrequency);
    }
    Integer Position = 0;
    const auto AddModes = [&](const char* APrefix) {
      const Integer Count = ParserGetCountByHandle(Handle);
      for (Integer I = 0; I < Count; ++I) {
        ParserSelectByHandleByIndex(Handle, I);
        const Integer Index = ParserGetIntValueByKey("Index");
        // A display that does not report its refresh rate (0) shows none.
        const String Rate = ParserGetIntValueByKey("MaxFrequency") > 0 ? " " + ParserGetValueByKey("MaxFrequency") + "HZ"
                                                                       : String();
        const String Text = String(APrefix) + ParserGetValueByKey("Width") + " x " + ParserGetValueByKey("Height") + Rate;
        // The count before the insertion is the row the new entry will get: with 3 rows present it
        // becomes row 3. If the wanted mode is listed twice, the later row wins.
        if (Index == Wanted)
          Position = Combo->count();
        // The row carries its index in DisplayModes(), since its position in the box need not
        // match; StorePage reads this number back.
        Combo->addItem(AnsiToQString(Text), QVariant(int(Index)));
      }
    };
    AddModes("");
    // The loop in AddModes left a single entry selected by index, so the list as a whole is
    // selected again before the second fill.
    ParserSelectByHandle(Handle);
    GetAvailableResolutionsToActiveParser(true, 1024, 768);
    AddModes("WS ");
    ParserFreeByHandle(Handle);
    // With no modes at all the count is 0 and the result is -1, which means no selection.
    Combo->setCurrentIndex(std::min(Combo->count() - 1, int(Position)));
    // Connected after the first selection is made, so that filling the box does not mark the
    // settings as modified. The same order is kept for the other controls below.
    connect(Combo, &QComboBox::currentIndexChanged, this, Guarded([this] { ItemChange(); }));
    return;
  }

  const TQVRParserStruct* Values = AItem->FindKey("values");
  if (!Values)
    return;
  // The source is chosen for the whole struct, not per item: as soon as the stored struct holds
  // any key, the static node is not consulted, even for an item the struct lacks.
  const String Current = AStored && AStored->Count() > 0 ? AStored->GetValue(ItemName)
                                                         : (AStatic ? AStatic->GetValue(ItemName) : String());
  if (Combo) {
    // Starts on the first choice, which stays selected if no Value equals the current text; -1 for
    // an empty list. The comparison uses Value because that is what StoreValue writes, while the
    // box shows the translated Key.
    Integer Selected = Values->Count() > 0 ? 0 : -1;
    for (Integer I = 0; I < Values->Count(); ++I) {
      const TQVRParserStruct* Choice = Values->Items(I);
      Combo->addItem(WideToQString(LocaleText(Choice->GetValue("Key"))));
      if (SameText(Choice->GetValue("Value"), Current))
        Selected = I;
    }
    Combo->setCurrentIndex(Selected);
    connect(Combo, &QComboBox::currentIndexChanged, this, Guarded([this] { ItemChange(); }));
  } else {
    Extended Min = 0, Max = 100;
    ConfigSliderBounds(AItem, Min, Max);
    // Why the minimum takes part: a slider whose range does not start at 0 would otherwise show and
    // store values shifted by its minimum.
    const Extended Value = ConfigFloat(Current);
    // With bounds 20 and 60 a value of 30 gives (30 - 20) * 100 / 40 = 25. Equal bounds would
    // divide by zero and give 0 instead, and a stored value outside the bounds ends up at 0 or
    // 100.
    Slider->setValue(Max == Min ? 0 : int(std::clamp<Int64>(Round((Value - Min) * 100 / (Max - Min)), 0, 100)));
    connect(Slider, &QSlider::valueChanged, this, Guarded([this] { ItemChange(); }));
  }
}

void TFormConfig::SetTabOrder(QWidget* APage)
{
  // Links the controls of one page pairwise for the Tab key, from top to bottom. Because lists are
  // placed 2 pixels higher, a list comes before a slider with the same "gui.top". A page with
  // fewer than two controls needs no link.
  std::vector<QWidget*> Controls = OptionControls(APage);
  // Each control's tab index is the number of others that lie higher; equal heights keep their order.
  std::stable_sort(Controls.begin(), Controls.end(), [](QWidget* A, QWidget* B) { return A->y() < B->y(); });
  for (size_t I = 1; I < Controls.size(); ++I)
    QWidget::setTabOrder(Controls[I - 1], Controls[I]);
}

std::vector<QWidget*> TFormConfig::OptionControls(QWidget* APage) const
{
  // A null page stands for all pages. The order is that of creation.
  std::vector<QWidget*> Result;
  for (const TOptionControl& O : FOptionControls)
    if (!APage || O.Page == APage)
      Result.push_back(O.Control);
  return Result;
}

const TFormConfig::TOptionControl* TFormConfig::OptionOf(const QWidget* AControl) const
{
  // The result points into FOptionControls, so it must not be kept across a BuildPage call, which
  // can make the vector move its entries.
  for (const TOptionControl& O : FOptionControls)
    if (O.Control == AControl)
      return &O;
  return nullptr;
}

void TFormConfig::StorePage(QWidget* APage)
{
  // The reverse of BuildPage: turns each control's state into the text TXConfig expects and stores
  // it in the static nodes. Nothing is written to disk here. A control without a usable selection
  // is skipped, and the static value stays as it was.
  for (const TOptionControl& O : FOptionControls) {
    if (O.Page != APage)
      continue;
    const String Name = O.Item->GetValue("Name");
    if (auto* Combo = qobject_cast<QComboBox*>(O.Control)) {
      if (SameText(O.Class, "screenres")) {
        if (Combo->currentIndex() < 0)
          continue;
        const int Index = Combo->currentData().toInt();
        // The index was taken when the box was filled, so it is checked against the mode list as
        // it is now.
        if (Index < 0 || size_t(Index) >= DisplayModes().size())
          continue;
        const TQVRDisplayMode& Mode = DisplayModes()[size_t(Index)];
        // One control fills three keys, the same Width, Height and Frequency that BuildPage looks
        // for when it restores the selection.
        FConfig->SetEngineValue(Name, IntToStr(Mode.Width), ".Width");
        FConfig->SetEngineValue(Name, IntToStr(Mode.Height), ".Height");
        FConfig->SetEngineValue(Name, IntToStr(Mode.MaxFrequency), ".Frequency");
        continue;
      }
      String Text;
      if (const TQVRParserStruct* Values = O.Item->FindKey("values")) {
        const int Index = Combo->currentIndex();
        // An empty list has no selection: nothing is stored for it.
        if (Index < 0 || Index >= Values->Count())
          continue;
        // The untranslated Key is passed on, not the text shown, because StoreValue finds the
        // choice by Key and stores its Value; a translated text would match nothing.
        Text = Values->Items(Index)->GetValue("Key");
      } else {
        Text = QStringToAnsi(Combo->currentText());
      }
      FConfig->SetValue(Name, Text);
    } else if (auto* Slider = qobject_cast<QSlider*>(O.Control)) {
      Extended Min = 0, Max = 100;
      ConfigSliderBounds(O.Item, Min, Max);
      // With bounds 20 and 60 position 25 gives 20 + 40 * 25 / 100 = 30. Only 101 positions exist,
      // so values are stored in steps of a hundredth of the range: between 0 and 1, a stored 0.333
      // is shown at 33 and saved as 0.33.
      const Extended Value = Max == Min ? Min : Min + (Max - Min) * Slider->value() / 100;
      FConfig->SetValue(Name, FloatToTextDot(Value));
    }
  }
}

QWidget* TFormConfig::FindPage(const String& AName) const
{
  QWidget* const Pages[] = {TabSheetVideo, TabSheetEffects, TabSheetControl, TabSheetSound, TabSheetInterface};
  for (int I = 4; I >= 0; --I)
    if (SameText(QStringToAnsi(Pages[I]->objectName()), AName))
      return Pages[I];
  // An empty or unknown tab name falls back to the video page, so the result is not null and the
  // item remains reachable.
  return TabSheetVideo;
}

QWidget* TFormConfig::FindControl(const String& AName) const
{
  // Searches backwards through pages and controls, so the last match wins where a name occurs on
  // several tabs. Null when the descriptor has no such item, which the preset methods below count
  // on.
  QWidget* const Pages[] = {TabSheetVideo, TabSheetEffects, TabSheetControl, TabSheetSound, TabSheetInterface};
  for (int P = 4; P >= 0; --P) {
    const std::vector<QWidget*> Controls = OptionControls(Pages[P]);
    for (size_t I = Controls.size(); I-- > 0;)
      if (SameText(QStringToAnsi(Controls[I]->objectName()), AName))
        return Controls[I];
  }
  return nullptr;
}

QComboBox* TFormConfig::FindCombo(const String& AName) const
{
  // Null for a slider as well, so the choice methods leave sliders untouched.
  return qobject_cast<QComboBox*>(FindControl(AName));
}

Integer TFormConfig::ChoiceCount(const String& AName) const
{
  const QComboBox* Combo = FindCombo(AName);
  // A missing control counts as having no choices.
  return Combo ? Integer(Combo->count()) : 0;
}

void TFormConfig::SetChoice(const String& AName, Integer AIndex)
{
  // An index the list does not have clears the selection instead of picking a neighbour: index 2
  // in a list of two choices gives -1, and StorePage then stores nothing for it. A name without a
  // list is ignored, so presets may name settings that a descriptor leaves out.
  if (QComboBox* Combo = FindCombo(AName))
    Combo->setCurrentIndex(AIndex >= 0 && AIndex < Combo->count() ? int(AIndex) : -1);
}

void TFormConfig::SetChoiceLast(const String& AName)
{
  // An empty list gives 0 - 1 = -1, which is no selection.
  SetChoice(AName, ChoiceCount(AName) - 1);
}

void TFormConfig::SetChoiceMiddle(const String& AName)
{
  // Rounds down on the index: 5 choices give index 2, 4 give 2 as well, 2 give 1 and 1 gives 0.
  SetChoice(AName, ChoiceCount(AName) / 2);
}

void TFormConfig::ApplyUltraPreset()
{
  // Takes the last entry of most lists, so the descriptor has to order its choices from lowest to
  // highest. The settings tied to FBO support get a lower index without it.
  const bool FBO = FHardwareInfo->GetFBOSupport();
  for (const char* Name : {"TileBlocksLibMatFileName", "DecalCollectionMaterialFileName",
                           "MaterialLibraryInterfaceCollectionFileName", "LODActorLibraryFileName",
                           "CoverManagerFileName", "PFX", "CoverEnabled", "AntiAliasing", "TextureFilteringQuality",
                           "WaterReflection"})
    SetChoiceLast(Name);
  SetChoice("HDRType", FBO ? 1 : 0);
  SetChoice("DOFEnable", FBO ? 1 : 0);
  SetChoice("ShaderType", FBO ? 2 : 1);
  SetChoice("CoverPPLEnabled", 1);
  SetChoice("SelfShadowingTerrain", 1);
  SetChoice("HorizonRenderEnabled", 1);
  SetShadowMapChoices(2);
  // Set directly because the change signal comes only when an index really changes; choosing a
  // preset counts as a change even if it matches the current selections.
  FModified = true;
}

void TFormConfig::ApplyHighPreset()
{
  // Differs from the ultra preset in the actor library, which is one below the top in longer
  // lists, and in the per-setting indexes further down that go back to 0.
  const bool FBO = FHardwareInfo->GetFBOSupport();
  for (const char* Name : {"TileBlocksLibMatFileName", "DecalCollectionMaterialFileName",
                           "MaterialLibraryInterfaceCollectionFileName", "PFX", "CoverEnabled", "WaterReflection"})
    SetChoiceLast(Name);
  const Integer LODCount = ChoiceCount("LODActorLibraryFileName");
  // Lists of five or more use the last but one, so 5 choices give index 3; with 4 choices the last
  // is used, which is index 3 too.
  SetChoice("LODActorLibraryFileName", LODCount < 5 ? LODCount - 1 : LODCount - 2);
  // A fixed position: a list with fewer than three entries is left without a selection.
  SetChoice("CoverManagerFileName", 2);
  SetChoice("HDRType", FBO ? 1 : 0);
  SetChoice("DOFEnable", FBO ? 1 : 0);
  SetChoice("ShaderType", FBO ? 2 : 1);
  SetChoice("CoverPPLEnabled", 0);
  SetChoice("SelfShadowingTerrain", 0);
  SetChoice("HorizonRenderEnabled", 1);
  SetChoice("AntiAliasing", 0);
  SetChoice("TextureFilteringQuality", 0);
  SetShadowMapChoices(2);
  FModified = true;
}

void TFormConfig::ApplyMediumPreset()
{
  // Uses the middle of the quality lists. Only HDRType and the shadow choices look at the hardware
  // here.
  const bool FBO = FHardwareInfo->GetFBOSupport();
  for (const char* Name : {"TileBlocksLibMatFileName", "DecalCollectionMaterialFileName",
                           "MaterialLibraryInterfaceCollectionFileName", "LODActorLibraryFileName", "ShaderType"})
    SetChoiceMiddle(Name);
  SetChoice("CoverManagerFileName", 1);
  SetChoiceLast("PFX");
  SetChoice("HDRType", FBO ? 1 : 0);
  SetChoice("DOFEnable", 0);
  SetChoice("CoverEnabled", 1);
  SetChoice("CoverPPLEnabled", 0);
  SetChoice("SelfShadowingTerrain", 0);
  SetChoice("HorizonRenderEnabled", 1);
  SetChoice("AntiAliasing", 0);
  SetChoice("TextureFilteringQuality", 0);
  SetChoice("WaterReflection", 1);
  SetShadowMapChoices(1);
  FModified = true;
}

void TFormConfig::ApplyLowPreset()
{
  // The one preset that sets its own choices without asking for hardware support; only the shadow
  // choices below do.
  for (const char* Name : {"TileBlocksLibMatFileName", "DecalCollectionMaterialFileName",
                           "MaterialLibraryInterfaceCollectionFileName", "LODActorLibraryFileName",
                           "CoverManagerFileName", "HDRType", "DOFEnable", "ShaderType", "CoverEnabled",
                           "CoverPPLEnabled", "SelfShadowingTerrain", "AntiAliasing", "TextureFilteringQuality",
                           "WaterReflection"})
    SetChoice(Name, 0);
  // This list goes to its last entry in the low preset too, as in the other three.
  SetChoiceLast("PFX");
  SetChoice("HorizonRenderEnabled", 1);
  SetShadowMapChoices(0);
  FModified = true;
}

void TFormConfig::SetShadowMapChoices(Integer ALevel)
{
  // ALevel is 0 for low, 1 for medium, 2 for high and ultra. The map choice moves one step with
  // FBO support: level 0 takes the middle with it and the first without it, higher levels take the
  // last with it and the middle without it.
  const bool FBO = FHardwareInfo->GetFBOSupport();
  const bool Shadow = FHardwareInfo->GetShadowSupport();
  const bool Ambient = FHardwareInfo->GetShadowAmbientSupport();
  if (FBO) {
    if (ALevel == 0)
      SetChoiceMiddle("ShadowMap");
    else
      SetChoiceLast("ShadowMap");
  } else {
    if (ALevel == 0)
      SetChoice("ShadowMap", 0);
    else
      SetChoiceMiddle("ShadowMap");
  }
  // Level 0 leaves shadows off, and so does missing FBO support. Level 1 asks for ambient shadow
  // support on top of what level 2 needs.
  const bool Enabled = (ALevel == 1 && Shadow && Ambient && FBO) || (ALevel == 2 && Shadow && FBO);
  if (Enabled)
    SetChoiceLast("ShadowMapEnabled");
  else
    SetChoice("ShadowMapEnabled", 0);
}

Integer TFormConfig::ComputeRating()
{
  // Why 64 bits: machines hold more memory than 32 bits count.
  const double MB = double(FHardwareInfo->TotalPhys()) / 1024.0 / 1024.0;
  // 512 MB gives 0, 640 to 1000 MB gives 1, and 1024 MB gives 2.
  FRAMClass = MB < 640 ? 0 : (MB > 1000 ? 2 : 1);
  const Cardinal Mhz = FHardwareInfo->MaxMhz();
  const Integer Cores = FHardwareInfo->NumCores();
  const Integer Logical = FHardwareInfo->NumLogicalProc();
  // Class 0 needs a slow clock and a single processor at once, while either a fast clock or a
  // second processor is enough for class 2: 1800 MHz with one core gives 0, with two cores 2, and
  // 2200 MHz with one core 1.
  if (Mhz < 2000 && Cores <= 1 && Logical <= 1)
    FCPUClass = 0;
  else if (Mhz >= 2500 || Cores > 1 || Logical > 1)
    FCPUClass = 2;
  else
    FCPUClass = 1;
  // The weaker part decides: processor class 2 with memory class 1 rates 1. Both classes stay in
  // their members for ShowDetectInfo.
  return std::min(FCPUClass, FRAMClass);
}

Integer TFormConfig::RunBenchmark(bool AShader, const TXBenchmarkProgress& AProgress)
{
  // A benchmark supplied by the caller replaces the OpenGL one, and its points go through the same
  // thresholds in AutoDetect.
  if (FSources.RunBenchmark)
    return FSources.RunBenchmark(AShader, AProgress);
  return RunGLBenchmark(AShader, AProgress, cBenchmarkSeconds);
}

void TFormConfig::BenchmarkProgress(double AFraction)
{
  SetProgressFraction(GetProgressForm(), AFraction);
  // The benchmark runs on this thread, so without handling messages here the progress window would
  // not repaint until it ends.
  Application().ProcessMessages();
}

void TFormConfig::AutoDetect()
{
  // Rates the machine, measures the graphics twice, and turns the results into a quality class
  // from 0 to 3. A preset lays the ground, and the choices after it overwrite single settings by
  // class and hardware support.
  const Integer Rating = ComputeRating();
  TProgressForm* Progress = GetProgressForm();
  Progress->setWindowTitle(WideToQString(LocaleText("CFG.PROGRESS.CAPTION")));
  SetProgressFraction(Progress, 0);
  Progress->show();
  const TXBenchmarkProgress Callback = [this](double AFraction) { BenchmarkProgress(AFraction); };
  FFixedPoints = RunBenchmark(false, Callback);
  FShaderPoints = RunBenchmark(true, Callback);
  Progress->hide();
  // Applied before the class is known: it supplies the settings that the lines further down do not
  // touch, such as the tile and decal libraries. If the class turns out to be 0, the low preset
  // replaces it.
  if (Rating == 2)
    ApplyHighPreset();
  // Both point counts must exceed their limits, and a rating below 2 leads to class 0 whatever was
  // measured. For example, 20000 and 5000 points miss the first test on the second number and give
  // class 2; 7000 and 3000 give class 1; 7000 and exactly 2000 give 0.
  if (Rating == 2 && FFixedPoints > 18000 && FShaderPoints > 6000)
    FQualityClass = 3;
  else if (Rating == 2 && FFixedPoints > 8000 && FShaderPoints > 2000)
    FQualityClass = 2;
  else if (Rating == 2 && FFixedPoints > 6000 && FShaderPoints > 2000)
    FQualityClass = 1;
  else
    FQualityClass = 0;
  if (FQualityClass == 0)
    ApplyLowPreset();

  const Integer C = FQualityClass;
  const bool FBO = FHardwareInfo->GetFBOSupport();
  const bool GLSL = FHardwareInfo->GetGLSLSupport();
  const bool Shadow = FHardwareInfo->GetShadowSupport();
  // Uses the class itself as an index, limited to the last choice: class 3 in a list of three
  // gives 2. The inner maximum keeps the upper bound at 0 for a missing or empty list, as
  // std::clamp requires a range that is not reversed.
  const auto Clamp = [this, C](const char* AName) {
    return std::clamp<Integer>(C, 0, std::max<Integer>(ChoiceCount(AName) - 1, 0));
  };
  SetChoice("HDRType", FBO && C > 0 ? 1 : 0);
  SetChoice("DOFEnable", C >= 2 && FBO ? 1 : 0);
  SetChoice("ShaderType", FBO && GLSL ? Clamp("ShaderType") : 0);
  SetChoice("ShadowMapEnabled", C >= 2 && FBO && Shadow ? 1 : 0);
  SetChoice("CoverEnabled", C >= 2 ? 1 : 0);
  SetChoice("CoverPPLEnabled", C >= 2 ? 1 : 0);
  SetChoice("SelfShadowingTerrain", C == 3 && FBO && Shadow ? 1 : 0);
  SetChoice("HorizonRenderEnabled", 1);
  if (C == 3) {
    SetChoiceLast("AntiAliasing");
    SetChoiceLast("TextureFilteringQuality");
  } else {
    SetChoice("AntiAliasing", 0);
    SetChoice("TextureFilteringQuality", 0);
  }
  if (FBO && GLSL) {
    if (C >= 2)
      SetChoiceLast("WaterReflection");
    else
      SetChoice("WaterReflection", Clamp("WaterReflection"));
  } else {
    SetChoice("WaterReflection", 0);
  }
  SetChoice("CoverManagerFileName", Clamp("CoverManagerFileName"));
  // Below class 3 the preset's choice for this list stands.
  if (C == 3)
    SetChoiceLast("LODActorLibraryFileName");
  FModified = true;
  if (FShowDetectInfo)
    ShowDetectInfo();
}

void TFormConfig::ShowDetectInfo()
{
  const String Text = " CPU : " + IntToStr(FCPUClass) + " RAM : " + IntToStr(FRAMClass) +
                      " VideoInd : " + IntToStr(FQualityClass) + " VideoPoint : " + IntToStr(FFixedPoints) +
                      " dVideoPointSM20 : " + IntToStr(FShaderPoints);
  // Shows the values the last detection left in the members, to make the chosen class traceable.
  ShowMessage(AnsiToWide(Text));
}

bool TFormConfig::SaveSettings()
{
  // Starts a new list of failures, then tries all three files even if an early one fails, so that
  // the message can name each file that was not written.
  FFailedFiles.clear();
  // At the next start the constructor looks for this file to decide whether the saved resource
  // configuration is used.
  const String HardwareFile = HardwareInfoFileName(FConfig->SaveToGameRoot());
  if (!FHardwareInfo->SaveToFile(HardwareFile))
    FFailedFiles.push_back(HardwareFile);
  QWidget* const Pages[] = {TabSheetVideo, TabSheetEffects, TabSheetControl, TabSheetSound, TabSheetInterface};
  // All pages must be stored before SaveResource and SaveProfile, which copy the static nodes.
  // Going backwards, the page stored last is the video page, so its value wins if a name is on
  // several tabs.
  for (int I = 4; I >= 0; --I)
    StorePage(Pages[I]);
  if (!FConfig->SaveResource()) {
    const String Name = FConfig->GetResourceFileName();
    // A refused name yields an empty file name, so the message names the descriptor key instead.
    // For the profile below, the profile name serves the same purpose.
    FFailedFiles.push_back(Name.empty() ? String("resource.default") : Name);
  }
  if (!FConfig->SaveProfile())
    FFailedFiles.push_back(FConfig->GetProfileFileName().empty() ? FConfig->ProfileName()
                                                                 : FConfig->GetProfileFileName());
  // FModified stays as it is on failure, so closing the form still asks about the changes.
  if (!FFailedFiles.empty())
    return false;
  FModified = false;
  return true;
}

void TFormConfig::ShowSaveFailure()
{
  String Names;
  // Each name begins on a new line under the message text.
  for (const String& Name : FFailedFiles)
    Names += "\n" + Name;
  ShowMessage(LocaleText("CFG.SAVE.FAILED") + AnsiToWide(Names));
}

bool TFormConfig::ApplyAndRun()
{
  // On failure the form stays open with the selections intact, so the player can try again.
  if (!SaveSettings()) {
    ShowSaveFailure();
    return false;
  }
  // SaveSettings has cleared FModified by now, so FormCloseQuery lets the form go without a
  // question.
  Close();
  return true;
}

void TFormConfig::FormCloseQuery(bool& ACanClose)
{
  // Leaves ACanClose as the caller set it; this method only ever turns it to false.
  if (!FModified)
    return;
  switch (MessageDlg(LocaleText("CFG.APPLY.CHANGES"), mtConfirmation, {mbYes, mbNo, mbCancel})) {
  case mrYes:
    // Choosing Yes does not close the form if a file could not be written, since closing would
    // lose the changes.
    if (!SaveSettings()) {
      ShowSaveFailure();
      ACanClose = false;
    }
    break;
  case mrNo:
    break;
  // Cancel, and any other answer than Yes or No, keeps the form open.
  default:
    ACanClose = false;
    break;
  }
}

void TFormConfig::ItemChange()
{
  // Reached through the change signals, so a preset that moves a selection comes through here as
  // well as the player's own input.
  FModified = true;
}

void TFormConfig::ButtonSelectProfileClick()
{
  ActivateProfile();
}

void TFormConfig::ListBoxProfilesClick()
{
  // There may be no current row, in which case the typed name stays.
  if (const QListWidgetItem* Item = ListBoxProfiles->currentItem())
    EditActiveProfile->setText(Item->text());
}

void TFormConfig::ListBoxProfilesDblClick()
{
  // Needs no name of its own: the first click of the double click has already copied the row's
  // text into the edit through ListBoxProfilesClick.
  ButtonSelectProfile->click();
}

void TFormConfig::SpeedButtonUltraClick()
{
  ApplyUltraPreset();
}

void TFormConfig::SpeedButtonHighClick()
{
  ApplyHighPreset();
}

void TFormConfig::SpeedButtonMediumClick()
{
  ApplyMediumPreset();
}

void TFormConfig::SpeedButtonLowClick()
{
  ApplyLowPreset();
}

void TFormConfig::SpeedButtonAutoDetectClick()
{
  AutoDetect();
}

void TFormConfig::ButtonApplyAndRunClick()
{
  // The modal result is set only after a successful save, so the caller of the dialog does not get
  // mrOk for settings that were not written.
  if (ApplyAndRun())
    SetModalResult(mrOk);
}
