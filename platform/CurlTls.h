// What our libcurl transfers (SMTP and HTTPS) ask of TLS, as our IMAP client does (TlsSettings.h): a
// verified peer and host name, TLS 1.2 or later, and the process's one trust store, which the caller's
// context callback installs in place of anything of libcurl's own.
#pragma once

#include <curl/curl.h>

namespace juv {

// Sets those options through set(option, value), the caller's way of setting one and reporting a refusal;
// data is what libcurl hands installStore.
template <class Setter>
void SetCurlTls(const Setter& set, curl_ssl_ctx_callback installStore, const void* data) {
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // No bundle of libcurl's is loaded, nor a store kept from one connection for the next.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    // libcurl would otherwise mark the shared store to take any certificate in it for an anchor, for
    // the IMAP client's connections too: every chain ends at a root of the store.
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
    set(CURLOPT_SSL_CTX_FUNCTION, installStore);
    set(CURLOPT_SSL_CTX_DATA, data);
}

}  // namespace juv
