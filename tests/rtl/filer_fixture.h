// filer_fixture.h - a component with a published property of every kind, its collection items and
// a sub-object, with a binary and a named property beside them: what component streams carry. Used
// by the filer tests and the component stream fuzz target.
#pragma once

#include "rtl/class_registry.h"
#include "rtl/collection.h"
#include "rtl/component.h"
#include "rtl/filer.h"
#include "rtl/sets.h"

namespace {

enum TShade { shLight, shDark, shNone };
enum TFlag { flA, flB, flC };
using TFlags = TSet<TFlag, flC>;

// Element of the Items collection. It has one property without a stated default and one with a
// default other than zero, so both cases occur inside a collection too.
class TStreamItem : public TCollectionItem
{
public:
  using TCollectionItem::TCollectionItem;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TStreamItem", &TCollectionItem::StaticClass(), FactoryOf<TStreamItem>(),
                              {StringProperty<TStreamItem>("Caption", &TStreamItem::Caption, &TStreamItem::SetCaption),
                               IntegerProperty<TStreamItem>("Width", &TStreamItem::Width, &TStreamItem::SetWidth, 50)});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& A) { FCaption = A; }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer A) { FWidth = A; }

private:
  String FCaption;
  // Must equal the default given to the Width property. A value equal to its default is not
  // written, so an item read back keeps what its constructor set here.
  Integer FWidth = 50;
};

// A sub-object held by value inside TStreamed. It is not registered, because the stream never
// creates it: its properties travel under dotted names such as Font.Size and are set on the
// instance already there.
class TFont : public TPersistent
{
public:
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TFont", &TPersistent::StaticClass(), FactoryOf<TFont>(),
                              {StringProperty<TFont>("Name", &TFont::Name, &TFont::SetName, String("Arial")),
                               IntegerProperty<TFont>("Size", &TFont::Size, &TFont::SetSize, 8)});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  const String& Name() const { return FName; }
  void SetName(const String& A) { FName = A; }
  Integer Size() const { return FSize; }
  void SetSize(Integer A) { FSize = A; }

private:
  // These initial values repeat the defaults of the two properties above and have to change
  // together with them.
  String FName = "Arial";
  Integer FSize = 8;
};

// The component that the streams carry. Published properties come from its metaclass, Blob and
// Note from DefineProperties, and children from ordinary ownership; LoadedCalls and
// LoadingWhileRead record how loading went and are not streamed.
class TStreamed : public TComponent
{
public:
  // The collection gets this component as its owner and the class its new items are made from.
  explicit TStreamed(TComponent* AOwner) : TComponent(AOwner), FItems(this, &TStreamItem::StaticClass()) {}
  static const TMetaClass& StaticClass()
  {
    // The lambda is called on the spot, once, while M is being initialised, so that the list can
    // be built step by step.
    static const TMetaClass M("TStreamed", &TComponent::StaticClass(), FactoryOf<TStreamed>(), [] {
      using C = TStreamed;
      std::vector<TPropInfo> P;
      P.push_back(IntegerProperty<C>("Count", &C::Count, &C::SetCount, 0));
      // No default is given here, yet a zero is still left out of the stream: a fresh component
      // writes nothing but Items.
      P.push_back(IntegerProperty<C>("Big", &C::Big, &C::SetBig));
      P.push_back(BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, true));
      // The names stand in the order of the enum values, since the stream holds the name and not
      // the number. A new shade needs its name at the same place.
      P.push_back(EnumProperty<C>("Shade", {"shLight", "shDark", "shNone"}, &C::Shade, &C::SetShade, shLight));
      // The default 0 is the empty set, written as a bit mask.
      P.push_back(SetProperty<C>("Flags", {"flA", "flB", "flC"}, &C::Flags, &C::SetFlags, 0));
      P.push_back(FloatProperty<C>("Ratio", &C::Ratio, &C::SetRatio));
      P.push_back(FloatProperty<C>("Scale", &C::Scale, &C::SetScale, 1.0L));
      P.push_back(StringProperty<C>("Caption", &C::Caption, &C::SetCaption));
      P.push_back(WideStringProperty<C>("Hint", &C::Hint, &C::SetHint));
      // No setter: the reader fills the object that the getter returns, so the pointer itself is
      // never replaced.
      P.push_back(ObjectProperty<C>("Items", &C::Items, nullptr));
      P.push_back(ObjectProperty<C>("Font", &C::Font, nullptr));
      // Unlike the two above, this refers to another component, so it has a setter and is restored
      // by finding the component of that name.
      P.push_back(ObjectProperty<C>("Buddy", &C::Buddy, &C::SetBuddy));
      return P;
    }());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const { return FCount; }
  void SetCount(Integer A) { FCount = A; }
  Int64 Big() const { return FBig; }
  void SetBig(Int64 A) { FBig = A; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool A) { FEnabled = A; }
  TShade Shade() const { return FShade; }
  void SetShade(TShade A) { FShade = A; }
  TFlags Flags() const { return FFlags; }
  void SetFlags(TFlags A) { FFlags = A; }
  Double Ratio() const { return FRatio; }
  void SetRatio(Double A) { FRatio = A; }
  Single Scale() const { return FScale; }
  void SetScale(Single A) { FScale = A; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& A) { FCaption = A; }
  const WideString& Hint() const { return FHint; }
  void SetHint(const WideString& A) { FHint = A; }
  // The property getter is const but has to hand out an object that the reader can change, hence
  // the cast; the same goes for Font.
  TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&FItems); }
  TFont* Font() const { return const_cast<TFont*>(&FFont); }
  TStreamed* Buddy() const { return FBuddy; }
  void SetBuddy(TStreamed* A) { FBuddy = A; }

  String Blob;        // streamed as the binary property "BlobData"
  String Note;        // streamed as the named property "Note"
  int LoadedCalls = 0;
  bool LoadingWhileRead = false;

  // Serves both directions: the filer calls the first lambda when reading and the second when
  // writing. The last argument tells whether there is anything to write, so an empty Blob or Note
  // leaves no trace in the stream.
  void DefineProperties(TFiler& AFiler) override
  {
    TComponent::DefineProperties(AFiler);
    // S.Size() is taken as the length of the blob, so the stream passed in must hold the blob
    // alone.
    AFiler.DefineBinaryProperty(
      "BlobData", [this](TStream& S) { Blob = S.ReadRawString(S.Size()); },
      [this](TStream& S) { S.WriteRawString(Blob); }, !Blob.empty());
    AFiler.DefineProperty(
      "Note", [this](TReader& R) { Note = R.ReadString(); }, [this](TWriter& W) { W.WriteString(Note); }, !Note.empty());
  }
  void Loaded() override
  {
    // Taken before the base call, because TComponent::Loaded clears csLoading.
    LoadingWhileRead = ComponentState().Contains(csLoading);
    TComponent::Loaded();
    ++LoadedCalls;
  }

private:
  Integer FCount = 0;
  Int64 FBig = 0;
  bool FEnabled = true;
  TShade FShade = shLight;
  TFlags FFlags;
  Double FRatio = 0;
  Single FScale = 1;
  String FCaption;
  WideString FHint;
  TOwnedCollection FItems;
  TFont FFont;
  // A reference only; TStreamed never frees its buddy.
  TStreamed* FBuddy = nullptr;
};

// Registers the classes that the reader has to create by name. The tests keep it as a static
// local, one in each test that needs it, so the same classes may be registered more than once in a
// run.
struct TRegisterStreamed
{
  TRegisterStreamed() { RegisterClasses({&TStreamed::StaticClass(), &TStreamItem::StaticClass()}); }
};

}  // namespace
