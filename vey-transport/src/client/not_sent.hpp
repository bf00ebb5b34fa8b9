#pragma once
// Why the link's sender did not queue a record. A header of its own, so that code which only
// passes records to a link (and names these reasons) needs nothing else of the link.
//
//   if (auto queued = link.sender.send(record); !queued && queued.error() == NotSent::Full) retry_later();
#include <cstdint>

#include "vey-common/src/error/describe.hpp"

namespace vey_transport::client {

enum class NotSent : std::uint8_t {
  Closed,    // the link is gone: no record will ever be queued on it again
  Full,      // the record queue is full for now; a later record may be queued
  TooLarge,  // this record can never fit in a datagram beside the report and the view, on any link
};
inline auto describe(NotSent n) {
  return vey_common::error::describing::unit_variant(n == NotSent::Closed ? "Closed"
                                                     : n == NotSent::Full ? "Full"
                                                                          : "TooLarge");
}

}  // namespace vey_transport::client
