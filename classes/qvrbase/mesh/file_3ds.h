// file_3ds.h - 3D Studio scene, project and material library files: the chunk tree read into a
// database, the lists it offers (named objects: triangle meshes, lights and cameras; materials;
// the keyframer's nodes and tracks), and the loader that turns every visible mesh into a mesh
// object with a face group per material and normals by the smoothing groups.
// Main thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "qvrbase/mesh/model_files.h"

class E3DSError : public Exception { public: using Exception::Exception; };

// The message of a malformed chunk: a length below its 6-byte header, an unknown sub-chunk of a
// material, a list longer than its chunk, a chunk of another kind where a material is expected.
extern const char* const E3DSInvalidChunk;
// An allocation for the database failed.
extern const char* const E3DSNoMemory;
// The database's access checks: asked before it was read; a mesh file's list asked of a material
// library; a name that belongs to an object of another kind; an index outside a list ("%d").
extern const char* const E3DSNoDatabase;
extern const char* const E3DSWrongDatabase;
extern const char* const E3DSWrongObject;
extern const char* const E3DSInvalidIndex;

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
  Integer A = 0, B = 0, C = 0;     // corners (the loader checks them against the vertex count)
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

// An omni light, or a spot light when Spot is set.
struct T3DSLight
{
  String Name;
  bool Hidden = false;
  TVector3f Position{}, Color{};
  bool Off = false;
  bool Spot = false;
  TVector3f Target{};
  Single Hotspot = 0, Falloff = 0;             // degrees
  Single Multiplier = 1;
};

struct T3DSCamera
{
  String Name;
  bool Hidden = false;
  TVector3f Position{}, Target{};
  Single Bank = 0;                             // degrees
  Single Lens = 0;                             // millimetres
  Single NearRange = 0, FarRange = 0;
};

// What a named object of the file holds; the name look-ups tell the kinds apart.
enum T3DSObjectKind { okOther, okMesh, okLight, okCamera };

enum TDBType3DS { dbUnknown, dbMeshFile, dbProjectFile, dbMaterialFile };

// One chunk of the tree. Offsets index the database's bytes: the data runs from Start to
// ChildStart, the children from ChildStart to End (ChildStart = End for a chunk read as a leaf).
struct T3DSChunk
{
  Word Id = 0;
  size_t Start = 0, ChildStart = 0, End = 0;
  std::vector<T3DSChunk> Children;
};

// The bytes of a file and its chunk tree. Kind follows the root chunk: a 3DS file, a project file,
// a material library, or unknown (any other root: no chunks).
class TDatabase3DS
{
public:
  TDBType3DS Kind() const { return FKind; }
  const T3DSChunk& Root() const { return FRoot; }
  const String& Bytes() const { return FBytes; }
  // The first chunk of AId below AFrom, depth first; nullptr when none.
  const T3DSChunk* FindChunk(const T3DSChunk& AFrom, Word AId) const;

private:
  friend class TFile3DS;
  TDBType3DS FKind = dbUnknown;
  String FBytes;
  T3DSChunk FRoot;
};

// The named objects of a 3DS or project file in file order, by kind. Raises E3DSError with
// E3DSNoDatabase before a file was read, E3DSWrongDatabase for a material library, E3DSInvalidIndex
// for an index outside a list; a look-up by a name that belongs to another kind of object raises
// E3DSWrongObject; a name absent from the file gives nullptr.
class TObjectList
{
public:
  Integer MeshCount() const;
  const T3DSMesh& Mesh(Integer AIndex) const;
  const T3DSMesh* MeshByName(const String& AName) const;
  Integer LightCount() const;
  const T3DSLight& Light(Integer AIndex) const;
  const T3DSLight* LightByName(const String& AName) const;
  Integer CameraCount() const;
  const T3DSCamera& Camera(Integer AIndex) const;
  const T3DSCamera* CameraByName(const String& AName) const;

private:
  friend class TFile3DS;
  friend class T3DSReader;
  template <class T>
  const T* ByName(const std::vector<T>& AList, T3DSObjectKind AKind, const String& AName) const;
  const TDatabase3DS* FDatabase = nullptr;
  std::vector<T3DSMesh> FMeshes;
  std::vector<T3DSLight> FLights;
  std::vector<T3DSCamera> FCameras;
  std::vector<std::pair<String, T3DSObjectKind>> FNames;   // every named object, in file order
};

// The material entries of any kind of file (a material library holds nothing else). Raises
// E3DSError with E3DSNoDatabase before a file was read and E3DSInvalidIndex outside the list.
class TMaterialList
{
public:
  Integer Count() const;
  const T3DSMaterial& Material(Integer AIndex) const;
  // By name, ignoring ASCII case; nullptr when absent.
  const T3DSMaterial* MaterialByName(const String& AName) const;

private:
  friend class TFile3DS;
  friend class T3DSReader;
  const TDatabase3DS* FDatabase = nullptr;
  std::vector<T3DSMaterial> FMaterials;
};

// One key of a track: its frame, the spline settings its flags name, its value (3 coordinates,
// an angle and an axis, or one number, as the track holds) or the target name of a morph key.
struct T3DSKey
{
  Cardinal Frame = 0;
  Word SplineFlags = 0;
  Single Tension = 0, Continuity = 0, Bias = 0, EaseTo = 0, EaseFrom = 0;
  Single Value[4] = {};
  String Text;
};

struct T3DSTrack
{
  Word Flags = 0;
  std::vector<T3DSKey> Keys;
};

enum T3DSNodeKind { nkAmbient, nkObject, nkCamera, nkCameraTarget, nkLight, nkLightTarget, nkSpotLight };

// A keyframer node: Name is the node's object name, joined with "." to its instance name when it
// has one; Parent is the node id of its parent (-1 for none).
struct T3DSMotion
{
  T3DSNodeKind Kind = nkObject;
  Integer NodeId = -1;
  String Name;
  Word Flags1 = 0, Flags2 = 0;
  Integer Parent = -1;
  TVector3f Pivot{};
  TVector3f BoundMin{}, BoundMax{};
  Single MorphSmooth = 0;
  T3DSTrack Position, Rotation, Scale, FieldOfView, Roll, Color, Hotspot, Falloff, Morph, Hide;
};

struct T3DSKFSettings
{
  Word Revision = 0;
  String FileName;
  Cardinal AnimLength = 0;
  Cardinal SegmentFrom = 0, SegmentTo = 0;
  Cardinal CurrentFrame = 0;
};

// The keyframer of a 3DS or project file; the checks are those of TObjectList. Read, not used by
// the loader.
class TKeyFramer
{
public:
  const T3DSKFSettings& Settings() const;
  Integer MotionCount() const;
  const T3DSMotion& Motion(Integer AIndex) const;
  // Nodes by their (joined) name: an object node, a camera node, a light node (omni or spot).
  const T3DSMotion* MeshMotionByName(const String& AName) const;
  const T3DSMotion* CameraMotionByName(const String& AName) const;
  const T3DSMotion* LightMotionByName(const String& AName) const;

private:
  friend class TFile3DS;
  friend class T3DSReader;
  const T3DSMotion* ByName(const String& AName, std::initializer_list<T3DSNodeKind> AKinds) const;
  const TDatabase3DS* FDatabase = nullptr;
  T3DSKFSettings FSettings;
  std::vector<T3DSMotion> FMotions;
};

class TFile3DS
{
public:
  // Reads the whole stream from position 0 into the database and fills the lists. A root other
  // than a 3DS file, material library or project file gives an empty database. Raises E3DSError
  // for a malformed chunk; a child that runs past its parent's end is dropped, and the parent ends
  // there. Lists that hold fewer coordinates or smoothing entries than their count read the rest
  // as 0. A failed read leaves no database.
  void LoadFromStream(TStream* AStream);

  // nullptr before a file was read.
  const TDatabase3DS* Database() const { return FDatabase.get(); }
  const TObjectList& Objects() const { return FObjects; }
  const TMaterialList& Materials() const { return FMaterials; }
  const TKeyFramer& KeyFramer() const { return FKeyFramer; }

private:
  std::unique_ptr<TDatabase3DS> FDatabase;
  TObjectList FObjects;
  TMaterialList FMaterials;
  TKeyFramer FKeyFramer;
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
