#include "replay/Verify.h"

namespace gf::replay {

Verdict VerifyRunCode(std::string_view code) {
  Verdict verdict;
  verdict.reason = code.empty() ? "empty run code" : "run verification is not built yet";
  return verdict;
}

}  // namespace gf::replay
