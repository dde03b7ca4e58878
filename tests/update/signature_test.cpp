/*
 * Checks the signing, Base64 and SHA-256 helpers on their own, mostly with input they must refuse.
 */
#include <gtest/gtest.h>

#include "rtl/streams.h"
#include "update/signature.h"

TEST(UpdateSignature, ASignatureVerifiesOnlyForItsBytesAndKey)
{
  const TUpdateKeyPair Key = GenerateUpdateKeyPair();
  const TUpdateKeyPair Other = GenerateUpdateKeyPair();
  const String Bytes = "the description bytes";
  const String Signature = SignUpdateBytes(Bytes, Key.PrivateKey);
  EXPECT_TRUE(VerifyUpdateBytes(Bytes, Signature, Key.PublicKey));
  EXPECT_FALSE(VerifyUpdateBytes(Bytes + "!", Signature, Key.PublicKey));
  EXPECT_FALSE(VerifyUpdateBytes(Bytes, Signature, Other.PublicKey));
  EXPECT_FALSE(VerifyUpdateBytes(Bytes, SignUpdateBytes(Bytes, Other.PrivateKey), Key.PublicKey));
  // Each text fails differently: empty, too short, a whole group of four missing, 88 letters that
  // decode to 66 bytes, and a character outside the Base64 alphabet at unchanged length.
  for (const String& Bad : {String(), String("abc"), Signature.substr(4), String(88, 'A'), "!" + Signature.substr(1)}) {
    SCOPED_TRACE(Bad);
    EXPECT_FALSE(VerifyUpdateBytes(Bytes, Bad, Key.PublicKey));
  }
  EXPECT_FALSE(VerifyUpdateBytes(Bytes, Signature, String()));
  EXPECT_FALSE(VerifyUpdateBytes(Bytes, Signature, "AAAA"));
  EXPECT_THROW(SignUpdateBytes(Bytes, "short"), Exception);
}

TEST(UpdateSignature, Base64RoundTripsAndRefusesOtherText)
{
  // Lengths 0 to 4 cover endings with no, two and one padding signs. The explicit length 3 keeps
  // the leading zero byte.
  for (const String& S : {String(), String("f"), String("fo"), String("foo"), String("foob"), String("\0\xff\x10", 3)}) {
    String Back;
    ASSERT_TRUE(Base64Decode(Base64Encode(S), Back));
    EXPECT_EQ(Back, S);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  String Out;
  // Decoding is strict: an incomplete group, a space, padding inside a group, padding alone and a
  // trailing line break are all refused.
  for (const char* Bad : {"Zm9", "Zm9v YmFy", "Zm=v", "====", "Zm9v\n"})
    EXPECT_FALSE(Base64Decode(Bad, Out)) << Bad;
}

TEST(UpdateSignature, Sha256OfBytesAndStreams)
{
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TStringStream Stream(String(3000000, 'q'));
  EXPECT_EQ(Sha256OfStream(&Stream), Sha256Hex(String(3000000, 'q')));
  EXPECT_TRUE(IsSha256Hex(Sha256Hex("x")));
  // Capital digits count as hexadecimal too; 63 digits or a "g" do not pass.
  EXPECT_TRUE(IsSha256Hex(String(64, 'F')));
  EXPECT_FALSE(IsSha256Hex(String(63, 'f')));
  EXPECT_FALSE(IsSha256Hex(String(64, 'g')));
}
