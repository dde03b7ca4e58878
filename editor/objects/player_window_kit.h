// player_window_kit.h - what the groups, players, race and game object windows share: the project
// of the main window, a repaint of its view, the state list of a combo box, the vector dialog on a
// vector, the windows they open on a placed object (the property editor under the editing lock, the
// material library on the object's actor materials, the actor editor through the window table), and
// the check that an object type or a race is not in use before it is freed. Main thread only.
#pragma once

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class QComboBox;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXObjectItem;
class TXProject;
class TXRace;
class TXStateMachine;

// The main window's project; nil without a main window.
TXProject* KitProject();
// The N-th placed game object of the project, counted through the players in order; nil past the last.
TXGameObject* PlacedGameObject(TXProject* AProject, Integer AIndex);
// The group "PLAYER/GROUP" (player and group by name, case ignored); nil when either is missing.
TXGroup* FindPlayerGroup(TXProject* AProject, const String& APlayerSlashGroup);
// The main window's view is drawn again.
void KitRepaint();
// A blank line (" "), then every state name of AMachine in order; the current state's line
// (index + 1) selected when there is one. The combo's signals are blocked meanwhile.
void FillStateCombo(QComboBox* ACombo, const TXStateMachine* AMachine);
// The vector dialog on AValue; true with the edited vector on OK.
bool EditVectorValue(TVector3f& AValue);
// Game objects destroyed by a window's command are freed at once between frames, so the other
// windows let go of them now.
void FreeDestroyedObjectsNow();

// The property editor on the object's own set, modally, with the type-level fields locked (and the
// resource's animations library when asked); then the object is placed again from its set where it
// stands. Nothing for an object without a set.
void EditObjectProperties(TXGameObject& AObject, bool AAnimationsLibrary);
// The material library window on the material library of the object's actor (from the LOD actor
// library item named by the actor), modally, the object's current material selected; unbound after.
// Nothing when the object's actor has no such library.
void EditObjectMaterials(TXGameObject& AObject);
// The actor editor of the window table ("TFormEditActor") with the type's LODActorFileName as its
// file and bound to the type's own LODActor (loaded when needed), shown modally and unbound after.
// Without such a row the status bar says "Not available yet: TFormEditActor" and nothing else
// happens. False when it was not shown.
bool OpenTypeActorEditor(TXObjectItem& AType);
// The same for the object's own shared actor, bound through the row with "actor:" + its library
// name (it need not be its type's). False without an actor or when the editor was not shown.
bool OpenObjectActorEditor(TXGameObject& AObject);
// The same for a binding text of the row ("type:RACE/BASENAME", "actor:NAME"), unbound with "none".
bool OpenActorEditorBound(const String& AWhat);

// The map's game objects of the type (placed ones and their children), counted; 0 without a map.
Integer GameObjectsOfType(const TXObjectItem& AType);
// Why the race cannot go now: a player plays it or a game object is of one of its types; empty when
// it can.
String RaceInUse(const TXRace& ARace);
