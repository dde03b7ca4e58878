#include "game/gui/gui_root.h"

#include "game/objects/state_machine.h"

TXBaseControl::TXBaseControl() : FStateMachine(std::make_unique<TXStateMachine>())
{
}

TXBaseControl::~TXBaseControl() = default;
