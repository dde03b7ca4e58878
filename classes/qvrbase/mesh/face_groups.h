// face_groups.h - the face groups of a mesh object in the face-group layout: runs of triangles,
// strips, fans or quads given by indices into the mesh object's channels, each with a material
// name and a light-map index; their archives, drawing, triangle lists, expansion into unindexed
// data, and the link to and sort by library materials.
// Main thread. TFaceGroups owns its groups; a group's owner list, its mesh object and its material
// link are not owned.
#pragma once

#include <vector>

#include "qvrbase/core/vector_lists.h"
#include "qvrbase/mesh/mesh_lists.h"

class TFaceGroups;
class TMeshObject;
class TQVRLibMaterial;
class TQVRMaterialLibrary;
struct TQVRRenderContextInfo;

enum TFaceGroupPrimitive : Byte { fgpTriangles, fgpTriangleStrip, fgpFlatTriangles, fgpTriangleFan, fgpQuads };

class TFaceGroup : public TPersistentObject
{
public:
  using TOwnerArg = TFaceGroups*;
  explicit TFaceGroup(TFaceGroups* AOwner);        // appends itself to AOwner when given
  ~TFaceGroup() override;                          // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 0 (material name) without a light map, version 1 (name, light-map index) with one.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  virtual void DrawGroup(TQVRRenderContextInfo& ARci) = 0;
  // Appends the group's triangle corners to each list given (nullptr: that channel is skipped).
  virtual void AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals);
  virtual Integer TriangleCount() const = 0;
  virtual void ReverseOrder() {}
  virtual void Prepare() {}
  // Expands the mesh object's channels through the group's indices into plain lists.
  virtual void FlattenIndices() = 0;
  // Corners of triangle ATriangle of this group; a primitive above fgpQuads reads and writes nothing.
  virtual void GetTriangleVertices(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const = 0;
  virtual void GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const = 0;
  virtual void GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const = 0;
  virtual void SetTriangleVertices(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) = 0;
  virtual void SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) = 0;
  virtual void SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) = 0;
  // Raises EInvalidMeshData when an index lies outside a channel the group reads.
  virtual void Validate(const TMeshObject& AMesh) const = 0;

  TFaceGroups* Owner() const { return FOwner; }
  // Only the owning list sets it.
  void SetOwner(TFaceGroups* AOwner) { FOwner = AOwner; }
  // The owner list's mesh object; nullptr while detached.
  TMeshObject* MeshObject() const;
  const String& MaterialName() const { return FMaterialName; }
  void SetMaterialName(const String& AName) { FMaterialName = AName; }
  TQVRLibMaterial* MaterialCache() const { return FMaterialCache; }
  void SetMaterialCache(TQVRLibMaterial* AMaterial) { FMaterialCache = AMaterial; }
  Integer LightMapIndex() const { return FLightMapIndex; }
  void SetLightMapIndex(Integer AValue) { FLightMapIndex = AValue; }
  Integer DrawPass() const { return FDrawPass; }
  void SetDrawPass(Integer AValue) { FDrawPass = AValue; }

protected:
  // Binds the group's light map on texture unit 1 before it draws from the client arrays.
  void ApplyLightMap(TQVRRenderContextInfo& ARci);

private:
  TFaceGroups* FOwner = nullptr;                   // not owned
  String FMaterialName;
  TQVRLibMaterial* FMaterialCache = nullptr;       // not owned
  Integer FLightMapIndex = -1;
  Integer FDrawPass = 0;
};

// Plain vertex indices into every channel of the mesh object, drawn from its client arrays.
class TFGVertexIndexList : public TFaceGroup
{
public:
  explicit TFGVertexIndexList(TFaceGroups* AOwner = nullptr);
  ~TFGVertexIndexList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  // Raises EFilerException for a primitive outside 0..255.
  void ReadFromFiler(TVirtualReader& AReader) override;
  void DrawGroup(TQVRRenderContextInfo& ARci) override;
  void AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals) override;
  Integer TriangleCount() const override;
  void ReverseOrder() override { FVertexIndices.ReverseOrder(); }
  void FlattenIndices() override;
  void GetTriangleVertices(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void SetTriangleVertices(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void Validate(const TMeshObject& AMesh) const override;

  void Add(Integer AIndex) { FVertexIndices.Add(AIndex); }
  TIntegerList& VertexIndices() { return FVertexIndices; }
  const TIntegerList& VertexIndices() const { return FVertexIndices; }
  TFaceGroupPrimitive Primitive() const { return FPrimitive; }
  void SetPrimitive(TFaceGroupPrimitive AValue) { FPrimitive = AValue; }
  // Positions in the index lists of the corners of triangle ATriangle; false when there is none.
  bool CornerPositions(Integer ATriangle, Integer& A, Integer& B, Integer& C) const;

  // How flattening treats each channel of the mesh object: the index list a channel is read
  // through, or nullptr to empty it (keeping it when AKeep).
  struct TFlattenPlan
  {
    const TIntegerList* Normals = nullptr;
    const TIntegerList* Coords = nullptr;
    const TIntegerList* Colors = nullptr;
    const TIntegerList* Sets = nullptr;          // the tangent and binormal sets
    bool KeepCoords = false, KeepColors = false, KeepSets = true;
  };
  virtual TFlattenPlan FlattenPlan(const TMeshObject& AMesh) const;
  // Expands the channels for AGroups together (each group's indices become consecutive into the
  // new lists); a channel the groups treat differently is emptied.
  static void FlattenGroups(TMeshObject& AMesh, const std::vector<TFGVertexIndexList*>& AGroups);
  // The vertex indices become AFirst, AFirst + 1, ...; own index lists are emptied.
  virtual void MakeIndicesSequential(Integer AFirst);

private:
  TIntegerList FVertexIndices;
  TFaceGroupPrimitive FPrimitive = fgpTriangles;
};

// Separate vertex, normal and texture-coordinate indices; an empty normal or texture-coordinate
// index list means the vertex indices serve that channel too. Drawn in immediate mode.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList
{
public:
  explicit TFGVertexNormalTexIndexList(TFaceGroups* AOwner = nullptr);
  ~TFGVertexNormalTexIndexList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void DrawGroup(TQVRRenderContextInfo& ARci) override;
  void AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals) override;
  void GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void Validate(const TMeshObject& AMesh) const override;

  TFlattenPlan FlattenPlan(const TMeshObject& AMesh) const override;
  void MakeIndicesSequential(Integer AFirst) override;

  void Add(Integer AVertexIndex, Integer ANormalIndex, Integer ATexCoordIndex);
  TIntegerList& NormalIndices() { return FNormalIndices; }
  const TIntegerList& NormalIndices() const { return FNormalIndices; }
  TIntegerList& TexCoordIndices() { return FTexCoordIndices; }
  const TIntegerList& TexCoordIndices() const { return FTexCoordIndices; }
  // The normal (texture-coordinate) index list, or the vertex indices when it is empty.
  const TIntegerList& EffectiveNormalIndices() const;
  const TIntegerList& EffectiveTexCoordIndices() const;

private:
  TIntegerList FNormalIndices;
  TIntegerList FTexCoordIndices;
};

// Vertex indices with the group's own texture coordinates, one per index (MD2 and OSM models).
// Drawn in immediate mode.
class TFGIndexTexCoordList : public TFGVertexIndexList
{
public:
  explicit TFGIndexTexCoordList(TFaceGroups* AOwner = nullptr);
  ~TFGIndexTexCoordList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void DrawGroup(TQVRRenderContextInfo& ARci) override;
  void AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals) override;
  void GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void Validate(const TMeshObject& AMesh) const override;

  TFlattenPlan FlattenPlan(const TMeshObject& AMesh) const override;

  // Appends the texture coordinate (s, t, 0), then the vertex index.
  void Add(Integer AIndex, Single AS, Single AT);
  TAffineVectorList& TexCoords() { return FTexCoords; }
  const TAffineVectorList& TexCoords() const { return FTexCoords; }

private:
  TAffineVectorList FTexCoords;
};

// Owns its groups: reading takes face groups only; clearing detaches and frees them.
class TFaceGroups : public TMeshOwningList<TFaceGroups, TFaceGroup>
{
public:
  explicit TFaceGroups(TMeshObject* AOwner = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TMeshObject* Owner() const { return FOwner; }
  TFaceGroup* GetFaceGroup(Integer AIndex) const { return static_cast<TFaceGroup*>(Items(AIndex)); }
  // Each group gets the library's material of exactly its name (none for an empty name or library).
  void LinkMaterials(TQVRMaterialLibrary* ALibrary);
  void DropMaterialLinks();
  void AppendAllTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals);
  // Links to the owning base mesh's library, then orders opaque before blended, then by material
  // name (byte order), then by light-map index.
  void SortByMaterial();
  void FlattenAll();
  Integer TriangleCount() const;

private:
  TMeshObject* FOwner;                             // not owned
};
