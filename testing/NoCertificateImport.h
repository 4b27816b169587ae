// The own-certificate import box closed at once: nothing imported. For the runs that generate every
// certificate and never ask for one.
#pragma once

#include <string>

#include "ui/presenters/OwnCertificateImport.h"

namespace juvtest {

class NoCertificateImport : public juv::OwnCertificateImport {
public:
    bool ImportOwnCertificate(const std::string&) override { return false; }
};

}  // namespace juvtest
