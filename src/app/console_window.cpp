/*
 * Builds a conversion's console window and appends output lines to it. build_console hands back
 * the text box through its second argument, and append_console_line writes into that box; the
 * box's fixed size comes from the font's metrics, not from fixed pixel counts.
 */
#include "app/console_window.hpp"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextOption>

#include "app/qt_ui.hpp"

namespace kelva::app {

QWidget* build_console(QWidget* parent, QPlainTextEdit** box) {
    auto* top = new QWidget(parent, Qt::Window);
    top->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(top);
    grid->addWidget(new QLabel(QStringLiteral("CMD :"), top), 0, 0);

    auto* text = new QPlainTextEdit(top);
    text->setFont(fit_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WordWrap);
    const QFontMetrics fm(text->font());
    // The frame on both sides plus the document margin on both sides is added, so that the full
    // 100 by 35 character area lies inside the borders instead of being shrunk by them.
    const int chrome =
        2 * text->frameWidth() + 2 * static_cast<int>(text->document()->documentMargin());
    text->setFixedSize(fm.horizontalAdvance(QLatin1Char('0')) * 100 + chrome,
                       fm.lineSpacing() * 35 + chrome);
    grid->addWidget(text, 1, 1);

    top->resize(900, 600);
    *box = text;
    return top;
}

void append_console_line(QPlainTextEdit* box, const QString& line) {
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n") + line);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

}  // namespace kelva::app
