// How a window's handler gives up on a failure of the objects it calls: the text is written to the log,
// then raised, so the handler ends there and the slot guard shows it.
#pragma once

#include <cstdint>
#include <string>

#include "services/LogSink.h"
#include "ui/presenters/LogAndRaise.h"

namespace juv {

class AccountManagement;
class TAddressBook;
class TCertManager;

// The error test: when the object's last error is not 0, its message is logged and raised.
void ErrorTest(LogSink& log, const TCertManager& store);
void ErrorTest(LogSink& log, const TAddressBook& addressBook);
void ErrorTest(LogSink& log, const AccountManagement& accounts);

}  // namespace juv
