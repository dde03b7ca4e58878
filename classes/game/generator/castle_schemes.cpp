// castle_schemes.cpp - the schemes file.
#include "game/generator/castle_schemes.h"

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

// Turns a parsed schemes file into named lists of castle schemes. Control runs from file to stream
// to parsed document, then down its first section, where each level reads its own keys and hands
// child structs to the next. Loading clears a level only once its struct has been found, so a
// missing one leaves the older contents standing.
void TXCastleScheme::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  FileName = AStruct->GetStringValue("FileName");
  Pattern = AStruct->GetStringValue("Pattern");
  Green = AStruct->GetIntValue("Green");
  PlateauHeight = AStruct->GetFloatValue("PlateauHeight");
}

void TXCastleSchemeList::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  Clear();
  // An entry that carries a value is a plain key and not a child struct, so it is passed over.
  for (int I = 0; I < AStruct->Count(); ++I)
    if (!AStruct->Items(I)->HasValue())
      Add()->LoadFromParserStruct(AStruct->Items(I));
}

void TXCastleSchemesItem::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  Name = AStruct->GetStringValue("Name", Name);
  CastleSchemeList.LoadFromParserStruct(AStruct->FindKey("Schemes"));
}

bool TXCastleSchemesCollection::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return true;
  // A file that exists but yields no stream gives false, while a missing file gives true.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && LoadFromStream(Stream.get());
}

bool TXCastleSchemesCollection::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return true;
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    return false;
  LoadFromSection(Document.Section(0));
  return true;
}

void TXCastleSchemesCollection::LoadFromSection(const TQVRParserStruct* ASection)
{
  const TQVRParserStruct* Lists = ASection ? ASection->FindKey("CastleSchemeLists") : nullptr;
  if (!Lists)
    return;
  Clear();
  for (int I = 0; I < Lists->Count(); ++I)
    if (!Lists->Items(I)->HasValue())
      Add()->LoadFromParserStruct(Lists->Items(I));
}

TXCastleSchemesItem* TXCastleSchemesCollection::FindByName(const String& AName) const
{
  for (const auto& Item : *this)
    if (Item->Name == AName)
      return Item.get();
  return nullptr;
}
