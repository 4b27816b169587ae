#include "pki/CertificateTable.h"

#include <array>
#include <map>

#include "platform/AsciiText.h"

namespace juv {

namespace {

// The columns of a row in the table's order, after id and before extensions.
constexpr std::array<std::string_view, 16> kRowColumns = {
    "lastName", "firstName",   "email", "UID",      "notBefore", "notAfter",  "type", "rights",
    "algoCert", "signingAuth", "SUID",  "algoAuth", "pubKey",    "signature", "own",  "validity"};

constexpr std::string_view kColumnTypes =
    "(id INTEGER PRIMARY KEY, lastName TEXT NOT NULL, firstName TEXT, email TEXT NOT NULL, UID TEXT NOT NULL, "
    "notBefore TEXT NOT NULL, notAfter TEXT NOT NULL, type BOOLEAN, rights BOOLEAN, algoCert INTEGER, "
    "signingAuth INTEGER, SUID TEXT, algoAuth INTEGER, pubKey TEXT NOT NULL, signature TEXT, own BOOLEAN, "
    "validity INTEGER, extensions BLOB);";

using Row = std::map<std::string_view, std::string>;

bool IsPlainName(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name.front())) return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// The name goes into statement texts as it is: anything but a plain name is refused before any is made.
std::string CheckedName(std::string name) {
    if (!IsPlainName(name)) throw ArgumentError("Not a table name: " + name);
    return name;
}

// The row's values as the table keeps them: every value a text, numbers in decimal, identifiers in upper
// case as every lookup asks for them.
Row RowValues(TCertificate& certificate, uint8_t own, int32_t validity) {
    const TInfoCert& info = certificate.GetInfoCert();
    return {
        {"lastName", info.GetLastName()},
        {"firstName", info.GetFirstName()},
        {"email", info.GetEmail()},
        {"UID", AsciiUpper(info.GetId())},
        {"notBefore", info.GetValidFromText()},
        {"notAfter", info.GetValidToText()},
        {"type", std::to_string(info.GetType())},
        {"rights", std::to_string(info.GetRights())},
        {"algoCert", std::to_string(info.GetAlgorithm())},
        {"signingAuth", std::to_string(info.GetAuthorityType())},
        {"SUID", AsciiUpper(info.GetAuthorityId())},
        {"algoAuth", std::to_string(info.GetAuthorityAlgorithm())},
        {"pubKey", certificate.PublicKeyToHex()},
        {"signature", certificate.SignatureToHex()},
        {"own", std::to_string(own)},
        {"validity", std::to_string(validity)},
    };
}

SqlValue RowId(int32_t index) { return int64_t{index} + 1; }

}  // namespace

CertificateTable::CertificateTable(const std::string& databasePath, std::string tableName, Missing missing)
    : name_(CheckedName(std::move(tableName))), db_(databasePath) {
    if (missing == Missing::Create)
        CreateWhenMissing();
    else
        Count();  // SQLite's own failure, "no such table", when it is missing
}

std::string CertificateTable::Sql(std::string_view head, std::string_view tail) const {
    std::string sql(head);
    sql.append(" ").append(name_);
    if (!tail.empty()) sql.append(" ").append(tail);
    return sql;
}

void CertificateTable::CreateWhenMissing() {
    const auto tables = db_.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?", {name_});
    if (tables.value_or(0) == 0) {
        db_.Execute("CREATE TABLE " + name_ + std::string(kColumnTypes));
        created_ = true;
    }
    // Every lookup is by identifier, by address or among the own rows: without these indexes each one
    // reads the whole table, and a start with thousands of correspondents' certificates grows with them.
    // A file of the older form gets them at its first opening; the table's statement stays as it was.
    // An index may serve a query in its own order: the queries that speak of the table's row order say
    // "ORDER BY id".
    for (const std::string_view column : {"UID", "email", "own"})
        db_.Execute("CREATE INDEX IF NOT EXISTS " + name_ + "_" + std::string(column) + " ON " + name_ + "(" +
                    std::string(column) + ")");
}

int32_t CertificateTable::FindIndex(std::string_view condition, const SqlValues& values) {
    const auto id = db_.QueryInt(Sql("SELECT id FROM", std::string(condition) + " ORDER BY id LIMIT 1"), values);
    return id ? static_cast<int32_t>(*id - 1) : -1;
}

int32_t CertificateTable::FindUID(std::string_view uid) { return FindIndex("WHERE UID = ?", {AsciiUpper(uid)}); }

int32_t CertificateTable::FindEmail(std::string_view address) {
    return FindIndex("WHERE email = ?", {std::string(address)});
}

int32_t CertificateTable::FindOwnEmail(std::string_view address) {
    return FindIndex("WHERE own = 1 and email = ?", {std::string(address)});
}

std::optional<std::string> CertificateTable::UIDAt(int32_t index) {
    return db_.QueryText(Sql("SELECT UID FROM", "WHERE id = ?"), {RowId(index)});
}

std::optional<std::string> CertificateTable::EmailAt(int32_t index) {
    return db_.QueryText(Sql("SELECT email FROM", "WHERE id = ?"), {RowId(index)});
}

bool CertificateTable::IsOwn(int32_t index) {
    return db_.QueryInt(Sql("SELECT own FROM", "WHERE id = ?"), {RowId(index)}).value_or(0) != 0;
}

std::optional<std::string> CertificateTable::UIDAtPosition(int32_t position) {
    return db_.QueryText(Sql("SELECT UID FROM", "ORDER BY id LIMIT 1 OFFSET ?"), {int64_t{position}});
}

std::optional<std::string> CertificateTable::UIDOfEmail(std::string_view address) {
    return db_.QueryText(Sql("SELECT UID FROM", "WHERE email = ? ORDER BY id LIMIT 1"), {std::string(address)});
}

int64_t CertificateTable::CountUID(std::string_view uid) {
    return db_.QueryInt(Sql("SELECT COUNT(*) FROM", "WHERE UID = ?"), {AsciiUpper(uid)}).value_or(0);
}

int64_t CertificateTable::Count() { return db_.QueryInt(Sql("SELECT COUNT(*) from")).value_or(0); }

std::vector<CertificateTable::Holder> CertificateTable::HoldersOf(std::string_view address) {
    SqliteStatement rows = db_.Prepare(Sql("SELECT own, signingAuth FROM", "WHERE email = ?"), {std::string(address)});
    std::vector<Holder> holders;
    while (rows.Step()) holders.push_back({rows.ColumnInt(0) != 0, static_cast<int32_t>(rows.ColumnInt(1))});
    return holders;
}

std::vector<std::pair<int32_t, std::string>> CertificateTable::OwnRows() {
    SqliteStatement rows = db_.Prepare(Sql("SELECT id, email FROM", "WHERE own = 1 ORDER BY id"));
    std::vector<std::pair<int32_t, std::string>> own;
    while (rows.Step()) own.emplace_back(static_cast<int32_t>(rows.ColumnInt(0) - 1), rows.ColumnText(1));
    return own;
}

void CertificateTable::Write(TCertificate& certificate, uint8_t own, int32_t validity) {
    ++writes_;
    const auto rows = db_.QueryInt(Sql("SELECT COUNT(*) FROM", "WHERE email = ?"),
                                   {certificate.GetInfoCert().GetEmail()});
    if (rows.value_or(0) != 0) {
        UpdateBy("email", certificate, validity);
        return;
    }
    const Row row = RowValues(certificate, own, validity);
    SqlValues values;
    for (const std::string_view column : kRowColumns) values.emplace_back(row.at(column));
    db_.Execute(Sql("INSERT INTO", "VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL);"), values);
}

void CertificateTable::Update(TCertificate& certificate, int32_t validity) { UpdateBy("UID", certificate, validity); }

// "UPDATE T SET c = ?, ... WHERE key = ?" over every row column but the key and own, the key's value last.
void CertificateTable::UpdateBy(std::string_view key, TCertificate& certificate, int32_t validity) {
    ++writes_;
    const Row row = RowValues(certificate, 0, validity);
    std::string assignments;
    SqlValues values;
    for (const std::string_view column : kRowColumns) {
        if (column == key || column == "own") continue;
        assignments += (values.empty() ? "SET " : ", ") + std::string(column) + " = ?";
        values.emplace_back(row.at(column));
    }
    values.emplace_back(row.at(key));
    db_.Execute(Sql("UPDATE", assignments + " WHERE " + std::string(key) + " = ?"), values);
}

void CertificateTable::Delete(int32_t index) {
    ++writes_;
    db_.Execute(Sql("DELETE FROM", "WHERE id = ?"), {RowId(index)});
}

void CertificateTable::DeleteOwn(std::string_view address) {
    ++writes_;
    db_.Execute(Sql("DELETE FROM", "WHERE own = 1 and email = ?"), {std::string(address)});
}

void CertificateTable::SetValidity(int32_t index, int32_t code) {
    ++writes_;
    db_.Execute(Sql("UPDATE", "SET validity = ? WHERE id = ?"), {int64_t{code}, RowId(index)});
}

}  // namespace juv
