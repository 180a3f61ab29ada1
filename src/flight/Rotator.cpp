/*
 * Runs the spinner from Start at first, and from OnEnable on later enables.
 */
#include "flight/Rotator.h"

namespace gf {

void Rotator::Awake() { spin_.Join(*this); }

void Rotator::OnEnable() {
  if (started()) spin_.Run(rotationSpeed);
}

void Rotator::Start() { spin_.Run(rotationSpeed); }

void Rotator::OnDisable() { spin_.Halt(); }

}  // namespace gf
