// vector_lists.h - growable lists of fixed-size value records in one contiguous buffer, so whole
// arrays go to OpenGL and the array routines without copying; and key sorts with companion lists.
// A list owns its buffer. Item indices are not checked: callers keep them below Count.
// Lists archive themselves as: Integer version 0, Integer Count, Integer ItemBytes, the raw
// little-endian items, and for vector lists one more Integer version 0.
#pragma once

#include <cstring>
#include <typeinfo>

#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/core/vector_types.h"

class TList;

enum TBaseListOption : Byte { bloZeroFill = 1 };   // new items of SetCount and AppendZeroed are zeroed

class TBaseList : public TPersistentObject
{
public:
  ~TBaseList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a list: its count, growth and, when it is of the same class, its items; nullptr clears;
  // other sources take the inherited rule.
  void Assign(const TPersistent* ASource) override;
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  // Raises EFilerException for an unknown version, a negative count, an item size other than
  // this class's, or more item bytes than the stream holds.
  void ReadFromFiler(TVirtualReader& AReader) override;
  // Reallocates to ACapacity items keeping the first min(old, new); new slots are zeroed.
  virtual void SetCapacity(Integer ACapacity);

  Integer Count() const { return FCount; }
  void SetCount(Integer ACount);                 // shrinking keeps the buffer
  // The list becomes ACount items copied from AItems (ACount x ItemBytes bytes).
  void SetItems(const void* AItems, Integer ACount);
  Integer Capacity() const { return FCapacity; }
  Integer GrowBy() const { return FGrowBy; }
  void SetGrowBy(Integer AValue) { FGrowBy = AValue; }
  Byte Options() const { return FOptions; }
  void SetOptions(Byte AValue) { FOptions = AValue; }
  bool ReleaseOnClear() const { return FReleaseOnClear; }
  void SetReleaseOnClear(bool AValue) { FReleaseOnClear = AValue; }
  Integer ItemBytes() const { return FItemBytes; }
  Integer ByteSize() const { return FItemBytes * FCount; }
  void* BaseList() const { return FBuffer; }      // Capacity * ItemBytes bytes, nullptr when 0

  void AppendZeroed(Integer ACount);
  void EnsureCapacity(Integer ACount);
  void* GetSwapBuffer();                          // one scratch item, made on first use
  void Empty() { SetCount(0); }
  void Clear();                                   // also drops the buffer with ReleaseOnClear
  void Delete(Integer AIndex);
  void DeleteRange(Integer AIndex, Integer ACount);
  void Swap(Integer AIndex1, Integer AIndex2);
  void ReverseOrder();

protected:
  explicit TBaseList(Integer AItemBytes);
  Byte* ItemAddress(Integer AIndex) const { return FBuffer + std::size_t(AIndex) * std::size_t(FItemBytes); }
  // Room for Count + AExtra items, grown in GrowBy steps as an append does.
  void GrowForAppend(Integer AExtra);

  Integer FCount = 0;
  Integer FCapacity = 0;
  Integer FGrowBy = 16;
  Byte FOptions = bloZeroFill;
  bool FReleaseOnClear = true;
  Byte* FBuffer = nullptr;                        // owned, malloc'ed
  Byte* FSwapBuffer = nullptr;                    // owned
  Integer FItemBytes;
};

// Lists of float vectors seen through the first three components of each item.
class TBaseVectorList : public TBaseList
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  // +inf / -inf for an empty list.
  virtual void ComputeBounds(TVector3f& AMin, TVector3f& AMax) const;
  virtual void Sum(TVector3f& AOut) const;
  virtual void Normalize();                       // no zero test
  // Largest Manhattan distance between same-index items; AOther holds at least Count items.
  virtual Single LargestItemDistance(const TBaseVectorList& AOther) const;
  virtual void Translate(const TVector3f& AV);
  virtual void AddListItems(const TBaseVectorList& AOther);
  virtual void SubtractItems(const TBaseVectorList& AOther);
  // Raises EInvalidOperation on a list class without interpolation (TMatrixList).
  virtual void Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT);
  // Items are X, Y, Z rotation angles in radians.
  virtual void BlendAngles(const TBaseVectorList* A, const TBaseVectorList* B, Single AT);
  virtual void AddScaledList(const TBaseVectorList& AOther, Single AF);   // XYZ only
  void AddScaledItems(const TBaseVectorList& AOther, Single AF);

protected:
  using TBaseList::TBaseList;
  TVector3f& Vec3At(Integer AIndex) const { return *reinterpret_cast<TVector3f*>(ItemAddress(AIndex)); }
};

// The typed view of a list's buffer and the plain append.
template <class TItem, class TParent>
class TTypedList : public TParent
{
public:
  TItem* List() const { return reinterpret_cast<TItem*>(this->FBuffer); }
  TItem& operator[](Integer AIndex) const { return List()[AIndex]; }

  // Grows by GrowBy when full; returns the new item's index.
  Integer Add(const TItem& AItem)
  {
    const TItem Copy = AItem;   // AItem may live in this list's buffer
    this->GrowForAppend(1);
    List()[this->FCount] = Copy;
    return this->FCount++;
  }
  void GetItem(Integer AIndex, TItem& AOut) const { AOut = List()[AIndex]; }
  void SetItem(Integer AIndex, const TItem& AItem) { List()[AIndex] = AItem; }

  void Assign(const TPersistent* ASource) override
  {
    if (!ASource) {
      this->Clear();
      return;
    }
    TParent::Assign(ASource);
    if (typeid(*ASource) == typeid(*this) && this->FCount > 0)
      std::memcpy(this->FBuffer, static_cast<const TTypedList*>(ASource)->FBuffer, std::size_t(this->FCount) * sizeof(TItem));
  }

protected:
  TTypedList() : TParent(Integer(sizeof(TItem))) {}
};

class TAffineVectorList : public TTypedList<TVector3f, TBaseVectorList>
{
public:
  TAffineVectorList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  using TTypedList::Add;
  Integer Add(Single AX, Single AY, Single AZ) { return AddXYZ(AX, AY, AZ); }
  Integer AddXYZ(Single AX, Single AY, Single AZ);
  Integer AddTexPoint(const TTexPoint& AP);       // (S, T, 0)
  void AddThree(const TVector3f& A, const TVector3f& B, const TVector3f& C);
  void AddList(const TAffineVectorList* AOther);  // nothing for nullptr or empty
  void Insert(Integer AIndex, const TVector3f& AV);
  Integer IndexOf(const TVector3f& AV) const;     // first bit-identical item, -1 when none
  Integer IndexOfOrAppend(const TVector3f& AV);
  void OffsetItem(Integer AIndex, const TVector3f& AV);
  void AddScaledToItem(Integer AIndex, const TVector3f& AV, Single AF);
  void Translate(const TVector3f& AV) override;
  void TransformPoints(const TMatrix4f& AM);
  void TransformDirections(const TMatrix4f& AM);
  void Normalize() override;
  void NormalizeSafe();                            // a zero item becomes (1, 0, 0)
  void Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT) override;
  void Scale(Single AF);
  void ScaleComponents(const TVector3f& AV);
};

class TVectorList : public TTypedList<TVector4f, TBaseVectorList>
{
public:
  TVectorList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer AddVec3W(const TVector3f& AU, Single AW);
  Integer AddXYZW(Single AX, Single AY, Single AZ, Single AW);
  Integer AppendPoint(const TVector3f& AU);                    // (u, 1)
  Integer AppendPointXYZ(Single AX, Single AY, Single AZ);     // (x, y, z, 1)
  void Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT) override;
};

class TMatrixList : public TTypedList<TMatrix4f, TBaseVectorList>
{
public:
  TMatrixList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

class TQuaternionList : public TTypedList<TQuaternion, TBaseVectorList>
{
public:
  TQuaternionList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer AddComponents(Single AX, Single AY, Single AZ, Single AW);
  void Lerp(const TBaseVectorList* A, const TBaseVectorList* B, Single AT) override;      // slerp
  // With a quaternion list: item := item * slerp(identity, other item, AF).
  void AddScaledList(const TBaseVectorList& AOther, Single AF) override;
};

class TTexPointList : public TTypedList<TTexPoint, TBaseList>
{
public:
  TTexPointList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

class TIntegerList : public TTypedList<Integer, TBaseList>
{
public:
  TIntegerList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer AddAlt(Integer AValue) { return Add(AValue); }
  void AddPair(Integer A, Integer B);
  void AddTriple(Integer A, Integer B, Integer C);
  void AppendRange(Integer AStart, Integer AStep, Integer ACount);   // nothing for ACount <= 0
  using TTypedList::GetItem;
  Integer GetItem(Integer AIndex) const { return List()[AIndex]; }
};

class TSingleList : public TTypedList<Single, TBaseList>
{
public:
  TSingleList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  using TTypedList::GetItem;
  Single GetItem(Integer AIndex) const { return List()[AIndex]; }
};

class TByteList : public TTypedList<Byte, TBaseList>
{
public:
  TByteList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

// Copies AValues[0..AHigh] into AOut and stores AW after them.
void Vec4FromArrayAndW(const Single* AValues, Integer AHigh, TVector4f& AOut, Single AW);

// Quick sorts of AKeys[ALeft..ARight] ascending; every exchange of keys exchanges the companion's
// items at the same indices. Raise EListError for a range outside either list.
void QuickSortSingleListAndList(Integer ALeft, Integer ARight, TSingleList& AKeys, TList& AList);
// Keys ordered by their bit patterns as signed integers: the float order for keys >= 0.
void QuickSortSingleListAndObjects(Integer ALeft, Integer ARight, TSingleList& AKeys, TPersistentObjectList& AObjects);
void QuickSortIntegerListAndObjects(Integer ALeft, Integer ARight, TIntegerList& AKeys, TPersistentObjectList& AObjects);

// Registers TAffineVectorList, TVectorList, TTexPointList and TSingleList by name for object-list
// archives; runs at start-up and may be called again.
void RegisterVectorListClasses();
