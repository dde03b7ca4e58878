/*
 * Gives the default implementations behind the pattern interfaces: a space whose objects are the
 * children of a node, and a player that makes plain nodes carrying names. The recorder creates
 * TXRecordedGameObject nodes and the space later recognises them by dynamic_cast, so the two work
 * together through that class. Other objects get neutral answers such as false or 0. Two helpers
 * load library files and log the line where parsing failed.
 */
#include "game/terrain/pattern_services.h"

#include <algorithm>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/tree_file.h"
#include "qvrbase/scene/dummy_cube.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// A game object as the default player makes it: a plain node with its names.
class TXRecordedGameObject : public TQVRDummyCube
{
public:
  using TQVRDummyCube::TQVRDummyCube;
  String Race, Base;
  Single Turned = 0;
  // Starts true, so a stamp adds no terrain height to recorded objects itself.
  bool AutoOffset = true;
};

TXPatternSpace::TXPatternSpace(TQVRBaseSceneObject* ANode) : FNode(ANode)
{
  if (!FNode) {
    FOwnNode = std::make_unique<TQVRDummyCube>(nullptr);
    FNode = FOwnNode.get();
  }
}

TXPatternSpace::~TXPatternSpace() = default;

void TXPatternSpace::CollectObjectsInRect(Single AX0, Single AZ0, Single AX1, Single AZ1,
                                          std::vector<TQVRBaseSceneObject*>& AList)
{
  for (TQVRBaseSceneObject* Child : FNode->Children()) {
    const Single X = Child->Position()->X(), Z = Child->Position()->Z();
    if (X >= AX0 && X <= AX1 && Z >= AZ0 && Z <= AZ1)
      AList.push_back(Child);
  }
}

bool TXPatternSpace::GameObjectNames(TQVRBaseSceneObject* AObject, String& ARace, String& ABase) const
{
  return RecordedGameObjectNames(AObject, ARace, ABase);
}

bool RecordedGameObjectNames(const TQVRBaseSceneObject* AObject, String& ARace, String& ABase)
{
  // The cast gives nullptr for a null object as well as for another class; both names are then
  // left untouched.
  const auto* Recorded = dynamic_cast<const TXRecordedGameObject*>(AObject);
  if (!Recorded)
    return false;
  ARace = Recorded->Race;
  ABase = Recorded->Base;
  return true;
}

void TXPatternPlayer::VirtualTurn(TQVRBaseSceneObject* AObject, Single ADegrees)
{
  if (AObject)
    AObject->Turn(ADegrees);
}

// With false, TXPattern::StandWithAngle adds the terrain height itself when ObjAutoOffset is set.
bool TXPatternPlayer::AutoOffset(TQVRBaseSceneObject*) const
{
  return false;
}

void TXPatternPlayer::SetAutoOffset(TQVRBaseSceneObject*, bool)
{
}

TQVRBaseSceneObject* TXPatternRecorder::CreateGameObject(const String& ARace, const String& ABase, const TVector3f& APosition)
{
  if (ABase.empty() || !FNode)
    return nullptr;
  auto* Object = FNode->AddNewChild<TXRecordedGameObject>();
  Object->Race = ARace;
  Object->Base = ABase;
  Object->Position()->SetPoint(APosition.X, APosition.Y, APosition.Z);
  // The record keeps a plain pointer, which dangles once the node frees the object.
  FRecords.push_back({ARace, ABase, Object});
  return Object;
}

void TXPatternRecorder::VirtualTurn(TQVRBaseSceneObject* AObject, Single ADegrees)
{
  TXPatternPlayer::VirtualTurn(AObject, ADegrees);
  // The turns are summed without wrapping: 270 and then 180 give 450.
  if (auto* Recorded = dynamic_cast<TXRecordedGameObject*>(AObject))
    Recorded->Turned += ADegrees;
}

bool TXPatternRecorder::AutoOffset(TQVRBaseSceneObject* AObject) const
{
  return AutoOffsetOf(AObject);
}

void TXPatternRecorder::SetAutoOffset(TQVRBaseSceneObject* AObject, bool AValue)
{
  if (auto* Recorded = dynamic_cast<TXRecordedGameObject*>(AObject))
    Recorded->AutoOffset = AValue;
}

Single TXPatternRecorder::TurnOf(const TQVRBaseSceneObject* AObject)
{
  const auto* Recorded = dynamic_cast<const TXRecordedGameObject*>(AObject);
  return Recorded ? Recorded->Turned : 0;
}

bool TXPatternRecorder::AutoOffsetOf(const TQVRBaseSceneObject* AObject)
{
  const auto* Recorded = dynamic_cast<const TXRecordedGameObject*>(AObject);
  return Recorded && Recorded->AutoOffset;
}

bool LoadLibraryFile(TQVRTreeFile& AFile, const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName);
  if (!Stream)
    return false;
  const bool Ok = AFile.LoadFromStream(Stream.get());
  // The name is kept even when loading failed, so the file object still tells which file was
  // tried.
  AFile.SetFileName(AFileName);
  return Ok;
}

bool ParseLibraryStream(TStream* AStream, TQVRParserEx& ADocument, const char* AWhat)
{
  if (!AStream)
    return false;
  if (ADocument.LoadFromStream(AStream))
    return true;
  DebugErrorLog(Format("%s: line %d does not parse", String(AWhat), ADocument.ErrorLine()));
  return false;
}
