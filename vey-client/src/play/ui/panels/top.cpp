#include "vey-client/src/play/ui/panels/top.hpp"

#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::panels::top {

namespace {

using vey_common::Overloaded;
namespace problem = session::watch::problem;

constexpr std::string_view kRoundTripLine =
    "Round trip {} ms (ideal under {} ms). Your orders apply and answer about {} ms after you give them.";
constexpr std::string_view kLossLine = "Loss {}% (over {}%). At a furball's peak some missiles may go missing.";
constexpr std::string_view kBitrateLine = "Connection {} Mbit/s (under {} Mbit/s). Vov ships update less often.";

constexpr float kBitsPerMbit = 1'000'000.0f;

// Each line names the threshold that the watch judges by.
long long whole_ms(session::watch::Clock::duration d) { return std::chrono::floor<std::chrono::milliseconds>(d).count(); }

}  // namespace

std::string number(float value) {
  std::string text = fmt::format("{:.1f}", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string problem_line(const session::watch::Problem& problem) {
  return std::visit(
      Overloaded{
          [](const problem::RoundTrip& p) {
            const long long ms = whole_ms(p.mean);
            return fmt::format(fmt::runtime(kRoundTripLine), ms, whole_ms(session::watch::kSlowRoundTrip), ms);
          },
          [](const problem::Loss& p) {
            return fmt::format(fmt::runtime(kLossLine), number(p.fraction * 100.0f), number(session::watch::kLossyFraction * 100.0f));
          },
          [](const problem::Bitrate& p) {
            return fmt::format(fmt::runtime(kBitrateLine), number(static_cast<float>(p.bits_per_second) / kBitsPerMbit),
                               number(static_cast<float>(session::watch::kLowBitrate) / kBitsPerMbit));
          },
      },
      problem);
}

}  // namespace vey_client::play::ui::panels::top
