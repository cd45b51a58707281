// The index file's image in memory, the node cache above it, and opening,
// creating and closing the file. Every node number read from the file is
// checked before it is followed, so a damaged file ends in error 51
// instead of a wild read.
#include "database/ndx_tree.h"

#include <algorithm>
#include <cstring>

#include "database/ndx_tree_internal.h"
#include "platform/platform.h"

namespace zev {

using namespace ndx_detail;

namespace {

[[gnu::noinline]] void make_chunk(NdxIndex& x, NdxImageSlot& slot) {
  slot.chunk.reset(new NdxImageChunk);
  x.image_slots = std::max(x.image_slots, static_cast<int>(&slot - x.image) + 1);
}

// The slot of block n's chunk, whose chunk is made if it is not there.
inline NdxImageSlot* image_chunk(NdxIndex& x, uint16_t n) {
  NdxImageSlot& slot = x.image[n / kImageChunkBlocks];
  if (!slot.chunk) make_chunk(x, slot);
  return &slot;
}

uint8_t* image_block(const NdxImageSlot* c, uint16_t n) {
  return c->chunk->data + (n % kImageChunkBlocks) * kNdxBlockSize;
}

uint64_t image_bit(uint16_t n) { return uint64_t{1} << (n % kImageChunkBlocks); }

void reset_file_state(NdxIndex& x, int64_t position) {
  for (int c = 0; c < x.image_slots; ++c) {
    x.image[c].known = x.image[c].pending = 0;
    x.image[c].chunk.reset();
  }
  x.image_slots = 0;
  x.defer_writes = false;
  x.position = position;
}

void seek_to(NdxIndex& x, uint32_t offset) {
  if (x.position == offset) return;
  x.position = -1;
  if (x.platform->file_seek(x.handle, offset) < 0) fail(x, err::kSeek);
  x.position = offset;
}

void file_write_at(NdxIndex& x, uint16_t n, const uint8_t* data, int blocks) {
  seek_to(x, static_cast<uint32_t>(n) * kNdxBlockSize);
  const int32_t bytes = blocks * kNdxBlockSize;
  x.position = -1;
  x.unsynced = true;
  if (x.platform->file_write(x.handle, data, static_cast<uint32_t>(bytes)) != bytes) fail(x, err::kWrite);
  x.position = static_cast<int64_t>(n) * kNdxBlockSize + bytes;
}

// Block n of the image goes to the file (during a build: will go, when the
// index closes).
void write_block(NdxIndex& x, uint16_t n) {
  NdxImageSlot* c = image_chunk(x, n);
  if (x.defer_writes)
    c->pending |= image_bit(n);
  else
    file_write_at(x, n, image_block(c, n), 1);
}

// Block n as the image holds it, read from the file the first time. The
// read takes with it the run of neighbours in n's chunk that the image
// does not hold yet, nodes only (1 to next free - 1): a walk or a run of
// searches then costs one read per chunk instead of one per node. Blocks
// the image holds are never read over (they may be changed nodes), and
// only blocks read in full become known; n itself must be.
uint8_t* load_block(NdxIndex& x, NdxImageSlot* c, uint16_t n) {
  uint8_t* block = image_block(c, n);
  if (c->known & image_bit(n)) return block;
  const uint32_t chunk_first = n - n % kImageChunkBlocks;
  const uint32_t low = std::max<uint32_t>(chunk_first, 1);
  const uint32_t high = std::min<uint32_t>(chunk_first + kImageChunkBlocks, ndx_next_free(x));
  uint32_t first = n, end = n + 1u;
  while (first > low && !(c->known & image_bit(static_cast<uint16_t>(first - 1)))) --first;
  while (end < high && !(c->known & image_bit(static_cast<uint16_t>(end)))) ++end;
  seek_to(x, first * kNdxBlockSize);
  x.position = -1;
  const uint32_t want = (end - first) * kNdxBlockSize;
  const int32_t got = x.platform->file_read(x.handle, image_block(c, static_cast<uint16_t>(first)), want);
  if (got < 0 || static_cast<uint32_t>(got) < (n + 1 - first) * kNdxBlockSize) fail(x, err::kRead);
  x.position = static_cast<int64_t>(first) * kNdxBlockSize + got;
  const uint32_t whole = first + static_cast<uint32_t>(got) / kNdxBlockSize;
  for (uint32_t b = first; b < whole; ++b) c->known |= image_bit(static_cast<uint16_t>(b));
  return block;
}

uint8_t* load_block(NdxIndex& x, uint16_t n) { return load_block(x, image_chunk(x, n), n); }

// A new node's block: zeros, written out at once.
uint8_t* fresh_block(NdxIndex& x, uint16_t n) {
  if (n > x.file_nodes) x.file_nodes = n;
  NdxImageSlot* c = image_chunk(x, n);
  uint8_t* block = image_block(c, n);
  std::memset(block, 0, kNdxBlockSize);
  write_block(x, n);
  c->known |= image_bit(n);
  return block;
}

// The blocks a build held back, in block order, each run of neighbours in
// one write.
void write_pending(NdxIndex& x) {
  for (int ci = 0; ci < x.image_slots; ++ci) {
    NdxImageSlot* c = &x.image[ci];
    int b = 0;
    while (c->pending != 0) {
      while (!(c->pending & (uint64_t{1} << b))) ++b;
      int e = b;
      while (e < kImageChunkBlocks && (c->pending & (uint64_t{1} << e))) ++e;
      const auto first = static_cast<uint16_t>(ci * kImageChunkBlocks + b);
      file_write_at(x, first, c->chunk->data + b * kNdxBlockSize, e - b);
      const uint64_t run = (e == kImageChunkBlocks ? ~uint64_t{0} : (uint64_t{1} << e) - 1) & ~((uint64_t{1} << b) - 1);
      c->pending &= ~run;
      b = e;
    }
  }
}

}  // namespace

// ---- Cache ------------------------------------------------------------------------

void ndx_cache_reset(NdxIndex& x) {
  for (int i = 0; i < kNodeCacheSize; ++i) {
    x.node[i] = 0;
    x.age[i] = 0;
    x.born[i] = 0;
    x.data[i] = nullptr;
  }
  x.used = 0;
  x.lookups = 0;
  x.exempt = 0;
  x.current_node = 0;
  x.current_entry = 0;
}

namespace {

// The age of the entry at position i after the look-ups so far.
inline int age_now(const NdxIndex& x, int i) {
  if (x.node[i] == x.exempt) return x.age[i] & kAgeCountMask;
  const uint64_t passed = x.lookups - x.born[i];
  return passed >= kAgeCountMask ? kAgeCountMask : static_cast<int>(passed);
}

// The current node has changed since the last look-up: the entry that held
// the old one starts to age from the age it kept, the one holding the new
// one keeps the age it has reached.
[[gnu::noinline]] void move_exempt(NdxIndex& x) {
  for (int i = 0; i < x.used; ++i) {
    if (x.node[i] == x.exempt) {
      x.born[i] = x.lookups - (x.age[i] & kAgeCountMask);
      x.age[i] &= kAgeChanged;
    } else if (x.node[i] == x.current_node) {
      x.age[i] = static_cast<uint16_t>((x.age[i] & kAgeChanged) | age_now(x, i));
    }
  }
  x.exempt = x.current_node;
}

// A node read from the file must not hold more than M entries.
bool block_fits(const NdxIndex& x, const uint8_t* block) { return node_count(block) <= ndx_max_entries(x); }

// A build's node, used in place in the file image. The cache decides only
// when a changed node reaches the file, and nothing a build changes does
// so before it closes, so a build has no use for it.
uint8_t* image_node(NdxIndex& x, uint16_t n, bool fresh) {
  if (fresh) return fresh_block(x, n);
  uint8_t* block = load_block(x, n);
  if (!block_fits(x, block)) damaged(x);
  return block;
}

}  // namespace

uint8_t* ndx_node(NdxIndex& x, uint16_t n) {
  const bool fresh = n >= ndx_next_free(x);
  if (x.defer_writes) return image_node(x, n, fresh);
  if (x.current_node != x.exempt) move_exempt(x);
  const int used = x.used;
  const uint64_t now = ++x.lookups;
  for (int i = 0; i < used; ++i)
    if (x.node[i] == n) {
      x.age[i] &= kAgeChanged;
      x.born[i] = now;
      return x.data[i];
    }
  // A miss. A block the image holds starts on its way to the processor's
  // cache now, while the victim is chosen: the caller reads it next.
  NdxImageSlot* chunk = image_chunk(x, n);
  uint8_t* const bytes = image_block(chunk, n);
  const bool held_in_image = (chunk->known & image_bit(n)) != 0;
  if (held_in_image) {
    static_assert(kNdxBlockSize == 8 * 64);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + 128);
    __builtin_prefetch(bytes + 192);
    __builtin_prefetch(bytes + 256);
    __builtin_prefetch(bytes + 320);
    __builtin_prefetch(bytes + 384);
    __builtin_prefetch(bytes + 448);
  }
  int v = used;  // the first free entry, else the oldest one not held
  if (used == kNodeCacheSize) {
    v = 0;
    int best = -1;
    const uint16_t h0 = x.held[0], h1 = x.held[1], h2 = x.held[2], h3 = x.held[3];
    // age_now of each entry, with the exempt node read once.
    const uint16_t exempt = x.exempt;
    auto age_of = [&x, now, exempt](int i) {
      const uint64_t passed = now - x.born[i];
      const int age = passed >= kAgeCountMask ? kAgeCountMask : static_cast<int>(passed);
      return x.node[i] == exempt ? x.age[i] & kAgeCountMask : age;
    };
    if ((h0 | h1 | h2 | h3) == 0) {
      // Nothing held, the common case: every entry is a candidate.
#pragma GCC unroll 6
      for (int i = 0; i < kNodeCacheSize; ++i) {
        const int age = age_of(i);
        if (age > best) {
          best = age;
          v = i;
        }
      }
    } else {
      for (int i = 0; i < kNodeCacheSize; ++i) {
        const uint16_t holds = x.node[i];
        if (holds == h0 || holds == h1 || holds == h2 || holds == h3) continue;
        const int age = age_of(i);
        if (age > best) {
          best = age;
          v = i;
        }
      }
    }
  }
  if (x.node[v] != 0 && (x.age[v] & kAgeChanged)) write_block(x, x.node[v]);
  // Named and clean before the read: a failed read leaves nothing that
  // closing would write.
  if (v == x.used) ++x.used;
  x.node[v] = n;
  x.age[v] = 0;
  x.born[v] = now;
  x.data[v] = bytes;
  if (fresh) return fresh_block(x, n);
  const uint8_t* block = held_in_image ? bytes : load_block(x, chunk, n);
  if (!block_fits(x, block)) {
    // Keep the in-use entries a prefix: the freed entry moves to the end.
    for (int at = v; at + 1 < kNodeCacheSize; ++at) {
      x.node[at] = x.node[at + 1];
      x.age[at] = x.age[at + 1];
      x.born[at] = x.born[at + 1];
      x.data[at] = x.data[at + 1];
    }
    x.node[kNodeCacheSize - 1] = 0;
    x.age[kNodeCacheSize - 1] = 0;
    x.born[kNodeCacheSize - 1] = 0;
    x.data[kNodeCacheSize - 1] = nullptr;
    --x.used;
    damaged(x);
  }
  return x.data[v];
}

void ndx_mark_changed(NdxIndex& x, uint16_t n) {
  if (x.defer_writes) {
    NdxImageSlot& c = x.image[n / kImageChunkBlocks];
    c.pending |= image_bit(n) & c.known;
    return;
  }
  for (int i = 0; i < x.used; ++i)
    if (x.node[i] == n) {
      x.age[i] |= kAgeChanged;
      return;
    }
}

// ---- Files --------------------------------------------------------------------------

namespace {

// A file just opened or made, found unfit or not written: closed again,
// with nothing of it kept, before the error.
[[noreturn]] void fail_closing(NdxIndex& x, int number) {
  x.platform->file_close(x.handle);
  x.handle = -1;
  fail(x, number);
}

// The header block h, read or written, becomes the index's: an empty
// cache and file image, and no search or change under way.
void begin_with_header(NdxIndex& x, const uint8_t* h) {
  std::memcpy(x.header, h, kNdxBlockSize);
  std::memcpy(x.disk_header, h, kNdxBlockSize);
  x.unsynced = false;
  ndx_cache_reset(x);
  reset_file_state(x, kNdxBlockSize);
  std::memset(x.key, 0, sizeof x.key);
  x.pending_record = x.pending_child = 0;
  x.steps = x.scanned = 0;
  x.file_nodes = 0xFFFF;
}

}  // namespace

void ndx_file_open(NdxIndex& x) {
  put_u16(x.header, kNdxClosed);
  x.handle = x.platform->file_open(x.name, FileMode::ReadWrite);
  if (x.handle < 0) fail(x, err::kOpen);
  uint8_t h[kNdxBlockSize];
  bool ok = x.platform->file_read(x.handle, h, kNdxBlockSize) == kNdxBlockSize;
  if (ok) {
    const int key = h[kNdxKeyPlus2] - 2, len = h[kNdxEntryLength], m = h[kNdxMaxEntries];
    const uint16_t root = get_u16(h + kNdxRoot), next = get_u16(h + kNdxNextFree);
    ok = get_u16(h) == 0 && key >= 1 && key <= kNdxMaxKeyLength && len == key + 4 && m >= 2 &&
         kNodeEntriesAt + m * len <= kNdxBlockSize && next >= 1 && root < next &&
         (h[kNdxNumericLength] == 0 || key == kNumericKeyLength) &&
         std::memchr(h + kNdxExpression, 0, kNdxBlockSize - kNdxExpression) != nullptr;
  }
  if (!ok) fail_closing(x, err::kRead);
  begin_with_header(x, h);
  DirSearch search;
  DirEntry entry;
  if (x.platform->find_first(x.name, search, entry))
    x.file_nodes = entry.size >= 2 * kNdxBlockSize ? static_cast<uint16_t>(std::min<uint32_t>(entry.size / kNdxBlockSize - 1, 0xFFFF)) : 0;
  x.platform->find_close(search);
}

void ndx_file_create(NdxIndex& x, const char* expression, int key_length, int numeric_length) {
  put_u16(x.header, kNdxClosed);
  uint8_t h[kNdxBlockSize] = {};
  put_u16(h + kNdxRoot, 0);
  put_u16(h + kNdxNextFree, 1);
  h[kNdxKeyPlus2] = static_cast<uint8_t>(key_length + 2);
  h[kNdxEntryLength] = static_cast<uint8_t>(key_length + 4);
  h[kNdxMaxEntries] = static_cast<uint8_t>((kNdxBlockSize - kNodeEntriesAt) / (key_length + 4));
  h[kNdxNumericLength] = static_cast<uint8_t>(numeric_length);
  std::strncpy(reinterpret_cast<char*>(h + kNdxExpression), expression, kNdxBlockSize - kNdxExpression - 1);
  x.handle = x.platform->file_create(x.name);
  if (x.handle < 0) fail(x, err::kCreate);
  if (x.platform->file_write(x.handle, h, kNdxBlockSize) != kNdxBlockSize) fail_closing(x, err::kWrite);
  begin_with_header(x, h);
}

namespace {

void write_changed_nodes(NdxIndex& x) {
  for (int i = 0; i < x.used; ++i) {
    if (x.age[i] & kAgeChanged) {
      write_block(x, x.node[i]);
      x.age[i] &= kAgeCountMask;
    }
  }
}

}  // namespace

void ndx_file_write_back(NdxIndex& x) {
  if (!ndx_is_open(x) || x.defer_writes) return;
  write_changed_nodes(x);
  if (std::memcmp(x.header, x.disk_header, kNdxBlockSize) != 0) {
    x.position = -1;
    if (x.platform->file_seek(x.handle, 0) < 0) fail(x, err::kSeek);
    x.unsynced = true;
    if (x.platform->file_write(x.handle, x.header, kNdxBlockSize) != kNdxBlockSize) fail(x, err::kWrite);
    x.position = kNdxBlockSize;
    std::memcpy(x.disk_header, x.header, kNdxBlockSize);
  }
  if (x.unsynced) {
    if (x.platform->file_sync(x.handle) < 0) fail(x, err::kWrite);
    x.unsynced = false;
  }
}

void ndx_file_close(NdxIndex& x) {
  if (!ndx_is_open(x)) return;
  write_changed_nodes(x);
  write_pending(x);
  x.position = -1;
  if (x.platform->file_seek(x.handle, 0) < 0) fail(x, err::kSeek);
  if (x.platform->file_write(x.handle, x.header, kNdxBlockSize) != kNdxBlockSize) fail(x, err::kWrite);
  ndx_file_abandon(x);
  if (x.platform->file_close(x.handle) < 0) {
    x.handle = -1;
    fail(x, err::kClose);
  }
  x.handle = -1;
}

void ndx_file_abandon(NdxIndex& x) {
  put_u16(x.header, kNdxClosed);
  // The cache's nodes lie in the image, which goes with the file.
  ndx_cache_reset(x);
  reset_file_state(x, -1);
}

void ndx_defer_writes(NdxIndex& x) { x.defer_writes = true; }

}  // namespace zev
