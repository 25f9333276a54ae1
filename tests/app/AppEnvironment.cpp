// Every test of the program's shell runs with the toolkit and the colours up.
#include <gtest/gtest.h>

#include "common/LayoutTestHost.h"

namespace {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureElementEnvironment(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace
