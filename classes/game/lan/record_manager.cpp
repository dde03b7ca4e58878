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
