// Islands for long jumps: every 16384 instructions of a long procedure, an
// island that the straight-line code jumps over holds one plain jump per
// long jump crossing it, each leading on to the next island or the target.
#include "compiler/jump_islands.h"

#include <algorithm>
#include <cstdint>

#include "machine/opcodes.h"

namespace zev::compiler {

namespace {

constexpr size_t kSpacing = 16384;  // with the islands' own slots, well within reach
constexpr long kReach = 32767;

bool is_relative_jump(const Ins& ins) { return ins.fix == Fix::Label && ins.op < 0x80; }
// A jump written with its distance (the +2 that passes over one jump).
bool is_fixed_jump(const Ins& ins) {
  return ins.fix == Fix::None && ins.op < 0x80 && kOpTable[ins.op].shape == Shape::Distance;
}

}  // namespace

void add_jump_islands(Procedure& p) {
  const size_t size = p.code.size();
  struct Long {
    size_t from, to;
  };
  std::vector<Long> longs;
  for (size_t i = 0; i < size; ++i) {
    if (!is_relative_jump(p.code[i])) continue;
    const size_t t = p.labels[static_cast<size_t>(p.code[i].target)];
    if (t == SIZE_MAX) continue;  // never placed: the invariant check reports it
    if (static_cast<long>(t) - static_cast<long>(i) > kReach / 2 || static_cast<long>(i) - static_cast<long>(t) > kReach / 2) {
      longs.push_back({i, t});
    }
  }
  if (longs.empty()) return;

  auto new_label = [&p] {
    p.labels.push_back(0);
    return static_cast<int>(p.labels.size()) - 1;
  };
  // Per long jump, its slots' labels in the order the jump passes them.
  std::vector<std::vector<int>> chain(longs.size());
  Fragment code;
  std::vector<size_t> where(size + 1);
  std::vector<std::pair<int, size_t>> placed;  // slot label -> new index
  for (size_t i = 0; i <= size; ++i) {
    if (i > 0 && i % kSpacing == 0 && i < size) {
      const int after = new_label();
      code.push_back({OP_JUMP, 0, Fix::Label, after});
      for (size_t k = 0; k < longs.size(); ++k) {
        const Long& l = longs[k];
        const bool forward = l.from < i && i <= l.to;
        const bool backward = l.to < i && i <= l.from;
        if (!forward && !backward) continue;
        const int slot = new_label();
        placed.push_back({slot, code.size()});
        chain[k].push_back(slot);
        code.push_back({OP_JUMP, 0, Fix::Label, 0});  // its target is set below
      }
      placed.push_back({after, code.size()});
    }
    where[i] = code.size();
    if (i < size) code.push_back(p.code[i]);
  }
  for (auto& label : p.labels)
    if (label <= size) label = where[label];
  for (const auto& [label, at] : placed) p.labels[static_cast<size_t>(label)] = at;
  for (MapEntry& m : p.map) m.index = where[m.index];
  // A fixed distance that an island now lies across keeps its target.
  for (size_t i = 0; i < size; ++i) {
    if (!is_fixed_jump(p.code[i])) continue;
    const long t = static_cast<long>(i) + static_cast<int16_t>(p.code[i].value & 0xFFFF);
    if (t < 0 || t > static_cast<long>(size)) continue;
    const long d = static_cast<long>(where[static_cast<size_t>(t)]) - static_cast<long>(where[i]);
    code[where[i]].value = static_cast<uint16_t>(static_cast<int16_t>(d));
  }
  // Backward jumps meet their islands last to first.
  for (size_t k = 0; k < longs.size(); ++k) {
    std::vector<int>& c = chain[k];
    if (longs[k].to < longs[k].from) std::reverse(c.begin(), c.end());
    Ins& jump = code[where[longs[k].from]];
    const int target = jump.target;
    jump.target = c.front();
    for (size_t s = 0; s < c.size(); ++s)
      code[p.labels[static_cast<size_t>(c[s])]].target = s + 1 < c.size() ? c[s + 1] : target;
  }
  p.code = std::move(code);
}

}  // namespace zev::compiler
