/*
 * Finds byte strings in the process's readable memory and reports the kernel's flags for a
 * mapping. MemorySearch maps one private block whose first 64 KiB hold the decoded needles and
 * whose remaining 1 MiB is the read buffer. Find takes the readable mappings from /proc/self/maps
 * and cuts out the AddressSanitizer shadow and that block. It reads each remaining piece through
 * /proc/self/mem in chunks, passes each chunk to NeedleSet, and then sorts and deduplicates each
 * needle's addresses. OnLockedPages checks the VmFlags that /proc/self/smaps gives for the mapping
 * holding an address.
 */
#include "support/ProcessMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "support/NeedleSet.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro, and Clang reports the sanitizer through __has_feature; either way sets
// the flag.
#define JUV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JUV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define JUV_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define JUV_TEST_TSAN 1
#endif
#endif
#ifdef JUV_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace juvtest {

namespace {

// The room for decoded needles, which Add checks.
constexpr size_t kNeedleBytes = 64 * 1024;
constexpr size_t kChunkBytes = 1024 * 1024;
// The step used to skip past a page that cannot be read.
constexpr size_t kPageBytes = 4096;

struct Range {
    uintptr_t from, to;
};

// "from-to ..." at the start of a line of /proc/self/maps or smaps.
bool ParseRange(const std::string& line, Range& range) {
    char dash = 0;
    std::istringstream in(line);
    // The dash must come before the first space, so smaps field lines such as "Rss:" are rejected;
    // "7f00-7f10 r-xp" gives from 0x7f00 and to 0x7f10.
    return line.find('-') < line.find(' ') && (in >> std::hex >> range.from >> dash >> range.to) && dash == '-';
}

std::vector<Range> ReadableMappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<Range> readable;
    for (std::string line; std::getline(maps, line);) {
        Range range{};
        // The character after the range is the first permission letter, 'r' for readable.
        const size_t perms = line.find(' ') + 1;
        if (ParseRange(line, range) && perms < line.size() && line[perms] == 'r') readable.push_back(range);
    }
    return readable;
}

// What the search never reads: AddressSanitizer's shadow of x86-64's 47-bit user space.
std::vector<Range> Shadow() {
#ifdef JUV_TEST_ASAN
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    // The shadow covers the 47-bit space shifted right by scale, from offset on; with scale 3 that
    // is 2^44 bytes.
    return {{offset, offset + ((uintptr_t{1} << 47) >> scale)}};
#else
    return {};
#endif
}

// range minus the (disjoint) excluded ranges.
std::vector<Range> Without(Range range, const std::vector<Range>& excluded) {
    // Each excluded range splits every piece it overlaps into the parts below and above it:
    // {0,100} minus {40,60} leaves {0,40} and {60,100}.
    std::vector<Range> left{range};
    for (const Range& x : excluded) {
        std::vector<Range> next;
        for (const Range& r : left) {
            if (x.to <= r.from || r.to <= x.from) {
                next.push_back(r);
                continue;
            }
            if (r.from < x.from) next.push_back({r.from, x.from});
            if (x.to < r.to) next.push_back({x.to, r.to});
        }
        left = std::move(next);
    }
    return left;
}

// The "VmFlags:" line of the mapping that holds the address, ended by a space; "" when none.
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    // Set on each header line; the field lines that follow belong to that header's mapping.
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        Range range{};
        if (ParseRange(line, range))
            inside = range.from <= at && at < range.to;
        else if (inside && line.starts_with("VmFlags:"))
            return line + " ";
    }
    // Also returned when the holding block has no VmFlags line, which OnLockedPages reports as "no
    // flags".
    return "";
}

bool LockingWorks() {
#if defined(JUV_TEST_ASAN) || defined(JUV_TEST_TSAN)
    return false;
#else
    rlimit limit{};
    // Root is not bound by the limit; any other user needs a soft limit of at least 64 KiB.
    return geteuid() == 0 || (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur >= 64 * 1024);
#endif
}

// Reads the range through /proc/self/mem a chunk at a time; each read starts early enough to find a
// string that the one before cut.
void SearchRange(int mem, Range range, std::span<uint8_t> chunk, const NeedleSet& needles, Hits& hits) {
    const size_t longest = needles.Longest();
    for (uintptr_t at = range.from; at < range.to;) {
        const size_t want = std::min<uintptr_t>(chunk.size(), range.to - at);
        const ssize_t got = pread(mem, chunk.data(), want, static_cast<off_t>(at));
        // Rounds up to the next page boundary: 0x1234 becomes 0x2000.
        if (got <= 0) {  // a page the kernel will not read: go on after it
            at = (at / kPageBytes + 1) * kPageBytes;
            continue;
        }
        const auto read = static_cast<size_t>(got);
        needles.Search(chunk.data(), read, at, hits);
        // When more follows and the read was longer than the longest needle, the next read starts
        // longest - 1 bytes before the end, so a needle cut at the boundary appears whole. With a
        // 1048576-byte read and longest 32, at advances by 1048545.
        at += at + read < range.to && read > longest ? read - (longest - 1) : read;
    }
}

// A bad digit records a non-fatal failure and counts as 0.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    ADD_FAILURE() << "not a hex digit: " << c;
    return 0;
}

}  // namespace

::testing::AssertionResult OnLockedPages(const void* address) {
    const std::string flags = MappingFlags(address);
    // MappingFlags appends a space, so " dd " also matches the last flag; "lo" is required only
    // where LockingWorks.
    if (flags.find(" dd ") == std::string::npos || (LockingWorks() && flags.find(" lo ") == std::string::npos))
        return ::testing::AssertionFailure()
               << address << " lies in a mapping with " << (flags.empty() ? "no flags" : flags);
    return ::testing::AssertionSuccess();
}

MemorySearch::MemorySearch()
    : pages_(static_cast<uint8_t*>(
          mmap(nullptr, kNeedleBytes + kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    // With pages_ null, Add reports failure and Find returns empty hits.
    if (pages_ == MAP_FAILED) {
        ADD_FAILURE() << "mmap: " << strerror(errno);
        pages_ = nullptr;
    }
}

MemorySearch::~MemorySearch() {
    if (pages_ == nullptr) return;
    // Wipes the needles and the last chunk read before giving the pages back.
    explicit_bzero(pages_, kNeedleBytes + kChunkBytes);
    munmap(pages_, kNeedleBytes + kChunkBytes);
}

size_t MemorySearch::AddBytes(std::string_view hex) { return Add(hex, false); }

size_t MemorySearch::AddNumber(std::string_view hex) { return Add(hex, true); }

size_t MemorySearch::Add(std::string_view hex, bool number) {
    // Rounds up, so the number "abc" gets 2 bytes, the top one holding the lone digit.
    const size_t length = (hex.size() + 1) / 2;
    if (pages_ == nullptr || used_ + length > kNeedleBytes || (!number && hex.size() % 2 != 0)) {
        ADD_FAILURE() << "cannot take " << hex.size() << " hex digits";
        return needles_.size();
    }
    uint8_t* out = pages_ + used_;
    for (size_t i = 0; i < length; ++i) {
        // The digits of byte i: in order, or i bytes up from the number's end (its top one may be alone).
        const size_t low = number ? hex.size() - 1 - 2 * i : 2 * i + 1;
        const int high = low == 0 ? 0 : Nibble(hex[low - 1]);
        out[i] = static_cast<uint8_t>(high << 4 | Nibble(hex[low]));
    }
    // Trailing zeros in memory order are dropped: number "00ff" gives ff 00 and keeps one byte.
    // All zeros leave an empty needle, which neither search path matches.
    size_t kept = length;
    while (kept > 0 && out[kept - 1] == 0) --kept;
    needles_.emplace_back(out, kept);
    // Advances by the full length, so the dropped zeros still take space and needles never
    // overlap.
    used_ += length;
    return needles_.size() - 1;
}

std::vector<std::vector<uintptr_t>> MemorySearch::Find() const {
    Hits hits(needles_.size());
    if (pages_ == nullptr) return hits;
    std::vector<Range> excluded = Shadow();
    const auto own = reinterpret_cast<uintptr_t>(pages_);
    excluded.push_back({own, own + kNeedleBytes + kChunkBytes});
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        ADD_FAILURE() << "/proc/self/mem: " << strerror(errno);
        return hits;
    }
    // The set keeps a reference to needles_, which outlives it here.
    const NeedleSet needles(needles_);
    for (const Range& mapping : ReadableMappings()) {
        for (const Range& range : Without(mapping, excluded))
            SearchRange(mem, range, std::span(pages_ + kNeedleBytes, kChunkBytes), needles, hits);
    }
    close(mem);
    // Overlapping reads can report one address twice, so each list is sorted and repeats removed.
    for (auto& h : hits) {
        std::sort(h.begin(), h.end());
        h.erase(std::unique(h.begin(), h.end()), h.end());
    }
    return hits;
}

}  // namespace juvtest
