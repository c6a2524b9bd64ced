// gtest fixture of the property server's tests: a fresh in-process
// controller with its server for each test (controllerfixture.h).
#ifndef DEZUREVA_TESTS_CONTROLLERSERVERTEST_H
#define DEZUREVA_TESTS_CONTROLLERSERVERTEST_H

#include <gtest/gtest.h>

#include <memory>

#include "controllerfixture.h"

namespace dezureva {
namespace test {

class ControllerServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.reset(new ControllerUnderTest(options()));
        ASSERT_TRUE(controller->started()) << "the property server did not come up";
    }
    void TearDown() override { controller.reset(); }
    // Options of the controller that SetUp makes.
    virtual ControllerOptions options() const { return ControllerOptions(); }

    std::unique_ptr<ControllerUnderTest> controller;
};

} // namespace test
} // namespace dezureva

#endif
