// The folder walk. Placeholder until the block scanner lands.
#include "core/walk.h"

namespace talve {

void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex) {
  (void)state;
  (void)sink;
  (void)regex;
}

}  // namespace talve
