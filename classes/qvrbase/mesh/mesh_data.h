// mesh_data.h - model files shared by LOD levels and actors: one TXMeshObjectsData per file name,
// counted by the levels that use it and kept by TXMeshObjectsLibrary, which also lists the object
// effects that wrap a pooled batch. The data's batch arrays hold the pooled vertex batch.
// Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/mesh/mesh_objects.h"

class TQVRMemoryViewer;
class TQVRObjectEffect;
class TXMeshObjectsLibrary;
struct TQVRRenderContextInfo;

class TXMeshObjectsData
{
public:
  // AOwner: the mesh (a LOD actor) the mesh objects belong to; ALibrary lists the data (or nullptr).
  TXMeshObjectsData(TQVRBaseMesh* AOwner, const String& AFileName, TXMeshObjectsLibrary* ALibrary);
  ~TXMeshObjectsData();                        // leaves its library's list, frees its lists
  TXMeshObjectsData(const TXMeshObjectsData&) = delete;
  TXMeshObjectsData& operator=(const TXMeshObjectsData&) = delete;

  // +1, except for the global empty data.
  void AddRef();
  // Nothing for nullptr or the global empty data; -1, and the data frees itself when that was
  // the last reference. AData is dangling afterwards when it was.
  static void Release(TXMeshObjectsData* AData);
  Integer RefCount() const { return FRefCount; }

  TMeshObjectList& MeshObjects() { return FMeshObjects; }
  const String& FileName() const { return FFileName; }
  TXMeshObjectsLibrary* Library() const { return FLibrary; }
  void DetachFromLibrary() { FLibrary = nullptr; }
  std::vector<Cardinal>& Handles() { return FHandles; }   // display lists of the frames
  // How the mesh object list is drawn, set by the level that loads the file: 0 display lists,
  // 1 vertex arrays (pooled), 2 skinned. Every level sharing the data draws it so.
  Integer ListMode = 0;
  // Deletes the frames' display lists (GL calls only for lists that were compiled).
  void FreeDisplayLists();

  // The pooled batch: created on first use, capacity kept between frames.
  TAffineVectorList& BatchPositions() { return Batch(FBatchPositions); }
  TAffineVectorList& BatchNormals() { return Batch(FBatchNormals); }
  TAffineVectorList& BatchTexCoords() { return Batch(FBatchTexCoords); }
  TVectorList& BatchColors() { return Batch(FBatchColors); }
  bool HasBatchColors() const { return FBatchColors != nullptr; }
  Integer BatchVertexCount = 0;

private:
  template <class T> T& Batch(std::unique_ptr<T>& AList)
  {
    if (!AList)
      AList = std::make_unique<T>();
    return *AList;
  }
  std::vector<Cardinal> FHandles;
  TMeshObjectList FMeshObjects;
  String FFileName;
  TXMeshObjectsLibrary* FLibrary;              // not owned
  Integer FRefCount = 0;
  std::unique_ptr<TAffineVectorList> FBatchPositions, FBatchNormals, FBatchTexCoords;
  std::unique_ptr<TVectorList> FBatchColors;
};

// The data of levels without a model; reference counting ignores it. Freed at exit.
TXMeshObjectsData* GetEmptyMeshObjectsData();
// The data a pooled batch is filling (nullptr between batches).
TXMeshObjectsData* GetCurrentMeshBatch();
void SetCurrentMeshBatch(TXMeshObjectsData* AData);

// A persistent object without published properties of its own (the actors publish theirs).
class TXMeshObjectsLibrary : public TPersistent
{
public:
  TXMeshObjectsLibrary();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  ~TXMeshObjectsLibrary();                     // ReleaseAll first
  TXMeshObjectsLibrary(const TXMeshObjectsLibrary&) = delete;
  TXMeshObjectsLibrary& operator=(const TXMeshObjectsLibrary&) = delete;

  Integer GetCount() const { return Integer(FData.size()); }
  TXMeshObjectsData* GetItem(Integer AIndex) const { return FData[size_t(AIndex)]; }
  // The first data of that file name, ignoring case; nullptr / -1 when none.
  TXMeshObjectsData* FindByFileName(const String& AName) const;
  Integer IndexOfFileName(const String& AName) const;
  // New data for the name, listed here, with no reference yet (the caller adds its own).
  TXMeshObjectsData* AddMeshData(TQVRBaseMesh* AOwner, const String& AName);
  // Detaches every data; frees the data no level holds, the rest is freed by its last release.
  void ReleaseAll();
  void Remove(TXMeshObjectsData* AData);       // called by the data it lists when freed

  // The pixel buffer of the imposter builders of the library's actors (made on first use).
  TQVRMemoryViewer& MemoryViewer();

  // False when an effect of the same class is listed already.
  bool AddPoolEffect(TQVRObjectEffect* AEffect);
  void ClearPoolEffects() { FPoolEffects.clear(); }
  Integer PoolEffectCount() const { return Integer(FPoolEffects.size()); }
  void BeginPoolEffects(TQVRRenderContextInfo& ARci);
  void EndPoolEffects(TQVRRenderContextInfo& ARci);

private:
  std::vector<TXMeshObjectsData*> FData;       // each data frees itself
  std::unique_ptr<TQVRMemoryViewer> FMemoryViewer;
  std::vector<TQVRObjectEffect*> FPoolEffects; // not owned
};
