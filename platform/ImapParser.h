// The IMAP response parser: one complete server response (its line and the literals it carries,
// exactly as they came over the wire) into a tree of atoms, strings, NIL and nested lists.
// Every size, count and depth taken from the server is checked against ImapLimits first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace juv {

struct ImapLimits {
    size_t maxLineLength = 8u << 20;      // one line of a response, its literals not counted
    size_t maxLiteralSize = 100u << 20;   // one literal (a whole message fetched with BODY[])
    size_t maxResponseSize = 128u << 20;  // a response with all its literals
    size_t maxDepth = 64;                 // nested lists
    size_t maxValues = 2'000'000;         // atoms, strings and lists in one response
};

struct ImapValue {
    enum class Kind : uint8_t { Nil, Atom, String, List };
    Kind kind = Kind::Nil;
    std::string text;              // an atom's or a string's bytes
    std::vector<ImapValue> items;  // a list's members

    bool IsNil() const { return kind == Kind::Nil; }
    bool IsList() const { return kind == Kind::List; }
    // An atom equal to name, ignoring ASCII case.
    bool IsAtom(std::string_view name) const;
    // Atom or string text; "" for NIL. Throws TransportError (Protocol) for a list.
    const std::string& Text() const;
    // The members of a list; none for NIL. Throws TransportError (Protocol) otherwise.
    const std::vector<ImapValue>& Items() const;
    // A decimal atom no greater than max. Throws TransportError (Protocol) otherwise.
    uint64_t Number(uint64_t max = UINT32_MAX) const;
};

struct ImapResponse {
    enum class Kind : uint8_t { Untagged, Tagged, Continuation };
    Kind kind = Kind::Untagged;
    std::string tag;         // tagged responses
    bool hasNumber = false;  // "* 12 FETCH ...", "* 3 EXISTS"
    uint32_t number = 0;
    std::string name;               // upper case: OK NO BAD BYE PREAUTH, CAPABILITY, FETCH, EXISTS ...
    std::string code;               // status responses: the bracketed code's name, upper case
    std::string codeArguments;      // and the rest inside the brackets
    std::string text;               // status and continuation text
    std::vector<ImapValue> values;  // data responses: everything after the name
    // Bytes of the response as it came over the wire, literals included; the client's reader sets
    // it (it may have left literals out, each read as an empty string).
    uint64_t received = 0;

    bool IsStatus() const;  // OK, NO, BAD, BYE or PREAUTH
    // Tagged, untagged OK or BYE: the code in brackets, if any, followed by the text.
    std::string ServerText() const;
};

// Throws TransportError (Protocol) on anything malformed or beyond the limits.
ImapResponse ParseImapResponse(std::string_view wire, const ImapLimits& limits = {});

// Throws TransportError (Protocol) for a response that breaks the protocol.
[[noreturn]] void ThrowMalformedImap(const std::string& why);

// Parses a decimal number of at most max; false for anything else.
bool ParseImapNumber(std::string_view text, uint64_t max, uint64_t& value);

}  // namespace juv
