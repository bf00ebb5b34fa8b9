// The end-to-end program's spoke key is the public half of the transport tests' key pair, which
// the stand-in spoke answers with: derived here from the secret, not copied from the build.
#include <gtest/gtest.h>

#include "vey-transport/src/noise/primitives.hpp"
#include "vey-transport/tests/support/bytes.hpp"

namespace vey_client::e2e {
namespace {

TEST(EndToEndBuild, ItsSpokeKeyIsThePublicHalfOfTheTestKeyPair) {
  namespace testing = vey_transport::testing;
  const auto pair = vey_transport::noise::primitives::from_secret(testing::key_from_hex(testing::kTestServerSecret));
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->public_key, testing::key_from_hex(VEY_E2E_SPOKE_KEY));
}

}  // namespace
}  // namespace vey_client::e2e
