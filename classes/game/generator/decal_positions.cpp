/*
 * Turns a list of points into property-tree text and back. Reading goes from a file name through a
 * stream to the parser, and the caller's list is replaced only after the last position has been
 * read. Writing builds the whole text in memory before the file is touched. A list that is absent
 * is reported by false, while one that is malformed or too long raises an exception. Nothing is
 * kept between calls.
 */
#include "game/generator/decal_positions.h"

#include "platform/files.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"

bool ReadDecalPositions(TStream* AStream, const String& AName, std::vector<TVector3f>& APositions)
{
  TQVRParserEx Document;
  // A null stream takes the same way out as a parse failure: it raises rather than returning
  // false.
  if (!AStream || !Document.LoadFromStream(AStream))
    throw Exception(Format("%s: not a property-tree document (line %d)", AName, Document.ErrorLine() + 1));
  const TQVRParserStruct* Section = Document.Section(0);
  const TQVRParserStruct* List = Section ? Section->FindKey("Positions") : nullptr;
  if (!List)
    return false;
  // Checked before the reserve below, so an oversized document costs no further memory; a list of
  // exactly 65536 passes.
  if (List->Count() > cDecalPositionsMax)
    throw Exception(Format("%s: %d positions, more than the %d a list may hold", AName, List->Count(), cDecalPositionsMax));
  std::vector<TVector3f> Read;
  Read.reserve(size_t(List->Count()));
  for (int I = 0; I < List->Count(); ++I)
    Read.push_back(List->Items(I)->GetAffineVectorValue("Pos", TVector3f{0, 0, 0}));
  APositions = std::move(Read);
  return true;
}

bool LoadDecalPositions(const String& AFileName, std::vector<TVector3f>& APositions)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw Exception(AFileName + ": the file cannot be opened");
  return ReadDecalPositions(Stream.get(), AFileName, APositions);
}

String DecalPositionsText(std::span<const TVector3f> APositions)
{
  TQVRParserEx Document;
  TQVRParserStruct* List = Document.AddSection()->ForceKey("Positions");
  // Why a value when empty: the writer leaves out a node that holds nothing, and a file without
  // "Positions" would leave a list that is read as it was.
  if (APositions.empty())
    List->SetValue("");
  for (const TVector3f& P : APositions)
    List->ForceKey("*")->SetAffineVectorValue("Pos", P);
  return Document.SaveToText();
}

void SaveDecalPositions(const String& AFileName, std::span<const TVector3f> APositions)
{
  if (AFileName.empty())
    throw Exception("the positions have no file: the global map settings name none (DecalPositionsFileName)");
  const String Folder = ExtractFileDir(AFileName);
  // A bare file name has no folder part, and then there is nothing to make.
  if (!Folder.empty() && !ForceDirectories(Folder))
    throw Exception(AFileName + ": the folder cannot be made");
  if (!ReplaceFileContents(AFileName, DecalPositionsText(APositions)))
    throw Exception(AFileName + ": the file cannot be written");
}
