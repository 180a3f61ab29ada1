#include "menus/MessagePanel.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "engine/render/Render.h"

namespace gf {

namespace {

// Said and not shown yet: the run's, so a message said in one run never
// shows in another.
struct SaidMessages : System {
  std::vector<std::string> waiting;
};
std::vector<std::string>& Waiting() { return Runtime::current().Get<SaidMessages>().waiting; }

}  // namespace

void MessagePanel::Say(const std::string& message) {
  if (!message.empty()) Waiting().push_back(message);
}

bool MessagePanel::Validate(std::string& error) {
  if (!(seconds > 0.f) || lines < 1) {
    error = "seconds must be positive and lines at least 1";
    return false;
  }
  return true;
}

void MessagePanel::OnEnable() { Show(); }

void MessagePanel::Update() {
  bool changed = false;
  for (std::string& m : Waiting()) {
    // The same words again (a second share) replace their last showing.
    std::erase_if(shown_, [&](const Shown& s) { return s.words == m; });
    shown_.push_front({std::move(m), seconds});
    changed = true;
  }
  Waiting().clear();
  while (shown_.size() > static_cast<size_t>(lines)) shown_.pop_back();
  for (Shown& s : shown_) s.left -= Time::unscaledDeltaTime();
  const size_t before = shown_.size();
  std::erase_if(shown_, [](const Shown& s) { return s.left <= 0.f; });
  if (changed || shown_.size() != before) Show();
}

void MessagePanel::Show() {
  std::string all;
  for (const Shown& s : shown_) all += (all.empty() ? "" : "\n") + s.words;
  text->SetText(all);
  if (board && board->activeSelf() == all.empty()) board->SetActive(!all.empty());
}

}  // namespace gf
