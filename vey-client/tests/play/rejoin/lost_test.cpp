// A loss's JSON and debug forms, which the loss policy logs and reports: one case per variant.
#include "vey-client/src/play/session/lost.hpp"

#include <gtest/gtest.h>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_client::play::session {
namespace {

using vey_common::error::IoFailure;
using vey_common::error::IoKind;
using vey_common::error::Json;
namespace link_ended = vey_transport::client::link_ended;

TEST(Lost, EachVariantHasItsJsonAndDebugForms) {
  const std::uint8_t bytes[] = {0xab, 0x01};
  // A null text means that this form is not compared for the case; the check against the fallback
  // at the end of the loop still runs.
  struct Case {
    session::Lost lost;
    const char* json;
    const char* debug;
  };
  // The silent link's last receipt is written as the time since the clock's zero point, so 3 s
  // gives secs 3 and nanos 0. Undecodable has neither text here, as its JSON is checked piece by
  // piece after the loop.
  const Case cases[] = {
      {session::lost::Unresolved{"[::1]:7777", IoFailure{IoKind::NotFound, std::nullopt, "the spoke has no IPv4 address"}},
       R"({"Unresolved":{"source":{"kind":"NotFound","message":"the spoke has no IPv4 address","os_code":null},"spoke":"[::1]:7777"}})",
       nullptr},
      {session::lost::Refused{vey_protocol::Refusal::NameInUse}, R"({"Refused":"NameInUse"})", "Refused(NameInUse)"},
      {session::lost::LinkEnded{link_ended::Goodbye{vey_protocol::GoodbyeReason::Kicked}},
       R"({"LinkEnded":{"Goodbye":"Kicked"}})", "LinkEnded(Goodbye(Kicked))"},
      {session::lost::LinkEnded{link_ended::Backlog{}}, R"({"LinkEnded":"Backlog"})", "LinkEnded(Backlog)"},
      {session::lost::LinkEnded{link_ended::Silent{std::chrono::steady_clock::time_point{} + std::chrono::seconds(3)}},
       R"({"LinkEnded":{"Silent":{"last_receipt":{"nanos":0,"secs":3}}}})", nullptr},
      {session::lost::Undecodable{session::head_of(bytes), vey_protocol::codec::DecodeError{vey_protocol::codec::DecodeErrorKind::Truncated, 9}},
       nullptr, nullptr},
      {session::lost::ChannelFull{}, R"("ChannelFull")", "ChannelFull"},
      {session::lost::NoAnswer{}, R"("NoAnswer")", "NoAnswer"},
  };
  for (const Case& c : cases) {
    const Json json = vey_common::error::json(c.lost);
    // The debug text also serves to spot a fallback, a JSON string that merely repeats it.
    // Variants without content, such as NoAnswer, rightly have the same text in both forms, so
    // only a text with a parenthesis counts as one.
    const std::string debug = vey_common::error::debug_text(c.lost);
    if (c.json != nullptr) {
      EXPECT_EQ(json, Json::parse(c.json)) << json.dump();
    }
    if (c.debug != nullptr) {
      EXPECT_EQ(debug, c.debug);
    }
    // Never the fallback of a value the writer refused.
    EXPECT_FALSE(json.is_string() && json.get<std::string>() == debug && debug.find('(') != std::string::npos) << debug;
  }
  const Json undecodable = vey_common::error::json(session::Lost{session::lost::Undecodable{session::head_of(bytes), {vey_protocol::codec::DecodeErrorKind::Truncated, 9}}});
  ASSERT_TRUE(undecodable.contains("Undecodable")) << undecodable.dump();
  // A message shorter than the head is filled up with zeros: 0xab is 171, 0x01 is 1, and fourteen
  // zeros make sixteen.
  EXPECT_EQ(undecodable["Undecodable"]["head"],
            Json::parse("[171,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"));
  // Only the presence of the error is asked for, so its inner form can change without failing this
  // test.
  EXPECT_TRUE(undecodable["Undecodable"].contains("error"));
}

}  // namespace
}  // namespace vey_client::play::session
