// package.cpp - the network package, its pool and its shared form.
#include "game/lan/package.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/program.h"
#include "platform/sockets.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/streams.h"
#include "rtl/threads.h"

namespace {

// Held sizes count the header and are kept in an Integer, so the payload may reach 2147483633
// bytes at most: that plus the 14 header bytes is the largest Integer.
constexpr Int64 cPackageMaxPayload = std::numeric_limits<Integer>::max() - cPackageHeaderSize;

// Stores the low byte first with shifts on an unsigned copy, so negative values keep their bit
// pattern, and neither the host's byte order nor the alignment of ATo matters. The value 258
// becomes 02 01 00 00.
void PutLE32(Byte* ATo, Integer AValue)
{
  const uint32_t V = uint32_t(AValue);
  ATo[0] = Byte(V);
  ATo[1] = Byte(V >> 8);
  ATo[2] = Byte(V >> 16);
  ATo[3] = Byte(V >> 24);
}

Integer GetLE32(const Byte* AFrom)
{
  // Each byte is widened to unsigned before the shift; a top byte of 128 or more shifted as a
  // signed int would run into the sign bit.
  return Integer(uint32_t(AFrom[0]) | uint32_t(AFrom[1]) << 8 | uint32_t(AFrom[2]) << 16 | uint32_t(AFrom[3]) << 24);
}

} // namespace

// --- limits -----------------------------------------------------------------------------------

Int64 TXPackageLimits::MaxPayload(Word AKind) const
{
  // The kind alone picks the limit. A payload of 100000 bytes passes for kind 50 (1048576) but not
  // for a kind that falls to the default (65536).
  switch (AKind) {
    case 201:
      return JoinAccept;
    case 50:
    case 411:
    case 430:
    case 434:
    case 1200:
      return Large;
    default:
      return Control;
  }
}

const TXPackageLimits& DefaultPackageLimits()
{
  static const TXPackageLimits Limits;
  return Limits;
}

// --- construction -----------------------------------------------------------------------------

TXPackage::TXPackage()
  : FBuffer(new Byte[cPackageHeaderSize]()), FBufferSize(cPackageHeaderSize), FHeld(cPackageHeaderSize)
{
}

TXPackage::~TXPackage() = default;

// Leaves the package complete: length 0 in the header and exactly 14 bytes held, which is what the
// writers demand before they append. Old payload bytes stay in the buffer but are no longer
// counted, and the time stamp is untouched.
void TXPackage::Reset(Word AKind)
{
  std::memset(FBuffer.get(), 0, cPackageHeaderSize);
  // The kind lies low byte first at offsets 4 and 5: 411 is stored as 9B 01.
  FBuffer[4] = Byte(AKind);
  FBuffer[5] = Byte(AKind >> 8);
  FHeld = cPackageHeaderSize;
  FReadPos = 0;
  FBitByte = 0;
  FBitMask = 0;
  FRefused = false;
}

// Unlike Reset this leaves the package incomplete, so writers and readers refuse it until Receive
// has brought in a whole package. It also lifts an earlier refusal.
void TXPackage::Clear()
{
  std::memset(FBuffer.get(), 0, cPackageHeaderSize);
  FHeld = 0;
  FReadPos = -1;
  FRefused = false;
}

void TXPackage::Assign(const TXPackage* ASource)
{
  // Without this test a self-copy would hand memcpy the same buffer as source and target, or free
  // the buffer before copying from it.
  if (ASource == this)
    return;
  if (!ASource) {
    Reset(0);
    return;
  }
  const Int64 N = ASource->FHeld;
  // The old contents need not survive here, since the copy below replaces them, so the buffer is
  // simply swapped for a larger one. A buffer that is already large enough is kept.
  if (FBufferSize <= N) {
    const Int64 Size = 2 * N + cPackageHeaderSize;
    FBuffer.reset(new Byte[size_t(Size)]);
    FBufferSize = Size;
  }
  // A source that holds less than a header still has 14 allocated bytes, so the header area is
  // copied in full even then.
  std::memcpy(FBuffer.get(), ASource->FBuffer.get(), size_t(std::max<Int64>(N, cPackageHeaderSize)));
  FHeld = ASource->FHeld;
  FReadPos = ASource->FReadPos;
  FRefused = ASource->FRefused;
}

bool TXPackage::AppendPackage(const TXPackage* ASource)
{
  // An incomplete source is turned down because its header may announce more payload than it
  // holds, and GetDataSize is the count copied.
  if (!ASource || !ASource->IsComplete())
    return false;
  return Append(ASource->GetData(), ASource->GetDataSize());
}

// --- header -----------------------------------------------------------------------------------

Integer TXPackage::HeaderInt(Integer AOffset) const
{
  return GetLE32(FBuffer.get() + AOffset);
}

void TXPackage::PutHeaderInt(Integer AOffset, Integer AValue)
{
  PutLE32(FBuffer.get() + AOffset, AValue);
}

// Header layout by offset: payload length at 0 (four bytes), kind at 4 (two), sender at 6 (four),
// target at 10 (four). The fields at 6 and 10 need no alignment because they are read and written
// byte by byte.
Integer TXPackage::GetDataSize() const { return HeaderInt(0); }
Word TXPackage::GetKind() const { return Word(FBuffer[4] | FBuffer[5] << 8); }
Integer TXPackage::GetSenderID() const { return HeaderInt(6); }
// Changes the package's own header, which SaveToStream writes out. SendToSocket and SendUDP put
// their own arguments in place of both IDs.
void TXPackage::SetSenderID(Integer AID) { PutHeaderInt(6, AID); }
Integer TXPackage::GetTargetID() const { return HeaderInt(10); }
void TXPackage::SetTargetID(Integer AID) { PutHeaderInt(10, AID); }

bool TXPackage::IsComplete() const
{
  // The held size must match the announced length exactly: 20 held bytes are complete only with a
  // length of 6. The sum is taken in 64 bits because a length read from outside may lie close to
  // the largest Integer.
  return FHeld > cPackageHeaderSize - 1 && Int64(FHeld) == Int64(GetDataSize()) + cPackageHeaderSize;
}

// Doubling the request keeps a row of small writes from reallocating each time. Append passes the
// held size including the header, so the first four-byte write to a new package asks for 18 and
// gets a buffer of 2 * 18 + 14 = 50 bytes. Pointers from GetData or GetBytes are invalid once the
// buffer has been replaced.
void TXPackage::Grow(Int64 ACount)
{
  if (FBufferSize - cPackageHeaderSize >= ACount)
    return;
  const Int64 Size = 2 * ACount + cPackageHeaderSize;
  std::unique_ptr<Byte[]> Buffer(new Byte[size_t(Size)]);
  // At least the header is carried over, even when fewer bytes are held; payload beyond the held
  // size is not copied and the new space is uninitialised.
  std::memcpy(Buffer.get(), FBuffer.get(), size_t(std::max(FHeld, cPackageHeaderSize)));
  FBuffer = std::move(Buffer);
  FBufferSize = Size;
}

// --- writing ----------------------------------------------------------------------------------

bool TXPackage::Append(const void* ABytes, Int64 ACount)
{
  // The checks come before any change, so a refused write leaves held size and header as they
  // were. Adding in 64 bits keeps the limit test itself from overflowing.
  if (!IsComplete() || ACount < 0 || Int64(FHeld) + ACount - cPackageHeaderSize > cPackageMaxPayload)
    return false;
  if (ACount == 0)
    return true;
  Grow(Int64(FHeld) + ACount);
  std::memcpy(FBuffer.get() + FHeld, ABytes, size_t(ACount));
  FHeld += Integer(ACount);
  // The length in the header must follow the held size at once, otherwise IsComplete turns false
  // and the next write or read is refused.
  PutHeaderInt(0, FHeld - cPackageHeaderSize);
  return true;
}

bool TXPackage::WriteBuffer(const void* ABytes, Integer ACount) { return Append(ABytes, ACount); }
bool TXPackage::WriteBoolean(bool AValue) { return WriteByte(AValue ? 1 : 0); }
bool TXPackage::WriteByte(Byte AValue) { return Append(&AValue, 1); }

bool TXPackage::WriteSmallInt(SmallInt AValue)
{
  // The shift works on an unsigned copy, so a negative value yields its plain upper byte: -2 is
  // written as FE FF.
  const Byte B[2] = {Byte(AValue), Byte(uint16_t(AValue) >> 8)};
  return Append(B, 2);
}

bool TXPackage::WriteWord(Word AValue) { return WriteSmallInt(SmallInt(AValue)); }

// The top byte is dropped without a check. Since TryReadInt24 does not extend the sign, -1 goes
// out as FF FF FF and comes back as 16777215.
bool TXPackage::WriteInt24(Integer AValue)
{
  Byte B[4];
  PutLE32(B, AValue);
  return Append(B, 3);
}

bool TXPackage::WriteInteger(Integer AValue)
{
  Byte B[4];
  PutLE32(B, AValue);
  return Append(B, 4);
}

bool TXPackage::WriteFloat(Single AValue)
{
  Integer Bits;
  // The bit pattern is copied, not converted, so the reader gets back exactly the same single.
  std::memcpy(&Bits, &AValue, 4);
  return WriteInteger(Bits);
}

bool TXPackage::WriteVector(const TVector3f& AValue)
{
  Byte B[12];
  const Single Fields[3] = {AValue.X, AValue.Y, AValue.Z};
  for (int I = 0; I < 3; ++I) {
    Integer Bits;
    std::memcpy(&Bits, &Fields[I], 4);
    PutLE32(B + 4 * I, Bits);
  }
  // The three fields go out in one Append, so a vector is written whole or not at all.
  return Append(B, 12);
}

// Maps the range AMin to AMax onto 0 to 65535. With a range of 0 to 10, 2.5 gives 0.25 * 65535 =
// 16383.75, is sent as 16384 and reads back as about 2.50004. The range is not sent, so the reader
// must pass the same one.
bool TXPackage::WritePackedFloat(Single AValue, Single AMin, Single AMax)
{
  Single T = (AValue - AMin) / (AMax - AMin);
  if (T > 1)
    T = 1;
  // The negated test also catches NaN, as from 0 / 0 when the value and both bounds are equal; a
  // plain T < 0 would let it through to the conversion to Word.
  if (!(T >= 0))
    T = 0;
  return WriteWord(Word(std::nearbyint(double(T) * 65535.0)));
}

bool TXPackage::WriteString(const String& AValue)
{
  const size_t N = std::min<size_t>(AValue.size(), 65535);
  // Tested before the held size is saved, because the rollback below rewrites the length in the
  // header; on a half-received package that would destroy the length it is waiting for.
  if (!IsComplete())
    return false;
  const Integer Held = FHeld;
  if (WriteWord(Word(N)) && Append(AValue.data(), Int64(N)))
    return true;
  // Reached when the length fitted but the text did not. Taking the length back keeps a reader
  // from finding a length with no text behind it.
  FHeld = Held;
  PutHeaderInt(0, FHeld - cPackageHeaderSize);
  return false;
}

bool TXPackage::WriteShortString(const String& AValue)
{
  const size_t N = std::min<size_t>(AValue.size(), 255);
  if (!IsComplete())
    return false;
  const Integer Held = FHeld;
  if (WriteByte(Byte(N)) && Append(AValue.data(), Int64(N)))
    return true;
  FHeld = Held;
  PutHeaderInt(0, FHeld - cPackageHeaderSize);
  return false;
}

bool TXPackage::WriteBufferAt(const void* ABytes, Integer ACount, Integer AIndex)
{
  // AIndex may equal the held size, which appends; anything beyond would leave a gap of undefined
  // bytes. The first payload byte is at index 14, not 0.
  if (!IsComplete() || ACount < 0 || AIndex < 0 || AIndex > FHeld ||
      Int64(AIndex) + ACount - cPackageHeaderSize > cPackageMaxPayload)
    return false;
  const Int64 End = Int64(AIndex) + ACount;
  Grow(End);
  std::memcpy(FBuffer.get() + AIndex, ABytes, size_t(ACount));
  // Overwriting inside the held bytes leaves the length alone. With 20 bytes held, 4 bytes at
  // index 18 end at 22, so the held size becomes 22 and the length 8.
  if (End > FHeld) {
    FHeld = Integer(End);
    PutHeaderInt(0, FHeld - cPackageHeaderSize);
  }
  return true;
}

// Reading and writing bits share FBitByte and FBitMask, so a run of one kind must be finished
// before the other begins.
void TXPackage::BeginWriteBits()
{
  FBitByte = 0;
  FBitMask = 0;
}

// Collects bits from the lowest upwards and appends a byte once eight are in. The bits 1, 0, 1
// followed by FlushBits give the byte 5. Until then the bits are not part of the payload.
bool TXPackage::WriteBit(bool AValue)
{
  if (!IsComplete())
    return false;
  // A mask of 0 means that no byte is open; the first bit of a run starts at the lowest place.
  if (FBitMask == 0)
    FBitMask = 1;
  if (AValue)
    FBitByte |= FBitMask;
  else
    FBitByte &= Byte(~FBitMask);
  if (FBitMask == 0x80) {
    const bool Done = WriteByte(FBitByte);
    FBitByte = 0;
    FBitMask = 0;
    return Done;
  }
  FBitMask = Byte(FBitMask << 1);
  return true;
}

// Must follow the last bit and come before any other writer, or the open byte would land behind
// that writer's data. After exactly eight bits nothing is open and no extra byte is written.
bool TXPackage::FlushBits()
{
  bool Done = true;
  if (FBitMask != 0)
    Done = WriteByte(FBitByte);
  FBitByte = 0;
  FBitMask = 0;
  return Done;
}

// --- reading ----------------------------------------------------------------------------------

Integer TXPackage::BytesLeft() const
{
  if (!IsComplete() || FReadPos < 0)
    return 0;
  return std::max(0, GetDataSize() - FReadPos);
}

// The readers get their bytes through here. The position moves only after all checks have passed,
// so a failed read can be tried again; a position of -1, as Clear leaves it, fails too.
bool TXPackage::Take(void* ABytes, Integer ACount)
{
  if (ACount < 0 || FReadPos < 0 || !IsComplete() || BytesLeft() < ACount)
    return false;
  if (ACount > 0)
    std::memcpy(ABytes, GetData() + FReadPos, size_t(ACount));
  FReadPos += ACount;
  return true;
}

bool TXPackage::ReadBuffer(void* ABytes, Integer ACount) { return Take(ABytes, ACount); }

// Serves the fixed-size types; the value is copied out of a byte array because the payload
// position need not be aligned for T.
template <class T> T TXPackage::ReadRaising(const char* AName)
{
  Byte B[sizeof(T)];
  if (!Take(B, Integer(sizeof(T))))
    throw EXPackageRead(AName);
  T V;
  std::memcpy(&V, B, sizeof(T));
  return V;
}

bool TXPackage::ReadBoolean() { return ReadRaising<Byte>("ReadBoolean") != 0; }
Byte TXPackage::ReadByte() { return ReadRaising<Byte>("ReadByte"); }
Single TXPackage::ReadFloat() { return ReadRaising<Single>("ReadFloat"); }
Integer TXPackage::ReadInteger() { return ReadRaising<Integer>("ReadInteger"); }
SmallInt TXPackage::ReadSmallInt() { return ReadRaising<SmallInt>("ReadSmallInt"); }
Word TXPackage::ReadWord() { return ReadRaising<Word>("ReadWord"); }

namespace {

// A raising reader: its non-raising twin, or EXPackageRead with the reader's name.
template <class T, class TTry> T PackageReadOrRaise(const char* AName, TTry&& ATry)
{
  T Value{};
  if (!ATry(Value))
    throw EXPackageRead(AName);
  return Value;
}

} // namespace

bool TXPackage::ReadBit()
{
  return PackageReadOrRaise<bool>("ReadBit", [this](bool& V) { return TryReadBit(V); });
}

Single TXPackage::ReadPackedFloat(Single AMin, Single AMax)
{
  return PackageReadOrRaise<Single>("ReadPackedFloat", [&](Single& V) { return TryReadPackedFloat(V, AMin, AMax); });
}

TVector3f TXPackage::ReadVector()
{
  return PackageReadOrRaise<TVector3f>("ReadVector", [this](TVector3f& V) { return TryReadVector(V); });
}

Integer TXPackage::ReadInt24()
{
  return PackageReadOrRaise<Integer>("ReadInt24", [this](Integer& V) { return TryReadInt24(V); });
}

String TXPackage::ReadString()
{
  return PackageReadOrRaise<String>("ReadString", [this](String& V) { return TryReadString(V); });
}

String TXPackage::ReadShortString()
{
  return PackageReadOrRaise<String>("ReadShortString", [this](String& V) { return TryReadShortString(V); });
}

bool TXPackage::TryReadBoolean(bool& AValue)
{
  Byte B;
  if (!Take(&B, 1))
    return false;
  AValue = B != 0;
  return true;
}

bool TXPackage::TryReadByte(Byte& AValue) { return Take(&AValue, 1); }

// Fetches a new byte only when no bit is pending. Shifting the mask past 0x80 makes it 0 as a
// Byte, so the ninth bit loads the next byte without a counter. Bytes read by other readers in
// between do not disturb the open one.
bool TXPackage::TryReadBit(bool& AValue)
{
  if (FBitMask == 0) {
    if (!Take(&FBitByte, 1))
      return false;
    FBitMask = 1;
  }
  AValue = (FBitByte & FBitMask) != 0;
  FBitMask = Byte(FBitMask << 1);
  return true;
}

bool TXPackage::TryReadPackedFloat(Single& AValue, Single AMin, Single AMax)
{
  Byte B[2];
  if (!Take(B, 2))
    return false;
  const Word U = Word(B[0] | B[1] << 8);
  // The inverse of WritePackedFloat: 0 gives AMin, and the steps are (AMax - AMin) / 65535 apart.
  // Dividing in double keeps the rounding to a single for the end.
  AValue = Single(double(AMin) + double(AMax - AMin) * U / 65535.0);
  return true;
}

bool TXPackage::TryReadVector(TVector3f& AValue)
{
  Byte B[12];
  if (!Take(B, 12))
    return false;
  Single* const Fields[3] = {&AValue.X, &AValue.Y, &AValue.Z};
  for (int I = 0; I < 3; ++I) {
    const Integer Bits = GetLE32(B + 4 * I);
    std::memcpy(Fields[I], &Bits, 4);
  }
  return true;
}

bool TXPackage::TryReadInt32(Integer& AValue)
{
  Byte B[4];
  if (!Take(B, 4))
    return false;
  AValue = GetLE32(B);
  return true;
}

bool TXPackage::TryReadSingle(Single& AValue)
{
  Integer Bits;
  if (!TryReadInt32(Bits))
    return false;
  std::memcpy(&AValue, &Bits, 4);
  return true;
}

bool TXPackage::TryReadInt24(Integer& AValue)
{
  Byte B[3];
  if (!Take(B, 3))
    return false;
  AValue = Integer(B[0] | B[1] << 8 | B[2] << 16);
  return true;
}

bool TXPackage::TryReadString(String& AValue)
{
  Byte B[2];
  if (!Take(B, 2))
    return false;
  const Integer N = B[0] | B[1] << 8;
  // The length comes from the sender, so it is compared with what is left before the text is
  // touched. A length of 300 with 10 bytes left returns false with the position just behind the
  // length, and AValue keeps its old contents.
  if (BytesLeft() < N)
    return false;
  AValue.assign(reinterpret_cast<const char*>(GetData() + FReadPos), size_t(N));
  FReadPos += N;
  return true;
}

bool TXPackage::TryReadShortString(String& AValue)
{
  Byte N;
  if (!Take(&N, 1))
    return false;
  if (BytesLeft() < N)
    return false;
  AValue.assign(reinterpret_cast<const char*>(GetData() + FReadPos), size_t(N));
  FReadPos += N;
  return true;
}

void TXPackage::BeginReadBits()
{
  FBitByte = 0;
  FBitMask = 0;
}

// Drops the unread bits of the last byte, the counterpart of the padding FlushBits writes. The
// next reader goes on at the byte after it.
void TXPackage::EndReadBits() { BeginReadBits(); }

void TXPackage::Seek(Integer APosition)
{
  // The end of the payload itself is not a valid target, so an empty package ignores each Seek. An
  // open run of bits is left as it is; BeginReadBits closes it.
  if (IsComplete() && APosition >= 0 && APosition < GetDataSize())
    FReadPos = APosition;
}

void TXPackage::Rewind()
{
  if (!IsComplete())
    return;
  FReadPos = 0;
  BeginReadBits();
}

// --- transport --------------------------------------------------------------------------------

namespace {

// Sends a package's header, stamped with sender and target, and its data in one call of ASend.
template <class TSend>
bool SendStamped(const Byte* AHeader, std::span<const Byte> AData, Integer ASenderID, Integer ATargetID,
                 TSend&& ASend)
{
  // The IDs are stamped into a copy on the stack, so one const package can go to several targets
  // with different IDs. The payload is passed as a second piece and need not be copied.
  Byte Header[cPackageHeaderSize];
  std::memcpy(Header, AHeader, cPackageHeaderSize);
  PutLE32(Header + 6, ASenderID);
  PutLE32(Header + 10, ATargetID);
  const std::span<const Byte> Pieces[2] = {{Header, size_t(cPackageHeaderSize)}, AData};
  // A failing send may raise; callers get the same false as for a send that was turned down.
  try {
    return ASend(Pieces);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TXPackage::SendToSocket(Integer ASenderID, Integer ATargetID, TCustomWinSocket* ASocket) const
{
  if (!ASocket || !IsComplete())
    return false;
  return SendStamped(FBuffer.get(), {GetData(), size_t(GetDataSize())}, ASenderID, ATargetID,
                     [&](std::span<const std::span<const Byte>> APieces) {
                       // Each send goes on from where the last one stopped; a send that takes
                       // nothing (-1) counts 0 and is tried again while the socket can take more.
                       const size_t Held = APieces[0].size() + APieces[1].size();
                       // With 14 header and 100 payload bytes and 20 taken by the first send,
                       // Remaining is 94 and Skip 20: the header is passed over, 6 stay to skip,
                       // and the next send starts at payload byte 6. An empty payload is passed
                       // over in the same way and adds no piece.
                       size_t Remaining = Held;
                       do {
                         size_t Skip = Held - Remaining;
                         std::span<const Byte> Rest[2];
                         size_t Count = 0;
                         for (const std::span<const Byte>& Piece : APieces) {
                           if (Skip >= Piece.size()) {
                             Skip -= Piece.size();
                             continue;
                           }
                           Rest[Count++] = Piece.subspan(Skip);
                           Skip = 0;
                         }
                         const Integer Sent = ASocket->SendPart({Rest, Count});
                         // The cap keeps the unsigned Remaining from wrapping round should more be
                         // reported than was left.
                         Remaining -= std::min(Remaining, size_t(std::max<Integer>(Sent, 0)));
                       } while (Remaining > 0 && ASocket->CanSend());
                       // What the lost connection did not take is a failed send.
                       return Remaining == 0;
                     });
}

bool TXPackage::SendUDP(Integer ASenderID, Integer ATargetID, TCustomDatagramSocket* ASocket) const
{
  if (!ASocket || !IsComplete())
    return false;
  // Header and payload go into a single SendDatagram call because LoadFromDatagram accepts nothing
  // but a whole package per datagram.
  return SendStamped(FBuffer.get(), {GetData(), size_t(GetDataSize())}, ASenderID, ATargetID,
                     [&](std::span<const std::span<const Byte>> APieces) { return ASocket->SendDatagram(APieces); });
}

namespace {

// Holding the pointer in a function makes it ready on first use, whatever the order in which other
// globals are set up.
TXPackageAssertion& PackageAssertion()
{
  static TXPackageAssertion Assertion = nullptr;
  return Assertion;
}

}  // namespace

TXPackageAssertion SetPackageAssertion(TXPackageAssertion AAssertion)
{
  return std::exchange(PackageAssertion(), AAssertion);
}

// Takes at most one package per call and can be resumed: the held size tells whether the header or
// the payload is next. It asks the source for no more than is missing, so bytes of a following
// package stay there.
template <class TReceive, class TAvailable>
TXReceiveState TXPackage::Receive(TReceive&& AReceive, TAvailable&& AAvailable, const TXPackageLimits& ALimits)
{
  // After a refusal the payload is still in the source and the place of the next header is
  // unknown, so nothing more is read until Reset, Clear or Assign changes the mark.
  if (FRefused)
    return rsRefused;
  // A complete package marks the start of a new one. This also covers a package fresh from the
  // constructor or Reset, which counts as complete.
  if (IsComplete())
    Clear();
  if (FHeld < cPackageHeaderSize) {
    const Integer Got = AReceive(FBuffer.get() + FHeld, cPackageHeaderSize - FHeld);
    if (Got > 0)
      FHeld += Got;
    if (FHeld < cPackageHeaderSize)
      return rsIncomplete;
    FReadPos = 0;
    // A negative length is rewritten as 0, so the tests below and IsComplete treat the package as
    // an empty one.
    if (GetDataSize() < 0)
      PutHeaderInt(0, 0);
    const Int64 Size = GetDataSize();
    // Both tests stand before Grow, so a header alone cannot make the package allocate more than
    // its kind's limit allows.
    if (Size > ALimits.MaxPayload(GetKind()) || Size > AAvailable()) {
      FRefused = true;
      return rsRefused;
    }
    Grow(Size);
  }
  // For an empty payload this is 0 and the source is not asked again; the package is complete with
  // its header.
  const Int64 Missing = Int64(GetDataSize()) - (FHeld - cPackageHeaderSize);
  if (Missing > 0) {
    const Integer Got = AReceive(FBuffer.get() + FHeld, Integer(Missing));
    if (Got > 0)
      FHeld += Got;
  }
  // Runs in the editor only, and only once SetPackageAssertion has handed over a function.
  if (ProgramKind() == pkEditor && PackageAssertion())
    PackageAssertion()(FHeld - cPackageHeaderSize <= GetDataSize(),
                       "Package: more payload held than its header announces");
  return IsComplete() ? rsComplete : rsIncomplete;
}

TXReceiveState TXPackage::ReceiveFromSocket(TCustomWinSocket* ASocket, const TXPackageLimits& ALimits)
{
  if (!ASocket)
    return rsIncomplete;
  // Each step takes what has arrived, piece by piece, up to what it asked for.
  auto Take = [ASocket](Byte* ATo, Integer ACount) {
    Integer Total = 0;
    while (Total < ACount) {
      const Integer Got = ASocket->ReceiveBuf(ATo + Total, ACount - Total);
      if (Got <= 0)
        break;
      Total += Got;
    }
    return Total;
  };
  // A socket cannot tell how much is still to come, so only the limit of the kind applies here.
  return Receive(Take, [] { return std::numeric_limits<Int64>::max(); }, ALimits);
}

bool TXPackage::ReadFromSocket(TCustomWinSocket* ASocket, const TXPackageLimits& ALimits)
{
  return ReceiveFromSocket(ASocket, ALimits) == rsComplete;
}

TXReceiveState TXPackage::ReceiveFromStream(TStream* AStream, const TXPackageLimits& ALimits)
{
  if (!AStream)
    return rsIncomplete;
  auto Take = [AStream](Byte* ATo, Integer ACount) { return AStream->Read(ATo, ACount); };
  // A stored package is whole: what the stream holds after the header bounds what it can announce.
  return Receive(Take, [AStream] { return AStream->BytesLeft(); }, ALimits);
}

bool TXPackage::LoadFromStream(TStream* AStream, const TXPackageLimits& ALimits)
{
  return ReceiveFromStream(AStream, ALimits) == rsComplete;
}

// A datagram cannot be continued, so whatever is not complete at once is refused. Of 20 bytes, 14
// are header: an announced length of 6 is accepted, 7 exceeds what is there, and 5 leaves a byte
// over.
TXReceiveState TXPackage::LoadFromDatagram(std::span<const Byte> ABytes, const TXPackageLimits& ALimits)
{
  // Drops a half-received package and an earlier refusal, so each datagram is judged on its own.
  Clear();
  if (ABytes.size() < size_t(cPackageHeaderSize)) {
    FRefused = true;
    return rsRefused;
  }
  size_t Offset = 0;
  auto Take = [&](Byte* ATo, Integer ACount) {
    const size_t N = std::min(size_t(ACount), ABytes.size() - Offset);
    std::memcpy(ATo, ABytes.data() + Offset, N);
    Offset += N;
    return Integer(N);
  };
  const TXReceiveState State = Receive(Take, [&] { return Int64(ABytes.size() - Offset); }, ALimits);
  if (State == rsComplete && Offset == ABytes.size())
    return rsComplete;
  FRefused = true;
  return rsRefused;
}

void TXPackage::SaveToStream(TStream* AStream) const
{
  if (!AStream || GetDataSize() < 1)
    return;
  AStream->WriteBuffer(FBuffer.get(), Int64(GetDataSize()) + cPackageHeaderSize);
}

// --- pool -------------------------------------------------------------------------------------

namespace {

// Owns the idle packages. FIdle has no lock and belongs to the main thread; FDeferredLock guards
// FDeferred alone, the one list other threads add to.
class TXPackagePool
{
public:
  ~TXPackagePool()
  {
    // Deferred packages must be moved over first, or the loop below would miss them and they would
    // leak.
    TakeBackReleased();
    for (TXPackage* P : FIdle)
      delete P;
  }

  // Ownership passes to the caller. Taking from the back reuses the package released last, with
  // its buffer at the size it had grown to.
  TXPackage* Acquire()
  {
    TakeBackReleased();
    if (FIdle.empty())
      return new TXPackageWriter;
    TXPackage* P = FIdle.back();
    FIdle.pop_back();
    return P;
  }

  void Release(TXPackage* APackage)
  {
    // Deferred packages go in first, so the one released now is on top and is the next to be
    // handed out, if there is still room for it.
    TakeBackReleased();
    Put(APackage);
  }

  Integer Count() const { return Integer(FIdle.size()); }

  // A shared package let go on another thread waits here for the main thread.
  void Defer(TXPackage* APackage)
  {
    std::lock_guard<std::mutex> Lock(FDeferredLock);
    FDeferred.push_back(APackage);
  }

  void TakeBackReleased()
  {
    // The list is swapped out under the lock and worked off after it, so other threads do not wait
    // while Put frees packages.
    std::vector<TXPackage*> Released;
    {
      std::lock_guard<std::mutex> Lock(FDeferredLock);
      Released.swap(FDeferred);
    }
    for (TXPackage* P : Released)
      Put(P);
  }

private:
  void Put(TXPackage* APackage)
  {
    if (!APackage)
      return;
    if (Integer(FIdle.size()) < cPackagePoolSize) {
      // Reserving the full 32 places at the first release spares later ones a reallocation.
      if (FIdle.capacity() == 0)
        FIdle.reserve(cPackagePoolSize);
      FIdle.push_back(APackage);
    } else
      delete APackage;
  }

  std::vector<TXPackage*> FIdle;
  std::mutex FDeferredLock;
  std::vector<TXPackage*> FDeferred;
};

TXPackagePool& PackagePool()
{
  // Built on first use; the language makes this initialisation safe when two threads arrive
  // together, which can happen since Defer is called off the main thread.
  static TXPackagePool Pool;
  return Pool;
}

} // namespace

TXPackage* AcquirePackage() { return PackagePool().Acquire(); }
void ReleasePackage(TXPackage* APackage) { PackagePool().Release(APackage); }
Integer IdlePackageCount() { return PackagePool().Count(); }
void CollectReleasedPackages() { PackagePool().TakeBackReleased(); }

TXSharedPackage SharePackage(TXPackage* APackage)
{
  if (!APackage)
    return nullptr;
  // The thread is checked when the last holder lets go, not when the package is shared. Off the
  // main thread the package is only queued under the lock, since FIdle must not be touched there.
  return TXSharedPackage(APackage, [](TXPackage* P) {
    if (IsMainThread())
      ReleasePackage(P);
    else
      PackagePool().Defer(P);
  });
}
