// The pending GET list at the top end of the value-stack block: registering
// a GET (its entry and its display) and reading the entries back for READ.
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

// The GET part of @ on the screen, at the @ position: the name (upper-cased,
// prefix kept) is resolved, and its value is shown and kept in a new entry
// with its picture (a character or numeric GET; nullptr for none). A 65th
// entry, or one that would reach the value stack, is error 20; a name that
// stands for nothing is error 10.
void get_register(Machine& m, const uint8_t* picture, const char* name);
// Fills the READ table from the pending entries, first registered first;
// returns their number.
int get_list_table(Machine& m);

}  // namespace zev
