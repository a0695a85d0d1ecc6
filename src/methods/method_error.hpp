// The failure of a method step that the user sees: the title and text of its message box.
#pragma once

#include <string>

#include "platform/error.hpp"

namespace kelva::methods {

// what() gives "TITLE: TEXT", the line the headless front prints.
class MethodError : public Error {
  public:
    MethodError(std::string title, std::string text)
        : Error(title + ": " + text), title_(std::move(title)), text_(std::move(text)) {}

    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }

  private:
    std::string title_;
    std::string text_;
};

}  // namespace kelva::methods
