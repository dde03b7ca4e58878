#include "game/environment/environment.h"

TXEnvironment::TXEnvironment() : FDateTimeManager(std::make_unique<TXDateTimeManager>())
{
}

TXEnvironment::~TXEnvironment() = default;
