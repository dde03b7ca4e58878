// gui_layout.cpp - fuzz target: layout documents (the text or the binary property-tree form)
// applied to a GUI layer with a button library of one template. The program folder is a scratch
// folder whose data\inherit.lay inherits itself, so inputs naming it run the inheritance guards.
// A refused tree must leave the layer as it was; what a built layer writes builds the same layer,
// read without its inheritance (an inherited layout's keys win over the written ones on every
// read) and with each edit box's caret after its caption (a written caption moves the caret).
// fuzz-link: game_gui
#include <filesystem>

#include "fuzz_support.h"
#include "game/gui/gui_layer.h"
#include "game/gui/list_controls.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

const char* const GuiLayoutInherit = ".\\data\\inherit.lay";

void GuiLayoutSetUp()
{
  static const bool Done = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    std::filesystem::create_directories(FuzzScratchFolder() + "/data");
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    TQVRParserEx Inherit;
    TQVRParserStruct* Section = Inherit.AddSection();
    Section->SetValue("Inherited", GuiLayoutInherit);
    Section->SetValue("Caption", "inherited");
    TQVRParserStruct* Node = Section->ForceKey("setup")->ForceKey("*");
    Node->SetValue("name", "frominherit");
    Node->SetValue("class", "TXButton");
    FuzzWriteScratchFile("data/inherit.lay", Inherit.SaveToText());
    return true;
  }();
  (void)Done;
}

// A layer drawing from a library of one template, "push".
struct TGuiLayoutFuzzLayer
{
  TGuiLayoutFuzzLayer()
  {
    TXButtonItem* Push = Buttons.AddButton();
    Push->SetName("push");
    Push->Button()->SetWidth(40);
    Push->Button()->SetCaption("Push");
    Layer.SetButtonCollection(&Buttons);
  }
  std::string Saved()
  {
    TQVRParserEx Document;
    Layer.SaveToStruct(Document.AddSection());
    return Document.SaveToText();
  }

  TXButtonCollection Buttons;
  TXGuiLayer Layer{nullptr};
};

// Every "Inherited" key of the tree emptied (layers inherit no layout, elements take no template),
// and the caret of every edit box put after its caption, as reading the caption puts it.
void GuiLayoutAsRead(TQVRParserStruct* ANode)
{
  if (ANode->FindKey("Inherited"))
    ANode->SetValue("Inherited", String());
  if (TQVRParserStruct* Setup = ANode->FindKey("setup");
      Setup && SameText(ANode->GetStringValue("class"), "TXEditControl") && Setup->FindKey("Caption"))
    Setup->SetIntValue("SelStart", Integer(Setup->GetStringValue("Caption").size()) + 1);
  for (int I = 0; I < ANode->Count(); ++I)
    GuiLayoutAsRead(ANode->Items(I));
}

// The text of a layer as reading it back builds it.
std::string GuiLayoutReadBack(const std::string& AText, TQVRParserEx& ADocument)
{
  FuzzCheck(ADocument.LoadFromText(AText), "what a built layer writes parses");
  for (int I = 0; I < ADocument.Count(); ++I)
    GuiLayoutAsRead(ADocument.Section(I));
  return ADocument.SaveToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  GuiLayoutSetUp();
  TStringStream Stream(FuzzBytes(AData, ASize));
  TQVRParserEx Document;
  if (!Document.LoadFromStream(&Stream))
    return 0;
  TGuiLayoutFuzzLayer Target;
  Target.Layer.AddNewChild<TXButton>()->SetName("before");
  const std::string Before = Target.Saved();
  try {
    Target.Layer.LoadFromDocument(Document, "fuzz.lay");
  } catch (const EReadError&) {
    FuzzCheck(Target.Saved() == Before, "a refused layout changes nothing");
    return 0;
  }
  TQVRParserEx Again;
  const std::string Saved = GuiLayoutReadBack(Target.Saved(), Again);
  TGuiLayoutFuzzLayer Copy;
  try {
    Copy.Layer.LoadFromDocument(Again, "saved.lay");
  } catch (const EReadError&) {
    FuzzFail("what a built layer writes builds again");
  }
  FuzzCheck(Copy.Saved() == Saved, "what a built layer writes builds the same layer");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  GuiLayoutSetUp();
  TGuiLayoutFuzzLayer Source;
  TXGuiLayer& L = Source.Layer;
  L.SetWidth(400);
  L.SetDrawnWidth(800);
  const auto Named = [](TQVRBaseGuiControl* AControl, const char* AName) {
    AControl->SetName(AName);
    return AControl;
  };
  Named(L.AddNewChild<TXButton>(), "ok")->SetPositionX(10);
  auto* Edit = static_cast<TXEditControl*>(Named(L.AddNewChild<TXEditControl>(), "name"));
  Edit->SetMaxLength(12);
  Named(L.AddNewChild<TXGuiListBox>(), "list");
  Named(L.AddNewChild<TXGuiComboBox>(), "combo");
  auto* Pages = static_cast<TXGuiPageControl*>(Named(L.AddNewChild<TXGuiPageControl>(), "pages"));
  Named(Pages->AddNewChild<TXGuiHScroll>(), "bar");
  auto* Inner = static_cast<TXGuiLayer*>(Named(L.AddNewChild<TXGuiLayer>(), "inner"));
  Inner->SetInherited(GuiLayoutInherit);
  Named(Inner->AddNewChild<TQVRImageGuiControl>(), "picture");
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  L.SaveToStruct(Section);
  Section->ForceKey("setup")->ForceKey("*")->SetValue("name", "ok.deeper");
  TQVRParserStruct* Templated = Section->ForceKey("setup")->ForceKey("*");
  Templated->SetValue("class", "TXButton");
  Templated->ForceKey("setup")->SetValue("inherited", "push");
  const std::string Text = Document.SaveToText();
  TMemoryStream Binary;
  Document.SaveBinaryToStream(&Binary);
  return {{"layout.lay", Text},
          {"layout-binary.lay", std::string(reinterpret_cast<const char*>(Binary.Memory()), size_t(Binary.Size()))},
          {"inherits-itself.lay", FuzzReadFile(FuzzScratchFolder() + "/data/inherit.lay")}};
}
