// The address book's list without a window: it shows no row, for the dialogs that need an address list
// but never look at it.
#pragma once

#include <cstddef>

#include "ui/presenters/AddressListPresenter.h"

namespace juvtest {

class NoAddressRows : public juv::AddressListView {
public:
    void ClearRows() override {}
    void AddRow(const juv::AddressRow&, bool) override {}
    void SetRowChecked(size_t, bool) override {}
};

}  // namespace juvtest
