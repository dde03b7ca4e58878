#include "qvrbase/mesh/lod_actor_library.h"

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor.h"
#include "rtl/format.h"
#include "rtl/strings.h"

TXLODActorLibItem::TXLODActorLibItem(TCollection* ACollection) : TCollectionItem(ACollection)
{
  FLibActorName = Format("LibActor%d", ACollection ? ACollection->Count() : 1);
}

const TMetaClass& TXLODActorLibItem::StaticClass()
{
  static const TMetaClass M("TXLODActorLibItem", &TCollectionItem::StaticClass(), FactoryOf<TXLODActorLibItem>());
  return M;
}

void TXLODActorLibItem::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXLODActorLibItem*>(ASource);
  if (!S || S == this)
    return;
  FLibActorName = S->FLibActorName;
  FLODActorFileName = S->FLODActorFileName;
  FMaterialLibraryInterfaceName = S->FMaterialLibraryInterfaceName;
  FState = FLODActor ? S->FState : Byte(S->FState & ~1);   // loaded only with an actor of its own
  FHoldRequested = S->FHoldRequested;
  FAAGroup = S->FAAGroup;
}

TXLODActorLibItem::~TXLODActorLibItem() = default;

void TXLODActorLibItem::SetLODActor(std::unique_ptr<TXLODActor> AActor)
{
  FLODActor = std::move(AActor);
  FState = FLODActor ? Byte(FState | 1) : Byte(FState & ~1);
}

void TXLODActorLibItem::SetLODActorLoaded(bool AValue)
{
  if (!AValue) {
    FState = 0;
    return;
  }
  if (!LODActorLoaded()) {
    ++FLoadRequests;
    if (FLODActor)
      FState |= 1;
  }
  FState |= 2;
}

void TXLODActorLibItem::MarkRequested()
{
  if (!FHoldRequested)
    FState |= 2;
}

TXLODActorLibrary::TXLODActorLibrary() : TCollection(&TXLODActorLibItem::StaticClass())
{
}

const TMetaClass& TXLODActorLibrary::StaticClass()
{
  static const TMetaClass M("TXLODActorLibrary", &TCollection::StaticClass(), FactoryOf<TXLODActorLibrary>());
  return M;
}

TXLODActorLibItem* TXLODActorLibrary::AddItem()
{
  FIndexStale = true;
  return static_cast<TXLODActorLibItem*>(Add());
}

TXLODActorLibItem* TXLODActorLibrary::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXLODActorLibItem*>(Items(AIndex)) : nullptr;
}

Integer TXLODActorLibrary::IndexOfName(const String& AName)
{
  if (AName.empty())
    return -1;
  if (FIndexStale || Integer(FIndex.size()) != Count()) {
    FIndex.clear();
    for (Integer I = 0; I < Count(); ++I)
      FIndex.emplace(UpperCase(GetItem(I)->LibActorName()), I);
    FIndexStale = false;
  }
  const auto [First, Last] = FIndex.equal_range(UpperCase(AName));
  Integer Found = -1;
  for (auto It = First; It != Last; ++It)
    if (It->second < Count() && (Found < 0 || It->second < Found))
      Found = It->second;
  return Found;
}

void TXLODActorLibrary::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(Stream.get());
}

void TXLODActorLibrary::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    TXLODActorLibItem* Item = AddItem();
    if (S->FindKey("LODActorName"))
      Item->SetLibActorName(S->GetValue("LODActorName"));
    if (S->FindKey("LODActorFileName"))
      Item->SetLODActorFileName(S->GetValue("LODActorFileName"));
    if (S->FindKey("MaterialLibraryInterfaceName"))
      Item->SetMaterialLibraryInterfaceName(S->GetValue("MaterialLibraryInterfaceName"));
    Item->SetHoldRequested(S->GetBoolValue("HoldRequested", false));
    Item->SetAAGroup(S->GetIntValue("AAGroup", -1));
  }
}

void TXLODActorLibrary::UnloadAll()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SetLODActorLoaded(false);
}
