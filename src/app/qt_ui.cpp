/*
 * Implements the Qt user interface that the session drives. Windows are registered by id, and each
 * window's entries, radio groups, check boxes and console are kept in maps keyed by window id and
 * name, so the session can place widgets and later read what the user entered. The public calls
 * hand their work to on_ui, and QPointer values in the maps turn null once a widget is deleted. An
 * event filter on each registered window sends its close button to the window's close action,
 * while closing_ lets the program's own closes through.
 */
#include "app/qt_ui.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/console_window.hpp"
#include "app/launcher_window.hpp"
#include "app/widgets.hpp"
#include "app/workbench_window.hpp"

namespace kelva::app {

void apply_look(QApplication& app) {
    // The windowsvista style is used where the platform offers it; otherwise Fusion, which Qt
    // provides on every platform.
    const QStringList styles = QStyleFactory::keys();
    QApplication::setStyle(styles.contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive)
                               ? QStringLiteral("windowsvista")
                               : QStringLiteral("Fusion"));
    app.setFont(fit_font(app.font()));
}

QFont fit_font(QFont font) {
    if (font.pointSizeF() <= 0)
        return font;  // sized in pixels: leave it
    // Shrinks the font by half a point until the digit '0' is at most 7 pixels wide or the size is
    // down to 7 points: a 9-point font with an 8-pixel digit drops to 8.5 points, is measured
    // again, and so on.
    while (font.pointSizeF() > 7 && QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) > 7)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

QtUi::QtUi(QString workdir, QObject* parent) : QObject(parent), workdir_(std::move(workdir)) {
    // The program decides when it ends (the launcher's or the workbench's close, "Quite...");
    // closing the launcher in the workbench's favour must not end the event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtUi::~QtUi() = default;

bool QtUi::load_images(QString* error) {
    auto path_of = [this](const QString& name) { return QDir(workdir_).filePath(name); };
    auto fail = [&](const QString& name, const QString& why) {
        if (error)
            *error = QStringLiteral(
                         "The file \"%1\" could not be loaded (%2). It must lie in the "
                         "program's folder: %3")
                         .arg(name, why, QFileInfo(workdir_).absoluteFilePath());
        return false;
    };
    {
        const QString name = QString::fromLatin1(kIconFile);
        QImageReader reader(path_of(name));
        // The icon file is first decoded as an image, so that a missing or broken file gives an
        // error message that carries the reader's reason.
        const QImage first = reader.read();
        if (first.isNull())
            return fail(name, reader.errorString());
        icon_ = QIcon(path_of(name));
        if (icon_.isNull())
            return fail(name, QStringLiteral("not an icon"));
    }
    // Each file in kImageFiles is decoded here; the first failure stops the loop and reports that
    // file, and the images loaded before it stay in the cache.
    for (const char* file : kImageFiles) {
        const QString name = QString::fromLatin1(file);
        QImageReader reader(path_of(name));
        const QImage img = reader.read();
        if (img.isNull())
            return fail(name, reader.errorString());
        images_.insert(name, QPixmap::fromImage(img));
    }
    return true;
}

// Files not preloaded are loaded on their first request and cached only when loading succeeds, so
// a missing file is tried again on each call and gives a null pixmap.
QPixmap QtUi::image(const QString& file) {
    auto it = images_.find(file);
    if (it != images_.end())
        return *it;
    QPixmap pm(QDir(workdir_).filePath(file));
    if (!pm.isNull())
        images_.insert(file, pm);
    return pm;
}

// ---- registry ----

void QtUi::register_window(WindowId id, QWidget* top, QWidget* client,
                           std::function<void()> on_user_close) {
    // Registering the same id again replaces its record. A null client makes the top window its
    // own client area. The filter lets eventFilter see this window's close events.
    windows_[id] = WindowRec{top, client ? client : top, std::move(on_user_close)};
    top->installEventFilter(this);
}

QWidget* QtUi::window(WindowId id) const {
    auto it = windows_.find(id);
    // QPointer::data is null once the widget has been deleted, so a window that deleted itself on
    // close reads as absent even while it is still registered.
    return it == windows_.end() ? nullptr : it->second.top.data();
}

QWidget* QtUi::client_area(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.client.data();
}

void QtUi::set_feedback(QProgressBar* progress, QLabel* status, QPlainTextEdit* history) {
    progress_ = progress;
    status_ = status;
    history_ = history;
}

QLineEdit* QtUi::entry_widget(WindowId w, const std::string& name) const {
    auto it = entries_.find({w, name});
    return it == entries_.end() ? nullptr : it->second.data();
}

QButtonGroup* QtUi::group_widget(WindowId w, const std::string& group) const {
    auto it = groups_.find({w, group});
    return it == groups_.end() ? nullptr : it->second.data();
}

bool QtUi::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && !closing_) {
        for (auto& [id, rec] : windows_) {
            // A window registered without a close action falls through and closes normally.
            if (rec.top.data() != watched || !rec.on_user_close)
                continue;
            // The window's own close button: the window's close action decides, once the event
            // has been handled (it closes the window itself).
            event->ignore();
            QTimer::singleShot(0, this, rec.on_user_close);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtUi::close_now(QWidget* top) {
    if (!top)
        return;
    // The earlier flag is restored, not cleared, so a close_now called while close_all runs leaves
    // close_all's flag set.
    const bool was = closing_;
    closing_ = true;
    top->close();
    closing_ = was;
}

// ---- feedback channels ----

void QtUi::set_progress(int value) {
    on_ui([this, value] {
        // Values outside 0 to 100 are clamped: 130 shows as a full bar and -5 as an empty one.
        if (progress_)
            progress_->setValue(std::clamp(value, 0, 100));
    });
}

void QtUi::set_status(const std::string& text) {
    on_ui([this, t = qs(text)] {
        if (!status_)
            return;
        status_->setText(t);
        status_->adjustSize();
    });
}

void QtUi::append_history(const std::string& text) {
    on_ui([this, t = qs(text)] {
        if (!history_)
            return;
        QTextCursor cursor(history_->document());
        cursor.movePosition(QTextCursor::End);
        // The text is inserted as given, with no line break added, unlike append_console_line.
        cursor.insertText(t);
        history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
    });
}

QWidget* QtUi::picker_parent() const {
    // The workbench is preferred over the launcher when both are visible; when neither is visible,
    // boxes and pickers get no parent.
    for (WindowId id : {kWorkbench, kLauncher}) {
        QWidget* w = window(id);
        if (w && w->isVisible())
            return w;
    }
    return nullptr;
}

void QtUi::show_box(bool error, const std::string& title, const std::string& text) {
    on_ui([this, error, t = qs(title), x = qs(text)] {
        // exec runs the box's own modal loop, so the lambda returns only after the user dismisses
        // the box.
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, t, x,
                        QMessageBox::Ok, picker_parent());
        box.exec();
    });
}

void QtUi::info_box(const std::string& title, const std::string& text) {
    show_box(false, title, text);
}

void QtUi::error_box(const std::string& title, const std::string& text) {
    show_box(true, title, text);
}

// ---- pickers ----

QString QtUi::ask_open_file(QWidget* parent, const PickerOptions& o) {
    return QFileDialog::getOpenFileName(parent, qs(o.title), QString(), qs(o.filter));
}

QStringList QtUi::ask_open_files(QWidget* parent, const PickerOptions& o) {
    return QFileDialog::getOpenFileNames(parent, qs(o.title), QString(), qs(o.filter));
}

QString QtUi::ask_folder(QWidget* parent, const PickerOptions& o) {
    return QFileDialog::getExistingDirectory(parent, qs(o.title));
}

std::string QtUi::pick_file(const PickerOptions& o) {
    return on_ui([this, o] { return ss(ask_open_file(picker_parent(), o)); });
}

std::vector<std::string> QtUi::pick_files(const PickerOptions& o) {
    return on_ui([this, o] {
        std::vector<std::string> out;
        for (const QString& p : ask_open_files(picker_parent(), o))
            out.push_back(ss(p));
        return out;
    });
}

std::string QtUi::pick_folder(const PickerOptions& o) {
    return on_ui([this, o] { return ss(ask_folder(picker_parent(), o)); });
}

// ---- placing widgets ----

void QtUi::place(QWidget* widget, int x, int y) {
    // A widget added to a client that is already visible stays hidden until it is shown, and raise
    // puts it above earlier widgets at the same place.
    widget->move(x, y);
    widget->show();
    widget->raise();
}

void QtUi::place_label(WindowId w, int x, int y, const std::string& text) {
    on_ui([=, this, t = qs(text)] {
        QWidget* client = client_area(w);
        // A window that is closed or was never opened makes these placement calls do nothing.
        if (!client)
            return;
        place(add_label(client, t, x, y), x, y);
    });
}

void QtUi::place_image(WindowId w, int x, int y, const std::string& file) {
    on_ui([=, this, f = qs(file)] {
        QWidget* client = client_area(w);
        if (!client)
            return;
        place(add_image(client, image(f), x, y), x, y);
    });
}

void QtUi::place_entry(WindowId w, int x, int y, int width, const std::string& name,
                       const std::string& placeholder) {
    on_ui([=, this, p = qs(placeholder)] {
        QWidget* client = client_area(w);
        if (!client)
            return;
        QLineEdit* e = make_entry(client, p, 0);
        if (width > 0)
            e->setFixedWidth(width);
        // A later entry with the same window and name replaces the earlier one in the map, so
        // entry_text reads the newest entry.
        entries_[{w, name}] = e;
        place(e, x, y);
    });
}

void QtUi::place_button(WindowId w, int x, int y, int width, int height, const std::string& text,
                        Action action) {
    on_ui([=, this, t = qs(text), action = std::move(action)] {
        QWidget* client = client_area(w);
        if (!client)
            return;
        place(add_button(client, t, x, y, width, height, action), x, y);
    });
}

// ---- windows ----

QWidget* QtUi::make_dialog_item(QWidget* top, WindowId id, const DialogItem& item,
                                Qt::Alignment& align) {
    // Left gives left, vertically centred alignment and every other value centres; the Radio case
    // below also left-aligns Natural.
    align = item.align == Align::Left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    switch (item.kind) {
        case WidgetKind::Label:
            return new QLabel(qs(item.text), top);
        case WidgetKind::Image: {
            auto* l = new QLabel(top);
            l->setPixmap(image(qs(item.text)));
            return l;
        }
        case WidgetKind::Entry: {
            QLineEdit* e = make_entry(top, qs(item.text), item.width_chars);
            entries_[{id, item.name}] = e;
            return e;
        }
        case WidgetKind::Radio: {
            auto* r = new QRadioButton(qs(item.text), top);
            // One exclusive group per window and name, created with the first radio button of that
            // name and owned by the window: buttons that share a name exclude each other, and
            // their values are the ids that choice returns.
            QPointer<QButtonGroup>& g = groups_[{id, item.name}];
            if (!g) {
                g = new QButtonGroup(top);
                g->setExclusive(true);
            }
            g->addButton(r, item.value);
            if (item.align == Align::Natural)
                align = Qt::AlignLeft | Qt::AlignVCenter;
            return r;
        }
        case WidgetKind::Check: {
            auto* c = new QCheckBox(qs(item.text), top);
            checks_[{id, item.name}] = c;
            return c;
        }
        case WidgetKind::Button:
            break;
    }
    auto* b = new SpacedButton(qs(item.text), top);
    // The minimum width is the larger of the button's size hint and width_chars characters, so a
    // small width_chars never squeezes the button below its text.
    if (item.width_chars > 0)
        b->setMinimumWidth(std::max(b->sizeHint().width(), chars_width(b, item.width_chars)));
    // top is the connection's context, so the action is no longer called once the dialog is
    // deleted.
    if (item.action)
        QObject::connect(b, &QPushButton::clicked, top, item.action);
    return b;
}

WindowId QtUi::open_dialog(const DialogLayout& dlg) {
    return on_ui([this, dlg] {
        QWidget* parent = window(dlg.parent);
        auto* top = new QWidget(parent, Qt::Window);
        top->setAttribute(Qt::WA_DeleteOnClose);
        top->setWindowTitle(qs(dlg.title));
        if (dlg.icon)
            top->setWindowIcon(icon_);
        auto* grid = new QGridLayout(top);
        // Each dialog and each console takes the next id from next_id_ in turn.
        const WindowId id = next_id_++;
        for (const DialogItem& item : dlg.items) {
            Qt::Alignment align;
            QWidget* widget = make_dialog_item(top, id, item, align);
            grid->addWidget(widget, item.row, item.column, align);
        }
        // Registered with no close action, so its close button closes it directly,
        // WA_DeleteOnClose deletes it, and the registry's QPointer then reads null.
        register_window(id, top, top);
        top->adjustSize();
        // The dialog is centred on the parent's frame after adjustSize has given it its final
        // size; without a parent, it stays where the system puts it.
        if (parent) {
            const QPoint c = parent->frameGeometry().center();
            top->move(c.x() - top->width() / 2, c.y() - top->height() / 2);
        }
        top->show();
        top->raise();
        return id;
    });
}

void QtUi::close_window(WindowId w) {
    on_ui([this, w] {
        auto it = windows_.find(w);
        if (it == windows_.end())
            return;
        // The record is erased before the close, so the filter finds no close action to run;
        // holding the top in a QPointer lets close_now skip a widget that is already deleted.
        QPointer<QWidget> top = it->second.top;
        windows_.erase(it);
        consoles_.erase(w);
        close_now(top);
    });
}

void QtUi::open_about() {
    on_ui([this] {
        QWidget* about = build_about(*this, window(kLauncher));
        about->show();
        about->raise();
    });
}

void QtUi::open_workbench() {
    on_ui([this] {
        if (!session_)
            throw std::runtime_error("no session attached to the user interface");
        QWidget* wb = build_workbench(*this, *session_);
        wb->show();
        wb->raise();
    });
}

void QtUi::close_all() {
    const bool was = closing_;
    closing_ = true;
    // Registered windows are closed first, with closing_ set so none of their close actions run;
    // then every other visible top-level window, such as an About window, is closed too.
    for (auto& [id, rec] : windows_)
        if (rec.top)
            rec.top->close();
    windows_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
    closing_ = was;
}

void QtUi::quit() {
    on_ui([this] {
        ending_ = true;
        close_all();
        // exit(), not quit(): quit() first asks every window to close again, and a window whose
        // close button has its own action would cancel it.
        QCoreApplication::exit(0);
    });
}

// ---- reading what the user entered ----

std::string QtUi::entry_text(WindowId w, const std::string& name) {
    return on_ui([this, w, name] {
        QLineEdit* e = entry_widget(w, name);
        return e ? ss(e->text()) : std::string{};
    });
}

int QtUi::choice(WindowId w, const std::string& group) {
    return on_ui([this, w, group] {
        QButtonGroup* g = group_widget(w, group);
        if (!g)
            return 0;
        const int id = g->checkedId();
        // 0 stands for no selection, both for a missing group and for a group with nothing checked
        // (checkedId gives -1), so a radio value of 0 cannot be told apart from no selection.
        return id == -1 ? 0 : id;
    });
}

bool QtUi::checked(WindowId w, const std::string& name) {
    return on_ui([this, w, name] {
        auto it = checks_.find({w, name});
        return it != checks_.end() && it->second && it->second->isChecked();
    });
}

bool QtUi::shell_open(const std::string& path) {
    return on_ui([p = qs(path)] {
        // The desktop opener of some systems starts in the background and reports success for
        // anything; a path that does not exist is refused here on every system alike.
        if (p.isEmpty() || !QFileInfo::exists(p))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(p));
    });
}

// ---- console windows ----

WindowId QtUi::open_console(Action on_user_close) {
    return on_ui([this, on_user_close = std::move(on_user_close)] {
        QPlainTextEdit* box = nullptr;
        // The console opens over the workbench, or as a window of its own when no workbench is
        // registered.
        QWidget* top = build_console(window(kWorkbench), &box);
        const WindowId id = next_id_++;
        consoles_[id] = box;
        // The close button closes the console, then tells the run (which ends its child).
        register_window(id, top, top, [this, id, on_user_close] {
            // A close queued before the record was erased finds nothing and returns, so
            // on_user_close runs at most once per console.
            auto it = windows_.find(id);
            if (it == windows_.end())
                return;
            QPointer<QWidget> closing = it->second.top;
            windows_.erase(it);
            consoles_.erase(id);
            close_now(closing);
            if (on_user_close)
                on_user_close();
        });
        top->show();
        top->raise();
        return id;
    });
}

void QtUi::append_console(WindowId console, const std::string& line) {
    on_ui([this, console, l = qs(line)] {
        if (QPlainTextEdit* box = console_box(console))
            append_console_line(box, l);
    });
}

QPlainTextEdit* QtUi::console_box(WindowId console) const {
    auto it = consoles_.find(console);
    return it == consoles_.end() ? nullptr : it->second.data();
}

bool QtUi::process_events() {
    // Events are processed only on the object's own thread and only until quit, so a call from
    // another thread just reports whether the program is ending.
    if (!ending_ && QThread::currentThread() == thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !ending_;
}

}  // namespace kelva::app
