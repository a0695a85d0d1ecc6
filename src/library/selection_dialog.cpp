// The "Select Database" dialog and its OK button.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>

#include "library/actions.hpp"
#include "library/selection.hpp"
#include "table/csv.hpp"
#include "table/workbook.hpp"

namespace kelva::library {

namespace {

// The radio group of the dialog and the value of "Import a Database".
constexpr const char* kChoiceGroup = "choice";
constexpr int kImportChoice = 3;
// Title of the dialog's information boxes.
constexpr const char* kSelectionBoxTitle = "DataBase";

}  // namespace

void Insert_build_in_database(Session& s) {
    // The OK button needs the dialog's id, known only once the dialog is open.
    auto self = std::make_shared<std::atomic<WindowId>>(kNoWindow);
    DialogLayout dlg;
    auto& items = dlg.items;
    items.push_back(DialogItem::label(0, 0, "HMDB HR", Align::Center));
    items.push_back(DialogItem::radio(1, 0, "HMDB HR +ve", kChoiceGroup, 1));
    items.push_back(DialogItem::radio(2, 0, "HMDB HR -ve", kChoiceGroup, 2));
    items.push_back(DialogItem::label(0, 1, "HMDB LR", Align::Center));
    items.push_back(DialogItem::radio(1, 1, "HMDB LR +ve        ", kChoiceGroup, 11));
    items.push_back(DialogItem::radio(2, 1, "HMDB LR -ve         ", kChoiceGroup, 22));
    items.push_back(DialogItem::label(0, 2, "    ReSpect DB", Align::Center));
    items.push_back(DialogItem::radio(1, 2, "ReSpect +ve   ", kChoiceGroup, 111));
    items.push_back(DialogItem::radio(2, 2, "ReSpect -ve   ", kChoiceGroup, 222));
    items.push_back(DialogItem::label(0, 3, "Other option", Align::Center));
    items.push_back(DialogItem::radio(1, 3, "Import a Database", kChoiceGroup, kImportChoice));
    items.push_back(DialogItem::button(5, 0, "   OK   ", [&s, self] { run(s, self->load()); }));
    self->store(s.ui.open_dialog(dlg));
}

namespace {

// Reads one library file; on failure tells the user which file and why, and gives nothing.
std::optional<DataTable> read_library(Session& s, const std::string& path, bool as_workbook) {
    try {
        return as_workbook ? read_workbook(path) : read_csv(path, ',');
    } catch (const std::exception& e) {
        s.ui.info_box(kSelectionBoxTitle, "The library file \"" + path +
                                              "\" could not be read, so the library in use "
                                              "was not changed.\n" +
                                              e.what());
        return std::nullopt;
    }
}

}  // namespace

void run(Session& s, WindowId dialog) {
    const int choice = s.ui.choice(dialog, kChoiceGroup);
    std::optional<DataTable> table;
    if (std::string bare = built_in_library(choice); !bare.empty()) {
        table = read_library(s, s.beside(bare), true);
        if (!table)
            return;
    } else if (choice == kImportChoice) {
        const std::string path = s.ui.pick_file();
        // Case-sensitive substring tests on the whole path: a path holding both texts is read
        // both ways, and the CSV reading, done last, is the one kept.
        if (path.find(".xlsx") != std::string::npos) {
            table = read_library(s, path, true);
            if (!table)
                return;
        }
        if (path.find(".csv") != std::string::npos) {
            table = read_library(s, path, false);
            if (!table)
                return;
        }
    }
    if (!table) {
        s.ui.info_box(kSelectionBoxTitle,
                      "No library was read, so the library in use was not changed.\n"
                      "Choose one of the six libraries, or choose \"Import a Database\" and pick "
                      "a workbook (.xlsx) or a CSV file (.csv), then press OK.");
        return;
    }
    s.state.set<&SharedValues::MAIN_DB>(std::make_shared<const DataTable>(std::move(*table)));
    s.ui.set_progress(100);
    s.ui.set_status("DataBase is Imported");
    s.ui.append_history(">>> DataBase is Imported\n");
    s.ui.close_window(dialog);
}

}  // namespace kelva::library

namespace kelva {

void TH_Insert_build_in_database(Session& s) {
    s.tasks.start([&s] { library::Insert_build_in_database(s); });
}

}  // namespace kelva
