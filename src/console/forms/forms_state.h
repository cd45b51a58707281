// State of full-screen forms: the pending GET list (its entries live at the
// top end of the value-stack block) and the READ editor's working state,
// both owned by the machine for the whole run.
#pragma once

#include <cstdint>

namespace zev {

// At most this many pending GETs; one more is error 20 at its @ ... GET.
constexpr int kMaxGets = 64;
// Longest edit text: a character value, a picture or a numeric width.
constexpr int kEditMax = 254;

// One GET as READ sees it: pointers into the entry in the value-stack
// block. `name` starts with the name kind (1 plain, 2 P., 3 S., 4 M.),
// `value` with its type letter C, N or L, both 0-terminated; `layout` is
// the picture of a character GET, empty for a logical one, and the bytes
// decimals + 1, width + 1 of a numeric one.
struct GetEntry {
  uint8_t row, col;
  char* name;
  uint8_t* value;
  uint8_t* layout;
  // The user typed, deleted or moved the cursor in the field: only such an
  // entry is stored back.
  bool touched;
};

struct FormsState {
  // Start of each pending entry in the value-stack block, first registered
  // first.
  int get_start[kMaxGets] = {};
  int get_count = 0;

  // READ: the table, the field being edited and its edit text.
  GetEntry table[kMaxGets] = {};
  int count = 0;
  int index = 0;
  bool done = false;
  bool insert = false;
  uint8_t type = 'C';
  const uint8_t* picture = nullptr;  // character fields only
  int width = 0, decimals = 0;       // numeric fields only
  int offset = -1;
  bool last_position = false;
  uint8_t edit[kEditMax + 1] = {};
  int edit_length = 0;
  uint8_t scratch_picture[kEditMax + 1] = {};

  // The format procedure: 1 until READ has run it, 0 while it runs and READ
  // waits to run again on its return. The set flags are kept meanwhile.
  uint8_t first_pass = 1;
  uint16_t saved_flags = 0;
};

}  // namespace zev
