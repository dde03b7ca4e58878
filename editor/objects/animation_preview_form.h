// animation_preview_form.h - TFormAnimationPreview, the animation preview: chosen frame ranges of one
// game object's actor (copies of its animations and unnamed ranges, in play order) shown on the
// object frame by frame or played at a chosen rate on the project's cadencer, while the object's
// own animation stands still. Attaching saves the object's animation state (cycle, range, frame,
// speed) and leaving gives it all back. The object is borrowed through a TBound: when another
// window frees it, the preview detaches. The play list and the cadencer hook belong to the window.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;
class QToolButton;
class TQVRCadenceAbleComponentProxy;
class TQVRCadencer;
class TXAnimation;
class TXAnimations;
class TXGameObject;
class TXLODProxyActor;
class TXProject;

class TFormAnimationPreview : public TForm
{
public:
  explicit TFormAnimationPreview(QWidget* AParent = nullptr);
  ~TFormAnimationPreview() override;           // detaches, leaves the cadencer

  // Moves the window's step to AProject's cadencer; nothing when it is the bound one.
  void SetProject(TXProject* AProject);
  TXProject* Project() const { return FProject; }
  // Gives the attached object its state back, then attaches AObject (nullptr: none).
  void SetGameObject(TXGameObject* AObject);
  TXGameObject* GameObject() const { return FObject.Get(); }

  TXAnimations& PlayList() const { return *FPlayList; }
  // The sum over the play list of (EndFrame - StartFrame): the track bar's maximum. The first entry
  // takes positions 0 .. its length, each later one the next (its length) positions, so a position on
  // a boundary is the earlier entry's and a later entry's StartFrame itself is never shown.
  Integer TotalFrames() const;
  // The play list entry and actor frame of position APosition; false (entry nil, frame 0) when
  // no entry takes it.
  bool Locate(Integer APosition, const TXAnimation*& ARange, Integer& AFrame) const;
  Integer Position() const { return FPosition; }
  Integer FPS() const { return FFPS; }

  // Adds a copy of the master actor's animation of that name (any case); nothing when none.
  void AddByName(const String& AName);
  void SpeedButtonAddToListClick();
  void SpeedButtonDeleteClick();
  void SpeedButtonPrevFrameClick();
  void SpeedButtonNextFrameClick();
  // One progress of the cadencer, ADeltaTime seconds.
  void Step(Double ADeltaTime);

  QSlider* TrackBarAnimationFrame = nullptr;
  QListWidget* ListBoxFramesList = nullptr;
  QComboBox* ComboBoxACL_or_AAF = nullptr;
  QSpinBox* SpinEditFPS = nullptr;
  QLineEdit* EditRangeFrom = nullptr;
  QLineEdit* EditRangeTo = nullptr;
  QToolButton* SpeedButtonBackward = nullptr;
  QToolButton* SpeedButtonForward = nullptr;
  QToolButton* SpeedButtonPrevFrame = nullptr;
  QToolButton* SpeedButtonNextFrame = nullptr;
  QToolButton* SpeedButtonAddToList = nullptr;
  QToolButton* SpeedButtonDelete = nullptr;

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();
  void AppendEntry(TXAnimation& AEntry);
  // The play list changed: its positions and the master's animation of each entry again.
  void PlayListChanged();
  // The play list index of the entry at APosition and its frame; -1 (frame 0) when none.
  Integer LocateEntry(Integer APosition, Integer& AFrame) const;
  inline void SetPosition(Integer APosition);   // this file only
  // Step's parts: steps are due that Step does not take itself (several, or one that leaves the
  // entry); the position's frame to the proxy; the same when the proxy is not on the entry's
  // range or the entry is an unnamed range.
  [[gnu::noinline]] void Advance(TXLODProxyActor& AProxy, Double ADue);
  inline void ApplyFrame(TXLODProxyActor& AProxy);   // this file only
  [[gnu::noinline]] void ApplyRange(TXLODProxyActor& AProxy);
  // The moved position shown, then its frame to the proxy; out of line, so that the tick itself
  // calls nothing before the frame set.
  [[gnu::noinline]] void ShowAndApply(TXLODProxyActor& AProxy);
  // The caption and the selected line of the position; only while they can be seen.
  void ShowPosition();
  void Detached();
  void SetCaption(const String& ACaption);

  std::unique_ptr<TXAnimations> FPlayList;
  std::unique_ptr<TQVRCadenceAbleComponentProxy> FTick;
  TXProject* FProject = nullptr;               // not owned
  TBound<TQVRCadencer> FCadencer;
  TBound<TXGameObject> FObject;
  // The object's proxy: made with the object and freed with it, so it is kept while FObject holds.
  TXLODProxyActor* FProxy = nullptr;
  Integer FSavedAnimation = 0, FSavedStart = 0, FSavedEnd = 0, FSavedCurrent = 0;
  float FSavedSpeed = 1;
  Double FAccumulator = 0;
  Integer FFPS = 30;
  Double FRate = 30;                           // FFPS as a Double, for the tick
  Integer FPosition = 0;
  Integer FDirection = 0;                      // playing: 1 forward, -1 backward, 0 not
  // Per play list entry: its first position, the position where a later entry takes over (the
  // positions in between are its own), its range and the index of the master's animation of its
  // name (-1 for an unnamed range); then the total.
  struct TSpan
  {
    // The entry takes the positions above Low up to Until; its frame at a position is Start plus
    // the position less Offset (the sum of the earlier entries' lengths).
    Integer Offset = 0, Low = -1, Until = 0, Start = 0, End = 0, Cycle = -1;
    bool Holds(Integer APosition) const { return APosition > Low && APosition <= Until; }
  };
  std::vector<TSpan> FSpans;
  Integer FTotal = 0;
  // The entry of FPosition (-1: none), its span and the frame there: kept by SetPosition, so a
  // tick that does not move the position looks nothing up.
  Integer FEntry = -1, FFrame = 0;
  TSpan FSpan;
  // The last shown caption and selected line: they change only when the position does.
  String FCaption;
  Integer FShownPosition = -1;
};

TFormAnimationPreview* GetFormAnimationPreview();
void FreeFormAnimationPreview();
