// Checking a step dialog's layout: its widgets, in order, against a table of what each must be.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/ui.hpp"

namespace kelva::test {

// What a dialog's layout test expects of one widget; the alignment is checked only when given.
struct WantItem {
    WidgetKind kind;
    int row, col;
    std::string text, name;
    int width = 0;
    std::optional<Align> align = std::nullopt;
};

// The dialog's widgets are exactly `want`, in that order (call in ASSERT_NO_FATAL_FAILURE).
inline void expect_items(const DialogLayout& dlg, const std::vector<WantItem>& want) {
    ASSERT_EQ(dlg.items.size(), want.size());
    for (std::size_t i = 0; i < dlg.items.size(); ++i) {
        const auto& it = dlg.items[i];
        EXPECT_EQ(it.kind, want[i].kind) << i;
        EXPECT_EQ(it.row, want[i].row) << i;
        EXPECT_EQ(it.column, want[i].col) << i;
        EXPECT_EQ(it.text, want[i].text) << i;
        EXPECT_EQ(it.name, want[i].name) << i;
        EXPECT_EQ(it.width_chars, want[i].width) << i;
        if (want[i].align) {
            EXPECT_EQ(it.align, *want[i].align) << i;
        }
    }
}

}  // namespace kelva::test
