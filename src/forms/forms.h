// The two update forms, registered as procedures by name.
#ifndef BILLHOUR_FORMS_FORMS_H_
#define BILLHOUR_FORMS_FORMS_H_

#include "shell/context.h"

namespace billhour {

// Registers "UD_LOG" and "ADD_CLIENT".
void RegisterForms(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_FORMS_FORMS_H_
