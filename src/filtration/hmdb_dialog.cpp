// "HMDB Query": the annotation of a Final Result with the HMDB web site.
#include <exception>
#include <string>

#include "filtration/actions.hpp"
#include "filtration/annotation.hpp"
#include "shell/progress.hpp"
#include "shell/step_error.hpp"

namespace kelva {

void TH_HMDB_Q(Session& s) {
    s.tasks.start([&s] { hmdb::HMDB_Q(s); });
}

namespace hmdb {
namespace {

constexpr const char* kNoFileTitle = "Error.23";
constexpr const char* kNoFileText =
    "You did not import the file required, please Go back to the documentation";
constexpr const char* kFailedTitle = "Error.24";
constexpr const char* kFailedText = "Something going wrong , please Go back to the documentation";

}  // namespace

void HMDB_Q(Session& s) {
    // The handle is made on the first lookup, so a failure to make it is a failed lookup.
    CurlPageSource source(base_url_setting());
    HMDB_Q(s, source);
}

void HMDB_Q(Session& s, PageSource& source) {
    const std::string path = s.ui.pick_file();
    if (path.empty()) {
        s.ui.error_box(kNoFileTitle, kNoFileText);
        return;
    }
    DataTable final_result;
    try {
        final_result = read_final_result(path);
    } catch (const std::exception& e) {
        s.ui.error_box(kNoFileTitle, with_reason(kNoFileText, e.what()));
        return;
    }
    try {
        const DataTable table = annotate(final_result, source, [&s](std::size_t k, std::size_t n) {
            s.ui.set_progress(progress_step(static_cast<long long>(k), static_cast<long long>(n)));
        });
        s.ui.set_progress(80);
        write_annotation(table, s.beside(kOutputName));
    } catch (const std::exception& e) {
        s.ui.error_box(kFailedTitle, with_reason(kFailedText, e.what()));
        return;
    }
    s.ui.set_progress(100);
    s.ui.set_status("HMDB Query processed");
    s.ui.append_history(">>> HMDB Query processed\n");
    s.ui.info_box("HMDB", "Final Result HMDB is Saved");
}

}  // namespace hmdb
}  // namespace kelva
