#include "qvrbase/core/stream_helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/format.h"

namespace {

char StreamHelpersLower(char C)
{
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + ('a' - 'A')) : C;
}

bool StreamHelpersSameText(const char* A, std::string_view B)
{
  for (size_t I = 0; I < B.size(); ++I)
    if (StreamHelpersLower(A[I]) != StreamHelpersLower(B[I]))
      return false;
  return true;
}

bool StreamHelpersReadInt(TStream* AStream, Integer& AValue)
{
  Byte B[4];
  if (AStream->Read(B, 4) != 4)
    return false;
  AValue = static_cast<Integer>(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
  return true;
}

} // namespace

void WriteStreamString(TStream* AStream, std::string_view AText)
{
  if (!AStream)
    return;
  AStream->WriteInteger(static_cast<Integer>(AText.size()));
  AStream->WriteBuffer(AText.data(), static_cast<Int64>(AText.size()));
}

String ReadStreamString(TStream* AStream)
{
  Integer Length = 0;
  if (!AStream || !StreamHelpersReadInt(AStream, Length) || Length <= 0)
    return String();
  return AStream->ReadRawString(std::min<Int64>(Length, AStream->BytesLeft()));
}

void WriteStreamWideString(TStream* AStream, const WideString& AText)
{
  if (!AStream)
    return;
  AStream->WriteInteger(static_cast<Integer>(AText.size()));
  for (const WideChar C : AText)
    AStream->WriteWord(static_cast<Word>(C));
}

WideString ReadStreamWideString(TStream* AStream)
{
  Integer Count = 0;
  if (!AStream || !StreamHelpersReadInt(AStream, Count) || Count <= 0)
    return WideString();
  std::vector<Byte> Bytes(size_t(std::min<Int64>(Int64(Count) * 2, AStream->BytesLeft())));
  AStream->ReadBuffer(Bytes.data(), Int64(Bytes.size()));
  WideString W(Bytes.size() / 2, u'\0');
  for (size_t I = 0; I < W.size(); ++I)
    W[I] = static_cast<WideChar>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
  return W;
}

void WriteStreamInt(TStream* AStream, Integer AValue)
{
  if (AStream)
    AStream->WriteInteger(AValue);
}

Integer ReadStreamInt(TStream* AStream)
{
  Integer V = 0;
  if (!AStream || !StreamHelpersReadInt(AStream, V))
    return 0;
  return V;
}

bool ReadStreamTag(TStream* AStream, std::string_view ATag, bool AConsume)
{
  if (!AStream)
    return false;
  const Int64 Start = AStream->Position();
  Integer Length = 0;
  bool Match = false;
  if (StreamHelpersReadInt(AStream, Length) && Length == static_cast<Integer>(ATag.size())) {
    String Text(ATag.size(), '\0');
    Match = AStream->Read(Text.data(), Length) == Length && StreamHelpersSameText(Text.data(), ATag);
  }
  if (!(Match && AConsume))
    AStream->SetPosition(Start);
  return Match;
}

// Every offset is tried as in a 4-byte read per byte, on a 1 MB block read into memory at a time.
bool SeekStreamTag(TStream* AStream, std::string_view ATag)
{
  if (!AStream)
    return false;
  const Int64 Size = AStream->Size();
  const Int64 Need = 4 + Int64(ATag.size());
  const uint32_t Length = static_cast<uint32_t>(ATag.size());
  const Byte LengthBytes[4] = {Byte(Length), Byte(Length >> 8), Byte(Length >> 16), Byte(Length >> 24)};
  const Int64 Block = std::max<Int64>(1 << 20, Need);
  std::vector<char> Buffer;
  Int64 Offset = AStream->Position();
  while (Offset + Need <= Size) {
    const Int64 Chunk = std::min<Int64>(Block + Need - 1, Size - Offset);
    Buffer.resize(size_t(Chunk));
    AStream->SetPosition(Offset);
    AStream->ReadBuffer(Buffer.data(), Chunk);
    for (Int64 I = 0; I + Need <= Chunk; ++I)
      if (std::memcmp(Buffer.data() + I, LengthBytes, 4) == 0 && StreamHelpersSameText(Buffer.data() + I + 4, ATag)) {
        AStream->SetPosition(Offset + I + Need);
        return true;
      }
    Offset += Chunk - Need + 1;
  }
  AStream->SetPosition(Size);
  return false;
}

void WriteStreamLine(TStream* AStream, std::string_view AText)
{
  if (!AStream)
    return;
  AStream->WriteBuffer(AText.data(), static_cast<Int64>(AText.size()));
  AStream->WriteBuffer("\r\n", 2);
}

String ReadStreamLine(TStream* AStream)
{
  String Line;
  if (!AStream)
    return Line;
  char C = 0;
  for (;;) {
    if (AStream->Read(&C, 1) != 1)
      return Line;
    if (C == '\r' || C == '\n')
      break;
    Line.push_back(C);
  }
  char Next = 0;
  if (AStream->Read(&Next, 1) == 1 && !((C == '\r' && Next == '\n') || (C == '\n' && Next == '\r')))
    AStream->Seek(-1, soCurrent);
  return Line;
}
