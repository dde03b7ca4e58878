#include "game/environment/environment.h"

TXEnvironment::TXEnvironment() : FDateTimeManager(std::make_unique<TXDateTimeManager>())
{
  FDateTimeManager->SetAsGlobal();
}

TXEnvironment::~TXEnvironment() = default;
