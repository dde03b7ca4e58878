/*
 * Turns update keys, signatures and file contents into text and back, and checks them through
 * OpenSSL's EVP calls. Keys and signatures travel as base64 and are raw bytes only within a call,
 * so signing and verifying both start by decoding and end or stop there on a wrong length. Making
 * keys and signing throw Exception on failure, while verifying and the text tests answer false.
 * Nothing is kept between calls, and the OpenSSL objects sit in owning pointers, so an early
 * return or a throw frees them.
 */
#include "update/signature.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "rtl/exceptions.h"
#include "rtl/streams.h"

#ifndef TERVANE_UPDATE_PUBLIC_KEY
#define TERVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace {

constexpr const char* cSigAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct TSigKeyFree { void operator()(EVP_PKEY* P) const { EVP_PKEY_free(P); } };
struct TSigMdFree { void operator()(EVP_MD_CTX* P) const { EVP_MD_CTX_free(P); } };
using TSigKey = std::unique_ptr<EVP_PKEY, TSigKeyFree>;
using TSigMd = std::unique_ptr<EVP_MD_CTX, TSigMdFree>;

// The 32 raw bytes of a base64 key, or false.
bool SigRawKey(const String& AText, String& ARaw)
{
  // 32 bytes make 44 characters ending in one "=". On false, ARaw may still hold partly decoded or
  // wrongly sized bytes.
  return Base64Decode(AText, ARaw) && ARaw.size() == 32;
}

String SigHex(const unsigned char* ABytes, size_t ACount)
{
  static const char Digits[] = "0123456789abcdef";
  String Out;
  for (size_t I = 0; I < ACount; ++I) {
    // The high half comes first: byte 0xA7 gives "a7".
    Out += Digits[ABytes[I] >> 4];
    Out += Digits[ABytes[I] & 15];
  }
  return Out;
}

}  // namespace

String Base64Encode(std::string_view ABytes)
{
  String Out;
  size_t I = 0;
  // Written as I + 3 <= size because size - 3 would wrap round for texts under three bytes.
  for (; I + 3 <= ABytes.size(); I += 3) {
    // The Byte casts matter: a char may be signed, and a value above 127 would spread its sign
    // bits over the other two bytes. "Man" gives 0x4D616E, cut into 19, 22, 5, 46, which is
    // "TWFu".
    const unsigned V = (Byte(ABytes[I]) << 16) | (Byte(ABytes[I + 1]) << 8) | Byte(ABytes[I + 2]);
    for (int S = 18; S >= 0; S -= 6)
      Out += cSigAlphabet[(V >> S) & 63];
  }
  if (I + 1 == ABytes.size()) {
    // One byte left over: its 8 bits fill two characters, the last four bits being zero, so "M"
    // gives "TQ==".
    const unsigned V = Byte(ABytes[I]) << 16;
    Out += cSigAlphabet[(V >> 18) & 63];
    Out += cSigAlphabet[(V >> 12) & 63];
    Out += "==";
  } else if (I + 2 == ABytes.size()) {
    // Two bytes left over fill three characters: "Ma" gives "TWE=".
    const unsigned V = (Byte(ABytes[I]) << 16) | (Byte(ABytes[I + 1]) << 8);
    Out += cSigAlphabet[(V >> 18) & 63];
    Out += cSigAlphabet[(V >> 12) & 63];
    Out += cSigAlphabet[(V >> 6) & 63];
    Out += '=';
  }
  return Out;
}

bool Base64Decode(std::string_view AText, String& ABytes)
{
  // AText must not be a view of ABytes, which is emptied before the text is read. On false, ABytes
  // keeps the groups decoded so far.
  ABytes.clear();
  if (AText.size() % 4 != 0)
    return false;
  for (size_t I = 0; I < AText.size(); I += 4) {
    unsigned V = 0;
    int Pad = 0;
    for (size_t J = 0; J < 4; ++J) {
      const char C = AText[I + J];
      unsigned D = 0;
      // Padding counts only in the last two places of the last group. Elsewhere "=" falls through
      // to the alphabet search and is refused.
      if (C == '=' && I + 4 == AText.size() && J >= 2) {
        ++Pad;
      } else {
        // Nothing may follow padding within the group: "TQ=A" is refused.
        if (Pad > 0)
          return false;
        // strchr also finds the terminating zero, so a zero character must be sorted out first or
        // it would count as digit 64.
        const char* P = C ? std::strchr(cSigAlphabet, C) : nullptr;
        if (!P)
          return false;
        D = unsigned(P - cSigAlphabet);
      }
      V = (V << 6) | D;
    }
    // V holds 24 bits, padded places as zeros. "TWE=" gives 0x4D6100 with Pad 1, so two bytes come
    // out.
    ABytes += char(V >> 16);
    if (Pad < 2)
      ABytes += char((V >> 8) & 255);
    if (Pad < 1)
      ABytes += char(V & 255);
  }
  return true;
}

TUpdateKeyPair GenerateUpdateKeyPair()
{
  unsigned char Seed[32];
  if (RAND_bytes(Seed, sizeof(Seed)) != 1)
    throw Exception("No random bytes for a key pair");
  // For Ed25519 the raw private key is the seed itself; the public key is computed from it.
  TSigKey Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Seed, sizeof(Seed)));
  unsigned char Public[32];
  size_t PublicSize = sizeof(Public);
  if (!Key || EVP_PKEY_get_raw_public_key(Key.get(), Public, &PublicSize) != 1)
    throw Exception("Cannot make an Ed25519 key pair");
  TUpdateKeyPair Pair;
  Pair.PrivateKey = Base64Encode(std::string_view(reinterpret_cast<char*>(Seed), sizeof(Seed)));
  Pair.PublicKey = Base64Encode(std::string_view(reinterpret_cast<char*>(Public), PublicSize));
  return Pair;
}

String SignUpdateBytes(std::string_view ABytes, const String& APrivateKey)
{
  String Raw;
  if (!SigRawKey(APrivateKey, Raw))
    throw Exception("The private key is not 32 bytes of base64");
  TSigKey Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(Raw.data()), Raw.size()));
  TSigMd Md(EVP_MD_CTX_new());
  unsigned char Signature[64];
  size_t Size = sizeof(Signature);
  // The digest arguments are null because Ed25519 does its own hashing; it signs the whole text in
  // one call.
  if (!Key || !Md || EVP_DigestSignInit(Md.get(), nullptr, nullptr, nullptr, Key.get()) != 1 ||
      EVP_DigestSign(Md.get(), Signature, &Size, reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size()) != 1)
    throw Exception("Cannot sign with the private key");
  return Base64Encode(std::string_view(reinterpret_cast<char*>(Signature), Size));
}

bool VerifyUpdateBytes(std::string_view ABytes, const String& ASignature, const String& APublicKey)
{
  String Raw, Signature;
  if (!SigRawKey(APublicKey, Raw) || !Base64Decode(ASignature, Signature) || Signature.size() != 64)
    return false;
  TSigKey Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(Raw.data()), Raw.size()));
  TSigMd Md(EVP_MD_CTX_new());
  // EVP_DigestVerify gives 0 for a mismatch and may give a negative number for other errors, so
  // only a comparison with 1 will do.
  return Key && Md && EVP_DigestVerifyInit(Md.get(), nullptr, nullptr, nullptr, Key.get()) == 1 &&
         EVP_DigestVerify(Md.get(), reinterpret_cast<const unsigned char*>(Signature.data()), Signature.size(),
                          reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size()) == 1;
}

String BuiltInUpdatePublicKey()
{
  return TERVANE_UPDATE_PUBLIC_KEY;
}

bool IsUpdatePublicKey(const String& AText)
{
  String Raw;
  return SigRawKey(AText, Raw);
}

String Sha256Hex(std::string_view ABytes)
{
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  EVP_Digest(ABytes.data(), ABytes.size(), Digest, &Size, EVP_sha256(), nullptr);
  return SigHex(Digest, Size);
}

String Sha256OfStream(TStream* AStream)
{
  TSigMd Md(EVP_MD_CTX_new());
  if (!Md || EVP_DigestInit_ex(Md.get(), EVP_sha256(), nullptr) != 1)
    throw Exception("Cannot start SHA-256");
  AStream->SetPosition(0);
  // One mebibyte is taken from the heap, as it could be too much for a worker's stack.
  std::unique_ptr<char[]> Buffer(new char[1 << 20]);
  for (;;) {
    const Integer N = AStream->Read(Buffer.get(), 1 << 20);
    if (N <= 0)
      break;
    EVP_DigestUpdate(Md.get(), Buffer.get(), size_t(N));
  }
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  EVP_DigestFinal_ex(Md.get(), Digest, &Size);
  return SigHex(Digest, Size);
}

bool IsSha256Hex(std::string_view AText)
{
  if (AText.size() != 64)
    return false;
  for (char C : AText)
    if (!std::isxdigit(static_cast<unsigned char>(C)))
      return false;
  return true;
}
