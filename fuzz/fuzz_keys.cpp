// libFuzzer target: arbitrary bytes from the terminal through the key
// decoder (with timeouts between bursts), and the same bytes read as a key
// script. Neither may crash, hang or overrun; the decoder must give at most
// three keys per byte fed and always drain.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/key_decoder.h"
#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zev::KeyDecoder decoder;
  zev::BiosKey key;
  for (size_t i = 0; i < size; ++i) {
    // A byte 0xFE stands for a pause long enough to end a sequence.
    if (data[i] == 0xFE) {
      decoder.timeout();
    } else {
      while (!decoder.has_room()) {
        if (!decoder.next(&key)) std::abort();  // no room, yet nothing to take
      }
      decoder.feed(data[i]);
    }
    int taken = 0;
    while (decoder.next(&key))
      if (++taken > zev::KeyDecoder::kMaxKeysPerStep * 2) std::abort();
  }
  decoder.timeout();
  while (decoder.next(&key)) {
  }
  if (decoder.pending()) std::abort();

  auto script = std::make_unique<zev::KeyScript>();
  char error[200];
  zev::key_script_parse(reinterpret_cast<const char*>(data), static_cast<int>(size), *script, error,
                        sizeof error);
  return 0;
}
