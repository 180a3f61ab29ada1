/*
 * Lets the player type a name by filling bars, keeping the text in typed_ until Save hands it to
 * the settings. Each character key ends in Type, which settles the case, appends and redraws;
 * Space goes through it too, while Shift and Delete change the state themselves. Upper decides the
 * case both for typing and for the key labels, so a label shows what its key will type. OnEnable
 * reloads the stored name, which is why leaving by Cancel needs no undo.
 */
#include "menus/NameKeyboard.h"

#include <cctype>

#include "board/BoardModule.h"
#include "engine/GameObject.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "gaze/SelectionBar.h"
#include "menus/MainMenuManager.h"
#include "play/Board.h"

namespace gf {

namespace {

constexpr const char* kRules = "1 to 20 letters or digits; spaces, - and _ between";

// Upper case is refused here because a key holds the lower-case form and Type raises it; the space
// has a key of its own.
bool Typable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::islower(u) || std::isdigit(u) || c == '-' || c == '_';
}

Text* LabelOf(SelectionBar* key) {
  GameObject* label = key ? key->gameObject().FindChild("Label") : nullptr;
  return label ? label->GetComponent<Text>() : nullptr;
}

}  // namespace

bool NameKeyboard::Validate(std::string& error) {
  // Checked first, because the loop below and the other methods index characters with a position
  // in keys.
  if (keys.size() != characters.size()) {
    error = "keys and characters: one character for every key";
    return false;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i]) {
      error = "keys: key " + std::to_string(i + 1) + " is not a bar";
      return false;
    }
    if (!Typable(characters[i])) {
      error = "characters: '" + std::string(1, characters[i]) + "' cannot be typed into a name";
      return false;
    }
  }
  return true;
}

void NameKeyboard::OnEnable() {
  // Each subscription captures its own character by value, so one Type serves all the keys. The
  // connections are held in keyConnections_, and clearing that in OnDisable stops a second visit
  // from typing every letter twice.
  for (size_t i = 0; i < keys.size(); ++i)
    keyConnections_.push_back(keys[i]->BarFilled.Subscribe([this, c = characters[i]] { Type(c); }));
  Connect(shiftKey->BarFilled, &NameKeyboard::HandleShift);
  Connect(spaceKey->BarFilled, &NameKeyboard::HandleSpace);
  Connect(deleteKey->BarFilled, &NameKeyboard::HandleDelete);
  Connect(saveKey->BarFilled, &NameKeyboard::HandleSave);
  Connect(cancelKey->BarFilled, &NameKeyboard::HandleCancel);
  // Each visit starts from the name as it is kept.
  typed_ = Settings::current().Text(BoardSettings::PlayerName());
  shift_ = false;
  Show(kRules);
}

void NameKeyboard::OnDisable() { keyConnections_.clear(); }

// Upper case for a word's first letter, unless Shift turned it.
bool NameKeyboard::Upper() const {
  const bool wordStart = typed_.empty() || typed_.back() == ' ';
  // Shift inverts the default instead of forcing upper case: after "Ada" it gives a capital, but
  // on an empty name it gives a small letter.
  return wordStart != shift_;
}

void NameKeyboard::Type(char c) {
  if (typed_.size() >= kMaxCharacters) {
    Show("A name has 20 characters at most");
    return;
  }
  // Upper looks at the last character of typed_, so the case has to be settled before c is
  // appended. Digits, '-' and '_' pass unchanged.
  if (std::islower(static_cast<unsigned char>(c)) && Upper()) c = static_cast<char>(std::toupper(c));
  typed_ += c;
  // Shift lasts for one character, and a digit or a space uses it up as well.
  shift_ = false;
  Show(kRules);
}

void NameKeyboard::HandleShift() {
  shift_ = !shift_;
  // Only the labels are redrawn, so a refusal shown under the name stays readable.
  ShowKeys();
}

void NameKeyboard::HandleSpace() {
  // A space leads nowhere at the start, and two in a row are one.
  if (typed_.empty() || typed_.back() == ' ') return;
  // Going through Type applies the length limit to spaces too.
  Type(' ');
}

void NameKeyboard::HandleDelete() {
  if (!typed_.empty()) {
    // Names typed elsewhere may hold letters of any script: a whole
    // character goes, never a part of one.
    size_t end = typed_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(typed_[end]) & 0xC0) == 0x80) --end;
    // Erases from `end` to the end of the string: for a last letter of two bytes the loop has
    // stepped back one, so both go.
    typed_.erase(end);
  }
  shift_ = false;
  Show(kRules);
}

void NameKeyboard::HandleSave() {
  const std::string key = BoardSettings::PlayerName().name;
  // A returned value is the reason for a refusal; the panel then stays open with typed_ untouched,
  // ready to be corrected.
  if (const auto why = Settings::ChangeText(key, typed_)) {
    // The settings' reason names the key, for a command line; the panel says it plainly.
    std::string reason = why->rfind(key + ": ", 0) == 0 ? why->substr(key.size() + 2) : *why;
    if (!reason.empty()) reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    Show(reason);
    return;
  }
  // The board is told only once the settings have accepted the new name.
  if (Board* board = Board::Find()) board->NameChanged();
  mainMenuManager->CloseNameKeyboard();
}

void NameKeyboard::HandleCancel() { mainMenuManager->CloseNameKeyboard(); }

void NameKeyboard::Show(const std::string& message) {
  // The trailing underscore is a cursor and not part of the name; it disappears at 20, when
  // nothing more fits.
  const std::string shown = typed_ + (typed_.size() < kMaxCharacters ? "_" : "");
  if (nameText->text() != shown) nameText->SetText(shown);
  if (messageText->text() != message) messageText->SetText(message);
  ShowKeys();
}

void NameKeyboard::ShowKeys() {
  const bool upper = Upper();
  for (size_t i = 0; i < keys.size(); ++i) {
    char c = characters[i];
    if (upper && std::islower(static_cast<unsigned char>(c))) c = static_cast<char>(std::toupper(c));
    if (Text* label = LabelOf(keys[i]); label && label->text() != std::string(1, c)) label->SetText(std::string(1, c));
  }
}

}  // namespace gf
