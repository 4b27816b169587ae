#include "platform/TlsSettings.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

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

}  // namespace

void ApplyTlsPolicy(SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    const std::string extra = GetDeploymentValue(Deployment::ExtraCaFile);
    if (extra.empty() || X509_STORE_load_file(SSL_CTX_get_cert_store(context), extra.c_str()) == 1) return;
    const std::string variable(DeploymentVariable(Deployment::ExtraCaFile));
    throw TransportError(TransportError::Kind::Tls,
                         "cannot load the CA file " + extra + " (" + variable + "): " + TakeTlsErrors());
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
