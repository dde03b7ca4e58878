/*
 * Checks a package's byte format, its ways in and out through streams, datagrams and sockets, and
 * the pool that lends packages. The write table compares payloads byte for byte, so it pins the
 * order and width of the fields; later tests read back, copy, store and load. Socket tests pair a
 * server on the loopback address with a raw client and poll until the connection stands before
 * they use it. TReceiveFixture feeds one package from successive read events, so a half-received
 * package carries over between pieces. The assertion handler and the program kind outlive a test,
 * so the test that changes them puts them back.
 */
#include "game/lan/package.h"

#include <cmath>
#include <thread>
#include <vector>

#include "lan_fixture.h"
#include "platform/program.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/streams.h"

namespace {

// One case of the byte format: what is written, and the payload it must give.
struct TPackageCase
{
  const char* Name;
  // Gives true when its writes succeeded; cases with several writes chain them with &&, so the
  // first failure ends the case.
  std::function<bool(TXPackage&)> Write;
  // The bytes after the header, low byte first in numbers.
  String Payload;
};

// Both texts stand ahead of PackageCases because its initialisers call substr on them, and objects
// of one source file are initialised in the order of their definitions.
const String Text300(300, 'a');
const String Text70000(70000, 'b');

// Payloads that hold a zero byte are built with an explicit length, since a plain literal would
// end at the first zero. Over-long strings are cut to what their length field can hold: 300 bytes
// become FF and 255 bytes, 70000 become FF FF and 65535 bytes. A packed float spreads its range
// over 0..65535: 0 in -64..64 gives 64 / 128 * 65535 = 32767.5, which rounds to 32768, bytes 00
// 80. Values outside the range are clamped, and a NaN packs as 0.
const TPackageCase PackageCases[] = {
  {"a new package", [](TXPackage&) { return true; }, ""},
  {"short string of 300 bytes", [](TXPackage& P) { return P.WriteShortString(Text300); }, "\xFF" + Text300.substr(0, 255)},
  {"string of 70000 bytes", [](TXPackage& P) { return P.WriteString(Text70000); },
   String("\xFF\xFF", 2) + Text70000.substr(0, 65535)},
  {"nine bits and a flush",
   [](TXPackage& P) {
     P.BeginWriteBits();
     // Bits fill a byte from the lowest up: bit 0 gives 01, and bit 8 opens a second byte, again
     // 01, which goes out with the flush.
     for (int I = 0; I < 9; ++I)
       P.WriteBit(I == 0 || I == 8);
     return P.FlushBits();
   },
   String("\x01\x01", 2)},
  {"eight bits need no flush",
   [](TXPackage& P) {
     P.BeginWriteBits();
     // The eighth bit completes the byte as 80, so the flush must succeed without adding an empty
     // one.
     for (int I = 0; I < 8; ++I)
       P.WriteBit(I == 7);
     return P.FlushBits();
   },
   "\x80"},
  {"packed 64 in -64..64", [](TXPackage& P) { return P.WritePackedFloat(64, -64, 64); }, "\xFF\xFF"},
  {"packed -100 in -64..64", [](TXPackage& P) { return P.WritePackedFloat(-100, -64, 64); }, String("\x00\x00", 2)},
  {"packed 0 rounds to the even 32768", [](TXPackage& P) { return P.WritePackedFloat(0, -64, 64); }, String("\x00\x80", 2)},
  {"packed not a number", [](TXPackage& P) { return P.WritePackedFloat(std::nanf(""), 0, 1); }, String("\x00\x00", 2)},
  {"Int24 of -1", [](TXPackage& P) { return P.WriteInt24(-1); }, "\xFF\xFF\xFF"},
  {"Boolean, Byte, SmallInt, Word, Integer",
   [](TXPackage& P) {
     return P.WriteBoolean(true) && P.WriteByte(0xAB) && P.WriteSmallInt(-2) && P.WriteWord(0x1234) && P.WriteInteger(-1);
   },
   String("\x01\xAB\xFE\xFF\x34\x12\xFF\xFF\xFF\xFF", 10)},
  {"Float and Vector",
   [](TXPackage& P) { return P.WriteFloat(1.0f) && P.WriteVector(TVector3f{0, 1, -2}); },
   String("\x00\x00\x80\x3F" "\x00\x00\x00\x00" "\x00\x00\x80\x3F" "\x00\x00\x00\xC0", 16)},
  {"a count filled in after its items",
   [](TXPackage& P) {
     // WriteBufferAt counts its offset from the start of the header, so cPackageHeaderSize is the
     // first payload byte. It overwrites the four zero bytes in place and the payload stays 6
     // bytes long.
     const Integer Zero = 0, Two = 2;
     return P.WriteInteger(Zero) && P.WriteByte(7) && P.WriteByte(8) && P.WriteBufferAt(&Two, 4, cPackageHeaderSize);
   },
   String("\x02\x00\x00\x00\x07\x08", 6)},
};

} // namespace

TEST(TXPackage, WritesEveryPayloadTypeInItsBytes)
{
  for (const TPackageCase& C : PackageCases) {
    SCOPED_TRACE(C.Name);
    TXPackage Package;
    Package.Reset(5);
    ASSERT_TRUE(C.Write(Package));
    EXPECT_TRUE(Package.IsComplete());
    EXPECT_EQ(Package.GetKind(), 5);
    EXPECT_EQ(Package.GetDataSize(), Integer(C.Payload.size()));
    EXPECT_EQ(String(reinterpret_cast<const char*>(Package.GetData()), C.Payload.size()), C.Payload);
    TStringStream Stored;
    Package.SaveToStream(&Stored);
    // A package without payload stores nothing, not even its header; otherwise the 14 header bytes
    // come on top of the payload.
    EXPECT_EQ(Stored.DataString().size(), C.Payload.empty() ? 0 : C.Payload.size() + cPackageHeaderSize);
  }
}

TEST(TXPackage, SendsItsHeaderWithTheSendersIDsAndLeavesItsOwnAlone)
{
  TServerSocket Server;
  Server.BindAddress = "127.0.0.1";
  ASSERT_TRUE(Server.Open());
  TRawClient Peer("127.0.0.1", Server.ListeningPort());
  // The server accepts while it is polled, so Connection(0) can be used after this wait.
  ASSERT_TRUE(PollUntil([&] { return Server.ActiveConnections() == 1; }));

  TXPackage Package;
  Package.Reset(1);
  Cardinal From;
  ASSERT_TRUE(StringToIPv4("10.0.0.3", From));
  ASSERT_TRUE(Package.SendToSocket(Integer(From), 0, Server.Connection(0)));
  EXPECT_EQ(HexBytes(Peer.Receive(64)), "00 00 00 00 01 00 0A 00 00 03 00 00 00 00");
  // The IDs passed to SendToSocket go into the sent header alone, so one package can be sent again
  // under other IDs.
  EXPECT_EQ(Package.GetSenderID(), 0);

  Package.Clear();
  EXPECT_FALSE(Package.SendToSocket(1, 2, Server.Connection(0)));
}

// A send stops once the connection can take no more: the package that did not go out is a failed
// send, and every later one fails at once.
TEST(TXPackage, ASendOverABrokenConnectionFails)
{
  TServerSocket Server;
  Server.BindAddress = "127.0.0.1";
  // 64 KiB, less than the 100 KiB block sent below.
  Server.Limits.MaxPendingOutput = 64 * 1024;
  ASSERT_TRUE(Server.Open());
  TRawClient Peer("127.0.0.1", Server.ListeningPort());
  ASSERT_TRUE(PollUntil([&] { return Server.ActiveConnections() == 1; }));
  TCustomWinSocket* Socket = Server.Connection(0);
  TXPackage Small;
  Small.Reset(3);
  Small.WriteInteger(7);
  // Shows that the connection works first, so that the later failure of the same package comes
  // from the break.
  ASSERT_TRUE(Small.SendToSocket(1, 2, Socket));
  // More than the connection may hold unsent: the connection breaks and the package is not sent.
  TXPackage Large;
  Large.Reset(1200);
  const String Block(100 * 1024, 'x');
  Large.WriteBuffer(Block.data(), Integer(Block.size()));
  EXPECT_FALSE(Large.SendToSocket(1, 2, Socket));
  EXPECT_FALSE(Socket->CanSend());
  EXPECT_FALSE(Small.SendToSocket(1, 2, Socket));
}

// The editor build checks after every receiving call that no more payload is held than announced;
// the game runs without the check.
TEST(TXPackage, TheEditorChecksEveryReceiveAgainstTheAnnouncedLength)
{
  // Static, so that the handler can reach it without a capture. It survives a repeated run in the
  // same process and is therefore cleared.
  static std::vector<bool> Checks;
  Checks.clear();
  const TXPackageAssertion Before =
      SetPackageAssertion([](bool ACondition, const String&) { Checks.push_back(ACondition); });
  TXPackage Source;
  Source.Reset(100);
  Source.WriteString("held whole");
  const String Bytes = PackageBytes(Source);
  const auto Receive = [&](TProgramKind AKind) {
    // The kind is set before the load and put back to pkEngine after it, so that the editor's
    // check does not stay on for later code.
    SetProgramKind(AKind);
    TStringStream Stream(Bytes);
    TXPackage Package;
    const bool Complete = Package.LoadFromStream(&Stream);
    SetProgramKind(pkEngine);
    return Complete;
  };
  EXPECT_TRUE(Receive(pkEngine));
  EXPECT_TRUE(Checks.empty());
  EXPECT_TRUE(Receive(pkEditor));
  // One load makes one check, and the condition holds.
  EXPECT_EQ(Checks, std::vector<bool>{true});
  SetPackageAssertion(Before);
}

// A node that ends a session closes its connections right after its last packages: they must still
// reach the peer whole, even while the peer's own input lies unread, and the peer sees an orderly end.
TEST(TServerSocketClose, DeliversWhatWasSentBeforeTheCloseAndEndsWithoutAReset)
{
  TServerSocket Server;
  Server.BindAddress = "127.0.0.1";
  ASSERT_TRUE(Server.Open());
  TRawClient Peer("127.0.0.1", Server.ListeningPort());
  ASSERT_TRUE(PollUntil([&] { return Server.ActiveConnections() == 1; }));
  // More than the connection's read buffer, never read by the server: it stays in the socket.
  ASSERT_TRUE(Peer.Send(String(200000, 'p')));
  // Gives the server time to fill its read buffer. Closing a TCP socket that still has unread
  // input can send a reset, which would cost the peer data on its way.
  PollFor(100);

  String Sent(4 * 1024 * 1024, '\0');
  // The pattern repeats after 251 bytes, a prime, so a lost or swapped block of a power-of-two
  // size shows up in the comparison.
  for (size_t I = 0; I < Sent.size(); ++I)
    Sent[I] = char(I * 7 % 251);
  ASSERT_TRUE(Server.Connection(0)->SendBuf(Sent.data(), Integer(Sent.size())));
  Server.Close();
  EXPECT_EQ(Server.ActiveConnections(), 0) << "gone for the owner at once";

  // Starts as true, so the test passes only if ReceiveToEnd reports an orderly end itself.
  bool Reset = true;
  const String Got = Peer.ReceiveToEnd(Reset);
  EXPECT_FALSE(Reset);
  ASSERT_EQ(Got.size(), Sent.size());
  // Compared as a condition, so that a difference does not print two strings of 4 MiB.
  EXPECT_TRUE(Got == Sent);
}

TEST(TXPackage, ReadsBackWhatWasWrittenAndNamesTheReaderThatRanShort)
{
  TXPackage Package;
  Package.Reset(9);
  Package.WriteInt24(-1);
  Package.WritePackedFloat(0, -64, 64);
  Package.BeginWriteBits();
  for (int I = 0; I < 9; ++I)
    Package.WriteBit(I % 3 == 0);
  Package.FlushBits();
  // Stands where ReadString expects its length: it announces 10 bytes, but just 4 follow.
  Package.WriteWord(10);
  Package.WriteBuffer("abcd", 4);

  // Three FF bytes come back as 16777215: reading does not extend the sign of the -1 that was
  // written.
  EXPECT_EQ(Package.ReadInt24(), 16777215);
  // 0 was packed as 32768, which unpacks to 32768 / 65535 * 128 - 64, about 0.001. Zero does not
  // survive exactly in a symmetric range.
  const Single Packed = Package.ReadPackedFloat(-64, 64);
  EXPECT_GT(Packed, 0.0f);
  EXPECT_LT(Packed, 0.01f);
  Package.BeginReadBits();
  for (int I = 0; I < 9; ++I)
    EXPECT_EQ(Package.ReadBit(), I % 3 == 0) << I;
  // A string whose length says 10 with 4 bytes behind it: the length is consumed.
  const Integer Before = Package.ReadPosition();
  try {
    Package.ReadString();
    FAIL() << "ReadString did not raise";
  } catch (const EXPackageRead& E) {
    EXPECT_EQ(E.Message(), "ReadString");
  }
  EXPECT_EQ(Package.ReadPosition(), Before + 2);

  // Leaves 3 bytes where an integer needs 4. Unlike ReadString, which has used up its length, a
  // failed ReadInteger or TryReadInt32 leaves the position where it was.
  Package.Seek(Package.GetDataSize() - 3);
  const Integer Short = Package.ReadPosition();
  try {
    Package.ReadInteger();
    FAIL() << "ReadInteger did not raise";
  } catch (const EXPackageRead& E) {
    EXPECT_EQ(E.Message(), "ReadInteger");
  }
  EXPECT_EQ(Package.ReadPosition(), Short);
  Integer Value;
  EXPECT_FALSE(Package.TryReadInt32(Value));
  EXPECT_EQ(Package.ReadPosition(), Short);

  // Seventeen bits of a two-byte run need a third byte.
  TXPackage Bits;
  Bits.Reset(0);
  Bits.WriteByte(0xFF);
  Bits.WriteByte(0x00);
  Bits.BeginReadBits();
  for (int I = 0; I < 16; ++I)
    Bits.ReadBit();
  EXPECT_THROW(Bits.ReadBit(), EXPackageRead);
}

TEST(TXPackage, RefusesEveryWriteSeekAndSendOnceCleared)
{
  TXPackage Package;
  Package.Reset(3);
  Package.WriteInteger(42);
  Package.Clear();
  EXPECT_FALSE(Package.IsComplete());
  // -1 marks a cleared package. Seek does not lift that state; Reset is what opens a package for
  // writing in these tests.
  EXPECT_EQ(Package.ReadPosition(), -1);
  EXPECT_FALSE(Package.WriteByte(1));
  EXPECT_FALSE(Package.WriteString("x"));
  EXPECT_FALSE(Package.WriteBufferAt("x", 1, 0));
  EXPECT_FALSE(Package.WriteBit(true));
  Package.Seek(0);
  EXPECT_EQ(Package.ReadPosition(), -1);
  EXPECT_FALSE(Package.SendToSocket(1, 0, nullptr));
  Byte B;
  EXPECT_FALSE(Package.TryReadByte(B));
  EXPECT_EQ(Package.HeldSize(), 0);
}

TEST(TXPackage, CopiesAndAppendsAnotherPackage)
{
  TXPackage Source;
  Source.Reset(1200);
  Source.SetSenderID(77);
  Source.WriteInteger(5);
  // Moves the read position to 1, so that the copy can show it takes the position along with the
  // bytes.
  Source.ReadByte();
  TXPackage Copy;
  Copy.Assign(&Source);
  EXPECT_EQ(PackageBytes(Copy), PackageBytes(Source));
  EXPECT_EQ(Copy.ReadPosition(), 1);
  Copy.Assign(nullptr);
  EXPECT_EQ(Copy.GetKind(), 0);
  EXPECT_EQ(Copy.GetDataSize(), 0);

  TXPackage Frame;
  Frame.Reset(1200);
  Frame.WriteByte(9);
  // Appends the payload without its header, and from its first byte although the source has
  // already been read up to 1.
  ASSERT_TRUE(Frame.AppendPackage(&Source));
  EXPECT_EQ(HexBytes(Frame.GetData(), size_t(Frame.GetDataSize())), "09 05 00 00 00");
}

TEST(TXPackage, LoadsStoredPackagesAndRefusesLengthsBeyondTheStreamOrTheCap)
{
  TXPackage Package;
  Package.Reset(1200);
  Package.WriteString("frame");
  TStringStream Stored;
  Package.SaveToStream(&Stored);
  Package.SaveToStream(&Stored);
  Stored.SetPosition(0);
  TXPackage Loaded;
  EXPECT_TRUE(Loaded.LoadFromStream(&Stored));
  EXPECT_EQ(Loaded.ReadString(), "frame");
  EXPECT_TRUE(Loaded.LoadFromStream(&Stored));
  // The second load ends exactly at the end, so a load takes no byte of the package behind it.
  EXPECT_EQ(Stored.BytesLeft(), 0);

  // A header that announces 2 GB behind a 20-byte file takes no memory for it.
  TStringStream Lying(String("\xFF\xFF\xFF\x7F\xB0\x04", 6) + String(14, '\0'));
  TXPackage Refused;
  EXPECT_EQ(Refused.ReceiveFromStream(&Lying), rsRefused);
  EXPECT_LT(Refused.GetCapacity(), 64);

  // The length 01 00 01 00 is 65537, one more than 64 KiB. The stream does hold that many bytes,
  // so the refusal comes from the cap of the kind and not from a short stream.
  TXPackage Control;
  TStringStream Big(String("\x01\x00\x01\x00\x64\x00", 6) + String(8, '\0') + String(65537, 'x'));
  EXPECT_EQ(Control.ReceiveFromStream(&Big), rsRefused);       // kind 100 takes 64 KiB at most
}

TEST(TXPackage, TakesADatagramOnlyWhenItIsExactlyOnePackage)
{
  TXPackage Package;
  Package.Reset(2);
  Package.WriteString("game");
  const String Whole = PackageBytes(Package);
  const auto Bytes = [](const String& S) { return std::span<const Byte>(reinterpret_cast<const Byte*>(S.data()), S.size()); };
  TXPackage Received;
  EXPECT_EQ(Received.LoadFromDatagram(Bytes(Whole)), rsComplete);
  EXPECT_EQ(Received.ReadString(), "game");
  // One byte too many, one too few, and 9 bytes, fewer than the header's 14, are all refused: a
  // datagram has no later piece to wait for.
  EXPECT_EQ(Received.LoadFromDatagram(Bytes(Whole + "x")), rsRefused);
  EXPECT_EQ(Received.LoadFromDatagram(Bytes(Whole.substr(0, Whole.size() - 1))), rsRefused);
  EXPECT_EQ(Received.LoadFromDatagram(Bytes(Whole.substr(0, 9))), rsRefused);
}

namespace {

// A server on 127.0.0.1 whose one connection receives into a package on every read event, and a
// raw client that writes the pieces.
class TReceiveFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Server.BindAddress = "127.0.0.1";
    // Runs on a read event. With ReadAll it goes on until a call does not complete a package, so
    // that last state is recorded too; without it, one event gives one state.
    Server.OnClientRead = [this](TCustomWinSocket* ASocket) {
      do {
        States.push_back(Package.ReceiveFromSocket(ASocket));
        // An empty package is complete as well, but ReadString would raise on it.
        if (States.back() == rsComplete && Package.GetDataSize() > 0)
          Completed.push_back(Package.ReadString());
      } while (States.back() == rsComplete && ReadAll);
    };
    Server.OnClientDisconnect = [this](TCustomWinSocket*) { Gone = true; };
    ASSERT_TRUE(Server.Open());
    Peer = std::make_unique<TRawClient>("127.0.0.1", Server.ListeningPort());
    ASSERT_TRUE(PollUntil([&] { return Server.ActiveConnections() == 1; }));
  }

  // Writes one piece and waits until the server has read it.
  void SendPiece(const String& APiece)
  {
    const size_t Before = States.size();
    ASSERT_TRUE(Peer->Send(APiece));
    ASSERT_TRUE(PollUntil([&] { return States.size() > Before; }));
  }

  TServerSocket Server;
  std::unique_ptr<TRawClient> Peer;
  // Keeps a partly received header or payload between read events.
  TXPackage Package;
  std::vector<TXReceiveState> States;
  std::vector<String> Completed;
  bool ReadAll = true;
  bool Gone = false;
};

String StringPackage(Word AKind, const String& AText)
{
  TXPackage P;
  P.Reset(AKind);
  P.WriteString(AText);
  return PackageBytes(P);
}

} // namespace

TEST_F(TReceiveFixture, CompletesAHeaderOfFivePlusNineAndAPayloadInThreePieces)
{
  // One call per piece, so that States holds one entry per piece; a further call after the
  // completion would add another.
  ReadAll = false;
  const String Bytes = StringPackage(100, "a player's name");
  // The text has 15 bytes and its length 2, so the payload is 17 and the last piece holds 17 - 7 =
  // 10.
  const size_t Payload = Bytes.size() - 14;
  for (const String& Piece : {Bytes.substr(0, 5), Bytes.substr(5, 9), Bytes.substr(14, 3), Bytes.substr(17, 4),
                              Bytes.substr(21, Payload - 7)})
    SendPiece(Piece);
  EXPECT_EQ(States, (std::vector<TXReceiveState>{rsIncomplete, rsIncomplete, rsIncomplete, rsIncomplete, rsComplete}));
  EXPECT_EQ(Completed, std::vector<String>{"a player's name"});
}

TEST_F(TReceiveFixture, SplitsTwoAndAHalfPackagesOfOneRead)
{
  const String Third = StringPackage(100, "three");
  // The third package is cut after 10 bytes, inside its header, and must wait there while the two
  // before it are handed out.
  SendPiece(StringPackage(100, "one") + StringPackage(100, "two") + Third.substr(0, 10));
  EXPECT_EQ(Completed, (std::vector<String>{"one", "two"}));
  SendPiece(Third.substr(10));
  EXPECT_EQ(Completed, (std::vector<String>{"one", "two", "three"}));
}

TEST_F(TReceiveFixture, KeepsAPackageIncompleteWhenThePeerGoesMidway)
{
  const String Bytes = StringPackage(100, "cut short");
  // 18 bytes are the header, the length of the text and its first two letters.
  SendPiece(Bytes.substr(0, 18));
  Peer->Close();
  ASSERT_TRUE(PollUntil([&] { return Gone; }));
  EXPECT_FALSE(Package.IsComplete());
  EXPECT_TRUE(Completed.empty());
}

TEST_F(TReceiveFixture, RefusesALengthOverItsKindsCapBeforeAllocatingAndTakesANegativeOneAsZero)
{
  // Kind 100 announcing 100 MB.
  SendPiece(String("\x00\x00\x40\x06\x64\x00", 6) + String(8, '\0'));
  EXPECT_EQ(States.back(), rsRefused);
  EXPECT_TRUE(Package.Refused());
  EXPECT_LT(Package.GetCapacity(), 64);

  // Lifts the refusal, so the same package can receive again over the same connection.
  Package.Clear();
  States.clear();
  ReadAll = false;
  // The length FF FF FF FF is -1; counted as 0, the header alone completes the package.
  SendPiece(String("\xFF\xFF\xFF\xFF\x64\x00", 6) + String(8, '\0'));
  EXPECT_EQ(States, std::vector<TXReceiveState>{rsComplete});
  EXPECT_EQ(Package.GetDataSize(), 0);
}

TEST(TXPackagePool, KeepsThirtyTwoIdlePackagesAndTakesBackSharedOnesFromOtherThreads)
{
  // Brings in packages that other threads released earlier, so they cannot change the counts
  // below.
  CollectReleasedPackages();
  std::vector<TXPackage*> Taken;
  // One more than the pool keeps, so the last release finds it full.
  for (int I = 0; I < cPackagePoolSize + 1; ++I)
    Taken.push_back(AcquirePackage());
  for (TXPackage* P : Taken)
    ReleasePackage(P);
  EXPECT_EQ(IdlePackageCount(), cPackagePoolSize);
  TXPackage* Last = AcquirePackage();
  EXPECT_EQ(Last, Taken[cPackagePoolSize - 1]);   // the most recently kept one

  TXSharedPackage Shared = SharePackage(Last);
  // The thread holds the last reference, since the pointer was moved into it. Its release does not
  // change this thread's pool until CollectReleasedPackages runs here, so the count stays one
  // short until then.
  std::thread([Held = std::move(Shared)]() mutable { Held.reset(); }).join();
  EXPECT_EQ(IdlePackageCount(), cPackagePoolSize - 1);
  CollectReleasedPackages();
  EXPECT_EQ(IdlePackageCount(), cPackagePoolSize);
}
