// behaviours.h - the plug-in items a scene object carries: behaviours, which take part in the
// per-frame Advance, and object effects, which also hook into the drawing of their owner; their
// named-parameter interface (how scripts drive them) and the two collections.
// Main thread only. A scene object owns its two collections; a collection owns its items.
#pragma once

#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/collections.h"

class TQVRBaseSceneObject;
class TQVRParserStruct;
class TQVRSceneBuffer;
struct TQVRRenderContextInfo;

// A parameter the setters take by name, with the kind of value: what tools list and check.
enum TQVRParamKind : Byte { pkBool, pkInt, pkFloat, pkString, pkVector3, pkVector4 };
inline constexpr const char* ParamKindNames[] = {"bool", "int", "float", "string", "vec3", "vec4"};
struct TQVRParamInfo
{
  const char* Name;
  TQVRParamKind Kind;
};
using TQVRParamList = std::vector<TQVRParamInfo>;

// The entry of a name without regard to case; a path's index ("ValInt[2,0]") is not part of the
// name. nullptr when the list has none.
const TQVRParamInfo* FindParamInfo(const TQVRParamList& AList, const String& AName);

class TQVRBaseBehaviour : public TQVRCollectionItem
{
public:
  using TQVRCollectionItem::TQVRCollectionItem;
  ~TQVRBaseBehaviour() override;                // gives its script handle back
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The handle scripts know the item by (0 before it has one); the release hook the script host
  // sets gives it back when the item is freed, so that the handle designates nothing afterwards.
  Cardinal ScriptHandle() const { return FScriptHandle; }
  void SetScriptHandle(Cardinal AHandle) { FScriptHandle = AHandle; }
  using TScriptHandleRelease = void (*)(Cardinal AHandle);
  static void SetScriptHandleRelease(TScriptHandleRelease ARelease);

  // The archive version 0 alone; descendants write their settings after it.
  void WriteToFiler(TWriter& AWriter) const override;
  void ReadFromFiler(TReader& AReader) override;

  // The scene object owning the item's collection, or nullptr.
  TQVRBaseSceneObject* GetOwnerObject() const;

  virtual void Advance(const TQVRProgressTimes& ATimes) { (void)ATimes; }

  // Parameters by the concrete class's names: an unknown name is ignored by the setters and gives
  // the neutral value from the getters. Object-valued parameters pass script handles as integers.
  virtual void SetParamBool(const String& AName, bool AValue);
  virtual void SetParamInt(const String& AName, Integer AValue);
  virtual void SetParamFloat(const String& AName, Single AValue);
  virtual void SetParamString(const String& AName, const String& AValue);
  virtual void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW);
  virtual void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ);
  virtual bool GetParamBool(const String& AName);
  virtual Integer GetParamInt(const String& AName);
  virtual Single GetParamFloat(const String& AName);
  virtual String GetParamString(const String& AName);
  virtual void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW);
  virtual void GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ);
  // Appends the names the setters take, the ancestors' first; the base takes none.
  virtual void AddParamInfos(TQVRParamList& AList) const { (void)AList; }
  // The class's keys; false (and nothing changed) without a struct.
  virtual bool LoadFromParser(TQVRParserStruct* AStruct) { return AStruct != nullptr; }
  virtual bool SaveToParser(TQVRParserStruct* AStruct) { return AStruct != nullptr; }
  // Restarts a motion (the fall and throw behaviours).
  virtual void Restart() {}

private:
  Cardinal FScriptHandle = 0;
};

// The item class of behaviour collections and the base of every behaviour.
class TQVRBehaviour : public TQVRBaseBehaviour
{
public:
  using TQVRBaseBehaviour::TQVRBaseBehaviour;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

class TQVRObjectEffect : public TQVRBaseBehaviour
{
public:
  using TQVRBaseBehaviour::TQVRBaseBehaviour;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  virtual bool HasPreRender() const { return false; }
  virtual bool HasPostRender() const { return false; }
  // Queued by its owner's drawing to draw after the whole scene.
  virtual bool RendersAfterScene() const { return false; }
  virtual bool HasBatchRender() const { return false; }
  virtual void RenderAfterScene(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) { (void)ABuffer; (void)ARci; }
  virtual void PreRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) { (void)ABuffer; (void)ARci; }
  virtual void PostRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) { (void)ABuffer; (void)ARci; }
  virtual void BatchPreRender(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void BatchPostRender(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // Around the pooled drawing of all objects that share a mesh.
  virtual void PoolPreRender(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void PoolPostRender(TQVRRenderContextInfo& ARci) { (void)ARci; }
};

class TQVRObjectPostEffect : public TQVRObjectEffect
{
public:
  using TQVRObjectEffect::TQVRObjectEffect;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool HasPostRender() const override { return true; }
};

class TQVRObjectPrePostEffect : public TQVRObjectEffect
{
public:
  using TQVRObjectEffect::TQVRObjectEffect;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool HasPreRender() const override { return true; }
  bool HasPostRender() const override { return true; }
};

class TQVRBehaviours : public TQVRCollection
{
public:
  using TOwnerArg = TQVRBaseSceneObject*;
  explicit TQVRBehaviours(TQVRBaseSceneObject* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The owner's name path + ".Behaviours", or the class name without one.
  String GetNamePath() const override;
  TClass ItemsClass() const override;
  // Refuses object effects.
  bool CanAdd(TClass AItemClass) const override;

  TQVRBehaviour* GetBehaviour(Integer AIndex) const;
  // Each item's Advance, the last first.
  void Advance(const TQVRProgressTimes& ATimes);
};

class TQVRObjectEffects : public TQVRCollection
{
public:
  using TOwnerArg = TQVRBaseSceneObject*;
  explicit TQVRObjectEffects(TQVRBaseSceneObject* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  String GetNamePath() const override;
  TClass ItemsClass() const override;
  // Accepts object effects only.
  bool CanAdd(TClass AItemClass) const override;

  TQVRObjectEffect* GetObjectEffect(Integer AIndex) const;
  void Advance(const TQVRProgressTimes& ATimes);
  void RenderPreEffects(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci);
  // An effect without its own post-render that draws after the scene is queued in ABuffer.
  void RenderPostEffects(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci);
  void BatchPreRender(TQVRRenderContextInfo& ARci);
  void BatchPostRender(TQVRRenderContextInfo& ARci);
};
