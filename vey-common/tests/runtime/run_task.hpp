#pragma once
// Runs a coroutine as a task of a runtime and blocks the test thread until it ends.
#include <future>
#include <utility>

#include "vey-common/src/runtime/runtime.hpp"

namespace vey_common::runtime::testing {

template <class T>
T run_task(const RuntimeHandle& runtime, asio::awaitable<T> body) {
  std::promise<T> result;
  auto future = result.get_future();
  runtime.spawn([](asio::awaitable<T> body, std::promise<T> result) -> asio::awaitable<void> {
    result.set_value(co_await std::move(body));
  }(std::move(body), std::move(result)));
  return future.get();
}

}  // namespace vey_common::runtime::testing
