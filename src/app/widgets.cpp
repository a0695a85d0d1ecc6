/*
 * Builds the small widgets that windows place at absolute pixel positions: each builder parents
 * the new widget, sizes it (its natural size, its pixmap's size, or a width counted in average
 * characters), moves it and, except make_entry, shows it at once so that it appears even on a
 * window already on screen. Labels fill their background, so the last one placed over a spot
 * covers the others.
 */
#include "app/widgets.hpp"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>

namespace kelva::app {

// Measures the text against the style's content rectangle; unpadded text, and padded text that
// fits, are painted normally, so the spaces are dropped only when they would push words out of the
// button.
void SpacedButton::paintEvent(QPaintEvent* event) {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    if (opt.text.trimmed() == opt.text ||
        fontMetrics().horizontalAdvance(opt.text) <= room.width()) {
        QPushButton::paintEvent(event);
        return;
    }
    opt.text = opt.text.trimmed();
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, opt);
}

int chars_width(const QWidget* w, int n) {
    // With a '0' 7 pixels wide, n = 20 gives 140.
    return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')) * n;
}

QLabel* add_label(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    l->setTextFormat(Qt::PlainText);
    l->adjustSize();
    l->move(x, y);
    l->show();
    return l;
}

QLabel* add_image(QWidget* parent, const QPixmap& pixmap, int x, int y) {
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    l->setFixedSize(pixmap.size());
    l->move(x, y);
    l->show();
    return l;
}

QPushButton* add_button(QWidget* parent, const QString& text, int x, int y, int width, int height,
                        std::function<void()> on_click) {
    auto* b = new SpacedButton(text, parent);
    const QSize natural = b->sizeHint();
    b->setGeometry(x, y, width > 0 ? width : natural.width(),
                   height > 0 ? height : natural.height());
    if (on_click)
        QObject::connect(b, &QPushButton::clicked, parent, std::move(on_click));
    b->show();
    return b;
}

QLineEdit* make_entry(QWidget* parent, const QString& text, int width_chars) {
    auto* e = new QLineEdit(text, parent);
    QStyleOptionFrame opt;
    opt.initFrom(e);
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    // Adds both frame edges and 6 pixels of inner room: a 7-pixel '0', a frame of 1 and the
    // default 20 characters give 140 + 2 + 6 = 148. A cursor at 0 keeps the start of a long text
    // in view.
    e->setFixedWidth(chars_width(e, width_chars > 0 ? width_chars : 20) + 2 * frame + 6);
    e->setCursorPosition(0);
    return e;
}

static QFrame* line(QWidget* parent, QFrame::Shape shape, int x, int y, int w, int h) {
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Plain);
    f->setLineWidth(1);
    f->setForegroundRole(QPalette::Mid);
    f->setGeometry(x, y, w, h);
    f->show();
    return f;
}

QFrame* add_hline(QWidget* parent, int x, int y, int length) {
    return line(parent, QFrame::HLine, x, y, length, 1);
}

QFrame* add_vline(QWidget* parent, int x, int y, int length) {
    return line(parent, QFrame::VLine, x, y, 1, length);
}

}  // namespace kelva::app
