// Throw-away certificate authority and server certificate, minted with OpenSSL per run.
#include "devserver/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>

#include "platform/folder_files.h"

namespace qitong::devserver {
namespace {

// Makes a self-signed CA and a server certificate signed by it, hands both out as PEM text with
// the server's key, and turns that text into an OpenSSL server context. Minting builds the CA
// first, because the server certificate takes its issuer name, its authority key identifier and
// its signature from it. OpenSSL objects sit in owning pointers with these deleters, so early
// returns release them. Failures come back as a false or null result with a message drawn from
// OpenSSL's error queue.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Takes the oldest queued error, usually the root cause, and then empties the queue so that a
// later failure does not report a leftover.
std::string OpenSslError(const char* what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

PkeyPtr NewKey() { return PkeyPtr(EVP_EC_gen("P-256")); }

// The context lets OpenSSL compute values such as "hash" from `cert` and "keyid" from `issuer`, so
// the subject's public key must be set before this is called.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, at the end for position -1, so `ext` is freed here whether or not
  // it succeeded.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool SetRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // 0xFF becomes 0x7F, for example; with the top bit clear, the DER integer needs no extra leading
  // zero byte and stays within 16 bytes.
  bytes[0] &= 0x7F;  // positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (bn == nullptr) return false;
  // Writes into the certificate's own serial object; the returned pointer is that same object and
  // must not be freed.
  bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// Gives an unsigned certificate without issuer or extensions; the caller adds these and signs
// last.
X509Ptr NewCertificate(EVP_PKEY* subjectKey, const char* commonName) {
  X509Ptr cert(X509_new());
  if (!cert) return nullptr;
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  if (!SetRandomSerial(cert.get())) return nullptr;
  // Starting a day back lets a peer whose clock runs somewhat behind accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("qitong-devserver"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied out before `bio` is released.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// No cipher is passed, so the key is written unencrypted and NewServerContext can read it without
// a passphrase.
std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

bool MintTlsIdentity(TlsIdentity& out, std::string& error) {
  PkeyPtr caKey = NewKey();
  PkeyPtr serverKey = NewKey();
  if (!caKey || !serverKey) {
    error = OpenSslError("key generation failed");
    return false;
  }

  X509Ptr ca = NewCertificate(caKey.get(), "qitong-devserver throw-away CA");
  if (!ca) {
    error = OpenSslError("CA certificate failed");
    return false;
  }
  // Issuer equals subject: the CA is self-signed.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  // The subject key identifier must be in place before the server certificate is built, whose
  // "keyid:always" is taken from it. Signing comes last because the signature covers the
  // extensions; X509_sign returns the signature size, or 0 on failure.
  if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    error = OpenSslError("CA certificate failed");
    return false;
  }

  X509Ptr server = NewCertificate(serverKey.get(), "localhost");
  if (!server) {
    error = OpenSslError("server certificate failed");
    return false;
  }
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  if (!AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(server.get(), ca.get(), NID_key_usage,
                    "critical,digitalSignature,keyEncipherment") ||
      !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
    error = OpenSslError("server certificate failed");
    return false;
  }

  // The CA's private key is not handed out and is freed on return, so nothing more can be signed
  // under this CA.
  out.caCertPem = CertPem(ca.get());
  out.serverCertPem = CertPem(server.get());
  out.serverKeyPem = KeyPem(serverKey.get());
  if (out.caCertPem.empty() || out.serverCertPem.empty() || out.serverKeyPem.empty()) {
    error = OpenSslError("writing PEM failed");
    return false;
  }
  return true;
}

SSL_CTX* NewServerContext(const TlsIdentity& identity, std::string& error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) {
    error = OpenSslError("SSL_CTX_new failed");
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // SSL_write may report part of the data as written, and a retry may pass the same bytes from a
  // different address, as when a send buffer is reallocated.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // No session tickets: every connection does a full handshake, so nothing survives a restart.
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);

  // The memory BIOs read the identity's strings in place, without copying them.
  BioPtr certBio(BIO_new_mem_buf(identity.serverCertPem.data(),
                                 static_cast<int>(identity.serverCertPem.size())));
  BioPtr keyBio(BIO_new_mem_buf(identity.serverKeyPem.data(),
                                static_cast<int>(identity.serverKeyPem.size())));
  X509Ptr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  PkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  // The context takes its own references to certificate and key, so the local owners may release
  // theirs. The last check confirms that the two belong together.
  if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    error = OpenSslError("loading the server identity failed");
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

bool WriteTextFile(const std::string& path, const std::string& text, unsigned mode) {
  // Made anew, never through a link planted at the name: the file is removed first.
  platform::RemoveIn(platform::kNoFolder, path);
  // Only the group and other bits of `mode` count: 0600 & 077 is 0 and picks the private mode,
  // 0644 & 077 is 044 and picks the other.
  const int fd = platform::OpenIn(platform::kNoFolder, path,
                                  (mode & 077) == 0 ? platform::OpenMode::kCreateNewPrivate
                                                    : platform::OpenMode::kCreateNew);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const std::int64_t n = platform::WriteSome(fd, text.data() + done, text.size() - done);
    // A short write just continues from `done`; zero counts as failure too, or the loop might
    // never end.
    if (n <= 0) {
      platform::CloseFile(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The result of closing decides the outcome, even when all bytes were accepted.
  return platform::CloseFile(fd);
}

}  // namespace qitong::devserver
