// file_obj.cpp - OBJ groups, MTL lookup, OBJ reading and writing.
#include "qvrbase/mesh/file_obj.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/textures.h"
#include "rtl/strings.h"

namespace {

// The item of AList at AIndex, or a zero vector outside it (-1 marks an absent entry).
TVector3f ObjItem(const TAffineVectorList& AList, Integer AIndex)
{
  return AIndex >= 0 && AIndex < AList.Count() ? AList[AIndex] : TVector3f{};
}

// Turns a position in an index list into the index stored there, with -1 for any position outside
// the list. An empty list therefore reads as absent at every corner, and together with ObjItem a
// missing entry ends up as a zero vector instead of a read out of bounds.
Integer ObjIndex(const TIntegerList& AIndices, Integer APosition)
{
  return APosition >= 0 && APosition < AIndices.Count() ? AIndices[APosition] : -1;
}

}  // namespace

// ---- TOBJFGVertexNormalTexIndexList ----

const TMetaClass& TOBJFGVertexNormalTexIndexList::StaticClass()
{
  // Built on the first call, which also builds the parent's metaclass because its StaticClass() is
  // evaluated as an argument. No order of static initialisation between source files is relied on.
  static const TMetaClass M("TOBJFGVertexNormalTexIndexList", &TFGVertexNormalTexIndexList::StaticClass(),
                            FactoryOf<TOBJFGVertexNormalTexIndexList>());
  return M;
}

TOBJFGVertexNormalTexIndexList::TOBJFGVertexNormalTexIndexList(TFaceGroups* AOwner) : TFGVertexNormalTexIndexList(AOwner) {}
TOBJFGVertexNormalTexIndexList::~TOBJFGVertexNormalTexIndexList() = default;

// The order after the inherited part is version 0, kind, group name, polygon sizes, and
// ReadFromFiler reads it back in exactly that order. A change to the layout needs a new version
// number, since the reader accepts no other than 0.
void TOBJFGVertexNormalTexIndexList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TFGVertexNormalTexIndexList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  AWriter.WriteInteger(FKind);
  AWriter.WriteString(FGroupName);
  FPolygonSizes.WriteToFiler(AWriter);
}

void TOBJFGVertexNormalTexIndexList::ReadFromFiler(TVirtualReader& AReader)
{
  TFGVertexNormalTexIndexList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  // The number is checked while it is still an Integer, so FKind cannot take a value outside the
  // two kinds that the rest of the class branches on.
  const Integer Kind = AReader.ReadInteger();
  if (Kind != objfgPolygons && Kind != objfgStrip)
    throw EFilerException(Format("%s: group kind %d is neither 0 nor 1", ClassName(), Kind));
  FKind = TOBJFGKind(Kind);
  FGroupName = AReader.ReadString();
  FPolygonSizes.ReadFromFiler(AReader);
  // PolygonStarts() notices a change by the number of polygons alone. The list just read may have
  // as many polygons as the old one but other sizes, so the cached starts are dropped here.
  FPolygonStarts.clear();
}

// A strip of N corners has N - 2 triangles, and a polygon of S corners is counted as a fan of S -
// 2. Sizes 4, 3 and 1 give 2 + 1 + 0 = 3; the max keeps short polygons and short strips from
// counting negative.
Integer TOBJFGVertexNormalTexIndexList::TriangleCount() const
{
  if (FKind == objfgStrip)
    return std::max(VertexIndices().Count() - 2, 0);
  Integer Total = 0;
  for (Integer P = 0; P < FPolygonSizes.Count(); ++P)
    Total += std::max(FPolygonSizes[P] - 2, 0);
  return Total;
}

// Running triangle totals, one entry more than there are polygons: entry P is the first triangle
// of polygon P and the last entry is the total. Sizes 4, 3, 5 give 0, 2, 3, 6. The list is built
// on demand in a const method and rebuilt when its length no longer fits the number of polygons;
// code that alters a size in place has to clear FPolygonStarts itself.
const std::vector<Integer>& TOBJFGVertexNormalTexIndexList::PolygonStarts() const
{
  if (FPolygonStarts.size() != size_t(FPolygonSizes.Count()) + 1) {
    FPolygonStarts.assign(1, 0);
    for (Integer P = 0; P < FPolygonSizes.Count(); ++P)
      FPolygonStarts.push_back(FPolygonStarts.back() + std::max(FPolygonSizes[P] - 2, 0));
  }
  return FPolygonStarts;
}

// Maps a triangle number to three positions in the index lists, not to vertex indices, so the same
// positions serve vertices, normals and texture coordinates. It returns false for a triangle out
// of range or one whose corners run past the vertex indices. A, B and C may already be set when it
// returns false, so callers must test the result.
bool TOBJFGVertexNormalTexIndexList::ObjCornerPositions(Integer ATriangle, Integer& A, Integer& B, Integer& C) const
{
  if (ATriangle < 0 || ATriangle >= TriangleCount())
    return false;
  if (FKind == objfgStrip) {
    A = ATriangle, B = ATriangle + 1, C = ATriangle + 2;
    // Each step along a strip reverses the winding, so the odd triangles swap their ends to face
    // the same way as the even ones: triangle 1 is 3, 2, 1 rather than 1, 2, 3.
    if (ATriangle % 2)
      std::swap(A, C);
    return true;
  }
  const std::vector<Integer>& Starts = PolygonStarts();
  // upper_bound finds the first polygon that starts after the triangle, and the one before it
  // holds the triangle. With starts 0, 2, 3, 6, triangle 2 stops at entry 2 and gives polygon 1.
  // Polygons without triangles share their start with the next one and are passed over: sizes 2
  // and 3 give 0, 0, 1, and triangle 0 lands in polygon 1.
  const Integer P = Integer(std::upper_bound(Starts.begin(), Starts.end(), ATriangle) - Starts.begin()) - 1;
  // The starts count triangles, so the polygon's first corner has to be summed from the sizes.
  // This makes a lookup linear in the number of polygons before it.
  Integer First = 0;
  for (Integer Q = 0; Q < P; ++Q)
    First += std::max(FPolygonSizes[Q], 0);
  const Integer I = ATriangle - Starts[size_t(P)] + 2;
  A = First, B = First + I - 1, C = First + I;
  // C is the largest of the three positions, so testing it covers A and B as well.
  return C < VertexIndices().Count();
}

// Fetches through position, then index, then item. For a triangle that does not exist the outputs
// keep what the caller put in them; for an absent or out-of-range index they become zero.
void TOBJFGVertexNormalTexIndexList::ReadCorners(Integer ATriangle, const TIntegerList& AIndices,
                                                 const TAffineVectorList& AList, TVector3f& A, TVector3f& B,
                                                 TVector3f& C) const
{
  Integer PA, PB, PC;
  if (!ObjCornerPositions(ATriangle, PA, PB, PC))
    return;
  A = ObjItem(AList, ObjIndex(AIndices, PA));
  B = ObjItem(AList, ObjIndex(AIndices, PB));
  C = ObjItem(AList, ObjIndex(AIndices, PC));
}

// Writes into the mesh object's shared list, so every other corner using the same index changes
// too. Corners whose index is absent or out of range are skipped. If two corners of the triangle
// share an item, the later one in the order A, B, C stays.
void TOBJFGVertexNormalTexIndexList::WriteCorners(Integer ATriangle, const TIntegerList& AIndices, TAffineVectorList& AList,
                                                  const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  Integer PA, PB, PC;
  if (!ObjCornerPositions(ATriangle, PA, PB, PC))
    return;
  for (const auto& [Position, Value] : {std::pair{PA, A}, std::pair{PB, B}, std::pair{PC, C}})
    if (const Integer I = ObjIndex(AIndices, Position); I >= 0 && I < AList.Count())
      AList[I] = Value;
}

void TOBJFGVertexNormalTexIndexList::GetTriangleVertices(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    ReadCorners(ATriangle, VertexIndices(), Mesh->PointList(), A, B, C);
}

void TOBJFGVertexNormalTexIndexList::GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    ReadCorners(ATriangle, EffectiveTexCoordIndices(), Mesh->CoordList(), A, B, C);
}

void TOBJFGVertexNormalTexIndexList::GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    ReadCorners(ATriangle, EffectiveNormalIndices(), Mesh->NormalList(), A, B, C);
}

void TOBJFGVertexNormalTexIndexList::SetTriangleVertices(Integer ATriangle, const TVector3f& A, const TVector3f& B,
                                                         const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    WriteCorners(ATriangle, VertexIndices(), Mesh->PointList(), A, B, C);
}

void TOBJFGVertexNormalTexIndexList::SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B,
                                                          const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    WriteCorners(ATriangle, EffectiveTexCoordIndices(), Mesh->CoordList(), A, B, C);
}

void TOBJFGVertexNormalTexIndexList::SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B,
                                                        const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    WriteCorners(ATriangle, EffectiveNormalIndices(), Mesh->NormalList(), A, B, C);
}

// Each requested list grows by exactly three items per triangle, even where the group has no
// normals or texture coordinates, so lists that start out equally long stay parallel. A null list
// is skipped, and without a mesh object nothing is appended.
void TOBJFGVertexNormalTexIndexList::AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords,
                                                     TAffineVectorList* ANormals)
{
  const TMeshObject* Mesh = MeshObject();
  if (!Mesh)
    return;
  const Integer Triangles = TriangleCount();
  auto Append = [&](TAffineVectorList* AOut, const TIntegerList& AIndices, const TAffineVectorList& ASource) {
    if (!AOut)
      return;
    AOut->SetCapacity(AOut->Count() + 3 * Triangles);
    for (Integer T = 0; T < Triangles; ++T) {
      // Zeroed for every triangle because ReadCorners leaves them alone when the triangle has no
      // valid corners; otherwise the values would be indeterminate.
      TVector3f A{}, B{}, C{};
      ReadCorners(T, AIndices, ASource, A, B, C);
      AOut->AddThree(A, B, C);
    }
  };
  Append(AVertices, VertexIndices(), Mesh->PointList());
  Append(ATexCoords, EffectiveTexCoordIndices(), Mesh->CoordList());
  Append(ANormals, EffectiveNormalIndices(), Mesh->NormalList());
}

void TOBJFGVertexNormalTexIndexList::DrawGroup(TQVRRenderContextInfo&)
{
  const TMeshObject* Mesh = MeshObject();
  const Integer N = VertexIndices().Count();
  if (!Mesh || N == 0)
    return;
  const TIntegerList& VI = VertexIndices();
  const TIntegerList& NI = EffectiveNormalIndices();
  const TIntegerList& TI = EffectiveTexCoordIndices();
  const TAffineVectorList& Points = Mesh->PointList();
  const TAffineVectorList& Normals = Mesh->NormalList();
  const TAffineVectorList& Coords = Mesh->CoordList();
  const bool Textured = TexCoordIndices().Count() > 0 || Coords.Count() > 0;
  // Sends one corner. The normal and the texture coordinate go first because glVertex takes the
  // values current at the time of its call. An absent normal or coordinate sends nothing, so the
  // vertex uses whatever value was set last.
  auto Corner = [&](Integer K, bool AMapped) {
    if (const Integer I = ObjIndex(NI, K); I >= 0 && I < Normals.Count())
      glNormal3fv(&Normals[I].X);
    if (const Integer I = ObjIndex(TI, K); Textured && I >= 0 && I < Coords.Count()) {
      if (AMapped)
        xglTexCoord2fv(&Coords[I].X);
      else
        glTexCoord2fv(&Coords[I].X);
    }
    if (const Integer I = VI[K]; I >= 0 && I < Points.Count())
      glVertex3fv(&Points[I].X);
  };
  if (FKind == objfgStrip) {
    glBegin(GL_TRIANGLE_STRIP);
    for (Integer K = 0; K < N; ++K)
      Corner(K, true);
    glEnd();
    return;
  }
  Integer First = 0;
  for (Integer P = 0; P < FPolygonSizes.Count() && First < N; ++P) {
    // Clamped to the corners that are left, so sizes adding up to more than the index list cannot
    // run past VI. Because First grows by the clamped size, it never exceeds N.
    const Integer Size = std::min(std::max(FPolygonSizes[P], 0), N - First);
    glBegin(GL_POLYGON);
    for (Integer K = First; K < First + Size; ++K)
      Corner(K, false);
    glEnd();
    First += Size;
  }
}

// Raises through the mesh object at the first broken rule: the normal and texture indices must be
// empty or match the vertex indices in number, every index must lie in its list, and the polygons
// may not use more corners than there are. Corners left over after the last polygon are accepted.
void TOBJFGVertexNormalTexIndexList::Validate(const TMeshObject& AMesh) const
{
  const Integer Group = Owner() ? Owner()->IndexOf(this) : -1;
  const Integer N = VertexIndices().Count();
  auto Check = [&](const TIntegerList& AIndices, Integer ACount, bool AAbsentAllowed, const char* AWhat) {
    if (AIndices.Count() != 0 && AIndices.Count() != N)
      AMesh.RaiseInvalid(Format("face group %d: %d %s indices for %d corners", Group, AIndices.Count(), AWhat, N));
    for (Integer K = 0; K < AIndices.Count(); ++K) {
      const Integer I = AIndices[K];
      // -1 is the mark the reader stores for a corner without a normal or texture coordinate, so
      // it passes for those two lists. A vertex index must be a real one.
      if ((I < 0 || I >= ACount) && !(AAbsentAllowed && I == -1))
        AMesh.RaiseInvalid(Format("face group %d: %s index %d outside 0..%d", Group, AWhat, I, ACount - 1));
    }
  };
  Check(VertexIndices(), AMesh.PointList().Count(), false, "vertex");
  Check(NormalIndices(), AMesh.NormalList().Count(), true, "normal");
  Check(TexCoordIndices(), AMesh.CoordList().Count(), true, "texture-coordinate");
  // Summed in 64 bits, since a few large sizes could overflow an Integer and slip under N.
  Int64 Corners = 0;
  for (Integer P = 0; P < FPolygonSizes.Count(); ++P) {
    if (FPolygonSizes[P] < 0)
      AMesh.RaiseInvalid(Format("face group %d: polygon %d has %d corners", Group, P, FPolygonSizes[P]));
    Corners += FPolygonSizes[P];
  }
  if (Corners > N)
    AMesh.RaiseInvalid(Format("face group %d: the polygons take %d corners of %d", Group, Corners, N));
}

// ---- MTL ----

const TMetaClass& TQVRMTLFile::StaticClass()
{
  static const TMetaClass M("TQVRMTLFile", &TStringList::StaticClass(), FactoryOf<TQVRMTLFile>());
  return M;
}

// Brings the lines into the form GetMTLValue compares against: upper case, trimmed, tabs as
// blanks, without empty lines and lines starting with # or $. It must run before any lookup, as
// the lookups upper-case only their own search texts. The values are upper-cased along with the
// keys.
void PrepareMTLLines(TQVRMTLFile& AFile)
{
  // Runs backwards so that deleting a line does not shift the ones still to be visited.
  for (Integer I = AFile.Count() - 1; I >= 0; --I) {
    String Line = UpperCase(Trim(AFile[I]));
    if (Line.empty() || Line[0] == '#' || Line[0] == '$') {
      AFile.Delete(I);
      continue;
    }
    std::replace(Line.begin(), Line.end(), '\t', ' ');
    AFile.SetStrings(I, Line);
  }
}

// Returns the text after the key in the material's section, which runs from its NEWMTL line to the
// next one. The first matching line wins. An unknown material, an unknown key and a key without a
// value all give an empty string, so callers cannot tell them apart.
String GetMTLValue(const TQVRMTLFile& AFile, const String& AMaterial, const String& AKey)
{
  static constexpr std::string_view NewMaterial = "NEWMTL ";
  const String Header = String(NewMaterial) + UpperCase(AMaterial);
  // The blank belongs to the key so that a short key does not match a longer one that begins with
  // it: "KA " does not match a line starting with KAB.
  const String Key = UpperCase(AKey) + " ";
  Integer I = 0;
  while (I < AFile.Count() && AFile[I] != Header)
    ++I;
  for (++I; I < AFile.Count(); ++I) {
    const String Line = AFile[I];
    if (Line.starts_with(NewMaterial))
      break;
    if (Line.starts_with(Key))
      return Line.substr(Key.size());
  }
  return String();
}

// Splits the value at blanks and commas, with runs of separators counting as one. Parts that are
// not numbers become 0, and parts after the fourth are ignored. The default is used only when
// there is no part at all; it does not fill in missing components, so "0.5 0.5 0.5" gives W = 0.
TVector4f GetMTLColor(const TQVRMTLFile& AFile, const String& AMaterial, const String& AKey, const TVector4f& ADefault)
{
  const String Value = GetMTLValue(AFile, AMaterial, AKey);
  TVector4f Color{0, 0, 0, 0};
  Integer Component = 0;
  size_t Start = 0;
  while (Start < Value.size()) {
    const size_t End = std::min(Value.find_first_of(" ,", Start), Value.size());
    if (End > Start) {
      if (Component < 4) {
        Single F = 0;
        Color[int(Component)] = TryStrToFloat(std::string_view(Value).substr(Start, End - Start), F) ? F : 0.0f;
      }
      ++Component;
    }
    Start = End + 1;
  }
  return Component == 0 ? ADefault : Color;
}

// ---- reading ----

namespace {

constexpr Integer cOBJBlockSize = 10240;

// The first line feed or carriage return from ABegin on, AEnd when there is none; the tabs before
// it become blanks. Sixteen bytes at a time where the machine has SSE2.
char* OBJLineEnd(char* ABegin, char* AEnd)
{
  char* P = ABegin;
#if defined(__SSE2__)
  const __m128i LF = _mm_set1_epi8('\n'), CR = _mm_set1_epi8('\r'), Tab = _mm_set1_epi8('\t');
  // Whole blocks of 16 bytes only, so the load cannot read past AEnd; the loop at the end handles
  // the last 0 to 15 bytes, or all of them without SSE2.
  for (; AEnd - P >= 16; P += 16) {
    const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const unsigned Ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(C, LF), _mm_cmpeq_epi8(C, CR))));
    unsigned Tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(C, Tab)));
    // Keeps only the tabs before the first line end. If that is byte 5, the mask is (1 << 5) - 1 =
    // 31, bits 0 to 4. The test for zero is needed because __builtin_ctz is undefined for 0.
    if (Ends)
      Tabs &= (1u << __builtin_ctz(Ends)) - 1;
    // Tabs &= Tabs - 1 clears the lowest set bit, so the loop runs once for each tab.
    for (; Tabs; Tabs &= Tabs - 1)
      P[__builtin_ctz(Tabs)] = ' ';
    if (Ends)
      return P + __builtin_ctz(Ends);
  }
#endif
  for (; P != AEnd; ++P) {
    if (*P == '\n' || *P == '\r')
      return P;
    if (*P == '\t')
      *P = ' ';
  }
  return AEnd;
}

// The OBJ reader's state for one load.
class TOBJReader
{
public:
  TOBJReader(TQVROBJVectorFile& ALoader, TStream& AStream, TMeshObject& AObject)
    : FLoader(ALoader), FStream(AStream), FObject(AObject)
  {
    // FirstNamed looks names up with Find, which needs the list sorted, and several groups may
    // carry the same name. Both settings are made before the first name goes in.
    FNames.SetSorted(true);
    FNames.SetDuplicates(dupAccept);
  }

  // Runs the whole load. The closing steps depend on their order: normals are generated once all
  // points and faces are known, and the lists are trimmed last because generating normals still
  // appends to them.
  void Run()
  {
    while (NextLine()) {
      FWords.clear();
      SplitWords();
      if (!FWords.empty())
        Command();
    }
    FObject.GroupList().SortByMaterial();
    GenerateNormals();
    TrimLists();
  }

private:
  [[noreturn]] void Fail(const String& AMessage) const { throw EQVROBJFileError(AMessage, FLineNo); }

  // The next line without its terminator (CR LF and LF CR count once), tabs as blanks, in FLine:
  // a view into the block when it lies wholly inside one, else FSpan's copy. False at the end of
  // the stream.
  bool NextLine()
  {
    FSpan.clear();
    bool Spans = false;                        // the line so far is in FSpan
    for (;;) {
      if (FPos >= FBuffer.size()) {
        if (!Fill())
          break;
      }
      char* Begin = FBuffer.data() + FPos;
      char* End = FBuffer.data() + FBuffer.size();
      char* P = OBJLineEnd(Begin, End);
      FPos = size_t(P - FBuffer.data());
      // Why copied before a refill: the next block takes the buffer the view would point into.
      if (P == End || FPos + 1 >= FBuffer.size() || Spans) {
        FSpan.append(Begin, P);
        Spans = true;
      }
      if (P == End)
        continue;
      FLine = Spans ? std::string_view(FSpan) : std::string_view(Begin, size_t(P - Begin));
      const char C = FBuffer[FPos++];
      // The terminator's partner may be the first byte of the next block, so that block is fetched
      // before looking. If the stream has ended, the buffer is empty and the test below finds no
      // partner.
      if (FPos >= FBuffer.size())
        Fill();
      // Why only the pair's other character: LF LF is two lines, so error line numbers match the file.
      if (FPos < FBuffer.size() && (FBuffer[FPos] == '\r' || FBuffer[FPos] == '\n') && FBuffer[FPos] != C)
        ++FPos;
      ++FLineNo;
      return true;
    }
    // Reached when the stream ends without a final terminator. What was gathered so far counts as
    // the last line; with nothing gathered, reading is over.
    FLine = FSpan;
    if (FEnded && FSpan.empty())
      return false;
    ++FLineNo;
    return true;
  }
  // Replaces the buffer with the next block, which invalidates every view into the old one. A
  // short read is accepted, and only a read of nothing ends the stream. FEnded then stays set, so
  // the stream is not read again.
  bool Fill()
  {
    if (FEnded)
      return false;
    FBuffer.resize(cOBJBlockSize);
    const Integer Got = FStream.Read(FBuffer.data(), cOBJBlockSize);
    FBuffer.resize(size_t(std::max(Got, 0)));
    FPos = 0;
    if (Got <= 0)
      FEnded = true;
    return Got > 0;
  }

  // Why a loop and no searches: the words are a few letters or digits each, shorter than a
  // search call costs.
  void SplitWords()
  {
    const char* P = FLine.data();
    const char* const End = P + FLine.size();
    while (P != End && *P == ' ')
      ++P;
    // Leaves FWords empty for blank lines and comment lines, which makes Run skip them. The marks
    // are looked for only at the first character that is not a blank.
    if (P == End || *P == '#' || *P == '$')
      return;
    while (P != End) {
      const char* const Start = P;
      while (P != End && *P != ' ')
        ++P;
      FWords.emplace_back(Start, size_t(P - Start));
      while (P != End && *P == ' ')
        ++P;
    }
  }

  // Up to AMax numbers from word 1 on; missing numbers are 0.
  void Numbers(Single* AOut, size_t AMax)
  {
    for (size_t K = 0; K < AMax; ++K) {
      AOut[K] = 0;
      if (K + 1 < FWords.size() && !TryStrToFloat(FWords[K + 1], AOut[K]))
        Fail(Format("'%s' is not a valid floating-point constant.", FWords[K + 1]));
    }
  }

  // Room for one more item. Why doubling: a list grows by GrowBy items (16) an append, and a
  // model's lists reach hundreds of thousands; TrimLists leaves each with the capacity those
  // steps would have given it.
  static void Room(TBaseList& AList)
  {
    // A full list goes to at least 256 items and then doubles: 0, 256, 512, 1024. Call it before
    // the Add, because it makes room only when the list is already full.
    if (AList.Count() == AList.Capacity())
      AList.SetCapacity(std::max(2 * AList.Count(), 256));
  }
  static void Trim(TBaseList& AList)
  {
    const Integer Step = std::max(AList.GrowBy(), 1);
    // Rounds up to a whole number of growth steps: 257 items with a step of 16 give (257 + 15) /
    // 16 * 16 = 272. An empty list gets capacity 0.
    AList.SetCapacity((AList.Count() + Step - 1) / Step * Step);
  }
  void TrimLists()
  {
    for (TBaseList* L : {static_cast<TBaseList*>(&FObject.PointList()), static_cast<TBaseList*>(&FObject.CoordList()),
                         static_cast<TBaseList*>(&FObject.NormalList())})
      Trim(*L);
    for (Integer G = 0; G < FObject.GroupList().Count(); ++G)
      if (auto* Group = dynamic_cast<TOBJFGVertexNormalTexIndexList*>(FObject.GroupList().GetFaceGroup(G)))
        for (TBaseList* L : {&Group->VertexIndices(), &Group->NormalIndices(), &Group->TexCoordIndices(), &Group->PolygonSizes()})
          Trim(*L);
  }

  String Word(size_t AIndex) const { return AIndex < FWords.size() ? String(FWords[AIndex]) : String(); }

  void Command()
  {
    const std::string_view Name = FWords[0];
    Single N[4];
    // The commands of nearly every line by their letters without case ("v", "vt", "vn", "f").
    const char First = char(Name[0] | 0x20), Second = Name.size() == 2 ? char(Name[1] | 0x20) : '\0';
    if (Name.size() <= 2 && First == 'v' && Second == '\0') {
      // Asks for four numbers although three are stored, so that a malformed fourth one is still
      // reported. Texture coordinates do the same with their third number and store 0 for it.
      Numbers(N, 4);
      Room(FObject.PointList());
      FObject.PointList().Add(N[0], N[1], N[2]);
    } else if (Name.size() <= 2 && First == 'v' && Second == 't') {
      Numbers(N, 3);
      Room(FObject.CoordList());
      FObject.CoordList().Add(N[0], N[1], 0);
    } else if (Name.size() <= 2 && First == 'v' && Second == 'n') {
      Numbers(N, 3);
      Room(FObject.NormalList());
      FObject.NormalList().Add(N[0], N[1], N[2]);
    } else if (Name.size() <= 2 && First == 'f' && Second == '\0') {
      if (FWords.size() > 1)
        Face();
    } else if (SameText(Name, "VP") || SameText(Name, "O") || SameText(Name, "S")) {
    } else if (SameText(Name, "G")) {
      SelectGroup(Word(1), FMaterial);
    } else if (SameText(Name, "MTLLIB")) {
      FMTLFileName = Word(1);
    } else if (SameText(Name, "USEMTL")) {
      // The material applies to the faces that follow. If a group is open, it is selected again
      // under the new material, which gives those faces their own group unless the open one
      // already fits. Before the first group, the material just waits in FMaterial.
      FMaterial = MapMaterial(Word(1));
      if (FGroup)
        SelectGroup(FGroup->GroupName(), FMaterial);
    } else if (SameText(Name, "T")) {
      FGroup = new TOBJFGVertexNormalTexIndexList(&FObject.GroupList());
      Corners();
    } else if (SameText(Name, "Q")) {
      if (!FGroup)
        Fail("q-line without preceding t-line.");
      Corners();
    } else
      Fail("Unsupported Command '" + UpperCase(Name) + "'");
  }

  void Face()
  {
    // A face after a strip group starts a polygon group of its own.
    if (!FGroup || FGroup->Kind() != objfgPolygons)
      SelectGroup(String(), FMaterial);
    FGroup->SetCurrentPolygonCount(0);
    // The size is added by a destructor so that it happens even when a bad corner makes Fail throw
    // out of Corners(). The corners already appended then still belong to a polygon, and the sizes
    // stay in step with the index lists.
    struct TAppendSize
    {
      TOBJFGVertexNormalTexIndexList* Group;
      ~TAppendSize()
      {
        Room(Group->PolygonSizes());
        Group->PolygonSizes().Add(Group->CurrentPolygonCount());
      }
    } AppendSize{FGroup};
    Corners();
  }

  void Corners()
  {
    for (size_t K = 1; K < FWords.size(); ++K) {
      Corner(FWords[K]);
      FGroup->SetCurrentPolygonCount(FGroup->CurrentPolygonCount() + 1);
    }
  }

  // Part APart of a corner word: an index into ACount items (negative counts from the end), -1
  // when the part is empty or 0.
  Integer CornerPart(std::string_view AWord, std::string_view APart, Integer ACount, const char* AWhat, bool AVertex)
  {
    // Plain digits (nearly every part) read at once; any other text as an integer text.
    Integer N = 0;
    // Nine digits reach at most 999999999, which fits a 32-bit Integer, so this loop cannot
    // overflow. An empty part also passes the test and leaves N at 0, meaning absent.
    if (APart.size() <= 9 && std::all_of(APart.begin(), APart.end(), [](char C) { return C >= '0' && C <= '9'; })) {
      for (const char C : APart)
        N = N * 10 + (C - '0');
    } else if (!TryStrToInt(APart, N))
      N = 0;
    if (N == 0) {
      if (AVertex)
        Fail(Format("Corner '%s' names vertex 0", AWord));
      return -1;
    }
    // File indices start at 1, and negative ones count back from the newest item. With 8 items, 1
    // becomes 0, 8 becomes 7 and -1 becomes 7. The sum is in 64 bits so that extreme values cannot
    // wrap. ACount is the number read so far, so a corner can refer only to items defined above
    // it.
    const Int64 Index = N < 0 ? Int64(ACount) + N : Int64(N) - 1;
    if (Index < 0 || Index >= ACount)
      Fail(Format("Corner '%s' names %s %d, of %d defined", AWord, AWhat, N, ACount));
    return Integer(Index);
  }

  void Corner(std::string_view AWord)
  {
    std::string_view Parts[3];
    std::string_view Rest = AWord;
    // Cuts the word at its slashes into vertex, texture coordinate and normal; parts not given
    // stay empty. "3//5" gives "3", "" and "5", and "3/4" leaves the normal empty.
    for (size_t P = 0; P < 3; ++P) {
      size_t Slash = 0;
      while (Slash < Rest.size() && Rest[Slash] != '/')
        ++Slash;
      Parts[P] = Rest.substr(0, Slash);
      if (Slash == Rest.size())
        break;
      Rest.remove_prefix(Slash + 1);
    }
    const Integer V = CornerPart(AWord, Parts[0], FObject.PointList().Count(), "vertex", true);
    const Integer T = CornerPart(AWord, Parts[1], FObject.CoordList().Count(), "texture coordinate", false);
    const Integer N = CornerPart(AWord, Parts[2], FObject.NormalList().Count(), "normal", false);
    for (TBaseList* L : {&FGroup->VertexIndices(), &FGroup->NormalIndices(), &FGroup->TexCoordIndices()})
      Room(*L);
    // The arguments are vertex, normal, texture coordinate, while the file has the texture
    // coordinate second. Absent parts are added as -1, which keeps the three index lists equally
    // long.
    FGroup->Add(V, N, T);
  }

  // The first group of the name in the sorted name list; a name entered again goes before its
  // equals there, so this is the newest group of that name.
  TOBJFGVertexNormalTexIndexList* FirstNamed(const String& AName) const
  {
    Integer I = 0;
    return FNames.Find(AName, I) ? static_cast<TOBJFGVertexNormalTexIndexList*>(FNames.Objects(I)) : nullptr;
  }

  // Makes FGroup a polygon group with this name and material. A group that matches is reused only
  // while it has no polygons; otherwise a new one is made, so returning to an earlier name gives a
  // second group under that name. If the newest group of the name has another material, the name
  // is extended: "wall" wanted with "red" becomes "wall-red".
  void SelectGroup(const String& AName, const String& AMaterial)
  {
    TOBJFGVertexNormalTexIndexList* G = FGroup;
    String Name = AName;
    if (TOBJFGVertexNormalTexIndexList* Found = FirstNamed(Name)) {
      G = Found;
      if (G->MaterialName() != AMaterial) {
        Name = AName + "-" + AMaterial;
        if (TOBJFGVertexNormalTexIndexList* Extended = FirstNamed(Name))
          G = Extended->MaterialName() == AMaterial ? Extended : nullptr;
      }
    }
    // G may still be a group whose name or material differs from what is wanted, such as the one
    // found under the plain name when no extended one exists. All the conditions are therefore
    // checked again before it is reused.
    if (G && G->Kind() == objfgPolygons && G->PolygonSizes().Count() == 0 && G->GroupName() == Name &&
        G->MaterialName() == AMaterial) {
      FGroup = G;
      return;
    }
    G = new TOBJFGVertexNormalTexIndexList(&FObject.GroupList());
    G->SetKind(objfgPolygons);
    G->SetGroupName(Name);
    G->SetMaterialName(AMaterial);
    FNames.AddObject(Name, G);
    FGroup = G;
  }

  // Returns the name to store in the groups: empty when the loader has no material library, else
  // the name unchanged. The library entry is requested before the MTL file is opened, so a file
  // that cannot be named or opened still leaves the entry in place, just without the file's
  // values. The MTL file is read afresh on each call that gets this far.
  String MapMaterial(const String& AName)
  {
    if (!ModelMaterialLibrary(FLoader))
      return String();
    TQVRLibMaterial* Entry = NewModelMaterial(FLoader, AName);
    if (!Entry)
      return AName;
    const String MTLName = ConfinedModelFileName(FLoader, FMTLFileName);
    std::unique_ptr<TStream> Stream = MTLName.empty() ? nullptr : CreateFileStream(MTLName, fmOpenRead | fmShareDenyNone);
    if (!Stream)
      return AName;
    TQVRMTLFile MTL;
    MTL.LoadFromStream(Stream.get());
    PrepareMTLLines(MTL);
    TQVRMaterial* Material = Entry->Material();
    TQVRFaceProperties* Front = Material->FrontProperties();
    const TVector4f Ambient = GetMTLColor(MTL, AName, "Ka", {0.2f, 0.2f, 0.2f, 1});
    TVector4f Diffuse = GetMTLColor(MTL, AName, "Kd", {0.8f, 0.8f, 0.8f, 1});
    Single Alpha = 1;
    // The default is set again after a failed conversion, so the result does not depend on what
    // the conversion leaves in the variable. Illum and Shininess are handled the same way.
    if (!TryStrToFloat(GetMTLValue(MTL, AName, "d"), Alpha))
      Alpha = 1;
    Diffuse.W = Alpha;
    if (Alpha < 1)
      Material->SetBlendingMode(bmTransparency);
    Integer Illum = 1;
    if (!TryStrToInt(GetMTLValue(MTL, AName, "illum"), Illum))
      Illum = 1;
    // Illum 0 switches lighting off, 1 uses ambient and diffuse only, and 2 adds the specular
    // colour. Any other number switches lighting off and replaces the diffuse colour by a fixed
    // grey, which is why the diffuse colour is set only after this choice.
    if (Illum == 0)
      Material->SetMaterialOptions(Material->MaterialOptions() | MaterialOptionBit(moNoLighting));
    else if (Illum == 2) {
      const TVector4f Specular = GetMTLColor(MTL, AName, "Ks", {0, 0, 0, 0});
      Front->Specular()->SetColor(Specular);
    } else if (Illum != 1) {
      Material->SetMaterialOptions(Material->MaterialOptions() | MaterialOptionBit(moNoLighting));
      Diffuse = {0.8f, 0.8f, 0.8f, 1};
    }
    Front->Ambient()->SetColor(Ambient);
    Front->Diffuse()->SetColor(Diffuse);
    Integer Shininess = 1;
    if (!TryStrToInt(GetMTLValue(MTL, AName, "Ns"), Shininess))
      Shininess = 1;
    // OpenGL accepts shininess from 0 to 128, and clamping first also keeps the cast to Byte from
    // wrapping. A value of 500 is stored as 128.
    Front->SetShininess(Byte(std::clamp(Shininess, 0, 128)));
    const String Texture = GetMTLValue(MTL, AName, "map_Kd");
    if (!Texture.empty())
      LoadModelTexture(FLoader, *Entry, Texture);
    return AName;
  }

  // A unit normal for every polygon corner without one: the plane of the previous, this and the
  // next corner of its polygon.
  void GenerateNormals()
  {
    TAffineVectorList& Normals = FObject.NormalList();
    const TAffineVectorList& Points = FObject.PointList();
    for (Integer G = 0; G < FObject.GroupList().Count(); ++G) {
      auto* Group = dynamic_cast<TOBJFGVertexNormalTexIndexList*>(FObject.GroupList().GetFaceGroup(G));
      if (!Group || Group->Kind() != objfgPolygons)
        continue;
      TIntegerList& VI = Group->VertexIndices();
      TIntegerList& NI = Group->NormalIndices();
      Integer First = 0;
      for (Integer P = 0; P < Group->PolygonSizes().Count(); ++P) {
        const Integer Size = Group->PolygonSizes()[P];
        // An empty polygon does not enter the loop, so the remainders by Size below cannot divide
        // by zero.
        for (Integer K = 0; K < Size && First + K < NI.Count(); ++K) {
          if (NI[First + K] != -1)
            continue;
          // The neighbours wrap around within the polygon: in a quad, corner 0 has corner 3 before
          // it and corner 1 after it. Points can be indexed directly because CornerPart let only
          // existing vertices through.
          const TVector3f& Previous = Points[VI[First + (K + Size - 1) % Size]];
          const TVector3f& This = Points[VI[First + K]];
          const TVector3f& Next = Points[VI[First + (K + 1) % Size]];
          TVector3f N;
          Vec3Cross({This.X - Previous.X, This.Y - Previous.Y, This.Z - Previous.Z},
                    {Next.X - Previous.X, Next.Y - Previous.Y, Next.Z - Previous.Z}, N);
          ModelNormalize(N);
          Room(Normals);
          // The new normal goes to the end of the list, so indices read from the file stay valid.
          // Each corner gets a normal of its own, and corners sharing a vertex are not averaged.
          NI[First + K] = Normals.Add(N);
        }
        First += Size;
      }
    }
  }

  TQVROBJVectorFile& FLoader;
  TStream& FStream;
  TMeshObject& FObject;
  // The current block of the stream. FLine and the views in FWords may point into it or into
  // FSpan, so they hold only until the next NextLine().
  String FBuffer;
  size_t FPos = 0;
  bool FEnded = false;
  std::string_view FLine;                      // the current line (see NextLine)
  String FSpan;                                // a line across two blocks
  Integer FLineNo = 0;
  std::vector<std::string_view> FWords;
  TOBJFGVertexNormalTexIndexList* FGroup = nullptr;   // owned by the mesh object
  TStringList FNames;                          // group name -> group, sorted, duplicates accepted
  String FMaterial;
  String FMTLFileName;
};

}  // namespace

const TMetaClass& TQVROBJVectorFile::StaticClass()
{
  static const TMetaClass M("TQVROBJVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVROBJVectorFile>());
  return M;
}

// Does nothing without an owner mesh. The new object is created on the mesh's own object list and
// filled in place, so it is not deleted here. If the reader raises an error, the object keeps what
// was read up to that line.
void TQVROBJVectorFile::LoadFromStream(TStream* AStream)
{
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  if (!Mesh)
    return;
  auto* Object = new TMeshObject(&Mesh->MeshObjects());
  Object->SetLayout(molFaceGroups);
  TOBJReader(*this, *AStream, *Object).Run();
}

// ---- writing ----

namespace {

void OBJLine(TStream& AStream, const String& AText)
{
  AStream.WriteRawString(AText);
  AStream.WriteRawString("\r\n");
}

// "f" lines of a group of indexed texture coordinates; ATexBase (>= 0) numbers the texture
// coordinates by corner from there, -1 takes the vertex indices for them.
void OBJWriteIndexTexCoordGroup(TStream& AStream, const TFGIndexTexCoordList& AGroup, Integer ATexBase)
{
  const TIntegerList& I = AGroup.VertexIndices();
  // Index numbers in an OBJ file start at 1, hence the + 1 on both parts. With ATexBase 4, corner
  // 2 names texture coordinate 7.
  auto CornerText = [&](Integer K) {
    return Format("%d/%d", I[K] + 1, ATexBase >= 0 ? ATexBase + K + 1 : I[K] + 1);
  };
  auto Triangle = [&](Integer A, Integer B, Integer C) {
    OBJLine(AStream, "f " + CornerText(A) + " " + CornerText(B) + " " + CornerText(C));
  };
  const Integer N = I.Count();
  OBJLine(AStream, "g");
  switch (AGroup.Primitive()) {
  case fgpTriangles:
  case fgpFlatTriangles:
    // The bound K + 2 < N leaves out an incomplete last triangle, and the quads below do the same
    // with K + 3 < N.
    for (Integer K = 0; K + 2 < N; K += 3)
      Triangle(K, K + 1, K + 2);
    break;
  case fgpTriangleStrip:
    for (Integer K = 0; K + 2 < N; ++K)
      Triangle(K, K + 1, K + 2);
    break;
  // A fan is written as one face with all its corners, as splitting a polygon around its first
  // corner gives the same triangles.
  case fgpTriangleFan: {
    String Line = "f ";
    for (Integer K = 0; K < N; ++K)
      Line += CornerText(K) + (K + 1 < N ? " " : "");
    OBJLine(AStream, Line);
    break;
  }
  case fgpQuads:
    for (Integer K = 0; K + 3 < N; K += 4) {
      // Each quad is cut along the diagonal from its first to its third corner: 0, 1, 2 and 0, 2,
      // 3.
      Triangle(K, K + 1, K + 2);
      Triangle(K, K + 2, K + 3);
    }
    break;
  }
}

void OBJWriteGroup(TStream& AStream, const TOBJFGVertexNormalTexIndexList& AGroup)
{
  OBJLine(AStream, AGroup.GroupName().empty() ? String("g") : "g " + AGroup.GroupName());
  const TIntegerList& VI = AGroup.VertexIndices();
  const TIntegerList& NI = AGroup.NormalIndices();
  const TIntegerList& TI = AGroup.TexCoordIndices();
  // Writes vertex/texture/normal with numbers from 1 and leaves absent parts empty: vertex 4
  // without a texture coordinate and with normal 2 becomes "5//3". Both slashes are written either
  // way, so the normal stays in third place.
  auto CornerText = [&](Integer K) {
    const Integer T = ObjIndex(TI, K), N = ObjIndex(NI, K);
    return IntToStr(VI[K] + 1) + "/" + (T >= 0 ? IntToStr(T + 1) : String()) + "/" + (N >= 0 ? IntToStr(N + 1) : String()) + " ";
  };
  if (AGroup.Kind() == objfgStrip) {
    // A strip has no polygons: its triangles are written as faces.
    for (Integer T = 0; T < AGroup.TriangleCount(); ++T) {
      Integer A, B, C;
      if (AGroup.ObjCornerPositions(T, A, B, C))
        OBJLine(AStream, "f " + CornerText(A) + CornerText(B) + CornerText(C));
    }
  } else {
    Integer First = 0;
    for (Integer P = 0; P < AGroup.PolygonSizes().Count(); ++P) {
      String Line = "f ";
      for (Integer K = First; K < First + AGroup.PolygonSizes()[P] && K < VI.Count(); ++K)
        Line += CornerText(K);
      OBJLine(AStream, Line);
      First += AGroup.PolygonSizes()[P];
    }
  }
  OBJLine(AStream, String());
}

}  // namespace

void TQVROBJVectorFile::SaveToStream(TStream* AStream)
{
  TStream& Out = *AStream;
  OBJLine(Out, "# OBJ-File exported by Quarvel");
  OBJLine(Out, String());
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  // The header lines are already out at this point, so saving without a mesh or without objects
  // still gives a file, made of a comment and a blank line.
  if (!Mesh || Mesh->MeshObjects().Count() == 0)
    return;
  // Only the first mesh object is written, so its indices can be used as file numbers just by
  // adding 1.
  const TMeshObject& Object = *Mesh->MeshObjects().GetMeshObject(0);
  auto Vectors = [&](const char* AHeader, const char* ALine, const TAffineVectorList& AList) {
    OBJLine(Out, Format(AHeader, AList.Count()));
    for (Integer K = 0; K < AList.Count(); ++K)
      OBJLine(Out, Format(ALine, AList[K].X, AList[K].Y, AList[K].Z));
    OBJLine(Out, String());
  };
  Vectors("# %d Vertices:", "v %g %g %g", Object.PointList());
  Vectors("# %d Normals:", "vn %g %g %g", Object.NormalList());
  const bool OwnCoords = Object.CoordList().Count() > 0;
  // The object's own coordinate list takes precedence. Only when it is empty are the coordinates
  // gathered from the groups that hold their own; their total is counted first because it goes
  // into the comment line above them.
  if (OwnCoords) {
    OBJLine(Out, Format("# %d Texture-Coordinates:", Object.CoordList().Count()));
    for (Integer K = 0; K < Object.CoordList().Count(); ++K)
      OBJLine(Out, Format("vt %g %g", Object.CoordList()[K].X, Object.CoordList()[K].Y));
  } else if (Object.GroupList().Count() > 0) {
    Integer Total = 0;
    for (Integer G = 0; G < Object.GroupList().Count(); ++G)
      if (auto* Group = dynamic_cast<const TFGIndexTexCoordList*>(Object.GroupList().GetFaceGroup(G)))
        Total += Group->TexCoords().Count();
    OBJLine(Out, Format("# %d Texture-Coordinates:", Total));
    for (Integer G = 0; G < Object.GroupList().Count(); ++G)
      if (auto* Group = dynamic_cast<const TFGIndexTexCoordList*>(Object.GroupList().GetFaceGroup(G)))
        for (Integer K = 0; K < Group->TexCoords().Count(); ++K)
          OBJLine(Out, Format("vt %g %g", Group->TexCoords()[K].X, Group->TexCoords()[K].Y));
  }
  OBJLine(Out, String());
  // Why the running base: a group's own coordinates are written in group order, one per corner.
  Integer TexBase = 0;
  for (Integer G = 0; G < Object.GroupList().Count(); ++G) {
    const TFaceGroup* Group = Object.GroupList().GetFaceGroup(G);
    // The group's class decides how its faces are written. Groups of neither class are left out,
    // and they do not move TexBase either, which matches the loop above that wrote no coordinates
    // for them.
    if (auto* Obj = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(Group))
      OBJWriteGroup(Out, *Obj);
    else if (auto* Indexed = dynamic_cast<const TFGIndexTexCoordList*>(Group)) {
      OBJWriteIndexTexCoordGroup(Out, *Indexed, OwnCoords ? -1 : TexBase);
      TexBase += Indexed->TexCoords().Count();
    }
  }
}
