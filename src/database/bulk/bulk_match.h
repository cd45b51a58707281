// Matching records of two files by a key, for TOTAL and UPDATE: the
// mapping list each of the two files carries, the keys built and compared
// from it, and the two ways a field reaches the receiving record (a sum of
// numbers, or a replacement).
//
// Mapping list, in DbSlot::field_map (kFieldMapSize bytes), three sections
// of 6-byte entries, each section ended by a byte 0xFF:
//   section  entries
//   key      the key's descriptor entries (database/key_expr.h)
//   '+'      numeric fields added up
//   'r'      fields replaced (TOTAL: copied into each new group's record)
// A field entry: kind '+' or 'r'; its length; its offset in the record (2
// bytes); its number in the file's descriptor list (2 bytes). The lists of
// the two files correspond entry by entry. A key and fields whose sections
// do not fit in the list are error 59 with the key text.
#pragma once

#include <cstdint>

#include "database/bulk/bulk_state.h"
#include "database/work_area.h"

namespace zev {

struct Machine;

constexpr uint8_t kMatchAdd = '+';
constexpr uint8_t kMatchReplace = 'r';

// Pops the key text (error 23 unless a text) and keeps it in `keys`.
void match_key_pop(Machine& m, MatchKeys& keys);
// Compiles the key against both files and writes the key sections of both
// lists (error 59 with the key text: not a key of either file, numeric in
// one and not the other, or too long for the list).
void match_key_start(Machine& m, MatchKeys& keys);
// Adds a pair of field entries of that kind to both lists (error 59 when
// a list is full).
void match_add_pair(Machine& m, MatchKeys& keys, uint8_t kind, const FieldInfo& area_field,
                    const FieldInfo& scratch_field);
// Ends the section under way in both lists (error 59 when no room is left).
void match_end_section(Machine& m, MatchKeys& keys);

// Builds the key of the slot's current record into its key buffer
// (errors 69 and 22 as an index key's building reports them).
void match_build_key(Machine& m, int slot);
// Ordering of the two built keys: numbers by value; texts byte by byte,
// the shorter read as blank-padded.
int match_order(const Machine& m, const MatchKeys& keys, int first_slot, int other_slot);
// Whether the keys match. Numbers: equal values. Texts with exact
// comparison on: the same bytes at the same length. Otherwise the first
// key without its trailing blanks must begin the other; a first key that
// is all blanks matches only an all-blank key.
bool match_equal(const Machine& m, const MatchKeys& keys, int first_slot);

// The field numbers of one section of a slot's list (1 '+', 2 'r'), in
// order, into `numbers` (kMaxFields of them); returns how many.
int match_section_fields(const DbSlot& s, int section, uint8_t* numbers);

// The receiving field becomes the sum of its number and the giving
// field's, formatted to the receiving field (error 22 past the digits a
// number holds).
void match_add_field(Machine& m, const FieldInfo& to_field, uint8_t* to, const FieldInfo& from_field,
                     const uint8_t* from);
// The giving field into the receiving one: a number re-formatted to the
// receiving field's width and decimals, any other field's bytes copied up
// to the shorter length (the rest of the receiving field kept).
void match_replace_field(const FieldInfo& to_field, uint8_t* to, const FieldInfo& from_field,
                         const uint8_t* from);

}  // namespace zev
