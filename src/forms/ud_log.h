// UD_LOG: the activity entry form.
//
// Adds, changes or deletes one activity entry (the LOG buffer) through the
// update form engine. A typed client id must be on file or blank: an
// unknown id offers the client lookup (LU_ID in select mode). The amount is
// never typed: at every turn the form shows the client's rate and
// hours x rate, and the amount stored is that product rounded to cents
// (AmountFromProduct), read back through the amount picture.
//
// Window 12x74 at rows 8-19, columns 4-77, black on cyan. Fields: 1 start,
// 2 date, 3 client id, 4 hours, 5 activity, 6 last field, 7 delete
// confirmation.
#ifndef BILLHOUR_FORMS_UD_LOG_H_
#define BILLHOUR_FORMS_UD_LOG_H_

#include "forms/form_engine.h"
#include "shell/context.h"

namespace billhour {

namespace ud_log {
constexpr int kDateField = 2;
constexpr int kIdField = 3;
constexpr int kHoursField = 4;
constexpr int kActivityField = 5;
constexpr int kLastField = 6;
constexpr int kDeleteConfirmation = 7;
}  // namespace ud_log

void UD_LOG(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_FORMS_UD_LOG_H_
