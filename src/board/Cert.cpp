// `gazeflight serve --make-cert DIR`: a self-signed certificate for a board
// on a home network, so a headset's browser can reach it over HTTPS.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "board/Serve.h"

namespace gf::board {

namespace {

// The names a headset may use for this machine: its host name (and its
// .local name on a home network), localhost, and each address it has.
std::string SubjectAltNames() {
  std::set<std::string> names = {"DNS:localhost", "IP:127.0.0.1", "IP:::1"};
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
    names.insert(std::string("DNS:") + host);
    if (!std::string(host).ends_with(".local")) names.insert(std::string("DNS:") + host + ".local");
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr) continue;
      char text[INET6_ADDRSTRLEN] = {};
      if (i->ifa_addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
      else if (i->ifa_addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
      if (text[0] && std::string(text).find('%') == std::string::npos) names.insert(std::string("IP:") + text);
    }
    freeifaddrs(list);
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

bool AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Opened only if it does not exist yet, with `mode` from the start (a key
// is never readable by others, not even for a moment).
FILE* CreateNew(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return fd < 0 ? nullptr : fdopen(fd, "w");
}

}  // namespace

int MakeCertificate(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string certPath = folder + "/cert.pem", keyPath = folder + "/key.pem";
  for (const std::string& p : {certPath, keyPath})
    if (std::filesystem::exists(p, ec)) {
      std::fprintf(stderr, "gazeflight: serve: %s exists already; move it away to make a new pair\n", p.c_str());
      return 2;
    }

  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  unsigned char serial[16];
  ok = ok && RAND_bytes(serial, sizeof serial) == 1;
  serial[0] &= 0x7F;  // a positive serial number
  if (ok) {
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
  }
  ok = ok && X509_set_version(cert, 2) == 1;
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -3600) &&
       X509_gmtime_adj(X509_getm_notAfter(cert), 825L * 86400);
  ok = ok && X509_set_pubkey(cert, key) == 1;
  X509_NAME* name = ok ? X509_get_subject_name(cert) : nullptr;
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("Gazeflight board"), -1, -1, 0) == 1;
  ok = ok && X509_set_issuer_name(cert, name) == 1;
  const std::string alt = SubjectAltNames();
  ok = ok && AddExtension(cert, NID_subject_alt_name, alt) && AddExtension(cert, NID_basic_constraints, "CA:FALSE") &&
       AddExtension(cert, NID_key_usage, "critical,digitalSignature") &&
       AddExtension(cert, NID_ext_key_usage, "serverAuth");
  ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;

  int status = 0;
  if (!ok) {
    std::fprintf(stderr, "gazeflight: serve: could not make a certificate\n");
    status = 3;
  } else {
    FILE* k = CreateNew(keyPath, 0600);
    FILE* c = k ? CreateNew(certPath, 0644) : nullptr;
    const bool written = k && c && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                         PEM_write_X509(c, cert) == 1;
    // Both files are closed whatever the other's close said.
    const bool keyClosed = !k || std::fclose(k) == 0;
    const bool certClosed = !c || std::fclose(c) == 0;
    const bool closed = keyClosed && certClosed;
    if (!written || !closed) {
      std::fprintf(stderr, "gazeflight: serve: cannot write the pair into %s\n", folder.c_str());
      if (k) std::filesystem::remove(keyPath, ec);  // only what this call made
      if (c) std::filesystem::remove(certPath, ec);
      status = 4;
    } else {
      std::printf("%s\n%s\nnames: %s\n", certPath.c_str(), keyPath.c_str(), alt.c_str());
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return status;
}

}  // namespace gf::board
