// file_3ds.h - 3D Studio scene, project and material library files: the chunk tree read into a
// database of triangle meshes and materials, and the loader that turns every visible mesh into a
// mesh object with a face group per material and normals by the smoothing groups.
// Main thread.
#pragma once

#include <vector>

#include "qvrbase/mesh/model_files.h"

class E3DSError : public Exception { public: using Exception::Exception; };

// The message of a malformed chunk: a length below its 6-byte header, an unknown sub-chunk of a
// material, a list longer than its chunk.
extern const char* const E3DSInvalidChunk;

struct T3DSMaterial
{
  String Name;
  TVector3f Ambient{}, Diffuse{}, Specular{};
  Single Shininess = 0;            // 0..1
  Single ShininessStrength = 0;    // 0..1
  String TextureName;
};

struct T3DSFace
{
  Integer A = 0, B = 0, C = 0;     // corners, below the vertex count
  Word Flags = 0;
};

struct T3DSMaterialGroup
{
  String MaterialName;
  std::vector<Integer> Faces;      // below the face count
};

struct T3DSMesh
{
  String Name;
  bool Hidden = false;
  std::vector<TVector3f> Vertices;
  std::vector<TVector3f> TexCoords;            // (u, v, 0); empty without a list
  std::vector<T3DSFace> Faces;
  std::vector<T3DSMaterialGroup> MaterialGroups;
  std::vector<Cardinal> Smoothing;             // one per face, or empty without the chunk
  Single LocalMatrix[12] = {};                 // read, not applied
};

class TFile3DS
{
public:
  // Reads the whole stream from position 0. A root other than a 3DS file, material library or
  // project file leaves the database empty. Raises E3DSError for a malformed chunk; a child that
  // runs past its parent's end is dropped, and the parent ends there. Lists that hold fewer
  // coordinates or smoothing entries than their count read the rest as 0.
  void LoadFromStream(TStream* AStream);

  const std::vector<T3DSMesh>& Meshes() const { return FMeshes; }
  const std::vector<T3DSMaterial>& Materials() const { return FMaterials; }
  // By name, ignoring ASCII case; nullptr when absent.
  const T3DSMaterial* FindMaterial(const String& AName) const;

private:
  std::vector<T3DSMesh> FMeshes;
  std::vector<T3DSMaterial> FMaterials;
};

// "3ds" and "prj", read only.
class TQVR3DSVectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void LoadFromStream(TStream* AStream) override;
};
