// progress_bar.cpp - the progress kinds, the bar's layout and stages, and the library of layouts.
#include "game/gui/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/random.h"
#include "rtl/strings.h"

// Turns loading progress into movement of GUI elements. Each item under a layout's "progress"
// struct names an element and a class; CreateProgressBarType makes the matching kind, which the
// bar keeps for as long as its elements live. Reports arrive through SetStageProgress, which
// weighs the stages into one whole percentage and, when that changes, hands it to every kind as a
// fraction from 0 to 1. Kinds hold plain pointers to elements, so they are always dropped before
// the children. A layout has to be loaded and the stages added before Begin, since reports without
// them do nothing.
const char* const ProgressBarTypeNames[9] = {
    "TXProgressBarTypeStretchWidth", "TXProgressBarTypeStretchHeight", "TXProgressBarTypeOffsetWidth",
    "TXProgressBarTypeOffsetHeight", "TXProgressBarTypeRotate",        "TXProgressBarTypeSetup",
    "TXProgressBarTypeRandomMat",    "TXProgressBarTypeRandomText",    "TXProgressBarTypeRandomTextW",
};

namespace {

// Uniform in [0, 1); no sequence is promised (a run with $TERVANE_RANDOM_SEED repeats its own).
Single ProgressRandom()
{
  static std::minstd_rand Engine{RandomEnvironmentSeed() ? uint32_t(*RandomEnvironmentSeed()) : std::random_device{}()};
  // The upper bound is the largest Single below 1, so a result rounded up to the bound still stays
  // under 1.
  return std::uniform_real_distribution<Single>(0.0f, std::nextafter(1.0f, 0.0f))(Engine);
}

// The percentage of a progress, as the kinds with a range compare it.
Integer ProgressPercent(Single AProgress) { return Integer(std::trunc(AProgress * 100)); }

// Width, height, x or y: the element's field moves from min to max.
class TProgressPlaceKind : public TXProgressBarTypeBase
{
public:
  // The values double as indexes: KindName reads ProgressBarTypeNames with them and the factory
  // casts its index 0 to 3 to TWhat, so both orders must change together.
  enum TWhat { pkWidth, pkHeight, pkX, pkY };
  TProgressPlaceKind(TXProgressBar* ABar, TQVRBaseGui* AElement, TWhat AWhat)
    : TXProgressBarTypeBase(ABar, AElement), FWhat(AWhat)
  {
  }
  const char* KindName() const override { return ProgressBarTypeNames[FWhat]; }
  void Update(Single AProgress) override
  {
    // Truncated toward zero: min 10, max 25 at 0.5 gives 17.5, so 17. A min above max moves
    // backwards: 100 to 0 at 0.25 gives 75.
    const Integer V = Integer(std::trunc(Lerp(AProgress)));
    TQVRBaseGui* E = Element();
    switch (FWhat) {
    case pkWidth: E->SetDrawnWidth(V); E->SetWidth(V); break;
    case pkHeight: E->SetDrawnHeight(V); E->SetHeight(V); break;
    case pkX: E->SetPositionX(V); break;
    case pkY: E->SetPositionY(V); break;
    }
  }

private:
  TWhat FWhat;
};

class TProgressRotateKind : public TXProgressBarTypeBase
{
public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  const char* KindName() const override { return ProgressBarTypeNames[4]; }
  // The angle is not truncated as places are: min 0, max 90 at 0.25 gives 22.5.
  void Update(Single AProgress) override { Element()->SetRotation(Lerp(AProgress)); }
};

// The kinds that keep a "setup" node of their own.
class TProgressSetupKind : public TXProgressBarTypeBase
{
public:
  using TXProgressBarTypeBase::TXProgressBarTypeBase;
  void LoadFromStruct(const TQVRParserStruct* ANode) override
  {
    TXProgressBarTypeBase::LoadFromStruct(ANode);
    // Cleared first, so that loading a node without "setup" does not keep the previous one.
    FSetup.Clear();
    if (const TQVRParserStruct* S = ANode->FindKey("setup"))
      FSetup.CopyFrom(S, true);
  }
  void SaveToStruct(TQVRParserStruct* ANode) const override
  {
    TXProgressBarTypeBase::SaveToStruct(ANode);
    ANode->ForceKey("setup")->CopyFrom(&FSetup, true);
  }

protected:
  // Both ends belong to the range, in whole percent: 20 to 40 holds at 20 and at 40. With min and
  // max missing the range is 0 to 0 and holds at 0 % alone.
  bool InRange(Single AProgress) const
  {
    const Integer C = ProgressPercent(AProgress);
    return Min() <= C && C <= Max();
  }
  TQVRParserStruct FSetup;
};

class TProgressApplySetupKind : public TProgressSetupKind
{
public:
  using TProgressSetupKind::TProgressSetupKind;
  const char* KindName() const override { return ProgressBarTypeNames[5]; }
  void Update(Single AProgress) override
  {
    // Applied again on each update inside the range, not just on entering it. The false matters
    // for an element that is the bar itself: a resetting load would clear the bar's kinds, this
    // one included, in the middle of its own update.
    if (InRange(AProgress))
      Element()->LoadFromStruct(&FSetup, false);
  }
};

// The random kinds change their element once each time the progress enters their range.
class TProgressRandomKind : public TProgressSetupKind
{
public:
  using TProgressSetupKind::TProgressSetupKind;
  // Lets a new run fire again even if the last one ended inside the range; ClearStages calls it.
  void Reset() override { FFired = false; }
  // With a range of 20 to 40, a total of 20 fires, 30 does not, 45 arms the kind again and a
  // return to 25 fires once more. A jump from 10 to 50 passes the range without firing.
  void Update(Single AProgress) override
  {
    if (!InRange(AProgress)) {
      FFired = false;
      return;
    }
    if (FFired)
      return;
    if (FSetup.Count() > 0)
      Fire(FSetup.Count());
    FFired = true;
  }

protected:
  // ACount is the number of setup entries and at least 1, which ChildValue needs for its clamp to
  // have a valid upper bound.
  virtual void Fire(Integer ACount) = 0;
  const TXGuiServices* Services() const;
  String ChildValue(Integer AIndex) const { return FSetup.Items(std::clamp(AIndex, 0, FSetup.Count() - 1))->Value(); }

private:
  bool FFired = false;
};

class TProgressRandomMatKind : public TProgressRandomKind
{
public:
  using TProgressRandomKind::TProgressRandomKind;
  const char* KindName() const override { return ProgressBarTypeNames[6]; }

protected:
  void Fire(Integer ACount) override
  {
    // Other elements than image controls are left alone. The product stays between 0 and ACount -
    // 1, so the rounded index does too; a single entry is always index 0.
    if (auto* Image = dynamic_cast<TQVRImageGuiControl*>(Element()))
      Image->SetLibMaterialName(ChildValue(Integer(std::lround((ACount - 1) * ProgressRandom()))));
  }
};

// The captions of the element and of its direct text-control children.
template <class TSet> void SetProgressCaptions(TQVRBaseGui* AElement, const TSet& ASet)
{
  if (auto* T = dynamic_cast<TQVRBaseGuiTextControl*>(AElement))
    ASet(T);
  for (TQVRBaseSceneObject* Child : AElement->Children())
    if (auto* T = dynamic_cast<TQVRBaseGuiTextControl*>(Child))
      ASet(T);
}

class TProgressRandomTextKind : public TProgressRandomKind
{
public:
  TProgressRandomTextKind(TXProgressBar* ABar, TQVRBaseGui* AElement, bool AWide)
    : TProgressRandomKind(ABar, AElement), FWide(AWide)
  {
  }
  const char* KindName() const override { return ProgressBarTypeNames[FWide ? 8 : 7]; }

protected:
  void Fire(Integer ACount) override
  {
    // The element must be a text control itself; otherwise its text children are not changed
    // either.
    if (!dynamic_cast<TQVRBaseGuiTextControl*>(Element()))
      return;
    // Why n - 0.9: the last entry gets as large a share as the others.
    const String Value = ChildValue(Integer(std::lround(ProgressRandom() * (Single(ACount) - 0.9f))));
    const TXGuiServices* S = Services();
    const TXLocaleTable* Locale = S ? S->MainLocaleTable() : nullptr;
    if (!FWide) {
      // The entry serves as a key into the locale table, and is shown as it stands when the table
      // is absent or has an empty value for it.
      String Text = Value;
      if (Locale && !Locale->GetValue(Value).empty())
        Text = Locale->GetValue(Value);
      SetProgressCaptions(Element(), [&](TQVRBaseGuiTextControl* T) { T->SetCaption(Text); });
      return;
    }
    WideString Text = CodedTextToWide(Value);
    // The tables are searched by the decoded text turned back to ANSI, not by the coded entry. The
    // wide table comes first, then the locale table, and the decoded text itself stays when both
    // give nothing.
    const String Key = WideToAnsi(Text);
    const TXWideTable* Wide = S ? S->MainWideTable() : nullptr;
    if (Wide && !Wide->GetValue(Key).empty())
      Text = Wide->GetValue(Key);
    else if (Locale && !Locale->GetValue(Key).empty())
      Text = AnsiToWide(Locale->GetValue(Key));
    SetProgressCaptions(Element(), [&](TQVRBaseGuiTextControl* T) { T->SetWideCaption(Text); });
  }

private:
  bool FWide;
};

}  // namespace

// ---- kinds ----

void TXProgressBarTypeBase::LoadFromStruct(const TQVRParserStruct* ANode)
{
  FMin = ANode->GetIntValue("min", 0);
  FMax = ANode->GetIntValue("max", 0);
}

void TXProgressBarTypeBase::SaveToStruct(TQVRParserStruct* ANode) const
{
  ANode->SetIntValue("min", FMin);
  ANode->SetIntValue("max", FMax);
}

const TXGuiServices* TProgressRandomKind::Services() const { return Bar()->Services(); }

// Names compare without case, and the index found picks the class, so the cases must follow the
// order of ProgressBarTypeNames. The caller has to expect nullptr for an unknown name; the bar
// skips such an item.
std::unique_ptr<TXProgressBarTypeBase> CreateProgressBarType(const String& AClassName, TXProgressBar* ABar,
                                                             TQVRBaseGui* AElement)
{
  Integer Kind = -1;
  for (Integer I = 0; I < 9; ++I)
    if (SameText(AClassName, ProgressBarTypeNames[I]))
      Kind = I;
  switch (Kind) {
  case 0: case 1: case 2: case 3:
    return std::make_unique<TProgressPlaceKind>(ABar, AElement, TProgressPlaceKind::TWhat(Kind));
  case 4: return std::make_unique<TProgressRotateKind>(ABar, AElement);
  case 5: return std::make_unique<TProgressApplySetupKind>(ABar, AElement);
  case 6: return std::make_unique<TProgressRandomMatKind>(ABar, AElement);
  case 7: return std::make_unique<TProgressRandomTextKind>(ABar, AElement, false);
  case 8: return std::make_unique<TProgressRandomTextKind>(ABar, AElement, true);
  default: return nullptr;
  }
}

// ---- the library ----

const TMetaClass& TXProgressBarCollection::StaticClass()
{
  static const TMetaClass M("TXProgressBarCollection", &TPersistent::StaticClass(), FactoryOf<TXProgressBarCollection>());
  return M;
}

void TXProgressBarCollection::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXProgressBarCollection*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXProgressBarCollection::Assign(const TXProgressBarCollection& ASource)
{
  FItems = ASource.FItems;
  FFileName = ASource.FFileName;
}

bool TXProgressBarCollection::LoadFromFile(const String& AFileName)
{
  // Checked before anything is cleared, so a missing file keeps the present library. True
  // afterwards means that the file was there, not that it parsed.
  if (!FileStreamExists(AFileName))
    return false;
  FItems.clear();
  FFileName = AFileName;
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    return true;
  for (Integer I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    FItems.push_back({S->GetStringValue("name"), S->GetStringValue("filename")});
  }
  return true;
}

Integer TXProgressBarCollection::IndexOfName(const String& AName) const
{
  for (size_t I = 0; I < FItems.size(); ++I)
    if (SameText(FItems[I].Name, AName))
      return Integer(I);
  return -1;
}

String TXProgressBarCollection::GetName(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].Name : String();
}

// Accepts the -1 of IndexOfName, so looking up an unknown name ends in an empty file name.
String TXProgressBarCollection::GetFileName(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].FileName : String();
}

// ---- the bar ----

const TMetaClass& TXProgressBar::StaticClass()
{
  static const TMetaClass M("TXProgressBar", &TXGuiLayer::StaticClass(), FactoryOf<TXProgressBar>());
  return M;
}

TXProgressBar::TXProgressBar(TComponent* AOwner) : TXGuiLayer(AOwner) { SetVisible(false); }

TXProgressBar::~TXProgressBar()
{
  // The kinds refer to the children: they go first.
  FKinds.clear();
}

void TXProgressBar::SetProject(TXProject* AValue)
{
  // Changed on a copy and set back whole, so the other collections stay as they were.
  TXGuiCollections C = Collections();
  C.SetProject(AValue);
  SetCollections(C);
}

void TXProgressBar::SizeToViewport()
{
  // Without a viewport size yet, the bar keeps the size it has.
  if (const Integer W = ViewportWidth(), H = ViewportHeight(); W > 0 && H > 0) {
    SetDrawnWidth(W);
    SetDrawnHeight(H);
    SetWidth(W);
    SetHeight(H);
  }
}

bool TXProgressBar::LoadFromFile(const String& AFileName)
{
  FPercent = -1;
  // LoadFromStruct takes the present flag as its default, so without this a layout lacking
  // "FullScreen" would inherit the last layout's.
  FFullScreen = false;
  SizeToViewport();
  return TXGuiLayer::LoadFromFile(AFileName);
}

void TXProgressBar::LoadFromStruct(TQVRParserStruct* ANode, bool AReset)
{
  if (AReset)
    FKinds.clear();
  TXGuiLayer::LoadFromStruct(ANode, AReset);
  // Set after the layer's load, because a FreeChildren during that load would clear it.
  FLoaded = true;
  FFullScreen = ANode->GetBoolValue("FullScreen", FFullScreen);
  const TQVRParserStruct* Progress = ANode->FindKey("progress");
  for (Integer I = 0; Progress && I < Progress->Count(); ++I) {
    const TQVRParserStruct* Item = Progress->Items(I);
    const String Name = Item->GetStringValue("name");
    // Looked up after the layer's load, when the children exist. An item with an unknown element
    // or class is skipped while the rest still load, and SaveToStruct will not write it back.
    TQVRBaseGui* Element = SameText(Name, "self") ? static_cast<TQVRBaseGui*>(this) : FindChild(Name);
    if (!Element)
      continue;
    std::unique_ptr<TXProgressBarTypeBase> Kind = CreateProgressBarType(Item->GetStringValue("class"), this, Element);
    if (!Kind)
      continue;
    Kind->LoadFromStruct(Item);
    // Puts the element at its starting place. A kind whose range includes 0 already acts here,
    // during the load.
    Kind->Update(0);
    FKinds.push_back(std::move(Kind));
  }
}

void TXProgressBar::SaveToStruct(TQVRParserStruct* ANode)
{
  TXGuiLayer::SaveToStruct(ANode);
  ANode->SetBoolValue("FullScreen", FFullScreen);
  TQVRParserStruct* Progress = ANode->ForceKey("progress");
  for (const auto& K : FKinds) {
    auto* Item = new TQVRParserStruct(Progress);
    Item->SetName("*");
    const auto* Control = dynamic_cast<const TQVRBaseGuiControl*>(K->Element());
    // The bar is written as "self", the name LoadFromStruct turns back into the bar.
    Item->SetValue("name", K->Element() == this ? String("self") : Control ? Control->Name() : String());
    Item->SetValue("class", K->KindName());
    K->SaveToStruct(Item);
  }
}

void TXProgressBar::FreeChildren()
{
  // Kinds first, as they point at the children. With FLoaded false, Begin, EndProgress and
  // SetStageProgress then do nothing until the next load.
  FKinds.clear();
  FLoaded = false;
  TXGuiLayer::FreeChildren();
}

void TXProgressBar::ClearStages()
{
  FStages.clear();
  for (const auto& K : FKinds)
    K->Reset();
}

Integer TXProgressBar::AddStage(Integer AWeight)
{
  // The count returned is one more than the new stage's index: the first call gives 1 for stage 0.
  FStages.push_back({AWeight, 0});
  return StageCount();
}

Integer TXProgressBar::StagePercent(Integer AStage) const
{
  return AStage >= 0 && AStage < StageCount() ? FStages[size_t(AStage)].Progress : 0;
}

// Each stage adds its share, rounded by itself. With weights 1 and 3, at 100 and 50, the shares
// are 25 and 37.5, the latter rounded to 38, so the total is 63.
bool TXProgressBar::SetStageProgress(Integer AStage, Integer AValue)
{
  if (!FLoaded || AStage < 0 || AStage >= StageCount())
    return false;
  FStages[size_t(AStage)].Progress = AValue;
  Double Weights = 0;
  for (const TStage& S : FStages)
    Weights += S.Weight;
  Integer Total = 0;
  // Why the guard: weights summing to 0 would divide by zero; such a bar stays at 0 %.
  if (Weights != 0)
    for (auto It = FStages.rbegin(); It != FStages.rend(); ++It)
      Total += Integer(std::nearbyint(Double(It->Progress) * It->Weight / Weights));
  // Rounded shares can add up to more than 100: six equal stages at 100 give 17 each, 102
  // together.
  Total = std::min(Total, 100);
  // The stage's own progress is already stored, but the kinds and OnChange hear of it only when
  // the total moves.
  if (Total == FPercent)
    return false;
  FPercent = Total;
  // Last to first, so where two kinds set the same field of one element, the one earlier in the
  // layout has the final word.
  for (auto It = FKinds.rbegin(); It != FKinds.rend(); ++It)
    (*It)->Update(Single(Total) / 100);
  if (OnChange)
    OnChange(AStage, Total);
  return true;
}

void TXProgressBar::Begin()
{
  if (!FLoaded)
    return;
  if (++FNesting == 1) {
    // The -1 makes even a total of 0 count as a change, so the kinds move back to the start before
    // the bar is shown. Nested begins leave the total alone.
    FPercent = -1;
    SetStageProgress(0, 0);
    SetVisible(true);
  }
}

void TXProgressBar::EndProgress()
{
  if (!FLoaded)
    return;
  // After two begins the first end leaves 1 and the bar stays; the second hides it. A surplus end
  // also lands in Hide, which sets the count back to 0, so the next Begin is again the outermost.
  if (--FNesting <= 0)
    Hide();
}

void TXProgressBar::Hide()
{
  SetVisible(false);
  FNesting = 0;
}

void TXProgressBar::Advance(const TQVRProgressTimes& ATimes)
{
  // Sized before the layer's step, so the step works with the present viewport when the window has
  // changed.
  if (Visible())
    SizeToViewport();
  TXGuiLayer::Advance(ATimes);
}
