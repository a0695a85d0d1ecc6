#include "shell/ui.hpp"

namespace kelva {

DialogItem DialogItem::label(int row, int col, std::string text, Align a) {
    DialogItem d;
    d.kind = WidgetKind::Label;
    d.row = row;
    d.column = col;
    d.text = std::move(text);
    d.align = a;
    return d;
}

DialogItem DialogItem::entry(int row, int col, std::string name, std::string placeholder,
                             int width_chars) {
    DialogItem d;
    d.kind = WidgetKind::Entry;
    d.row = row;
    d.column = col;
    d.name = std::move(name);
    d.text = std::move(placeholder);
    d.width_chars = width_chars;
    return d;
}

DialogItem DialogItem::radio(int row, int col, std::string text, std::string group, int value) {
    DialogItem d;
    d.kind = WidgetKind::Radio;
    d.row = row;
    d.column = col;
    d.text = std::move(text);
    d.name = std::move(group);
    d.value = value;
    d.align = Align::Left;
    return d;
}

DialogItem DialogItem::check(int row, int col, std::string text, std::string name) {
    DialogItem d;
    d.kind = WidgetKind::Check;
    d.row = row;
    d.column = col;
    d.text = std::move(text);
    d.name = std::move(name);
    return d;
}

DialogItem DialogItem::button(int row, int col, std::string text, Action action, int width_chars) {
    DialogItem d;
    d.kind = WidgetKind::Button;
    d.row = row;
    d.column = col;
    d.text = std::move(text);
    d.action = std::move(action);
    d.width_chars = width_chars;
    return d;
}

}  // namespace kelva
