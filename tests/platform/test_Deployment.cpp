#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace juv;

TEST(Deployment, EnvironmentOverridesTheCompiledDefault) {
    const struct {
        Deployment value;
        const char* variable;
        const char* compiledDefault;
    } cases[] = {
        {Deployment::MakerBaseAddress, "JUV_MAKER_URL", "https://juvelane.example/"},
        {Deployment::ExtraCaFile, "JUV_CA_FILE", ""},
        {Deployment::AuthorityPin, "JUV_AUTHORITY_PIN",
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {Deployment::IspdbBaseAddress, "JUV_ISPDB_URL", "https://autoconfig.thunderbird.net/"},
        {Deployment::DnsResolver, "JUV_DNS_RESOLVER", ""},
        {Deployment::ProbeHost, "JUV_PROBE_HOST", "example.com"},
        {Deployment::ProbePort, "JUV_PROBE_PORT", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(DeploymentVariable(c.value), c.variable);
        unsetenv(c.variable);
        EXPECT_EQ(GetDeploymentValue(c.value), c.compiledDefault);
        setenv(c.variable, "", 1);  // empty counts as unset
        EXPECT_EQ(GetDeploymentValue(c.value), c.compiledDefault);
        setenv(c.variable, "https://127.0.0.1:8443/", 1);
        EXPECT_EQ(GetDeploymentValue(c.value), "https://127.0.0.1:8443/");
        unsetenv(c.variable);
    }
}
