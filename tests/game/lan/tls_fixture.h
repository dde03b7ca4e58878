// tls_fixture.h - certificates made by the test: a certification authority and a server certificate
// for 127.0.0.1 that it signed, written as PEM files into a folder.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

// Holds paths only. The authority's private key is never written, so nothing more can be signed by
// it once MakeTestAuthority returns.
struct TTestAuthority
{
  std::string CAFile;           // the authority's certificate
  std::string CertificateFile;  // the server's, signed by the authority
  std::string KeyFile;          // the server's key
};

namespace tls_fixture {

// The caller owns the key and releases it with EVP_PKEY_free.
inline EVP_PKEY* NewKey() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"); }

inline void AddExtension(X509* ACert, X509* AIssuer, int ANid, const char* AValue)
{
  X509V3_CTX Context;
  X509V3_set_ctx_nodb(&Context);
  // The context names issuer and subject for extensions that refer to them; for the self-signed
  // authority both are the same certificate.
  X509V3_set_ctx(&Context, AIssuer, ACert, nullptr, nullptr, 0);
  X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue);
  X509_add_ext(ACert, Extension, -1);
  // X509_add_ext stores a copy, so the extension made here still has to be freed.
  X509_EXTENSION_free(Extension);
}

// The result has no issuer and no signature yet; the caller sets the issuer, adds extensions and
// signs, in that order.
inline X509* NewCertificate(EVP_PKEY* AKey, const char* AName, long ASerial)
{
  X509* Cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(Cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(Cert), ASerial);
  // Valid from an hour ago until 24 hours from now, so a small clock difference does not make it
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(Cert), 3600L * 24);
  // The certificate takes its own reference to the key, so the caller still frees AKey.
  X509_set_pubkey(Cert, AKey);
  X509_NAME* Name = X509_get_subject_name(Cert);
  X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(AName), -1, -1, 0);
  return Cert;
}

inline void WritePem(const std::string& AFile, X509* ACert, EVP_PKEY* AKey)
{
  FILE* File = std::fopen(AFile.c_str(), "w");
  if (ACert)
    PEM_write_X509(File, ACert);
  // With no cipher given the key is written unencrypted, so loading it needs no passphrase.
  if (AKey)
    PEM_write_PrivateKey(File, AKey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(File);
}

} // namespace tls_fixture

// Makes an authority named AName and a server certificate for 127.0.0.1 in AFolder.
inline TTestAuthority MakeTestAuthority(const std::string& AFolder, const char* AName)
{
  using namespace tls_fixture;
  TTestAuthority Files{AFolder + "/" + AName + "-ca.pem", AFolder + "/" + AName + "-server.pem",
                       AFolder + "/" + AName + "-server.key"};
  EVP_PKEY* CAKey = NewKey();
  X509* CA = NewCertificate(CAKey, AName, 1);
  X509_set_issuer_name(CA, X509_get_subject_name(CA));
  AddExtension(CA, CA, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(CA, CA, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signing comes last because the signature covers the names and extensions; a later change would
  // invalidate it.
  X509_sign(CA, CAKey, EVP_sha256());

  EVP_PKEY* ServerKey = NewKey();
  X509* Server = NewCertificate(ServerKey, "lobby", 2);
  X509_set_issuer_name(Server, X509_get_subject_name(CA));
  // A client that checks the address it connected to matches it against this IP entry, not against
  // the common name "lobby".
  AddExtension(Server, CA, NID_subject_alt_name, "IP:127.0.0.1");
  AddExtension(Server, CA, NID_basic_constraints, "CA:FALSE");
  // Signed with the authority's key, not the server's own, so the server certificate verifies
  // against CAFile.
  X509_sign(Server, CAKey, EVP_sha256());

  WritePem(Files.CAFile, CA, nullptr);
  WritePem(Files.CertificateFile, Server, nullptr);
  WritePem(Files.KeyFile, nullptr, ServerKey);
  X509_free(Server);
  X509_free(CA);
  EVP_PKEY_free(ServerKey);
  EVP_PKEY_free(CAKey);
  return Files;
}
