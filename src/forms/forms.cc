#include "forms/forms.h"

#include "forms/add_client.h"
#include "forms/ud_log.h"

namespace billhour {

void RegisterForms(Context& ctx) {
  ctx.Register("UD_LOG", UD_LOG);
  ctx.Register("ADD_CLIENT", ADD_CLIENT);
}

}  // namespace billhour
