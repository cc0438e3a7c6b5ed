#pragma once

#include "host/plugin_host.h"

#include <gtest/gtest.h>

#include <string>

// A suite of tests on the built bundle, loaded once per suite through its
// entry points, as a host loads it.
class BundleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        module = host::Module::load(MORVAX_BUNDLE_PATH, error).release();
        ASSERT_NE(module, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }
    void SetUp() override { ASSERT_NE(module, nullptr); }

    static inline host::Module* module = nullptr;
};
