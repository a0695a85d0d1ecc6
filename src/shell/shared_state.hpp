// The values the actions share for the whole run. Each read or write takes or replaces one value
// whole, under one lock held for that access only; tables are shared immutable snapshots, so a
// reader keeps the table it took even when another action replaces it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/ui.hpp"
#include "table/data_table.hpp"

namespace kelva {

// An entry of a window, read by name (the save-name entries of the builders, e_blank, ...).
struct EntryRef {
    WindowId window = kNoWindow;
    std::string name;
};

// Every value has no value (nullopt / null table) until its setter has run.
struct SharedValues {
    std::optional<std::string> ProjectName;            // output folder chosen in the launcher
    std::optional<std::string> ProjectName_file;       // the workbench's output folder
    TablePtr MAIN_DB;                                  // the library in use
    std::optional<EntryRef> Name_;                     // save-name entry, text-record builder
    std::optional<EntryRef> Name;                      // save-name entry, XML builder
    std::optional<std::vector<std::string>> dir_path;  // record files picked last
    std::optional<std::string> filename_rule;          // Adducts file
    std::optional<std::string> filename_PV_result;     // MasterView result
    std::optional<std::string> MQ_method_file;
    std::optional<std::string> main_excel_name;
    TablePtr main_excel;
    TablePtr MQ_method_table;
    TablePtr RT_file, RT_file_no_blank, RT_file_no_blank_;
    TablePtr width_file, width_file_no_blank, width_file_no_blank_;
    TablePtr Hei_file;
    std::optional<EntryRef> e_blank;
    std::optional<EntryRef> shift, Minimum_m_z, Maximum_m_z, m_z_window;
};

class SharedState {
  public:
    // state.get<&SharedValues::MAIN_DB>()
    template <auto Member>
    auto get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.*Member;
    }
    template <auto Member, class T>
    void set(T&& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.*Member = std::forward<T>(value);
    }
    // Replaces the value only while it still equals `expected` (for a table: is the same
    // snapshot), so that a value set by another action meanwhile is not overwritten. True when
    // it was replaced.
    template <auto Member, class E, class T>
    bool replace_if(const E& expected, T&& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(values_.*Member == expected))
            return false;
        values_.*Member = std::forward<T>(value);
        return true;
    }

  private:
    mutable std::mutex mutex_;
    SharedValues values_;
};

}  // namespace kelva
