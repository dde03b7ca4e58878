// script_sound.cpp - the Sound unit's host functions: the map's ambient sound threads and their
// sounds, the sound emitters of scene objects, and the sound manager with its volume groups and the
// loading of samples. Threads, their sounds and emitters reach scripts by handle, each released when
// its object is freed; the camera has one fixed handle that always names the project's camera.
// Setters take the value first and the handle last.
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_manager.h"
#include "game/objects/behaviours.h"
#include "game/objects/game_object.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_stage.h"
#include "game/scripting/script_storage.h"
#include "platform/files.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/sound/sound_manager.h"

namespace {

// Translates between the integers scripts hold and live sound objects, then forwards values to
// those objects. A handle is resolved on every call, and the project, map and libraries are looked
// up afresh each time, so nothing here keeps a pointer to them between calls. When a lookup fails,
// getters answer 0 or False and setters do nothing. Naming a sound or giving an emitter its
// library also pulls in the defaults of the sample found. The functions are gathered in one table,
// which the registration at the end binds to the script host.
const TXHandleClass XHandleClassSoundEmitter{"TQVRBSoundEmitter", &XHandleClassBehaviour};
const TXHandleClass XHandleClassCamera{"TXCamera"};

// ---- handles

TXAmbientThreadItem* XThread(Integer AHandle)
{
  return static_cast<TXAmbientThreadItem*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassAmbientThread));
}

TXSoundItem* XThreadSound(Integer AHandle)
{
  return static_cast<TXSoundItem*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassAmbientSound));
}

TQVRBSoundEmitter* XEmitter(Integer AHandle)
{
  void* B = XHandles().Resolve(Cardinal(AHandle), &XHandleClassSoundEmitter);
  // The registry stores a bare void pointer made from a TQVRBaseBehaviour pointer, so it must come
  // back as that same type before the downcast. A direct cast to the emitter would give a wrong
  // address if the base did not sit at its start.
  return B ? static_cast<TQVRBSoundEmitter*>(static_cast<TQVRBaseBehaviour*>(B)) : nullptr;
}

TQVRBaseSoundSource* XSource(Integer AHandle)
{
  TQVRBSoundEmitter* E = XEmitter(AHandle);
  return E ? E->Source() : nullptr;
}

Integer XEmitterHandle(TQVRBSoundEmitter* AEmitter)
{
  if (!AEmitter)
    return 0;
  // A function-local static runs its initializer once, so the release callback is installed a
  // single time, before the first emitter handle is registered below. Without it a freed emitter
  // would leave its handle registered.
  static const bool Hooked =
      (TQVRBSoundEmitter::SetScriptHandleRelease([](Cardinal AHandle) { XHandles().Release(AHandle); }), true);
  (void)Hooked;
  // The handle is made on first request and kept in the emitter, so later calls for the same
  // emitter return the same number.
  if (!AEmitter->ScriptHandle())
    AEmitter->SetScriptHandle(XHandles().Register(static_cast<TQVRBaseBehaviour*>(AEmitter), &XHandleClassSoundEmitter));
  return Integer(AEmitter->ScriptHandle());
}

// The camera's handle names whatever camera the project has: made once, never released, so it
// never designates a freed camera.
Cardinal XCameraHandle()
{
  // Only the address of this byte matters: it gives the registry a unique non-null pointer to hold
  // in place of a camera.
  static char Token;
  static const Cardinal Handle = XHandles().Register(&Token, &XHandleClassCamera);
  return Handle;
}

// A scene object a handle names: a game object, or the camera.
TQVRBaseSceneObject* XOwner(Integer AHandle)
{
  if (TXGameObject* O = GetDMScript()->CastGameObject(AHandle))
    return O;
  // Zero is refused before the comparison. A matching handle still gives nil when there is no
  // project or no camera.
  return AHandle && Cardinal(AHandle) == XCameraHandle() ? XCamera() : nullptr;
}

// ---- value first, handle last

template <auto ACast, auto ASetter>
struct TXValueFirstSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  // The script's parameter type is converted to the setter's own value type here. A handle that
  // ACast cannot resolve leaves everything unchanged.
  static void Call(typename TXScriptKind<TValue>::Param AValue, Integer AHandle)
  {
    if (auto* O = XDecodeHandle<ACast>(AHandle))
      XStore<ASetter>(O, static_cast<TValue>(AValue));
  }
};
template <auto ACast, auto ASetter> inline constexpr auto XSndSet = &TXValueFirstSet<ACast, ASetter>::Call;

// ---- ambient threads

void XSetThreadPlaying(TXAmbientThreadItem* AThread, bool AValue) { AThread->SetPlaying(AValue); }
// The conversion keeps the low eight bits, so 300 arrives as 44; scripts should pass 0 to 255.
void XSetThreadRange(TXAmbientThreadItem* AThread, Integer AValue) { AThread->SetRangeVolume(Byte(AValue)); }

Integer ScrSndGetOrCreateAmbientThread(const String& AName)
{
  TXAmbientThreadCollection* C = XAmbientThreads();
  if (!C)
    return 0;
  TXAmbientThreadItem* T = C->FindThreadByName(AName);
  // An existing thread of that name wins, so asking twice for one name does not add a second
  // thread.
  return Integer((T ? T : C->AddThread(AName))->Handle());
}

Integer ScrGetSndAmbientThreadHandleByName(const String& AName)
{
  TXAmbientThreadCollection* C = XAmbientThreads();
  TXAmbientThreadItem* T = C ? C->FindThreadByName(AName) : nullptr;
  return T ? Integer(T->Handle()) : 0;
}

// Why through the script file rules: the name comes from a script, which comes with a map.
void ScrAmbientThreadListImportFile(const String& AFileName)
{
  TXAmbientThreadCollection* C = XAmbientThreads();
  if (!C || XScriptFileName("AmbientThreadListImportFile", AFileName, false).empty())
    return;
  TQVRParserEx Document;
  if (!FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName))
    return;
  // Only the first section of the document is read; a document without sections leaves the threads
  // as they are.
  if (const TQVRParserStruct* First = Document.Section(0))
    C->LoadFromParserStruct(First);
}

void ScrSetSndAmbientThreadSetPlayingFade(Integer AThread, bool APlaying, Single AFadeTime)
{
  // The fade flag comes from the time: 1.5 fades over 1.5, while 0 or a negative time switches
  // without a fade.
  if (TXAmbientThreadItem* T = XStageProject() ? XThread(AThread) : nullptr)
    T->SetPlaying(APlaying, AFadeTime > 0, AFadeTime);
}

// Cross-fades two threads, one given by handle and the other by name. The halves are independent:
// a dead handle still lets the named thread stop, and an unknown name still lets the first one
// start. If both designate the same thread it ends up stopped, because the stop comes last.
void ScrSetSndAmbientThreadSetPlayingFade2(Integer AThread, Single AFadeIn, const String& AFadeWith, Single AFadeOut)
{
  if (!XStageProject())
    return;
  if (TXAmbientThreadItem* T = XThread(AThread))
    T->SetPlaying(true, AFadeIn > 0, AFadeIn);
  TXAmbientThreadCollection* C = XAmbientThreads();
  if (TXAmbientThreadItem* Other = C ? C->FindThreadByName(AFadeWith) : nullptr)
    Other->SetPlaying(false, AFadeOut > 0, AFadeOut);
}

Integer XSoundHandle(TXSoundItem* AItem) { return AItem ? Integer(AItem->Handle()) : 0; }

Integer ScrAddSndAmbientThreadSound(const String& AName, Integer AThread)
{
  TXAmbientThreadItem* T = XThread(AThread);
  // No search by name comes first here, unlike the get-or-create call for threads.
  return T ? XSoundHandle(T->Sounds()->AddSound(AName)) : 0;
}

Integer ScrGetSndAmbientThreadSoundHandleByName(const String& AName, Integer AThread)
{
  TXAmbientThreadItem* T = XThread(AThread);
  return T ? XSoundHandle(T->Sounds()->FindSoundByName(AName)) : 0;
}

Integer ScrGetSndAmbientThreadSoundHandleByIndex(Integer AIndex, Integer AThread)
{
  TXAmbientThreadItem* T = XThread(AThread);
  return T ? XSoundHandle(T->Sounds()->GetSoundItem(AIndex)) : 0;
}

bool ScrSetSndAmbientThreadActiveSoundByName(const String& AName, Integer AThread)
{
  TXAmbientThreadItem* T = XThread(AThread);
  TXSoundItem* S = T ? T->Sounds()->FindSoundByName(AName) : nullptr;
  // The name is searched only among this thread's own sounds; on failure the active sound stays as
  // it was.
  if (!S)
    return false;
  T->SetActiveSound(S);
  return true;
}

void ScrSetSndAmbientThreadRanges(Integer AThread, Single ALow, Single AHigh)
{
  if (TXAmbientThreadItem* T = XThread(AThread)) {
    T->SetRangeLow(ALow);
    T->SetRangeHigh(AHigh);
  }
}

void ScrGetSndAmbientThreadRanges(Integer AThread, TDSVar<Single> ALow, TDSVar<Single> AHigh)
{
  // With a dead handle neither output is written, so the script's variables keep their earlier
  // values.
  if (const TXAmbientThreadItem* T = XThread(AThread)) {
    ALow.Set(T->RangeLow());
    AHigh.Set(T->RangeHigh());
  }
}

// Every sound of every thread, the last first.
template <typename F>
void XForEachAmbientSound(F AVisit)
{
  TXAmbientThreadCollection* C = XAmbientThreads();
  // Without a map the index starts at -1 and the loop never runs; with three threads it visits 2,
  // 1, 0.
  for (Integer I = C ? C->GetThreadCount() - 1 : -1; I >= 0; --I) {
    const TXSoundCollection* Sounds = C->GetThread(I)->Sounds();
    for (Integer J = Sounds->Count() - 1; J >= 0; --J)
      AVisit(C, Sounds->GetSoundItem(J));
  }
}

void ScrSetFullAmbientSoundVolume(Single AValue)
{
  // Each sound gets the same value, so differences in level between sounds are overwritten.
  XForEachAmbientSound([&](TXAmbientThreadCollection*, TXSoundItem* ASound) { ASound->SetVolume(AValue); });
}

// ---- emitters

TXSoundLibrary* XSoundLibrary(const String& AName)
{
  TXProject* P = XStageProject();
  TXSoundLibraryCollection* L = P && P->Resource() ? P->Resource()->SoundLibraryCollection() : nullptr;
  return L ? L->FindLibraryByName(AName) : nullptr;
}

// A source that finds its sample takes the sample's defaults.
void XTakeSampleDefaults(TQVRBaseSoundSource* ASource)
{
  if (TQVRSoundSample* S = ASource->GetSample())
    ASource->Assign(S);
}

Integer ScrSndGetOrCreateSound(Integer ATag, const String& ALibrary, Integer AOwner)
{
  TQVRBaseSceneObject* Owner = XStageProject() ? XOwner(AOwner) : nullptr;
  TXSoundLibrary* Library = Owner ? XSoundLibrary(ALibrary) : nullptr;
  // Owner and library are both checked before the emitter is requested, so a wrong library name
  // leaves no new emitter behind on the owner.
  if (!Library)
    return 0;
  TQVRBSoundEmitter* E = GetOrCreateSoundEmitter(ATag, Owner);
  // The library must be set before the source is asked for its sample on the next line. For a tag
  // already in use, this switches the existing emitter to the new library.
  E->Source()->SetSoundLibrary(Library);
  XTakeSampleDefaults(E->Source());
  return XEmitterHandle(E);
}

Integer ScrSndRemoveSound(Integer ATag, Integer AOwner)
{
  TQVRBaseSceneObject* Owner = XOwner(AOwner);
  if (!Owner || !Owner->HasBehaviours())
    return 0;
  TQVRBehaviours* B = Owner->Behaviours();
  for (Integer I = B->Count() - 1; I >= 0; --I)
    if (auto* E = dynamic_cast<TQVRBSoundEmitter*>(B->GetItem(I)); E && E->Tag() == ATag) {
      delete E;
      // Returning at once keeps the loop from walking on through a list whose emitter has just
      // been deleted. At most one emitter goes per call, the last with that tag.
      return 1;
    }
  return 0;
}

void XSetSourceName(TQVRBaseSoundSource* ASource, const String& AName)
{
  // The name goes in first so that the defaults come from the new sample. They can replace
  // settings a script made earlier, so adjustments belong after the name.
  ASource->SetSoundName(AName);
  XTakeSampleDefaults(ASource);
}

void XSetEmitterPlaying(TQVRBSoundEmitter* AEmitter, bool AValue) { AEmitter->SetPlaying(AValue); }

void ScrSetSndSoundFadePlaying(bool AFadeIn, Single AFadeTime, Integer ASound)
{
  // AFadeIn is the playing state itself: True fades in and False fades out. The fade flag is
  // always on here, whatever the time.
  if (TQVRBSoundEmitter* E = XEmitter(ASound))
    E->SetPlaying(AFadeIn, true, AFadeTime);
}

// Looping is stored as a play count, 2 for on and 1 for off. The getter below treats any count
// above 1 as looping, so a count of 5 reads as True, and setting True again turns it into 2.
void XSetSourceLoop(TQVRBaseSoundSource* ASource, bool AValue) { ASource->SetNbLoops(AValue ? 2 : 1); }
bool XSourceLoops(TQVRBaseSoundSource* ASource) { return ASource->NbLoops() > 1; }

void ScrSetSndSoundRadiuses(Single ARMaxVolume, Single ARadius, Integer ASound)
{
  if (TQVRBaseSoundSource* S = XSource(ASound)) {
    S->SetMaxVolumeRadius(ARMaxVolume);
    S->SetVolumeRadius(ARadius);
  }
}

// ---- the sound manager

Integer ScrGetSoundManagerListenerHandle()
{
  TXSoundManager* M = XSoundManager();
  TQVRBaseSceneObject* L = M ? M->Listener() : nullptr;
  if (!L)
    return 0;
  // The camera is tested first because it answers with its fixed handle. The nil check above keeps
  // a missing listener from matching a missing camera.
  if (L == XCamera())
    return Integer(XCameraHandle());
  TXGameObject* O = XAsGameObject(L);
  return O ? Integer(O->Handle()) : 0;
}

// The active output manager and the volume group a name gives; false for a name that is no group.
bool XVolumeGroup(const String& AName, TQVRSoundManager*& AManager, TQVRSoundVolumeGroup& AGroup)
{
  TXSoundManager* M = XSoundManager();
  AManager = M ? M->GetActiveManager() : nullptr;
  const Integer G = EnumIndexOfName(std::span<const String>(SoundVolumeGroupNames), AName, -1);
  // For an unknown name this casts -1, so callers must test the result before using AGroup.
  AGroup = TQVRSoundVolumeGroup(G);
  return AManager && G >= 0;
}

// The mode is a template argument, so each mode yields its own function and scripts pass only the
// group name and the value.
template <TQVRSoundPlayingMode AMode>
void XGroupModeSetCall(const String& AGroupName, bool AValue)
{
  TQVRSoundManager* M;
  TQVRSoundVolumeGroup G;
  if (XVolumeGroup(AGroupName, M, G))
    M->SetGroupPlayingMode(G, AMode, AValue);
}
template <TQVRSoundPlayingMode AMode> inline constexpr auto XGroupModeSet = &XGroupModeSetCall<AMode>;

template <TQVRSoundPlayingMode AMode>
bool XGroupModeGetCall(const String& AGroupName)
{
  TQVRSoundManager* M;
  TQVRSoundVolumeGroup G;
  // False means either that the mode is off or that the group or output was not found.
  return XVolumeGroup(AGroupName, M, G) && M->GetGroupPlayingMode(G, AMode);
}
template <TQVRSoundPlayingMode AMode> inline constexpr auto XGroupModeGet = &XGroupModeGetCall<AMode>;

TQVRSoundSample* XSample(const String& ALibrary, const String& AName)
{
  TXSoundLibrary* L = XSoundLibrary(ALibrary);
  return L ? L->Samples()->FindSampleByName(AName) : nullptr;
}

TQVRSoundManager* XActiveOutput()
{
  TXSoundManager* M = XSoundManager();
  return M ? M->GetActiveManager() : nullptr;
}

// Loads the sample in the output's own form unless it is so already.
void XPreload(TQVRSoundManager* AOutput, TQVRSoundSample* ASample)
{
  if (AOutput && !AOutput->IsNativeSample(ASample->DataSample()))
    AOutput->LoadSample(ASample);
}

bool ScrSoundManagerPreloadSource(const String& ALibrary, const String& AName)
{
  TQVRSoundSample* S = XSample(ALibrary, AName);
  if (!S)
    return false;
  TQVRSoundManager* Output = XActiveOutput();
  XPreload(Output, S);
  S->SetRequested(true);
  // The data is examined again after the load, so the answer tells whether the sample is now
  // native, not merely that a load was tried. The request mark is set even without an output.
  return Output && Output->IsNativeSample(S->DataSample());
}

// Marks the sample for the next load and answers False, found or not.
bool ScrSoundManagerRequestSource(const String& ALibrary, const String& AName)
{
  if (TQVRSoundSample* S = XSample(ALibrary, AName))
    S->SetRequested(true);
  return false;
}

void ScrSoundManagerUnloadSource(const String& ALibrary, const String& AName)
{
  // Only the data is dropped; the sample stays in its library and its request mark is not touched.
  if (TQVRSoundSample* S = XSample(ALibrary, AName))
    S->SetDataSample(nullptr);
}

bool ScrSoundManagerPreloadLibrary(const String& ALibrary)
{
  TXSoundLibrary* L = XSoundLibrary(ALibrary);
  // Why False: True for a library that is not there would report a failed preload as done.
  if (!L)
    return false;
  TQVRSoundManager* Output = XActiveOutput();
  for (Integer I = L->GetSampleCount() - 1; I >= 0; --I) {
    TQVRSoundSample* S = L->GetSample(I);
    // Samples already native are skipped, and their request mark is left alone, unlike in the
    // single-sample preload.
    if (Output && !Output->IsNativeSample(S->DataSample())) {
      Output->LoadSample(S);
      S->SetRequested(true);
    }
  }
  return true;
}

void ScrSoundManagerUnloadLibrary(const String& ALibrary)
{
  if (TXSoundLibrary* L = XSoundLibrary(ALibrary))
    for (Integer I = L->GetSampleCount() - 1; I >= 0; --I)
      L->GetSample(I)->SetDataSample(nullptr);
}

bool ScrSoundManagerPreloadAmbientThreads()
{
  // Loads nothing itself: it marks the samples the ambient sounds name, searched in the
  // collection's one library. The answer is True even when nothing was found to mark.
  XForEachAmbientSound([](TXAmbientThreadCollection* AThreads, TXSoundItem* ASound) {
    if (TXSoundLibrary* L = AThreads->SoundLibrary())
      if (TQVRSoundSample* S = L->Samples()->FindSampleByName(ASound->SoundName()))
        S->SetRequested(true);
  });
  return true;
}

// The included entries expand inside this initializer, so the functions they name must be declared
// above it.
const std::vector<TXBindingEntry> SoundFunctions{
#include "sound_table.inc"
};

} // namespace

// The span views the table without copying it; the table lives until the program ends.
std::span<const TXBindingEntry> SoundScriptFunctionTable() { return SoundFunctions; }

void RegisterSoundScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, SoundFunctions);
}
