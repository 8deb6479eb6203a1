#pragma once

#include <functional>

#include <QAbstractListModel>
#include <QFrame>
#include <QPointer>

class QLineEdit;
class QListView;
class QTimer;

namespace tallyrook::ui::widgets {

// The rows of a popup, produced on demand: a list of 20,000 matches costs
// its count, not 20,000 strings.
class LazyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // On a row: the end of its text that always shows whole ("(Stock: 12)");
    // a row too long for the list elides the part before it.
    static constexpr int TAIL_ROLE = Qt::UserRole + 1;

    using TextOf = std::function<QString(int row)>;
    explicit LazyListModel(QObject* parent = nullptr);
    // The display text of a row is its text followed by its tail, if any.
    void set(int count, TextOf text_of, TextOf tail_of = {});
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int count_ = 0;
    TextOf text_of_;
    TextOf tail_of_;
};

// A suggestion list under an entry: a borderless, always-on-top window that
// never takes the focus from the entry. It moves its selection with Down/Up
// while shown, selects the row under the pointer, accepts a clicked row, and
// hides 150 ms after the entry loses the focus (so a click in the list still
// lands). What Return, Escape and typing mean is the owner's business.
class SuggestionPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int HIDE_DELAY_MS = 150;

    // Colours and font are taken now, for the appearance mode in force.
    SuggestionPopup(QLineEdit* entry, int max_rows, int row_height);
    ~SuggestionPopup() override;

    // Fills the list and shows it with the first row selected, under the
    // entry or, where the screen ends below it, above; a count of 0 hides it.
    void show_rows(int count, LazyListModel::TextOf text_of, LazyListModel::TextOf tail_of = {});
    void show_rows(const QStringList& rows);
    void hide_popup();
    bool is_shown() const;

    int count() const;
    // The selected row, or -1.
    int current_row() const;
    QString row_text(int row) const;
    // The row's text as the list paints it at its present width.
    QString shown_text(int row) const;
    void set_current_row(int row);
    // Staying within the list; with nothing selected Down takes the first row
    // and Up the last.
    void move_down();
    void move_up();
    // Emits accepted for the selected row, or the first when none is selected.
    void accept_current();

    QListView* list() const { return list_; }
    int max_rows() const { return max_rows_; }
    int row_height() const { return row_height_; }

Q_SIGNALS:
    void accepted(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QLineEdit> entry_;
    QListView* list_;
    LazyListModel* model_;
    QTimer* hide_timer_;
    int max_rows_;
    int row_height_;
};

} // namespace tallyrook::ui::widgets
