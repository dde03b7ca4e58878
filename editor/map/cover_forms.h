// cover_forms.h - two reports of the open map. TFormCover, "Cover", loads the parts of the map's
// ground cover (the cover manager's file, its cover library, its mesh library and its material
// library) and prints how the cover is set up for one tile material, with error lines where the
// data is incomplete. TFormMapInfo, "MapInfo", prints the counters of loaded actors, materials,
// decals and objects and the cells of every tile material in use. A file that does not read is
// refused with its reader's message and loads nothing. Main thread only.
#pragma once

#include "forms/form.h"
#include <vector>

#include "rtl/types.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TXCoverManager;
class TXProject;

// The lines of the tile report for the tile material ATile of AProject's map.
std::vector<String> CoverTileReport(TXProject& AProject, const String& ATile);
// The lines of the map information.
std::vector<String> MapInfoReport(TXProject& AProject);

class TFormCover : public TForm
{
public:
  explicit TFormCover(QWidget* AParent = nullptr);

  // The project whose map's cover the window loads; set by the caller before showing.
  TXProject* Project = nullptr;
  // The map's cover manager; nullptr without a project.
  TXCoverManager* CoverManager() const;

  void ButtonOpenCoverManagerClick();
  void ButtonOpenCoverLibraryClick();
  void ButtonOpenMeshLibraryClick();
  void ButtonOpenMaterialLibraryClick();
  void ButtonEditMaterialLibraryClick();        // the material library window, modal
  void ButtonGetTileInfoClick();

  QPushButton* ButtonOpenCoverManager = nullptr;
  QPushButton* ButtonOpenCoverLibrary = nullptr;
  QPushButton* ButtonOpenMeshLibrary = nullptr;
  QPushButton* ButtonOpenMaterialLibrary = nullptr;
  QPushButton* ButtonEditMaterialLibrary = nullptr;
  QLineEdit* EditTile = nullptr;
  QPlainTextEdit* MemoTileInfo = nullptr;
  QPushButton* ButtonGetTileInfo = nullptr;
  QPushButton* ButtonGetFullInfo = nullptr;
};

TFormCover* GetFormCover();
void FreeFormCover();

class TFormMapInfo : public TForm
{
public:
  explicit TFormMapInfo(QWidget* AParent = nullptr);

  // Binds the project (nullptr: an empty memo) and fills the memo.
  void SetProject(TXProject* AProject);
  void FillInfo();

  QPlainTextEdit* Memo = nullptr;
  QPushButton* ButtonRefresh = nullptr;

private:
  TXProject* FProject = nullptr;   // not owned; lives as long as the program
};

// Made on first call, then bound to AProject.
TFormMapInfo* GetFormMapInfo(TXProject* AProject);
void FreeFormMapInfo();
