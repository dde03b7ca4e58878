// file_lwo.cpp - LWO2 chunk reading, polygon normals, and the materials and mesh objects built
// from the chunk tree.
#include "qvrbase/mesh/file_lwo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/file_names.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

[[noreturn]] void LWFail(const String& AWhat) { throw ELWObjectError("LWO: " + AWhat); }

// The bytes are copied out first because P may point anywhere inside a chunk body, with no
// alignment for a Cardinal. 00 00 01 02 gives 258 on a little-endian machine.
Cardinal LWBigEndian32(const Byte* P)
{
  Cardinal V;
  std::memcpy(&V, P, 4);
  ReverseByteOrder(&V, 4, 1);
  return V;
}

// Reinterprets the bits as a float rather than converting the number: 0x3F800000 becomes 1.0.
Single LWFloatOf(Cardinal ABits)
{
  Single F;
  std::memcpy(&F, &ABits, 4);
  return F;
}

// The chunk classes in registration order.
std::vector<std::pair<Cardinal, TLWChunkMaker>>& LWChunkClasses()
{
  // A function-local static is built on first use, so RegisterChunkClass can be called before this
  // file's own start-up code has run. FindChunkClass takes the first match in this order.
  static std::vector<std::pair<Cardinal, TLWChunkMaker>> Classes = [] {
    std::vector<std::pair<Cardinal, TLWChunkMaker>> List;
    // The null pointer passed to Add only carries the type T; it is not dereferenced. The maker is
    // a captureless lambda, so it can be stored as a plain function.
    auto Add = [&List]<class T>(T*) { List.emplace_back(T::cID, [] { return std::unique_ptr<TLWChunk>(std::make_unique<T>()); }); };
    Add(static_cast<TLWPnts*>(nullptr));
    Add(static_cast<TLWPols*>(nullptr));
    Add(static_cast<TLWVMap*>(nullptr));
    Add(static_cast<TLWTags*>(nullptr));
    Add(static_cast<TLWPTag*>(nullptr));
    Add(static_cast<TLWSurf*>(nullptr));
    Add(static_cast<TLWLayr*>(nullptr));
    Add(static_cast<TLWClip*>(nullptr));
    return List;
  }();
  return Classes;
}

}  // namespace

// The first letter sits in the highest byte. Bytes outside printable ASCII become '?', so a
// damaged ID can still be shown in an error message.
String LWIDText(Cardinal AID)
{
  String Text(4, ' ');
  for (Integer K = 0; K < 4; ++K) {
    const char C = char((AID >> (24 - 8 * K)) & 0xFF);
    Text[size_t(K)] = C >= 32 && C < 127 ? C : '?';
  }
  return Text;
}

String ToBackslashes(const String& APath)
{
  String Result = APath;
  std::replace(Result.begin(), Result.end(), '/', '\\');
  return Result;
}

void ReverseByteOrder(void* ABuffer, Integer AItemSize, Integer ACount)
{
  // The size is checked before the count, so an invalid size raises even when there are no items.
  if (AItemSize != 2 && AItemSize != 4)
    throw ELWObjectError(Format("Lightwave.ReverseByteOrder: Invalid Size = %d", AItemSize));
  auto* P = static_cast<Byte*>(ABuffer);
  for (Integer I = 0; I < ACount; ++I, P += AItemSize)
    std::reverse(P, P + AItemSize);
}

void ReadBigEndian(TLWReader& AReader, void* ABuffer, Integer AItemSize, Integer ACount)
{
  AReader.ReadBytes(ABuffer, Int64(AItemSize) * ACount, "a value");
  // Items of other sizes, such as single bytes, are copied as they stand, because ReverseByteOrder
  // would raise for them.
  if (AItemSize == 2 || AItemSize == 4)
    ReverseByteOrder(ABuffer, AItemSize, ACount);
}

// The result is the number of bytes consumed, including the terminator and the padding, not the
// length of the text.
Integer ReadS0(TLWReader& AReader, String& AText)
{
  const Int64 Start = AReader.Position();
  AText = AReader.S0();
  return Integer(AReader.Position() - Start);
}

// Appends to AIndices without clearing it, which lets TLWPols gather all its polygons in one
// array. The result is in bytes: two or four for each index.
Integer ReadVX(TLWReader& AReader, std::vector<Integer>& AIndices, Integer ACount)
{
  const Int64 Start = AReader.Position();
  for (Integer I = 0; I < ACount; ++I)
    AIndices.push_back(AReader.VX("an index"));
  return Integer(AReader.Position() - Start);
}

// A first byte of 0xFF marks the four-byte form, whose value is the other three bytes: FF 01 00 00
// gives 65536, while 12 34 gives 4660. Data too short for its form gives 0. The result stays
// within 0..0xFFFFFF, so callers need to check only the upper bound.
Integer ParseVX(const Byte* AData, Int64 ASize)
{
  if (ASize >= 1 && AData[0] == 0xFF)
    return ASize >= 4 ? Integer(AData[1]) << 16 | Integer(AData[2]) << 8 | AData[3] : 0;
  return ASize >= 2 ? Integer(AData[0]) << 8 | AData[1] : 0;
}

// ---- TLWReader ----

void TLWReader::Need(Int64 ABytes, const char* AWhat) const
{
  // Compares against the bytes left and leaves the position alone, so a failed check consumes
  // nothing.
  if (FEnd - FPos < ABytes)
    LWFail(Format("%s runs past the end of its chunk", AWhat));
}

void TLWReader::ReadBytes(void* ABuffer, Int64 ABytes, const char* AWhat)
{
  Need(ABytes, AWhat);
  if (ABytes > 0)
    std::memcpy(ABuffer, FData + FPos, size_t(ABytes));
  FPos += ABytes;
}

Cardinal TLWReader::U4(const char* AWhat)
{
  Cardinal V;
  // Checked here as well as in ReadBytes so that the message names the caller's value;
  // ReadBigEndian would only report "a value".
  Need(4, AWhat);
  ReadBigEndian(*this, &V, 4, 1);
  return V;
}

Word TLWReader::U2(const char* AWhat)
{
  Word V;
  Need(2, AWhat);
  ReadBigEndian(*this, &V, 2, 1);
  return V;
}

Single TLWReader::F4(const char* AWhat) { return LWFloatOf(U4(AWhat)); }

Integer TLWReader::VX(const char* AWhat)
{
  // Two bytes are the shortest form and must be there before the first byte may be looked at; the
  // second check covers the longer form that this byte may announce.
  Need(2, AWhat);
  const Int64 Bytes = FData[FPos] == 0xFF ? 4 : 2;
  Need(Bytes, AWhat);
  const Integer Index = ParseVX(FData + FPos, Bytes);
  FPos += Bytes;
  return Index;
}

// Strings are zero-terminated and padded to an even length, so they are read in pairs. "AB" takes
// four bytes (A B 0 0), and so does "ABC" (A B C 0). A zero in the first place of a pair ends the
// text and its partner is skipped as padding. Without a terminator the text runs to the end of the
// body.
String TLWReader::S0()
{
  String Text;
  while (FPos + 2 <= FEnd) {
    const Byte A = FData[FPos], B = FData[FPos + 1];
    FPos += 2;
    if (A == 0)
      return Text;
    Text.push_back(char(A));
    if (B == 0)
      return Text;
    Text.push_back(char(B));
  }
  // An odd last byte of the body.
  if (FPos < FEnd && FData[FPos] != 0)
    Text.push_back(char(FData[FPos]));
  FPos = FEnd;
  return Text;
}

// ---- chunk lists and chunks ----

TLWChunkList::~TLWChunkList()
{
  // Removes the chunks from the back, so each one is destroyed while those read before it still
  // exist.
  while (!FItems.empty())
    FItems.pop_back();
}

TLWChunk* TLWChunkList::Add(std::unique_ptr<TLWChunk> AChunk)
{
  // The list and owner are set before the caller loads the chunk, because several LoadData methods
  // look up their parent chunk for the points or polygons they refer to.
  AChunk->SetList(this, FOwnerChunk);
  FItems.push_back(std::move(AChunk));
  return FItems.back().get();
}

Cardinal TLWChunkList::ChunkIDOf(const TLWChunk* AChunk) { return AChunk->ID(); }

bool TLWChunkList::ClipIndexEquals(const TLWChunk* AChunk, Word AIndex)
{
  const auto* Clip = dynamic_cast<const TLWClip*>(AChunk);
  // The clip's index is read as 32 bits but compared by its low 16, matching the Word that
  // BuildMaterial passes in.
  return Clip && Word(Clip->Index) == AIndex;
}

bool TLWChunkList::SurfNameEquals(const TLWChunk* AChunk, const String& AName)
{
  const auto* Surf = dynamic_cast<const TLWSurf*>(AChunk);
  return Surf && Surf->Name == AName;
}

bool TLWChunkList::SurfPositionEquals(const TLWChunk* AChunk, Integer APosition)
{
  const auto* Surf = dynamic_cast<const TLWSurf*>(AChunk);
  return Surf && Surf->SurfaceIndex() == APosition;
}

TLWObjectFile* TLWChunk::File() const { return FList ? FList->File() : nullptr; }

// AData is the whole buffer and AStart an offset into it, not a slice. This version keeps a copy
// of the body; the overrides below parse it into their own fields and do not fill FData.
void TLWChunk::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  FData.assign(AData + AStart, AData + AStart + ASize);
}

void TLWChunk::LoadBody(TLWReader& AReader, Int64 ASize)
{
  const Int64 Start = AReader.Position();
  if (ASize > AReader.End() - Start) {
    if (const TLWChunk* Parent = ParentChunk(); Parent && dynamic_cast<const TLWSubChunk*>(this))
      LWFail(Format("sub-chunk '%s' of a '%s' chunk runs past its chunk", LWIDText(ID()), LWIDText(Parent->ID())));
    // The body starts after a four-byte ID and a four-byte size, so Start - 8 is where the chunk's
    // header begins.
    LWFail(Format("chunk '%s' at byte %d runs past the end of the file", LWIDText(ID()), Start - 8));
  }
  FSize = ASize;
  LoadData(AReader.Data(), Start, ASize);
  // Chunks start at even offsets: a body at 20 with size 5 ends at 25, and the next header is at
  // 26. The pad byte is not part of ASize. Parity is taken on the offset in the whole buffer,
  // which is why nested readers keep absolute positions.
  Int64 Next = Start + ASize;
  if (Next % 2)
    ++Next;
  // A last chunk of odd size may lack its pad byte, so the position must not pass the end.
  AReader.SetPosition(std::min(Next, AReader.End()));
}

void TLWChunk::LoadFromStream(TLWReader& AReader)
{
  LoadBody(AReader, AReader.U4("a chunk header"));
}

// A sub-chunk differs from a chunk only in its size field, which has two bytes instead of four.
void TLWSubChunk::LoadFromStream(TLWReader& AReader)
{
  LoadBody(AReader, AReader.U2("a sub-chunk header"));
}

// The list is made on first use and takes its file from the list this chunk is in. The chunk must
// therefore already have been added to its own list, or its children would find no file.
TLWChunkList& TLWParentChunk::Children()
{
  if (!FChildren)
    FChildren = std::make_unique<TLWChunkList>(List() ? List()->File() : nullptr, this);
  return *FChildren;
}

void TLWParentChunk::Clear()
{
  FChildren.reset();
  TLWChunk::Clear();
}

// Runs once the whole file has been read and passes the call down the tree, so that chunks can
// resolve references to others that came later in the file.
void TLWParentChunk::Loaded()
{
  if (FChildren)
    for (Integer I = 0; I < FChildren->Count(); ++I)
      FChildren->Items(I)->Loaded();
}

const std::vector<Byte>* TLWParentChunk::FindChildData(Cardinal AID) const
{
  if (!FChildren)
    return nullptr;
  const Integer I = FChildren->FindChunk([AID](const TLWChunk* C) { return C->ID() == AID; });
  // The first child with the ID wins. The pointer refers to that child's own data and dies with
  // it, for instance on Clear.
  return I >= 0 ? &FChildren->Items(I)->Data() : nullptr;
}

// A missing parameter and one shorter than four bytes both read as 0, so callers cannot tell them
// from a stored 0. Bytes after the first four are ignored.
Single TLWParentChunk::FloatParam(Cardinal AID) const
{
  const std::vector<Byte>* Data = FindChildData(AID);
  return Data && Data->size() >= 4 ? LWFloatOf(LWBigEndian32(Data->data())) : 0.0f;
}

Word TLWParentChunk::WordParam(Cardinal AID) const
{
  const std::vector<Byte>* Data = FindChildData(AID);
  return Data && Data->size() >= 2 ? Word((*Data)[0] << 8 | (*Data)[1]) : 0;
}

Integer TLWParentChunk::IndexParam(Cardinal AID) const
{
  const std::vector<Byte>* Data = FindChildData(AID);
  return Data ? ParseVX(Data->data(), Int64(Data->size())) : 0;
}

TVector3f TLWParentChunk::ColorParam(Cardinal AID) const
{
  const std::vector<Byte>* Data = FindChildData(AID);
  if (!Data || Data->size() < 12)
    return {0, 1, 2};
  // Three big-endian floats at offsets 0, 4 and 8; anything that follows them in the sub-chunk is
  // ignored.
  return {LWFloatOf(LWBigEndian32(Data->data())), LWFloatOf(LWBigEndian32(Data->data() + 4)),
          LWFloatOf(LWBigEndian32(Data->data() + 8))};
}

void TLWParentChunk::LoadSubChunks(const Byte* AData, Int64 AStart, Int64 AEnd)
{
  TLWReader R(AData, AStart, AEnd);
  while (!R.AtEnd()) {
    const Cardinal ID = R.ID4("a sub-chunk header");
    // Added to the list and given its ID before loading: the error messages in LoadBody use both
    // the ID and the parent.
    TLWChunk* Chunk = Children().Add(FindChunkClass(ID, true));
    Chunk->SetID(ID);
    Chunk->LoadFromStream(R);
  }
}

// ---- the registered chunk classes ----

void TLWPnts::Clear()
{
  Points.clear();
  TLWParentChunk::Clear();
}

void TLWPnts::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  // A point is three four-byte floats. Leftover bytes are ignored: a body of 30 bytes gives 2
  // points.
  Points.resize(size_t(ASize / 12));
  for (TVector3f& P : Points) {
    P.X = R.F4("a point");
    P.Y = R.F4("a point");
    P.Z = R.F4("a point");
  }
}

// Each polygon is a count word followed by that many point indices. The indices of all polygons go
// into one flat array, and First tells where a polygon's own begin. The layer's points must have
// been loaded already, since every index is checked against them.
void TLWPols::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  const auto* Layer = dynamic_cast<const TLWLayr*>(ParentChunk());
  const TLWPnts* Pnts = Layer ? Layer->Points() : nullptr;
  if (!Pnts)
    LWFail("a POLS chunk comes before the points of its layer");
  const Integer PointCount = Integer(Pnts->Points.size());
  TLWReader R(AData, AStart, AStart + ASize);
  PolyType = R.ID4("the polygon type");
  while (!R.AtEnd()) {
    TLWPolsInfo Polygon;
    Polygon.First = Integer(Indices.size());
    // The low ten bits are the corner count and the upper six hold flags, which are dropped:
    // 0x0403 is a polygon with 3 corners.
    Polygon.Count = R.U2("a polygon") & 0x3FF;
    ReadVX(R, Indices, Polygon.Count);
    // PrepareNormals, SmoothNormals and the mesh building index the points without another check,
    // so a bad index has to be refused here. The polygon is not stored yet, so PolygonCount() in
    // the message is its own number.
    for (Integer K = 0; K < Polygon.Count; ++K)
      if (const Integer Point = Indices[size_t(Polygon.First + K)]; Point >= PointCount)
        LWFail(Format("polygon %d names point %d of %d", PolygonCount(), Point, PointCount));
    Polygons.push_back(std::move(Polygon));
  }
  PrepareNormals(*Pnts);
}

void TLWPols::Clear()
{
  Polygons.clear();
  Indices.clear();
  PointInfo.clear();
  TLWParentChunk::Clear();
}

// Gives the place of a polygon's count word in a layout where counts and indices are interleaved.
// With two triangles, polygon 1 has First = 3 and offset 4. A number outside the list gives -1.
Integer TLWPols::PolygonOffset(Integer ANumber) const
{
  // Each polygon ahead of it adds its count word to the point indices.
  return ANumber >= 0 && ANumber < PolygonCount() ? Polygons[size_t(ANumber)].First + ANumber : -1;
}

// Records for each point the polygons that use it, which SmoothNormals needs to find neighbours,
// and computes one normal for each polygon.
void TLWPols::PrepareNormals(const TLWPnts& APoints)
{
  PointInfo.assign(APoints.Points.size(), {});
  for (Integer I = 0; I < PolygonCount(); ++I) {
    TLWPolsInfo& P = Polygons[size_t(I)];
    for (Integer K = 0; K < P.Count; ++K) {
      std::vector<Integer>& List = PointInfo[size_t(Indices[size_t(P.First + K)])].Polygons;
      // Polygons come in order: one already listed is the last entry.
      if (List.empty() || List.back() != I)
        List.push_back(I);
    }
    P.CornerNormals.resize(size_t(P.Count));
    // Only the first three corners decide the normal, even for larger polygons. A polygon of one
    // or two corners has no plane, so the direction from the origin to its first point stands in.
    if (P.Count >= 3) {
      const TVector3f& P1 = APoints.Points[size_t(Indices[size_t(P.First)])];
      const TVector3f& P2 = APoints.Points[size_t(Indices[size_t(P.First + 1)])];
      const TVector3f& P3 = APoints.Points[size_t(Indices[size_t(P.First + 2)])];
      Vec3Cross({P2.X - P1.X, P2.Y - P1.Y, P2.Z - P1.Z}, {P3.X - P1.X, P3.Y - P1.Y, P3.Z - P1.Z}, P.Normal);
    } else if (P.Count > 0)
      P.Normal = APoints.Points[size_t(Indices[size_t(P.First)])];
    ModelNormalize(P.Normal);
  }
}

// Surface numbers are resolved here and not while reading, because a SURF chunk may follow the
// polygons that use it. SmoothNormals has to come last, since it takes each polygon's smoothing
// angle from its surface.
void TLWPols::Loaded()
{
  TLWParentChunk::Loaded();
  const TLWObjectFile* Object = File();
  if (const TLWChunkList* Tags = ChildrenIfAny())
    for (Integer C = 0; C < Tags->Count(); ++C) {
      const auto* PTag = dynamic_cast<const TLWPTag*>(Tags->Items(C));
      if (!PTag || PTag->TagType != LWID("SURF") || !Object)
        continue;
      // Polygon was checked when the PTAG chunk was read, and SurfaceByTag raises rather than
      // returning null. If a polygon is tagged twice, the later pair wins.
      for (const auto& [Polygon, Tag] : PTag->Pairs)
        Polygons[size_t(Polygon)].SurfaceNumber = Object->SurfaceByTag(Tag)->SurfaceIndex();
    }
  SmoothNormals();
}

// Gives every corner the polygon's normal, or, if the surface has a smoothing angle, the sum of
// that normal and those of close enough neighbours at the same point, normalized. Neighbours are
// found by point index, so polygons that merely touch at equal coordinates are not smoothed
// together.
void TLWPols::SmoothNormals()
{
  const TLWObjectFile* Object = File();
  // Collected in the order in which SurfaceIndex counts, so a polygon's SurfaceNumber can index
  // this list directly.
  std::vector<const TLWSurf*> Surfaces;
  if (Object)
    for (Integer I = 0; I < Object->Chunks().Count(); ++I)
      if (const auto* Surf = dynamic_cast<const TLWSurf*>(Object->Chunks().Items(I)))
        Surfaces.push_back(Surf);
  for (TLWPolsInfo& P : Polygons) {
    // A negative number turns into a huge size_t, fails the range test and gets angle 0, which
    // means flat shading.
    const size_t S = size_t(P.SurfaceNumber);
    const Single Angle = S < Surfaces.size() ? Surfaces[S]->FloatParam(LWID("SMAN")) : 0.0f;
    for (Integer K = 0; K < P.Count; ++K) {
      TVector3f N = P.Normal;
      if (Angle > 0) {
        for (const Integer F : PointInfo[size_t(Indices[size_t(P.First + K)])].Polygons) {
          const TLWPolsInfo& Other = Polygons[size_t(F)];
          if (&Other == &P)
            continue;
          // Why the clamp: rounding can put the dot product of equal normals just above 1.
          const Single D = std::clamp(Vec3Dot(P.Normal, Other.Normal), -1.0f, 1.0f);
          // The angle between two unit normals in radians, the unit SMAN is compared in. A dot
          // product of 0.5 gives atan2(0.866, 0.5), about 1.047 or 60 degrees. Only this polygon's
          // surface sets the limit; the neighbour's own angle is not asked.
          if (std::atan2(std::sqrt(1 - D * D), D) <= Angle)
            Vec3AddInPlace(N, Other.Normal);
        }
        ModelNormalize(N);
      }
      P.CornerNormals[size_t(K)] = N;
    }
  }
}

void TLWVMap::Clear()
{
  Entries.clear();
  TLWChunk::Clear();
}

// After the type, dimension and name come entries of one point index and Dimension floats. The
// indices are checked against the parent's points; under any other parent the count is 0 and the
// first entry raises.
void TLWVMap::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  const auto* Pnts = dynamic_cast<const TLWPnts*>(ParentChunk());
  const Integer PointCount = Pnts ? Integer(Pnts->Points.size()) : 0;
  TLWReader R(AData, AStart, AStart + ASize);
  MapType = R.ID4("the vertex map type");
  Dimension = R.U2("the vertex map dimension");
  ReadS0(R, Name);
  // A map without values has nothing to store for its points, so Entries stays empty.
  if (Dimension == 0)
    return;
  while (!R.AtEnd()) {
    TLWVertexMap Entry;
    Entry.Point = R.VX("a vertex map's point index");
    if (Entry.Point >= PointCount)
      LWFail(Format("vertex map \"%s\" names point %d of %d", Name, Entry.Point, PointCount));
    Entry.Values.resize(Dimension);
    for (Single& V : Entry.Values)
      V = R.F4("a vertex map entry");
    Entries.push_back(std::move(Entry));
  }
}

void TLWTags::Clear()
{
  Tags.clear();
  TLWChunk::Clear();
}

void TLWTags::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  // A tag's number is its position in this list, so empty strings must be kept as well.
  while (!R.AtEnd())
    Tags.push_back(R.S0());
}

void TLWPTag::Clear()
{
  Pairs.clear();
  FDistinct.clear();
  FDistinctBuilt = false;
  TLWChunk::Clear();
}

// The pairs refer to polygons of the parent POLS chunk, which must be complete by now. Checking
// the index here lets later code use it unchecked.
void TLWPTag::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  const auto* Pols = dynamic_cast<const TLWPols*>(ParentChunk());
  const Integer PolygonCount = Pols ? Pols->PolygonCount() : 0;
  TLWReader R(AData, AStart, AStart + ASize);
  TagType = R.ID4("the polygon tag type");
  while (!R.AtEnd()) {
    const Integer Polygon = R.VX("a polygon tag's polygon index");
    const Integer Tag = R.U2("a polygon tag");
    if (Polygon >= PolygonCount)
      LWFail(Format("a polygon tag names polygon %d of %d", Polygon, PolygonCount));
    Pairs.emplace_back(Polygon, Tag);
  }
}

// Built on the first call and kept, in order of first appearance: pairs with tags 2, 0, 2 give {2,
// 0}. Pairs added afterwards are not noticed until Clear resets the flag.
const std::vector<Integer>& TLWPTag::DistinctTags() const
{
  if (!FDistinctBuilt) {
    std::set<Integer> Seen;
    for (const auto& Pair : Pairs)
      if (Seen.insert(Pair.second).second)
        FDistinct.push_back(Pair.second);
    FDistinctBuilt = true;
  }
  return FDistinct;
}

// Appends to APolygons and returns its whole size, so the result is this tag's count only if the
// vector was passed in empty.
Integer TLWPTag::PolygonsOfTag(Integer ATag, std::vector<Integer>& APolygons) const
{
  for (const auto& [Polygon, Tag] : Pairs)
    if (Tag == ATag)
      APolygons.push_back(Polygon);
  return Integer(APolygons.size());
}

void TLWSurf::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  Name = R.S0();
  Source = R.S0();
  LoadSubChunks(AData, R.Position(), AStart + ASize);
}

// A surface may name another as its source and inherits whatever it does not set itself. The
// search tries the surface's own children, then follows Source by name among its siblings until a
// value turns up or the chain ends.
const std::vector<Byte>* TLWSurf::FindChildData(Cardinal AID) const
{
  std::set<const TLWSurf*> Asked;
  const TLWSurf* Surface = this;
  // The set stops a circle: if A names B and B names A, the second visit to A ends the search with
  // nullptr.
  while (Surface && Asked.insert(Surface).second) {
    // The qualified call looks only at this surface's own children; the plain name would start the
    // whole walk again.
    if (const std::vector<Byte>* Data = Surface->TLWParentChunk::FindChildData(AID))
      return Data;
    if (Surface->Source.empty() || !Surface->List())
      return nullptr;
    const TLWChunkList& List = *Surface->List();
    const String& Source = Surface->Source;
    const Integer I = List.FindChunk([&](const TLWChunk* C) {
      const auto* S = dynamic_cast<const TLWSurf*>(C);
      return S && S->Name == Source;
    });
    Surface = I >= 0 ? static_cast<const TLWSurf*>(List.Items(I)) : nullptr;
  }
  return nullptr;
}

// Counts the surfaces ahead of this one and skips other kinds of chunk: in the order TAGS, SURF,
// CLIP, SURF the last has index 1. A surface in no list gets 0.
Integer TLWSurf::SurfaceIndex() const
{
  Integer Index = 0;
  if (const TLWChunkList* L = List())
    for (Integer I = 0; I < L->Count() && L->Items(I) != this; ++I)
      if (dynamic_cast<const TLWSurf*>(L->Items(I)))
        ++Index;
  return Index;
}

void TLWLayr::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  Number = R.U2("the layer number");
  Flags = R.U2("the layer flags");
  // Braces guarantee evaluation from left to right, so the three reads arrive as X, Y, Z. Function
  // arguments in parentheses would not have a fixed order.
  Pivot = {R.F4("the layer pivot"), R.F4("the layer pivot"), R.F4("the layer pivot")};
  Name = R.S0();
  if (R.End() - R.Position() > 2)
    Parent = R.U2("the layer parent");
}

TLWPnts* TLWLayr::Points() const
{
  const TLWChunkList* Children = ChildrenIfAny();
  if (!Children)
    return nullptr;
  const Integer I = Children->FindChunk([](const TLWChunk* C) { return dynamic_cast<const TLWPnts*>(C) != nullptr; });
  return I >= 0 ? static_cast<TLWPnts*>(Children->Items(I)) : nullptr;
}

void TLWClip::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  Index = R.U4("the clip index");
  LoadSubChunks(AData, R.Position(), AStart + ASize);
}

// The new entry goes behind the existing ones and the first match is used, so registering an ID
// that is already present has no effect on loading.
void RegisterChunkClass(Cardinal AID, TLWChunkMaker AMaker)
{
  LWChunkClasses().emplace_back(AID, AMaker);
}

std::unique_ptr<TLWChunk> FindChunkClass(Cardinal AID, bool ASubChunk)
{
  for (const auto& [ID, Maker] : LWChunkClasses())
    if (ID == AID)
      return Maker();
  // An ID without a class is not an error: the plain chunk keeps the raw bytes and steps over
  // them. The two kinds differ because their size fields do.
  if (ASubChunk)
    return std::make_unique<TLWSubChunk>();
  return std::make_unique<TLWChunk>();
}

// ---- TLWObjectFile ----

TLWObjectFile::TLWObjectFile() : FChunks(std::make_unique<TLWChunkList>(this, nullptr)) {}
TLWObjectFile::~TLWObjectFile() = default;

// Reads the chunks one after another and hangs each into the tree by its ID, although the file
// itself stores them side by side. The first 12 bytes are FORM, its size and the type; that size
// is not used, and the end of the data ends the loop.
void TLWObjectFile::LoadFromStream(TStream* AStream)
{
  FBytes = AStream->ReadRawString(AStream->BytesLeft());
  const auto* Data = reinterpret_cast<const Byte*>(FBytes.data());
  const Int64 Size = Int64(FBytes.size());
  if (Size < 4 || UpperCase(FBytes.substr(0, 4)) != "FORM")
    throw ELWObjectError("Invalid magic number. Not a valid Lightwave Object");
  if (Size < 12 || FBytes.compare(8, 4, "LWO2") != 0)
    throw ELWObjectError("Only Version 6.0+ version objects are supported.");
  // Current receives ordinary chunks: the top list, or the children of the latest layer. TagList
  // and PointMapList follow the latest POLS and PNTS, so a PTAG or vertex map belongs to the one
  // before it.
  TLWChunkList* Top = FChunks.get();
  TLWChunkList* Current = Top;
  TLWChunkList* TagList = nullptr;
  TLWChunkList* PointMapList = nullptr;
  TLWReader R(Data, 12, Size);
  while (!R.AtEnd()) {
    if (R.End() - R.Position() < 8)
      LWFail(Format("the file ends inside a chunk header at byte %d", R.Position()));
    const Cardinal ID = R.ID4("a chunk header");
    TLWChunkList* List = Current;
    if (ID == LWID("PTAG")) {
      if (!TagList)
        LWFail("a PTAG chunk comes before any POLS chunk");
      List = TagList;
    } else if (ID == LWID("VMAP") || ID == LWID("VMAD")) {
      if (!PointMapList)
        LWFail(Format("a %s chunk comes before any PNTS chunk", LWIDText(ID)));
      List = PointMapList;
    } else if (ID == LWID("LAYR") || ID == LWID("SURF") || ID == LWID("TAGS") || ID == LWID("CLIP")) {
      // These chunks live at the top and also close the open layer. Points or polygons after them
      // need a new LAYR chunk first.
      List = Current = Top;
    } else if ((ID == LWID("PNTS") || ID == LWID("POLS")) && Current == Top) {
      LWFail(Format("a %s chunk lies outside any layer", LWIDText(ID)));
    }
    TLWChunk* Chunk = List->Add(FindChunkClass(ID, false));
    Chunk->SetID(ID);
    Chunk->LoadFromStream(R);
    // Done after loading, so that the chunks that follow are attached to a parent whose points or
    // polygons are already there to be checked against.
    if (auto* Layer = dynamic_cast<TLWLayr*>(Chunk))
      Current = &Layer->Children();
    else if (auto* Pols = dynamic_cast<TLWPols*>(Chunk))
      TagList = &Pols->Children();
    else if (auto* Pnts = dynamic_cast<TLWPnts*>(Chunk))
      PointMapList = &Pnts->Children();
  }
  // Only now are all tags and surfaces known; calling this inside the loop would fail for polygons
  // whose surface comes later.
  for (Integer I = 0; I < Top->Count(); ++I)
    Top->Items(I)->Loaded();
}

// Only the first TAGS chunk is consulted. A number outside it, or a file without one, gives an
// empty string.
String TLWObjectFile::TagName(Integer ATag) const
{
  const Integer I = FChunks->FindChunk([](const TLWChunk* C) { return dynamic_cast<const TLWTags*>(C) != nullptr; });
  if (I < 0)
    return String();
  const auto& Tags = static_cast<const TLWTags*>(FChunks->Items(I))->Tags;
  return ATag >= 0 && ATag < Integer(Tags.size()) ? Tags[size_t(ATag)] : String();
}

TLWSurf* TLWObjectFile::SurfaceByName(const String& AName) const
{
  const Integer I = FChunks->FindChunk([&](const TLWChunk* C) { return TLWChunkList::SurfNameEquals(C, AName); });
  return I >= 0 ? static_cast<TLWSurf*>(FChunks->Items(I)) : nullptr;
}

// Goes from tag number to tag text to the surface of that name. A failure at either step raises,
// so callers may use the result without a null check.
TLWSurf* TLWObjectFile::SurfaceByTag(Integer ATag) const
{
  const Integer I = FChunks->FindChunk([](const TLWChunk* C) { return dynamic_cast<const TLWTags*>(C) != nullptr; });
  const Integer Count = I >= 0 ? Integer(static_cast<const TLWTags*>(FChunks->Items(I))->Tags.size()) : 0;
  if (ATag < 0 || ATag >= Count)
    LWFail(Format("surface tag %d is outside the %d tags of the TAGS chunk", ATag, Count));
  TLWSurf* Surface = SurfaceByName(TagName(ATag));
  if (!Surface)
    LWFail(Format("surface tag %d names \"%s\", which no SURF chunk defines", ATag, TagName(ATag)));
  return Surface;
}

// ---- TQVRLWOVectorFile ----

const TMetaClass& TQVRLWOVectorFile::StaticClass()
{
  static const TMetaClass M("TQVRLWOVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVRLWOVectorFile>());
  return M;
}

String TLWContentDir::FindFile(const TVectorFile& ALoader, const String& AName) const
{
  // Why: objects often name images by the artist's absolute path; that path is never opened,
  // but the bare name beside the object still is.
  const String Name = ConfinedModelFileName(ALoader, AName);
  if (!Name.empty() && FileStreamExists(Name))
    return Name;
  const String Bare = ResolveModelFileName(ALoader, ExtractFileName(AName));
  return !Bare.empty() && FileStreamExists(Bare) ? Bare : String();
}

TLWContentDir& ContentDir()
{
  static TLWContentDir Dir;
  return Dir;
}

void TQVRLWOVectorFile::LoadFromStream(TStream* AStream)
{
  TLWObjectFile Object;
  // FObjectFile points at a local object and is needed by BuildMaterial and AddFaceGroups. Forget
  // is declared after Object and so is destroyed first; it clears both pointers on an exception
  // too, leaving none to dead data.
  FObjectFile = &Object;
  struct TForget
  {
    TQVRLWOVectorFile& Loader;
    ~TForget()
    {
      Loader.FObjectFile = nullptr;
      Loader.FPoints = nullptr;
    }
  } Forget{*this};
  Object.LoadFromStream(AStream);
  for (Integer I = 0; I < Object.Chunks().Count(); ++I)
    if (const auto* Surf = dynamic_cast<const TLWSurf*>(Object.Chunks().Items(I)))
      BuildMaterial(*Surf);
  for (Integer I = 0; I < Object.Chunks().Count(); ++I)
    if (const auto* Layer = dynamic_cast<const TLWLayr*>(Object.Chunks().Items(I)))
      BuildMeshObject(*Layer);
}

void TQVRLWOVectorFile::BuildMaterial(const TLWSurf& ASurface)
{
  TQVRLibMaterial* Entry = NewModelMaterial(*this, ASurface.Name);
  if (!Entry)
    return;
  TQVRMaterial* Material = Entry->Material();
  const Single Transparency = ASurface.FloatParam(LWID("TRAN"));
  if (Transparency != 0)
    Material->SetBlendingMode(bmTransparency);
  const TVector3f C = ASurface.ColorParam(LWID("COLR"));
  const Single Diffuse = ASurface.FloatParam(LWID("DIFF")), Luminosity = ASurface.FloatParam(LWID("LUMI"));
  const Single Specular = ASurface.FloatParam(LWID("SPEC")), Gloss = ASurface.FloatParam(LWID("GLOS"));
  TQVRFaceProperties* Front = Material->FrontProperties();
  Front->Ambient()->SetRGBA(0, 0, 0, 1);
  Front->Diffuse()->SetRGBA(C.X * Diffuse, C.Y * Diffuse, C.Z * Diffuse, Transparency);
  Front->Emission()->SetRGBA(C.X * Luminosity, C.Y * Luminosity, C.Z * Luminosity, 1);
  Front->Specular()->SetRGBA(C.X * Specular, C.Y * Specular, C.Z * Specular, 1);
  // The exponent runs from 1 to 128 as gloss goes from 0 to 1; a gloss of 0.5 gives 2^3.5, rounded
  // to 11. The clamp comes before the cast, because a gloss of 2 would give 16384, whose low byte
  // is 0.
  Front->SetShininess(Byte(std::clamp<Int64>(Round(std::pow(2.0, 7.0 * Gloss)), 0, 128)));
  // Bit 2 asks for the back side as well: a SIDE of 3 has it, a SIDE of 1 does not. The copy comes
  // after the front is complete so that it takes over all its colours.
  if (ASurface.WordParam(LWID("SIDE")) & 2)
    Material->GetBackProperties()->Assign(Front);

  const Single Reflection = ASurface.FloatParam(LWID("REFL"));
  // Written as a negation so that a NaN reflection also stops here. A missing RFOP reads as 0 and
  // gets no reflection texture either.
  if (!(Reflection > 0) || ASurface.WordParam(LWID("RFOP")) <= 1)
    return;
  const Word ClipIndex = Word(ASurface.IndexParam(LWID("RIMG")));
  const TLWChunkList& Top = FObjectFile->Chunks();
  const Integer I = Top.FindChunk([ClipIndex](const TLWChunk* Ch) { return TLWChunkList::ClipIndexEquals(Ch, ClipIndex); });
  if (I < 0)
    return;
  // The STIL sub-chunk holds the image's file name. A clip without one, like a missing clip or
  // file, leaves the material without a reflection but still usable.
  const std::vector<Byte>* Still = static_cast<const TLWClip*>(Top.Items(I))->TLWParentChunk::FindChildData(LWID("STIL"));
  if (!Still)
    return;
  TLWReader R(Still->data(), 0, Int64(Still->size()));
  String StillName;
  ReadS0(R, StillName);
  const String FileName = ContentDir().FindFile(*this, ToBackslashes(StillName));
  if (FileName.empty() || !FileStreamExists(FileName))
    return;
  TQVRTexture* Texture = Material->GetTexture();
  // The image is loaded before the texture is enabled, so a failed load skips all the settings
  // after it. The failure is swallowed only when the owner mesh ignores missing textures; without
  // an owner it is passed on.
  try {
    Texture->Image()->LoadFromFile(FileName);
    Texture->SetDisabled(false);
    Texture->SetMappingMode(tmmCubeMapReflection);
    Texture->SetTextureMode(Reflection >= 100 ? tmDecal : tmBlend);
    Entry->SetTexture2Name("REFL_" + ExtractFileName(FileName));
  } catch (const ETexture&) {
    const TQVRBaseMesh* Mesh = GetOwnerMesh();
    if (!Mesh || !Mesh->IgnoreMissingTextures())
      throw;
  }
}

void TQVRLWOVectorFile::BuildMeshObject(const TLWLayr& ALayer)
{
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  if (!Mesh)
    return;
  const TLWPnts* Pnts = ALayer.Points();
  // Checked before the mesh object is created, so a layer without points leaves no empty object
  // behind in the mesh.
  if (!Pnts)
    LWFail(Format("layer \"%s\" has no PNTS chunk", ALayer.Name));
  auto* Object = new TMeshObject(&Mesh->MeshObjects());
  Object->SetObjectName(ALayer.Name);
  Object->SetLayout(molFaceGroups);
  FPoints = Pnts;
  // Has to run before the vertex maps are applied, because it creates the texture coordinates that
  // they overwrite.
  SetPoints(*Object);
  if (const TLWChunkList* Maps = Pnts->ChildrenIfAny())
    for (Integer M = 0; M < Maps->Count(); ++M)
      if (const auto* Map = dynamic_cast<const TLWVMap*>(Maps->Items(M)))
        ApplyVertexMap(*Object, *Map);
  if (const TLWChunkList* Children = ALayer.ChildrenIfAny())
    for (Integer C = 0; C < Children->Count(); ++C)
      if (const auto* Pols = dynamic_cast<const TLWPols*>(Children->Items(C)))
        AddFaceGroups(*Object, *Pols);
}

void TQVRLWOVectorFile::SetPoints(TMeshObject& AObject)
{
  const Integer N = Integer(FPoints->Points.size());
  AObject.PointList().SetCapacity(N);
  AObject.CoordList().SetCapacity(N);
  // One zero coordinate for each point keeps both lists parallel, so a point's index also finds
  // its texture coordinate. Points that no map mentions stay at (0, 0).
  AObject.CoordList().AppendZeroed(N);
  for (const TVector3f& P : FPoints->Points)
    AObject.PointList().Add(P);
}

void TQVRLWOVectorFile::ApplyVertexMap(TMeshObject& AObject, const TLWVMap& AMap)
{
  if (AMap.MapType != LWID("TXUV"))
    return;
  // E.Point was checked against the same points when the map was read. Where several TXUV maps
  // name a point, the last one applied wins.
  for (const TLWVertexMap& E : AMap.Entries)
    AObject.CoordList()[E.Point] = {E.Values.size() > 0 ? E.Values[0] : 0.0f, E.Values.size() > 1 ? E.Values[1] : 0.0f, 0};
}

// Makes one triangle group for each surface tag of a polygon chunk and names its material after
// the surface, the name BuildMaterial registered. Polygons without a surface tag end up in no
// group.
void TQVRLWOVectorFile::AddFaceGroups(TMeshObject& AObject, const TLWPols& APolygons)
{
  if (APolygons.PolyType != LWID("FACE"))
    return;
  const TLWChunkList* Tags = APolygons.ChildrenIfAny();
  if (!Tags)
    return;
  // Corner orders that turn a polygon into triangles: a quad is split along its diagonal 0-2, and
  // a two-corner polygon becomes the flat triangle 0, 1, 0. They are static because Order only
  // refers to them.
  static const Integer Corners2[] = {0, 1, 0}, Corners3[] = {0, 1, 2}, Corners4[] = {0, 1, 2, 0, 2, 3};
  for (Integer C = 0; C < Tags->Count(); ++C) {
    const auto* PTag = dynamic_cast<const TLWPTag*>(Tags->Items(C));
    if (!PTag || PTag->TagType != LWID("SURF"))
      continue;
    for (Integer T = 0; T < PTag->TagCount(); ++T) {
      std::vector<Integer> Polygons;
      if (PTag->PolygonsOfTag(PTag->Tag(T), Polygons) == 0)
        continue;
      auto* Group = new TFGVertexNormalTexIndexList(&AObject.GroupList());
      Group->SetMaterialName(FObjectFile->SurfaceByTag(PTag->Tag(T))->Name);
      Group->SetPrimitive(fgpTriangles);
      for (const Integer I : Polygons) {
        const TLWPolsInfo& P = APolygons.Polygons[size_t(I)];
        std::span<const Integer> Order;
        if (P.Count == 2)
          Order = Corners2;
        else if (P.Count == 3)
          Order = Corners3;
        else if (P.Count == 4)
          Order = Corners4;
        // Other corner counts leave Order empty and add nothing. Each emitted corner adds its own
        // normal, so a quad adds six, while points are shared. Point serves twice because the
        // texture coordinates run parallel to the points.
        for (const Integer K : Order) {
          const Integer Point = APolygons.Indices[size_t(P.First + K)];
          const Integer Normal = AObject.NormalList().Add(P.CornerNormals[size_t(K)]);
          Group->Add(Point, Normal, Point);
        }
      }
    }
  }
}
