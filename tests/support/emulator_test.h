// EmulatorTest: the gtest fixture of the integration tests against the emulator. Each test
// gets its own EmulatorWorld (tests/support/emulator_world.h), started before the test and
// stopped after it; the bases of the api, share and transport tests add their helpers on top.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "devserver/emulator.h"
#include "tests/support/emulator_world.h"

namespace qitong::testutil {

class EmulatorTest : public ::testing::Test, protected EmulatorWorld {
 protected:
  // The emulator's fixture (JSON text, UTF-8); empty: the built-in demo.
  virtual std::string Fixture() { return {}; }

  // The emulator's options: the fixture, everything else as the emulator's defaults.
  virtual devserver::Options EmulatorOptions() {
    devserver::Options options;
    options.fixtureJson = Fixture();
    return options;
  }

  void SetUp() override { ASSERT_TRUE(StartEmulator(EmulatorOptions())) << LastError(); }

  void TearDown() override { StopEmulator(); }
};

}  // namespace qitong::testutil
