// Writing back before a wait for a key.
#include "machine/write_back.h"

#include "console/alternate_file.h"
#include "database/index_seam.h"
#include "database/work_area.h"
#include "machine/machine.h"

namespace zev {

void write_back_before_wait(Machine& m) {
  for (int slot = 0; slot < kSlotCount; ++slot) db_write_back(m, slot);
  for (int area = 0; area < kScratchSlot; ++area) ndx_write_back(m, area);
  alt_write_back(m);
}

}  // namespace zev
