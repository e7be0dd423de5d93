/*
 * Binds the two update form procedures to their procedure names in the context, so callers reach
 * them by name.
 */
#include "forms/forms.h"

#include "forms/add_client.h"
#include "forms/ud_log.h"
#include "shell/procedure_names.h"

namespace billhour {

void RegisterForms(Context& ctx) {
  ctx.Register(procedure::kUdLog, UD_LOG);
  ctx.Register(procedure::kAddClient, ADD_CLIENT);
}

}  // namespace billhour
