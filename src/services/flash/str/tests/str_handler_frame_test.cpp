// The frame of the STR handlers that call the host: the server is current
// only while the operation runs, and the operation's record reaches the
// reply only when the host asked for one.
#include "services/flash/str/str_handler_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "services/flash/str/driver_error.h"
#include "services/flash/str/str_flash_server.h"
#include "services/flash/str/tests/str_server_fixture.h"
#include "shared/gen_mem.h"

namespace {

class FrameTest : public StrServerFixture {};

TEST_F(FrameTest, RecordGoesBackOnlyWhenAskedFor) {
  struct Case {
    bool einfo_set;
    int32_t id;
    const char *text;
    int32_t reply_id;
    const char *reply_text;  // null: no text in the reply
  };
  const Case cases[] = {
      {true, 0, "", 0, ""},
      {true, 2, "Block 3 locked", 2, "Block 3 locked"},
      {false, 2, "Block 3 locked", 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    FlashEInfo reply{};
    {
      StrHandlerFrame frame(_server, c.einfo_set, &reply);
      EXPECT_EQ(currentFlashServer, _server);
      ASSERT_EQ(frame.record() != nullptr, c.einfo_set);
      error_set(frame.record(), c.id, "%s", c.text);
    }
    EXPECT_EQ(currentFlashServer, nullptr);
    EXPECT_EQ(reply.id, c.reply_id);
    if (c.reply_text) {
      ASSERT_NE(reply.str, nullptr);
      EXPECT_STREQ(reply.str, c.reply_text);
    } else {
      EXPECT_EQ(reply.str, nullptr);
    }
    gen_free_hook(reply.str);
  }
}

// Requests that reach the host: on a server whose host cannot be reached,
// none of them passes for done when the host asked for a record.
TEST_F(FrameTest, HostRequestsWithoutAHostAreNotReportedDone) {
  const gadr start{0x20000000, 0};
  const gadr odd_end{0x20000006, 0};
  const gadr end{0x20000008, 0};
  struct Case {
    const char *what;
    void (*call)(STRFlash_Server *, const gadr &, const gadr &, bool, FlashEInfo *);
  };
  const Case cases[] = {
      {"start_block_erase",
       [](STRFlash_Server *s, const gadr &, const gadr &, bool set, FlashEInfo *e) { s->msg_start_block_erase(1, 0, set, e); }},
      {"copy_to_flash", [](STRFlash_Server *s, const gadr &a, const gadr &b, bool set, FlashEInfo *e) {
         s->msg_copy_to_flash(1, 0, a, b, gadr{}, set, e);
       }}};
  for (const Case &c : cases) {
    for (bool set : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (set ? " with record" : " without record"));
      FlashEInfo reply{};
      c.call(_server, start, end, set, &reply);
      EXPECT_EQ(reply.id != 0, set);
      EXPECT_EQ(reply.str != nullptr && *reply.str != '\0', set);
      gen_free_hook(reply.str);
      EXPECT_EQ(currentFlashServer, nullptr);
    }
  }

  // A buffer the programming agent cannot finish is refused before the host.
  FlashEInfo reply{};
  _server->msg_copy_to_flash(1, 0, start, odd_end, gadr{}, true, &reply);
  EXPECT_EQ(reply.id, DRIVER_ERROR_REQUEST);
  ASSERT_NE(reply.str, nullptr);
  EXPECT_NE(std::string(reply.str).find("whole number of 4-byte groups"), std::string::npos);
  gen_free_hook(reply.str);
}

}  // namespace
