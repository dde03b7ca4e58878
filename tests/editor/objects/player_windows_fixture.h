// player_windows_fixture.h - the ground of the player window tests: the editor's main window over a
// copy of the sample project with a 64 x 64 map made in the test, the players Red (five knights:
// Knight1 to Knight5, the groups Vanguard of the first three and Rearguard of the fourth, the army
// Host of both) and Blue (Knight6 to Knight8), both of the Kingdom race; the boxes answered by the
// scripted dialogs and a modal window answered once its loop turns.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

#include "editor/objects/game_object_forms.h"
#include "editor/objects/groups_form.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/player_windows.h"
#include "editor/objects/players_forms.h"
#include "editor/objects/race_forms.h"
#include "editor/shell/aix_editor.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

// Runs AAct on the modal window of class T once its loop turns.
template <class T>
void WhenModal(std::function<void(T&)> AAct)
{
  QTimer::singleShot(0, [AAct] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Found = dynamic_cast<T*>(W); Found && Found->Modal()) {
        AAct(*Found);
        return;
      }
  });
}

class TPlayerWindowsTest : public TEditorWindowsTest
{
protected:
  TPlayerWindowsTest()
      : TEditorWindowsTest(
            [] {
              RegisterObjectWindows();
              RegisterPlayerWindows();
            },
            [] {
              FreeFormGroups();
              FreeFormPlayers();
              FreeFormArmy();
              FreeFormRaceList();
              FreeFormObjectCollection();
              FreefrmGameObjectEditor();
              FreefrmObjectManager();
              FreeAIXEditor();
              FreeAIXVarsEditor();
              FreeToolWindows();
            })
  {
    Form->NotifyMapReplaced();
    Form->Project()->NewMap(64, 64, 0);
    Red = AddPlayer("Red");
    Blue = AddPlayer("Blue");
    for (Integer I = 0; I < 8; ++I) {
      TXGameObject* Knight = (I < 5 ? Red : Blue)->CreateGameObject("Kingdom", "Knight", {Single(I) * 2 - 8, 0, 4});
      EXPECT_NE(Knight, nullptr);
      if (Knight)
        Knight->SetCustomName("Knight" + IntToStr(I + 1));
    }
    Vanguard = Red->AddGroup();
    Vanguard->Name = "Vanguard";
    for (Integer I = 0; I < 3; ++I)
      Vanguard->AddGameObject(Red->GetGameObject(I));
    Rearguard = Red->AddGroup();
    Rearguard->Name = "Rearguard";
    Rearguard->AddGameObject(Red->GetGameObject(3));
    Host = Red->Armies()->AddArmy();
    Host->Name = "Host";
  }

  TXPlayers& Players() const { return *Form->Project()->Players(); }
  TXRaces& Races() const { return *Form->Project()->Races(); }
  TXPlayer* AddPlayer(const char* AName) const
  {
    TXPlayer* P = Players().AddPlayer();
    P->Name = AName;
    P->SetPlayerRace(Races().RaceByName("Kingdom"));
    return P;
  }
  TXGameObject* Knight(Integer ANumber) const { return Players().FindGameObjectByCustomName(ANumber <= 5 ? "Red" : "Blue", "Knight" + IntToStr(ANumber)); }
  // The lines of a list box, joined by "|".
  static String Lines(const QListWidget* AList)
  {
    String Text;
    for (int I = 0; I < AList->count(); ++I)
      Text += (I ? "|" : "") + QStringToAnsi(AList->item(I)->text());
    return Text;
  }
  // Selects exactly the rows of a multi-select list, the last one current.
  static void SelectRows(QListWidget* AList, std::initializer_list<int> ARows)
  {
    AList->clearSelection();
    for (int Row : ARows)
      AList->setCurrentRow(Row, QItemSelectionModel::Select);
  }
  // The starting texts of the input boxes asked so far.
  std::vector<String> Proposals() const
  {
    std::vector<String> Texts;
    for (const TScriptedDialogService::TCall& C : Dialogs->CallsOf(TScriptedDialogService::dckInput))
      Texts.push_back(WideToUtf8(C.Value));
    return Texts;
  }

  TXPlayer* Red = nullptr;
  TXPlayer* Blue = nullptr;
  TXGroup* Vanguard = nullptr;
  TXGroup* Rearguard = nullptr;
  TXArmy* Host = nullptr;
};
