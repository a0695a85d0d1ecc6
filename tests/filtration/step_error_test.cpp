/*
 * Tests that a StepError shows the box kind it was given (info by default), that what() joins
 * title and text with ": ", and how with_reason appends a reason.
 */
#include <gtest/gtest.h>

#include "shell/step_error.hpp"
#include "support/fake_ui.hpp"

namespace kelva::test {
namespace {

using Effects = std::vector<std::string>;

TEST(StepErrorTest, ShowsItsOwnKindOfBoxAndPrintsTitleAndText) {
    FakeUi ui;
    StepError("Error.22", "Something going wrong", StepError::Box::Error).show(ui);
    // Without a box kind the error is shown in an info box, as with kNoMethod.
    StepError("Error.17", "Please Import").show(ui);
    EXPECT_EQ(ui.effects(),
              (Effects{"error Error.22|Something going wrong", "info Error.17|Please Import"}));
    EXPECT_STREQ(StepError("Error.22", "Something").what(), "Error.22: Something");
}

TEST(StepErrorTest, ReasonGoesUnderTheTextAfterAnEmptyLine) {
    // An empty reason leaves the text unchanged, with no trailing empty line.
    EXPECT_EQ(with_reason("Something going wrong", ""), "Something going wrong");
    EXPECT_EQ(with_reason("Something going wrong", "cannot read X"),
              "Something going wrong\n\ncannot read X");
}

}  // namespace
}  // namespace kelva::test
