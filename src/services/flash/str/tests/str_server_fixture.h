// A test fixture with an STR server on one end of an in-memory transport
// pair, so that the server's transport is live while nothing answers it.
#pragma once

#include <gtest/gtest.h>

#include "services/flash/str/str_flash_server.h"
#include "shared/stp_transport/stp_transport.h"

class StrServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(STPTransport::createInMemoryPair(&_ours, &_peer));
    _server = new STRFlash_Server(_ours, 0, 0);
  }
  void TearDown() override {
    _server->release();
    _ours->release();
    _peer->release();
  }

  STPTransport *_ours = nullptr;
  STPTransport *_peer = nullptr;
  STRFlash_Server *_server = nullptr;
};
