// The failure of a step that the user sees: its message box (information or error box, title and
// text). The dialogs show it; kelva-cli prints what() on stderr.
#pragma once

#include <string>

#include "platform/error.hpp"
#include "shell/ui.hpp"

namespace kelva {

// what() gives "TITLE: TEXT", the line the headless front prints.
class StepError : public Error {
  public:
    enum class Box { Information, Error };

    StepError(std::string title, std::string text, Box box = Box::Information)
        : Error(title + ": " + text), box_(box), title_(std::move(title)), text_(std::move(text)) {}

    bool error_box() const { return box_ == Box::Error; }
    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }

    // Shows the box on `ui` and waits until it is closed.
    void show(Ui& ui) const {
        if (error_box())
            ui.error_box(title_, text_);
        else
            ui.info_box(title_, text_);
    }

  private:
    Box box_;
    std::string title_;
    std::string text_;
};

// A box text with the reason of a failure under it: `text` alone when there is no reason, else
// `text`, an empty line and the reason (the file and what was wrong with it).
inline std::string with_reason(const std::string& text, const std::string& reason) {
    return reason.empty() ? text : text + "\n\n" + reason;
}

}  // namespace kelva
