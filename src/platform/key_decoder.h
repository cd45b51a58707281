// Turns the bytes a terminal sends for key presses into PC keyboard codes:
// characters (UTF-8 mapped to code page 437), control keys, and the escape
// sequences of xterm, rxvt, the Linux console and tmux/screen for the cursor,
// editing and function keys with Shift, Ctrl and Alt.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace zev {

// How long the decoder waits for the rest of a sequence. A lone Esc is told
// from the start of a sequence only by the silence that follows it: a
// terminal sends a whole sequence at once, a person cannot type that fast.
constexpr int kKeySequenceTimeoutMs = 30;

// Fed one byte at a time, with timeout() called when kKeySequenceTimeoutMs
// passed without a byte while pending(). Keys come out of next() in order.
// Invariants: no input makes it keep more than one incomplete sequence; a
// sequence it cannot read is dropped whole; one byte or one timeout adds at
// most kMaxKeysPerStep keys, so a caller that feeds only while has_room()
// never loses a key. No allocation.
class KeyDecoder {
 public:
  static constexpr int kMaxKeysPerStep = 3;

  void feed(uint8_t byte);
  void timeout();
  // True while an incomplete sequence waits for more bytes or the timeout.
  bool pending() const { return state_ != State::Ground; }
  bool has_room() const { return kQueueSize - count_ >= kMaxKeysPerStep; }
  bool next(BiosKey* key);

 private:
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };
  static constexpr int kQueueSize = 8;
  static constexpr int kMaxParams = 4;
  static constexpr int kMaxParamValue = 9999;

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void ss3(uint8_t byte);
  void linux_function(uint8_t byte);
  void utf8(uint8_t byte);
  // Collects a digit or ';' of a parameter list; false for any other byte.
  bool parameter(uint8_t byte);
  void start_sequence(State state);
  // Drops the sequence under way; `byte`, which cannot belong to it, is
  // then read on its own.
  void abandon_sequence(uint8_t byte);
  void emit(BiosKey key);
  // Emits the key a sequence named: `code` is the key's row in the table of
  // named keys, `modifiers` the xterm modifier parameter (1 = none).
  void emit_named(int code, int modifiers);
  // A sequence cut short: its Esc (and an Esc prefix) as lone Esc keys.
  void emit_lone_escapes();
  int param(int index, int absent) const;

  State state_ = State::Ground;
  // An Esc seen just before this sequence's Esc (rxvt's way of saying Alt).
  bool alt_prefix_ = false;
  // The sequence went wrong (too many or too large parameters, a private
  // marker): it is read to its end and dropped.
  bool bad_ = false;
  // Bytes of the current sequence after its introducer.
  int length_ = 0;
  int params_[kMaxParams] = {};
  int param_count_ = 0;
  uint32_t code_point_ = 0;
  uint32_t code_point_min_ = 0;
  int continuation_left_ = 0;

  BiosKey queue_[kQueueSize] = {};
  int head_ = 0, count_ = 0;
};

}  // namespace zev
