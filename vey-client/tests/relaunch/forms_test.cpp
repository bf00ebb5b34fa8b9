// The JSON and debug forms of the relaunch's and the data files' failures, as events and reports
// carry them.
#include <gtest/gtest.h>

#include "vey-client/src/data_file/failure.hpp"
#include "vey-client/src/os/linux/relaunch_error.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"

namespace vey_client {
namespace {

using vey_common::error::compact;
using vey_common::error::debug_text;
using vey_common::error::IoFailure;
using vey_common::error::json;

// The two forms order their fields differently: the JSON keys come alphabetically, "source" before
// "step", while the debug text puts `step` first. Error 2 is ENOENT on Linux, hence NotFound and
// its system message.
TEST(Forms, RelaunchErrorNamesItsStepAndCarriesTheIoFailure) {
  const os::linux::RelaunchError error{os::linux::RelaunchStep::Spawn, IoFailure::os(2)};
  EXPECT_EQ(compact(json(error)),
            R"j({"source":{"kind":"NotFound","message":"No such file or directory (os error 2)","os_code":2},"step":"Spawn"})j");
  EXPECT_EQ(debug_text(error),
            R"j(RelaunchError { step: Spawn, source: IoFailure { kind: NotFound, os_code: Some(2), message: "No such file or directory (os error 2)" } })j");
  // This loop only ties the JSON form to name(): a renamed step would change both sides and still
  // pass. The literal checks after it pin the spelling of two of the names.
  for (const auto step : {os::linux::RelaunchStep::CurrentExe, os::linux::RelaunchStep::OpenFileLimit,
                          os::linux::RelaunchStep::Inherit, os::linux::RelaunchStep::AttributeList}) {
    EXPECT_EQ(compact(json(step)), "\"" + std::string(os::linux::name(step)) + "\"");
  }
  EXPECT_EQ(os::linux::name(os::linux::RelaunchStep::CurrentExe), "CurrentExe");
  EXPECT_EQ(os::linux::name(os::linux::RelaunchStep::OpenFileLimit), "OpenFileLimit");
}

TEST(Forms, DataFileFailuresAreTaggedByTheirVariant) {
  EXPECT_EQ(compact(json(data_file::ReadFailure{data_file::read_failure::NotUtf8{2, 14}})),
            R"j({"NotUtf8":{"column":14,"line":2}})j");
  EXPECT_EQ(compact(json(data_file::ReadFailure{data_file::read_failure::Parse{1, 12, "bad"}})),
            R"j({"Parse":{"column":12,"line":1,"message":"bad"}})j");
  EXPECT_EQ(compact(json(data_file::ReadFailure{data_file::read_failure::Read{IoFailure::os(21)}})),
            R"j({"Read":{"kind":"IsADirectory","message":"Is a directory (os error 21)","os_code":21}})j");
  // Serialize holds just a text, so its value is a bare string and not an object with a named
  // field.
  EXPECT_EQ(compact(json(data_file::WriteFailure{data_file::write_failure::Serialize{"no"}})), R"j({"Serialize":"no"})j");
  // The debug form starts at the variant and does not mention ReadFailure around it.
  EXPECT_EQ(debug_text(data_file::ReadFailure{data_file::read_failure::Parse{1, 12, "bad"}}),
            R"j(Parse { line: 1, column: 12, message: "bad" })j");
}

}  // namespace
}  // namespace vey_client
