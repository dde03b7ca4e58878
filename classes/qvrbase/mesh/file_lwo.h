// file_lwo.h - LightWave objects of the LWO2 generation: the IFF chunk tree with its big-endian
// values, polygon and smoothed corner normals, and the loader that turns every surface into a
// library material and every layer into a mesh object with a face group per surface.
// Main thread. A chunk list owns its chunks; the object file owns the top-level list and lives
// for one load.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/mesh/model_files.h"

class TLWChunk;
class TLWChunkList;
class TLWObjectFile;
class TLWParentChunk;
class TLWSurf;

// A file the reader refuses: the container, the version, a chunk past its end, an index past its
// list, a chunk where it has no parent.
class ELWObjectError : public Exception { public: using Exception::Exception; };

// Four ASCII bytes as one big-endian word ("FORM" = 0x464F524D).
constexpr Cardinal LWID(const char (&AText)[5])
{
  return Cardinal(Byte(AText[0])) << 24 | Cardinal(Byte(AText[1])) << 16 | Cardinal(Byte(AText[2])) << 8 | Byte(AText[3]);
}
String LWIDText(Cardinal AID);
// APath with every "/" turned into "\".
String ToBackslashes(const String& APath);

// The arrays of the chunk bodies.
using TU2DynArray = std::vector<Word>;
using TF4DynArray = std::vector<Single>;
using TVec12DynArray = std::vector<TVector3f>;

// Big-endian values of one chunk body held in memory; nothing is read past the body's end.
class TLWReader
{
public:
  TLWReader(const Byte* AData, Int64 AStart, Int64 AEnd) : FData(AData), FPos(AStart), FEnd(AEnd) {}
  Int64 Position() const { return FPos; }
  Int64 End() const { return FEnd; }
  bool AtEnd() const { return FPos >= FEnd; }
  void SetPosition(Int64 APosition) { FPos = APosition; }
  // Raise ELWObjectError "LWO: <what> runs past the end of its chunk".
  Cardinal U4(const char* AWhat);
  Word U2(const char* AWhat);
  Single F4(const char* AWhat);
  Cardinal ID4(const char* AWhat) { return U4(AWhat); }
  // A variable-length index: two bytes, or four (0xFF, then the index's three bytes) for
  // indices of 0xFF00 and above.
  Integer VX(const char* AWhat);
  // A zero-terminated text padded to an even length; it ends at the body's end at the latest.
  String S0();
  // ABytes bytes into ABuffer, raising ELWObjectError when fewer are left.
  void ReadBytes(void* ABuffer, Int64 ABytes, const char* AWhat);
  const Byte* Data() const { return FData; }

private:
  void Need(Int64 ABytes, const char* AWhat) const;
  const Byte* FData;
  Int64 FPos;
  Int64 FEnd;
};

// Reverses the bytes of each of ACount items of 2 or 4 bytes in place; any other item size raises
// ELWObjectError "Lightwave.ReverseByteOrder: Invalid Size = <size>".
void ReverseByteOrder(void* ABuffer, Integer AItemSize, Integer ACount);
// Reads AItemSize x ACount bytes into ABuffer and turns items of 2 or 4 bytes from big-endian.
void ReadBigEndian(TLWReader& AReader, void* ABuffer, Integer AItemSize, Integer ACount);
// Reads an S0 into AText; returns the bytes consumed (even, but for a text cut by the body's end).
Integer ReadS0(TLWReader& AReader, String& AText);
// Appends ACount VX indices to AIndices; returns the bytes consumed.
Integer ReadVX(TLWReader& AReader, std::vector<Integer>& AIndices, Integer ACount);
// One VX from the ASize bytes at AData (0 when too short for its form).
Integer ParseVX(const Byte* AData, Int64 ASize);

class TLWChunkList
{
public:
  // AOwnerChunk: the parent chunk whose children these are, nullptr for the top level.
  TLWChunkList(TLWObjectFile* AFile, TLWParentChunk* AOwnerChunk) : FFile(AFile), FOwnerChunk(AOwnerChunk) {}
  ~TLWChunkList();

  // Takes the chunk, makes the owner chunk its parent.
  TLWChunk* Add(std::unique_ptr<TLWChunk> AChunk);
  Integer Count() const { return Integer(FItems.size()); }
  TLWChunk* Items(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  // The first chunk from AStart on that APredicate accepts, or -1.
  template <class F> Integer FindChunk(F APredicate, Integer AStart = 0) const
  {
    for (Integer I = AStart; I < Count(); ++I)
      if (APredicate(Items(I)))
        return I;
    return -1;
  }
  // The predicates of FindChunk: the chunk's ID, a CLIP's index (as 16 bits), a SURF's name
  // (exact) and a SURF's position among the SURF chunks of its list.
  static auto IDEquals(Cardinal AID) { return [AID](const TLWChunk* C) { return ChunkIDOf(C) == AID; }; }
  static bool ClipIndexEquals(const TLWChunk* AChunk, Word AIndex);
  static bool SurfNameEquals(const TLWChunk* AChunk, const String& AName);
  static bool SurfPositionEquals(const TLWChunk* AChunk, Integer APosition);
  TLWObjectFile* File() const { return FFile; }
  TLWParentChunk* OwnerChunk() const { return FOwnerChunk; }

private:
  static Cardinal ChunkIDOf(const TLWChunk* AChunk);
  TLWObjectFile* FFile;                      // not owned
  TLWParentChunk* FOwnerChunk;               // not owned
  std::vector<std::unique_ptr<TLWChunk>> FItems;
};

class TLWChunk
{
public:
  virtual ~TLWChunk() = default;
  // Frees what the chunk holds.
  virtual void Clear() { FData.clear(); }
  // Reads the body (AStart .. AStart + ASize); the base keeps it raw.
  virtual void LoadData(const Byte* AData, Int64 AStart, Int64 ASize);
  virtual void Loaded() {}
  // The ID of the chunk class (0 for the raw chunk).
  virtual Cardinal GetID() const { return 0; }
  // The U4 body size, the body, then the reader at the next chunk (past the pad byte of an odd
  // size); raises ELWObjectError for a body past the reader's end.
  virtual void LoadFromStream(TLWReader& AReader);

  Cardinal ID() const { return FID; }
  void SetID(Cardinal AID) { FID = AID; }
  Int64 Size() const { return FSize; }
  void SetSize(Int64 ASize) { FSize = ASize; }
  const std::vector<Byte>& Data() const { return FData; }
  TLWParentChunk* ParentChunk() const { return FParent; }
  TLWChunkList* List() const { return FList; }
  TLWObjectFile* File() const;
  void SetList(TLWChunkList* AList, TLWParentChunk* AParent) { FList = AList; FParent = AParent; }

protected:
  // LoadFromStream after the size: the body of ASize bytes, then the reader past it.
  void LoadBody(TLWReader& AReader, Int64 ASize);
  std::vector<Byte> FData;

private:
  Cardinal FID = 0;
  Int64 FSize = 0;
  TLWParentChunk* FParent = nullptr;         // not owned
  TLWChunkList* FList = nullptr;             // not owned
};

// A sub-chunk of a surface or clip: the same with a U2 body size, kept raw.
class TLWSubChunk : public TLWChunk
{
public:
  void LoadFromStream(TLWReader& AReader) override;
};

class TLWParentChunk : public TLWChunk
{
public:
  TLWChunkList& Children();
  const TLWChunkList* ChildrenIfAny() const { return FChildren.get(); }
  // The children, then the chunk's own data.
  void Clear() override;
  void Loaded() override;
  // The raw body of the first child with that ID, or nullptr.
  virtual const std::vector<Byte>* FindChildData(Cardinal AID) const;
  // The first F4 (0 when absent), U2 (0), leading VX (0; the four-byte form gives 0) and three
  // F4 (0, 1, 2 when absent) of the child with that ID.
  Single FloatParam(Cardinal AID) const;
  Word WordParam(Cardinal AID) const;
  Integer IndexParam(Cardinal AID) const;
  TVector3f ColorParam(Cardinal AID) const;

protected:
  // Sub-chunks (ID4, U2 size, body, pad byte) from AStart to AEnd into the children.
  void LoadSubChunks(const Byte* AData, Int64 AStart, Int64 AEnd);

private:
  std::unique_ptr<TLWChunkList> FChildren;
};

class TLWPnts : public TLWParentChunk
{
public:
  static constexpr Cardinal cID = LWID("PNTS");
  Cardinal GetID() const override { return cID; }
  void Clear() override;
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  TVec12DynArray Points;
};

// A point's polygons: those of one POLS chunk that use it, each once, in the order met.
struct TLWPntsInfo
{
  Integer PolygonCount() const { return Integer(Polygons.size()); }
  std::vector<Integer> Polygons;
};

// A polygon: where its point indices lie, its normal, one normal per corner, its surface.
struct TLWPolsInfo
{
  Integer First = 0;                         // into TLWPols::Indices
  Integer Count = 0;                         // the low 10 bits of the count word
  TVector3f Normal{};
  TVec12DynArray CornerNormals;
  Integer SurfaceNumber = 0;                 // the SURF chunk its SURF tag names
};

class TLWPols : public TLWParentChunk
{
public:
  static constexpr Cardinal cID = LWID("POLS");
  Cardinal GetID() const override { return cID; }
  void Clear() override;
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  // The children, then the surface numbers from the SURF tags, then the corner normals.
  void Loaded() override;
  Integer PolygonCount() const { return Integer(Polygons.size()); }
  // Where polygon ANumber's count word lies in the polygon words (each polygon's count followed
  // by its point indices), -1 when there are fewer polygons.
  Integer PolygonOffset(Integer ANumber) const;

  Cardinal PolyType = 0;
  std::vector<TLWPolsInfo> Polygons;
  std::vector<Integer> Indices;              // the point indices of every polygon in turn
  // Per point of the layer, this chunk's polygons (kept per POLS chunk: a layer with several
  // numbers each chunk's polygons from 0).
  std::vector<TLWPntsInfo> PointInfo;

private:
  void PrepareNormals(const TLWPnts& APoints);
  void SmoothNormals();
};

// One entry of a vertex map: a point and the map's values for it.
struct TLWVertexMap
{
  Integer Point = 0;
  TF4DynArray Values;
};

class TLWVMap : public TLWChunk
{
public:
  static constexpr Cardinal cID = LWID("VMAP");
  Cardinal GetID() const override { return cID; }
  void Clear() override;
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  Cardinal MapType = 0;
  Word Dimension = 0;
  String Name;
  std::vector<TLWVertexMap> Entries;
};

class TLWTags : public TLWChunk
{
public:
  static constexpr Cardinal cID = LWID("TAGS");
  Cardinal GetID() const override { return cID; }
  void Clear() override;
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  std::vector<String> Tags;
};

class TLWPTag : public TLWChunk
{
public:
  static constexpr Cardinal cID = LWID("PTAG");
  Cardinal GetID() const override { return cID; }
  void Clear() override;
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  // The distinct tags in order of first appearance.
  const std::vector<Integer>& DistinctTags() const;
  Integer TagCount() const { return Integer(DistinctTags().size()); }
  Integer Tag(Integer AIndex) const { return DistinctTags()[size_t(AIndex)]; }
  // Appends the polygon of every pair with that tag; returns the list's length.
  Integer PolygonsOfTag(Integer ATag, std::vector<Integer>& APolygons) const;

  Cardinal TagType = 0;
  std::vector<std::pair<Integer, Integer>> Pairs;   // polygon, tag

private:
  mutable std::vector<Integer> FDistinct;
  mutable bool FDistinctBuilt = false;
};

class TLWSurf : public TLWParentChunk
{
public:
  static constexpr Cardinal cID = LWID("SURF");
  Cardinal GetID() const override { return cID; }
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  // Its own sub-chunk, else the source surface's (and so on); a chain that comes back to a
  // surface already asked ends with nullptr.
  const std::vector<Byte>* FindChildData(Cardinal AID) const override;
  // The SURF chunks ahead of this one in its list.
  Integer SurfaceIndex() const;

  String Name;
  String Source;
};

class TLWLayr : public TLWParentChunk
{
public:
  static constexpr Cardinal cID = LWID("LAYR");
  Cardinal GetID() const override { return cID; }
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  Word Number = 0;
  Word Flags = 0;
  TVector3f Pivot{};
  String Name;
  Word Parent = 0;
  // The first PNTS among the children, or nullptr.
  TLWPnts* Points() const;
};

class TLWClip : public TLWParentChunk
{
public:
  static constexpr Cardinal cID = LWID("CLIP");
  Cardinal GetID() const override { return cID; }
  void LoadData(const Byte* AData, Int64 AStart, Int64 ASize) override;
  Cardinal Index = 0;
};

// The chunk class registry: the classes in registration order, each with its ID and a maker.
// It starts with PNTS, POLS, VMAP, TAGS, PTAG, SURF, LAYR and CLIP.
using TLWChunkMaker = std::unique_ptr<TLWChunk> (*)();
void RegisterChunkClass(Cardinal AID, TLWChunkMaker AMaker);
template <class T> void RegisterChunkClass()
{
  RegisterChunkClass(T::cID, [] { return std::unique_ptr<TLWChunk>(std::make_unique<T>()); });
}
// A new chunk object of the first class registered for AID, else of the default class (the raw
// chunk, or for a sub-chunk of a surface or clip the raw sub-chunk).
std::unique_ptr<TLWChunk> FindChunkClass(Cardinal AID, bool ASubChunk);

class TLWObjectFile
{
public:
  TLWObjectFile();
  ~TLWObjectFile();
  // Raises ELWObjectError "Invalid magic number. Not a valid Lightwave Object", "Only Version 6.0+
  // version objects are supported." and the reader's refusals; the tree is complete (every
  // Loaded called) when it returns.
  void LoadFromStream(TStream* AStream);

  TLWChunkList& Chunks() { return *FChunks; }
  const TLWChunkList& Chunks() const { return *FChunks; }
  // The text of a tag of the first TAGS chunk; empty without one.
  String TagName(Integer ATag) const;
  TLWSurf* SurfaceByName(const String& AName) const;
  // Refuses a tag outside the TAGS list and one that names no SURF chunk.
  TLWSurf* SurfaceByTag(Integer ATag) const;

private:
  String FBytes;
  std::unique_ptr<TLWChunkList> FChunks;
};

// Finds the image files an object names, for the loader reading it.
class TLWContentDir
{
public:
  // The name itself, else its bare file name (as it stands or beside the model), when the engine
  // file system finds it; empty otherwise. A name that climbs out of the program folder is
  // refused with a log line.
  String FindFile(const TVectorFile& ALoader, const String& AName) const;
};
// The process-wide content folder, made on first use.
TLWContentDir& ContentDir();

// "lwo", read only.
class TQVRLWOVectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void LoadFromStream(TStream* AStream) override;

private:
  void BuildMaterial(const TLWSurf& ASurface);
  void BuildMeshObject(const TLWLayr& ALayer);
  // The layer's points into the object, texture coordinates (0, 0, 0).
  void SetPoints(TMeshObject& AObject);
  // A TXUV map sets the texture coordinates of its points; other maps are ignored.
  void ApplyVertexMap(TMeshObject& AObject, const TLWVMap& AMap);
  void AddFaceGroups(TMeshObject& AObject, const TLWPols& APolygons);

  TLWObjectFile* FObjectFile = nullptr;      // alive only while loading
  const TLWPnts* FPoints = nullptr;          // the points of the layer being built
};
