// Wiping and constant-time comparison for every buffer that holds a secret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juv {

// Overwrites n bytes with zeros in a way the compiler cannot drop.
void SecureWipe(void* p, size_t n);

// True when the n bytes of a and b are equal; the time taken does not depend on where they differ.
bool ConstantTimeEqual(const void* a, const void* b, size_t n);

// An allocator that wipes memory before handing it back, so vectors of secrets leave nothing behind.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// Bytes that hold a secret (keys, seeds, passwords): wiped on every path out.
using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// Wipes a fixed-size local (an array or a struct of words) when it goes out of scope.
template <class T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& object) : object_(object) {}
    ~WipeOnExit() { SecureWipe(&object_, sizeof(T)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& object_;
};

// Wipes every character a text's buffer holds, its spare room included (what a longer content or a
// move left there), and leaves the text empty with its buffer.
void WipeText(std::string& text) noexcept;
// The same for each text of the list, which is left empty.
void WipeText(std::vector<std::string>& texts) noexcept;

// A text, or a list of texts, holding plaintext (a mail's subject or body): wiped when it is replaced
// and when it goes, so that no buffer it frees still holds it. A copy is wiped in its turn.
template <class Text>
class Wiped {
public:
    Wiped() = default;
    // Not explicit: a text is assigned as it is. What the move leaves in the argument is wiped.
    Wiped(Text text) : text_(std::move(text)) { WipeText(text); }
    Wiped(const Wiped&) = default;
    Wiped(Wiped&& other) noexcept : text_(std::move(other.text_)) { WipeText(other.text_); }
    Wiped& operator=(Wiped other) noexcept {
        WipeText(text_);
        text_ = std::move(other.text_);
        return *this;
    }
    ~Wiped() { WipeText(text_); }

    Text& get() { return text_; }
    const Text& get() const { return text_; }

private:
    Text text_;
};

}  // namespace juv
