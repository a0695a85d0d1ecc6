// Small builders of the widgets that the windows place at fixed positions.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace kelva::app {

// A push button whose text keeps its surrounding spaces (they are part of the program's texts),
// but which, when the whole text is wider than the button, draws it without them so that the
// words stay visible.
class SpacedButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Width of n average characters (the width of "0") in w's font.
int chars_width(const QWidget* w, int n);

// A label of natural size at (x, y), with an opaque background like the toolkit labels of the
// desktop: a label placed later hides what lies under it.
QLabel* add_label(QWidget* parent, const QString& text, int x, int y);
// An image shown at its own pixel size at (x, y).
QLabel* add_image(QWidget* parent, const QPixmap& pixmap, int x, int y);
// A button at (x, y). width/height 0: the natural size of the theme in that direction.
QPushButton* add_button(QWidget* parent, const QString& text, int x, int y, int width, int height,
                        std::function<void()> on_click);
// An entry pre-filled with text (the real text, which runs compare with their placeholder),
// width_chars average characters wide (0: 20).
QLineEdit* make_entry(QWidget* parent, const QString& text, int width_chars);
// Separator lines, 1 pixel thick.
QFrame* add_hline(QWidget* parent, int x, int y, int length);
QFrame* add_vline(QWidget* parent, int x, int y, int length);

}  // namespace kelva::app
