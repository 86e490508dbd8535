#include "open_hit.h"
#include "search_dialog.h"
#include "widget_dialog_port.h"

namespace talve {

void SearchDialog::OpenHit() { ::talve::OpenHit(state_, *port_, record_); }

}  // namespace talve
