// What the modify and delete dialogs' presenters need of their window: a label over a list of the
// accounts' addresses, one row each in the order of the account list, and OK. Only the selected row
// counts; the rows' check boxes are shown but never read.
#pragma once

#include <string>
#include <vector>

namespace juv {

class AccountListView {
public:
    virtual ~AccountListView() = default;
    virtual void ShowTexts(const std::string& caption, const std::string& label) = 0;
    // The rows, none selected.
    virtual void ShowRows(const std::vector<std::string>& addresses) = 0;
    // The selected row; -1 when none is.
    virtual int SelectedRow() const = 0;
    virtual void CloseForm() = 0;
};

}  // namespace juv
