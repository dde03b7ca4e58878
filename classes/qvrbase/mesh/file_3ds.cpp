// file_3ds.cpp - 3DS chunk reading and the mesh objects and materials built from it.
#include "qvrbase/mesh/file_3ds.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

const char* const E3DSInvalidChunk =
    "An invalid Chunk structure was encountered while reading\nthe database. Usually caused by a corrupt database or file.";

namespace {

enum : Word {
  c3DSMain = 0x4D4D, c3DSMaterialLibrary = 0x3DAA, c3DSProject = 0xC23D, c3DSMeshData = 0x3D3D,
  c3DSMaterial = 0xAFFF, c3DSMaterialName = 0xA000, c3DSAmbient = 0xA010, c3DSDiffuse = 0xA020,
  c3DSSpecular = 0xA030, c3DSShininess = 0xA040, c3DSShininessStrength = 0xA041, c3DSTextureMap = 0xA200,
  c3DSMapName = 0xA300, c3DSColorFloat = 0x0010, c3DSColor24 = 0x0011, c3DSLinearColor24 = 0x0012,
  c3DSPercentInt = 0x0030, c3DSPercentFloat = 0x0031, c3DSNamedObject = 0x4000, c3DSHidden = 0x4010,
  c3DSTriangleMesh = 0x4100, c3DSVertexList = 0x4110, c3DSFaceList = 0x4120, c3DSFaceMaterial = 0x4130,
  c3DSTexCoords = 0x4140, c3DSSmoothing = 0x4150, c3DSLocalMatrix = 0x4160,
};

[[noreturn]] void Raise3DSInvalid() { throw E3DSError(E3DSInvalidChunk); }

// The sub-chunk ids a material entry may hold.
bool Known3DSMaterialChunk(Word AId)
{
  if ((AId >= 0x8000 && AId <= 0x80FF) || (AId >= 0xA080 && AId <= 0xA085) || (AId >= 0xA32A && AId <= 0xA34C && AId % 2 == 0))
    return true;
  static const Word Ids[] = {0xA000, 0xA010, 0xA020, 0xA030, 0xA040, 0xA041, 0xA042, 0xA050, 0xA052, 0xA053,
                             0xA087, 0xA088, 0xA08A, 0xA08C, 0xA08E, 0xA100, 0xA200, 0xA204, 0xA210, 0xA220,
                             0xA230, 0xA240, 0xA250, 0xA310, 0xA320, 0xA321, 0xA322, 0xA324, 0xA325, 0xA326,
                             0xA328};
  return std::find(std::begin(Ids), std::end(Ids), AId) != std::end(Ids);
}

struct T3DSChunk
{
  Word Id;
  size_t Start;   // the data after the 6-byte header
  size_t End;
};

// Reads one chunk tree held in memory. Values past a chunk's end read as 0.
class T3DSParser
{
public:
  T3DSParser(const String& AData, std::vector<T3DSMesh>& AMeshes, std::vector<T3DSMaterial>& AMaterials)
    : FData(reinterpret_cast<const Byte*>(AData.data())), FSize(AData.size()), FMeshes(AMeshes), FMaterials(AMaterials)
  {
  }

  void Parse()
  {
    if (FSize < 6)
      return;
    const Word Root = Word16(0, FSize);
    if (Root != c3DSMain && Root != c3DSMaterialLibrary && Root != c3DSProject)
      return;
    const Cardinal Length = Word32(2, FSize);
    if (Length < 6)
      Raise3DSInvalid();
    const size_t End = std::min<size_t>(Length, FSize);
    Children(6, End, [&](const T3DSChunk& C) {
      if (C.Id == c3DSMeshData)
        Children(C.Start, C.End, [&](const T3DSChunk& D) { MeshDataChild(D); });
      else if (C.Id == c3DSMaterial)
        Material(C);
    });
  }

private:
  Word Word16(size_t AAt, size_t AEnd) const
  {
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
    std::memcpy(&F, &Bits, 4);
    return F;
  }
  // A NUL-terminated text from AAt; AAt moves past the NUL. No NUL before AEnd: invalid chunk.
  String Text(size_t& AAt, size_t AEnd) const
  {
    const Byte* Begin = FData + AAt;
    const Byte* Nul = static_cast<const Byte*>(std::memchr(Begin, 0, AEnd > AAt ? AEnd - AAt : 0));
    if (!Nul)
      Raise3DSInvalid();
    String Result(reinterpret_cast<const char*>(Begin), size_t(Nul - Begin));
    AAt = size_t(Nul - FData) + 1;
    return Result;
  }

  // Calls AOnChild for each child chunk in [APos, AEnd). A length below 6 cannot advance and is
  // refused; a child running past the end is dropped and ends the parent.
  template <class F>
  void Children(size_t APos, size_t AEnd, F AOnChild)
  {
    while (APos + 6 <= AEnd) {
      const Word Id = Word16(APos, AEnd);
      const Cardinal Length = Word32(APos + 2, AEnd);
      if (Length < 6)
        Raise3DSInvalid();
      if (Length > AEnd - APos)
        return;
      AOnChild(T3DSChunk{Id, APos + 6, APos + Length});
      APos += Length;
    }
  }

  void MeshDataChild(const T3DSChunk& C)
  {
    if (C.Id == c3DSMaterial)
      Material(C);
    else if (C.Id == c3DSNamedObject)
      NamedObject(C);
  }

  TVector3f Color(const T3DSChunk& C)
  {
    TVector3f Bytes{}, Floats{}, Linear{};
    bool HasBytes = false, HasFloats = false, HasLinear = false;
    Children(C.Start, C.End, [&](const T3DSChunk& D) {
      auto ReadBytes = [&](TVector3f& AOut) {
        for (size_t K = 0; K < 3; ++K)
          AOut[int(K)] = D.Start + K < D.End ? Single(FData[D.Start + K]) / 255.0f : 0.0f;
      };
      if (D.Id == c3DSColor24) {
        ReadBytes(Bytes);
        HasBytes = true;
      } else if (D.Id == c3DSColorFloat) {
        Floats = {Float32(D.Start, D.End), Float32(D.Start + 4, D.End), Float32(D.Start + 8, D.End)};
        HasFloats = true;
      } else if (D.Id == c3DSLinearColor24) {
        ReadBytes(Linear);
        HasLinear = true;
      }
    });
    return HasLinear ? Linear : HasFloats ? Floats : HasBytes ? Bytes : TVector3f{};
  }

  Single Percentage(const T3DSChunk& C)
  {
    Single Result = 0;
    bool HasFloat = false;
    Children(C.Start, C.End, [&](const T3DSChunk& D) {
      if (D.Id == c3DSPercentInt && !HasFloat)
        Result = Single(SmallInt(Word16(D.Start, D.End))) / 100.0f;
      else if (D.Id == c3DSPercentFloat) {
        Result = Float32(D.Start, D.End);
        HasFloat = true;
      }
    });
    return Result;
  }

  void Material(const T3DSChunk& C)
  {
    T3DSMaterial M;
    Children(C.Start, C.End, [&](const T3DSChunk& D) {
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
        Children(D.Start, D.End, [&](const T3DSChunk& E) {
          size_t Name = E.Start;
          if (E.Id == c3DSMapName)
            M.TextureName = Text(Name, E.End);
        });
        break;
      default: break;
      }
    });
    FMaterials.push_back(std::move(M));
  }

  void NamedObject(const T3DSChunk& C)
  {
    size_t At = C.Start;
    T3DSMesh Mesh;
    Mesh.Name = Text(At, C.End);
    bool IsMesh = false;
    Children(At, C.End, [&](const T3DSChunk& D) {
      if (D.Id == c3DSHidden)
        Mesh.Hidden = true;
      else if (D.Id == c3DSTriangleMesh) {
        IsMesh = true;
        TriangleMesh(D, Mesh);
      }
    });
    if (IsMesh)
      FMeshes.push_back(std::move(Mesh));
  }

  void TriangleMesh(const T3DSChunk& C, T3DSMesh& AMesh)
  {
    Children(C.Start, C.End, [&](const T3DSChunk& D) {
      const Integer Count = Word16(D.Start, D.End);
      switch (D.Id) {
      case c3DSVertexList:
        CountMissing(D, Count, 12);
        AMesh.Vertices.resize(size_t(Count));
        for (Integer I = 0; I < Count; ++I) {
          const size_t P = D.Start + 2 + size_t(I) * 12;
          AMesh.Vertices[size_t(I)] = {Float32(P, D.End), Float32(P + 4, D.End), Float32(P + 8, D.End)};
        }
        break;
      case c3DSTexCoords:
        CountMissing(D, Count, 8);
        AMesh.TexCoords.resize(size_t(Count));
        for (Integer I = 0; I < Count; ++I) {
          const size_t P = D.Start + 2 + size_t(I) * 8;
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
    });
  }

  void FaceList(const T3DSChunk& C, T3DSMesh& AMesh)
  {
    const Integer Count = Word16(C.Start, C.End);
    if (C.Start + 2 + size_t(Count) * 8 > C.End)
      Raise3DSInvalid();
    AMesh.Faces.resize(size_t(Count));
    AMesh.MaterialGroups.clear();
    AMesh.Smoothing.clear();
    for (Integer I = 0; I < Count; ++I) {
      const size_t P = C.Start + 2 + size_t(I) * 8;
      T3DSFace& F = AMesh.Faces[size_t(I)];
      F = {Word16(P, C.End), Word16(P + 2, C.End), Word16(P + 4, C.End), Word16(P + 6, C.End)};
    }
    Children(C.Start + 2 + size_t(Count) * 8, C.End, [&](const T3DSChunk& D) {
      if (D.Id == c3DSFaceMaterial) {
        size_t At = D.Start;
        T3DSMaterialGroup Group;
        Group.MaterialName = Text(At, D.End);
        const Integer Faces = Word16(At, D.End);
        if (At + 2 + size_t(Faces) * 2 > D.End)
          Raise3DSInvalid();
        for (Integer K = 0; K < Faces; ++K) {
          const Integer Face = Word16(At + 2 + size_t(K) * 2, D.End);
          if (Face >= Count)
            throw E3DSError(Format("3DS: object \"%s\": material group \"%s\" names face %d of %d", AMesh.Name,
                                   Group.MaterialName, Face, Count));
          Group.Faces.push_back(Face);
        }
        AMesh.MaterialGroups.push_back(std::move(Group));
      } else if (D.Id == c3DSSmoothing) {
        CountMissing({D.Id, D.Start - 2, D.End}, Count, 4);
        AMesh.Smoothing.resize(size_t(Count));
        for (Integer K = 0; K < Count; ++K)
          AMesh.Smoothing[size_t(K)] = Word32(D.Start + size_t(K) * 4, D.End);
      }
    });
  }

  // Entries a list names past its chunk's end read as 0, but no more than one full list's worth
  // in the whole file: a few bytes must not make a giant mesh. AChunk.Start is where the 16-bit
  // count lies; the entries of AEntryBytes each follow it.
  void CountMissing(const T3DSChunk& AChunk, Integer ACount, size_t AEntryBytes)
  {
    const size_t Bytes = AChunk.End > AChunk.Start + 2 ? AChunk.End - AChunk.Start - 2 : 0;
    const Int64 Held = Int64(Bytes / AEntryBytes);
    if (ACount > Held)
      FMissing += ACount - Held;
    if (FMissing > c3DSMissingCeiling)
      throw E3DSError(Format("3DS: the lists name %d more entries than their chunks hold (at most %d may be missing)",
                             FMissing, c3DSMissingCeiling));
  }

  static constexpr Int64 c3DSMissingCeiling = 65535;
  Int64 FMissing = 0;
  const Byte* FData;
  size_t FSize;
  std::vector<T3DSMesh>& FMeshes;
  std::vector<T3DSMaterial>& FMaterials;
};

// Per vertex while normals are built: whether a face used it, and its table: per smoothing bit the
// vertex that stands for it in that group. Tables are made for the vertices faces use alone: a list
// may name thousands that no face reaches.
struct T3DSVertexState
{
  bool Used = false;
  Integer Table = -1;                  // index in the tables, -1 while all its entries are -1
};
using T3DSVertexTable = std::array<Integer, 32>;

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
  if (!ModelMaterialLibrary(ALoader))
    return String();
  TQVRLibMaterial* Entry = NewModelMaterial(ALoader, AName);
  if (!Entry)
    return AName;
  const T3DSMaterial* Source = AFile.FindMaterial(AName);
  if (!Source)
    return AName;
  TQVRFaceProperties* Front = Entry->Material()->FrontProperties();
  const Single Specular = 1 - Source->Shininess;
  Front->Ambient()->SetRGBA(Source->Ambient.X, Source->Ambient.Y, Source->Ambient.Z, 1);
  Front->Diffuse()->SetRGBA(Source->Diffuse.X, Source->Diffuse.Y, Source->Diffuse.Z, 1);
  Front->Specular()->SetRGBA(Source->Specular.X * Specular, Source->Specular.Y * Specular,
                             Source->Specular.Z * Specular, Specular);
  Front->SetShininess(Byte(std::clamp<Int64>(Round((1 - Source->ShininessStrength) * 128), 0, 128)));
  const String Texture = Trim(Source->TextureName);
  if (!Texture.empty())
    LoadModelTexture(ALoader, *Entry, Texture);
  return AName;
}

}  // namespace

void TFile3DS::LoadFromStream(TStream* AStream)
{
  FMeshes.clear();
  FMaterials.clear();
  AStream->SetPosition(0);
  const String Data = AStream->ReadRawString(AStream->Size());
  T3DSParser(Data, FMeshes, FMaterials).Parse();
}

const T3DSMaterial* TFile3DS::FindMaterial(const String& AName) const
{
  for (const T3DSMaterial& M : FMaterials)
    if (SameText(M.Name, AName))
      return &M;
  return nullptr;
}

const TMetaClass& TQVR3DSVectorFile::StaticClass()
{
  static const TMetaClass M("TQVR3DSVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVR3DSVectorFile>());
  return M;
}

void TQVR3DSVectorFile::LoadFromStream(TStream* AStream)
{
  TFile3DS File;
  File.LoadFromStream(AStream);
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  if (!Mesh)
    return;
  for (const T3DSMesh& Source : File.Meshes()) {
    if (Source.Hidden || Source.Vertices.size() <= 2)
      continue;
    const Integer VertexCount = Integer(Source.Vertices.size());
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
      if (Textured)
        Coords.Add(size_t(V) < Source.TexCoords.size() ? Source.TexCoords[size_t(V)] : TVector3f{});
    }

    // Normals by smoothing groups; a corner re-pointed to a copy of its vertex keeps 32 bits.
    std::vector<T3DSVertexState> State(static_cast<size_t>(VertexCount));
    std::vector<T3DSVertexTable> Tables;
    auto TableOf = [&](Integer AVertex) -> T3DSVertexTable& {
      Integer& Table = State[size_t(AVertex)].Table;
      if (Table < 0) {
        Table = Integer(Tables.size());
        Tables.emplace_back().fill(-1);
      }
      return Tables[size_t(Table)];
    };
    std::vector<std::array<Integer, 3>> Corners(Source.Faces.size());
    auto Duplicate = [&](Integer AVertex, const TVector3f& ANormal) {
      if (Points.Count() == Points.Capacity()) {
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
      if (NormalsOrientation() == mnoInvert)
        Vec3Cross(BA, BC, N);
      else
        Vec3Cross(BC, BA, N);
      const Cardinal Group = F < Source.Smoothing.size() ? Source.Smoothing[F] : 0;
      const Integer Bit = Group ? Lowest3DSBit(Group) : -1;
      for (Integer& V : Corners[F]) {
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
    for (Integer V = 0; V < Normals.Count(); ++V)
      ModelNormalize(Normals[V]);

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
    if (Source.MaterialGroups.empty())
      AddGroup(String(), [&](auto AAdd) {
        for (size_t F = 0; F < Corners.size(); ++F)
          AAdd(F);
      });
    for (const T3DSMaterialGroup& G : Source.MaterialGroups)
      AddGroup(Map3DSMaterial(*this, File, G.MaterialName), [&](auto AAdd) {
        for (const Integer F : G.Faces)
          AAdd(size_t(F));
      });
  }
}
