#include "app/billhour.h"

namespace billhour {

void RegisterAllProcedures(Context& ctx) {
  (void)ctx;
}

}  // namespace billhour
