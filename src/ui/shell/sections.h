#pragma once

#include <QStringList>

#include "shell/page.h"

// The section table: which page each section name opens.
namespace tallyrook::ui::sections {

// Every section the main window knows, the sidebar's first.
const QStringList& names();

// The factory of the section's page; empty for a section whose page does not
// exist yet (and for unknown names): the main window then shows its placeholder.
PageFactory factory(const QString& section);

} // namespace tallyrook::ui::sections
