#include "platform/TlsSettings.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/Deployment.h"
#include "platform/TransportError.h"

namespace juv {

namespace {

bool IsIpLiteral(const std::string& host) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    if (ip == nullptr) return false;
    ASN1_OCTET_STRING_free(ip);
    return true;
}

// SSL_set_tlsext_host_name without the C-style cast inside that macro: the name sent for SNI.
bool SendHostName(SSL* ssl, const std::string& host) {
    return SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str())) == 1;
}

// A file as it stands: a store loaded from another name or another version of it is stale.
struct FileIdentity {
    std::string path;
    struct stat st {};
    bool Same(const FileIdentity& o) const {
        return path == o.path && st.st_dev == o.st.st_dev && st.st_ino == o.st.st_ino && st.st_size == o.st.st_size &&
               st.st_mtim.tv_sec == o.st.st_mtim.tv_sec && st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec;
    }
};

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id{path, {}};
    if (!path.empty() && ::stat(path.c_str(), &id.st) != 0) id.st = {};
    return id;
}

// Where OpenSSL finds one of the system's sources of CAs: the variable's value, or its compiled default.
std::string SystemPath(const char* variable, const char* compiled) {
    const char* set = std::getenv(variable);
    return set != nullptr ? set : compiled;
}

// What a store is built from: the system's bundle and folder of CAs (a folder's time changes with its
// entries), and the extra file.
std::vector<FileIdentity> TrustFiles(const std::string& extraCaFile) {
    return {IdentityOf(SystemPath(X509_get_default_cert_file_env(), X509_get_default_cert_file())),
            IdentityOf(SystemPath(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())),
            IdentityOf(extraCaFile)};
}

bool SameFiles(const std::vector<FileIdentity>& a, const std::vector<FileIdentity>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FileIdentity& x, const FileIdentity& y) { return x.Same(y); });
}

X509_STORE* LoadTrustStore(const std::string& extraCaFile) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        throw TransportError(TransportError::Kind::Tls, "cannot create a trust store: " + TakeTlsErrors());
    X509_STORE_set_default_paths(store);
    if (extraCaFile.empty() || X509_STORE_load_file(store, extraCaFile.c_str()) == 1) return store;
    X509_STORE_free(store);
    const std::string variable(DeploymentVariable(Deployment::ExtraCaFile));
    throw TransportError(TransportError::Kind::Tls,
                         "cannot load the CA file " + extraCaFile + " (" + variable + "): " + TakeTlsErrors());
}

// The process's one trust store and the files it was built from, kept for the life of the process.
// A context takes its own reference: a store built again leaves the connections on the old one whole.
struct SharedTrustStore {
    std::mutex mutex;
    X509_STORE* store = nullptr;
    std::vector<FileIdentity> builtFrom;
    size_t builds = 0;
};

SharedTrustStore& TheTrustStore() {
    static SharedTrustStore shared;
    return shared;
}

}  // namespace

void TrustSystemStoreAnd(SSL_CTX* context, const std::string& extraCaFile) {
    // Parsing the system bundle costs more than a handshake, so every connection shares one store; a
    // stat of its few files at each connection tells when it must be built again.
    std::vector<FileIdentity> files = TrustFiles(extraCaFile);
    SharedTrustStore& shared = TheTrustStore();
    const std::lock_guard lock(shared.mutex);
    if (shared.store == nullptr || !SameFiles(files, shared.builtFrom)) {
        X509_STORE* fresh = LoadTrustStore(extraCaFile);
        X509_STORE_free(shared.store);
        shared.store = fresh;
        shared.builtFrom = std::move(files);
        ++shared.builds;
    }
    SSL_CTX_set1_cert_store(context, shared.store);
}

size_t TrustStoreBuilds() {
    SharedTrustStore& shared = TheTrustStore();
    const std::lock_guard lock(shared.mutex);
    return shared.builds;
}

void ApplyTlsPolicy(SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    TrustSystemStoreAnd(context, GetDeploymentValue(Deployment::ExtraCaFile));
}

void ExpectPeerHost(SSL* ssl, const std::string& host) {
    bool set;
    if (IsIpLiteral(host)) {
        set = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        set = SendHostName(ssl, host) && SSL_set1_host(ssl, host.c_str()) == 1;
    }
    if (!set)
        throw TransportError(TransportError::Kind::Tls, "cannot check the host name " + host + ": " + TakeTlsErrors());
}

std::string TakeTlsErrors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

}  // namespace juv
