/*
 * Passes a pop-up request to the installed presenter and takes the chosen item's index back to
 * that item's handler. One presenter serves the whole process.
 */
#include "platform/popup_menu.h"

#include <utility>

#include "rtl/class_registry.h"

namespace {

TPopupMenuPresenter& PopupMenuPresenter()
{
  // Built on first use and empty until a back end sets it; Popup tests for that before calling.
  static TPopupMenuPresenter Presenter;
  return Presenter;
}

}  // namespace

const TMetaClass& TPopupMenu::StaticClass()
{
  static const TMetaClass M("TPopupMenu", &TComponent::StaticClass(), FactoryOf<TPopupMenu>());
  return M;
}

void TPopupMenu::Popup(Integer AX, Integer AY)
{
  FPopupX = AX;
  FPopupY = AY;
  if (OnPopup)
    OnPopup(this);
  if (const TPopupMenuPresenter& Presenter = PopupMenuPresenter())
    Presenter(*this, AX, AY);
}

void TPopupMenu::Click(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= Integer(Items.size()))
    return;
  const TMenuItem& Item = Items[size_t(AIndex)];
  if (Item.Enabled && Item.OnClick)
    Item.OnClick(this);
}

TPopupMenuPresenter SetPopupMenuPresenter(TPopupMenuPresenter APresenter)
{
  return std::exchange(PopupMenuPresenter(), std::move(APresenter));
}
