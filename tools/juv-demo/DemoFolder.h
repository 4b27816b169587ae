// Where a demo user lives in the demo folder, and what every demo program opens a user with.
#pragma once

#include <string>

#include "DemoPeers.h"
#include "mail/MailTimeouts.h"

namespace juvdemo {

// Printed for the newcomer: the password prompt of every later start asks for it. A setting, so that
// a demo left on a shared machine need not keep the published one.
std::string DemoPassword();

// The user's folder: the demo folder joined with the address's local part.
std::string UserFolder(const std::string& demoFolder, const DemoMailbox& mailbox);

// A loaded machine may take long to deliver through Postfix and Dovecot.
juv::MailTimeouts PatientTimeouts();

}  // namespace juvdemo
