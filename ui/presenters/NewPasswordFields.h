// What the password dialogs share: the label that judges a password (the match of a new password and
// its repetition, the prompt's check) with the OK button it drives, the refusals of a new password,
// and the one way a handler reports a failure.
#pragma once

#include <optional>
#include <string>

#include "services/Parameters.h"

namespace juv {

// The colours of a judging label: red $0000FF and lime green $00FF00 of the toolkit's palette, or the
// window's own text colour, the label's as it was made.
enum class LabelColour { Red, Lime, Plain };

// What a judgement shows: the label's text, its colour and OK's state (nothing: left as they were).
struct PasswordLabel {
    std::string text;
    std::optional<LabelColour> colour;
    std::optional<bool> okEnabled;

    bool operator==(const PasswordLabel&) const = default;
};

// The match label after a change of the repetition, compared exactly: a non-empty password and its
// repetition "PASSWORDS MATCH" in lime green with OK enabled; both empty, the label emptied with OK
// as it was; otherwise "PASSWORDS DON'T MATCH!" in red with OK disabled.
PasswordLabel JudgeMatch(const std::string& password, const std::string& repetition);

// "Correct password!" in lime green with OK enabled, or "Bad password!" in red with OK disabled.
PasswordLabel JudgeCheck(bool correct);

// A new password whose repetition differs: "Your passwords do not correspond!", logged and raised.
void RefuseMismatch(TParameters& parameters, const std::string& password, const std::string& repetition);

// The refusals of a new password's content, logged and raised: a character outside U+0001-U+00FF,
// which the hash and the key derivation would read as another one; more than 237 characters, which
// with the session's 19-character start would not fit its 256 bytes (the -10305 text). The empty
// password is accepted.
void RefuseUnsafePassword(TParameters& parameters, const std::string& password);

}  // namespace juv
