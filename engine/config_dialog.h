// config_dialog.h - TFormConfig: the start-up settings dialog of the game. A profile page (pick or
// name a profile), then the option pages built from the settings descriptor, four quality presets,
// an automatic detection that rates the machine and measures the graphics, and "Apply and run",
// which writes "hardware.info", the user's resource configuration and the profile. Every text comes
// from the locale table the resource configuration names. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/gl_benchmark.h"
#include "forms/form.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TQVRParserEx;
class TQVRParserStruct;
class TXConfig;
class TXHardwareInfo;
class TXLocaleTable;

// Where the dialog gets the machine from; tests inject both.
struct TFormConfigSources
{
  // The live detection; empty: a TXHardwareInfo of this machine.
  std::function<std::unique_ptr<TXHardwareInfo>()> CreateHardwareInfo;
  // Triangles per second of one benchmark run; empty: RunGLBenchmark for cBenchmarkSeconds.
  std::function<Integer(bool AShader, const TXBenchmarkProgress& AProgress)> RunBenchmark;
};

class TFormConfig : public TForm
{
public:
  // Opens the dialog on the program folder's files (the current profile page shown).
  explicit TFormConfig(QWidget* AOwner = nullptr, TFormConfigSources ASources = TFormConfigSources());
  ~TFormConfig() override;

  // The locale text of AKey (the key itself when the table lacks it; line breaks become blanks).
  WideString LocaleText(std::string_view AKey) const;

  void FillProfiles();
  // Continue: refuses an empty or invalid name with "CFG.INVALID.PROFILE.NAME"; else shows the
  // settings page built for that profile.
  void ActivateProfile();
  void BuildPage(TQVRParserStruct* AItem, QWidget* APage, TQVRParserStruct* AStatic, TQVRParserStruct* AStored);
  void StorePage(QWidget* APage);
  // The option page of that name (ignoring case, searched from the last), else TabSheetVideo.
  QWidget* FindPage(const String& AName) const;
  // The option control of that name on any page (ignoring case, searched from the last), or nullptr.
  QWidget* FindControl(const String& AName) const;

  void ApplyUltraPreset();
  void ApplyHighPreset();
  void ApplyMediumPreset();
  void ApplyLowPreset();
  void SetShadowMapChoices(Integer ALevel);

  void AutoDetect();
  // The system rating 0..2 (the smaller of the processor and memory classes, which it keeps).
  Integer ComputeRating();
  Integer RunBenchmark(bool AShader, const TXBenchmarkProgress& AProgress);
  void BenchmarkProgress(double AFraction);
  void ShowDetectInfo();

  // Writes the three files; false (with the names that failed in FailedFiles) when any write failed.
  bool SaveSettings();
  // SaveSettings, then closes; a failed save is shown and the dialog stays (false).
  bool ApplyAndRun();
  void ItemChange();

  // Event handlers.
  void ButtonSelectProfileClick();
  void ListBoxProfilesClick();
  void ListBoxProfilesDblClick();
  void SpeedButtonUltraClick();
  void SpeedButtonHighClick();
  void SpeedButtonMediumClick();
  void SpeedButtonLowClick();
  void SpeedButtonAutoDetectClick();
  void ButtonApplyAndRunClick();

  bool Modified() const { return FModified; }
  bool ShowDetectInfoFlag() const { return FShowDetectInfo; }
  Integer CPUClass() const { return FCPUClass; }
  Integer RAMClass() const { return FRAMClass; }
  Integer QualityClass() const { return FQualityClass; }
  Integer FixedPoints() const { return FFixedPoints; }
  Integer ShaderPoints() const { return FShaderPoints; }
  TXConfig* Config() const { return FConfig.get(); }
  TXHardwareInfo* HardwareInfo() const { return FHardwareInfo.get(); }
  const std::vector<String>& FailedFiles() const { return FFailedFiles; }
  // The option controls of a page, in creation order.
  std::vector<QWidget*> OptionControls(QWidget* APage) const;

  // The form's controls (owned by the form through Qt's parents).
  QLabel* ImageBanner = nullptr;
  QFrame* BevelBanner = nullptr;
  QStackedWidget* PageControlSetupStep = nullptr;
  QWidget* TabSheetSelectProfile = nullptr;
  QLabel* LabelProfilesList = nullptr;
  QListWidget* ListBoxProfiles = nullptr;
  QLabel* LabelActiveProfile = nullptr;
  QLineEdit* EditActiveProfile = nullptr;
  QPushButton* ButtonSelectProfile = nullptr;
  QWidget* TabSheetSetupConfig = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* TabSheetVideo = nullptr;
  QWidget* TabSheetEffects = nullptr;
  QWidget* TabSheetControl = nullptr;
  QWidget* TabSheetSound = nullptr;
  QWidget* TabSheetInterface = nullptr;
  QToolButton* SpeedButtonUltra = nullptr;
  QToolButton* SpeedButtonHigh = nullptr;
  QToolButton* SpeedButtonMedium = nullptr;
  QToolButton* SpeedButtonLow = nullptr;
  QToolButton* SpeedButtonAutoDetect = nullptr;
  QPushButton* ButtonApplyAndRun = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  struct TOptionControl
  {
    QWidget* Control = nullptr;          // a combo box or a slider
    QWidget* Page = nullptr;
    TQVRParserStruct* Item = nullptr;    // the descriptor item; not owned
    String Class;                        // "list", "slider" or "screenres"
  };

  void CreateControls();
  void LoadBanner();
  void ApplyCaptions();
  // The user's resource configuration into ADocument (one section at least).
  void LoadResourceDocument(TQVRParserEx& ADocument) const;
  void SetTabOrder(QWidget* APage);
  const TOptionControl* OptionOf(const QWidget* AControl) const;
  QComboBox* FindCombo(const String& AName) const;
  // Sets the combo box of the setting to AIndex ("last" and "middle" are computed by the callers).
  void SetChoice(const String& AName, Integer AIndex);
  void SetChoiceLast(const String& AName);
  void SetChoiceMiddle(const String& AName);
  Integer ChoiceCount(const String& AName) const;
  void ShowSaveFailure();

  std::unique_ptr<TXLocaleTable> FLocaleTable;
  std::unique_ptr<TXConfig> FConfig;
  std::unique_ptr<TXHardwareInfo> FHardwareInfo;
  bool FModified = false;
  bool FShowDetectInfo = false;
  Integer FCPUClass = 0;
  Integer FRAMClass = 0;
  Integer FQualityClass = 0;
  Integer FFixedPoints = 0;
  Integer FShaderPoints = 0;

  TFormConfigSources FSources;
  String FProjectResourceFileName;       // the project's Resource.LoadFromFile
  std::vector<TOptionControl> FOptionControls;
  std::vector<String> FFailedFiles;
};
