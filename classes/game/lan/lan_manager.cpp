// lan_manager.cpp - the LAN session manager.
#include "game/lan/lan_manager.h"

TXLanManager::TXLanManager(TXProject* AProject, const TXLanSettings& ASettings) : TXLan(AProject, ASettings) {}

TXLanManager::~TXLanManager() { EndSession(); }
