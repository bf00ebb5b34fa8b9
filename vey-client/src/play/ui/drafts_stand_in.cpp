// FIXME: inert seams for the path, facing and orbit drafts until the drafting code lands.
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

void Ui::start_placing(bool, const FrameIn&, const camera::Projection&) {}
void Ui::start_heading(vey_protocol::ShipId, std::uint8_t, const FrameIn&) {}
void Ui::start_facing(const FrameIn&) {}
void Ui::delete_point(vey_protocol::ShipId, std::uint8_t, const FrameIn&) {}
bool Ui::send_path(vey_protocol::ShipId, std::vector<vey_protocol::Waypoint>, const FrameIn&) { return false; }
void Ui::next_contact(bool, const FrameIn&) {}
void Ui::orbit(const OrbitCentre&, const FrameIn&) {}

}  // namespace vey_client::play::ui
