// The process's one trust store, taken by connections on several threads while its extra CA file is
// replaced: each context keeps the store it was given whole, whatever was built after it.
#include "platform/TlsSettings.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MailTestServer.h"

namespace JUV_TEST_FILE {

namespace {

using juvtest::TestCertificates;
using SslCtx = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// Whether the context's trust store verifies the certificate of the PEM file.
bool Verifies(SSL_CTX* context, const std::string& certFile) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(certFile.c_str(), "r"), std::fclose);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), X509_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (cert == nullptr || check == nullptr ||
        X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(context), cert.get(), nullptr) != 1)
        throw std::runtime_error("cannot check " + certFile);
    return X509_verify_cert(check.get()) == 1;
}

// Replaces the file at once, as a package manager does: a reader sees the old one or the new one.
void Replace(const std::string& path, const juvtest::Bytes& text) {
    const std::string next = path + ".next";
    juvtest::WriteFile(next, text);
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
}

}  // namespace

TEST(TlsSettings, ThreadsShareTheStoreWhileItIsBuiltAgainAndEachKeepsTheOneItWasGiven) {
    const TestCertificates& certs = TestCertificates::Get();
    juvtest::TempDir dir;
    const std::string extra = dir.file("extra.pem");
    const juvtest::Bytes ca = juvtest::ReadFile(certs.caFile), selfSigned = juvtest::ReadFile(certs.selfSignedCert);
    juvtest::WriteFile(extra, ca);
    // Set before the threads start: the environment is read by each of them. A small system bundle
    // keeps each build short.
    setenv("JUV_CA_FILE", extra.c_str(), 1);
    setenv("SSL_CERT_FILE", certs.otherHostCert.c_str(), 1);
    const size_t builds = juv::TrustStoreBuilds();

    constexpr int kThreads = 4, kContexts = 25, kReplacements = 10;
    std::vector<std::vector<SslCtx>> contexts(kThreads);
    std::vector<std::thread> threads;
    for (auto& made : contexts)
        threads.emplace_back([&made] {
            for (int i = 0; i < kContexts; ++i) {
                made.emplace_back(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
                juv::ApplyTlsPolicy(made.back().get());
            }
        });
    for (int i = 0; i < kReplacements; ++i) Replace(extra, i % 2 == 0 ? selfSigned : ca);
    for (std::thread& thread : threads) thread.join();

    for (const auto& made : contexts)
        for (const SslCtx& context : made)
            EXPECT_NE(Verifies(context.get(), certs.localhostCert), Verifies(context.get(), certs.selfSignedCert))
                << "a store of one version of the file or the other";
    SslCtx last(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    juv::ApplyTlsPolicy(last.get());
    EXPECT_TRUE(Verifies(last.get(), certs.localhostCert)) << "the last version, the CA's";
    EXPECT_FALSE(Verifies(last.get(), certs.selfSignedCert));
    EXPECT_GT(juv::TrustStoreBuilds(), builds);
    unsetenv("JUV_CA_FILE");
    unsetenv("SSL_CERT_FILE");
}

}  // namespace JUV_TEST_FILE
