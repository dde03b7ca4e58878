// actor_property.h - how an object type is drawn: the library actor and which of its mesh variants
// may be used (actor), the materials per variant with optional season lists (material, mesh material),
// and the child objects made with the object per variant (auto children, mesh children, child).
// A list property owns its entries, which belong to the same property set as the list.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/objects/property.h"

class TXActorProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "ActorProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  // False outside the array.
  bool GetUseable(Integer AIndex) const;
  // Ignored for a negative index; an index past the end grows the array (new entries False).
  void SetUseable(Integer AIndex, bool AValue);
  void DeleteUseable(Integer AIndex);          // ignored outside the array
  Integer GetUseableCount() const { return Integer(FUseableMeshes.size()); }
  Integer CountUseableMeshes() const { return GetUseableCount(); }
  void SetCountUseableMeshes(Integer ACount);  // drops entries past it, new ones False

  String LODActorName;
  bool RandomMeshName = false;
  String DefaultMeshName;
  bool UseParentTLFToPosition = false;

private:
  std::vector<bool> FUseableMeshes;
};

class TXMeshMaterialProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  // The base merge: nothing is copied.
  String GetPropertyClassName() const override { return "MeshMaterialProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  const TStringList& GetUseableMaterials() const { return FUseableMaterials; }
  const TStringList& UseableSummerMaterials() const { return FUseableSummerMaterials; }
  const TStringList& UseableAutumnMaterials() const { return FUseableAutumnMaterials; }
  const TStringList& UseableWinterMaterials() const { return FUseableWinterMaterials; }
  const TStringList& UseableSpringMaterials() const { return FUseableSpringMaterials; }
  void SetUseableMaterials(const TStrings& ALines) { FUseableMaterials.Assign(&ALines); }
  void SetUseableSummerMaterials(const TStrings& ALines) { FUseableSummerMaterials.Assign(&ALines); }
  void SetUseableAutumnMaterials(const TStrings& ALines) { FUseableAutumnMaterials.Assign(&ALines); }
  void SetUseableWinterMaterials(const TStrings& ALines) { FUseableWinterMaterials.Assign(&ALines); }
  void SetUseableSpringMaterials(const TStrings& ALines) { FUseableSpringMaterials.Assign(&ALines); }
  // What the material property's merge gives a new entry: every field but Enabled and Static.
  void CopyFields(const TXMeshMaterialProperty& ASource);

  String DefaultMaterialName;
  bool RandomMaterialName = false;
  bool UseSeasonMaterial = false;

private:
  TStringList FUseableMaterials;
  TStringList FUseableSummerMaterials;
  TStringList FUseableAutumnMaterials;
  TStringList FUseableWinterMaterials;
  TStringList FUseableSpringMaterials;
};

class TXMaterialProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  ~TXMaterialProperty() override;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "MaterialProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXMeshMaterialProperty* AddMesh();
  TXMeshMaterialProperty* GetMesh(Integer AIndex) const;   // nil outside the list
  Integer GetMeshCount() const { return Integer(FMeshes.size()); }
  Integer MeshMaterialsCount() const { return GetMeshCount(); }
  // Appends entries up to the count; never removes any.
  void SetMeshCount(Integer ACount);
  void SetMeshMaterialsCount(Integer ACount) { SetMeshCount(ACount); }
  void DeleteMesh(Integer AIndex);             // ignored outside the list
  void ClearMeshes();

private:
  std::vector<std::unique_ptr<TXMeshMaterialProperty>> FMeshes;
};

class TXChildProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "ChildProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  String BaseName;                             // the object type of the child
  String RaceName;                             // and its race
  String DefaultMeshName;
  bool RandomMeshName = false;
  TStringList Mesh;
  String DefaultMaterialName;
  bool RandomMaterialName = false;
  TStringList Materials;
  TXChildOption Option = achildRequered;
  String StartStateName;
  bool Useable = false;

private:
  void CopyFrom(const TXChildProperty& ASource);
};

class TXMeshChildrenProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  ~TXMeshChildrenProperty() override;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "MeshChildrenProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXChildProperty* AddChild();
  TXChildProperty* GetChild(Integer AIndex) const;          // nil outside the list
  Integer GetChildCount() const { return Integer(FChildren.size()); }
  void DeleteChild(Integer AIndex);
  void ClearChildren();

private:
  void CopyEntries(const TXMeshChildrenProperty& ASource);

  std::vector<std::unique_ptr<TXChildProperty>> FChildren;
};

class TXAutoChildrenProperty : public TXBaseProperty
{
public:
  using TXBaseProperty::TXBaseProperty;
  ~TXAutoChildrenProperty() override;
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "AutoChildrenProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXMeshChildrenProperty* AddMesh();
  TXMeshChildrenProperty* GetMesh(Integer AIndex) const;    // nil outside the list
  Integer GetMeshCount() const { return Integer(FMeshList.size()); }
  // The entries themselves, one per variant in mesh order (read-only).
  const std::vector<std::unique_ptr<TXMeshChildrenProperty>>& MeshList() const { return FMeshList; }
  void DeleteMesh(Integer AIndex);
  void ClearMeshes();

private:
  void CopyEntries(const TXAutoChildrenProperty& ASource);

  std::vector<std::unique_ptr<TXMeshChildrenProperty>> FMeshList;
};
