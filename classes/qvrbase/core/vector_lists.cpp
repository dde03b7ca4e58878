// vector_lists.cpp - typed value lists and the key sorts.
#include "qvrbase/core/vector_lists.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "qvrbase/core/geometry.h"
#include "rtl/class_registry.h"
#include "rtl/exceptions.h"
#include "rtl/list.h"

// Implements untyped storage that handles items as blocks of FItemBytes bytes, with vector
// arithmetic, interpolation and sorting on top. Appends go through GrowForAppend to SetCapacity,
// which reallocates the buffer, so a pointer from List() holds only until the next growth. Vector
// lists reach their items by byte stride and work on the first three floats, so one loop serves
// several item sizes; typed lists override it where whole items matter. Archiving and Assign run
// in layers, each class calling its parent first. The sorts share one partition routine that sees
// keys and companions only through callbacks.
const TMetaClass& TBaseList::StaticClass()
{
  // The function-local static is built on the first call and asks for the parent's record while
  // doing so, so the parent exists first whatever order globals are initialised in.
  static const TMetaClass Meta("TBaseList", &TPersistentObject::StaticClass(), {});
  return Meta;
}

const TMetaClass& TBaseVectorList::StaticClass()
{
  static const TMetaClass Meta("TBaseVectorList", &TBaseList::StaticClass(), {});
  return Meta;
}

namespace {

// One metaclass record per concrete list class.
template <class TListClass>
const TMetaClass& VectorListsMeta(const char* AName, TClass AParent)
{
  // Each template instantiation has its own static, so the name and parent count only on the first
  // call for that list class.
  static const TMetaClass Meta(AName, AParent, FactoryOf<TListClass>());
  return Meta;
}

} // namespace

const TMetaClass& TAffineVectorList::StaticClass() { return VectorListsMeta<TAffineVectorList>("TAffineVectorList", &TBaseVectorList::StaticClass()); }
const TMetaClass& TVectorList::StaticClass() { return VectorListsMeta<TVectorList>("TVectorList", &TBaseVectorList::StaticClass()); }
const TMetaClass& TMatrixList::StaticClass() { return VectorListsMeta<TMatrixList>("TMatrixList", &TBaseVectorList::StaticClass()); }
const TMetaClass& TQuaternionList::StaticClass() { return VectorListsMeta<TQuaternionList>("TQuaternionList", &TBaseVectorList::StaticClass()); }
const TMetaClass& TTexPointList::StaticClass() { return VectorListsMeta<TTexPointList>("TTexPointList", &TBaseList::StaticClass()); }
const TMetaClass& TIntegerList::StaticClass() { return VectorListsMeta<TIntegerList>("TIntegerList", &TBaseList::StaticClass()); }
const TMetaClass& TSingleList::StaticClass() { return VectorListsMeta<TSingleList>("TSingleList", &TBaseList::StaticClass()); }
const TMetaClass& TByteList::StaticClass() { return VectorListsMeta<TByteList>("TByteList", &TBaseList::StaticClass()); }

void RegisterVectorListClasses()
{
  RegisterClasses({&TAffineVectorList::StaticClass(), &TVectorList::StaticClass(), &TTexPointList::StaticClass(),
                   &TSingleList::StaticClass()});
}

namespace {
// The comma expression runs the registration while this unit's globals are initialised, then
// yields true as the constant's value.
const bool VectorListsRegistered = (RegisterVectorListClasses(), true);
}

// ---- TBaseList

TBaseList::TBaseList(Integer AItemBytes) : FItemBytes(AItemBytes) {}

TBaseList::~TBaseList()
{
  // Both blocks come from malloc or realloc, so they must go back through free, which accepts
  // nullptr for a list that never allocated.
  std::free(FBuffer);
  std::free(FSwapBuffer);
}

// Sets only the size and growth step. The item bytes are copied afterwards by TTypedList::Assign,
// which relies on the buffer already having room for FCount items.
void TBaseList::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    Clear();
    return;
  }
  const auto* Source = dynamic_cast<const TBaseList*>(ASource);
  if (!Source) {
    TPersistentObject::Assign(ASource);
    return;
  }
  SetCapacity(Source->FCount);
  FGrowBy = Source->FGrowBy;
  // SetCapacity has just made the capacity equal to the source's count, so this takes over that
  // count.
  FCount = FCapacity;
}

namespace {

// Items go to archives as the buffer's bytes, which are the little-endian file layout.
static_assert(std::endian::native == std::endian::little);

// Raw item bytes move in pieces that fit the filer's Integer counts.
constexpr std::size_t VectorListsChunk = std::size_t(1) << 30;

} // namespace

void TBaseList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  // ReadFromFiler takes these three integers in the same order, so a change here needs the same
  // change there.
  AWriter.WriteInteger(0);
  AWriter.WriteInteger(FCount);
  AWriter.WriteInteger(FItemBytes);
  // The product is formed in size_t because count times item size can exceed the Integer range.
  const std::size_t Bytes = std::size_t(FCount) * std::size_t(FItemBytes);
  // For example, 200,000,000 items of 16 bytes are 3,200,000,000 bytes, written as two full pieces
  // of 1,073,741,824 and one of 1,052,516,352. An empty list writes no item bytes.
  for (std::size_t Done = 0; Done < Bytes;) {
    const std::size_t Part = std::min(Bytes - Done, VectorListsChunk);
    AWriter.Write(FBuffer + Done, Integer(Part));
    Done += Part;
  }
}

void TBaseList::ReadFromFiler(TVirtualReader& AReader)
{
  TPersistentObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  const Integer Count = AReader.ReadInteger();
  const Integer ItemBytes = AReader.ReadInteger();
  // Why: the list's item type is fixed, so another item size would read past the buffer.
  if (ItemBytes != FItemBytes)
    throw EFilerException(ClassName() + " : archive item size " + std::to_string(ItemBytes) + ", expected " +
                          std::to_string(FItemBytes));
  // This must come before the size_t conversion below, where a negative count would turn into a
  // huge size.
  if (Count < 0)
    throw EFilerException(ClassName() + " : negative item count " + std::to_string(Count) + " in the archive");
  const std::size_t Bytes = std::size_t(Count) * std::size_t(FItemBytes);
  // Comparing with the bytes left in the stream before allocating keeps a damaged count from
  // requesting a huge buffer. A reader without a stream skips this check.
  if (const TStream* Stream = AReader.Stream()) {
    const Int64 Left = Stream->Size() - Stream->Position();
    if (Int64(Bytes) > Left)
      throw EFilerException(ClassName() + " : archive holds " + std::to_string(Count) + " items of " +
                            std::to_string(FItemBytes) + " bytes but only " + std::to_string(Left < 0 ? 0 : Left) +
                            " bytes follow");
  }
  // The count stays 0 until all bytes have arrived, so a read that throws leaves an empty list
  // instead of one with half-read items.
  FCount = 0;
  SetCapacity(Count);
  for (std::size_t Done = 0; Done < Bytes;) {
    const std::size_t Part = std::min(Bytes - Done, VectorListsChunk);
    AReader.Read(FBuffer + Done, Integer(Part));
    Done += Part;
  }
  FCount = Count;
}

void TBaseList::SetCapacity(Integer ACapacity)
{
  if (ACapacity < 0)
    ACapacity = 0;
  // Besides saving work, this makes repeated calls with the same capacity keep the buffer address.
  if (ACapacity == FCapacity)
    return;
  // Zero is handled with free because realloc with size 0 does not behave the same on all C
  // libraries.
  if (ACapacity == 0) {
    std::free(FBuffer);
    FBuffer = nullptr;
  } else {
    const std::size_t Bytes = std::size_t(ACapacity) * std::size_t(FItemBytes);
    // The result goes into a local first: when realloc fails the old block is still valid and
    // owned by FBuffer, so the list is unchanged when bad_alloc is thrown.
    Byte* Grown = static_cast<Byte*>(std::realloc(FBuffer, Bytes));
    if (!Grown)
      throw std::bad_alloc();
    // FBuffer must be updated before the zeroing, which addresses the new slots through it, and
    // FCapacity only afterwards, since it still marks where the new slots begin.
    FBuffer = Grown;
    if (ACapacity > FCapacity)
      std::memset(ItemAddress(FCapacity), 0, std::size_t(ACapacity - FCapacity) * std::size_t(FItemBytes));
  }
  FCapacity = ACapacity;
  // Shrinking below the count drops the items at the end.
  if (FCount > FCapacity)
    FCount = FCapacity;
}

void TBaseList::SetCount(Integer ACount)
{
  if (ACount < 0)
    ACount = 0;
  // Slots past the old capacity come zeroed from SetCapacity.
  const Integer Zeroed = FCapacity;
  if (ACount > FCapacity)
    SetCapacity(ACount);
  // Slots between the count and the old capacity may hold items left from before a shrink. With
  // count 3, capacity 8 and ACount 12, SetCapacity zeroes slots 8 to 11 and this clears 3 to 7.
  // Without bloZeroFill the old contents of 3 to 7 reappear as items.
  if ((FOptions & bloZeroFill) && std::min(ACount, Zeroed) > FCount)
    std::memset(ItemAddress(FCount), 0, std::size_t(std::min(ACount, Zeroed) - FCount) * std::size_t(FItemBytes));
  FCount = ACount;
}

// AItems must lie outside this list's buffer, because the realloc may move that buffer and memcpy
// does not allow overlap.
void TBaseList::SetItems(const void* AItems, Integer ACount)
{
  if (ACount < 0)
    ACount = 0;
  if (ACount > FCapacity) {
    // Calls realloc directly because SetCapacity would zero the new slots, and the copy below
    // fills each of them anyway.
    Byte* Grown = static_cast<Byte*>(std::realloc(FBuffer, std::size_t(ACount) * std::size_t(FItemBytes)));
    if (!Grown)
      throw std::bad_alloc();
    FBuffer = Grown;
    FCapacity = ACount;
  }
  if (ACount > 0)
    std::memcpy(FBuffer, AItems, std::size_t(ACount) * std::size_t(FItemBytes));
  FCount = ACount;
}

void TBaseList::GrowForAppend(Integer AExtra)
{
  // The sum is 64-bit so that a count near the Integer limit is caught below instead of wrapping.
  const Int64 Need = Int64(FCount) + AExtra;
  if (Need <= FCapacity)
    return;
  if (Need > std::numeric_limits<Integer>::max())
    throw std::bad_alloc();
  const Int64 Step = FGrowBy > 0 ? FGrowBy : 1;
  // Rounds the shortfall up to whole steps. With capacity 16, step 16 and Need 36, the shortfall
  // of 20 becomes (20 + 15) / 16 * 16 = 32, giving 48. A GrowBy of zero or less counts as a step
  // of 1.
  const Int64 Capacity = FCapacity + (Need - FCapacity + Step - 1) / Step * Step;
  SetCapacity(Integer(std::min<Int64>(Capacity, std::numeric_limits<Integer>::max())));
}

void TBaseList::AppendZeroed(Integer ACount)
{
  if (ACount <= 0)
    return;
  // Grows to the exact size, not in GrowBy steps, so many small calls reallocate more often than
  // appends do.
  EnsureCapacity(FCount + ACount);
  // Clears the slots whatever FOptions says, as spare slots can still hold removed items.
  std::memset(ItemAddress(FCount), 0, std::size_t(ACount) * std::size_t(FItemBytes));
  FCount += ACount;
}

void TBaseList::EnsureCapacity(Integer ACount)
{
  if (FCapacity < ACount)
    SetCapacity(ACount);
}

// The scratch item is shared with Swap, so its contents last only until the next Swap of items
// that are not 4 bytes wide.
void* TBaseList::GetSwapBuffer()
{
  if (!FSwapBuffer) {
    FSwapBuffer = static_cast<Byte*>(std::malloc(std::size_t(FItemBytes)));
    if (!FSwapBuffer)
      throw std::bad_alloc();
  }
  return FSwapBuffer;
}

void TBaseList::Clear()
{
  // The count drops first; the buffer is freed only with FReleaseOnClear, which is on by default.
  // Turning it off suits lists that are refilled often.
  SetCount(0);
  if (FReleaseOnClear)
    SetCapacity(0);
}

void TBaseList::Delete(Integer AIndex)
{
  DeleteRange(AIndex, 1);
}

// The range must lie within the list. Capacity is kept, and the freed slots at the end keep their
// old bytes.
void TBaseList::DeleteRange(Integer AIndex, Integer ACount)
{
  if (ACount <= 0)
    return;
  // Deleting 4 items at index 3 of 10 leaves a tail of 10 - 3 - 4 = 3, so items 7 to 9 move to 3
  // to 5. Source and target can overlap, hence memmove.
  const Integer Tail = FCount - AIndex - ACount;
  if (Tail > 0)
    std::memmove(ItemAddress(AIndex), ItemAddress(AIndex + ACount), std::size_t(Tail) * std::size_t(FItemBytes));
  FCount -= ACount;
}

void TBaseList::Swap(Integer AIndex1, Integer AIndex2)
{
  // Four-byte items, such as integer and single keys during a sort, are exchanged directly without
  // the scratch buffer.
  if (FItemBytes == 4) {
    Cardinal* P = reinterpret_cast<Cardinal*>(FBuffer);
    std::swap(P[AIndex1], P[AIndex2]);
    return;
  }
  void* Tmp = GetSwapBuffer();
  std::memcpy(Tmp, ItemAddress(AIndex1), std::size_t(FItemBytes));
  // With equal indices source and target are the same bytes, which memmove allows and memcpy does
  // not.
  std::memmove(ItemAddress(AIndex1), ItemAddress(AIndex2), std::size_t(FItemBytes));
  std::memcpy(ItemAddress(AIndex2), Tmp, std::size_t(FItemBytes));
}

void TBaseList::ReverseOrder()
{
  // The indices meet in the middle, so an odd count leaves the centre item in place and an empty
  // list does nothing.
  for (Integer I = 0, J = FCount - 1; I < J; ++I, --J)
    Swap(I, J);
}

// ---- TBaseVectorList

void TBaseVectorList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TBaseList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
}

void TBaseVectorList::ReadFromFiler(TVirtualReader& AReader)
{
  TBaseList::ReadFromFiler(AReader);
  // This second version number belongs to the vector layer and follows the items, so it is checked
  // only after they have been loaded.
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
}

void TBaseVectorList::ComputeBounds(TVector3f& AMin, TVector3f& AMax) const
{
  const Single Inf = std::numeric_limits<Single>::infinity();
  TVector3f Mn = {Inf, Inf, Inf}, Mx = {-Inf, -Inf, -Inf};
  for (Integer I = 0; I < FCount; ++I) {
    const TVector3f& V = Vec3At(I);
    for (int K = 0; K < 3; ++K) {
      // Both tests are needed for each item: starting from the infinities, the first item must set
      // minimum and maximum alike. A NaN component fails both comparisons and is ignored.
      if (V[K] < Mn[K])
        Mn[K] = V[K];
      if (V[K] > Mx[K])
        Mx[K] = V[K];
    }
  }
  AMin = Mn;
  AMax = Mx;
}

void TBaseVectorList::Sum(TVector3f& AOut) const
{
  TVector3f S = {0, 0, 0};
  for (Integer I = 0; I < FCount; ++I)
    Vec3AddInPlace(S, Vec3At(I));
  AOut = S;
}

void TBaseVectorList::Normalize()
{
  for (Integer I = 0; I < FCount; ++I)
    Vec3NormalizeInPlace(Vec3At(I));
}

Single TBaseVectorList::LargestItemDistance(const TBaseVectorList& AOther) const
{
  Single Best = 0;
  // Pairs exist only up to the shorter count; with no pairs the result is 0.
  const Integer N = std::min(FCount, AOther.FCount);
  for (Integer I = 0; I < N; ++I)
    Best = std::max(Best, Vec3ManhattanDistance(Vec3At(I), AOther.Vec3At(I)));
  return Best;
}

void TBaseVectorList::Translate(const TVector3f& AV)
{
  // A copy is used because AV may refer to an item of this list, which would change partway
  // through the loop.
  const TVector3f D = AV;
  for (Integer I = 0; I < FCount; ++I)
    Vec3AddInPlace(Vec3At(I), D);
}

void TBaseVectorList::AddListItems(const TBaseVectorList& AOther)
{
  // Only items present in both lists are added; the rest of this list keeps its values.
  const Integer N = std::min(FCount, AOther.FCount);
  for (Integer I = 0; I < N; ++I)
    Vec3AddInPlace(Vec3At(I), AOther.Vec3At(I));
}

void TBaseVectorList::SubtractItems(const TBaseVectorList& AOther)
{
  const Integer N = std::min(FCount, AOther.FCount);
  for (Integer I = 0; I < N; ++I)
    Vec3SubInPlace(Vec3At(I), AOther.Vec3At(I));
}

void TBaseVectorList::Lerp(const TBaseVectorList*, const TBaseVectorList*, Single)
{
  throw EInvalidOperation("Abstract Error: " + String(typeid(*this).name()) + " has no Lerp");
}

void TBaseVectorList::BlendAngles(const TBaseVectorList* A, const TBaseVectorList* B, Single AT)
{
  // The end points are plain copies through the virtual Assign, and two null lists clear this one.
  // At AT 1 the count becomes B's, while a real blend takes A's count.
  if (A == B || AT == 0) {
    Assign(A);
    return;
  }
  if (AT == 1) {
    Assign(B);
    return;
  }
  // Reached only for a true blend: if just one list is null, this list stays as it is.
  if (!A || !B)
    return;
  const Integer N = A->FCount;
  SetCapacity(N);
  FCount = N;
  for (Integer I = 0; I < N; ++I) {
    // Taken by value because A may be this list, whose item is about to be overwritten.
    const TVector3f VA = A->Vec3At(I);
    // Items beyond the end of B have no partner and take A's angles unchanged.
    if (I < B->FCount)
      Vec3BlendAngles(VA, B->Vec3At(I), Vec3At(I), AT);
    else
      Vec3At(I) = VA;
  }
}

void TBaseVectorList::AddScaledList(const TBaseVectorList& AOther, Single AF)
{
  const Integer N = std::min(FCount, AOther.FCount);
  for (Integer I = 0; I < N; ++I)
    Vec3AddScaledInPlace(Vec3At(I), AOther.Vec3At(I), AF);
}

// Not virtual, so on a quaternion list this stays plain component arithmetic, whereas
// AddScaledList there composes rotations.
void TBaseVectorList::AddScaledItems(const TBaseVectorList& AOther, Single AF)
{
  const Integer N = std::min(FCount, AOther.FCount);
  for (Integer I = 0; I < N; ++I) {
    TVector3f T;
    Vec3Scale(AOther.Vec3At(I), T, AF);
    Vec3AddInPlace(Vec3At(I), T);
  }
}

namespace {

// Count := A's count (capacity set first); items below B's count interpolate, the rest copy A.
template <class TListClass, class TLerpItems>
void VectorListsLerp(TListClass& AThis, const TListClass& A, const TListClass& B, const TLerpItems& ALerpItems)
{
  // Read before resizing, as the output list may be A itself.
  const Integer N = A.Count();
  AThis.SetCapacity(N);
  AThis.SetCount(N);
  const Integer Both = std::min(N, B.Count());
  // The buffer pointers are fetched only here, after the resize, because that may have moved the
  // output's buffer.
  ALerpItems(A.List(), B.List(), Both, AThis.List());
  // With 10 items in A and 6 in B, items 0 to 5 are interpolated and 6 to 9 copied from A. When
  // the output is A they are already in place.
  if (N > Both && AThis.List() != A.List())
    std::memmove(AThis.List() + Both, A.List() + Both, std::size_t(N - Both) * sizeof(*A.List()));
}

} // namespace

// ---- TAffineVectorList

Integer TAffineVectorList::AddXYZ(Single AX, Single AY, Single AZ)
{
  GrowForAppend(1);
  List()[FCount] = {AX, AY, AZ};
  return FCount++;
}

Integer TAffineVectorList::AddTexPoint(const TTexPoint& AP) { return AddXYZ(AP.S, AP.T, 0); }

void TAffineVectorList::AddThree(const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  // The arguments may refer to items of this list, so they are copied before growth can move the
  // buffer.
  const TVector3f Items[3] = {A, B, C};
  GrowForAppend(3);
  std::memcpy(List() + FCount, Items, sizeof Items);
  FCount += 3;
}

void TAffineVectorList::AddList(const TAffineVectorList* AOther)
{
  if (!AOther || AOther->FCount == 0)
    return;
  // Taking N first and reading the source pointer after growth lets a list be appended to itself:
  // items 0 to N-1 are copied to N to 2N-1.
  const Integer N = AOther->FCount;
  GrowForAppend(N);
  std::memcpy(List() + FCount, AOther->List(), std::size_t(N) * sizeof(TVector3f));
  FCount += N;
}

// AIndex may run from 0 to FCount, where FCount means append. Inserting at 2 in a list of 5 moves
// items 2 to 4 up to 3 to 5.
void TAffineVectorList::Insert(Integer AIndex, const TVector3f& AV)
{
  const TVector3f Copy = AV;
  GrowForAppend(1);
  if (AIndex < FCount)
    std::memmove(List() + AIndex + 1, List() + AIndex, std::size_t(FCount - AIndex) * sizeof(TVector3f));
  List()[AIndex] = Copy;
  ++FCount;
}

Integer TAffineVectorList::IndexOf(const TVector3f& AV) const
{
  for (Integer I = 0; I < FCount; ++I)
    if (Vec3Equal(List()[I], AV))
      return I;
  return -1;
}

Integer TAffineVectorList::IndexOfOrAppend(const TVector3f& AV)
{
  // The search is linear, so building a list of distinct items this way takes time quadratic in
  // its length.
  const Integer I = IndexOf(AV);
  return I >= 0 ? I : Add(AV);
}

void TAffineVectorList::OffsetItem(Integer AIndex, const TVector3f& AV) { Vec3AddInPlace(List()[AIndex], AV); }

void TAffineVectorList::AddScaledToItem(Integer AIndex, const TVector3f& AV, Single AF)
{
  Vec3AddScaledInPlace(List()[AIndex], AV, AF);
}

void TAffineVectorList::Translate(const TVector3f& AV) { Vec3ArrayAdd(List(), AV, FCount, List()); }

void TAffineVectorList::TransformPoints(const TMatrix4f& AM)
{
  const TMatrix4f M = AM;
  for (Integer I = 0; I < FCount; ++I)
    Vec3TransformPoint(List()[I], M, List()[I]);
}

void TAffineVectorList::TransformDirections(const TMatrix4f& AM)
{
  if (FCount <= 0)
    return;
  TMatrix3f M3;
  // Reduces the matrix once for all items and leaves translation out, since a direction has no
  // position. Results are not normalised again, so scaling in the matrix changes their lengths.
  Mat3FromMat4(M3, AM);
  for (Integer I = 0; I < FCount; ++I)
    Vec3TransformByMat3(List()[I], M3, List()[I]);
}

void TAffineVectorList::Normalize() { Vec3ArrayNormalize(List(), FCount); }

void TAffineVectorList::NormalizeSafe()
{
  for (Integer I = 0; I < FCount; ++I) {
    TVector3f& V = List()[I];
    // A zero vector has no direction to keep, so it is replaced before normalising would divide by
    // its zero length.
    if (Vec3Equal(V, NullVector3f))
      V = XAxis3f;
    else
      Vec3NormalizeInPlace(V);
  }
}

void TAffineVectorList::Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT)
{
  const auto* LA = dynamic_cast<const TAffineVectorList*>(A);
  const auto* LB = dynamic_cast<const TAffineVectorList*>(B);
  // dynamic_cast gives nullptr for a null argument and for a list of another class; either way
  // this list is left untouched.
  if (!LA || !LB)
    return;
  VectorListsLerp(*this, *LA, *LB, [AT](const TVector3f* PA, const TVector3f* PB, Integer N, TVector3f* Out) {
    Vec3ArrayLerp(PA, PB, N, Out, AT);
  });
}

void TAffineVectorList::Scale(Single AF)
{
  // Treats the items as one packed run of floats, three per item. A factor of 1 changes nothing
  // and is skipped.
  if (FCount > 0 && AF != 1)
    FloatArrayScale(reinterpret_cast<Single*>(FBuffer), 3 * FCount, AF);
}

void TAffineVectorList::ScaleComponents(const TVector3f& AV)
{
  const TVector3f F = AV;
  for (Integer I = 0; I < FCount; ++I)
    Vec3MultiplyInPlace(List()[I], F);
}

// ---- TVectorList

Integer TVectorList::AddVec3W(const TVector3f& AU, Single AW) { return Add(TVector4f{AU.X, AU.Y, AU.Z, AW}); }
Integer TVectorList::AddXYZW(Single AX, Single AY, Single AZ, Single AW) { return Add(TVector4f{AX, AY, AZ, AW}); }
Integer TVectorList::AppendPoint(const TVector3f& AU) { return AddVec3W(AU, 1); }
Integer TVectorList::AppendPointXYZ(Single AX, Single AY, Single AZ) { return Add(TVector4f{AX, AY, AZ, 1}); }

void TVectorList::Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT)
{
  const auto* LA = dynamic_cast<const TVectorList*>(A);
  const auto* LB = dynamic_cast<const TVectorList*>(B);
  if (!LA || !LB)
    return;
  VectorListsLerp(*this, *LA, *LB, [AT](const TVector4f* PA, const TVector4f* PB, Integer N, TVector4f* Out) {
    Vec4ArrayLerp(PA, PB, N, Out, AT);
  });
}

// ---- TQuaternionList

Integer TQuaternionList::AddComponents(Single AX, Single AY, Single AZ, Single AW)
{
  const Single Imag[3] = {AX, AY, AZ};
  TVector4f V;
  // A high index of 2 copies the three imaginary parts to slots 0 to 2 and puts AW in slot 3.
  Vec4FromArrayAndW(Imag, 2, V, AW);
  return Add(TQuaternion{V.X, V.Y, V.Z, V.W});
}

void TQuaternionList::Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT)
{
  const auto* LA = dynamic_cast<const TQuaternionList*>(A);
  const auto* LB = dynamic_cast<const TQuaternionList*>(B);
  if (!LA || !LB)
    return;
  VectorListsLerp(*this, *LA, *LB, [AT](const TQuaternion* PA, const TQuaternion* PB, Integer N, TQuaternion* Out) {
    for (Integer I = 0; I < N; ++I)
      QuatSlerp(PA[I], PB[I], Out[I], AT);
  });
}

void TQuaternionList::AddScaledList(const TBaseVectorList& AOther, Single AF)
{
  const auto* Other = dynamic_cast<const TQuaternionList*>(&AOther);
  // Other vector lists hold no rotations to compose, so the inherited XYZ addition is used.
  if (!Other) {
    TBaseVectorList::AddScaledList(AOther, AF);
    return;
  }
  const Integer N = std::min(FCount, Other->FCount);
  for (Integer I = 0; I < N; ++I) {
    TQuaternion Part;
    // AF sets how much of the other rotation is applied: 0 gives the identity, leaving the item's
    // rotation as it was, and 1 the full rotation.
    QuatSlerp(IdentityQuaternion, Other->List()[I], Part, AF);
    QuatMultiply(List()[I], Part, List()[I]);
  }
}

// ---- TIntegerList

void TIntegerList::AddPair(Integer A, Integer B)
{
  // Room for both values is made in one step, so List() stays valid across the two stores.
  GrowForAppend(2);
  List()[FCount] = A;
  List()[FCount + 1] = B;
  FCount += 2;
}

void TIntegerList::AddTriple(Integer A, Integer B, Integer C)
{
  GrowForAppend(3);
  List()[FCount] = A;
  List()[FCount + 1] = B;
  List()[FCount + 2] = C;
  FCount += 3;
}

void TIntegerList::AppendRange(Integer AStart, Integer AStep, Integer ACount)
{
  if (ACount <= 0)
    return;
  // Checked in 64 bits because the Integer sum in the next step would overflow.
  if (Int64(FCount) + ACount > std::numeric_limits<Integer>::max())
    throw std::bad_alloc();
  EnsureCapacity(FCount + ACount);
  Cardinal V = Cardinal(AStart);   // wraps like the 32-bit sums it stands for
  // Start 5, step 3 and count 4 append 5, 8, 11, 14. A negative step counts down through the same
  // unsigned addition.
  for (Integer I = 0; I < ACount; ++I, V += Cardinal(AStep))
    List()[FCount + I] = Integer(V);
  FCount += ACount;
}

// ---- helpers

void Vec4FromArrayAndW(const Single* AValues, Integer AHigh, TVector4f& AOut, Single AW)
{
  // The clamp keeps AW within the four components. AHigh 1 writes two values and puts AW in slot
  // 2, leaving slot 3 alone; AHigh -1 copies nothing and puts AW in slot 0.
  const Integer High = std::clamp(AHigh, -1, 2);
  for (Integer I = 0; I <= High; ++I)
    AOut[I] = AValues[I];
  AOut[High + 1] = AW;
}

namespace {

// Hoare partition with the middle element as pivot. A range entered afresh exchanges only a pair
// in the wrong order when it holds fewer than three items; the right part of a partition continues
// in the loop. Pending left parts wait on a heap stack, so deep inputs cannot exhaust the call stack.
template <class TKeyAt, class TExchange>
void VectorListsQuickSort(Integer ALeft, Integer ARight, const TKeyAt& AKey, const TExchange& AExchange)
{
  std::vector<std::pair<Integer, Integer>> Pending = {{ALeft, ARight}};
  while (!Pending.empty()) {
    auto [L, R] = Pending.back();
    Pending.pop_back();
    if (R - L < 2) {
      if (R > L && AKey(R) < AKey(L))
        AExchange(L, R);
      continue;
    }
    while (L < R) {
      // The pivot is held by value because exchanges can move the key it came from. L + (R - L) /
      // 2 avoids the overflow that L + R could cause.
      const auto Pivot = AKey(L + (R - L) / 2);
      Integer I = L, J = R;
      do {
        // The strict comparisons stop both scans at keys equal to the pivot, which keeps them
        // inside the range. Equal keys may be exchanged, so the sort is not stable and companions
        // of equal keys can change order.
        while (AKey(I) < Pivot)
          ++I;
        while (AKey(J) > Pivot)
          --J;
        if (I <= J) {
          AExchange(I, J);
          ++I;
          --J;
        }
      } while (I <= J);
      if (L < J)
        Pending.push_back({L, J});
      L = I;
    }
  }
}

// A range of one item or none passes unchecked, so sorting 0 to Count - 1 works on an empty list.
// The message names ALeft when it is negative, otherwise ARight.
void VectorListsCheckRange(Integer ALeft, Integer ARight, Integer ACount, Integer AOtherCount)
{
  // Why: a range outside either list would exchange items outside it.
  if (ARight > ALeft && (ALeft < 0 || ARight >= ACount || ARight >= AOtherCount))
    throw EListError("List index out of bounds (" + std::to_string(ALeft < 0 ? ALeft : ARight) + ")");
}

} // namespace

void QuickSortSingleListAndList(Integer ALeft, Integer ARight, TSingleList& AKeys, TList& AList)
{
  VectorListsCheckRange(ALeft, ARight, AKeys.Count(), AList.Count());
  // The pointer stays valid throughout the sort, as exchanges never resize the key list.
  Single* Keys = AKeys.List();
  VectorListsQuickSort(ALeft, ARight, [Keys](Integer I) { return Keys[I]; }, [&](Integer I, Integer J) {
    std::swap(Keys[I], Keys[J]);
    AList.Exchange(I, J);
  });
}

void QuickSortSingleListAndObjects(Integer ALeft, Integer ARight, TSingleList& AKeys, TPersistentObjectList& AObjects)
{
  VectorListsCheckRange(ALeft, ARight, AKeys.Count(), AObjects.Count());
  // 1.0 is 0x3F800000 and 2.0 is 0x40000000, so integer comparison orders them correctly. Negative
  // keys come out reversed among themselves: -1.0 (0xBF800000) sorts before -2.0 (0xC0000000).
  const Integer* Keys = reinterpret_cast<const Integer*>(AKeys.List());
  VectorListsQuickSort(ALeft, ARight, [Keys](Integer I) { return Keys[I]; }, [&](Integer I, Integer J) {
    AKeys.Swap(I, J);
    AObjects.Exchange(I, J);
  });
}

void QuickSortIntegerListAndObjects(Integer ALeft, Integer ARight, TIntegerList& AKeys, TPersistentObjectList& AObjects)
{
  VectorListsCheckRange(ALeft, ARight, AKeys.Count(), AObjects.Count());
  const Integer* Keys = AKeys.List();
  VectorListsQuickSort(ALeft, ARight, [Keys](Integer I) { return Keys[I]; }, [&](Integer I, Integer J) {
    // Swap works in the buffer that Keys points to, so the next key comparison sees the exchanged
    // values.
    AKeys.Swap(I, J);
    AObjects.Exchange(I, J);
  });
}
