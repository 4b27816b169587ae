/*
 * Small helpers that every demo program shares: the master password, the folder of a user and mail
 * timeouts long enough for a slow machine.
 */
#include "DemoFolder.h"

#include <chrono>
#include <cstdlib>

namespace juvdemo {

std::string DemoPassword() {
    const char* chosen = std::getenv("JUV_DEMO_PASSWORD");
    return chosen != nullptr && *chosen != '\0' ? chosen : "juvelane-demo";
}

std::string UserFolder(const std::string& demoFolder, const DemoMailbox& mailbox) {
    // Without an '@', find gives npos and substr keeps the whole address, so "bob" stays "bob".
    return demoFolder + "/" + mailbox.address.substr(0, mailbox.address.find('@'));
}

juv::MailTimeouts PatientTimeouts() {
    using namespace std::chrono_literals;
    return {60s, 60s};
}

}  // namespace juvdemo
