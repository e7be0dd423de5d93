/*
 * Fills the context's procedure table from the browse, form, shell and report modules.
 */
#include "app/billhour.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "reports/reports.h"
#include "shell/menu.h"

namespace billhour {

void RegisterAllProcedures(Context& ctx) {
  RegisterBrowses(ctx);
  RegisterForms(ctx);
  RegisterShellProcedures(ctx);
  RegisterReports(ctx);
}

}  // namespace billhour
