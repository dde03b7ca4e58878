// progress_bar.h - the loading screen: a full-viewport GUI layer built from a layout whose
// "progress" struct binds progress kinds to its elements (stretch, offset, rotate, setup, random
// picture and random texts), moved by the weighted total of the stages the project reports; and
// the library of such layouts, found by name for loads and saves. Main thread only. The bar owns
// its kinds (and its children, as a layer); the kinds refer to the bar and its elements.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/gui/gui_layer.h"

class TQVRParserStruct;
class TXGuiServices;
class TXProgressBar;

// One entry of the library: a name and the layout file.
struct TXProgressBarCollectionItem
{
  String Name;
  String FileName;
};

class TXProgressBarCollection : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // A missing file changes nothing (false); a file that does not parse leaves the library empty.
  bool LoadFromFile(const String& AFileName);
  void Clear() { FItems.clear(); }
  Integer Count() const { return Integer(FItems.size()); }
  void Add(const String& AName, const String& AFileName) { FItems.push_back({AName, AFileName}); }
  // The first item of that name (ASCII letters without case); -1 when none.
  Integer IndexOfName(const String& AName) const;
  // Empty outside the range.
  String GetName(Integer AIndex) const;
  String GetFileName(Integer AIndex) const;
  // The library file last read.
  const String& FileName() const { return FFileName; }
  // The entries and the file name.
  void Assign(const TXProgressBarCollection& ASource);
  void Assign(const TPersistent* ASource) override;

private:
  std::vector<TXProgressBarCollectionItem> FItems;
  String FFileName;
};

// What moves with the progress: one element of the bar (or the bar itself).
class TXProgressBarTypeBase
{
public:
  TXProgressBarTypeBase(TXProgressBar* ABar, TQVRBaseGui* AElement) : FBar(ABar), FElement(AElement) {}
  virtual ~TXProgressBarTypeBase() = default;
  TXProgressBarTypeBase(const TXProgressBarTypeBase&) = delete;
  TXProgressBarTypeBase& operator=(const TXProgressBarTypeBase&) = delete;

  // The "class" name layouts give.
  virtual const char* KindName() const = 0;
  // "min", "max" (0 when missing); the kinds with a setup take a copy of "setup".
  virtual void LoadFromStruct(const TQVRParserStruct* ANode);
  virtual void SaveToStruct(TQVRParserStruct* ANode) const;
  virtual void Reset() {}
  // AProgress from 0 to 1.
  virtual void Update(Single AProgress) = 0;

  TQVRBaseGui* Element() const { return FElement; }
  TXProgressBar* Bar() const { return FBar; }
  Integer Min() const { return FMin; }
  Integer Max() const { return FMax; }

protected:
  Single Lerp(Single AProgress) const { return Single(FMin) + Single(FMax - FMin) * AProgress; }

private:
  TXProgressBar* FBar;                         // the owner
  TQVRBaseGui* FElement;                       // the bar or one of its elements
  Integer FMin = 0, FMax = 0;
};

// The registered kind names, in their order; the factory answers nullptr for another name.
extern const char* const ProgressBarTypeNames[9];
std::unique_ptr<TXProgressBarTypeBase> CreateProgressBarType(const String& AClassName, TXProgressBar* ABar,
                                                             TQVRBaseGui* AElement);

class TXProgressBar : public TXGuiLayer
{
public:
  explicit TXProgressBar(TComponent* AOwner = nullptr);
  ~TXProgressBar() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Where the random texts come from (not owned).
  TXGuiServices* Services() const { return FServices; }
  void SetServices(TXGuiServices* AValue) { FServices = AValue; }
  TXProject* Project() const { return Collections().Project(); }
  void SetProject(TXProject* AValue);

  // ---- the layout ----
  // The viewport's size first, then the layer's load; false when the file is missing.
  bool LoadFromFile(const String& AFileName);
  // The layer's keys and elements, "FullScreen", then the kinds of "progress" (each updated to 0).
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;
  // The kinds go with the children, and the bar is no longer loaded.
  void FreeChildren() override;
  bool Loaded() const { return FLoaded; }
  // While shown so, the render tree draws the bar alone in place of the whole frame.
  bool FullScreen() const { return FFullScreen; }
  void SetFullScreen(bool AValue) { FFullScreen = AValue; }
  Integer KindCount() const { return Integer(FKinds.size()); }
  TXProgressBarTypeBase* Kind(Integer AIndex) const { return FKinds[size_t(AIndex)].get(); }

  // ---- stages ----
  // No stages; every kind is reset.
  void ClearStages();
  // Returns the stage count.
  Integer AddStage(Integer AWeight);
  Integer StageCount() const { return Integer(FStages.size()); }
  // A stage's progress; 0 outside the stages.
  Integer StagePercent(Integer AStage) const;
  // True when the total changed (the kinds then moved). Nothing (false) unless loaded or for a stage
  // that is not there. A total weight of 0 is 0 %.
  bool SetStageProgress(Integer AStage, Integer AValue);
  // The last total shown, -1 before the first.
  Integer Percent() const { return FPercent; }
  Integer Position() const { return std::max(FPercent, 0); }
  // Nested begins and ends; the bar shows from the first begin to the last end.
  void Begin();
  void EndProgress();
  void Hide();
  Integer Nesting() const { return FNesting; }
  // Called with the stage and the total after each change of the total.
  std::function<void(Integer AStage, Integer APosition)> OnChange;

  // ---- the frame ----
  // While shown: the viewport's size, then the layer's step.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The viewport's size becomes the bar's (the render tree's frame does it too, progress or not).
  void SizeToViewport();

private:
  std::vector<std::unique_ptr<TXProgressBarTypeBase>> FKinds;
  TXGuiServices* FServices = nullptr;          // not owned
  Integer FPercent = -1;
  Integer FNesting = 0;
  bool FFullScreen = false;
  bool FLoaded = false;
  struct TStage
  {
    Integer Weight = 0;
    Integer Progress = 0;
  };
  std::vector<TStage> FStages;
};
