// player_windows.h - the groups, players, armies, race list, object collection, game object,
// children and object manager windows in the editor's window table, and the main window's "Select
// Group", "View In Children Editor" and "View In GameObject Editor" commands. Main thread only.
#pragma once

class TMainForm;

// Adds the rows and the commands; the program calls it before it makes the main window.
void RegisterPlayerWindows();
// "Select Group": the groups window on the group of the first picked game object that has one;
// without one the groups window as its menu command opens it.
void EditSelectGroup(TMainForm& AMain);
// "View In Children Editor": a children editor of its own on the picked object, modally, then freed.
void EditViewInChildrenEditor(TMainForm& AMain);
// "View In GameObject Editor": the game object editor on the picked object when its state machine
// is enabled.
void EditViewInGameObjectEditor(TMainForm& AMain);
