#include "pki/CertificateTable.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;

// The table's name is the one part of a statement that no parameter carries: only a plain name opens a
// table, and a refused one runs no statement at all.
TEST(CertificateTable, OnlyAPlainNameOpensATable) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"MailsCert", true},
        {"JUV_Cert2", true},
        {"_t", true},
        {"", false},
        {"2Cert", false},
        {"Mails Cert", false},
        {"t(x); DROP TABLE MailsCert", false},
        {"t\"", false},
        {"Cert\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juvtest::TempDir dir;
        const std::string database = dir.file("certificateslist.db");
        juvtest::WriteFile(database, {});
        if (c.plain) {
            CertificateTable table(database, c.name);
            EXPECT_EQ(table.Count(), 0);
            EXPECT_EQ(juvtest::RunSqlite3(database, "SELECT name FROM sqlite_master WHERE type = 'table';"),
                      c.name + "\n");
        } else {
            EXPECT_THROW(CertificateTable(database, c.name), ArgumentError);
            EXPECT_EQ(juvtest::RunSqlite3(database, "SELECT COUNT(*) FROM sqlite_master;"), "0\n");
        }
    }
}

}  // namespace JUV_TEST_FILE
