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
  GF_FIELDS_BEGIN;
  GF_REQUIRED(LevelInfo*, levelInfo) = nullptr;
  GF_FIELD(const Sprite*, barEmpty) = nullptr;
  GF_FIELD(const Sprite*, barFilled) = nullptr;
  GF_REQUIRED(Image*, bar01) = nullptr;
  GF_REQUIRED(Image*, bar02) = nullptr;
  GF_REQUIRED(Image*, bar03) = nullptr;
  GF_FIELD(Text*, medalText) = nullptr;

  void OnEnable() override;
  int storedProgress() const { return progress; }
  GF_FIELDS_END;

 private:
  int progress = 0;
};

}  // namespace gf
