// MessagePanel: what the page around the game has to tell the player (a
// ghost link refused, records that cannot be kept, a link copied), shown in
// the world where a headset's player reads it: the page's own text is not
// in the headset's view. It hangs from the head, high in view, clear of the
// panels' bars, and each message stays for `seconds` of real time (a pause
// does not hold it), the newest first, at most `lines` of them at once.
//
// Say may be called before the scene exists (a message of the page's start):
// it is kept until a panel shows it. Owned by the scene; the messages waiting
// belong to the run (its runtime).
#pragma once

#include <deque>
#include <string>

#include "engine/Component.h"

namespace gf {

class GameObject;
class Text;

class MessagePanel : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(Text*, text) = nullptr;      // the messages, one paragraph each
  GF_FIELD(GameObject*, board) = nullptr;  // the background, shown while any is
  GF_FIELD(float, seconds) = 10.f;         // how long each stays
  GF_FIELD(int, lines) = 3;                // how many show at once

  static void Say(const std::string& message);

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;
  bool Validate(std::string& error);

 private:
  struct Shown {
    std::string words;
    float left = 0.f;
  };
  void Show();
  std::deque<Shown> shown_;
};

}  // namespace gf
