// ADD_CLIENT: the client form.
//
// Adds, changes or deletes one client (the CLI buffer) through the update
// form engine. The id is tested for a duplicate as soon as it is completed
// (another client with the same id in any letter case): "CREATES DUPLICATE
// ENTRY", a beep, and the cursor stays on the id. A blank id is never a
// duplicate (it has no key entry).
//
// Window 13x52 at rows 7-19, columns 15-66, black on green. Fields: 1 start,
// 2 id, 3 name, 4 address, 5 city, 6 state, 7 zip, 8 rate, 9 last field,
// 10 delete confirmation.
#ifndef BILLHOUR_FORMS_ADD_CLIENT_H_
#define BILLHOUR_FORMS_ADD_CLIENT_H_

#include <string_view>

#include "shell/context.h"

namespace billhour {

namespace add_client {
constexpr int kIdField = 2;
constexpr int kRateField = 8;
constexpr int kLastField = 9;
constexpr int kDeleteConfirmation = 10;
inline constexpr std::string_view kDuplicateMessage =
    "CREATES DUPLICATE ENTRY";
}  // namespace add_client

void ADD_CLIENT(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_FORMS_ADD_CLIENT_H_
