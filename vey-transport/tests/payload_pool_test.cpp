// The link's pool of payload buffers: buffers come back when their bytes are dropped, on any
// thread, and the pool never keeps more than its bound.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vey-transport/src/client/payload_pool.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"

namespace vey_transport::client {
namespace {

TEST(PayloadPool, ADroppedPayloadGivesItsBufferBackForTheNextOne) {
  auto pool = std::make_shared<PayloadPool>();
  PayloadBytes first = pool->take();
  first.buffer().assign(100, 7);
  const std::uint8_t* storage = first.data();
  EXPECT_EQ(pool->free_buffers(), 0u);
  { PayloadBytes moved = std::move(first); }  // the move carries the buffer; dropping it gives it back
  EXPECT_EQ(pool->free_buffers(), 1u);
  PayloadBytes second = pool->take();
  EXPECT_EQ(second.data(), storage);
  EXPECT_TRUE(second.empty());
  EXPECT_GE(second.buffer().capacity(), noise::kMaxPlaintextBytes);
}

TEST(PayloadPool, KeepsAtMostItsBoundWhenManyComeBack) {
  auto pool = std::make_shared<PayloadPool>();
  std::vector<PayloadBytes> held;
  for (std::size_t i = 0; i < 3 * kPooledPayloads; ++i) held.push_back(pool->take());
  // Dropped on another thread, as the session thread does.
  std::thread session([&] { held.clear(); });
  session.join();
  EXPECT_EQ(pool->free_buffers(), kPooledPayloads);
}

TEST(PayloadPool, BytesStayWholeAfterTheLinkDropsItsPool) {
  PayloadBytes bytes;
  {
    auto pool = std::make_shared<PayloadPool>();
    bytes = pool->take();
    bytes.buffer().assign({1, 2, 3});
  }
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.span().begin(), bytes.span().end()), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace vey_transport::client
