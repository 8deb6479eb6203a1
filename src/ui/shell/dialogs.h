#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

class QPushButton;
class QLabel;

// Every information, warning, error and yes/no question of the program goes
// through one themed modal dialog, so messages follow the light or dark mode.
// When a themed dialog cannot be shown (another thread, no main window yet, a
// failure while building it) the plain native box of the same kind stands in,
// so a message is never lost.
namespace tallyrook::ui::dialogs {

enum class Kind { Info, Question, Warning, Error };
enum class ButtonStyle { Primary, Danger, Neutral };

struct Button {
    QString label;
    int value = 0;
    ButtonStyle style = ButtonStyle::Primary;
};

inline constexpr int WRAP = 380;
inline constexpr int MIN_WIDTH = 360;
inline constexpr int BUTTON_WIDTH = 110;
inline constexpr int BUTTON_HEIGHT = 34;

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // Buttons are given left to right; an absent default_value means the
    // value of the right-most button.
    MessageDialog(QWidget* parent, const QString& title, const QString& message, Kind kind, std::vector<Button> buttons,
                  int escape_value, std::optional<int> default_value = std::nullopt);

    // Shows the dialog and waits (running the event loop) until it closes;
    // returns the chosen value, the escape value when it was closed otherwise.
    int run();

    int result_value() const { return result_; }
    int escape_value() const { return escape_; }
    int default_value() const { return default_; }
    Kind kind() const { return kind_; }
    QString title() const;
    QString message() const;
    QPushButton* button_for(int value) const;
    QLabel* glyph() const { return glyph_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void finish(int value);
    void place();

    Kind kind_;
    int result_;
    int escape_;
    int default_;
    QLabel* glyph_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<std::pair<int, QPushButton*>> buttons_;
};

// The main window registers itself; themed dialogs need it alive.
void set_main_window(QWidget* window);
QWidget* main_window();

void show_info(const QString& title, const QString& message, QWidget* parent = nullptr);
void show_warning(const QString& title, const QString& message, QWidget* parent = nullptr);
void show_error(const QString& title, const QString& message, QWidget* parent = nullptr);

struct YesNoOptions {
    QString yes_text = QStringLiteral("Yes");
    QString no_text = QStringLiteral("No");
    // Red yes button and the warning glyph.
    bool danger = false;
    // Enter answers no.
    bool default_no = false;
};

// Two buttons: no on the left, yes on the right. Escape and the close box answer no.
bool ask_yes_no(const QString& title, const QString& message, QWidget* parent = nullptr,
                const YesNoOptions& options = {});

// The general form the four functions above use: themed when possible,
// native otherwise.
int open(Kind kind, const QString& title, const QString& message, QWidget* parent, std::vector<Button> buttons,
         int escape_value, std::optional<int> default_value = std::nullopt);

// Test seams. The next dialog (themed or native) returns `answer` at once
// without showing anything; absent clears it.
void set_next_answer(std::optional<int> answer);
// Called with each dialog once it is on screen, inside its wait, so a test can
// drive the real dialog with keys and clicks. Empty removes the hook.
void set_open_hook(std::function<void(QDialog*)> hook);
// A page's own modal dialog calls this just before its wait, so the hook
// above sees it too.
void announce_open(QDialog* dialog);

} // namespace tallyrook::ui::dialogs
