// lan_receive.cpp - fuzz target: receiving packages from a connection in pieces, as one datagram
// and from a stream. The first byte sets the piece size; every package taken saves as the very
// bytes it was made of, and no reader takes more than the input holds.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "lan_fuzz.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const std::string_view Input(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  // Pieces are 1 to 32 bytes long; a first byte of 4 gives pieces of 5. A piece is at least one
  // byte, so each event can make progress.
  TFuzzConnection Connection(Input, size_t(AData[0] % 32) + 1);
  TXPackage Package;
  // Offset in Input where the package being received begins. It moves on only when a package
  // completes, so one spread over several pieces is still compared with all its bytes.
  size_t Start = 0;
  bool Refused = false;
  // The bound on Events ends the loop even if the package stops taking bytes while input remains.
  for (size_t Events = 0; !Refused && Connection.NextPiece() && Events <= Input.size(); ++Events) {
    // One piece may finish a package and hold the start of the next, so receiving repeats until
    // the state is something other than rsComplete.
    for (;;) {
      // Read before every receive, because a refusal is judged by whether the capacity changed
      // during that call.
      const Integer Capacity = Package.GetCapacity();
      const TXReceiveState State = Package.ReceiveFromSocket(&Connection);
      if (State == rsRefused) {
        FuzzCheck(Package.GetCapacity() == Capacity, "a refused package allocated nothing for its payload");
        Refused = true;
        break;
      }
      if (State != rsComplete)
        break;
      TStringStream Saved;
      Package.SaveToStream(&Saved);
      const std::string_view Taken = Input.substr(Start, Connection.Taken() - Start);
      // A package without payload may also save as nothing, although its header bytes were taken
      // from the connection.
      FuzzCheck(Saved.DataString() == Taken || (Package.GetDataSize() == 0 && Saved.DataString().empty()),
                "a received package saves as the bytes it came from");
      FuzzCheck(Package.GetDataSize() <= DefaultPackageLimits().MaxPayload(Package.GetKind()), "a package within its kind's limit");
      Start = Connection.Taken();
    }
  }
  FuzzCheck(Connection.Taken() <= Input.size(), "no more bytes taken than arrived");

  TXPackage Datagram;
  const TXReceiveState State = Datagram.LoadFromDatagram(std::span<const Byte>(reinterpret_cast<const Byte*>(Input.data()), Input.size()));
  FuzzCheck(State != rsIncomplete, "a datagram is taken whole or refused");
  if (State == rsComplete)
    FuzzCheck(size_t(Datagram.HeldSize()) == Input.size(), "a datagram taken is exactly one package");

  TStringStream Stream{String(Input)};
  TXPackage Stored;
  // Count limits the loop in case a load succeeds without consuming anything from the stream.
  for (size_t Count = 0; Count <= Input.size() && Stream.BytesLeft() > 0; ++Count)
    if (!Stored.LoadFromStream(&Stream))
      break;
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPackage A;
  A.Reset(100);
  A.WriteString("a player");
  TXPackage B;
  B.Reset(1200);
  B.WriteInteger(7);
  const String Two = String(reinterpret_cast<const char*>(A.GetBytes()), size_t(A.HeldSize())) +
                     String(reinterpret_cast<const char*>(B.GetBytes()), size_t(B.HeldSize()));
  // The first byte of each seed is the piece size less one, so the empty package arrives one byte
  // at a time.
  return {{"two-in-pieces-of-5.bin", "\x04" + Two},
          {"empty-package.bin", String("\x00", 1) + String(14, '\0')},
          {"over-the-cap.bin", String("\x01\x00\x00\x10\x00\x64\x00", 7) + String(8, '\0')}};
}
