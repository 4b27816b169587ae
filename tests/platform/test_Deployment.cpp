/*
 * Checks the deployment settings. Each Deployment value is named by one environment variable that
 * overrides a compiled-in default, and an empty value counts as unset. GetDeploymentValue returns
 * the variable's text as it stands; the same URL is accepted even for the numeric settings.
 * GetDeploymentMilliseconds reads a time-out as a whole positive number and falls back to the
 * default otherwise.
 */
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace JUV_TEST_FILE {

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
        {Deployment::HttpConnectTimeout, "JUV_HTTP_CONNECT_TIMEOUT_MS", "10000"},
        {Deployment::HttpTimeout, "JUV_HTTP_TIMEOUT_MS", "60000"},
    };
    // Each case ends by unsetting its variable, so later cases and tests see the compiled
    // defaults.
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

// Only a string of digits that gives a positive number and fits in 64 bits is used. Zero, a sign,
// a leading space, a fraction, trailing letters or an overflowing value fall back to the connect
// time-out's default of 10000.
TEST(Deployment, MillisecondsComeFromAWholePositiveNumberOnly) {
    const struct {
        const char* set;
        int64_t milliseconds;
    } cases[] = {
        {"250", 250},  {"120000", 120000}, {"", 10000},
        {"0", 10000},  {"-5", 10000},      {"12x", 10000},
        {" 5", 10000}, {"1.5", 10000},     {"99999999999999999999", 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        setenv("JUV_HTTP_CONNECT_TIMEOUT_MS", c.set, 1);
        EXPECT_EQ(GetDeploymentMilliseconds(Deployment::HttpConnectTimeout).count(), c.milliseconds);
    }
    unsetenv("JUV_HTTP_CONNECT_TIMEOUT_MS");
    // The total time-out keeps its own default of 60000 once the variable is unset.
    EXPECT_EQ(GetDeploymentMilliseconds(Deployment::HttpTimeout).count(), 60000);
}

}  // namespace JUV_TEST_FILE
