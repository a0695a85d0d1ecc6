// The failure of a method step that the user sees: its message box (information or error box,
// title and text). The dialogs show it; kelva-cli prints what() on stderr.
#pragma once

#include <string>

#include "platform/error.hpp"

namespace kelva::methods {

// what() gives "TITLE: TEXT", the line the headless front prints.
class MethodError : public Error {
  public:
    enum class Box { Information, Error };

    MethodError(std::string title, std::string text, Box box = Box::Information)
        : Error(title + ": " + text), box_(box), title_(std::move(title)), text_(std::move(text)) {}

    bool error_box() const { return box_ == Box::Error; }
    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }

  private:
    Box box_;
    std::string title_;
    std::string text_;
};

}  // namespace kelva::methods
