// The network package and the LAN transport, each beside a baseline: a frame package of 200 objects
// written and read against a memcpy of its bytes, and a round trip over loopback through the LAN's
// sockets against a bare Asio echo. Allocations are counted after the first (warm-up) iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#define ASIO_STANDALONE
#include <asio.hpp>

#include "game/lan/package.h"
#include "platform/net_context.h"
#include "platform/sockets.h"

namespace {

// Replaces the program's plain and array operator new and delete so that requests through them
// bump one shared counter, then registers four benchmarks. The package benchmark reuses one pooled
// package: it writes the sample objects, rewinds, reads them back and takes the counter's growth
// over that span. In both round trips client and server share a thread, so an iteration moves on
// only while its waiting loop polls, with one message in flight at a time.
std::atomic<Int64> BenchAllocations{0};

} // namespace

namespace {

void* BenchAllocate(size_t ASize)
{
  ++BenchAllocations;
  // malloc(0) may return null, which would look like a failed request, so a request for 0 bytes
  // asks for 1.
  if (void* P = std::malloc(ASize ? ASize : 1))
    return P;
  throw std::bad_alloc();
}

} // namespace

void* operator new(size_t ASize) { return BenchAllocate(ASize); }
void* operator new[](size_t ASize) { return BenchAllocate(ASize); }
void operator delete(void* APointer) noexcept { std::free(APointer); }
void operator delete(void* APointer, size_t) noexcept { std::free(APointer); }
void operator delete[](void* APointer) noexcept { std::free(APointer); }
void operator delete[](void* APointer, size_t) noexcept { std::free(APointer); }

namespace {

constexpr Integer BenchObjects = 200;
constexpr Single BenchHalfMap = 512;

struct TBenchObject
{
  Integer ID;
  Single X, Z, Angle;
  Byte Flags;
  Integer Tag;
};

const std::vector<TBenchObject>& BenchObjectsOfAFrame()
{
  // Built on the first call, which the benchmark makes before its timed loop. The fixed seed
  // repeats the same objects in each run.
  static const std::vector<TBenchObject> Objects = [] {
    std::mt19937 Rng(38);
    std::uniform_real_distribution<float> Place(-BenchHalfMap, BenchHalfMap);
    std::vector<TBenchObject> List;
    // IDs run from 1000 to 1199. Dividing by 100 brings the angle within 5.12 either way, and the
    // mask 0x1F keeps just the five flag bits that WriteBenchObject stores.
    for (Integer I = 0; I < BenchObjects; ++I)
      List.push_back({1000 + I, Place(Rng), Place(Rng), Place(Rng) / 100, Byte(Rng() & 0x1F), Integer(Rng())});
    return List;
  }();
  return Objects;
}

// One object as a frame records it, 18 bytes: action, reference, packed position, a run of five flags,
// angle, tag.
void WriteBenchObject(TXPackage& APackage, const TBenchObject& AObject)
{
  APackage.WriteByte(6);
  APackage.WriteInteger(AObject.ID);
  // The reader has to pass the same bounds, since the packed value has meaning only relative to
  // them. A packed float takes 2 bytes: 1 + 4 + 2 + 2 + 1 + 4 + 4 = 18.
  APackage.WritePackedFloat(AObject.X, -BenchHalfMap, BenchHalfMap);
  APackage.WritePackedFloat(AObject.Z, -BenchHalfMap, BenchHalfMap);
  APackage.BeginWriteBits();
  for (int Bit = 0; Bit < 5; ++Bit)
    APackage.WriteBit((AObject.Flags >> Bit) & 1);
  // Closes the partly filled byte so that the angle starts after it.
  APackage.FlushBits();
  APackage.WriteFloat(AObject.Angle);
  APackage.WriteInteger(AObject.Tag);
}

void FramePackageWriteRead(benchmark::State& AState)
{
  const std::vector<TBenchObject>& Objects = BenchObjectsOfAFrame();
  TXPackage* Frame = AcquirePackage();
  Int64 Bytes = 0, Allocations = 0;
  bool WarmedUp = false;
  for (auto _ : AState) {
    const Int64 Before = BenchAllocations;
    // Empties the package for this round; otherwise the data would pile up and the size check
    // after the loop would fail.
    Frame->Reset(1200);
    for (const TBenchObject& Object : Objects)
      WriteBenchObject(*Frame, Object);
    Frame->Rewind();
    Integer Sum = 0;
    // Ends on the bytes left, not on a count, so these reads must mirror WriteBenchObject field by
    // field: 3600 bytes at 18 a turn give 200 turns.
    while (Frame->BytesLeft() > 0) {
      Frame->ReadByte();
      Sum += Frame->ReadInteger();
      Frame->ReadPackedFloat(-BenchHalfMap, BenchHalfMap);
      Frame->ReadPackedFloat(-BenchHalfMap, BenchHalfMap);
      Frame->BeginReadBits();
      for (int Bit = 0; Bit < 5; ++Bit)
        Frame->ReadBit();
      Frame->ReadFloat();
      Sum += Frame->ReadInteger();
    }
    benchmark::DoNotOptimize(Sum);
    Bytes += Frame->HeldSize();
    if (WarmedUp)
      Allocations += BenchAllocations - Before;
    WarmedUp = true;
  }
  if (Frame->GetDataSize() != BenchObjects * 18)
    AState.SkipWithError("the frame is not 18 bytes an object");
  ReleasePackage(Frame);
  AState.SetBytesProcessed(Bytes);
  AState.counters["objects/s"] = benchmark::Counter(double(AState.iterations()) * BenchObjects, benchmark::Counter::kIsRate);
  AState.counters["allocations"] = double(Allocations);
}
BENCHMARK(FramePackageWriteRead);

void FramePackageMemcpyBaseline(benchmark::State& AState)
{
  std::vector<Byte> Source(BenchObjects * 18 + cPackageHeaderSize, 7), Middle(Source.size()), Back(Source.size());
  for (auto _ : AState) {
    std::memcpy(Middle.data(), Source.data(), Source.size());
    std::memcpy(Back.data(), Middle.data(), Middle.size());
    benchmark::DoNotOptimize(Back.data());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(Source.size()));
}
BENCHMARK(FramePackageMemcpyBaseline);

// A LAN connection pair: the server echoes every package it takes.
void LoopbackRoundTripLan(benchmark::State& AState)
{
  TServerSocket Server;
  Server.BindAddress = "127.0.0.1";
  TXPackage ServerReceive;
  ServerReceive.Clear();
  Server.OnClientRead = [&](TCustomWinSocket* ASocket) {
    // One read event may leave more than one package waiting, so this reads until ReadFromSocket
    // returns false and answers each from the same object.
    while (ServerReceive.ReadFromSocket(ASocket))
      ServerReceive.SendToSocket(ServerReceive.GetSenderID(), ServerReceive.GetTargetID(), ASocket);
  };
  if (!Server.Open()) {
    AState.SkipWithError("cannot listen on 127.0.0.1");
    return;
  }
  TClientSocket Client;
  Client.Host = "127.0.0.1";
  Client.Port = Server.ListeningPort();
  TXPackage Echo;
  Echo.Clear();
  Integer Echoes = 0;
  Client.OnRead = [&](TCustomWinSocket* ASocket) {
    while (Echo.ReadFromSocket(ASocket))
      ++Echoes;
  };
  Client.Open();
  NetPollUntil([&] { return Client.Socket() != nullptr; }, 5000);
  TXPackage Ping;
  Ping.Reset(1200);
  Ping.WriteBuffer(std::string(64, 'p').data(), 64);
  for (auto _ : AState) {
    // Taken before the send, so the echo cannot be counted ahead of it: with 3 echoes seen, the
    // loop waits for the 4th.
    const Integer Wanted = Echoes + 1;
    Ping.SendToSocket(1, 2, Client.Socket());
    while (Echoes < Wanted)
      NetPoll();
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(LoopbackRoundTripLan)->UseRealTime();

// The same exchange with nothing but Asio: one context polled on this thread, 78 bytes each way.
void LoopbackRoundTripAsio(benchmark::State& AState)
{
  using asio::ip::tcp;
  // Declared first so that it is destroyed last: the acceptor and the sockets must not outlive
  // their context.
  asio::io_context Context;
  tcp::acceptor Acceptor(Context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket Served(Context), Client(Context);
  // A blocking connect before accept works on one thread because the acceptor already listens and
  // the system completes the connection into its queue.
  Client.connect(Acceptor.local_endpoint());
  Acceptor.accept(Served);
  Served.set_option(tcp::no_delay(true));
  Client.set_option(tcp::no_delay(true));
  std::array<char, 78> ServerBuffer{}, ClientBuffer{}, Message{};
  std::function<void()> ServeOne = [&] {
    asio::async_read(Served, asio::buffer(ServerBuffer), [&](const asio::error_code& AError, size_t) {
      if (AError)
        return;
      // Sends back the buffer just read, so the next read starts only once this write has finished
      // with it.
      asio::async_write(Served, asio::buffer(ServerBuffer), [&](const asio::error_code& AWriteError, size_t) {
        if (!AWriteError)
          ServeOne();
      });
    });
  };
  ServeOne();
  for (auto _ : AState) {
    bool Back = false;
    asio::async_write(Client, asio::buffer(Message), [](const asio::error_code&, size_t) {});
    asio::async_read(Client, asio::buffer(ClientBuffer), [&](const asio::error_code&, size_t) { Back = true; });
    while (!Back) {
      // A context that ran out of work stays stopped, and poll would do nothing until it is
      // restarted.
      Context.restart();
      Context.poll();
    }
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(LoopbackRoundTripAsio)->UseRealTime();

} // namespace
