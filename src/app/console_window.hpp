// The console window of a conversion: the output of msconvert, line by line as it comes.
#pragma once

class QPlainTextEdit;
class QString;
class QWidget;

namespace kelva::app {

// A console window over `parent` (the workbench): 900 x 600 pixels, no title of its own, a grid
// with the label "CMD :" in row 0, column 0 and, in row 1, column 1, a text box 100 characters
// wide and 35 lines high that wraps at word boundaries. *box receives the text box. The window
// deletes itself when closed; it is not shown yet.
QWidget* build_console(QWidget* parent, QPlainTextEdit** box);

// Appends a line break and then `line` at the end of the box, and keeps the end in view.
void append_console_line(QPlainTextEdit* box, const QString& line);

}  // namespace kelva::app
