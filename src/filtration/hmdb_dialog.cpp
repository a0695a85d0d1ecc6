// (being built) the step-4 actions of this file.
#include "filtration/actions.hpp"
#include "shell/actions.hpp"

namespace kelva {

void TH_HMDB_Q(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "HMDB_Q"); });
}

}  // namespace kelva
