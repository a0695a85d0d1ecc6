// (being built) the step-4 actions of this file.
#include "filtration/actions.hpp"
#include "shell/actions.hpp"

namespace kelva {

void TH_open_main_database(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "open_main_database"); });
}

void TH_open_RT(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "open_RT"); });
}

void TH_open_width(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "open_width"); });
}

void TH_open_Hei(Session& s) {
    s.tasks.start([&s] { not_available_yet(s, "open_Hei"); });
}

}  // namespace kelva
