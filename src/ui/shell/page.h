#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

namespace tallyrook::ui {

// What one page hands another when it opens that page's section. Every field
// is optional; the report period goes to the new page's constructor, the rest
// is delivered to the page once it is built.
struct NavigateOptions {
    std::optional<QString> filter_key;
    std::optional<long long> invoice_id;
    std::optional<long long> product_id;
    std::optional<bool> show_low_stock;
    std::optional<QString> search_term;
    std::optional<bool> open_import_dialog;

    // True when anything beyond filter_key is set, i.e. something to deliver.
    bool has_delivery() const {
        return invoice_id || product_id || show_low_stock || search_term || open_import_dialog;
    }
};

using Navigate = std::function<void(const QString& section, const NavigateOptions& options)>;

// What the main window gives a page it constructs.
struct PageContext {
    QWidget* parent = nullptr;
    QString section;
    // The report period, "all" unless navigation named one.
    QString initial_filter = QStringLiteral("all");
    Navigate navigate;
};

// The question the main window asks before a page with unsaved work is
// discarded: the page's own title, text and two answers.
struct DiscardQuestion {
    QString title;
    QString message;
    QString discard_text;
    QString stay_text;
};

// A page of the main window: it builds itself completely in its constructor,
// reads current data there, and can be deleted at any moment (its timers must
// be its children).
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    // Asked before every section switch; true makes the main window ask the
    // user (discard_question) before the page and its unsaved work are discarded.
    virtual bool has_unsaved_changes() const;
    // The question for this page's unsaved work; a page with unsaved work
    // words its own. The default speaks of unsaved changes in general.
    virtual DiscardQuestion discard_question() const;

    // What navigation hands the page once it is built: an invoice to show, a
    // product to select, a search, … . A page acts on the options it knows,
    // in the order of their fields, and ignores the others.
    virtual void apply_navigation(const NavigateOptions& options);
};

using PageFactory = std::function<Page*(const PageContext& context)>;

} // namespace tallyrook::ui
