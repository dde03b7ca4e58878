// popup_menu.h - the class library's pop-up menu seen without a toolkit: a component with a list of
// items that a window shows at a screen point (its context menu). The toolkit back end that can show
// menus sets the presenter; without one a pop-up only fires OnPopup. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "rtl/component.h"
#include "rtl/string_list.h"

struct TMenuItem
{
  String Caption;                              // "-" draws a separator
  bool Enabled = true;
  bool Checked = false;
  TNotifyEvent OnClick;                        // sent with the menu as sender
};

class TPopupMenu : public TComponent
{
public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  std::vector<TMenuItem> Items;
  // Fired first by every Popup, so that the owner can fill or adjust the items.
  TNotifyEvent OnPopup;
  // Remembers the point, fires OnPopup and shows the items at (AX, AY), screen pixels.
  void Popup(Integer AX, Integer AY);
  // Where the last Popup showed the menu.
  Integer PopupX() const { return FPopupX; }
  Integer PopupY() const { return FPopupY; }
  // Runs the item's OnClick (the presenter calls it for the chosen item); nothing for a disabled or
  // missing item.
  void Click(Integer AIndex);

private:
  Integer FPopupX = 0, FPopupY = 0;
};

// Shows a menu's items at a screen point and calls TPopupMenu::Click for the one chosen.
using TPopupMenuPresenter = std::function<void(TPopupMenu& AMenu, Integer AX, Integer AY)>;
// Returns the one set before.
TPopupMenuPresenter SetPopupMenuPresenter(TPopupMenuPresenter APresenter);
