/*
 * Describes classes at run time and gives persistent objects their default naming and assignment.
 * Each metaclass points to its parent, and ancestry and property lookups walk that chain until it
 * ends in null.
 */
#include "rtl/persistent.h"

#include "rtl/strings.h"

// The parent is kept as a plain pointer and must outlive this object. An empty factory makes the
// class abstract for Create.
TMetaClass::TMetaClass(String AName, TClass AParent, TClassFactory AFactory, std::vector<TPropInfo> AProperties)
  : FName(std::move(AName)), FParent(AParent), FFactory(std::move(AFactory)), FProperties(std::move(AProperties))
{
}

bool TMetaClass::InheritsFrom(TClass AClass) const
{
  for (TClass C = this; C != nullptr; C = C->FParent)
    if (C == AClass)
      return true;
  return false;
}

TPersistent* TMetaClass::Create(TPersistent* AOwner) const
{
  if (!FFactory)
    throw EInvalidOperation("Cannot create an instance of abstract class " + FName);
  return FFactory(AOwner);
}

std::vector<const TPropInfo*> TMetaClass::Properties() const
{
  std::vector<const TMetaClass*> Chain;
  for (TClass C = this; C != nullptr; C = C->FParent)
    Chain.push_back(C);
  std::vector<const TPropInfo*> Result;
  // Walks the chain backwards, so ancestors' properties come first. The pointers refer into the
  // metaclasses' own lists.
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
    for (const TPropInfo& P : (*It)->FProperties)
      Result.push_back(&P);
  return Result;
}

const TPropInfo* TMetaClass::FindProperty(const String& AName) const
{
  // Starts at the class itself, so its property hides an ancestor's of the same name.
  for (TClass C = this; C != nullptr; C = C->FParent)
    for (const TPropInfo& P : C->FProperties)
      if (SameText(P.Name, AName))
        return &P;
  return nullptr;
}

const TMetaClass& TPersistent::StaticClass()
{
  // One shared instance, because InheritsFrom compares addresses.
  static const TMetaClass M("TPersistent", nullptr, FactoryOf<TPersistent>());
  return M;
}

String TPersistent::GetNamePath() const
{
  const TPersistent* Owner = GetOwner();
  const String OwnerPath = Owner != nullptr ? Owner->GetNamePath() : String();
  return OwnerPath.empty() ? ClassName() : OwnerPath + "." + ClassName();
}

void TPersistent::Assign(const TPersistent* ASource)
{
  if (ASource != nullptr)
    ASource->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* ADest) const
{
  ADest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* ASource) const
{
  const String SourceName = ASource != nullptr ? ASource->ClassName() : String("nil");
  throw EConvertError("Cannot assign a " + SourceName + " to a " + ClassName());
}
