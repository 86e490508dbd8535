#include "results/open_hit.h"
#include "ui/search_dialog.h"
#include "ui/widget_dialog_port.h"

namespace talve {

void SearchDialog::OpenHit() { ::talve::OpenHit(state_, *port_, record_); }

}  // namespace talve
