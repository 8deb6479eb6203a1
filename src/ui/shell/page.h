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

// A page of the main window: it builds itself completely in its constructor,
// reads current data there, and can be deleted at any moment (its timers must
// be its children). The hooks below are what navigation may call; a page
// overrides those it supports, the others do nothing.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    // Asked before every section switch; true makes the main window ask the
    // user before the page and its unsaved work are discarded.
    virtual bool has_unsaved_changes() const;

    virtual void show_invoice(long long invoice_id);
    virtual void select_product(long long product_id);
    virtual void filter_low_stock();
    virtual void apply_search(const QString& term);
    virtual void open_import_dialog();
};

using PageFactory = std::function<Page*(const PageContext& context)>;

} // namespace tallyrook::ui
