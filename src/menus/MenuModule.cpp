/*
 * Builds the menus' module once, on first use; its callback registers the component types, then
 * declares the ambient clip.
 */
#include "menus/MenuModule.h"

#include "menus/MenuComponents.h"

namespace gf {

const Module& MenuModule() {
  static const Module m{"menus",
                        [] {
                          RegisterMenuComponents();
                          DeclareMenuClips();
                        },
                        nullptr};
  return m;
}

}  // namespace gf
