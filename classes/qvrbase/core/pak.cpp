/*
 * Serves the files inside PAK archives as read-only streams. TQVRPak::Open checks the header and
 * loads the directory, IndexOfFile normalizes and folds a name and finds it in a sorted lookup
 * made on the first search, and OpenEntryStream hands out a stream bound to that entry. Unbuffered
 * streams take turns on the archive's one file stream, and FLastReader tells whose position it
 * holds. TQVRPakCollection owns the archives and searches them from the last opened to the first.
 * WritePakArchive writes the layout that ReadDirectory reads.
 */
#include "qvrbase/core/pak.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// "/" becomes "\", then each pair "\\" one "\" (one left-to-right pass, so three become two).
String PakSlashes(const String& AName)
{
  String Forward = AName;
  std::replace(Forward.begin(), Forward.end(), '/', '\\');
  String S;
  S.reserve(Forward.size());
  for (size_t I = 0; I < Forward.size(); ++I) {
    S.push_back(Forward[I]);
    if (Forward[I] == '\\' && I + 1 < Forward.size() && Forward[I + 1] == '\\')
      ++I;
  }
  return S;
}

// Lookup keys and searched names both pass through here; folding one side differently would make
// the binary search miss.
String PakFold(const String& AName)
{
  return AnsiLowerCase(AName);
}

// Little-endian: the loop starts at the last byte, so P[0] ends in the lowest eight bits whatever
// the machine's byte order.
Int64 PakGetInt64(const Byte* P)
{
  uint64_t V = 0;
  for (int I = 7; I >= 0; --I)
    V = (V << 8) | P[I];
  return static_cast<Int64>(V);
}

Integer PakGetInt32(const Byte* P)
{
  return static_cast<Integer>(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
}

} // namespace

// --- TQVRPak ---------------------------------------------------------------------------------

TQVRPak::TQVRPak(TQVRPakCollection* ACollection, const String& APath)
  : FCollection(ACollection), FPath(PakSlashes(APath))
{
  // The folder keeps its closing separator, so NormalizeEntryName can cut it off as a plain
  // prefix: "data\maps.pak" gives "data\", "c:a.pak" gives "c:", and a bare "a.pak" gives an empty
  // folder.
  const size_t Last = FPath.find_last_of("\\:");
  FFolder = Last == String::npos ? String() : FPath.substr(0, Last + 1);
}

TQVRPak::~TQVRPak()
{
  Close();
  // FCollection is null after RemovePak. Otherwise the archive takes itself off the list, which is
  // what lets TQVRPakCollection::Clear reach its end.
  if (FCollection) {
    auto& Paks = FCollection->FPaks;
    const auto It = std::find(Paks.begin(), Paks.end(), this);
    if (It != Paks.end())
      Paks.erase(It);
  }
}

// Entry streams may outlive this call: with FPak cleared, an unbuffered one reads 0 bytes from
// here on, while a buffered one goes on from its copy.
void TQVRPak::Close()
{
  for (TQVRPakFileStream* Stream : FStreams)
    Stream->FPak = nullptr;
  FStreams.clear();
  FFile.reset();
  FEntries.clear();
  FLookup.clear();
  FLookupBuilt = false;
  FHeader = TQVRPakHeader();
  FLastReader = nullptr;
}

void TQVRPak::Open()
{
  Close();
  try {
    FFile = std::make_unique<TFileStream>(ResolvePath(FPath), fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    return;
  }
  try {
    ReadDirectory();
  } catch (...) {
    Close();
    throw;
  }
}

void TQVRPak::ReadDirectory()
{
  const Int64 FileSize = FFile->Size();
  Byte Head[cHeaderSize] = {};
  const Integer Got = FFile->Read(Head, cHeaderSize);
  if (Got < 4 || (std::memcmp(Head, "PACK", 4) != 0 && std::memcmp(Head, "PACZ", 4) != 0))
    throw Exception(FPath + " - This is not Pak file");
  if (Got < cHeaderSize)
    throw Exception(FPath + " - Broken Pak file: the header is cut short");
  std::memcpy(FHeader.Signature, Head, 4);
  FHeader.DirOffset = PakGetInt64(Head + 8);
  FHeader.Count = PakGetInt32(Head + 16);
  if (FHeader.Count < 0)
    throw Exception(Format("%s - Broken Pak file: %d entries", FPath, FHeader.Count));
  // Dividing the room left by the record size avoids a product and bounds the resize below: in a
  // file of 100 bytes with the directory at 52, 48 / 24 allows at most 2 entries.
  if (FHeader.DirOffset < 0 || FHeader.DirOffset > FileSize ||
      Int64(FHeader.Count) > (FileSize - FHeader.DirOffset) / cEntrySize)
    throw Exception(FPath + " - Broken Pak file: the directory lies outside the file");

  // The directory is read in one block: its records alone already fit in the file.
  FFile->SetPosition(FHeader.DirOffset);
  const Int64 DirBytes = FileSize - FHeader.DirOffset;
  std::vector<Byte> Dir;
  Int64 Used = 0;
  // Makes sure Dir holds ABytes more from Used on, reading pieces of at least 1 MiB or whatever is
  // left of the file. Growing Dir can move it, so a pointer into it, such as R, must not be used
  // after the next call.
  auto Need = [&](Int64 ABytes) {
    if (Used + ABytes > DirBytes)
      throw Exception(FPath + " - Broken Pak file: the directory is cut short");
    while (Int64(Dir.size()) < Used + ABytes) {
      const Int64 Chunk = std::min<Int64>(DirBytes - Int64(Dir.size()), std::max<Int64>(ABytes, 1 << 20));
      const size_t Old = Dir.size();
      Dir.resize(Old + size_t(Chunk));
      FFile->ReadBuffer(Dir.data() + Old, Chunk);
    }
  };
  FEntries.resize(size_t(FHeader.Count));
  for (TQVRPakFileTable& E : FEntries) {
    Need(cEntrySize);
    const Byte* R = Dir.data() + Used;
    E.Offset = PakGetInt64(R);
    E.Size = PakGetInt64(R + 8);
    const Integer NameLength = PakGetInt32(R + 16);
    Used += cEntrySize;
    // E.Size is compared with the room behind E.Offset, because the sum of the two could overflow;
    // the test of E.Offset before it keeps that room from being negative.
    if (E.Offset < 0 || E.Size < 0 || E.Offset > FileSize || E.Size > FileSize - E.Offset)
      throw Exception(FPath + " - Broken Pak file: an entry lies outside the file");
    if (NameLength > 0) {
      Need(NameLength);
      E.Name.assign(reinterpret_cast<const char*>(Dir.data() + Used), size_t(NameLength));
      Used += NameLength;
    }
  }
}

// Brings a name to the form in which it is looked up: for an archive in "data\", "data/maps/a.txt"
// becomes "maps\a.txt" and then ".\maps\a.txt". Absolute names and names that begin with ".\" get
// no prefix.
String TQVRPak::NormalizeEntryName(const String& AName) const
{
  String S = PakSlashes(AName);
  if (!FFolder.empty() && S.compare(0, FFolder.size(), FFolder) == 0)
    S.erase(0, FFolder.size());
  const bool Absolute = (!S.empty() && S[0] == '\\') || S.find(":\\") != String::npos;
  if (!(S.size() >= 2 && S[0] == '.' && S[1] == '\\') && !Absolute)
    S = ".\\" + S;
  return S;
}

void TQVRPak::BuildLookup() const
{
  FLookup.clear();
  FLookup.reserve(FEntries.size());
  for (size_t I = FEntries.size(); I-- > 0;)
    FLookup.emplace_back(PakFold(FEntries[I].Name), static_cast<Integer>(I));
  // Pairs order by name, then by index, so among equal names the lowest index comes first, and
  // lower_bound in IndexOfFile returns that one.
  std::sort(FLookup.begin(), FLookup.end());
  FLookupBuilt = true;
}

Integer TQVRPak::IndexOfFile(const String& AName) const
{
  if (FEntries.empty())
    return -1;
  if (!FLookupBuilt)
    BuildLookup();
  const String Key = PakFold(NormalizeEntryName(AName));
  const auto It = std::lower_bound(FLookup.begin(), FLookup.end(), Key,
                                   [](const std::pair<String, Integer>& A, const String& B) { return A.first < B; });
  return It != FLookup.end() && It->first == Key ? It->second : -1;
}

std::unique_ptr<TQVRPakFileStream> TQVRPak::OpenEntryStream(Integer AIndex, bool ABuffered)
{
  if (AIndex < 0 || AIndex >= Count() || !FFile)
    return nullptr;
  return std::make_unique<TQVRPakFileStream>(this, ABuffered, FEntries[size_t(AIndex)]);
}

// --- TQVRPakFileStream -----------------------------------------------------------------------

TQVRPakFileStream::TQVRPakFileStream(TQVRPak* APak, bool ABuffered, const TQVRPakFileTable& AEntry)
  : FPak(APak), FEntry(AEntry)
{
  // The copy moves the shared file position, so FLastReader is dropped first to make the next
  // unbuffered read seek again.
  if (ABuffered && FPak && FPak->FFile) {
    FCopy = std::make_unique<TQVRMemoryStream>();
    FCopy->SetSize(FEntry.Size);
    FPak->FLastReader = nullptr;
    FPak->FFile->SetPosition(FEntry.Offset);
    FPak->FFile->ReadBuffer(FCopy->Memory(), FEntry.Size);
    FEntry.Offset = 0;
  }
  // Registered last: an exception during the copy above leaves no pointer to a half-made stream in
  // FStreams.
  if (FPak)
    FPak->FStreams.push_back(this);
}

TQVRPakFileStream::~TQVRPakFileStream()
{
  if (FPak) {
    // A later stream could be allocated at this address, pass for the last reader and skip its
    // first seek.
    if (FPak->FLastReader == this)
      FPak->FLastReader = nullptr;
    auto& Streams = FPak->FStreams;
    const auto It = std::find(Streams.begin(), Streams.end(), this);
    if (It != Streams.end())
      Streams.erase(It);
  }
}

Integer TQVRPakFileStream::Read(void* ABuffer, Integer ACount)
{
  if (ACount <= 0)
    return 0;
  const Int64 Left = FEntry.Size - FPosition;
  const Integer Count = static_cast<Integer>(std::min<Int64>(ACount, std::max<Int64>(Left, 0)));
  if (Count == 0)
    return 0;
  Integer Got = 0;
  if (FCopy) {
    FCopy->SetPosition(FPosition);
    Got = FCopy->Read(ABuffer, Count);
  } else {
    if (!FPak || !FPak->FFile)
      return 0;
    // Successive reads by one stream continue where the file stands; only a change of reader or a
    // Seek needs the file placed again.
    if (FPak->FLastReader != this) {
      FPak->FFile->SetPosition(FEntry.Offset + FPosition);
      FPak->FLastReader = this;
    }
    Got = FPak->FFile->Read(ABuffer, Count);
  }
  FPosition += Got;
  return Got;
}

Integer TQVRPakFileStream::Write(const void*, Integer)
{
  return 0;
}

Int64 TQVRPakFileStream::Seek(Int64 AOffset, TSeekOrigin AOrigin)
{
  // Why: a sum past the 64-bit range saturates, so that a huge forward seek never wraps to 0.
  const Int64 Base = AOrigin == soCurrent ? FPosition : AOrigin == soEnd ? FEntry.Size : 0;
  Int64 P = 0;
  if (__builtin_add_overflow(Base, AOffset, &P))
    P = AOffset > 0 ? INT64_MAX : 0;
  FPosition = std::clamp<Int64>(P, 0, FEntry.Size);
  if (FPak && FPak->FLastReader == this)
    FPak->FLastReader = nullptr;
  return FPosition;
}

void TQVRPakFileStream::SetSize(Int64)
{
}

// --- TQVRPakCollection -----------------------------------------------------------------------

TQVRPakCollection::~TQVRPakCollection()
{
  Clear();
}

TQVRPak* TQVRPakCollection::OpenPak(const String& APath)
{
  if (TQVRPak* Found = FindPak(APath))
    return Found;
  TQVRPak* Pak = new TQVRPak(this, APath);
  FPaks.push_back(Pak);
  Pak->Open();
  return Pak;
}

TQVRPak* TQVRPakCollection::FindPak(const String& APath) const
{
  const String Path = PakSlashes(APath);
  for (size_t I = FPaks.size(); I-- > 0;)
    if (AnsiSameText(FPaks[I]->Path(), Path))
      return FPaks[I];
  return nullptr;
}

std::unique_ptr<TQVRPakFileStream> TQVRPakCollection::OpenFile(const String& AFileName, bool ABuffered)
{
  if (FPaks.empty() || PlainFileExists(AFileName))
    return nullptr;
  for (size_t I = FPaks.size(); I-- > 0;) {
    const Integer Index = FPaks[I]->IndexOfFile(AFileName);
    if (Index >= 0)
      return FPaks[I]->OpenEntryStream(Index, ABuffered);
  }
  return nullptr;
}

// Looks at the archives alone: unlike in OpenFile, a file on disk of that name does not hide the
// entry.
TQVRPak* TQVRPakCollection::FindFilePak(const String& AFileName) const
{
  for (size_t I = FPaks.size(); I-- > 0;)
    if (FPaks[I]->IndexOfFile(AFileName) >= 0)
      return FPaks[I];
  return nullptr;
}

void TQVRPakCollection::RemovePak(TQVRPak* APak)
{
  const auto It = std::find(FPaks.begin(), FPaks.end(), APak);
  if (It == FPaks.end())
    return;
  FPaks.erase(It);
  APak->FCollection = nullptr;
}

void TQVRPakCollection::Clear()
{
  // Each delete shortens the list through the destructor of TQVRPak, so nothing is erased here.
  while (!FPaks.empty())
    delete FPaks.back();
}

void WritePakArchive(TStream* AStream, const std::vector<TQVRPakSource>& AEntries, const String& ASignature)
{
  if (ASignature.size() != 4)
    throw Exception("A Pak signature has 4 characters: \"" + ASignature + "\"");
  // The offsets are worked out before anything is written, since the header already names the
  // directory's place: entries of 5 and 3 bytes go to 24 and 29, the directory to 32.
  Int64 Offset = TQVRPak::cHeaderSize;
  std::vector<Int64> Offsets;
  for (const TQVRPakSource& E : AEntries) {
    Offsets.push_back(Offset);
    Offset += Int64(E.Data.size());
  }
  AStream->WriteRawString(ASignature);
  AStream->WriteInteger(0);
  AStream->WriteInt64(Offset);
  AStream->WriteInteger(static_cast<Integer>(AEntries.size()));
  AStream->WriteInteger(0);
  for (const TQVRPakSource& E : AEntries)
    AStream->WriteRawString(E.Data);
  // A record is 24 bytes, two 8-byte numbers, the name length and a zero, with the name right
  // behind it.
  for (size_t I = 0; I < AEntries.size(); ++I) {
    AStream->WriteInt64(Offsets[I]);
    AStream->WriteInt64(Int64(AEntries[I].Data.size()));
    AStream->WriteInteger(static_cast<Integer>(AEntries[I].Name.size()));
    AStream->WriteInteger(0);
    AStream->WriteRawString(AEntries[I].Name);
  }
}
