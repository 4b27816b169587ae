// The folders of a mail store's mails. A mail that this version stores keeps its containers in a folder
// of its own below the store's folder, named by a key of 64 upper-case hexadecimal digits (a received
// mail's digest, a random key for the others), so that no two mails ever share a file, whatever names
// their parts carry. Rows of older versions have no key and keep theirs in the store's folder itself.
//
// A mail's folder is filled, and emptied, in the store's transit folder ("Transit") and moves in and out
// of its place by one rename: in before a row names it, out while its row is rewritten or deleted. A new
// mail's folder goes in with a record of its placing left in transit ("<key>.placing", empty) until its
// row is committed. What a killed run leaves is settled when the store opens again: a recorded folder
// that no row names (an insert killed between its folder's move and its row's commit) leaves its place
// through transit; in transit, a folder that a row names goes back to its place, any other entry is
// removed. So the start looks once at the few entries in transit, never at every stored mail. No folder
// in its place is ever removed here but through transit, and a rename that fails leaves both folders as
// they are. A folder that an older version placed before it was killed has no record and stays: a
// received mail's is made anew when the mail comes again.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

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
    // Place for a new mail's folder, its placing recorded first, until Settled; false when it stays in
    // transit (the record too, when it was made).
    bool PlaceNew(const std::string& key) const;
    // The new folder's placing needs settling no more: its row names it, or it is gone.
    void Settled(const std::string& key) const;
    // Moves the key's folder from its place into transit; false when it is not there.
    bool Withdraw(const std::string& key) const;
    // Removes the key's folder in transit and everything in it.
    void Remove(const std::string& key) const;
    // Settles what a killed run left: a recorded new folder whose key `named` does not take is withdrawn
    // from its place; then in transit the folder of a key that `named` takes goes back to its place, and
    // any other entry, the records too, is removed. Only with the run's lock held: a new folder is
    // recorded before its row is written. Failures are left for the next time.
    void Settle(const std::function<bool(const std::string&)>& named) const;

private:
    // The record of the key's new folder being placed.
    std::string Record(const std::string& key) const;
    // The names of what transit holds.
    std::set<std::string> TransitEntries() const;

    std::string root_;
};

}  // namespace juv
