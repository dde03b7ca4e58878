// collision_tags.h - where the terrain's collision tags come from: a tag per tile block name and a tag
// per range of ground slope in degrees, each collection with its file. Collections own their items.
// Main thread.
#pragma once

#include "rtl/collection.h"

class TStream;

class TXTileCollisionTag : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXTileCollisionTag(TCollection* ACollection) : TCollectionItem(ACollection) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;

  const String& TileBlock() const { return FTileBlock; }
  void SetTileBlock(const String& AValue) { FTileBlock = AValue; }
  Integer Tag() const { return FTag; }
  void SetTag(Integer AValue) { FTag = AValue; }

private:
  String FTileBlock;
  Integer FTag = 0;
};

class TXAngleCollisionTag : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXAngleCollisionTag(TCollection* ACollection) : TCollectionItem(ACollection) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;

  Single StartAngle() const { return FStartAngle; }
  void SetStartAngle(Single AValue) { FStartAngle = AValue; }
  Single EndAngle() const { return FEndAngle; }
  void SetEndAngle(Single AValue) { FEndAngle = AValue; }
  Integer Tag() const { return FTag; }
  void SetTag(Integer AValue) { FTag = AValue; }

private:
  Single FStartAngle = 0;
  Single FEndAngle = 0;
  Integer FTag = 0;
};

class TQVRParserStruct;

// What both collections share: their file, a property-tree text with one section per item in order.
// LoadFromFile reads only an existing file (through the engine file system) and then keeps its name;
// loading appends, never clears. SaveToFile raises EFCreateError when the file cannot be created and
// keeps FileName as it is.
class TXCollisionTagCollection : public TCollection
{
public:
  explicit TXCollisionTagCollection(TClass AItemClass) : TCollection(AItemClass) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }

  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream* AStream);
  // LoadFromFile for a person's choice: raises ETerrainData "<file>: ..." when the file is missing,
  // does not parse, or holds bytes but no section; nothing is read then.
  void ReadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName) const;
  void SaveToStream(TStream* AStream) const;

protected:
  // One item from its section, and back.
  virtual void ReadItem(const TQVRParserStruct* ASection) = 0;
  virtual void WriteItem(Integer AIndex, TQVRParserStruct* ASection) const = 0;

private:
  String FFileName;
};

class TXTileCollisionTagCollection : public TXCollisionTagCollection
{
public:
  TXTileCollisionTagCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXTileCollisionTag* AddTag() { return static_cast<TXTileCollisionTag*>(Add()); }
  TXTileCollisionTag* GetTag(Integer AIndex) const;     // nullptr outside 0..Count-1
  // The tag of the first item naming the block in any case; 0 when none.
  Integer TagForTileBlock(const String& AName) const;

protected:
  void ReadItem(const TQVRParserStruct* ASection) override;
  void WriteItem(Integer AIndex, TQVRParserStruct* ASection) const override;
};

class TXAngleCollisionTagCollection : public TXCollisionTagCollection
{
public:
  TXAngleCollisionTagCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXAngleCollisionTag* AddTag() { return static_cast<TXAngleCollisionTag*>(Add()); }
  void DeleteTag(Integer AIndex);                        // nothing outside 0..Count-1
  TXAngleCollisionTag* GetTag(Integer AIndex) const;     // nullptr outside 0..Count-1
  bool HasTag(Integer ATag) const;
  // The tag of the first item whose range holds AAngle (ends included); 0 when none.
  Integer TagForAngle(Single AAngle) const;

protected:
  void ReadItem(const TQVRParserStruct* ASection) override;
  void WriteItem(Integer AIndex, TQVRParserStruct* ASection) const override;
};
