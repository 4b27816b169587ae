// The renewed certificates waiting to be mailed: none without the file, each address once and in order
// across runs, the file gone with the last one, and a list that cannot be written still held.
#include "pki/PendingCertificateMails.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/LineFile.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

using Addresses = std::vector<std::string>;

TEST(PendingCertificateMails, KeepsEachAddressOnceAcrossRunsUntilMailed) {
    const juvtest::TempDir dir;
    const std::string path = dir.file(std::string(kPendingCertificateMailsFile));
    EXPECT_TRUE(PendingCertificateMails(path).Addresses().empty());  // a store older than the file

    PendingCertificateMails first(path);
    EXPECT_FALSE(first.Add({"ann@example.org", "bob@example.org", "ann@example.org", ""}));
    EXPECT_FALSE(first.Add({"bob@example.org", "cid@example.org"}));
    PendingCertificateMails next(path);
    EXPECT_EQ(next.Addresses(), (Addresses{"ann@example.org", "bob@example.org", "cid@example.org"}));

    EXPECT_FALSE(next.Remove("bob@example.org"));
    EXPECT_FALSE(next.Remove("nobody@example.org"));
    EXPECT_EQ(PendingCertificateMails(path).Addresses(), (Addresses{"ann@example.org", "cid@example.org"}));
    EXPECT_FALSE(next.Remove("ann@example.org"));
    EXPECT_FALSE(next.Remove("cid@example.org"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PendingCertificateMails, AFileEditedByHandOrUnwritableStillGivesAList) {
    const juvtest::TempDir dir;
    const std::string path = dir.file(std::string(kPendingCertificateMailsFile));
    ASSERT_FALSE(WriteLineFile(path, {"ann@example.org", "", "ann@example.org", "bob@example.org"}));
    EXPECT_EQ(PendingCertificateMails(path).Addresses(), (Addresses{"ann@example.org", "bob@example.org"}));

    PendingCertificateMails homeless(dir.file("missing/" + std::string(kPendingCertificateMailsFile)));
    EXPECT_TRUE(homeless.Add({"ann@example.org"}));
    EXPECT_EQ(homeless.Addresses(), Addresses{"ann@example.org"});
}

}  // namespace

}  // namespace JUV_TEST_FILE
