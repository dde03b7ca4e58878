// lan_manager.h - the LAN session manager on the LAN node: it will bring every node of a session
// through waiting, loading and running. For now it adds nothing to TXLan but the rule that the most
// derived destructor ends the session; the record manager derives from it.
#pragma once

#include "game/lan/lan.h"

class TXLanManager : public TXLan
{
public:
  explicit TXLanManager(TXProject* AProject, const TXLanSettings& ASettings = TXLanSettings());
  // Ends the session while this class's overrides still run. A subclass does the same in its own.
  ~TXLanManager() override;
};
