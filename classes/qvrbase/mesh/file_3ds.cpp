// file_3ds.cpp - 3DS chunk reading and the mesh objects and materials built from it.
#include "qvrbase/mesh/file_3ds.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

// Turns the bytes of a 3DS file into a chunk tree, then into lists of materials, meshes, lights,
// cameras and keyframe motions, and builds mesh objects from the visible meshes.
// TFile3DS::LoadFromStream drives T3DSReader, whose tree must be read before its lists, since the
// lists take their byte ranges from it. The lists share a database pointer that is set once a load
// succeeds; their accessors check it first. TQVR3DSVectorFile loads through a temporary TFile3DS,
// copies the points, splits vertices by smoothing group to get normals, and makes face groups by
// material.
const char* const E3DSInvalidChunk =
    "An invalid Chunk structure was encountered while reading\nthe database. Usually caused by a corrupt database or file.";
const char* const E3DSNoMemory = "Not enough memory to complete operation.";
const char* const E3DSNoDatabase = "The database passed as an argument has not be created yet.";
const char* const E3DSWrongDatabase = "The database passed as an argument is the wrong kind of\ndatabase for this function.";
const char* const E3DSWrongObject =
    "The Name passed to the functions exists but is not the type of object asked for.\nFor example asking for a mesh "
    "object with the GetCameraByName3DS function.";
// The %d is filled by Check3DSIndex with the refused index.
const char* const E3DSInvalidIndex = "Invalid index %d.";

namespace {

// The values are matched against 16-bit ids from the file. The node ids 0xB001 to 0xB007 must stay
// contiguous: ChildOffset and KeyFramer test them as a range, and Node subtracts the first one to
// get the node kind.
enum : Word {
  c3DSMain = 0x4D4D, c3DSMaterialLibrary = 0x3DAA, c3DSProject = 0xC23D, c3DSMeshData = 0x3D3D,
  c3DSMaterial = 0xAFFF, c3DSMaterialName = 0xA000, c3DSAmbient = 0xA010, c3DSDiffuse = 0xA020,
  c3DSSpecular = 0xA030, c3DSShininess = 0xA040, c3DSShininessStrength = 0xA041, c3DSTextureMap = 0xA200,
  c3DSMapName = 0xA300, c3DSColorFloat = 0x0010, c3DSColor24 = 0x0011, c3DSLinearColor24 = 0x0012,
  c3DSPercentInt = 0x0030, c3DSPercentFloat = 0x0031, c3DSNamedObject = 0x4000, c3DSHidden = 0x4010,
  c3DSTriangleMesh = 0x4100, c3DSVertexList = 0x4110, c3DSFaceList = 0x4120, c3DSFaceMaterial = 0x4130,
  c3DSTexCoords = 0x4140, c3DSSmoothing = 0x4150, c3DSLocalMatrix = 0x4160,
  c3DSLight = 0x4600, c3DSSpotLight = 0x4610, c3DSLightOff = 0x4620, c3DSLightMultiplier = 0x465B,
  c3DSCamera = 0x4700, c3DSCameraRanges = 0x4720,
  c3DSKeyFramer = 0xB000, c3DSAmbientNode = 0xB001, c3DSObjectNode = 0xB002, c3DSCameraNode = 0xB003,
  c3DSCameraTargetNode = 0xB004, c3DSLightNode = 0xB005, c3DSLightTargetNode = 0xB006, c3DSSpotLightNode = 0xB007,
  c3DSKFSegment = 0xB008, c3DSKFCurrentFrame = 0xB009, c3DSKFHeader = 0xB00A, c3DSNodeHeader = 0xB010,
  c3DSInstanceName = 0xB011, c3DSPivot = 0xB013, c3DSBoundBox = 0xB014, c3DSMorphSmooth = 0xB015,
  c3DSPositionTrack = 0xB020, c3DSRotationTrack = 0xB021, c3DSScaleTrack = 0xB022, c3DSFOVTrack = 0xB023,
  c3DSRollTrack = 0xB024, c3DSColorTrack = 0xB025, c3DSMorphTrack = 0xB026, c3DSHotspotTrack = 0xB027,
  c3DSFalloffTrack = 0xB028, c3DSHideTrack = 0xB029, c3DSNodeId = 0xB030,
};

// Marks a chunk without children. It can't be 0, because 0 is a real offset: the children then
// begin right at the chunk's data.
constexpr size_t c3DSLeaf = size_t(-1);

[[noreturn]] void Raise3DSInvalid() { throw E3DSError(E3DSInvalidChunk); }

// The sub-chunk ids a material entry may hold.
bool Known3DSMaterialChunk(Word AId)
{
  // The last range takes even ids only: 0xA32A and 0xA32C pass, 0xA32B does not.
  if ((AId >= 0x8000 && AId <= 0x80FF) || (AId >= 0xA080 && AId <= 0xA085) || (AId >= 0xA32A && AId <= 0xA34C && AId % 2 == 0))
    return true;
  static const Word Ids[] = {0xA000, 0xA010, 0xA020, 0xA030, 0xA040, 0xA041, 0xA042, 0xA050, 0xA052, 0xA053,
                             0xA087, 0xA088, 0xA08A, 0xA08C, 0xA08E, 0xA100, 0xA200, 0xA204, 0xA210, 0xA220,
                             0xA230, 0xA240, 0xA250, 0xA310, 0xA320, 0xA321, 0xA322, 0xA324, 0xA325, 0xA326,
                             0xA328};
  return std::find(std::begin(Ids), std::end(Ids), AId) != std::end(Ids);
}

bool Is3DSRoot(Word AId) { return AId == c3DSMain || AId == c3DSMaterialLibrary || AId == c3DSProject; }

// AMeshData is true for lists that a material file cannot fill (objects and motions) and false for
// materials, which every kind of file may hold. The null test has to come first because Kind() is
// called on the pointer.
void Check3DSDatabase(const TDatabase3DS* ADatabase, bool AMeshData)
{
  if (!ADatabase)
    throw E3DSError(E3DSNoDatabase);
  if (AMeshData && ADatabase->Kind() == dbMaterialFile)
    throw E3DSError(E3DSWrongDatabase);
}

// Accepts 0 to ACount - 1, so an empty list refuses every index. The sign is tested before the
// cast to the unsigned size.
void Check3DSIndex(Integer AIndex, size_t ACount)
{
  if (AIndex < 0 || size_t(AIndex) >= ACount)
    throw E3DSError(Format(E3DSInvalidIndex, AIndex));
}

// Entry AIndex of a list of the database, both checked first.
template <class T>
const T& Checked3DSItem(const TDatabase3DS* ADatabase, bool AMeshData, const std::vector<T>& AList, Integer AIndex)
{
  Check3DSDatabase(ADatabase, AMeshData);
  Check3DSIndex(AIndex, AList.size());
  return AList[size_t(AIndex)];
}

}  // namespace

// Reads the chunk tree of a file's bytes, then the lists from the tree. Values past a chunk's end
// read as 0 where the lists allow it.
class T3DSReader
{
public:
  // Records the address and length of the database's bytes, so they must be loaded before the
  // reader is made and stay unchanged while it is used. The lists are held by reference and filled
  // in place.
  T3DSReader(TDatabase3DS& ADatabase, TObjectList& AObjects, TMaterialList& AMaterials, TKeyFramer& AKeyFramer)
    : FData(reinterpret_cast<const Byte*>(ADatabase.Bytes().data())), FSize(ADatabase.Bytes().size()),
      FObjects(AObjects), FMaterials(AMaterials), FKeyFramer(AKeyFramer)
  {
  }

  // The tree below the root; false (nothing read) for a root of another kind.
  bool ReadTree(T3DSChunk& ARoot)
  {
    // A chunk header is 6 bytes: a 16-bit id, then a 32-bit length that counts the header too.
    // Input shorter than that is treated like an unknown root, not as an error.
    if (FSize < 6 || !Is3DSRoot(Word16(0, FSize)))
      return false;
    const Cardinal Length = Word32(2, FSize);
    if (Length < 6)
      Raise3DSInvalid();
    ARoot.Id = Word16(0, FSize);
    ARoot.Start = ARoot.ChildStart = 6;
    // A root length beyond the end of the data is cut to the size at hand, so a truncated file
    // still gives the chunks that are complete. Children get no such allowance: ReadChildren drops
    // one that overruns its parent.
    ARoot.End = std::min<size_t>(Length, FSize);
    ReadChildren(ARoot);
    return true;
  }

  // Needs a tree filled by ReadTree. Materials are taken both directly below the root and inside
  // the mesh data, while objects and key frames are passed over for a material file. Chunks of
  // other ids are ignored here.
  void ReadLists(const T3DSChunk& ARoot, TDBType3DS AKind)
  {
    for (const T3DSChunk& C : ARoot.Children) {
      if (C.Id == c3DSMaterial)
        Material(C);
      else if (C.Id == c3DSMeshData) {
        for (const T3DSChunk& D : C.Children)
          if (D.Id == c3DSMaterial)
            Material(D);
          else if (D.Id == c3DSNamedObject && AKind != dbMaterialFile)
            NamedObject(D);
      } else if (C.Id == c3DSKeyFramer && AKind != dbMaterialFile)
        KeyFramer(C);
    }
  }

private:
  Word Word16(size_t AAt, size_t AEnd) const
  {
    // Low byte first: the bytes 30 B0 give 0xB030. The bound is the end of the chunk being read,
    // not of the file, so a short chunk yields 0 instead of bytes of its neighbour.
    return AAt + 2 <= AEnd ? Word(FData[AAt] | FData[AAt + 1] << 8) : 0;
  }
  Cardinal Word32(size_t AAt, size_t AEnd) const
  {
    return AAt + 4 <= AEnd ? Cardinal(FData[AAt]) | Cardinal(FData[AAt + 1]) << 8 | Cardinal(FData[AAt + 2]) << 16 |
                                 Cardinal(FData[AAt + 3]) << 24
                           : 0;
  }
  Single Float32(size_t AAt, size_t AEnd) const
  {
    const Cardinal Bits = Word32(AAt, AEnd);
    Single F;
    // Copies the bit pattern rather than converting the number. A value past the end arrives as
    // zero bits, which is 0.0.
    std::memcpy(&F, &Bits, 4);
    return F;
  }
  TVector3f Vector(size_t AAt, size_t AEnd) const
  {
    return {Float32(AAt, AEnd), Float32(AAt + 4, AEnd), Float32(AAt + 8, AEnd)};
  }
  // A NUL-terminated text from AAt; AAt moves past the NUL. No NUL before AEnd: invalid chunk.
  String Text(size_t& AAt, size_t AEnd) const
  {
    const Byte* Begin = FData + AAt;
    // An AAt at or past AEnd searches zero bytes, finds no NUL and so ends in the invalid chunk
    // error, without the subtraction wrapping around.
    const Byte* Nul = static_cast<const Byte*>(std::memchr(Begin, 0, AEnd > AAt ? AEnd - AAt : 0));
    if (!Nul)
      Raise3DSInvalid();
    String Result(reinterpret_cast<const char*>(Begin), size_t(Nul - Begin));
    AAt = size_t(Nul - FData) + 1;
    return Result;
  }
  // Data of a chunk, from where its children would begin, as a byte count.
  static size_t DataBytes(const T3DSChunk& C) { return C.ChildStart - C.Start; }

  // Where the children of AChild (a chunk inside AParent) begin, counted from its data; c3DSLeaf for
  // a chunk that holds none where it lies. Only the chunks read below hold children, so the depth of
  // the tree is bounded whatever the file nests.
  size_t ChildOffset(Word AParent, const T3DSChunk& AChild) const
  {
    const size_t Bytes = AChild.End - AChild.Start;
    // For chunks with a prefix of known size before their children. A prefix longer than the chunk
    // is refused here, which is why the list readers can take the values between Start and
    // ChildStart without checking again.
    auto Fixed = [&](size_t APrefix) {
      if (APrefix > Bytes)
        Raise3DSInvalid();
      return APrefix;
    };
    const Word Id = AChild.Id;
    if (Is3DSRoot(AParent))
      return Id == c3DSMeshData || Id == c3DSMaterial || Id == c3DSKeyFramer ? 0 : c3DSLeaf;
    switch (AParent) {
    case c3DSMeshData:
      if (Id == c3DSMaterial)
        return 0;
      if (Id == c3DSNamedObject) {
        // The children follow the object's name, so their offset is the name's length plus one for
        // the NUL: "Box" gives 4. NamedObject reads the same text again to get the name itself.
        size_t At = AChild.Start;
        Text(At, AChild.End);
        return At - AChild.Start;
      }
      return c3DSLeaf;
    case c3DSMaterial:
      return Id == c3DSAmbient || Id == c3DSDiffuse || Id == c3DSSpecular || Id == c3DSShininess ||
                     Id == c3DSShininessStrength || Id == 0xA042 || Id == 0xA050 || Id == 0xA052 || Id == 0xA053 ||
                     Id == c3DSTextureMap
                 ? 0
                 : c3DSLeaf;
    case c3DSNamedObject:
      // A light starts with a position of three floats, 12 bytes. A camera has 32: position,
      // target, bank and lens, or eight floats.
      return Id == c3DSTriangleMesh ? 0 : Id == c3DSLight ? Fixed(12) : Id == c3DSCamera ? Fixed(32) : c3DSLeaf;
    case c3DSTriangleMesh:
      // The prefix is the 16-bit face count and 8 bytes a face, so 12 faces put the children at
      // offset 98. Material groups and smoothing data come after that.
      return Id == c3DSFaceList ? Fixed(2 + size_t(Word16(AChild.Start, AChild.End)) * 8) : c3DSLeaf;
    // 20 bytes are the target's three floats, the hotspot and the falloff.
    case c3DSLight: return Id == c3DSSpotLight ? Fixed(20) : c3DSLeaf;
    case c3DSKeyFramer: return Id >= c3DSAmbientNode && Id <= c3DSSpotLightNode ? 0 : c3DSLeaf;
    default: return c3DSLeaf;
    }
  }

  // The children of AParent from its ChildStart to its End. A length below 6 cannot advance and
  // is refused; a child running past the end is dropped and ends the parent.
  void ReadChildren(T3DSChunk& AParent)
  {
    size_t Pos = AParent.ChildStart;
    // Fewer than 6 bytes left cannot hold another header; such a remainder is ignored.
    while (Pos + 6 <= AParent.End) {
      const Cardinal Length = Word32(Pos + 2, AParent.End);
      if (Length < 6)
        Raise3DSInvalid();
      // Compared with what is left instead of adding Length to Pos. The loop condition keeps Pos
      // below End, so the subtraction cannot wrap.
      if (Length > AParent.End - Pos)
        return;
      // The reference stays good through the recursion below, which appends to C's own children
      // and not to the parent's; the next emplace_back here may move C.
      T3DSChunk& C = AParent.Children.emplace_back();
      C.Id = Word16(Pos, AParent.End);
      C.Start = Pos + 6;
      // A leaf keeps ChildStart at its End, so its whole payload counts as data and its child list
      // stays empty. For a chunk with children, ChildStart is moved back below to the end of its
      // prefix.
      C.End = C.ChildStart = Pos + Length;
      if (const size_t Offset = ChildOffset(AParent.Id, C); Offset != c3DSLeaf) {
        C.ChildStart = C.Start + Offset;
        ReadChildren(C);
      }
      Pos += Length;
    }
  }

  // The colour of a chunk's colour sub-chunks: the linear 24-bit one over the float one over the
  // 24-bit one.
  TVector3f Color(const T3DSChunk& C) const
  {
    TVector3f Bytes{}, Floats{}, Linear{};
    bool HasBytes = false, HasFloats = false, HasLinear = false;
    for (const T3DSChunk& D : C.Children) {
      auto ReadBytes = [&](TVector3f& AOut) {
        // Bytes 0 to 255 become 0 to 1, so 51 gives 0.2. A component the chunk does not hold
        // becomes 0.
        for (size_t K = 0; K < 3; ++K)
          AOut[int(K)] = D.Start + K < D.End ? Single(FData[D.Start + K]) / 255.0f : 0.0f;
      };
      if (D.Id == c3DSColor24) {
        ReadBytes(Bytes);
        HasBytes = true;
      } else if (D.Id == c3DSColorFloat) {
        Floats = Vector(D.Start, D.End);
        HasFloats = true;
      } else if (D.Id == c3DSLinearColor24) {
        ReadBytes(Linear);
        HasLinear = true;
      }
    }
    // The choice is made after the loop so that it depends on the kinds present and not on their
    // order in the file. With no colour sub-chunk the result is black.
    return HasLinear ? Linear : HasFloats ? Floats : HasBytes ? Bytes : TVector3f{};
  }

  // A float percentage wins over an integer one in either order: HasFloat stops a later integer
  // from replacing it, and a float overwrites an earlier integer. The integer is signed and in
  // hundredths, so 50 gives 0.5; the float is taken as it stands. Nothing limits the result to
  // 0..1 here.
  Single Percentage(const T3DSChunk& C) const
  {
    Single Result = 0;
    bool HasFloat = false;
    for (const T3DSChunk& D : C.Children)
      if (D.Id == c3DSPercentInt && !HasFloat)
        Result = Single(SmallInt(Word16(D.Start, D.End))) / 100.0f;
      else if (D.Id == c3DSPercentFloat) {
        Result = Float32(D.Start, D.End);
        HasFloat = true;
      }
    return Result;
  }

  // Stricter than the other list readers: a sub-chunk id outside the known set fails the load,
  // while objects, meshes and key frames skip ids they do not handle. Known ids without a case
  // below are accepted and ignored.
  void Material(const T3DSChunk& C)
  {
    if (C.Id != c3DSMaterial)
      Raise3DSInvalid();
    T3DSMaterial M;
    for (const T3DSChunk& D : C.Children) {
      if (!Known3DSMaterialChunk(D.Id))
        Raise3DSInvalid();
      size_t At = D.Start;
      switch (D.Id) {
      case c3DSMaterialName: M.Name = Text(At, D.End); break;
      case c3DSAmbient: M.Ambient = Color(D); break;
      case c3DSDiffuse: M.Diffuse = Color(D); break;
      case c3DSSpecular: M.Specular = Color(D); break;
      case c3DSShininess: M.Shininess = Percentage(D); break;
      case c3DSShininessStrength: M.ShininessStrength = Percentage(D); break;
      case c3DSTextureMap:
        for (const T3DSChunk& E : D.Children) {
          size_t Name = E.Start;
          if (E.Id == c3DSMapName)
            M.TextureName = Text(Name, E.End);
        }
        break;
      default: break;
      }
    }
    // Kept in file order, which matters for duplicate names: MaterialByName returns the first
    // match.
    FMaterials.FMaterials.push_back(std::move(M));
  }

  // The first mesh, light or camera chunk settles the object's kind; further ones in the same
  // object are ignored because Kind is no longer okOther. Each object thus adds at most one entry
  // to the typed lists.
  void NamedObject(const T3DSChunk& C)
  {
    size_t At = C.Start;
    const String Name = Text(At, C.End);
    bool Hidden = false;
    T3DSObjectKind Kind = okOther;
    for (const T3DSChunk& D : C.Children) {
      if (D.Id == c3DSHidden)
        Hidden = true;
      else if (Kind == okOther && D.Id == c3DSTriangleMesh) {
        Kind = okMesh;
        T3DSMesh& Mesh = FObjects.FMeshes.emplace_back();
        Mesh.Name = Name;
        TriangleMesh(D, Mesh);
      } else if (Kind == okOther && D.Id == c3DSLight) {
        Kind = okLight;
        Light(D, FObjects.FLights.emplace_back()).Name = Name;
      } else if (Kind == okOther && D.Id == c3DSCamera) {
        Kind = okCamera;
        Camera(D, FObjects.FCameras.emplace_back()).Name = Name;
      }
    }
    // The hidden chunk may follow the object's data.
    if (Kind == okMesh)
      FObjects.FMeshes.back().Hidden = Hidden;
    else if (Kind == okLight)
      FObjects.FLights.back().Hidden = Hidden;
    else if (Kind == okCamera)
      FObjects.FCameras.back().Hidden = Hidden;
    // Objects of no handled kind are recorded too, as okOther. A lookup by such a name can then
    // report a wrong type instead of a missing object.
    FObjects.FNames.emplace_back(Name, Kind);
  }

  // Fills the new list entry in place and returns it so that NamedObject can set the name in the
  // same statement. Fields whose chunks are absent keep the defaults of T3DSLight.
  T3DSLight& Light(const T3DSChunk& C, T3DSLight& ALight) const
  {
    ALight.Position = Vector(C.Start, C.ChildStart);
    ALight.Color = Color(C);
    for (const T3DSChunk& D : C.Children)
      if (D.Id == c3DSLightOff)
        ALight.Off = true;
      else if (D.Id == c3DSLightMultiplier)
        ALight.Multiplier = Float32(D.Start, D.End);
      else if (D.Id == c3DSSpotLight) {
        ALight.Spot = true;
        // ChildOffset made sure that these 20 bytes are present: target at 0, hotspot at 12,
        // falloff at 16.
        ALight.Target = Vector(D.Start, D.ChildStart);
        ALight.Hotspot = Float32(D.Start + 12, D.ChildStart);
        ALight.Falloff = Float32(D.Start + 16, D.ChildStart);
      }
    return ALight;
  }

  T3DSCamera& Camera(const T3DSChunk& C, T3DSCamera& ACamera) const
  {
    ACamera.Position = Vector(C.Start, C.ChildStart);
    ACamera.Target = Vector(C.Start + 12, C.ChildStart);
    ACamera.Bank = Float32(C.Start + 24, C.ChildStart);
    ACamera.Lens = Float32(C.Start + 28, C.ChildStart);
    for (const T3DSChunk& D : C.Children)
      if (D.Id == c3DSCameraRanges) {
        ACamera.NearRange = Float32(D.Start, D.End);
        ACamera.FarRange = Float32(D.Start + 4, D.End);
      }
    return ACamera;
  }

  void TriangleMesh(const T3DSChunk& C, T3DSMesh& AMesh)
  {
    for (const T3DSChunk& D : C.Children) {
      // Vertex and coordinate lists start with this 16-bit count, which limits them to 65535
      // entries. It is read for other chunks as well but has no use there.
      const Integer Count = Word16(D.Start, D.End);
      switch (D.Id) {
      case c3DSVertexList:
        // Must run before the resize, so that a count far beyond the chunk's data is charged to
        // the file's allowance before memory is taken for it.
        CountMissing(D.End - D.Start, 2, Count, 12);
        AMesh.Vertices.resize(size_t(Count));
        for (Integer I = 0; I < Count; ++I)
          AMesh.Vertices[size_t(I)] = Vector(D.Start + 2 + size_t(I) * 12, D.End);
        break;
      case c3DSTexCoords:
        CountMissing(D.End - D.Start, 2, Count, 8);
        AMesh.TexCoords.resize(size_t(Count));
        for (Integer I = 0; I < Count; ++I) {
          const size_t P = D.Start + 2 + size_t(I) * 8;
          // The file stores two floats per vertex; the third component is set to 0 because the
          // coordinates share the vector type of the points.
          AMesh.TexCoords[size_t(I)] = {Float32(P, D.End), Float32(P + 4, D.End), 0};
        }
        break;
      case c3DSFaceList: FaceList(D, AMesh); break;
      case c3DSLocalMatrix:
        for (size_t K = 0; K < 12; ++K)
          AMesh.LocalMatrix[K] = Float32(D.Start + 4 * K, D.End);
        break;
      default: break;
      }
    }
  }

  // The tree's reading made sure that the faces lie inside the chunk's data.
  void FaceList(const T3DSChunk& C, T3DSMesh& AMesh)
  {
    const Integer Count = Word16(C.Start, C.ChildStart);
    AMesh.Faces.resize(size_t(Count));
    // If a mesh holds a second face list, it replaces the first. Groups and smoothing values refer
    // to faces by index, so the old ones must go with the old faces.
    AMesh.MaterialGroups.clear();
    AMesh.Smoothing.clear();
    for (Integer I = 0; I < Count; ++I) {
      const size_t P = C.Start + 2 + size_t(I) * 8;
      T3DSFace& F = AMesh.Faces[size_t(I)];
      // Three vertex indices and a word of flags. The indices are not compared with the vertex
      // count here, since the vertex list may come later in the file;
      // TQVR3DSVectorFile::LoadFromStream does that.
      F = {Word16(P, C.ChildStart), Word16(P + 2, C.ChildStart), Word16(P + 4, C.ChildStart), Word16(P + 6, C.ChildStart)};
    }
    for (const T3DSChunk& D : C.Children) {
      if (D.Id == c3DSFaceMaterial) {
        size_t At = D.Start;
        T3DSMaterialGroup Group;
        Group.MaterialName = Text(At, D.End);
        // Text has moved At past the name's NUL, where the count lies; the face indices start 2
        // bytes further on.
        const Integer Faces = Word16(At, D.End);
        // Unlike vertices, missing indices are refused: read as 0 they would silently assign face
        // 0 to the group.
        if (At + 2 + size_t(Faces) * 2 > D.End)
          Raise3DSInvalid();
        for (Integer K = 0; K < Faces; ++K) {
          const Integer Face = Word16(At + 2 + size_t(K) * 2, D.End);
          // Keeps group entries within 0 to Count - 1, which lets the mesh builder use them
          // directly as indices into its corner array.
          if (Face >= Count)
            throw E3DSError(Format("3DS: object \"%s\": material group \"%s\" names face %d of %d", AMesh.Name,
                                   Group.MaterialName, Face, Count));
          Group.Faces.push_back(Face);
        }
        AMesh.MaterialGroups.push_back(std::move(Group));
      } else if (D.Id == c3DSSmoothing) {
        // This list has no count of its own: it holds 4 bytes for each face, hence a head of 0.
        // Missing entries become 0, which means no smoothing group.
        CountMissing(D.End - D.Start, 0, Count, 4);
        AMesh.Smoothing.resize(size_t(Count));
        for (Integer K = 0; K < Count; ++K)
          AMesh.Smoothing[size_t(K)] = Word32(D.Start + size_t(K) * 4, D.End);
      }
    }
  }

  void KeyFramer(const T3DSChunk& C)
  {
    T3DSKFSettings& S = FKeyFramer.FSettings;
    for (const T3DSChunk& D : C.Children) {
      size_t At = D.Start;
      switch (D.Id) {
      case c3DSKFHeader:
        S.Revision = Word16(At, D.End);
        // The name has no fixed length, so the animation length can be found only after Text has
        // moved At past it.
        At += 2;
        S.FileName = Text(At, D.End);
        S.AnimLength = Word32(At, D.End);
        break;
      case c3DSKFSegment:
        S.SegmentFrom = Word32(At, D.End);
        S.SegmentTo = Word32(At + 4, D.End);
        break;
      case c3DSKFCurrentFrame: S.CurrentFrame = Word32(At, D.End); break;
      default:
        if (D.Id >= c3DSAmbientNode && D.Id <= c3DSSpotLightNode)
          Node(D);
        break;
      }
    }
  }

  void Node(const T3DSChunk& C)
  {
    T3DSMotion& M = FKeyFramer.FMotions.emplace_back();
    // The kind is the id's distance from the first node id, 0xB002 giving 1. This relies on
    // T3DSNodeKind listing its values in the order of the ids.
    M.Kind = T3DSNodeKind(C.Id - c3DSAmbientNode);
    String Instance;
    for (const T3DSChunk& D : C.Children) {
      size_t At = D.Start;
      switch (D.Id) {
      case c3DSNodeId: M.NodeId = Word16(At, D.End); break;
      case c3DSNodeHeader: {
        M.Name = Text(At, D.End);
        M.Flags1 = Word16(At, D.End);
        M.Flags2 = Word16(At + 2, D.End);
        const Word Parent = Word16(At + 4, D.End);
        // 0xFFFF stands for no parent and becomes -1; other values are kept as node numbers.
        M.Parent = Parent == 0xFFFF ? -1 : Integer(Parent);
        break;
      }
      case c3DSInstanceName: Instance = Text(At, D.End); break;
      case c3DSPivot: M.Pivot = Vector(At, D.End); break;
      case c3DSBoundBox:
        M.BoundMin = Vector(At, D.End);
        M.BoundMax = Vector(At + 12, D.End);
        break;
      case c3DSMorphSmooth: M.MorphSmooth = Float32(At, D.End); break;
      case c3DSPositionTrack: Track(D, 3, M.Position); break;
      case c3DSRotationTrack: Track(D, 4, M.Rotation); break;
      case c3DSScaleTrack: Track(D, 3, M.Scale); break;
      case c3DSFOVTrack: Track(D, 1, M.FieldOfView); break;
      case c3DSRollTrack: Track(D, 1, M.Roll); break;
      case c3DSColorTrack: Track(D, 3, M.Color); break;
      case c3DSMorphTrack: Track(D, -1, M.Morph); break;
      case c3DSHotspotTrack: Track(D, 1, M.Hotspot); break;
      case c3DSFalloffTrack: Track(D, 1, M.Falloff); break;
      case c3DSHideTrack: Track(D, 0, M.Hide); break;
      default: break;
      }
    }
    // Joined after the loop because the instance name may come before or after the node header,
    // which sets the name. A node "Box" with instance "Left" becomes "Box.Left", and that is the
    // name the motion lookups need.
    if (!Instance.empty())
      M.Name += "." + Instance;
  }

  // A track: flags, 8 bytes unused, the key count, then the keys, each a frame, spline flags, the
  // spline values those flags name, and AValues numbers (-1: a name). A key the chunk does not hold
  // in full makes the chunk invalid.
  void Track(const T3DSChunk& C, int AValues, T3DSTrack& ATrack)
  {
    size_t At = C.Start;
    auto Need = [&](size_t ABytes) {
      // At never passes C.End, since each advance follows a Need or a Text that stayed inside the
      // chunk. The subtraction therefore cannot wrap.
      if (C.End - At < ABytes)
        Raise3DSInvalid();
    };
    Need(14);
    ATrack.Flags = Word16(At, C.End);
    const Cardinal Count = Word32(At + 10, C.End);
    At += 14;
    ATrack.Keys.clear();
    // The smallest key takes 6 bytes, so the room left in the chunk limits the reservation: with
    // 60 bytes left, a count in the millions reserves 10 keys. The loop then fails at the first
    // key that does not fit.
    ATrack.Keys.reserve(std::min<size_t>(Count, (C.End - At) / 6));
    for (Cardinal K = 0; K < Count; ++K) {
      Need(6);
      T3DSKey& Key = ATrack.Keys.emplace_back();
      Key.Frame = Word32(At, C.End);
      Key.SplineFlags = Word16(At + 4, C.End);
      At += 6;
      // The order is that of the flag bits and of the values in the file. SplineFlags 0x05 has
      // bits 0 and 2 set, so a tension and then a bias are read, 8 bytes in all; the other three
      // keep their defaults.
      Single* const Spline[] = {&Key.Tension, &Key.Continuity, &Key.Bias, &Key.EaseTo, &Key.EaseFrom};
      for (size_t Bit = 0; Bit < 5; ++Bit)
        if (Key.SplineFlags & (1u << Bit)) {
          Need(4);
          *Spline[Bit] = Float32(At, C.End);
          At += 4;
        }
      if (AValues < 0)
        Key.Text = Text(At, C.End);
      // A hide track passes 0, so its keys carry no numbers beyond the spline values.
      for (int V = 0; V < AValues; ++V) {
        Need(4);
        Key.Value[V] = Float32(At, C.End);
        At += 4;
      }
    }
  }

  // Entries a list names past its chunk's end read as 0, but no more than one full list's worth
  // in the whole file: a few bytes must not make a giant mesh. ABytes is the chunk's data, AHead
  // the bytes before its entries of AEntryBytes each.
  void CountMissing(size_t ABytes, size_t AHead, Integer ACount, size_t AEntryBytes)
  {
    // Counts whole entries only. A vertex chunk of 26 data bytes holds (26 - 2) / 12 = 2 vertices;
    // if it names 5, then 3 are added to the total.
    const Int64 Held = Int64((ABytes > AHead ? ABytes - AHead : 0) / AEntryBytes);
    if (ACount > Held)
      FMissing += ACount - Held;
    if (FMissing > c3DSMissingCeiling)
      throw E3DSError(Format("3DS: the lists name %d more entries than their chunks hold (at most %d may be missing)",
                             FMissing, c3DSMissingCeiling));
  }

  static constexpr Int64 c3DSMissingCeiling = 65535;
  // Summed over all lists of the file and never reset, so many small shortfalls count together.
  // One reader must therefore serve one file.
  Int64 FMissing = 0;
  const Byte* FData;
  size_t FSize;
  TObjectList& FObjects;
  TMaterialList& FMaterials;
  TKeyFramer& FKeyFramer;
};

namespace {

// Per vertex while normals are built: whether a face used it, and its table: per smoothing bit the
// vertex that stands for it in that group. Tables are made for the vertices faces use alone: a list
// may name thousands that no face reaches.
struct T3DSVertexState
{
  bool Used = false;
  Integer Table = -1;                  // index in the tables, -1 while all its entries are -1
};
using T3DSVertexTable = std::array<Integer, 32>;

// AGroup must not be 0, or the loop would never end; the caller uses -1 for faces without a group.
// A face in several groups is placed by its lowest one: 0x0C gives 2.
Integer Lowest3DSBit(Cardinal AGroup)
{
  Integer Bit = 0;
  while (!(AGroup & 1u)) {
    AGroup >>= 1;
    ++Bit;
  }
  return Bit;
}

// The library material for a 3DS material name; created from the file's material (or with the
// library's defaults when the file lacks it) when the library has none of that name.
String Map3DSMaterial(const TQVR3DSVectorFile& ALoader, const TFile3DS& AFile, const String& AName)
{
  // Without a material library there is nothing the name could refer to, so the face group gets an
  // empty one.
  if (!ModelMaterialLibrary(ALoader))
    return String();
  TQVRLibMaterial* Entry = NewModelMaterial(ALoader, AName);
  if (!Entry)
    return AName;
  const T3DSMaterial* Source = AFile.Materials().MaterialByName(AName);
  if (!Source)
    return AName;
  TQVRFaceProperties* Front = Entry->Material()->FrontProperties();
  // The file's shininess dims the highlight: 0.25 leaves a factor of 0.75 on the three components
  // and as alpha.
  const Single Specular = 1 - Source->Shininess;
  Front->Ambient()->SetRGBA(Source->Ambient.X, Source->Ambient.Y, Source->Ambient.Z, 1);
  Front->Diffuse()->SetRGBA(Source->Diffuse.X, Source->Diffuse.Y, Source->Diffuse.Z, 1);
  Front->Specular()->SetRGBA(Source->Specular.X * Specular, Source->Specular.Y * Specular,
                             Source->Specular.Z * Specular, Specular);
  // Inverted and scaled to 0..128, so a strength of 0.5 gives 64. The clamp has to come before the
  // cast to Byte, since the file's percentages may lie outside 0..1 and would wrap.
  Front->SetShininess(Byte(std::clamp<Int64>(Round((1 - Source->ShininessStrength) * 128), 0, 128)));
  const String Texture = Trim(Source->TextureName);
  if (!Texture.empty())
    LoadModelTexture(ALoader, *Entry, Texture);
  return AName;
}

}  // namespace

// Searches depth first in file order: a match deep inside an early chunk wins over a later
// sibling. AFrom itself is not tested. The result points into the tree and is valid as long as the
// tree is.
const T3DSChunk* TDatabase3DS::FindChunk(const T3DSChunk& AFrom, Word AId) const
{
  for (const T3DSChunk& C : AFrom.Children) {
    if (C.Id == AId)
      return &C;
    if (const T3DSChunk* Found = FindChunk(C, AId))
      return Found;
  }
  return nullptr;
}

// FNames, which covers objects of every kind, is searched first to tell an unknown name (null)
// from a name of another kind (an error). Names must match exactly, and the first object with the
// name decides its kind.
template <class T>
const T* TObjectList::ByName(const std::vector<T>& AList, T3DSObjectKind AKind, const String& AName) const
{
  Check3DSDatabase(FDatabase, true);
  const auto Named = std::find_if(FNames.begin(), FNames.end(), [&](const auto& N) { return N.first == AName; });
  if (Named == FNames.end())
    return nullptr;
  if (Named->second != AKind)
    throw E3DSError(E3DSWrongObject);
  for (const T& Item : AList)
    if (Item.Name == AName)
      return &Item;
  return nullptr;
}

// This and the accessors below throw when no database is loaded, rather than reporting an empty
// list.
Integer TObjectList::MeshCount() const
{
  Check3DSDatabase(FDatabase, true);
  return Integer(FMeshes.size());
}

const T3DSMesh& TObjectList::Mesh(Integer AIndex) const
{
  return Checked3DSItem(FDatabase, true, FMeshes, AIndex);
}

const T3DSMesh* TObjectList::MeshByName(const String& AName) const { return ByName(FMeshes, okMesh, AName); }

Integer TObjectList::LightCount() const
{
  Check3DSDatabase(FDatabase, true);
  return Integer(FLights.size());
}

const T3DSLight& TObjectList::Light(Integer AIndex) const
{
  return Checked3DSItem(FDatabase, true, FLights, AIndex);
}

const T3DSLight* TObjectList::LightByName(const String& AName) const { return ByName(FLights, okLight, AName); }

Integer TObjectList::CameraCount() const
{
  Check3DSDatabase(FDatabase, true);
  return Integer(FCameras.size());
}

const T3DSCamera& TObjectList::Camera(Integer AIndex) const
{
  return Checked3DSItem(FDatabase, true, FCameras, AIndex);
}

const T3DSCamera* TObjectList::CameraByName(const String& AName) const { return ByName(FCameras, okCamera, AName); }

Integer TMaterialList::Count() const
{
  Check3DSDatabase(FDatabase, false);
  return Integer(FMaterials.size());
}

const T3DSMaterial& TMaterialList::Material(Integer AIndex) const
{
  return Checked3DSItem(FDatabase, false, FMaterials, AIndex);
}

// Names are compared without regard to case, unlike object and motion names. Material files are
// allowed, so the database check does not ask for mesh data.
const T3DSMaterial* TMaterialList::MaterialByName(const String& AName) const
{
  Check3DSDatabase(FDatabase, false);
  for (const T3DSMaterial& M : FMaterials)
    if (SameText(M.Name, AName))
      return &M;
  return nullptr;
}

const T3DSKFSettings& TKeyFramer::Settings() const
{
  Check3DSDatabase(FDatabase, true);
  return FSettings;
}

Integer TKeyFramer::MotionCount() const
{
  Check3DSDatabase(FDatabase, true);
  return Integer(FMotions.size());
}

const T3DSMotion& TKeyFramer::Motion(Integer AIndex) const
{
  return Checked3DSItem(FDatabase, true, FMotions, AIndex);
}

// Nodes of different kinds may share a name, such as a camera and its target, so a match of the
// wrong kind does not end the search. The error is raised only if no node of a wanted kind
// follows; a name not found at all gives null.
const T3DSMotion* TKeyFramer::ByName(const String& AName, std::initializer_list<T3DSNodeKind> AKinds) const
{
  Check3DSDatabase(FDatabase, true);
  const T3DSMotion* Other = nullptr;
  for (const T3DSMotion& M : FMotions)
    if (M.Name == AName) {
      if (std::find(AKinds.begin(), AKinds.end(), M.Kind) != AKinds.end())
        return &M;
      Other = &M;
    }
  if (Other)
    throw E3DSError(E3DSWrongObject);
  return nullptr;
}

const T3DSMotion* TKeyFramer::MeshMotionByName(const String& AName) const { return ByName(AName, {nkObject}); }

const T3DSMotion* TKeyFramer::CameraMotionByName(const String& AName) const { return ByName(AName, {nkCamera}); }

const T3DSMotion* TKeyFramer::LightMotionByName(const String& AName) const
{
  // Both kinds of light are accepted because spot lights have a node id of their own.
  return ByName(AName, {nkLight, nkSpotLight});
}

void TFile3DS::LoadFromStream(TStream* AStream)
{
  // The old contents go first, so a failed load leaves the file empty and not with the previous
  // data.
  FDatabase.reset();
  FObjects = TObjectList();
  FMaterials = TMaterialList();
  FKeyFramer = TKeyFramer();
  try {
    auto Database = std::make_unique<TDatabase3DS>();
    // The whole stream is read from its start, wherever its position was.
    AStream->SetPosition(0);
    Database->FBytes = AStream->ReadRawString(AStream->Size());
    // Made after FBytes is filled, because the constructor takes the address and size of the
    // bytes.
    T3DSReader Reader(*Database, FObjects, FMaterials, FKeyFramer);
    if (Reader.ReadTree(Database->FRoot)) {
      const Word Root = Database->FRoot.Id;
      // The kind must be set before ReadLists, which uses it to decide whether objects and key
      // frames are read.
      Database->FKind = Root == c3DSMain ? dbMeshFile : Root == c3DSProject ? dbProjectFile : dbMaterialFile;
      Reader.ReadLists(Database->FRoot, Database->FKind);
    }
    FDatabase = std::move(Database);
  } catch (const std::bad_alloc&) {
    FObjects = TObjectList();
    FMaterials = TMaterialList();
    FKeyFramer = TKeyFramer();
    throw E3DSError(E3DSNoMemory);
  } catch (...) {
    FObjects = TObjectList();
    FMaterials = TMaterialList();
    FKeyFramer = TKeyFramer();
    throw;
  }
  // Done last, so the lists become readable only after a complete load. They point to the database
  // without owning it; FDatabase does.
  FObjects.FDatabase = FMaterials.FDatabase = FKeyFramer.FDatabase = FDatabase.get();
}

const TMetaClass& TQVR3DSVectorFile::StaticClass()
{
  // Built at the first call and kept from then on, so the returned reference stays valid.
  static const TMetaClass M("TQVR3DSVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVR3DSVectorFile>());
  return M;
}

void TQVR3DSVectorFile::LoadFromStream(TStream* AStream)
{
  TFile3DS File;
  // The file is parsed before the owner is looked up, so bad data raises an error even when there
  // is no mesh to fill.
  File.LoadFromStream(AStream);
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  if (!Mesh)
    return;
  // A material library holds no objects; an unknown root gave an empty database.
  if (File.Database()->Kind() != dbMeshFile && File.Database()->Kind() != dbProjectFile)
    return;
  const TObjectList& Objects = File.Objects();
  for (Integer I = 0; I < Objects.MeshCount(); ++I) {
    const T3DSMesh& Source = Objects.Mesh(I);
    // Hidden objects are left out, as are those with fewer than three vertices, which cannot form
    // a triangle.
    if (Source.Hidden || Source.Vertices.size() <= 2)
      continue;
    const Integer VertexCount = Integer(Source.Vertices.size());
    // Checked before the object is created, so the code below can index points and states with
    // face corners directly.
    for (const T3DSFace& F : Source.Faces)
      for (const Integer V : {F.A, F.B, F.C})
        if (V >= VertexCount)
          throw E3DSError(Format("3DS: object \"%s\": a face names vertex %d of %d", Source.Name, V, VertexCount));
    auto* Object = new TMeshObject(&Mesh->MeshObjects());
    Object->SetObjectName(Source.Name);
    Object->SetLayout(molFaceGroups);
    TAffineVectorList& Points = Object->PointList();
    TAffineVectorList& Normals = Object->NormalList();
    TAffineVectorList& Coords = Object->CoordList();
    const bool Textured = !Source.TexCoords.empty();
    // Why room is made ahead: a list grows by a fixed step, so a mesh of many thousand vertices
    // appended one by one would be copied thousands of times over.
    for (TAffineVectorList* L : {&Points, &Normals, &Coords})
      L->SetCapacity(L == &Coords && !Textured ? 0 : VertexCount);
    for (Integer V = 0; V < VertexCount; ++V) {
      Points.Add(Source.Vertices[size_t(V)]);
      Normals.Add(0, 0, 0);
      // The coordinate list has to stay parallel to the points. Vertices beyond the file's
      // coordinates get zeros, and surplus coordinates are ignored.
      if (Textured)
        Coords.Add(size_t(V) < Source.TexCoords.size() ? Source.TexCoords[size_t(V)] : TVector3f{});
    }

    // Normals by smoothing groups; a corner re-pointed to a copy of its vertex keeps 32 bits.
    std::vector<T3DSVertexState> State(static_cast<size_t>(VertexCount));
    std::vector<T3DSVertexTable> Tables;
    // Creates a vertex's table on first demand. The reference must not be kept across another
    // call, because adding a table can move the whole vector; that is also why states store an
    // index and not a pointer.
    auto TableOf = [&](Integer AVertex) -> T3DSVertexTable& {
      Integer& Table = State[size_t(AVertex)].Table;
      if (Table < 0) {
        Table = Integer(Tables.size());
        Tables.emplace_back().fill(-1);
      }
      return Tables[size_t(Table)];
    };
    std::vector<std::array<Integer, 3>> Corners(Source.Faces.size());
    // Appends a copy of a vertex with its own normal and returns its index. Points, normals, State
    // and, if present, coordinates must grow together, since one index serves them all.
    auto Duplicate = [&](Integer AVertex, const TVector3f& ANormal) {
      if (Points.Count() == Points.Capacity()) {
        // Grows by half, but by at least 16: 1000 points make room for 1500, 20 for 36. This keeps
        // the number of reallocations low when many vertices are split.
        const Integer Room = Points.Count() + std::max(Points.Count() / 2, 16);
        Points.SetCapacity(Room);
        Normals.SetCapacity(Room);
        if (Textured)
          Coords.SetCapacity(Room);
      }
      const Integer Copy = Points.Add(Points[AVertex]);
      if (Textured)
        Coords.Add(Coords[AVertex]);
      Normals.Add(ANormal);
      State.emplace_back().Used = true;
      return Copy;
    };
    for (size_t F = 0; F < Source.Faces.size(); ++F) {
      const T3DSFace& Face = Source.Faces[F];
      Corners[F] = {Face.A, Face.B, Face.C};
      const TVector3f PA = Points[Face.A], PB = Points[Face.B], PC = Points[Face.C];
      const TVector3f BA{PA.X - PB.X, PA.Y - PB.Y, PA.Z - PB.Z}, BC{PC.X - PB.X, PC.Y - PB.Y, PC.Z - PB.Z};
      TVector3f N;
      // Swapping the operands of the cross product turns the normal to the other side. It is left
      // unnormalised, so larger faces weigh more when the normals of a smoothing group are added
      // up.
      if (NormalsOrientation() == mnoInvert)
        Vec3Cross(BA, BC, N);
      else
        Vec3Cross(BC, BA, N);
      const Cardinal Group = F < Source.Smoothing.size() ? Source.Smoothing[F] : 0;
      const Integer Bit = Group ? Lowest3DSBit(Group) : -1;
      // V is a reference, so assigning it re-points the corner to a copied vertex. The first face
      // to reach a vertex takes the original; later ones share a vertex within their group or get
      // a copy.
      for (Integer& V : Corners[F]) {
        // Taken by value because Duplicate appends to State, which may move its elements.
        const T3DSVertexState S = State[size_t(V)];
        if (!S.Used) {
          Normals[V] = N;
          if (Bit >= 0)
            TableOf(V)[size_t(Bit)] = V;
          State[size_t(V)].Used = true;
        } else if (Bit < 0) {
          V = Duplicate(V, N);
        } else if (const Integer W = S.Table >= 0 ? Tables[size_t(S.Table)][size_t(Bit)] : -1; W >= 0) {
          Vec3AddInPlace(Normals[W], N);
          V = W;
        } else {
          const Integer Copy = Duplicate(V, N);
          TableOf(V)[size_t(Bit)] = Copy;
          TableOf(Copy)[size_t(Bit)] = Copy;
          V = Copy;
        }
      }
    }
    // Runs after all faces, when the sums are complete, and covers the copies too, since Normals
    // has grown with them.
    for (Integer V = 0; V < Normals.Count(); ++V)
      ModelNormalize(Normals[V]);

    // AFaces is a function that passes each face index to the callback it is given. It runs twice,
    // first to count the faces so that room for three indices each can be reserved, then to add
    // the corners, which already point to the split vertices.
    auto AddGroup = [&](const String& AMaterial, auto AFaces) {
      auto* Group = new TFGVertexIndexList(&Object->GroupList());
      Group->SetMaterialName(AMaterial);
      Integer Faces = 0;
      AFaces([&](size_t) { ++Faces; });
      Group->VertexIndices().SetCapacity(3 * Faces);
      AFaces([&](size_t AFace) {
        for (const Integer V : Corners[AFace])
          Group->Add(V);
      });
    };
    // A mesh without material groups goes into one group with an empty material name, holding all
    // its faces.
    if (Source.MaterialGroups.empty())
      AddGroup(String(), [&](auto AAdd) {
        for (size_t F = 0; F < Corners.size(); ++F)
          AAdd(F);
      });
    // The material is created or found as each group is added, so a name used by several meshes
    // goes through Map3DSMaterial each time.
    for (const T3DSMaterialGroup& G : Source.MaterialGroups)
      AddGroup(Map3DSMaterial(*this, File, G.MaterialName), [&](auto AAdd) {
        for (const Integer F : G.Faces)
          AAdd(size_t(F));
      });
  }
}
