// component_stream.cpp - fuzz target: component streams ("TPF0", a root component, its
// properties, collections, binary and named properties, child components and references between
// them) read with the class found in the registry: a material library, or a part made here that
// has a property of every kind. What reads writes a stream that reads and writes the same again.
// fuzz-link: qvr_scene
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/class_registry.h"
#include "rtl/collection.h"
#include "rtl/filer.h"
#include "rtl/sets.h"

namespace {

enum TFuzzShape { fsRound, fsSquare, fsStar };
enum TFuzzMark { fmLeft, fmRight, fmUp };
using TFuzzMarks = TSet<TFuzzMark, fmUp>;

class TFuzzSlot : public TCollectionItem
{
public:
  using TCollectionItem::TCollectionItem;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TFuzzSlot", &TCollectionItem::StaticClass(), FactoryOf<TFuzzSlot>(),
                              {StringProperty<TFuzzSlot>("Label", &TFuzzSlot::Label, &TFuzzSlot::SetLabel),
                               IntegerProperty<TFuzzSlot>("Size", &TFuzzSlot::Size, &TFuzzSlot::SetSize, 1)});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  const String& Label() const { return FLabel; }
  void SetLabel(const String& A) { FLabel = A; }
  Integer Size() const { return FSize; }
  void SetSize(Integer A) { FSize = A; }

private:
  String FLabel;
  Integer FSize = 1;
};

class TFuzzPart : public TComponent
{
public:
  explicit TFuzzPart(TComponent* AOwner) : TComponent(AOwner), FSlots(this, &TFuzzSlot::StaticClass()) {}
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TFuzzPart", &TComponent::StaticClass(), FactoryOf<TFuzzPart>(), [] {
      using C = TFuzzPart;
      return std::vector<TPropInfo>{
        IntegerProperty<C>("Count", &C::Count, &C::SetCount, 0),
        IntegerProperty<C>("Big", &C::Big, &C::SetBig),
        BooleanProperty<C>("Visible", &C::Visible, &C::SetVisible, true),
        EnumProperty<C>("Shape", {"fsRound", "fsSquare", "fsStar"}, &C::Shape, &C::SetShape, fsRound),
        SetProperty<C>("Marks", {"fmLeft", "fmRight", "fmUp"}, &C::Marks, &C::SetMarks, 0),
        FloatProperty<C>("Weight", &C::Weight, &C::SetWeight),
        FloatProperty<C>("Scale", &C::Scale, &C::SetScale, 1.0L),
        StringProperty<C>("Caption", &C::Caption, &C::SetCaption),
        WideStringProperty<C>("Hint", &C::Hint, &C::SetHint),
        ObjectProperty<C>("Slots", &C::Slots, nullptr),
        ObjectProperty<C>("Partner", &C::Partner, &C::SetPartner),
      };
    }());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const { return FCount; }
  void SetCount(Integer A) { FCount = A; }
  Int64 Big() const { return FBig; }
  void SetBig(Int64 A) { FBig = A; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool A) { FVisible = A; }
  TFuzzShape Shape() const { return FShape; }
  void SetShape(TFuzzShape A) { FShape = A; }
  TFuzzMarks Marks() const { return FMarks; }
  void SetMarks(TFuzzMarks A) { FMarks = A; }
  Double Weight() const { return FWeight; }
  void SetWeight(Double A) { FWeight = A; }
  Single Scale() const { return FScale; }
  void SetScale(Single A) { FScale = A; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& A) { FCaption = A; }
  const WideString& Hint() const { return FHint; }
  void SetHint(const WideString& A) { FHint = A; }
  TOwnedCollection* Slots() const { return const_cast<TOwnedCollection*>(&FSlots); }
  TFuzzPart* Partner() const { return FPartner; }
  void SetPartner(TFuzzPart* A)
  {
    FPartner = A;
    if (A)
      A->FreeNotification(this);
  }

  String Blob;   // the binary property "BlobData"
  String Note;   // the named property "Note"

  void DefineProperties(TFiler& AFiler) override
  {
    TComponent::DefineProperties(AFiler);
    AFiler.DefineBinaryProperty(
      "BlobData", [this](TStream& S) { Blob = S.ReadRawString(S.Size()); }, [this](TStream& S) { S.WriteRawString(Blob); },
      !Blob.empty());
    AFiler.DefineProperty(
      "Note", [this](TReader& R) { Note = R.ReadString(); }, [this](TWriter& W) { W.WriteString(Note); }, !Note.empty());
  }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FPartner)
      FPartner = nullptr;
  }

private:
  Integer FCount = 0;
  Int64 FBig = 0;
  bool FVisible = true;
  TFuzzShape FShape = fsRound;
  TFuzzMarks FMarks;
  Double FWeight = 0;
  Single FScale = 1;
  String FCaption;
  WideString FHint;
  TOwnedCollection FSlots;
  TFuzzPart* FPartner = nullptr;   // not owned
};

const bool ComponentStreamRegistered =
  (RegisterClasses({&TFuzzPart::StaticClass(), &TFuzzSlot::StaticClass(), &TQVRMaterialLibrary::StaticClass()}), true);

String ComponentStreamSaved(TComponent* ARoot)
{
  TStringStream Stream;
  TWriter::WriteComponentToStream(&Stream, ARoot);
  return Stream.DataString();
}

std::unique_ptr<TComponent> ComponentStreamRead(const String& AData)
{
  TStringStream Stream(AData);
  return std::unique_ptr<TComponent>(TReader::ReadComponentFromStream(&Stream, nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)ComponentStreamRegistered;
  std::unique_ptr<TComponent> Root;
  try {
    Root = ComponentStreamRead(FuzzBytes(AData, ASize));
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(Root != nullptr, "a stream that reads gives a root component");
  const String Saved = ComponentStreamSaved(Root.get());
  std::unique_ptr<TComponent> Again;
  try {
    Again = ComponentStreamRead(Saved);
  } catch (const Exception& E) {
    FuzzFail("a written component stream reads again: " + E.Message());
  }
  FuzzCheck(ComponentStreamSaved(Again.get()) == Saved, "a written component stream writes the same again");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TFuzzPart Root(nullptr);
  Root.SetName("Root");
  Root.SetCount(-300);
  Root.SetBig(Int64(1) << 40);
  Root.SetVisible(false);
  Root.SetShape(fsStar);
  Root.SetMarks({fmLeft, fmUp});
  Root.SetWeight(0.1);
  Root.SetScale(2.5f);
  Root.SetCaption("caption");
  Root.SetHint(u"\u041F\u0440\u0438");
  Root.Blob = String("\0\1\2", 3);
  Root.Note = "remember";
  static_cast<TFuzzSlot*>(Root.Slots()->Add())->SetLabel("first");
  static_cast<TFuzzSlot*>(Root.Slots()->Add())->SetSize(7);
  auto* Child = new TFuzzPart(&Root);
  Child->SetName("Child");
  Child->SetPartner(&Root);
  auto* Other = new TFuzzPart(&Root);
  Other->SetName("Other");
  Other->SetPartner(Child);

  TQVRMaterialLibrary Library(nullptr);
  Library.SetName("Library");
  Library.SetTexturePaths("textures");
  TQVRLibMaterial* Rock = Library.CreateTextureMaterial("Rock", ".\\rock.bmp", false);
  Rock->SetTag(3);
  Rock->TextureScale()->SetVector(2, 2, 1);
  Rock->Material()->FrontProperties()->Diffuse()->SetRGBA(0.5f, 0.5f, 0.5f, 1);
  Library.Materials()->Add()->SetName("Sand");
  return {{"part.bin", ComponentStreamSaved(&Root)}, {"library.bin", ComponentStreamSaved(&Library)}};
}
