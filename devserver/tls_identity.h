// Throw-away certificate authority and server certificate, minted with OpenSSL per run.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace qitong::devserver {

// PEM texts of one minted identity: a CA certificate and a server certificate it signed
// (SAN IP:127.0.0.1 and DNS:localhost, server authentication), with the server's private key.
struct TlsIdentity {
  std::string caCertPem;
  std::string serverCertPem;
  std::string serverKeyPem;
};

// Mints a fresh identity (EC P-256 keys, valid from one day ago for 30 days). False with `error`
// set when OpenSSL fails.
bool MintTlsIdentity(TlsIdentity& out, std::string& error);

// A server-side TLS context (TLS 1.2 and up) holding the identity's certificate and key, or
// nullptr with `error` set. The caller frees it with SSL_CTX_free.
SSL_CTX* NewServerContext(const TlsIdentity& identity, std::string& error);

// Writes `text` to `path` as a new file (one there is removed first): for its owner alone when
// `mode` gives others nothing (0600), else readable by all (0644). False on failure.
bool WriteTextFile(const std::string& path, const std::string& text, unsigned mode);

}  // namespace qitong::devserver
