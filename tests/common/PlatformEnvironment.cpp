// Linked into the suites whose every test needs the toolkit: it is up before the first one.
#include <gtest/gtest.h>

#include "common/TestPlatform.h"

namespace {
class PlatformEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsurePlatform(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
}  // namespace
