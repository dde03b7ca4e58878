// mesh.h - the plain mesh: a list of complete 48-byte vertex records (texture point, colour,
// normal, position) drawn as one interleaved array and one primitive.
// Main thread. The mesh owns its vertex list; the list's owner link is not owned.
#pragma once

#include <cstddef>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/scene_objects.h"

struct TVertexData
{
  TTexPoint TextCoord;
  TVector4f Color;
  TVector3f Normal;
  TVector3f Coord;
};
static_assert(sizeof(TVertexData) == 48 && offsetof(TVertexData, Color) == 8 && offsetof(TVertexData, Normal) == 24 &&
              offsetof(TVertexData, Coord) == 36, "the interleaved arrays read 48-byte vertex records");

class TVertexList : public TQVRUpdateAbleObject
{
public:
  static constexpr Integer cGrowth = 256;

  explicit TVertexList(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a vertex list: its records (capacity := count), without a change report.
  void Assign(const TPersistent* ASource) override;
  // Grows the capacity by cGrowth records when full; one change report.
  void AppendRecord(const TVector3f& APosition, const TVector3f& ANormal, const TVector4f& AColor,
                    const TTexPoint& ATexPoint);
  void Clear();                                   // one change report

  Integer Count() const { return FCount; }
  Integer Capacity() const { return FCapacity; }
  const TVertexData& Vertex(Integer AIndex) const { return FRecords[std::size_t(AIndex)]; }
  // The first record and its fields, for the GL calls; nullptr when empty.
  const TVertexData* FirstRecord() const { return FCount ? FRecords.data() : nullptr; }
  const void* FirstColor() const { return FCount ? &FRecords[0].Color : nullptr; }
  const void* FirstNormal() const { return FCount ? &FRecords[0].Normal : nullptr; }
  const void* FirstCoord() const { return FCount ? &FRecords[0].Coord : nullptr; }

private:
  std::vector<TVertexData> FRecords;              // Capacity records
  Integer FCount = 0;
  Integer FCapacity = 0;
};

enum TMeshMode : Byte { mmTriangleStrip, mmTriangleFan, mmTriangles, mmQuadStrip, mmQuads, mmPolygon };
enum TVertexMode : Byte { vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT };

extern const char* const MeshModeNames[6];
extern const char* const VertexModeNames[6];

class TQVRMesh : public TQVRSceneObject
{
public:
  // Three vertices (1, 0, 0), (0, 1, 0), (0, 0, 1) with normal (0, 0, 1) and colour (0, 0, 0, 0).
  explicit TQVRMesh(TComponent* AOwner);
  ~TQVRMesh() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TVertexList* VertexRecords() const { return FVertices.get(); }
  void SetVertexRecords(const TVertexList* AValue);
  TMeshMode Mode() const { return FMode; }
  void SetMode(TMeshMode AValue);
  TVertexMode VertexMode() const { return FVertexMode; }
  void SetVertexMode(TVertexMode AValue);

private:
  std::unique_ptr<TVertexList> FVertices;
  TMeshMode FMode = mmTriangleStrip;
  TVertexMode FVertexMode = vmVNCT;
};
