// script_gui_minimap.cpp - the Gui unit's mini-map and its primitives, the load and save progress
// bars, screenshots and pictures put into GUI materials, the stretch brush, the click formation and
// the controlled player. File names a script chooses to write go through the script file rules of
// script_storage.h; the automatic screenshot names are the engine's own.
#include <algorithm>
#include <cstring>

#include "game/players/formations.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/scripting/script_gui.h"
#include "game/scripting/script_storage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/datetime.h"
#include "rtl/file_names.h"
#include "rtl/strings.h"

namespace {

// The three getters look their object up again on each call and keep nothing, so a changed project
// is seen at once. Callers must test for nil.
TXProject* GuiProject() { return GetDMScript()->Project(); }
TXRenderTree* GuiRenderTree() { return GuiProject() ? GuiProject()->RenderTree() : nullptr; }
TXGameManager* GuiGameManager() { return GuiProject() ? GuiProject()->GameManager() : nullptr; }

}  // namespace

TXMiniMap* XGuiMiniMap()
{
  TXBaseControl* Root = XGuiRoot();
  return Root ? Root->MiniMap() : nullptr;
}

TXResource* XGuiResource() { return GuiProject() ? GuiProject()->Resource() : nullptr; }
TXProgressBar* XGuiProgressBar() { return GuiRenderTree() ? GuiRenderTree()->ProgressBar() : nullptr; }

// The index is passed on unchecked, so the bounds are left to GetPrimitive; the script functions
// below test the result for nil.
TXPrimitive* XGuiPrimitive(Integer AIndex)
{
  TXMiniMap* M = XGuiMiniMap();
  return M ? M->GetPrimitive(AIndex) : nullptr;
}

// The caller must pass an existing mini-map, since the pointer is not tested. The same holds for
// the objects given to the three position readers below.
void XGuiMiniMapInvalidate(TXMiniMap* AMiniMap) { AMiniMap->SetChanged(false); }
Single XGuiPositionX(TQVRBaseSceneObject* AObject) { return AObject->Position()->X(); }
Single XGuiPositionY(TQVRBaseSceneObject* AObject) { return AObject->Position()->Y(); }
Single XGuiPositionZ(TQVRBaseSceneObject* AObject) { return AObject->Position()->Z(); }

// ---- the mini-map

void ScrSetGUIMiniMapTextureSize(Integer AWidth, Integer AHeight)
{
  if (TXMiniMap* M = XGuiMiniMap()) {
    M->SetTextureWidth(AWidth);
    M->SetTextureHeight(AHeight);
  }
}

void ScrGUIMiniMapSaveToBitmap(const String& AFileName)
{
  TXMiniMap* M = XGuiMiniMap();
  if (!M)
    return;
  // The last argument is True where a script wants to write and False in the functions that only
  // read a file. An empty result means the name was refused, and nothing is written.
  const String Native = XScriptFileName("GUIMiniMapSaveToBitmap", AFileName, true);
  if (Native.empty())
    return;
  try {
    // The engine form of the name goes to the writer; the native form is needed only for the
    // folder index below.
    M->SaveToBitmap(AFileName);
  } catch (const Exception& E) {
    DebugErrorLog("GUIMiniMapSaveToBitmap : " + E.Message());
  }
  // Both caches are dropped even after a failed save, because the attempt may still have created
  // or changed the file. Without this a later existence test could answer from before the save.
  InvalidateFolderIndexOf(Native);
  InvalidatePlainFileExistsCache();
}

String ScrGetGUIMiniMapVAlign()
{
  const TXMiniMap* M = XGuiMiniMap();
  return M ? EnumValueName(VAlignNames, M->VAlign()) : String();
}

String ScrGetGUIMiniMapHAlign()
{
  const TXMiniMap* M = XGuiMiniMap();
  return M ? EnumValueName(HAlignNames, M->HAlign()) : String();
}

void ScrSetGUIMiniMapVAlign(const String& AVAlign)
{
  // An unknown name selects value 0 and raises no error; the horizontal setter below does the
  // same.
  if (TXMiniMap* M = XGuiMiniMap())
    M->SetVAlign(Byte(EnumIndexOfNameFromLast(VAlignNames, AVAlign, 0)));
}

void ScrSetGUIMiniMapHAlign(const String& AHAlign)
{
  if (TXMiniMap* M = XGuiMiniMap())
    M->SetHAlign(Byte(EnumIndexOfNameFromLast(HAlignNames, AHAlign, 0)));
}

void ScrSetGUIMiniMapPosition(Single AX, Single AY, Single AZ)
{
  if (TXMiniMap* M = XGuiMiniMap()) {
    M->Position()->SetX(AX);
    M->Position()->SetY(AY);
    M->Position()->SetZ(AZ);
  }
}

bool ScrGetGUIMinimapUnderMouse()
{
  const TXBaseControl* Root = XGuiRoot();
  // The test uses the root's own mouse point, so a position set through ScrGUIMouseMove counts as
  // well.
  return Root && Root->IsOnMiniMap(Root->MousePoint().X, Root->MousePoint().Y);
}

bool ScrSetMinimapTextureToMaterial(const String& AMaterial)
{
  TXBaseControl* Root = XGuiRoot();
  return Root && Root->SetMaterialToMiniMap(AMaterial);
}

// ---- primitives

Integer ScrCreateGUIMiniMapPrimitive(const String& AName)
{
  TXMiniMap* M = XGuiMiniMap();
  if (!M)
    return 0;
  // The count before adding is the index of the new last primitive: with three present, the new
  // one is number 3. It has to be read before AddPrimitive raises it.
  const Integer Count = M->GetPrimitiveCount();
  M->AddPrimitive(AName);
  return Count;
}

void ScrSetGUIMiniMapPrimitiveName(Integer AIndex, const String& AName)
{
  TXPrimitive* P = XGuiPrimitive(AIndex);
  // The mini-map is not tested again because P can only have come from it. A name without a
  // matching kind leaves the primitive as it was.
  if (const TXMMPrimitiveItem* Kind = P ? XGuiMiniMap()->PrimitiveItems().FindByName(AName) : nullptr)
    P->ItemIndex = Kind->Index;
}

void ScrSetGUIMiniMapPrimitiveBlink(Integer AIndex, Single AInterval, Integer ACount)
{
  TXPrimitive* P = XGuiPrimitive(AIndex);
  if (!P)
    return;
  // Both values must be above 0 to blink; a zero or negative one stops it. Note the order: the
  // script gives interval then count, SetBlink takes count then interval.
  if (AInterval > 0 && ACount > 0)
    P->SetBlink(ACount, AInterval);
  else
    P->StopBlink();
}

void ScrRemoveGUIMiniMapPrimitive(Integer AIndex)
{
  if (TXPrimitive* P = XGuiPrimitive(AIndex))
    XGuiMiniMap()->RemovePrimitive(P);
}

Integer ScrGetGUIMiniMapPrimitiveIndexOfTag(Integer ATag)
{
  const TXMiniMap* M = XGuiMiniMap();
  // M is tested in the loop condition, so a missing mini-map falls through to -1. Tags need not be
  // unique, and the lowest index with the tag wins.
  for (Integer I = 0; M && I < M->GetPrimitiveCount(); ++I)
    if (M->GetPrimitive(I)->Tag == ATag)
      return I;
  return -1;
}

// ---- progress bars

namespace {

const TXProgressBarCollection* GuiProgressBars()
{
  const TXResource* R = XGuiResource();
  return R ? R->ProgressBarCollection() : nullptr;
}

Integer GuiProgressBarIndexOf(const String& AName)
{
  const TXProgressBarCollection* Bars = GuiProgressBars();
  // -1 stands for an unknown name as well as for a missing collection, and the two setters below
  // store it as the active index.
  return Bars ? Bars->IndexOfName(AName) : -1;
}

String GuiProgressBarName(Integer AIndex)
{
  const TXProgressBarCollection* Bars = GuiProgressBars();
  return Bars ? Bars->GetName(AIndex) : String();
}

// The bar loads the layout of the definition at AIndex (the empty name out of range).
void GuiReloadProgressBar(Integer AIndex)
{
  TXProgressBar* Bar = XGuiProgressBar();
  const TXProgressBarCollection* Bars = GuiProgressBars();
  if (!Bar || !Bars)
    return;
  const String Layout = Bars->GetFileName(AIndex);
  // A layout that cannot be loaded is logged with its name and goes no further, so the script
  // carries on.
  try {
    Bar->LoadFromFile(Layout);
  } catch (const Exception& E) {
    DebugErrorLog("Progress bar " + Layout + ": " + E.Message());
  }
}

}  // namespace

void ScrSetGUILoadProgressBarActiveName(const String& AName)
{
  if (TXResource* R = XGuiResource())
    R->SetProgressBarLoadIndex(GuiProgressBarIndexOf(AName));
}

void ScrSetGUISaveProgressBarActiveName(const String& AName)
{
  if (TXResource* R = XGuiResource())
    R->SetProgressBarSaveIndex(GuiProgressBarIndexOf(AName));
}

String ScrGetGUILoadProgressBarActiveName()
{
  const TXResource* R = XGuiResource();
  return R ? GuiProgressBarName(R->ProgressBarLoadIndex()) : String();
}

String ScrGetGUISaveProgressBarActiveName()
{
  const TXResource* R = XGuiResource();
  return R ? GuiProgressBarName(R->ProgressBarSaveIndex()) : String();
}

Integer ScrGetGUIProgressBarElementHandle() { return XGuiHandleOf(XGuiProgressBar()); }

void ScrReloadGUILoadProgressBar()
{
  if (const TXResource* R = XGuiResource())
    GuiReloadProgressBar(R->ProgressBarLoadIndex());
}

void ScrReloadGUISaveProgressBar()
{
  if (const TXResource* R = XGuiResource())
    GuiReloadProgressBar(R->ProgressBarSaveIndex());
}

// ---- screenshots

namespace {

// The largest side CreateSnapShotExt makes a picture.
constexpr Integer cGuiMaxSnapShotSide = 8192;

// Shared by all snapshots and set only after a file has been written completely, so a failed one
// leaves the name of the last success.
String GuiLastSnapShot;

// The automatic name: "shot hh.nn.ss.bmp" in the day's screenshot folder, then with " a" to " z"
// before ".bmp"; the last is written over when all exist.
String GuiSnapShotName()
{
  // The time is read once and used for both folder and file name, so a shot taken at midnight
  // cannot get the folder of one day and the time of the next.
  const TDateTime T = Now();
  // GuiProject() is dereferenced here, so a project must exist; GuiSnapShot has checked that
  // before it asks for a name.
  const String Folder = (GuiProject()->SaveToGameRoot() ? String(".\\") : GetGameSaveFolder()) + "screenshots\\" +
                        FormatDateTime("dd.mm.yy", T) + "\\";
  const String Base = Folder + "shot " + FormatDateTime("hh.nn.ss", T);
  if (!FileExists(Base + ".bmp"))
    return Base + ".bmp";
  // The loop stops before 'z', which is returned untested below. One second thus has 27 names:
  // "shot 14.05.09.bmp", then "shot 14.05.09 a.bmp" up to "shot 14.05.09 z.bmp".
  for (char Letter = 'a'; Letter < 'z'; ++Letter)
    if (!FileExists(Base + " " + Letter + ".bmp"))
      return Base + " " + Letter + ".bmp";
  return Base + " z.bmp";
}

// The top-left AW x AH of the picture (what lies outside it black).
void GuiCropBitmap(TBitmap& ABitmap, Integer AW, Integer AH)
{
  TBitmap Cut(AW, AH, ABitmap.PixelFormat());
  const Integer Rows = std::min(AH, ABitmap.Height());
  // Each row copies only the narrower of the two widths. Cutting a 640 x 480 picture with 3 bytes
  // per pixel to 800 x 600 copies 480 rows of 1920 bytes and leaves the rest of Cut as created.
  const size_t Bytes = size_t(std::min(AW, ABitmap.Width())) * size_t(ABitmap.BytesPerPixel());
  for (Integer Y = 0; Y < Rows; ++Y)
    std::memcpy(Cut.ScanLine(Y), ABitmap.ScanLine(Y), Bytes);
  ABitmap.Assign(&Cut);
}

// Renders the view once with the GUI shown or not and writes it as a Windows bitmap to AFileName
// (engine form; empty: the automatic name), cut to AW x AH when both are above 0. The GUI's
// visibility comes back and the capture goes in every case.
void GuiSnapShot(bool AShowGUI, const String& AFileName, Integer AW, Integer AH)
{
  TXProject* P = GuiProject();
  TXBaseControl* Root = XGuiRoot();
  if (!P || !P->Viewer())
    return;
  // The visibility is remembered before it is changed, so the last step can put it back.
  const bool Shown = Root && Root->Visible();
  if (Root)
    Root->SetVisible(AShowGUI);
  try {
    // The changed GUI visibility shows only in a newly drawn frame, so the view is rendered before
    // the capture.
    P->Viewer()->Render();
    std::unique_ptr<TBitmap> Shot = P->Viewer()->Buffer() ? P->Viewer()->Buffer()->CaptureBitmap() : nullptr;
    // The throw is caught below, so a missing capture is logged and the code still reaches the
    // step that restores the GUI.
    if (!Shot || Shot->Empty())
      throw Exception("the view did not render");
    // One side at 0 or below means no cut at all, not a cut in the other direction only.
    if (AW > 0 && AH > 0)
      GuiCropBitmap(*Shot, AW, AH);
    const String Name = AFileName.empty() ? GuiSnapShotName() : AFileName;
    // The folder is made first, since the automatic name points to a folder per day that may not
    // exist yet.
    CreateFolderPath(ExtractFilePath(Name));
    std::unique_ptr<TStream> Stream = CreateFileStream(Name, fmCreate);
    if (!Stream)
      throw Exception("cannot create " + Name);
    Shot->SaveToStream(Stream.get());
    // The stream is closed before the caches are dropped, so whoever looks next finds the finished
    // file.
    Stream.reset();
    InvalidatePlainFileExistsCache();
    String Native;
    // The folder index goes by native paths, so the engine name has to be resolved first; if that
    // fails, only the existence cache has been dropped.
    if (TryResolvePath(Name, Native, paAny))
      InvalidateFolderIndexOf(Native);
    GuiLastSnapShot = Name;
  } catch (const Exception& E) {
    DebugErrorLog("CreateSnapShot : " + E.Message());
  }
  if (Root)
    Root->SetVisible(Shown);
}

}  // namespace

void ScrCreateSnapShot(bool AShowGUI) { GuiSnapShot(AShowGUI, String(), 0, 0); }

void ScrCreateSnapShotExt(bool AShowGUI, const String& AFileName, Integer AW, Integer AH)
{
  // Tested before anything is rendered or allocated: 8192 passes, 8193 is refused. Negative sides
  // pass and mean no cut, as in GuiSnapShot.
  if (AW > cGuiMaxSnapShotSide || AH > cGuiMaxSnapShotSide) {
    DebugErrorLogFmt("CreateSnapShotExt : %d x %d refused: a side above %d", AW, AH, cGuiMaxSnapShotSide);
    return;
  }
  // An empty name skips the script file rules because GuiSnapShot then builds the name itself.
  if (!AFileName.empty() && XScriptFileName("CreateSnapShotExt", AFileName, true).empty())
    return;
  GuiSnapShot(AShowGUI, AFileName, AW, AH);
}

String ScrGetLastCreateSnapShotFileName() { return GuiLastSnapShot; }

// ---- pictures into GUI materials

bool ScrLoadMapSnapShotToMaterial(const String& AMapFile, const String& AMaterial)
{
  TXProject* P = GuiProject();
  TXBaseControl* Root = XGuiRoot();
  // The order matters: the file rules are asked before the file is looked for, so a refused name
  // never reaches the file system from here.
  if (!P || !Root || XScriptFileName("LoadMapSnapShotToMaterial", AMapFile, false).empty() || !FileStreamExists(AMapFile))
    return false;
  // Others may read the map file while it is open here, but not write to it, so the preview cannot
  // change halfway through.
  std::unique_ptr<TStream> Stream = CreateFileStream(AMapFile, fmOpenRead | fmShareDenyWrite);
  TBitmap Preview;
  try {
    if (!Stream || !P->ReadMapPreview(Stream.get(), &Preview))
      return false;
  } catch (const Exception& E) {
    DebugErrorLog("LoadMapSnapShotToMaterial : " + AMapFile + ": " + E.Message());
    return false;
  }
  // Reached only with a complete preview, so a failed read leaves the material as it was. Preview
  // ends with this function, so its address must not be kept.
  return Root->SetMaterialPicture(AMaterial, &Preview);
}

bool ScrLoadImageToMaterial(const String& AImageFile, const String& AMaterial)
{
  TXBaseControl* Root = XGuiRoot();
  if (!Root || XScriptFileName("LoadImageToMaterial", AImageFile, false).empty())
    return false;
  TPicture Picture;
  try {
    // An unreadable picture and one without a graphic both return False before the material is
    // touched; an exception does the same after being logged.
    if (!TQVRGraphicFormats::LoadPicture(AImageFile, &Picture) || !Picture.Graphic())
      return false;
  } catch (const Exception& E) {
    DebugErrorLog("LoadImageToMaterial : " + AImageFile + ": " + E.Message());
    return false;
  }
  return Root->SetMaterialPicture(AMaterial, Picture.Graphic());
}

// ---- the stretch brush, the click formation and the controlled player

void ScrSetGUIVisibleStretchBrushVisualizer(Integer APlHandle, bool AUseTarget)
{
  TXGameManager* GM = GuiGameManager();
  // While bit 2 of the manager's state is set the whole call is ignored, the target mode included.
  if (!GM || GM->TestStateBit(2))
    return;
  TXPlayer* Player = GetDMScript()->CastPlayer(APlHandle);
  TXStretchBrush* Brush = GM->StretchBrush();
  if (Brush) {
    // The handle decides the visibility: one that belongs to a player shows the brush, any other
    // hides it.
    if (Player)
      Brush->ShowBrush();
    else
      Brush->HideBrush(false);
  }
  // The manager keeps the target mode even when there is no brush; an existing brush gets its own
  // copy below.
  GM->UseTargetBrush = AUseTarget;
  if (!Brush)
    return;
  Brush->TargetMode = AUseTarget;
  // The groups are replaced only when there is a player, so hiding the brush leaves its former
  // groups in place.
  if (Player)
    Brush->SetStretchGroups(Player->StretchGroups());
}

bool ScrGetGUIVisibleStretchBrushVisualizer()
{
  const TXGameManager* GM = GuiGameManager();
  const TXStretchBrush* Brush = GM ? GM->StretchBrush() : nullptr;
  return Brush && Brush->Visible();
}

void ScrSetGUIVisibleStretchBrushRender(bool ARender)
{
  if (TXGameManager* GM = GuiGameManager())
    GM->StretchBrushRender = ARender;
}

void ScrSetGUIStretchBrushRenderAddMode(bool AValue)
{
  const TXGameManager* GM = GuiGameManager();
  if (TXStretchBrush* Brush = GM ? GM->StretchBrush() : nullptr)
    Brush->RenderAddMode = AValue;
}

void ScrSetGUIClickStretchLogicByIndex(Integer ALogicIndex)
{
  TXProject* P = GuiProject();
  TXGameManager* GM = GuiGameManager();
  // P needs no test of its own, because a manager can only have come from an existing project.
  // ByNumber here and NumberOf in the getter below translate between script numbers and logics.
  if (GM && P->Players() && P->Players()->Logics())
    GM->SetClickStretchLogic(P->Players()->Logics()->ByNumber(ALogicIndex));
}

Integer ScrGetGUIClickStretchLogicIndex()
{
  const TXGameManager* GM = GuiGameManager();
  return GM ? TXFormationLogics::NumberOf(GM->ClickStretchLogic()) : 0;
}

void ScrSetGUIPlayerByHandle(Integer APlHandle)
{
  TXGameManager* GM = GuiGameManager();
  if (!GM)
    return;
  TXPlayer* Player = GetDMScript()->CastPlayer(APlHandle);
  // Handle 0 clears the controlled player on purpose. A non-zero handle that is no player is
  // ignored, so a stale handle does not take the current player away.
  if (Player || APlHandle == 0)
    GM->SetPlayer(Player);
}
