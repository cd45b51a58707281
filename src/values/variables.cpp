// The variable table and chunk pool: finding, storing, reading and freeing
// variables, name lookup with prefixes, skeleton patterns.
#include "values/variables.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace zev {

namespace {

constexpr int kInvalidName = 12, kNullSkeleton = 18, kNameNotCharacter = 23, kReservedName = 24;

bool is_letter(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool chunk_index_ok(int c) { return c >= 0 && c < kChunkCount; }

// The lowest free chunk at or above `from`, or -1.
int free_chunk_from(const VariableStore& s, int from) {
  for (int c = from; c < kChunkCount; ++c)
    if (s.chunks[c].next == kFree) return c;
  return -1;
}

void free_chain(VariableStore& s, int first) {
  // Chains run upward, so a walk that does not climb is a broken chain; the
  // guard keeps such a chain from looping.
  int c = first;
  int previous = -1;
  while (chunk_index_ok(c) && c > previous) {
    const int next = s.chunks[c].next;
    s.chunks[c].next = kFree;
    previous = c;
    c = next;
  }
}

// Used entries keep their names as keys: the characters, then 0 bytes to
// the end of the 11, so that a name compares with one key of its first 10
// characters (the field key of the same characters).
bool same_name(const VariableEntry& e, NameKey key) {
  static_assert(kVariableNameLength + 1 == 11);
  uint64_t low;
  uint16_t middle;
  std::memcpy(&low, e.name, 8);
  std::memcpy(&middle, e.name + 8, 2);
  return ((low ^ key.low) | (middle ^ (key.high & 0xFFFF)) | (static_cast<uint8_t>(e.name[10]) ^ (key.high >> 16))) ==
         0;
}

int find_key(const VariableStore& s, NameKey key) {
  for (int i = 0; i < s.used_end; ++i) {
    const VariableEntry& e = s.entries[i];
    if (e.first != kFree && same_name(e, key)) return i;
  }
  return -1;
}

// Moves used_end down past the free entries at the end of the used range.
void drop_free_tail(VariableStore& s) {
  while (s.used_end > 0 && s.entries[s.used_end - 1].first == kFree) --s.used_end;
}

}  // namespace

void var_clear_all(VariableStore& s) {
  for (VariableEntry& e : s.entries) {
    e.name[0] = 0;
    e.first = kFree;
  }
  // Chunk bytes past a value's 0 are read a word at a time: they start as
  // zeros rather than whatever the memory held.
  for (Chunk& c : s.chunks) {
    c.next = kFree;
    std::memset(c.data, 0, sizeof c.data);
  }
  s.used_end = 0;
}

int var_find(const VariableStore& s, const char* name) {
  return find_key(s, name_key_of(name, kVariableNameLength, false));
}

void var_free(VariableStore& s, int entry) {
  if (entry < 0 || entry >= kVariableCount) return;
  VariableEntry& e = s.entries[entry];
  if (e.first != kFree) free_chain(s, e.first);
  e.first = kFree;
  e.name[0] = 0;
  drop_free_tail(s);
}

int var_read(const VariableStore& s, int entry, uint8_t* out) {
  int n = 0;
  int c = entry >= 0 && entry < kVariableCount ? s.entries[entry].first : kFree;
  int previous = -1;
  while (chunk_index_ok(c) && c > previous) {
    const Chunk& k = s.chunks[c];
    // The chunk's bytes before its first 0 (all 7 when it has none), as far
    // as the 255 bytes allow.
    // Two overlapping 4-byte loads: a 7-byte copy into a word would go
    // through memory and make the load wait for the stores.
    static_assert(kChunkData == 7);
    uint32_t first4, last4;
    std::memcpy(&first4, k.data, 4);
    std::memcpy(&last4, k.data + 3, 4);
    const uint64_t w = first4 | uint64_t{last4} << 24;
    const uint64_t zeros = vs_zero_bytes(w) & 0x0080808080808080ull;
    const int before_zero = zeros ? std::countr_zero(zeros) / 8 : kChunkData;
    if (n + before_zero >= kStoredValueMax) {
      vs_copy_bytes(out + n, k.data, kStoredValueMax - n);
      n = kStoredValueMax;
      break;
    }
    vs_copy_bytes(out + n, k.data, before_zero);
    n += before_zero;
    if (before_zero < kChunkData) break;  // the value's 0
    previous = c;
    c = k.next;
  }
  out[n] = 0;
  return n;
}

int var_next_used(const VariableStore& s, int after) {
  for (int i = after < 0 ? 0 : after + 1; i < s.used_end; ++i)
    if (s.entries[i].first != kFree) return i;
  return -1;
}

int var_chunks_used(const VariableStore& s) {
  int n = 0;
  for (const Chunk& c : s.chunks)
    if (c.next != kFree) ++n;
  return n;
}

bool var_check_invariants(const VariableStore& s) {
  bool on_chain[kChunkCount] = {};
  if (s.used_end < 0 || s.used_end > kVariableCount) return false;
  if (s.used_end > 0 && s.entries[s.used_end - 1].first == kFree) return false;
  for (int i = 0; i < kVariableCount; ++i) {
    const VariableEntry& e = s.entries[i];
    if (e.first == kFree) continue;
    if (i >= s.used_end) return false;
    int len = 0;
    while (len < kVariableNameLength + 1 && e.name[len]) ++len;
    if (len == 0 || len > kVariableNameLength) return false;
    for (int k = len; k <= kVariableNameLength; ++k)
      if (e.name[k] != 0) return false;
    for (int j = 0; j < i; ++j)
      if (s.entries[j].first != kFree && std::strcmp(s.entries[j].name, e.name) == 0) return false;
    // Walk the chain: increasing indices, one 0 in the last chunk.
    int c = e.first;
    int previous = -1;
    int bytes = 0;
    bool ended = false;
    while (!ended) {
      if (!chunk_index_ok(c) || c <= previous || on_chain[c]) return false;
      on_chain[c] = true;
      const Chunk& k = s.chunks[c];
      for (int b = 0; b < kChunkData && !ended; ++b) {
        if (k.data[b] == 0) {
          ended = true;
        } else {
          ++bytes;
        }
      }
      if (ended != (k.next == kChainEnd)) return false;
      previous = c;
      c = k.next;
    }
    if (bytes == 0 || bytes > kStoredValueMax) return false;
    const uint8_t t = s.chunks[e.first].data[0];
    if (t != tag::kChar && t != tag::kLogical && t != tag::kPacked) return false;
  }
  for (int c = 0; c < kChunkCount; ++c)
    if (!on_chain[c] && s.chunks[c].next != kFree) return false;
  return true;
}

namespace {

void push_entry(Machine& m, int entry) {
  ValueStack& s = m.stack;
  // With room for the longest stored value (and a 0), the value is read
  // straight onto the stack: a stored value is already tag, content and 0.
  uint8_t value[kStoredValueMax + 1];
  const bool direct = s.get_low - s.top > kStoredValueMax + 2;
  uint8_t* at = direct ? s.block + s.top + 1 : value;
  const int n = var_read(m.vars, entry, at);
  if (n == 0) {
    vs_push_value(m, 0, nullptr, 0);  // a damaged chain holds no tag: 0 and 0
  } else if (direct) {
    vs_push_space(m, n + 1);
  } else {
    vs_push_value(m, value[0], value + 1, n - 1);
  }
}

}  // namespace

void var_push(Machine& m, const char* name) {
  const int entry = var_find(m.vars, name);
  if (entry < 0) {
    vs_push_undefined(m);
  } else {
    push_entry(m, entry);
  }
}

void var_store(Machine& m, const uint8_t* value, char* name, int known_length) {
  if (vs_undefined_or_error(value)) report_error_10(m);
  // The whole name upper-cased (the error shows it so), checked on the way;
  // the key of its first 10 characters built on the way too.
  int name_chars = 0;
  bool valid = true;
  NameKey key;
  for (; name[name_chars]; ++name_chars) {
    const uint8_t c = ascii_upper(static_cast<uint8_t>(name[name_chars]));
    name[name_chars] = static_cast<char>(c);
    if (!is_letter(c) && (name_chars == 0 || (!is_digit(c) && c != ':'))) valid = false;
    if (name_chars < 8) {
      key.low |= static_cast<uint64_t>(c) << (8 * name_chars);
    } else if (name_chars < kVariableNameLength) {
      key.high |= static_cast<uint32_t>(c) << (8 * (name_chars - 8));
    }
  }
  if (name_chars == 0 || !valid) report_error(m, kInvalidName, name);
  if (name_chars == 1 && std::strchr("TYNF", name[0])) report_error(m, kReservedName);

  // The bytes to store: tag, content cut so that both fit in 255 bytes.
  uint8_t tag_byte = vs_tag(value);
  const uint8_t* content = value;
  int length = known_length >= 0 ? known_length : vs_content_length(value);
  DecResult packed;
  if (tag_byte == tag::kNumberText) {
    char scratch[kDecBufferSize];
    DecNumber x;
    if (dec_unpack(value, scratch, x) != DecStatus::Ok) report_error(m, err::kTooManyDigits);
    dec_pack(x, false, packed);
    tag_byte = tag::kPacked;
    content = packed.content();
    length = packed.length;
  }
  if (length > kStoredValueMax - 1) length = kStoredValueMax - 1;

  VariableStore& s = m.vars;
  // The name is kept to its first 10 characters.
  if (name_chars > kVariableNameLength) name[kVariableNameLength] = 0;
  int entry = find_key(s, key);
  if (entry >= 0) {
    free_chain(s, s.entries[entry].first);
    s.entries[entry].first = kFree;
  } else {
    for (int i = 0; i < kVariableCount && entry < 0; ++i)
      if (s.entries[i].first == kFree) entry = i;
    if (entry < 0) report_error(m, err::kTooManyVariables, name);
  }

  // Take the chain. The entry is linked only when the whole value is
  // written, so that an exhausted pool leaves no half-stored variable.
  const int total = length + 2;  // tag, content, 0
  uint8_t bytes[kStoredValueMax + 1];
  bytes[0] = tag_byte;
  vs_copy_bytes(bytes + 1, content, length);
  bytes[length + 1] = 0;
  int first = free_chunk_from(s, 0);
  int chunk = first;
  int written = 0;
  while (chunk >= 0) {
    s.chunks[chunk].next = kChainEnd;
    if (total - written >= kChunkData) {
      std::memcpy(s.chunks[chunk].data, bytes + written, kChunkData);
      written += kChunkData;
    } else {
      vs_copy_bytes(s.chunks[chunk].data, bytes + written, total - written);
      written = total;
    }
    if (written == total) break;
    const int next = free_chunk_from(s, chunk + 1);
    if (next >= 0) s.chunks[chunk].next = static_cast<int16_t>(next);
    chunk = next;
  }
  if (chunk < 0) {
    if (first >= 0) free_chain(s, first);
    s.entries[entry].first = kFree;
    s.entries[entry].name[0] = 0;
    drop_free_tail(s);
    report_error(m, err::kNoVariableSpace);
  }
  // The name as a key: 0 bytes after it, written as the words that
  // lookups read.
  char* stored = s.entries[entry].name;
  const uint16_t middle = static_cast<uint16_t>(key.high);
  const uint8_t last = static_cast<uint8_t>(key.high >> 16);
  std::memcpy(stored, &key.low, 8);
  std::memcpy(stored + 8, &middle, 2);
  std::memcpy(stored + 10, &last, 1);
  s.entries[entry].first = static_cast<int16_t>(first);
  if (entry >= s.used_end) s.used_end = entry + 1;
  assert(var_check_invariants(s));
}

char* var_pop_name(Machine& m) {
  // The popped value ends with the 0 that was the top.
  const uint8_t* terminator = m.stack.block + m.stack.top;
  uint8_t* v = vs_pop(m);
  char* text = reinterpret_cast<char*>(v);
  if (vs_type(v) != tag::kChar) report_error(m, kNameNotCharacter, text);
  while (*text == ' ') ++text;
  int n = static_cast<int>(reinterpret_cast<const char*>(terminator) - text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = 0;
  return text;
}

NameSource var_push_by_name(Machine& m, const char* name, int prefix_code) {
  return var_push_by_key(m, name_key_of(name, kVariableNameLength, true), prefix_code);
}

NameSource var_push_by_key(Machine& m, NameKey key, int prefix_code) {
  const int other = 1 - m.current_area;
  switch (prefix_code) {
    case prefix::kNone:
      if (field_push_key(m, m.current_area, key) || field_push_key(m, other, key)) return NameSource::Field;
      break;
    case prefix::kPrimary:
      if (field_push_key(m, 0, key)) return NameSource::Field;
      break;
    case prefix::kSecondary:
      if (field_push_key(m, 1, key)) return NameSource::Field;
      break;
    case prefix::kMemory:
      break;
    default:
      report_error(m, err::kUnrecognizedDcode);
  }
  const int entry = find_key(m.vars, key);
  if (entry < 0) {
    vs_push_undefined(m);
    return NameSource::Undefined;
  }
  push_entry(m, entry);
  return NameSource::Variable;
}

NameSource var_push_name_text(Machine& m, const char* name, int* prefix_code) {
  *prefix_code = prefix::kNone;
  if (name[0] && name[1] == '.') {
    switch (ascii_upper(static_cast<uint8_t>(name[0]))) {
      case 'M':
        *prefix_code = prefix::kMemory;
        break;
      case 'P':
        *prefix_code = prefix::kPrimary;
        break;
      case 'S':
        *prefix_code = prefix::kSecondary;
        break;
      default:
        vs_push_undefined(m);
        return NameSource::Undefined;
    }
    name += 2;
  }
  return var_push_by_name(m, name, *prefix_code);
}

void var_skeleton_make(Machine& m, const uint8_t* text, Skeleton& out) {
  if (text[0] == 0) report_error(m, kNullSkeleton);
  int i = 0;
  for (; i < kVariableNameLength && text[i]; ++i) {
    if (text[i] == '*') {
      for (; i < kVariableNameLength; ++i) out.pattern[i] = '?';
      return;
    }
    out.pattern[i] = ascii_upper(text[i]);
  }
  for (; i < kVariableNameLength; ++i) out.pattern[i] = 0;
}

bool skeleton_fits(const Skeleton& k, const char* name) {
  const auto* p = reinterpret_cast<const uint8_t*>(name);
  bool ended = false;
  for (int i = 0; i < kVariableNameLength; ++i) {
    const uint8_t c = ended ? 0 : p[i];
    if (c == 0) ended = true;
    if (k.pattern[i] != '?' && k.pattern[i] != c) return false;
  }
  return true;
}

bool var_skeleton_selects(const VariableStore& s, int entry, const Skeleton& k, SkeletonMode mode) {
  switch (mode) {
    case SkeletonMode::Like:
      return skeleton_fits(k, s.entries[entry].name);
    case SkeletonMode::Except:
      return !skeleton_fits(k, s.entries[entry].name);
    default:
      return true;
  }
}

}  // namespace zev
