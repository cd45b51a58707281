// The READ editor: fields in turn with the cursor keys, insert and delete
// within the picture's runs, validation by type and picture, the store of
// each field's edit text into its entry, and the store back by name kind.
#include "console/forms/read_editor.h"

#include <cstring>

#include "console/forms/get_list.h"
#include "console/forms/key_codes.h"
#include "console/screen_driver.h"
#include "database/work_area.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

constexpr const char* kInsertShown = "INSERT ";
constexpr const char* kInsertBlank = "       ";
constexpr int kIndicatorRow = 0, kIndicatorCol = 18;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool numeric_char(uint8_t c) { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == ' '; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool editable(uint8_t p) { return p == 0 || p == '9' || p == '#' || p == 'A' || p == 'X' || p == '!'; }

void bell(Machine& m) {
  if (flag_test(m, flag::kBell)) m.platform.console_bell();
}

uint8_t picture_at(const FormsState& f, int offset) {
  return f.type == tag::kChar && offset >= 0 && offset < f.edit_length ? f.picture[offset] : 'X';
}
bool literal_at(const FormsState& f, int offset) {
  return f.type == tag::kChar && !editable(f.picture[offset]);
}

// A character as it goes into a position: upper-cased under "!".
uint8_t transformed(const FormsState& f, int offset, uint8_t c) {
  return picture_at(f, offset) == '!' ? upper(c) : c;
}

// Whether a character may take a position when shifted there by insert
// or delete: any in logical and numeric fields; in a character field only
// an editable position whose picture suits it.
bool suits(const FormsState& f, int offset, uint8_t c) {
  if (f.type != tag::kChar) return true;
  switch (f.picture[offset]) {
    case 'X':
    case '!':
      return true;
    case 'A':
      return is_letter(c) || c == ' ';
    case '9':
    case '#':
      return numeric_char(c);
    default:
      return false;
  }
}

bool valid_key(const FormsState& f, uint8_t k) {
  switch (f.type) {
    case tag::kLogical:
      return std::strchr("TtYyFfNn", k) != nullptr;
    case tag::kNumberText:
      return numeric_char(k);
    default:
      break;
  }
  switch (picture_at(f, f.offset)) {
    case '9':
    case '#':
      return numeric_char(k);
    case 'A':
      return is_letter(k) || k == ' ' || kDoubleByteMode != 0;
    case 'X':
    case '!':
      return true;
    default:
      return false;
  }
}

void show_indicator(Machine& m, const char* text) {
  ConsoleState& c = m.console;
  const bool intensity = flag_test(m, flag::kIntensity);
  if (intensity) c.current_attr = c.normal_attr;
  m.platform.scr_set_cursor(kIndicatorRow, kIndicatorCol, c.working_page);
  for (; *text; ++text) scr_putc(m, static_cast<uint8_t>(*text));
  if (intensity) c.current_attr = c.enhanced_attr;
}

void place_cursor(Machine& m) {
  const FormsState& f = m.forms;
  scr_locate(m, f.table[f.index].row, f.table[f.index].col + (f.offset < 0 ? 0 : f.offset));
}

// The edit text from the cursor to its end, and the cursor put back.
void redraw_from_cursor(Machine& m) {
  FormsState& f = m.forms;
  place_cursor(m);
  for (int i = f.offset; i < f.edit_length; ++i) scr_putc(m, f.edit[i]);
  place_cursor(m);
}

void start_field(Machine& m);
void move_right(Machine& m);

// The edit text into the entry. A numeric text is cut at the cursor, then
// formatted to the field's width and decimals and shown again. An entry the
// user never worked in keeps its value as it was registered: a number too
// wide for its picture shows as stars, and those are not a value.
void store_field(Machine& m) {
  FormsState& f = m.forms;
  GetEntry& e = f.table[f.index];
  if (!e.touched) return;
  if (f.type == tag::kNumberText) {
    int offset = f.offset + (f.last_position ? 1 : 0);
    if (offset > 0 && offset < f.edit_length) f.edit_length = offset;
    uint8_t text[kEditMax + 2];
    text[0] = tag::kNumberText;
    std::memcpy(text + 1, f.edit, static_cast<size_t>(f.edit_length));
    text[f.edit_length + 1] = 0;
    char scratch[kDecBufferSize];
    DecNumber x;
    char formatted[kDecFormatMax + 1];
    if (dec_unpack(text + 1, scratch, x) == DecStatus::Ok) {
      dec_format(x, f.width, f.decimals, formatted);
    } else {
      std::memset(formatted, '*', static_cast<size_t>(f.width));
    }
    f.edit_length = f.width;
    std::memcpy(f.edit, formatted, static_cast<size_t>(f.width));
    scr_locate(m, e.row, e.col);
    for (int i = 0; i < f.edit_length; ++i) scr_putc(m, f.edit[i]);
  }
  std::memcpy(e.value + 1, f.edit, static_cast<size_t>(f.edit_length));
}

void next_field(Machine& m) {
  FormsState& f = m.forms;
  store_field(m);
  if (++f.index >= f.count) {
    f.done = true;
  } else {
    start_field(m);
  }
}

void previous_field(Machine& m) {
  FormsState& f = m.forms;
  f.last_position = false;
  f.offset = 0;
  store_field(m);
  if (f.index > 0) --f.index;
  start_field(m);
}

void start_field(Machine& m) {
  FormsState& f = m.forms;
  const GetEntry& e = f.table[f.index];
  f.offset = -1;
  f.last_position = false;
  f.type = e.value[0];
  const uint8_t* text = e.value + 1;
  int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
  if (length > kEditMax) length = kEditMax;
  if (f.type == tag::kChar) {
    if (e.layout[0]) {
      f.picture = e.layout;
      const int plen = static_cast<int>(std::strlen(reinterpret_cast<const char*>(e.layout)));
      if (plen < length) length = plen;
    } else {
      std::memset(f.scratch_picture, 'X', static_cast<size_t>(length));
      f.scratch_picture[length] = 0;
      f.picture = f.scratch_picture;
    }
  } else if (f.type == tag::kNumberText) {
    f.decimals = e.layout[0] - 1;
    f.width = e.layout[1] - 1;
    if (f.width > length) f.width = length;
  }
  std::memcpy(f.edit, text, static_cast<size_t>(length));
  f.edit[length] = 0;
  f.edit_length = length;
  move_right(m);
}

void move_right(Machine& m) {
  FormsState& f = m.forms;
  ++f.offset;
  if (f.type == tag::kChar)
    while (f.offset < f.edit_length && literal_at(f, f.offset)) ++f.offset;
  if (f.offset >= f.edit_length) {
    // An empty field has no position to stay on: it passes on to the next
    // whatever the confirm setting.
    if (!flag_test(m, flag::kConfirm) || f.edit_length == 0) {
      bell(m);
      next_field(m);
      return;
    }
    f.offset = f.edit_length - 1;
    f.last_position = true;
    bell(m);
  }
  place_cursor(m);
}

void move_left(Machine& m, bool may_leave) {
  FormsState& f = m.forms;
  f.last_position = false;
  if (f.offset <= 0) {
    if (may_leave) previous_field(m);
    return;
  }
  const int was = f.offset;
  --f.offset;
  if (f.type == tag::kChar) {
    while (f.offset > 0 && literal_at(f, f.offset)) --f.offset;
    if (f.offset == 0 && literal_at(f, 0)) {
      if (may_leave) {
        previous_field(m);
        return;
      }
      f.offset = was;
    }
  }
  place_cursor(m);
}

// Characters shift right from the cursor through the run of positions that
// can take the character arriving from their left; the last is lost.
void insert_key(FormsState& f, uint8_t k) {
  const int o = f.offset;
  int last = o;
  for (int p = o + 1; p < f.edit_length && suits(f, p, f.edit[p - 1]); ++p) last = p;
  for (int p = last; p > o; --p) f.edit[p] = transformed(f, p, f.edit[p - 1]);
  f.edit[o] = transformed(f, o, k);
}

// Characters after the cursor shift left while each suits the position it
// moves into; the run's last position becomes a space.
void delete_at_cursor(Machine& m) {
  FormsState& f = m.forms;
  int p = f.offset;
  if (p < 0 || p >= f.edit_length) return;
  while (p + 1 < f.edit_length && !literal_at(f, p + 1) && suits(f, p, f.edit[p + 1])) {
    f.edit[p] = transformed(f, p, f.edit[p + 1]);
    ++p;
  }
  f.edit[p] = ' ';
  f.table[f.index].touched = true;
  redraw_from_cursor(m);
}

void data_key(Machine& m, uint8_t k) {
  FormsState& f = m.forms;
  if (kDoubleByteMode == 0 && (k < 0x20 || k >= 0x7F)) return;
  if (f.offset < 0 || f.offset >= f.edit_length || !valid_key(f, k)) {
    bell(m);
    return;
  }
  f.table[f.index].touched = true;
  if (f.insert) {
    insert_key(f, k);
    redraw_from_cursor(m);
  } else {
    f.edit[f.offset] = transformed(f, f.offset, k);
    scr_putc(m, f.edit[f.offset]);
  }
  move_right(m);
}

// Ctrl-Y: blanks from the cursor to the end, literal positions kept, and
// shows the blanks, so that the screen shows what is stored.
void blank_to_end(Machine& m) {
  FormsState& f = m.forms;
  for (int i = f.offset < 0 ? 0 : f.offset; i < f.edit_length; ++i)
    if (!literal_at(f, i)) f.edit[i] = ' ';
  f.table[f.index].touched = true;
  redraw_from_cursor(m);
  store_field(m);
  start_field(m);
}

void end_read_storing(Machine& m) {
  FormsState& f = m.forms;
  f.offset = 0;
  f.last_position = false;
  store_field(m);
  f.done = true;
}

void run_key(Machine& m, uint8_t k) {
  FormsState& f = m.forms;
  switch (k) {
    case keycode::kRight:
    case keycode::kCtrlD:
    case keycode::kCtrlL:
      f.table[f.index].touched = true;
      move_right(m);
      break;
    case keycode::kLeft:
    case keycode::kBackspace:
    case keycode::kCtrlS:
      f.table[f.index].touched = true;
      move_left(m, true);
      break;
    case keycode::kDown:
    case keycode::kEnter:
    case keycode::kCtrlX:
    case keycode::kCtrlF:
      next_field(m);
      break;
    case keycode::kUp:
    case keycode::kCtrlE:
    case keycode::kCtrlK:
    case keycode::kCtrlA:
      previous_field(m);
      break;
    case keycode::kIns:
    case keycode::kCtrlV:
      f.insert = !f.insert;
      show_indicator(m, f.insert ? kInsertShown : kInsertBlank);
      place_cursor(m);
      break;
    case keycode::kCtrlG:
      delete_at_cursor(m);
      break;
    case keycode::kDel:
    case keycode::kRubout: {
      const int was = f.offset;
      move_left(m, false);
      if (f.offset != was) delete_at_cursor(m);
      break;
    }
    case keycode::kCtrlY:
      blank_to_end(m);
      break;
    case keycode::kPgDn:
    case keycode::kPgUp:
    case keycode::kCtrlR:
    case keycode::kCtrlW:
    case keycode::kCtrlC:
      end_read_storing(m);
      break;
    case keycode::kCtrlQ:
      f.done = true;
      break;
    default:
      data_key(m, k);
  }
}

void editor_loop(Machine& m) {
  FormsState& f = m.forms;
  show_indicator(m, kInsertBlank);
  f.index = 0;
  m.platform.scr_show_cursor(true);
  start_field(m);
  while (!f.done) run_key(m, key_read(m));
  m.platform.scr_show_cursor(false);
}

// The name after its P., S. or M. prefix.
char* bare_name(GetEntry& e) {
  char* name = e.name + 1;
  return e.name[0] > 1 && name[0] && name[1] == '.' ? name + 2 : name;
}

// Replaces the field of the work area when it has one.
bool store_in_field(Machine& m, int area, char* name, const uint8_t* value) {
  const DbSlot& s = m.db.slot[area];
  if (!s.open || !field_find_key(s, name_key_of(name, kVariableNameLength, true))) return false;
  field_store(m, area, name, value);
  return true;
}

void store_back(Machine& m, bool stored[2]) {
  FormsState& f = m.forms;
  for (int i = 0; i < f.count; ++i) {
    GetEntry& e = f.table[i];
    if (!e.touched) continue;
    char* name = bare_name(e);
    const uint8_t* value = e.value + 1;
    int area = -1;
    switch (e.name[0]) {
      case 1:
        if (store_in_field(m, m.current_area, name, value)) {
          area = m.current_area;
        } else if (store_in_field(m, 1 - m.current_area, name, value)) {
          area = 1 - m.current_area;
        }
        break;
      case 2:
      case 3:
        if (store_in_field(m, e.name[0] - 2, name, value)) area = e.name[0] - 2;
        break;
      default:
        break;
    }
    if (area >= 0) {
      stored[area] = true;
    } else {
      var_store(m, value, name);
    }
  }
}

}  // namespace

void read_proper(Machine& m, bool stored[2]) {
  FormsState& f = m.forms;
  ConsoleState& c = m.console;
  f.index = 0;
  f.done = false;
  c.current_attr = c.normal_attr;
  if (get_list_table(m) > 0) {
    m.db.slot[0].changed_length = 0;
    m.db.slot[1].changed_length = 0;
    editor_loop(m);
  }
  c.current_attr = c.normal_attr;
  m.platform.scr_set_cursor(24, 0, c.working_page);
  store_back(m, stored);
  get_list_clear(m);
}

}  // namespace zev
