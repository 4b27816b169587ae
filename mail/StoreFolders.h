// The folders of a mail store's mails. A mail that this version stores keeps its containers in a folder
// of its own below the store's folder, named by a key of 64 upper-case hexadecimal digits (a received
// mail's digest, a random key for the others), so that no two mails ever share a file, whatever names
// their parts carry. Rows of older versions have no key and keep theirs in the store's folder itself.
//
// A mail's folder is filled, and emptied, in the store's transit folder ("Transit") and moves in and out
// of its place by one rename: in before a row names it, out while its row is rewritten or deleted. What a
// killed run leaves is settled when the store opens again, under the run's lock: in transit, a folder
// that a row names goes back to its place and any other is removed; in its place, a folder that no row
// names (an insert killed between its folder's move and its row's commit) leaves through transit. So the
// open lists the store's folder once and reads the rows' keys once. No folder in its place is ever
// removed here but through transit, and a rename that fails leaves both folders as they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace juv {

// Whether the text is a mail folder's key.
bool IsMailFolderKey(std::string_view text);
// A new random key. Throws MailError when the random source fails.
std::string NewMailFolderKey();

class StoreFolders {
public:
    // The store's folder, ending with "/".
    explicit StoreFolders(std::string storeFolder) : root_(std::move(storeFolder)) {}

    const std::string& Root() const { return root_; }
    // The folder of the key's mail in its place, and in transit; both end with "/".
    std::string Placed(const std::string& key) const { return root_ + key + "/"; }
    std::string InTransit(const std::string& key) const;

    // Makes the key's folder in transit afresh (0700), removing what a killed run left there; false
    // when it cannot be made.
    bool Open(const std::string& key) const;
    // Moves the key's folder from transit to its place; false when it stays in transit, a folder in its
    // place left as it is.
    bool Place(const std::string& key) const;
    // Moves the key's folder from its place into transit; false when it is not there.
    bool Withdraw(const std::string& key) const;
    // Removes the key's folder in transit and everything in it.
    void Remove(const std::string& key) const;
    // Settles what a killed run left: a folder in its place whose key `named` does not take is withdrawn;
    // then in transit the folder of a key that `named` takes goes back to its place, any other entry is
    // removed. Only with the run's lock held: a folder on its way in has no row yet. Failures are left for
    // the next time.
    void Settle(const std::function<bool(const std::string&)>& named) const;

private:
    // The keys of the mails' folders in their place.
    std::vector<std::string> PlacedKeys() const;

    std::string root_;
};

}  // namespace juv
