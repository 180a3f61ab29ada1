// LevelProgressBars: a card's three medal bars, and optionally the medal's
// name in its colour, set from the stored medal tier each time the card is
// enabled (and at no other time). With no medal the name stays empty.
#pragma once

#include "engine/Component.h"

namespace gf {

class LevelInfo;
class Image;
class Text;
struct Sprite;

class LevelProgressBars : public Component {
 public:
  LevelInfo* levelInfo = nullptr;
  const Sprite* barEmpty = nullptr;
  const Sprite* barFilled = nullptr;
  Image* bar01 = nullptr;
  Image* bar02 = nullptr;
  Image* bar03 = nullptr;
  Text* medalText = nullptr;

  void OnEnable() override;
  int storedProgress() const { return progress; }

  template <class V>
  void Fields(V& v) {
    v("levelInfo", levelInfo, kRequired);
    v("barEmpty", barEmpty);
    v("barFilled", barFilled);
    v("bar01", bar01, kRequired);
    v("bar02", bar02, kRequired);
    v("bar03", bar03, kRequired);
    v("medalText", medalText);
  }

 private:
  int progress = 0;
};

}  // namespace gf
