// The memory-variable store: a table of 96 names and a pool of 425 chunks
// of 7 bytes that hold the values, chained; name lookup as a field or a
// variable with the P., S. and M. prefixes; the skeletons of RELEASE ALL.
//
// Variable entry (96):
//   name   11 bytes  up to 10 characters, upper case, 0-terminated
//   first  int16     first chunk of the value; -1: the entry is free
// Chunk (425):
//   data   7 bytes   the next 7 bytes of the stored value
//   next   int16     next chunk of the chain; 425: end of chain; -1: free
//
// A stored value is its tag, its content and one 0 byte, written into its
// chain 7 bytes per chunk; the chain always holds the 0 (a value that fills
// its chunks exactly takes one more chunk for it). Tag plus content are cut
// to 255 bytes. The first chunk of a chain is the lowest free one; each next
// chunk is the lowest free one above the chunk just filled.
//
// Invariants (var_check_invariants):
//   1. An entry is free exactly when first == -1. A used entry has a name of
//      1 to 10 characters, 0 bytes after it to the end of the 11, and a
//      first chunk in 0..424; no two used entries share a name.
//   2. Every chain runs through chunks of increasing index, ends with next
//      == 425, and its bytes up to the first 0 are a tag (C, L or 0xCE) and
//      at most 254 content bytes; the 0 lies in the chain's last chunk.
//   3. Every chunk lies on exactly one chain or has next == -1.
//   4. used_end is one past the highest used entry (0 when none is used).
#pragma once

#include <cstdint>

#include "platform/ascii.h"

namespace zev {

struct Machine;

constexpr int kVariableCount = 96;
constexpr int kChunkCount = 425;
constexpr int kChunkData = 7;
constexpr int kVariableNameLength = 10;
constexpr int16_t kFree = -1;
constexpr int16_t kChainEnd = kChunkCount;
// Longest stored tag plus content; a buffer for a stored value needs one
// byte more for the 0.
constexpr int kStoredValueMax = 255;

// Prefix codes of a name, as instructions carry them.
namespace prefix {
constexpr int kNone = 0, kPrimary = 1, kSecondary = 2, kMemory = 3;
}

struct VariableEntry {
  char name[kVariableNameLength + 1] = {};
  int16_t first = kFree;  // first chunk, or kFree when the entry is free
};

struct Chunk {
  uint8_t data[kChunkData];
  int16_t next = kFree;  // next chunk, kChainEnd at the end, kFree when free
};

struct VariableStore {
  VariableEntry entries[kVariableCount];
  Chunk chunks[kChunkCount];
  // One past the highest used entry: the entries from here on are free, and
  // lookups stop here.
  int used_end = 0;
};

// ---- The store ------------------------------------------------------------

// Marks every entry and every chunk free: at start-up, by CLEAR and by
// RESTORE without ADDITIVE.
void var_clear_all(VariableStore& s);
// The used entry whose name equals the first 10 characters of `name`, or -1.
int var_find(const VariableStore& s, const char* name);
// Frees the entry's chain and the entry itself.
void var_free(VariableStore& s, int entry);
// Copies the entry's stored value (tag, content, 0) into out, which holds
// kStoredValueMax + 1 bytes; returns the length of tag plus content.
int var_read(const VariableStore& s, int entry, uint8_t* out);
// The next used entry after `after` (-1 to start), in table order, or -1:
//   for (int e = var_next_used(s, -1); e >= 0; e = var_next_used(s, e))
int var_next_used(const VariableStore& s, int after);
// Number of chunks in use (all chains together).
int var_chunks_used(const VariableStore& s);
// True when the invariants above hold.
bool var_check_invariants(const VariableStore& s);

// Pushes the variable's value, or the undefined value when `name` (compared
// on its first 10 characters) names no variable.
void var_push(Machine& m, const char* name);

// Assigns the value whose content is at `value` (tag at value[-1]) to the
// variable `name`, which is upper-cased in place. Checks in this order:
// U or X is error 10; a name that is not a letter followed by letters,
// digits and ':' is error 12 with the name; a one-letter name T, Y, N or F
// is error 24. A number text is stored as a packed number (error 22 when it
// has too many digits). A new name takes the lowest free entry (none left:
// error 3 with the name); the chain is taken as described above (no chunk
// left: error 2, and the variable is gone). Nothing is pushed: a value that
// was just popped stays intact.
// `length` is the content's length when the caller knows it (-1: up to
// its 0).
void var_store(Machine& m, const uint8_t* value, char* name, int length = -1);

// ---- Names given to commands ------------------------------------------------

// Pops a name for STORE, RELEASE and the commands that take file or
// variable names: a character value (else error 23 with its text), leading
// and trailing blanks removed in place. The text stays valid until the next
// push.
char* var_pop_name(Machine& m);

enum class NameSource : uint8_t { Undefined, Field, Variable };

// A name as lookups compare it: its characters, then 0 bytes to the end of
// kNameKeySize, held as two words (bytes 0-7 and 8-11 in memory order). It
// is built and compared in registers: a key written byte by byte and read
// back as words would make the loads wait for the stores.
constexpr int kNameKeySize = 12;
struct NameKey {
  uint64_t low = 0;
  uint32_t high = 0;
};

// The key of the first `limit` (at most 11) characters of name,
// upper-cased when asked.
inline NameKey name_key_of(const char* name, int limit, bool upper) {
  NameKey k;
  for (int i = 0; i < limit && name[i]; ++i) {
    const uint8_t c = upper ? ascii_upper(static_cast<uint8_t>(name[i])) : static_cast<uint8_t>(name[i]);
    if (i < 8) {
      k.low |= static_cast<uint64_t>(c) << (8 * i);
    } else {
      k.high |= static_cast<uint32_t>(c) << (8 * (i - 8));
    }
  }
  return k;
}

// Pushes what the name stands for under the prefix code: code 0 a field of
// the selected work area, else of the other one, else a variable; code 1
// (P.) a field of PRIMARY, else a variable; code 2 (S.) the same with
// SECONDARY; code 3 (M.) a variable only. The undefined value when nothing
// matches. The name is upper-cased and compared on its first 10
// characters; it may lie on the popped part of the value stack.
NameSource var_push_by_name(Machine& m, const char* name, int prefix_code);
// The same for the key of the name's first 10 characters, upper-cased.
NameSource var_push_by_key(Machine& m, NameKey key, int prefix_code);

// A name that carries its own prefix as text: upper-cased, and when its
// second character is '.', the first selects the code (M 3, P 1, S 2) and
// both are dropped; any other character before the '.' gives the undefined
// value without a lookup. Reports the code found (0 without a prefix).
NameSource var_push_name_text(Machine& m, const char* name, int* prefix_code);

// ---- Skeletons ----------------------------------------------------------------

// A 10-position pattern: '?' matches any character or the end of a name,
// 0 stands for the end of a name, anything else for itself.
struct Skeleton {
  uint8_t pattern[kVariableNameLength];
};

enum class SkeletonMode : uint8_t { All = 0, Like = 1, Except = 2 };

// The pattern of a skeleton text, upper-cased and cut to 10 characters: its
// characters in order; from the first '*' on, '?' to the end; after a
// skeleton without '*', end markers. An empty skeleton is error 18.
void var_skeleton_make(Machine& m, const uint8_t* text, Skeleton& out);
bool skeleton_fits(const Skeleton& k, const char* name);
// Whether the entry (which must be in use) is selected: every entry for
// All, the fitting ones for Like, the others for Except.
bool var_skeleton_selects(const VariableStore& s, int entry, const Skeleton& k, SkeletonMode mode);

}  // namespace zev
