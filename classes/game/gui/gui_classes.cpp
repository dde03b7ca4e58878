// gui_classes.cpp - the registry of the GUI classes layouts create by name: the classes of this
// library in their registration order first, then those registered by others.
#include <algorithm>

#include "game/gui/background.h"
#include "game/gui/buttons.h"
#include "game/gui/gui_base.h"
#include "game/gui/gui_root.h"
#include "game/gui/gui_layer.h"
#include "game/gui/hud.h"
#include "game/gui/list_controls.h"
#include "rtl/strings.h"

namespace {

std::vector<TClass>& GuiClassList()
{
  // In the order of the class units.
  static std::vector<TClass> List = {
      &TQVRDummyGuiControl::StaticClass(), &TQVRBaseGuiControl::StaticClass(), &TQVRBaseGuiTextControl::StaticClass(),
      &TQVRImageGuiControl::StaticClass(), &TXButton::StaticClass(),           &TXEditControl::StaticClass(),
      &TXGuiHScroll::StaticClass(),        &TXGuiVScroll::StaticClass(),        &TXGuiLayer::StaticClass(),
      &TXGroupHUDCollection::StaticClass(), &TXGuiListBox::StaticClass(),      &TXGuiComboBox::StaticClass(),
      &TXGuiPageControl::StaticClass(),
      &TXGuiBackground::StaticClass(),     &TXGUICameraControl::StaticClass(),
  };
  return List;
}

}  // namespace

void RegisterGuiClass(TClass AClass)
{
  auto& List = GuiClassList();
  if (AClass && std::find(List.begin(), List.end(), AClass) == List.end())
    List.push_back(AClass);
}

TClass FindGuiClass(const String& AName)
{
  for (TClass C : GuiClassList())
    if (SameText(C->ClassName(), AName))
      return C;
  return nullptr;
}

std::span<const TClass> GuiClasses() { return GuiClassList(); }
