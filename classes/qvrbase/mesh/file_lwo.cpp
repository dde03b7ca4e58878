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

Cardinal LWBigEndian32(const Byte* P) { return Cardinal(P[0]) << 24 | Cardinal(P[1]) << 16 | Cardinal(P[2]) << 8 | P[3]; }

Single LWFloatOf(Cardinal ABits)
{
  Single F;
  std::memcpy(&F, &ABits, 4);
  return F;
}

}  // namespace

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

// ---- TLWReader ----

void TLWReader::Need(Int64 ABytes, const char* AWhat) const
{
  if (FEnd - FPos < ABytes)
    LWFail(Format("%s runs past the end of its chunk", AWhat));
}

Cardinal TLWReader::U4(const char* AWhat)
{
  Need(4, AWhat);
  const Cardinal V = LWBigEndian32(FData + FPos);
  FPos += 4;
  return V;
}

Word TLWReader::U2(const char* AWhat)
{
  Need(2, AWhat);
  const Word V = Word(FData[FPos] << 8 | FData[FPos + 1]);
  FPos += 2;
  return V;
}

Single TLWReader::F4(const char* AWhat) { return LWFloatOf(U4(AWhat)); }

Integer TLWReader::VX(const char* AWhat)
{
  Need(2, AWhat);
  if (FData[FPos] == 0xFF)
    LWFail(Format("%s uses the four-byte index form, beyond the 16-bit indices this reader keeps", AWhat));
  return U2(AWhat);
}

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
  while (!FItems.empty())
    FItems.pop_back();
}

TLWChunk* TLWChunkList::Add(std::unique_ptr<TLWChunk> AChunk)
{
  AChunk->SetList(this, FOwnerChunk);
  FItems.push_back(std::move(AChunk));
  return FItems.back().get();
}

TLWObjectFile* TLWChunk::File() const { return FList ? FList->File() : nullptr; }

void TLWChunk::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  FData.assign(AData + AStart, AData + AStart + ASize);
}

TLWChunkList& TLWParentChunk::Children()
{
  if (!FChildren)
    FChildren = std::make_unique<TLWChunkList>(List() ? List()->File() : nullptr, this);
  return *FChildren;
}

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
  return I >= 0 ? &FChildren->Items(I)->Data() : nullptr;
}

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
  if (!Data || Data->size() < 2 || (*Data)[0] == 0xFF)
    return 0;
  return (*Data)[0] << 8 | (*Data)[1];
}

TVector3f TLWParentChunk::ColorParam(Cardinal AID) const
{
  const std::vector<Byte>* Data = FindChildData(AID);
  if (!Data || Data->size() < 12)
    return {0, 1, 2};
  return {LWFloatOf(LWBigEndian32(Data->data())), LWFloatOf(LWBigEndian32(Data->data() + 4)),
          LWFloatOf(LWBigEndian32(Data->data() + 8))};
}

void TLWParentChunk::LoadSubChunks(const Byte* AData, Int64 AStart, Int64 AEnd)
{
  TLWReader R(AData, AStart, AEnd);
  while (!R.AtEnd()) {
    const Cardinal ID = R.ID4("a sub-chunk header");
    const Word Size = R.U2("a sub-chunk header");
    if (Size > R.End() - R.Position())
      LWFail(Format("sub-chunk '%s' of a '%s' chunk runs past its chunk", LWIDText(ID), LWIDText(this->ID())));
    // Why raw: surface and clip parameters are read from the raw bodies.
    TLWChunk* Chunk = Children().Add(std::make_unique<TLWChunk>());
    Chunk->SetID(ID);
    Chunk->SetSize(Size);
    Chunk->LoadData(AData, R.Position(), Size);
    Int64 Next = R.Position() + Size;
    if (Next % 2)
      ++Next;
    R.SetPosition(std::min(Next, AEnd));
  }
}

// ---- the registered chunk classes ----

void TLWPnts::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  Points.resize(size_t(ASize / 12));
  for (TVector3f& P : Points) {
    P.X = R.F4("a point");
    P.Y = R.F4("a point");
    P.Z = R.F4("a point");
  }
}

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
    TLWPolygon Polygon;
    Polygon.First = Integer(Indices.size());
    Polygon.Count = R.U2("a polygon") & 0x3FF;
    for (Integer K = 0; K < Polygon.Count; ++K) {
      const Integer Point = R.VX("a polygon's point index");
      if (Point >= PointCount)
        LWFail(Format("polygon %d names point %d of %d", PolygonCount(), Point, PointCount));
      Indices.push_back(Point);
    }
    Polygons.push_back(std::move(Polygon));
  }
  PrepareNormals(*Pnts);
}

void TLWPols::PrepareNormals(const TLWPnts& APoints)
{
  PointPolygons.assign(APoints.Points.size(), {});
  for (Integer I = 0; I < PolygonCount(); ++I) {
    TLWPolygon& P = Polygons[size_t(I)];
    for (Integer K = 0; K < P.Count; ++K) {
      std::vector<Integer>& List = PointPolygons[size_t(Indices[size_t(P.First + K)])];
      // Polygons come in order: one already listed is the last entry.
      if (List.empty() || List.back() != I)
        List.push_back(I);
    }
    P.CornerNormals.resize(size_t(P.Count));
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

void TLWPols::Loaded()
{
  TLWParentChunk::Loaded();
  const TLWObjectFile* Object = File();
  if (const TLWChunkList* Tags = ChildrenIfAny())
    for (Integer C = 0; C < Tags->Count(); ++C) {
      const auto* PTag = dynamic_cast<const TLWPTag*>(Tags->Items(C));
      if (!PTag || PTag->TagType != LWID("SURF") || !Object)
        continue;
      for (const auto& [Polygon, Tag] : PTag->Pairs)
        Polygons[size_t(Polygon)].SurfaceNumber = Object->SurfaceByTag(Tag)->SurfaceIndex();
    }
  SmoothNormals();
}

void TLWPols::SmoothNormals()
{
  const TLWObjectFile* Object = File();
  std::vector<const TLWSurf*> Surfaces;
  if (Object)
    for (Integer I = 0; I < Object->Chunks().Count(); ++I)
      if (const auto* Surf = dynamic_cast<const TLWSurf*>(Object->Chunks().Items(I)))
        Surfaces.push_back(Surf);
  for (TLWPolygon& P : Polygons) {
    const size_t S = size_t(P.SurfaceNumber);
    const Single Angle = S < Surfaces.size() ? Surfaces[S]->FloatParam(LWID("SMAN")) : 0.0f;
    for (Integer K = 0; K < P.Count; ++K) {
      TVector3f N = P.Normal;
      if (Angle > 0) {
        for (const Integer F : PointPolygons[size_t(Indices[size_t(P.First + K)])]) {
          const TLWPolygon& Other = Polygons[size_t(F)];
          if (&Other == &P)
            continue;
          // Why the clamp: rounding can put the dot product of equal normals just above 1.
          const Single D = std::clamp(Vec3Dot(P.Normal, Other.Normal), -1.0f, 1.0f);
          if (std::atan2(std::sqrt(1 - D * D), D) <= Angle)
            Vec3AddInPlace(N, Other.Normal);
        }
        ModelNormalize(N);
      }
      P.CornerNormals[size_t(K)] = N;
    }
  }
}

void TLWVMap::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  const auto* Pnts = dynamic_cast<const TLWPnts*>(ParentChunk());
  const Integer PointCount = Pnts ? Integer(Pnts->Points.size()) : 0;
  TLWReader R(AData, AStart, AStart + ASize);
  MapType = R.ID4("the vertex map type");
  Dimension = R.U2("the vertex map dimension");
  Name = R.S0();
  if (Dimension == 0)
    return;
  while (!R.AtEnd()) {
    TLWVertexMapEntry Entry;
    Entry.Point = R.VX("a vertex map's point index");
    if (Entry.Point >= PointCount)
      LWFail(Format("vertex map \"%s\" names point %d of %d", Name, Entry.Point, PointCount));
    Entry.Values.resize(Dimension);
    for (Single& V : Entry.Values)
      V = R.F4("a vertex map entry");
    Entries.push_back(std::move(Entry));
  }
}

void TLWTags::LoadData(const Byte* AData, Int64 AStart, Int64 ASize)
{
  TLWReader R(AData, AStart, AStart + ASize);
  while (!R.AtEnd())
    Tags.push_back(R.S0());
}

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

const std::vector<Byte>* TLWSurf::FindChildData(Cardinal AID) const
{
  std::set<const TLWSurf*> Asked;
  const TLWSurf* Surface = this;
  while (Surface && Asked.insert(Surface).second) {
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
  Pivot = {R.F4("the layer pivot"), R.F4("the layer pivot"), R.F4("the layer pivot")};
  Name = R.S0();
  if (R.End() - R.Position() >= 2)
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

std::unique_ptr<TLWChunk> FindChunkClass(Cardinal AID, bool ASubChunk)
{
  if (!ASubChunk)
    switch (AID) {
    case LWID("PNTS"): return std::make_unique<TLWPnts>();
    case LWID("POLS"): return std::make_unique<TLWPols>();
    case LWID("VMAP"): return std::make_unique<TLWVMap>();
    case LWID("TAGS"): return std::make_unique<TLWTags>();
    case LWID("PTAG"): return std::make_unique<TLWPTag>();
    case LWID("SURF"): return std::make_unique<TLWSurf>();
    case LWID("LAYR"): return std::make_unique<TLWLayr>();
    case LWID("CLIP"): return std::make_unique<TLWClip>();
    default: break;
    }
  return std::make_unique<TLWChunk>();
}

// ---- TLWObjectFile ----

TLWObjectFile::TLWObjectFile() : FChunks(std::make_unique<TLWChunkList>(this, nullptr)) {}
TLWObjectFile::~TLWObjectFile() = default;

void TLWObjectFile::LoadFromStream(TStream* AStream)
{
  FBytes = AStream->ReadRawString(AStream->BytesLeft());
  const auto* Data = reinterpret_cast<const Byte*>(FBytes.data());
  const Int64 Size = Int64(FBytes.size());
  if (Size < 4 || UpperCase(FBytes.substr(0, 4)) != "FORM")
    throw ELWObjectError("Invalid magic number. Not a valid Lightwave Object");
  if (Size < 12 || FBytes.compare(8, 4, "LWO2") != 0)
    throw ELWObjectError("Only Version 6.0+ version objects are supported.");
  TLWChunkList* Top = FChunks.get();
  TLWChunkList* Current = Top;
  TLWChunkList* TagList = nullptr;
  TLWChunkList* PointMapList = nullptr;
  Int64 Pos = 12;
  while (Pos < Size) {
    if (Size - Pos < 8)
      LWFail(Format("the file ends inside a chunk header at byte %d", Pos));
    const Cardinal ID = LWBigEndian32(Data + Pos);
    const Int64 BodySize = LWBigEndian32(Data + Pos + 4);
    const Int64 Start = Pos + 8;
    if (BodySize > Size - Start)
      LWFail(Format("chunk '%s' at byte %d runs past the end of the file", LWIDText(ID), Pos));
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
      List = Current = Top;
    } else if ((ID == LWID("PNTS") || ID == LWID("POLS")) && Current == Top) {
      LWFail(Format("a %s chunk lies outside any layer", LWIDText(ID)));
    }
    TLWChunk* Chunk = List->Add(FindChunkClass(ID, false));
    Chunk->SetID(ID);
    Chunk->SetSize(BodySize);
    Chunk->LoadData(Data, Start, BodySize);
    Pos = Start + BodySize;
    if (Pos % 2)
      ++Pos;
    if (auto* Layer = dynamic_cast<TLWLayr*>(Chunk))
      Current = &Layer->Children();
    else if (auto* Pols = dynamic_cast<TLWPols*>(Chunk))
      TagList = &Pols->Children();
    else if (auto* Pnts = dynamic_cast<TLWPnts*>(Chunk))
      PointMapList = &Pnts->Children();
  }
  for (Integer I = 0; I < Top->Count(); ++I)
    Top->Items(I)->Loaded();
}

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
  const Integer I = FChunks->FindChunk([&](const TLWChunk* C) {
    const auto* S = dynamic_cast<const TLWSurf*>(C);
    return S && S->Name == AName;
  });
  return I >= 0 ? static_cast<TLWSurf*>(FChunks->Items(I)) : nullptr;
}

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

String TQVRLWOVectorFile::FindFile(const String& AName) const
{
  // Why: objects often name images by the artist's absolute path; that path is never opened,
  // but the bare name beside the object still is.
  const String Name = ConfinedModelFileName(*this, AName);
  if (!Name.empty() && FileStreamExists(Name))
    return Name;
  const String Bare = ResolveModelFileName(*this, ExtractFileName(AName));
  return !Bare.empty() && FileStreamExists(Bare) ? Bare : String();
}

void TQVRLWOVectorFile::LoadFromStream(TStream* AStream)
{
  TLWObjectFile Object;
  FObjectFile = &Object;
  struct TForget
  {
    TLWObjectFile*& Field;
    ~TForget() { Field = nullptr; }
  } Forget{FObjectFile};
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
  Front->SetShininess(Byte(std::clamp<Int64>(Round(std::pow(2.0, 7.0 * Gloss)), 0, 128)));
  if (ASurface.WordParam(LWID("SIDE")) & 2)
    Material->GetBackProperties()->Assign(Front);

  const Single Reflection = ASurface.FloatParam(LWID("REFL"));
  if (!(Reflection > 0) || ASurface.WordParam(LWID("RFOP")) <= 1)
    return;
  const Word ClipIndex = Word(ASurface.IndexParam(LWID("RIMG")));
  const TLWChunkList& Top = FObjectFile->Chunks();
  const Integer I = Top.FindChunk([ClipIndex](const TLWChunk* Ch) {
    const auto* Clip = dynamic_cast<const TLWClip*>(Ch);
    return Clip && Word(Clip->Index) == ClipIndex;
  });
  if (I < 0)
    return;
  const std::vector<Byte>* Still = static_cast<const TLWClip*>(Top.Items(I))->TLWParentChunk::FindChildData(LWID("STIL"));
  if (!Still)
    return;
  TLWReader R(Still->data(), 0, Int64(Still->size()));
  const String FileName = FindFile(ToBackslashes(R.S0()));
  if (FileName.empty() || !FileStreamExists(FileName))
    return;
  TQVRTexture* Texture = Material->GetTexture();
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
  if (!Pnts)
    LWFail(Format("layer \"%s\" has no PNTS chunk", ALayer.Name));
  auto* Object = new TMeshObject(&Mesh->MeshObjects());
  Object->SetObjectName(ALayer.Name);
  Object->SetLayout(molFaceGroups);
  const Integer N = Integer(Pnts->Points.size());
  Object->PointList().SetCapacity(N);
  Object->CoordList().SetCapacity(N);
  Object->CoordList().AppendZeroed(N);
  for (const TVector3f& P : Pnts->Points)
    Object->PointList().Add(P);
  if (const TLWChunkList* Maps = Pnts->ChildrenIfAny())
    for (Integer M = 0; M < Maps->Count(); ++M) {
      const auto* Map = dynamic_cast<const TLWVMap*>(Maps->Items(M));
      if (!Map || Map->MapType != LWID("TXUV"))
        continue;
      for (const TLWVertexMapEntry& E : Map->Entries)
        Object->CoordList()[E.Point] = {E.Values.size() > 0 ? E.Values[0] : 0.0f, E.Values.size() > 1 ? E.Values[1] : 0.0f, 0};
    }
  if (const TLWChunkList* Children = ALayer.ChildrenIfAny())
    for (Integer C = 0; C < Children->Count(); ++C)
      if (const auto* Pols = dynamic_cast<const TLWPols*>(Children->Items(C)))
        AddFaceGroups(*Object, *Pols);
}

void TQVRLWOVectorFile::AddFaceGroups(TMeshObject& AObject, const TLWPols& APolygons)
{
  if (APolygons.PolyType != LWID("FACE"))
    return;
  const TLWChunkList* Tags = APolygons.ChildrenIfAny();
  if (!Tags)
    return;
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
        const TLWPolygon& P = APolygons.Polygons[size_t(I)];
        std::span<const Integer> Order;
        if (P.Count == 2)
          Order = Corners2;
        else if (P.Count == 3)
          Order = Corners3;
        else if (P.Count == 4)
          Order = Corners4;
        for (const Integer K : Order) {
          const Integer Point = APolygons.Indices[size_t(P.First + K)];
          const Integer Normal = AObject.NormalList().Add(P.CornerNormals[size_t(K)]);
          Group->Add(Point, Normal, Point);
        }
      }
    }
  }
}
