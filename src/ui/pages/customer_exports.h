#pragma once

#include <vector>

#include "documents/customer_export.h"
#include "records/customers_db.h"
#include "widgets/export_flow.h"

class QWidget;

// The Customers page's three saves (the list as CSV and as PDF, one
// customer's profile as PDF) through the shared export flow, with their
// dialogs' titles, names and messages. The files themselves come from the core.
namespace tallyrook::ui::customer_exports {

// An empty list shows "No Data" and asks for no file.
exporting::Result export_list_csv(const std::vector<core::customers_db::CustomerListEntry>& customers,
                                  QWidget* parent);
exporting::Result export_list_pdf(const std::vector<core::customers_db::CustomerListEntry>& customers,
                                  QWidget* parent);

exporting::Result export_profile_pdf(const core::customer_export::Profile& profile, QWidget* parent);

} // namespace tallyrook::ui::customer_exports
