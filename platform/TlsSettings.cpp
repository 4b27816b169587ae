#include "platform/TlsSettings.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <mutex>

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

// The file as it stands: a store loaded from another name or another version of it is stale.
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

X509_STORE* LoadTrustStore(const std::string& extraCaFile) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) throw TransportError(TransportError::Kind::Tls, "cannot create a trust store: " + TakeTlsErrors());
    X509_STORE_set_default_paths(store);
    if (extraCaFile.empty() || X509_STORE_load_file(store, extraCaFile.c_str()) == 1) return store;
    X509_STORE_free(store);
    const std::string variable(DeploymentVariable(Deployment::ExtraCaFile));
    throw TransportError(TransportError::Kind::Tls,
                         "cannot load the CA file " + extraCaFile + " (" + variable + "): " + TakeTlsErrors());
}

}  // namespace

void TrustSystemStoreAnd(SSL_CTX* context, const std::string& extraCaFile) {
    // Parsing the system bundle costs more than a handshake, so every connection shares one store,
    // loaded again only when the extra file changes. Kept for the life of the process.
    static std::mutex mutex;
    static FileIdentity loadedFrom;
    static X509_STORE* store = nullptr;
    const std::lock_guard lock(mutex);
    FileIdentity now = IdentityOf(extraCaFile);
    if (store == nullptr || !now.Same(loadedFrom)) {
        X509_STORE* fresh = LoadTrustStore(extraCaFile);
        X509_STORE_free(store);
        store = fresh;
        loadedFrom = std::move(now);
    }
    SSL_CTX_set1_cert_store(context, store);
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
