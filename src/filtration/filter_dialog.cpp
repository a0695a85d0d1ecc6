// The filter dialog ("Filter") and its run.
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "filtration/actions.hpp"
#include "filtration/filter_report.hpp"
#include "filtration/parent_filter.hpp"
#include "shell/step_error.hpp"

namespace kelva {

void TH_Filter(Session& s) {
    s.tasks.start([&s] { filtration::Filter(s); });
}

namespace filtration {

namespace {

constexpr const char* kPlaceholderTitle = "Error.21";
constexpr const char* kPlaceholderText =
    "Please enter all the parameters , please Go back to the documentation";
constexpr const char* kFailureTitle = "Error.22";
constexpr const char* kFailureText = "Something going wrong , please Go back to the documentation";
constexpr const char* kArrow = "------>";

struct EntryTexts {
    std::string rt, width, height;
};

EntryTexts read_entries(Session& s, WindowId dialog) {
    return {s.ui.entry_text(dialog, kRtEntry.name), s.ui.entry_text(dialog, kWidthEntry.name),
            s.ui.entry_text(dialog, kHeightEntry.name)};
}

bool any_placeholder(const EntryTexts& e) {
    return e.rt == kRtEntry.placeholder || e.width == kWidthEntry.placeholder ||
           e.height == kHeightEntry.placeholder;
}

// Filters the Filtration method in use and writes the Final Result, then its report; the feedback
// of a success is left to the caller.
void run_steps(Session& s, const EntryTexts& entries) {
    // The table of this run, whatever another action stores meanwhile.
    const TablePtr method = s.state.get<&SharedValues::main_excel>();
    if (!method)
        throw FilterError(
            "No Filtration method is imported. Please press \"Import Filtration method\" and "
            "run the three averaging steps first.");
    const Limits limits{parse_limit(entries.rt, "Accepted RT"),
                        parse_limit(entries.width, "Accepted Width"),
                        parse_limit(entries.height, "Accepted Height")};
    const FilterOutcome outcome =
        filter_with_report(*method, limits, [&s](int v) { s.ui.set_progress(v); });
    s.ui.set_progress(80);
    write_final_result(outcome.final_result, s.workdir);
    write_filter_report(outcome, limits, s.workdir);
}

}  // namespace

void Filter(Session& s) {
    // The run button learns its dialog's id once the dialog stands.
    auto self = std::make_shared<std::atomic<WindowId>>(kNoWindow);
    DialogLayout dlg;
    int row = 0;
    for (const LimitEntry& e : {kRtEntry, kWidthEntry, kHeightEntry}) {
        dlg.items.push_back(DialogItem::label(row, 0, e.label));
        dlg.items.push_back(DialogItem::entry(row, 1, e.name, e.placeholder));
        ++row;
    }
    dlg.items.push_back(
        DialogItem::button(2, 2, kRunButton, [&s, self] { TH_Analyse_run(s, self->load()); }));
    try {
        self->store(s.ui.open_dialog(dlg));
    } catch (const std::exception& e) {
        // The dialog could not be built (its icon is missing beside the program, say).
        s.ui.error_box(kFailureTitle, with_reason(kFailureText, e.what()));
    }
}

void TH_Analyse_run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Analyse_run(s, dialog); });
}

void Analyse_run(Session& s, WindowId dialog) {
    try {
        // The entries of this run's own dialog; other filter dialogs may hold other limits.
        const EntryTexts entries = read_entries(s, dialog);
        if (any_placeholder(entries)) {
            s.ui.error_box(kPlaceholderTitle, kPlaceholderText);
            return;
        }
        run_steps(s, entries);
    } catch (const std::exception& e) {
        s.ui.error_box(kFailureTitle, with_reason(kFailureText, e.what()));
        return;
    }
    s.ui.set_progress(100);
    s.ui.info_box("Result", "Result  Saved");
    s.ui.set_status("The Filteration is processed");
    s.ui.append_history(">>> The Filteration is processed\n");
    s.ui.place_label(kWorkbench, 830, 402, kArrow);
}

}  // namespace filtration
}  // namespace kelva
