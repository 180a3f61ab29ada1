// NameKeyboard: the gaze keyboard for the player's name on the world's
// board, a panel of its own opened from the settings panel. Every key is a
// bar with a short fill: look at it and hold (or, with select-by-click,
// tap) to type its character. The letters start in upper case for the first
// letter of each word and then go to lower case; "Shift" turns the case for
// the next letter. "Delete" takes back the last character. "Save" checks the
// name by the board's rules (the settings' own rule for playerName) and
// saves it, then returns to the settings panel; a name the rules refuse is
// kept on the panel with the reason under it. "Cancel", or the back button,
// returns with the name as it was.
//
// Owned by the scene, on the keyboard's panel; the main menu manager fades
// between it and the settings panel. What is typed lives here only until it
// is saved: the settings are the only copy of the name.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace gf {

class MainMenuManager;
class SelectionBar;
class Text;

class NameKeyboard : public Component {
 public:
  static constexpr size_t kMaxCharacters = 20;

  GF_FIELDS_BEGIN;
  GF_FIELD(std::vector<SelectionBar*>, keys);  // the character keys, in the order of `characters`
  GF_FIELD(std::string, characters);           // one character per key: a-z as lower case, digits, '-', '_'
  GF_REQUIRED(SelectionBar*, shiftKey) = nullptr;
  GF_REQUIRED(SelectionBar*, spaceKey) = nullptr;
  GF_REQUIRED(SelectionBar*, deleteKey) = nullptr;
  GF_REQUIRED(SelectionBar*, saveKey) = nullptr;
  GF_REQUIRED(SelectionBar*, cancelKey) = nullptr;
  GF_REQUIRED(Text*, nameText) = nullptr;     // what is typed so far
  GF_REQUIRED(Text*, messageText) = nullptr;  // the rules, or why a name was refused
  GF_REQUIRED(MainMenuManager*, mainMenuManager) = nullptr;
  GF_FIELDS_END;

  void OnEnable() override;
  void OnDisable() override;
  bool Validate(std::string& error);

  const std::string& typed() const { return typed_; }

 private:
  void Type(char c);
  void HandleShift();
  void HandleSpace();
  void HandleDelete();
  void HandleSave();
  void HandleCancel();
  bool Upper() const;
  void Show(const std::string& message);
  void ShowKeys();

  std::vector<Connection> keyConnections_;  // one per character key, dropped on disable
  std::string typed_;
  bool shift_ = false;  // the next letter's case turned from what it would be
};

}  // namespace gf
