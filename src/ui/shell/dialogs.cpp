/*
 * Shows modal messages and questions and returns the value of the chosen button. open is the
 * common path: it first uses up a preset answer, then runs a MessageDialog if the caller is on the
 * UI thread and a main window is registered. Otherwise, or when that dialog throws,
 * native_fallback shows a plain box on the UI thread, or returns the escape value if there is no
 * QApplication. The preset answer, the main window and the open hook are shared state, and the
 * hook runs from a zero timer inside the dialog's own wait.
 */
#include "shell/dialogs.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/icons.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/applog.h"
#include "storage/resources.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyrook::ui::dialogs {

namespace {

constexpr int GLYPH_PX = 22;
constexpr int GLYPH_CELL = 28;
constexpr int TITLE_PX = 13;
constexpr int MESSAGE_PX = 11;
constexpr int BUTTON_PX = 12;
constexpr int BUTTON_RADIUS = 8;
constexpr int BUTTON_GAP = 8;
constexpr int SIDE = 24;
// SIDE + GLYPH_CELL (24 + 28), so the message starts under the title and not under the glyph.
constexpr int MESSAGE_INDENT = 52;

// A QPointer turns null when the window is deleted, and open then goes to the native box.
QPointer<QWidget> g_main_window;
std::optional<int> g_next_answer;
std::function<void(QDialog*)> g_open_hook;

struct KindLook {
    const char* glyph;
    theme::Pair accent;
};

KindLook look_of(Kind kind) {
    switch (kind) {
    case Kind::Question:
        return {"question", theme::ACCENT};
    case Kind::Warning:
        return {"warning", theme::WARNING};
    case Kind::Error:
        return {"x_circle", theme::DANGER};
    case Kind::Info:
        break;
    }
    return {"info", theme::ACCENT};
}

QString button_css(ButtonStyle style) {
    switch (style) {
    case ButtonStyle::Danger:
        return style::button_style(theme::color(theme::DANGER), theme::color(theme::DANGER_HOVER), QColor("#ffffff"),
                                   BUTTON_RADIUS);
    case ButtonStyle::Neutral:
        return style::button_style(theme::color(theme::INPUT), theme::color(theme::BORDER), theme::color(theme::TEXT),
                                   BUTTON_RADIUS);
    case ButtonStyle::Primary:
        break;
    }
    return style::button_style(theme::color(theme::ACCENT), theme::color(theme::ACCENT_HOVER), QColor("#ffffff"),
                               BUTTON_RADIUS);
}

// Wraps at `wrap` pixels like a wrap length: a short text keeps its natural
// width, a long one breaks into lines no wider than the limit.
void wrap_label(QLabel* label, int wrap) {
    const QFontMetrics metrics(label->font());
    int natural = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        natural = std::max(natural, metrics.horizontalAdvance(line));
    }
    label->setWordWrap(true);
    // The natural width is that of the widest line between newlines. At 200 pixels the label is
    // fixed at 202; at 500 it is held to a wrap of 380 and breaks.
    label->setFixedWidth(std::min(natural + 2, wrap));
}

void play_sound([[maybe_unused]] Kind kind) {
#ifdef _WIN32
    UINT type = MB_OK;
    switch (kind) {
    case Kind::Error:
        type = MB_ICONHAND;
        break;
    case Kind::Warning:
        type = MB_ICONEXCLAMATION;
        break;
    case Kind::Question:
        type = MB_ICONQUESTION;
        break;
    case Kind::Info:
        break;
    }
    MessageBeep(type);
#endif
}

bool on_ui_thread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool can_use_themed() {
    // The cast fails for a plain QCoreApplication, which cannot show widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && on_ui_thread() &&
           !g_main_window.isNull();
}

void run_open_hook_later(QDialog* dialog) {
    if (!g_open_hook) {
        return;
    }
    // Fires once the event loop started by the dialog's exec is turning. The dialog is the timer's
    // context, so the call is dropped if the dialog is deleted first; the hook is tested again
    // because it may have been removed meanwhile.
    QTimer::singleShot(0, dialog, [dialog] {
        if (g_open_hook) {
            g_open_hook(dialog);
        }
    });
}

// The plain box of the same kind, with no owner. Two buttons make it a
// yes/no question (yes on the right, as in the themed dialog).
int native_box(Kind kind, const QString& title, const QString& message, const std::vector<Button>& buttons,
               int escape_value, int default_value) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Question:
        icon = QMessageBox::Question;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Kind::Info:
        break;
    }
    // Two buttons must come as no, then yes, since their values are read by position. Any other
    // count gives a single OK, which answers with the last button's value.
    const bool question = buttons.size() == 2;
    QMessageBox box(icon, title, message, question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    box.setObjectName(QStringLiteral("native_message_box"));
    if (question) {
        const int yes_value = buttons[1].value;
        box.setDefaultButton(default_value == yes_value ? QMessageBox::Yes : QMessageBox::No);
        // Escape and the close box count as No here and so give buttons[0].value; for ask_yes_no
        // that equals the escape value, 0.
        box.setEscapeButton(QMessageBox::No);
        run_open_hook_later(&box);
        const int answer = box.exec();
        if (answer == QMessageBox::Yes) {
            return yes_value;
        }
        return answer == QMessageBox::No ? buttons[0].value : escape_value;
    }
    run_open_hook_later(&box);
    box.exec();
    return buttons.empty() ? escape_value : buttons.back().value;
}

int native_fallback(Kind kind, const QString& title, const QString& message, const std::vector<Button>& buttons,
                    int escape_value, int default_value) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        core::applog::warning("ui.dialogs", "[Dialogs] no window system for message: " + title.toStdString() + ": " +
                                                message.toStdString());
        // Nobody can be asked, so the caller gets the same answer as for a closed dialog.
        return escape_value;
    }
    if (on_ui_thread()) {
        return native_box(kind, title, message, buttons, escape_value, default_value);
    }
    // Widgets live on the UI thread only: ask it to show the box and wait.
    int answer = escape_value;
    // The call blocks until the UI thread has run the lambda, which is why it can capture locals
    // by reference. Made on the UI thread it would deadlock, so the branch above handles that case
    // first.
    QMetaObject::invokeMethod(
        app, [&] { answer = native_box(kind, title, message, buttons, escape_value, default_value); },
        Qt::BlockingQueuedConnection);
    return answer;
}

int resolve_default(const std::vector<Button>& buttons, int escape_value, std::optional<int> default_value) {
    if (default_value) {
        return *default_value;
    }
    return buttons.empty() ? escape_value : buttons.back().value;
}

} // namespace

// The answer starts as escape_value and changes only in finish. parent may be any widget: the
// dialog belongs to that widget's top-level window, or to none when parent is null.
MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& message, Kind kind,
                             std::vector<Button> buttons, int escape_value, std::optional<int> default_value)
    : QDialog(parent ? parent->window() : nullptr,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind), result_(escape_value), escape_(escape_value),
      default_(resolve_default(buttons, escape_value, default_value)) {
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowTitle(title);
    setModal(true);
    style::set_background(this, theme::color(theme::APP_BG));
#ifdef _WIN32
    const auto ico = core::resources::resource_path({"assets", "tallyrook.ico"});
    // This form of exists reports errors through ec and does not throw, so a missing icon file
    // just leaves the window icon unset.
    if (std::error_code ec; std::filesystem::exists(ico, ec)) {
        setWindowIcon(QIcon(QString::fromStdString(ico.string())));
    }
#endif
    const KindLook look = look_of(kind);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(SIDE, 20, SIDE, 4);
    head->setSpacing(0);
    glyph_ = new QLabel(this);
    glyph_->setObjectName(QStringLiteral("dialog_glyph"));
    glyph_->setProperty("icon_name", QString::fromLatin1(look.glyph));
    glyph_->setFixedWidth(GLYPH_CELL);
    glyph_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    glyph_->setPixmap(icons::load(look.glyph, GLYPH_PX, theme::color(look.accent))->pixmap());
    head->addWidget(glyph_, 0, Qt::AlignTop);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("dialog_title"));
    title_->setFont(style::font(TITLE_PX, true));
    style::set_text_color(title_, theme::color(theme::TEXT));
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The title shares its row with the glyph cell, so its limit is 380 - 28 = 352. The font has
    // to be set before this call, because wrap_label measures with it.
    wrap_label(title_, WRAP - GLYPH_CELL);
    head->addWidget(title_, 0, Qt::AlignVCenter);
    head->addStretch(1);
    outer->addLayout(head);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(MESSAGE_INDENT, 0, SIDE, 20);
    message_ = new QLabel(message, this);
    message_->setObjectName(QStringLiteral("dialog_message"));
    message_->setFont(style::font(MESSAGE_PX));
    style::set_text_color(message_, theme::color(theme::TEXT_MUTED));
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    wrap_label(message_, WRAP);
    body->addWidget(message_);
    body->addStretch(1);
    outer->addLayout(body);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(SIDE, 0, SIDE, 20);
    row->setSpacing(BUTTON_GAP);
    row->addStretch(1);
    for (const Button& wanted : buttons) {
        auto* button = new QPushButton(wanted.label, this);
        button->setObjectName(QStringLiteral("dialog_button_%1").arg(wanted.value));
        button->setFixedSize(BUTTON_WIDTH, BUTTON_HEIGHT);
        button->setFont(style::font(BUTTON_PX, wanted.value == default_));
        button->setStyleSheet(button_css(wanted.style));
        button->setProperty("button_style", static_cast<int>(wanted.style));
        // Enter is the dialog's to handle: it always means the default answer.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // Copied for the lambda, since wanted is gone by the time the button is clicked.
        const int value = wanted.value;
        connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
        row->addWidget(button);
        buttons_.emplace_back(wanted.value, button);
    }
    outer->addLayout(row);
    // The layout is brought up to date before its size hint is read. The width is at least 360; a
    // message at the full wrap needs 52 + 380 + 24 = 456.
    layout()->activate();
    const QSize hint = sizeHint();
    setFixedSize(std::max(hint.width(), MIN_WIDTH), hint.height());
}

QString MessageDialog::title() const {
    return title_->text();
}
QString MessageDialog::message() const {
    return message_->text();
}

QPushButton* MessageDialog::button_for(int value) const {
    for (const auto& [v, button] : buttons_) {
        if (v == value) {
            return button;
        }
    }
    return nullptr;
}

int MessageDialog::run() {
    // place relies on the size fixed in the constructor. The hook's timer must be started before
    // exec, which returns only when the dialog has closed.
    place();
    run_open_hook_later(this);
    exec();
    return result_;
}

void MessageDialog::place() {
    QWidget* owner = parentWidget();
    QRect area;
    // A hidden owner is no guide to where the user is looking, so the primary screen is used
    // instead. With neither, area stays invalid and the dialog is not moved.
    if (owner != nullptr && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // For an owner at 100,100 sized 1000 x 700 and a dialog of 400 x 200, x = 100 + 300 = 400
        // and y = 100 + 250 = 350.
        const int x = area.x() + (area.width() - width()) / 2;
        const int y = area.y() + (area.height() - height()) / 2;
        move(std::max(0, x), std::max(0, y));
    }
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // When no button has the default value the dialog takes the focus itself, so keyPressEvent
    // still gets Enter and Escape.
    if (QPushButton* button = button_for(default_)) {
        button->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(default_);
        return;
    case Qt::Key_Escape:
        finish(escape_);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// The close box and every other way of rejecting give the escape answer.
void MessageDialog::reject() {
    finish(escape_);
}

void MessageDialog::finish(int value) {
    result_ = value;
    // Each answer closes with Accepted, so exec's return value says nothing about the choice and
    // run returns result_ instead. Going to done and not to reject keeps reject from calling
    // itself.
    QDialog::done(QDialog::Accepted);
}

void set_main_window(QWidget* window) {
    g_main_window = window;
}
QWidget* main_window() {
    return g_main_window.data();
}

void set_next_answer(std::optional<int> answer) {
    g_next_answer = answer;
}
void set_open_hook(std::function<void(QDialog*)> hook) {
    g_open_hook = std::move(hook);
}

int open(Kind kind, const QString& title, const QString& message, QWidget* parent, std::vector<Button> buttons,
         int escape_value, std::optional<int> default_value) {
    // Comes before the other checks, so a preset answer needs no application or main window and
    // plays no sound. It is cleared here and serves one call.
    if (g_next_answer) {
        const int answer = *g_next_answer;
        g_next_answer.reset();
        return answer;
    }
    const int default_answer = resolve_default(buttons, escape_value, default_value);
    if (!can_use_themed()) {
        return native_fallback(kind, title, message, buttons, escape_value, default_answer);
    }
    play_sound(kind);
    try {
        // buttons is copied, not moved, because the fallback below needs the list if the dialog
        // throws. The themed dialog is already destroyed when the native box appears.
        MessageDialog dialog(parent ? parent : g_main_window.data(), title, message, kind, buttons, escape_value,
                             default_value);
        return dialog.run();
    } catch (const std::exception& exc) {
        core::applog::info("console",
                           std::string("[Dialogs] themed dialog failed (") + exc.what() + "); using native fallback");
    } catch (...) {
        core::applog::info("console", "[Dialogs] themed dialog failed (unknown error); using native fallback");
    }
    return native_fallback(kind, title, message, buttons, escape_value, default_answer);
}

namespace {
int show_ok(Kind kind, const QString& title, const QString& message, QWidget* parent) {
    // OK has the value 1, which is also the escape value, so every way of closing gives the same
    // answer.
    return open(kind, title, message, parent, {{QStringLiteral("OK"), 1, ButtonStyle::Primary}}, 1);
}
} // namespace

void show_info(const QString& title, const QString& message, QWidget* parent) {
    show_ok(Kind::Info, title, message, parent);
}
void show_warning(const QString& title, const QString& message, QWidget* parent) {
    show_ok(Kind::Warning, title, message, parent);
}
void show_error(const QString& title, const QString& message, QWidget* parent) {
    show_ok(Kind::Error, title, message, parent);
}

bool ask_yes_no(const QString& title, const QString& message, QWidget* parent, const YesNoOptions& options) {
    // The order matters: native_box takes the first as no and the second as yes.
    std::vector<Button> buttons = {
        {options.no_text, 0, ButtonStyle::Neutral},
        {options.yes_text, 1, options.danger ? ButtonStyle::Danger : ButtonStyle::Primary},
    };
    // Without default_no the default is 1, so Enter means yes, while Escape gives 0 either way.
    // danger changes the look and the sound, not the default.
    const int answer = open(options.danger ? Kind::Warning : Kind::Question, title, message, parent, std::move(buttons),
                            0, options.default_no ? 0 : 1);
    return answer != 0;
}

void announce_open(QDialog* dialog) {
    // This only starts a timer, so it has to be called before the dialog's exec blocks.
    run_open_hook_later(dialog);
}

} // namespace tallyrook::ui::dialogs
