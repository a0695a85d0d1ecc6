/*
 * Builds DialogItem values, one factory per widget kind: placed fills in the kind, the grid cell
 * and the text, and each factory adds only the fields its kind reads.
 */
#include "shell/ui.hpp"

namespace kelva {

namespace {

// A widget of `kind` at grid cell (row, col) showing `text`.
DialogItem placed(WidgetKind kind, int row, int col, std::string text) {
    DialogItem d;
    d.kind = kind;
    d.row = row;
    d.column = col;
    d.text = std::move(text);
    return d;
}

}  // namespace

DialogItem DialogItem::label(int row, int col, std::string text, Align a) {
    DialogItem d = placed(WidgetKind::Label, row, col, std::move(text));
    d.align = a;
    return d;
}

DialogItem DialogItem::entry(int row, int col, std::string name, std::string placeholder,
                             int width_chars) {
    // An entry's text holds its placeholder, while its name is what entry_text later reads it by.
    DialogItem d = placed(WidgetKind::Entry, row, col, std::move(placeholder));
    d.name = std::move(name);
    d.width_chars = width_chars;
    return d;
}

DialogItem DialogItem::radio(int row, int col, std::string text, std::string group, int value) {
    DialogItem d = placed(WidgetKind::Radio, row, col, std::move(text));
    // A radio's name holds its group, so radios given the same group share one choice; every radio
    // is left-aligned, whatever the default.
    d.name = std::move(group);
    d.value = value;
    d.align = Align::Left;
    return d;
}

DialogItem DialogItem::check(int row, int col, std::string text, std::string name) {
    DialogItem d = placed(WidgetKind::Check, row, col, std::move(text));
    d.name = std::move(name);
    return d;
}

DialogItem DialogItem::button(int row, int col, std::string text, Action action, int width_chars) {
    DialogItem d = placed(WidgetKind::Button, row, col, std::move(text));
    d.action = std::move(action);
    d.width_chars = width_chars;
    return d;
}

}  // namespace kelva
