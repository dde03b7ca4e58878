// package.h - the network package of every message and record: a 14-byte header (payload length,
// kind, sender ID, target ID; little-endian) and a payload written and read field by field; the pool
// of idle packages and the shared form a queued package takes.
// Packages and the pool belong to the main thread. A package that is shared (TXSharedPackage) may be
// read by the LAN sender thread; nobody changes it while it is shared.
// The library stands alone (rtl and the socket interfaces only), so that small programs link it.
#pragma once

#include <memory>
#include <span>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TStream;
class TCustomWinSocket;
class TCustomDatagramSocket;
struct TVector3f;

// Raised by the reading operations when the payload ends before the value; the message is the
// name of the operation ("ReadInteger").
class EXPackageRead : public Exception { public: using Exception::Exception; };

constexpr Integer cPackageHeaderSize = 14;

// The largest payload a receiver takes, by kind; checked as soon as a header is in, before
// anything is allocated for the payload.
struct TXPackageLimits
{
  Int64 Control = 64 * 1024;        // every kind not named below
  Int64 JoinAccept = 256 * 1024;    // 201: the session's whole list of nodes
  Int64 Large = 1024 * 1024;        // 50 state blobs, 1200 frames, 411 login replies, 434 top lists, 430 update answers

  Int64 MaxPayload(Word AKind) const;
};
const TXPackageLimits& DefaultPackageLimits();

// The editor build's debug assertions of the receiving side (the package stands below the debug
// log, so the LAN node hands it the log's assertion; nil: none).
using TXPackageAssertion = void (*)(bool ACondition, const String& AText);
// Returns the one set before.
TXPackageAssertion SetPackageAssertion(TXPackageAssertion AAssertion);

// What one receiving call left the package in.
enum TXReceiveState
{
  rsIncomplete,   // more bytes are needed
  rsComplete,     // a whole package is in
  rsRefused       // the header announced more than the limit of its kind: the package stays refused
};

class TXPackage
{
public:
  TXPackage();                      // an empty package of kind 0: complete, payload length 0
  virtual ~TXPackage();
  TXPackage(const TXPackage&) = delete;
  TXPackage& operator=(const TXPackage&) = delete;

  // Payload length 0, the kind, sender and target 0, read position 0; the capacity stays.
  void Reset(Word AKind);
  // Zeroes the header, held size 0, read position -1: ready to receive.
  void Clear();
  // Copies the held bytes, held size and read position of ASource (not its time stamp or bit
  // state); nullptr resets to kind 0.
  void Assign(const TXPackage* ASource);
  // Appends the payload of ASource (not its header) as raw bytes.
  bool AppendPackage(const TXPackage* ASource);

  Integer GetDataSize() const;
  Word GetKind() const;
  Integer GetSenderID() const;
  void SetSenderID(Integer AID);
  Integer GetTargetID() const;
  void SetTargetID(Integer AID);
  // The payload bytes (GetDataSize() of them once complete).
  const Byte* GetData() const { return FBuffer.get() + cPackageHeaderSize; }
  // The header and payload held (HeldSize() bytes).
  const Byte* GetBytes() const { return FBuffer.get(); }
  Integer GetCapacity() const { return Integer(FBufferSize - cPackageHeaderSize); }
  Integer HeldSize() const { return FHeld; }
  Integer ReadPosition() const { return FReadPos; }
  bool IsComplete() const;
  bool Refused() const { return FRefused; }

  Single TimeStamp() const { return FTimeStamp; }
  void SetTimeStamp(Single AValue) { FTimeStamp = AValue; }

  // Writers append at the end and return false, changing nothing, when the package is not
  // complete or would outgrow the 32-bit payload length.
  bool WriteBuffer(const void* ABytes, Integer ACount);
  bool WriteBoolean(bool AValue);
  bool WriteByte(Byte AValue);
  bool WriteSmallInt(SmallInt AValue);
  bool WriteWord(Word AValue);
  bool WriteInt24(Integer AValue);                  // the low three bytes
  bool WriteInteger(Integer AValue);
  bool WriteFloat(Single AValue);
  bool WriteVector(const TVector3f& AValue);
  bool WritePackedFloat(Single AValue, Single AMin, Single AMax);
  bool WriteString(const String& AValue);           // Word length, cut to 65535 bytes
  bool WriteShortString(const String& AValue);      // Byte length, cut to 255 bytes
  // At an offset of the whole buffer (header included) not beyond the held size; the payload
  // grows only when the write reaches past the end.
  bool WriteBufferAt(const void* ABytes, Integer ACount, Integer AIndex);
  void BeginWriteBits();
  bool WriteBit(bool AValue);
  bool FlushBits();

  // False, reading nothing, when fewer than ACount payload bytes are left or the package is not
  // complete.
  bool ReadBuffer(void* ABytes, Integer ACount);
  // Raise EXPackageRead with their own name when the payload is too short; the read position
  // stays, except that a string cut short has consumed its length.
  bool ReadBoolean();
  Byte ReadByte();
  bool ReadBit();
  Single ReadPackedFloat(Single AMin, Single AMax);
  TVector3f ReadVector();
  Single ReadFloat();
  Integer ReadInteger();
  Integer ReadInt24();                              // 0 .. 16777215
  SmallInt ReadSmallInt();
  Word ReadWord();
  String ReadString();
  String ReadShortString();
  // The same without raising: false, consuming nothing (strings keep their length consumed).
  bool TryReadBoolean(bool& AValue);
  bool TryReadByte(Byte& AValue);
  bool TryReadBit(bool& AValue);
  bool TryReadPackedFloat(Single& AValue, Single AMin, Single AMax);
  bool TryReadVector(TVector3f& AValue);
  bool TryReadInt32(Integer& AValue);
  bool TryReadSingle(Single& AValue);               // the same four bytes as a single
  bool TryReadInt24(Integer& AValue);
  bool TryReadString(String& AValue);
  bool TryReadShortString(String& AValue);
  void BeginReadBits();
  void EndReadBits();
  // Payload bytes after the read position (0 for a package that is not complete).
  Integer BytesLeft() const;
  // Sets the read position when the package is complete and 0 <= APosition < payload length.
  void Seek(Integer APosition);
  // Read position 0 and no run of bits open, for a complete package (also an empty one).
  void Rewind();

  // Sends the whole package with the given IDs in a copy of its header (the package itself is not
  // changed, so others may read it meanwhile). False when not complete or the socket refuses it.
  bool SendToSocket(Integer ASenderID, Integer ATargetID, TCustomWinSocket* ASocket) const;
  // One datagram to the target set on the socket.
  bool SendUDP(Integer ASenderID, Integer ATargetID, TCustomDatagramSocket* ASocket) const;
  // Receives what the socket has; call again on the next read event to go on.
  bool ReadFromSocket(TCustomWinSocket* ASocket, const TXPackageLimits& ALimits = DefaultPackageLimits());
  TXReceiveState ReceiveFromSocket(TCustomWinSocket* ASocket, const TXPackageLimits& ALimits = DefaultPackageLimits());
  // The same from a stream; a payload longer than what the stream has left is refused too.
  bool LoadFromStream(TStream* AStream, const TXPackageLimits& ALimits = DefaultPackageLimits());
  TXReceiveState ReceiveFromStream(TStream* AStream, const TXPackageLimits& ALimits = DefaultPackageLimits());
  // One whole datagram: refused unless it holds exactly one package within its kind's limit.
  TXReceiveState LoadFromDatagram(std::span<const Byte> ABytes, const TXPackageLimits& ALimits = DefaultPackageLimits());
  // Writes header and payload; nothing for a payload length below 1.
  void SaveToStream(TStream* AStream) const;

  // Ensures a capacity of at least ACount payload bytes (the buffer becomes 2 * ACount + 14).
  void Grow(Int64 ACount);

protected:
  bool Append(const void* ABytes, Int64 ACount);
  bool Take(void* ABytes, Integer ACount);          // ReadBuffer without the checks' names
  template <class T> T ReadRaising(const char* AName);
  void PutHeaderInt(Integer AOffset, Integer AValue);
  Integer HeaderInt(Integer AOffset) const;
  // Steps 1 to 4 of receiving, with AReceive(buffer, count) -> bytes got (<= 0: nothing more now) and
  // AAvailable() -> the most payload the source can still deliver once the header is in.
  template <class TReceive, class TAvailable>
  TXReceiveState Receive(TReceive&& AReceive, TAvailable&& AAvailable, const TXPackageLimits& ALimits);

  std::unique_ptr<Byte[]> FBuffer;
  Int64 FBufferSize = 0;
  Integer FHeld = 0;
  Integer FReadPos = 0;
  Byte FBitByte = 0;
  Byte FBitMask = 0;
  bool FRefused = false;
  Single FTimeStamp = 0;
};

// The class the pool creates; nothing of its own.
class TXPackageWriter : public TXPackage
{
};

// The most recently released idle package, or a new TXPackageWriter; handed out as released
// (the caller resets or clears it). Main thread.
TXPackage* AcquirePackage();
// Back to the pool while it holds fewer than 32, else freed; nothing for nullptr. A package still
// shared must not be released. Main thread.
void ReleasePackage(TXPackage* APackage);
Integer IdlePackageCount();
constexpr Integer cPackagePoolSize = 32;

// A package from the pool for one scope, reset to AKind; back to the pool when the scope ends.
class TXPooledPackage
{
public:
  explicit TXPooledPackage(Word AKind) : FPackage(AcquirePackage()) { FPackage->Reset(AKind); }
  ~TXPooledPackage() { ReleasePackage(FPackage); }
  TXPooledPackage(const TXPooledPackage&) = delete;
  TXPooledPackage& operator=(const TXPooledPackage&) = delete;
  TXPackage* operator->() const { return FPackage; }
  TXPackage* Get() const { return FPackage; }

private:
  TXPackage* FPackage;
};

// A package several holders keep (a send queue and the records): the last holder returns it to the
// pool. A holder that lets go on another thread leaves it for the main thread, which takes such
// packages back at its next AcquirePackage, ReleasePackage or CollectReleasedPackages.
using TXSharedPackage = std::shared_ptr<TXPackage>;
TXSharedPackage SharePackage(TXPackage* APackage);   // takes the package over
// Returns the packages that other threads let go. Main thread.
void CollectReleasedPackages();
