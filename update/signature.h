// signature.h - what proves an update genuine: Ed25519 signatures of the update description
// (scheme "ed25519-v1", signature and keys in base64) and SHA-256 digests of the files it lists.
// Over OpenSSL's libcrypto. Any thread.
#pragma once

#include <string_view>

#include "rtl/types.h"

class TStream;

inline constexpr const char* cUpdateSignatureScheme = "ed25519-v1";

// Standard base64 with padding; Decode is false for any other text (blanks included).
String Base64Encode(std::string_view ABytes);
bool Base64Decode(std::string_view AText, String& ABytes);

struct TUpdateKeyPair
{
  String PublicKey;     // base64 of the 32 raw bytes
  String PrivateKey;    // base64 of the 32 raw bytes of the seed
};

// A fresh key pair from the system's random source; throws Exception when that fails.
TUpdateKeyPair GenerateUpdateKeyPair();
// The base64 signature of ABytes; throws Exception for a malformed private key.
String SignUpdateBytes(std::string_view ABytes, const String& APrivateKey);
// True when ASignature (base64) is a valid signature of ABytes by APublicKey (base64). False for
// malformed keys or signatures.
bool VerifyUpdateBytes(std::string_view ABytes, const String& ASignature, const String& APublicKey);

// The public key the updater trusts by default, set at build time (TERVANE_UPDATE_PUBLIC_KEY);
// empty when the build has none. The file named cUpdatePublicKeyFile beside the program replaces it.
String BuiltInUpdatePublicKey();
inline constexpr const char* cUpdatePublicKeyFile = "update.pub";
// True for the text of a public key: base64 of 32 bytes.
bool IsUpdatePublicKey(const String& AText);

// Lower-case hexadecimal SHA-256.
String Sha256Hex(std::string_view ABytes);
// Of the whole stream from its start; the position ends at the end. Throws the stream's errors.
String Sha256OfStream(TStream* AStream);
// A text of 64 hexadecimal digits (either case).
bool IsSha256Hex(std::string_view AText);
