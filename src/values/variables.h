// The memory-variable store: a table of 96 names and a pool of 425 chunks
// of 7 bytes that hold the values, chained.
#pragma once

#include <cstdint>

namespace zev {

constexpr int kVariableCount = 96;
constexpr int kChunkCount = 425;
constexpr int kChunkData = 7;
constexpr int kVariableNameLength = 10;
constexpr int16_t kFree = -1;
constexpr int16_t kChainEnd = kChunkCount;

struct VariableEntry {
  char name[kVariableNameLength + 1];
  int16_t first = kFree;  // first chunk, or kFree when the entry is free
};

struct Chunk {
  uint8_t data[kChunkData];
  int16_t next = kFree;  // next chunk, kChainEnd at the end, kFree when free
};

struct VariableStore {
  VariableEntry entries[kVariableCount];
  Chunk chunks[kChunkCount];
};

}  // namespace zev
