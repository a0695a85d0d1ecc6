// Step buttons whose steps this build does not have yet: each tells the user so in a plain
// information box, from the background like every step button. A step's own folder takes its
// wrapper over when the step lands, and its line here goes.
#include "shell/actions.hpp"

namespace kelva {

namespace {

void pending(Session& s, const char* step_name) {
    s.tasks.start([&s, step_name] { not_available_yet(s, step_name); });
}

}  // namespace

void TH_open_main_database(Session& s) {
    pending(s, "Import Filtration method");
}
void TH_open_RT(Session& s) {
    pending(s, "Import RT");
}
void TH_open_width(Session& s) {
    pending(s, "Import width");
}
void TH_open_Hei(Session& s) {
    pending(s, "Import Height");
}
void TH_Filter(Session& s) {
    pending(s, "Filter");
}
void TH_HMDB_Q(Session& s) {
    pending(s, "HMDB Query");
}

}  // namespace kelva
