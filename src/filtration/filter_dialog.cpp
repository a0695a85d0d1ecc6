// (being built) the step-4 actions of this file.
#include "filtration/actions.hpp"
#include "shell/actions.hpp"

namespace kelva {

void TH_Filter(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "Filter"); });
}

}  // namespace kelva
