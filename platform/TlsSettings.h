// The TLS policy of every mail connection, shared by our IMAP client and the SMTP sender:
// TLS 1.2 or later, the server's certificate chain verified against the system trust store plus
// the extra CA file named by JUV_CA_FILE (local test servers), and the host name checked.
#pragma once

#include <cstddef>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace juv {

// How a mail connection becomes TLS: at once, or by a STARTTLS that must succeed before anything
// else is said. The caller chooses (for instance from the port).
enum class MailTls { Implicit, StartTls };

// TLS 1.2 or later, peer verification on, the system store and the deployment's extra CA file
// (Deployment::ExtraCaFile, read at each call) trusted.
// Throws TransportError (Tls) when the extra CA file cannot be loaded.
void ApplyTlsPolicy(SSL_CTX* context);

// Makes the context trust the system store and extraCaFile (none when empty), through one store that
// every context of the process shares, built at the first call and again when one of its files (the
// system's bundle and folder of CAs, extraCaFile) has changed: each call looks at them with a stat.
// Safe from any thread. Throws TransportError (Tls) when the extra CA file cannot be loaded.
void TrustSystemStoreAnd(SSL_CTX* context, const std::string& extraCaFile);

// How many times the process has built that store, for the tests.
size_t TrustStoreBuilds();

// Sends SNI for a host name and makes the handshake fail unless the certificate matches the host
// (a name, or an IP address literal).
void ExpectPeerHost(SSL* ssl, const std::string& host);

// The OpenSSL error queue as text (emptied), for error messages.
std::string TakeTlsErrors();

}  // namespace juv
