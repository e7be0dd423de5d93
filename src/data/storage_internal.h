// What the files of the storage engine share; no other layer includes it.
#ifndef BILLHOUR_DATA_STORAGE_INTERNAL_H_
#define BILLHOUR_DATA_STORAGE_INTERNAL_H_

#include "data/storage.h"

namespace billhour {

// The handler SetIoFaultHandler installed (empty: every fault fails).
IoFaultHandler& IoFaultSlot();
// Marks that a data file was found damaged (DamageWasFound).
void NoteDamage();
// The storage error code for an errno of a read or a write.
int CodeForErrno(int e, bool write);

}  // namespace billhour

#endif  // BILLHOUR_DATA_STORAGE_INTERNAL_H_
