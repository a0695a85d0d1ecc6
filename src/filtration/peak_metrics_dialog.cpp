// "Import Filtration method", the three peak metric imports and their averaging buttons.
//
// The averaging actions and the import of the Filtration method replace `main_excel`; each takes
// the method lock for its read, join, store and write, so two averaging runs started together
// cannot lose each other's columns and the file on disk always matches one complete run.
#include <mutex>

#include "filtration/actions.hpp"
#include "filtration/peak_metrics.hpp"
#include "shell/step_error.hpp"
#include "table/workbook.hpp"

namespace kelva {

void TH_open_main_database(Session& s) {
    s.tasks.start([&s] { filtration::open_main_database(s); });
}
void TH_open_RT(Session& s) {
    s.tasks.start([&s] { filtration::open_RT(s); });
}
void TH_open_width(Session& s) {
    s.tasks.start([&s] { filtration::open_width(s); });
}
void TH_open_Hei(Session& s) {
    s.tasks.start([&s] { filtration::open_Hei(s); });
}

namespace filtration {

namespace {

constexpr const char* kArrow = "----->";
constexpr const char* kBlankEntry = "e_blank";
constexpr const char* kMethodErrorText =
    "Sorry, you did not enter a valid information, please Go back to the documentation";
constexpr const char* kImportErrorText =
    "Sorry, you did not enter a valid information, please See the documentation";
constexpr const char* kNoMethodText =
    "Please Import the Filtration method first, Go back to The documentation";
constexpr const char* kNoteText = "Note!! KELVA re-write the old result";

std::mutex& method_lock() {
    static std::mutex m;
    return m;
}

// The reason under a failure box: none for a cancelled picker (the user knows), else what went
// wrong.
std::string reason_of(const std::string& picked, const std::exception& e) {
    return picked.empty() ? std::string() : e.what();
}

// The check that opens each table import: the Filtration method file must read as a workbook.
bool method_readable(Session& s) {
    const std::string path = s.state.get<&SharedValues::main_excel_name>().value_or("");
    try {
        if (!path.empty()) {
            (void)read_workbook(path);
            return true;
        }
    } catch (const std::exception&) {
    }
    s.ui.info_box("Error.17", kNoMethodText);
    return false;
}

// Import of an RT or width table up to the table it keeps; a failure leaves the earlier table.
template <auto Member>
void import_without_blanks(Session& s, std::string& picked, int after_drop, int after_fill) {
    s.ui.set_progress(0);
    picked = s.ui.pick_file();
    const DataTable sorted = sort_components(read_peak_table(picked));
    const DataTable no_blank = without_blank_injections(sorted);
    s.ui.set_progress(after_drop);
    DataTable filled = zero_filled(no_blank);
    s.state.set<Member>(std::make_shared<const DataTable>(std::move(filled)));
    s.ui.set_progress(after_fill);
}

template <auto Member>
bool import_table(Session& s, int after_drop, int after_fill) {
    std::string picked;
    try {
        import_without_blanks<Member>(s, picked, after_drop, after_fill);
        return true;
    } catch (const std::exception& e) {
        s.ui.error_box("Error", with_reason(kImportErrorText, reason_of(picked, e)));
        return false;
    }
}

// Joins a reduced metric table into the Filtration method, stores it and writes it back to its
// file, under the method lock. `join` is join_average or join_height.
template <class Join>
void store_and_write(Session& s, Join join, const std::function<void()>& before_write = {}) {
    std::lock_guard<std::mutex> lock(method_lock());
    const TablePtr method = s.state.get<&SharedValues::main_excel>();
    if (!method)
        throw Error("no Filtration method is imported (press \"Import Filtration method\" first)");
    JoinedMethod joined = join(*method);
    if (joined.replaced)
        s.ui.info_box("Note", kNoteText);
    auto table = std::make_shared<const DataTable>(std::move(joined.table));
    s.state.set<&SharedValues::main_excel>(table);
    if (before_write)
        before_write();
    write_workbook(*table, s.state.get<&SharedValues::main_excel_name>().value_or(""));
}

// Averaging of RT or width up to the written Filtration method.
template <auto Member>
void average_into_method(Session& s, const char* column) {
    const TablePtr t = s.state.get<Member>();
    if (!t)
        throw Error("no table is imported");
    DataTable reduced = averaged_metric(*t, column);
    s.ui.set_progress(30);
    auto reduced_ptr = std::make_shared<const DataTable>(std::move(reduced));
    s.state.set<Member>(reduced_ptr);
    s.ui.set_progress(70);
    store_and_write(s, [&](const DataTable& m) { return join_average(m, *reduced_ptr, column); });
}

// The averaging of RT or width, or its error box (`title`); true when it succeeded.
template <auto Member>
bool average_or_fail(Session& s, const char* column, const char* title) {
    try {
        average_into_method<Member>(s, column);
        return true;
    } catch (const std::exception& e) {
        s.ui.error_box(title, with_reason(kMethodErrorText, e.what()));
        return false;
    }
}

}  // namespace

void open_main_database(Session& s) {
    s.ui.set_progress(0);
    const std::string picked = s.ui.pick_file();
    s.state.set<&SharedValues::main_excel_name>(picked);
    try {
        auto table = std::make_shared<const DataTable>(read_workbook(picked));
        std::lock_guard<std::mutex> lock(method_lock());
        s.state.set<&SharedValues::main_excel>(table);
    } catch (const std::exception& e) {
        s.ui.error_box("Error", with_reason(kMethodErrorText, reason_of(picked, e)));
        return;
    }
    s.ui.set_progress(100);
    s.ui.append_history(">>> Database File is Opened\n");
    s.ui.set_status("Database file is Opened");
    s.ui.place_label(kWorkbench, 170, 400, kArrow);
}

void open_RT(Session& s) {
    if (!method_readable(s) || !import_table<&SharedValues::RT_file_no_blank>(s, 50, 80))
        return;
    s.ui.place_button(kWorkbench, 430, 340, 100, 30, "Run RT", [&s] { TH_Run_RT(s); });
    s.ui.place_label(kWorkbench, 370, 345, kArrow);
    s.ui.set_progress(100);
    s.ui.set_status("The RT File is Imported");
    s.ui.append_history(">>> The RT File is Imported\n");
}

void open_width(Session& s) {
    if (!method_readable(s) || !import_table<&SharedValues::width_file_no_blank>(s, 40, 70))
        return;
    s.ui.place_label(kWorkbench, 370, 400, kArrow);
    s.ui.place_button(kWorkbench, 430, 400, 100, 30, "Run Width", [&s] { TH_width_run(s); });
    s.ui.set_progress(100);
    s.ui.set_status("The Width is Imported");
    s.ui.append_history(">>> The Width is Imported\n");
}

void open_Hei(Session& s) {
    if (!method_readable(s))
        return;
    std::string picked;
    try {
        s.ui.set_progress(0);
        picked = s.ui.pick_file();
        // The table read is kept at once and replaced by its prepared form when that is done.
        auto read = std::make_shared<const DataTable>(read_peak_table(picked));
        s.state.set<&SharedValues::Hei_file>(read);
        s.state.set<&SharedValues::Hei_file>(
            std::make_shared<const DataTable>(imported_heights(*read)));
    } catch (const std::exception& e) {
        s.ui.error_box("Error", with_reason(kImportErrorText, reason_of(picked, e)));
        return;
    }
    s.ui.set_progress(30);
    s.ui.place_label(kWorkbench, 345, 463, kArrow);
    s.ui.place_label(kWorkbench, 380, 463, "Sample:Blank");
    s.state.set<&SharedValues::e_blank>(EntryRef{kWorkbench, kBlankEntry});
    s.ui.set_progress(60);
    s.ui.place_entry(kWorkbench, 465, 463, 50, kBlankEntry, "");
    s.ui.place_label(kWorkbench, 525, 463, kArrow);
    s.ui.place_button(kWorkbench, 580, 460, 80, 30, " RUN Ratio", [&s] { TH_Run_hei(s); });
    s.ui.set_progress(100);
    s.ui.set_status("The Height File is Imported");
    s.ui.append_history(">>> The Height ratio is Imported\n");
}

void TH_Run_RT(Session& s) {
    s.tasks.start([&s] { Run_RT(s); });
}

void Run_RT(Session& s) {
    if (!average_or_fail<&SharedValues::RT_file_no_blank>(s, kRtColumn, "Error.18"))
        return;
    s.ui.set_progress(100);
    s.ui.set_status("The RT is calculated");
    s.ui.append_history(">>> The RT is calculated\n");
    s.ui.info_box("Result", "Result  Saved");
}

void TH_width_run(Session& s) {
    s.tasks.start([&s] { width_run(s); });
}

void width_run(Session& s) {
    if (!average_or_fail<&SharedValues::width_file_no_blank>(s, kWidthColumn, "Error.19"))
        return;
    s.ui.set_progress(100);
    s.ui.info_box("Result", "Result  Saved");
    s.ui.set_status("The Width is calculated");
    s.ui.append_history(">>> The Width is calculated\n");
}

void TH_Run_hei(Session& s) {
    s.tasks.start([&s] { Run_hei(s); });
}

void Run_hei(Session& s) {
    try {
        s.ui.set_progress(0);
        const TablePtr heights = s.state.get<&SharedValues::Hei_file>();
        const auto entry = s.state.get<&SharedValues::e_blank>();
        if (!heights || !entry)
            throw Error("no height table is imported");
        DataTable reduced = height_ratio(*heights, s.ui.entry_text(entry->window, entry->name),
                                         [&s](int v) { s.ui.set_progress(v); });
        auto reduced_ptr = std::make_shared<const DataTable>(std::move(reduced));
        s.state.set<&SharedValues::Hei_file>(reduced_ptr);
        store_and_write(
            s, [&](const DataTable& m) { return join_height(m, *reduced_ptr); },
            [&s] { s.ui.set_progress(80); });
    } catch (const std::exception& e) {
        s.ui.error_box("Error.20", with_reason(kMethodErrorText, e.what()));
        return;
    }
    s.ui.set_progress(100);
    s.ui.place_label(kWorkbench, 700, 400, "---->");
    s.ui.info_box("Result", "Result Height ratio  Saved");
    s.ui.set_status("The Height ratio is calculated");
    s.ui.append_history(">>> The Height ratio is calculated\n");
    s.ui.place_label(kWorkbench, 630, 402, "------>");
}

}  // namespace filtration
}  // namespace kelva
