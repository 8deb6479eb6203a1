#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace tallyrook::ui {

// A short hint shown under an icon-only control after the pointer has rested
// on it. Lives as long as the control (it is the control's child).
class Tooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int DELAY_MS = 550;
    static constexpr int OFFSET_X = 0;
    static constexpr int OFFSET_Y = 6;

    Tooltip(QWidget* widget, const QString& text);
    ~Tooltip() override;

    QString text() const { return text_; }
    void set_text(const QString& text) { text_ = text; }
    // The tip window while it is shown, else nullptr.
    QWidget* tip() const { return tip_; }
    bool is_pending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void show_tip();
    void hide_tip();

    QPointer<QWidget> widget_;
    QString text_;
    QTimer* timer_ = nullptr;
    QPointer<QWidget> tip_;
};

} // namespace tallyrook::ui
