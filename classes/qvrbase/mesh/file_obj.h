// file_obj.h - Wavefront OBJ text models with their MTL material files, and the triangle-strip
// variant of OBJ: the face groups they read into, the MTL lookup and the reader and writer.
// Main thread.
#pragma once

#include <vector>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/model_files.h"
#include "rtl/string_list.h"

// A line of an OBJ file the reader refuses; LineNo counts lines from 1.
class EQVROBJFileError : public Exception
{
public:
  EQVROBJFileError(const String& AMessage, Integer ALineNo) : Exception(AMessage), FLineNo(ALineNo) {}
  Integer LineNo() const { return FLineNo; }

private:
  Integer FLineNo;
};

enum TOBJFGKind : Byte { objfgPolygons, objfgStrip };

// The corners of polygons (PolygonSizes gives each polygon's corner count) or of one triangle
// strip, each with its vertex, normal and texture-coordinate index; -1 marks an absent normal or
// texture coordinate, which reads as a zero vector.
class TOBJFGVertexNormalTexIndexList : public TFGVertexNormalTexIndexList
{
public:
  explicit TOBJFGVertexNormalTexIndexList(TFaceGroups* AOwner = nullptr);   // a strip group
  ~TOBJFGVertexNormalTexIndexList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 0: the base data, then kind, name and polygon sizes.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  void DrawGroup(TQVRRenderContextInfo& ARci) override;
  // Polygons as fans (first, i - 1, i), strips with alternating winding.
  void AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals) override;
  Integer TriangleCount() const override;
  void GetTriangleVertices(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const override;
  void SetTriangleVertices(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  void SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C) override;
  // Vertex indices inside the points; normal and texture-coordinate indices -1 or inside their
  // channel; polygon sizes of at least 0 covering no more than the corners.
  void Validate(const TMeshObject& AMesh) const override;

  // Positions in the index lists of the corners of triangle ATriangle; false when there is none.
  bool ObjCornerPositions(Integer ATriangle, Integer& A, Integer& B, Integer& C) const;

  TOBJFGKind Kind() const { return FKind; }
  void SetKind(TOBJFGKind AValue) { FKind = AValue; }
  const String& GroupName() const { return FGroupName; }
  void SetGroupName(const String& AName) { FGroupName = AName; }
  TIntegerList& PolygonSizes() { return FPolygonSizes; }
  const TIntegerList& PolygonSizes() const { return FPolygonSizes; }
  Integer CurrentPolygonCount() const { return FCurrentPolygonCount; }
  void SetCurrentPolygonCount(Integer AValue) { FCurrentPolygonCount = AValue; }
  bool ShowNormals() const { return FShowNormals; }
  void SetShowNormals(bool AValue) { FShowNormals = AValue; }

private:
  // The first triangle of each polygon, rebuilt when the polygon count changes.
  const std::vector<Integer>& PolygonStarts() const;
  void ReadCorners(Integer ATriangle, const TIntegerList& AIndices, const TAffineVectorList& AList, TVector3f& A,
                   TVector3f& B, TVector3f& C) const;
  void WriteCorners(Integer ATriangle, const TIntegerList& AIndices, TAffineVectorList& AList, const TVector3f& A,
                    const TVector3f& B, const TVector3f& C);

  TOBJFGKind FKind = objfgStrip;
  String FGroupName;
  TIntegerList FPolygonSizes;
  Integer FCurrentPolygonCount = 0;
  bool FShowNormals = false;
  mutable std::vector<Integer> FPolygonStarts;
};

// The lines of an MTL file.
class TQVRMTLFile : public TStringList
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

// Trims and upper-cases every line, drops empty lines and those that begin with '#' or '$', turns
// tabs into blanks.
void PrepareMTLLines(TQVRMTLFile& AFile);
// The rest of the first line after the line "NEWMTL <MATERIAL>" (up to the next NEWMTL line) that
// begins with the upper-cased key and a blank; empty when none. On prepared lines values are upper
// case, file names included (the file system finds names without regard to case).
String GetMTLValue(const TQVRMTLFile& AFile, const String& AMaterial, const String& AKey);
// The value's words (blanks or commas between them) as up to four components of (0, 0, 0, 0), a
// word that is not a number giving 0; ADefault without words.
TVector4f GetMTLColor(const TQVRMTLFile& AFile, const String& AMaterial, const String& AKey, const TVector4f& ADefault);

// "obj" and "objf", read and write.
class TQVROBJVectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  int Capabilities() const override { return dfcRead | dfcWrite; }
  // One mesh object with OBJ groups; materials named by USEMTL come from the MTLLIB file (looked
  // for beside the model too). Raises EQVROBJFileError with the line number.
  void LoadFromStream(TStream* AStream) override;
  // The owner's first mesh object as OBJ text, CR LF, numbers with '.'.
  void SaveToStream(TStream* AStream) override;
};
