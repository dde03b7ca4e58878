#include "game/lan/record_manager.h"

TXRecordManager::TXRecordManager(TXProject* AProject, const TXLanSettings& ASettings)
  : TXLanManager(AProject, ASettings)
{
}

TXRecordManager::~TXRecordManager()
{
  EndSession();
}

void TXRecordManager::Clean()
{
  ClearRecords();
  FMode = rmNone;
}

bool TXRecordManager::IsLocalAuthority() const
{
  switch (FMode) {
  case rmNone:
  case rmRecording:
    return true;
  case rmPlayback:
    return false;
  case rmLanSession:
    return State() == lsHosting || State() == lsLocked;
  }
  return true;
}
