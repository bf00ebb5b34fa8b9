/*
 * Turns the play root's state into one small centred window and hands back a player name once it
 * is confirmed. `bare_view` only chooses what to show and draws nothing; `show` lays that choice
 * out in the current ImGui frame. Only the typed text lasts between frames, so the form keeps its
 * contents while the view changes around it. A name passes the same check whether it comes by
 * click or by Enter.
 */
#include "vey-client/src/play/bare_entry.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::bare_entry {

namespace {

using vey_common::Overloaded;

bool sits_in_lobby(const vey_protocol::Seat& seat) {
  return std::holds_alternative<vey_protocol::seat::Lobby>(seat) ||
         std::holds_alternative<vey_protocol::seat::NextMatch>(seat);
}

// The `false` turns key repeat off, so holding Enter counts once.
bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// A string_view need not end in a zero, so the end is passed explicitly.
void text_line(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

}  // namespace

BareView bare_view(Phase phase, std::optional<std::string> note, bool lobby_on, const lobby::LobbyMatch* match) {
  switch (phase) {
    case Phase::Open:
      return view::Form{std::move(note)};
    case Phase::Joining:
      return view::Pending{};
    case Phase::Welcomed:
      break;
  }
  // The null test comes first because everything below reads `match`.
  if (!lobby_on || match == nullptr) return view::Hidden{};
  const auto own = match->lobby.find(match->viewer);
  if (own == match->lobby.end() || !sits_in_lobby(own->second.seat)) return view::Hidden{};
  if (lobby::frigates(match->classes, match->settings) == 0) return view::NoFrigate{};
  return view::Hidden{};
}

std::optional<vey_protocol::PlayerName> acceptable(std::string_view text) {
  return vey_protocol::PlayerName::make(std::string(text));
}

std::optional<vey_protocol::PlayerName> BareEntry::show(const BareView& view) {
  if (std::holds_alternative<view::Hidden>(view)) return std::nullopt;
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  // The pivot of one half puts the window's middle on the screen's centre, and setting it each
  // frame keeps it there while auto-resize changes the size.
  ImGui::SetNextWindowPos(screen->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin(kWindow, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  std::optional<vey_protocol::PlayerName> chosen;
  std::visit(Overloaded{
                 [&](const view::Form& form) {
                   ImGui::TextUnformatted(kNameLabel);
                   // Focus goes to the next widget laid out, so this has to stand directly before
                   // the text field.
                   if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
                   ImGui::InputText("##name", &name);
                   // IsItemDeactivated asks about the last widget, so nothing may come between it
                   // and the field. Clicking elsewhere also ends editing, hence the Enter test.
                   const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
                   if (form.note) text_line(*form.note);
                   std::optional<vey_protocol::PlayerName> playable = acceptable(name);
                   ImGui::BeginDisabled(!playable);
                   const bool clicked = ImGui::Button(kPlay);
                   ImGui::EndDisabled();
                   // Enter does not pass through the disabled button, so the name is tested again
                   // here.
                   if (playable && (clicked || entered)) chosen = std::move(playable);
                 },
                 [](const view::Pending&) { text_line(kJoining); },
                 [](const view::NoFrigate&) { text_line(kNoFrigate); },
                 [](const view::Hidden&) {},
             },
             view);
  // ImGui wants an End for every Begin, whatever Begin returned.
  ImGui::End();
  return chosen;
}

}  // namespace vey_client::play::bare_entry
