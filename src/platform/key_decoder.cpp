// The terminal key decoder: a byte-at-a-time state machine over plain
// characters, UTF-8, and CSI (ESC [), SS3 (ESC O) and Linux console
// (ESC [ [) key sequences.
#include "platform/key_decoder.h"

#include "platform/bios_keys.h"
#include "platform/cp437.h"

namespace zev {

namespace {

// Modifier bits as the xterm modifier parameter carries them, less one:
// ESC [ 1 ; 5 D is Ctrl-Left because 5 - 1 = Ctrl.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// The keys a sequence can name; F1..F10 follow kF1.
enum Named : int { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kBackTab, kF1 };
constexpr int kNone = -1;

// A key's codes with each modifier; 0 where the PC keyboard has no code of
// its own for that combination (its plain code is given instead).
struct Variants {
  BiosKey plain, shift, ctrl, alt;
};

constexpr Variants kVariants[] = {
    {key::kUp, 0, 0, 0},
    {key::kDown, 0, 0, 0},
    {key::kRight, 0, key::kCtrlRight, 0},
    {key::kLeft, 0, key::kCtrlLeft, 0},
    {key::kHome, 0, key::kCtrlHome, 0},
    {key::kEnd, 0, key::kCtrlEnd, 0},
    {key::kPgUp, 0, key::kCtrlPgUp, 0},
    {key::kPgDn, 0, key::kCtrlPgDn, 0},
    {key::kIns, 0, 0, 0},
    {key::kDel, 0, 0, 0},
    {key::kShiftTab, 0, 0, 0},
};
static_assert(sizeof kVariants / sizeof kVariants[0] == kF1);

BiosKey pick(int named, int bits) {
  Variants v = named >= kF1 ? Variants{key::f(named - kF1 + 1), key::shift_f(named - kF1 + 1),
                                       key::ctrl_f(named - kF1 + 1), key::alt_f(named - kF1 + 1)}
                            : kVariants[named];
  // The PC keyboard lets Alt win over Ctrl and Ctrl over Shift.
  if ((bits & (kAlt | kMeta)) && v.alt) return v.alt;
  if ((bits & kCtrl) && v.ctrl) return v.ctrl;
  if ((bits & kShift) && v.shift) return v.shift;
  return v.plain;
}

// The xterm modifier parameter (absent, 0 and 1 mean none) as bits. Higher
// bits (Caps Lock, Num Lock in some terminals) are ignored.
int modifier_bits(int parameter) { return parameter > 1 ? (parameter - 1) & 15 : 0; }

// Final letters of CSI and SS3 key sequences. rxvt sends Shift+cursor as
// CSI a..d and Ctrl+cursor as SS3 a..d.
int letter_key(uint8_t final, int* bits, bool ss3) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    case 'Z': return ss3 ? kNone : kBackTab;
    default: break;
  }
  if (final >= 'a' && final <= 'd') {
    *bits |= ss3 ? kCtrl : kShift;
    static constexpr int kCursor[] = {kUp, kDown, kRight, kLeft};
    return kCursor[final - 'a'];
  }
  return kNone;
}

// The number of an ESC [ n ~ sequence. The Linux console and rxvt send
// Shift-F1..F10 as 23..34 (skipping 27 and 30); xterm sends F11 and F12 as
// 23 and 24, which have no PC code here and so read as Shift-F1 and F2.
int tilde_key(int n, int* bits) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    default: break;
  }
  if (n >= 11 && n <= 15) return kF1 + (n - 11);
  if (n >= 17 && n <= 21) return kF1 + 5 + (n - 17);
  static constexpr int kShifted[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 10; ++i) {
    if (kShifted[i] == n) {
      *bits |= kShift;
      return kF1 + i;
    }
  }
  return kNone;
}

// A control character as the PC keyboard types it.
BiosKey control_key(uint8_t byte) {
  switch (byte) {
    case 0x00: return 0x0300;  // Ctrl-@ (Ctrl-2)
    case 0x08: case 0x7F: return key::kBackspace;
    case 0x09: return key::kTab;
    case 0x0A: case 0x0D: return key::kEnter;
    case 0x1C: return 0x2B1C;  // Ctrl-Backslash
    case 0x1D: return 0x1B1D;  // Ctrl-]
    case 0x1E: return 0x071E;  // Ctrl-^ (Ctrl-6)
    case 0x1F: return 0x0C1F;  // Ctrl-_ (Ctrl-minus)
    default: return bios_key_for_char(byte);
  }
}

bool is_letter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

// A character key with modifiers, as terminals report it when asked to tell
// every modified key apart (CSI code ; modifiers u, and xterm's CSI 27 ;
// modifiers ; code ~): the code the PC keyboard gives for that combination,
// 0 for a key it has none for.
BiosKey modified_character(int code, int bits) {
  if (code == 13) return key::kEnter;
  if (code == 27) return key::kEsc;
  if (code == 9) return bits & kShift ? key::kShiftTab : key::kTab;
  if (code == 8 || code == 127) return key::kBackspace;
  if (code > 0 && code < 0x80 && is_letter(static_cast<uint8_t>(code))) {
    char letter = static_cast<char>(code);
    if (bits & (kAlt | kMeta)) return bios_alt_letter(letter);
    if (bits & kCtrl) return bios_ctrl_letter(letter);
    if ((bits & kShift) && letter >= 'a') letter = static_cast<char>(letter - 32);
    return bios_key_for_char(static_cast<uint8_t>(letter));
  }
  if (code >= 0x20 && code < 0x7F) {
    // Ctrl with @ [ \ ] ^ _ types their control characters.
    if ((bits & kCtrl) && code >= '@' && code <= '_') return control_key(static_cast<uint8_t>(code & 0x1F));
    return bios_key_for_char(static_cast<uint8_t>(code));
  }
  int byte437 = code >= 0x80 && code <= 0x10FFFF ? cp437_from_unicode(static_cast<uint32_t>(code)) : -1;
  return byte437 > 0 ? static_cast<BiosKey>(byte437) : 0;
}

// Bytes that cannot be part of a key sequence: they end it unread.
bool ends_sequence(uint8_t byte) { return byte < 0x20 || byte >= 0x7F; }

constexpr int kMaxSequenceLength = 32;

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
  switch (state_) {
    case State::Ground: ground(byte); break;
    case State::Escape: escape(byte); break;
    case State::Csi: csi(byte); break;
    case State::Ss3: ss3(byte); break;
    case State::LinuxFunction: linux_function(byte); break;
    case State::Utf8: utf8(byte); break;
  }
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::Escape:
      emit_lone_escapes();
      break;
    case State::Csi:
      // "ESC [" and nothing more: Esc, then '[' typed quickly.
      if (length_ == 0) {
        emit_lone_escapes();
        emit(bios_key_for_char('['));
      }
      break;
    case State::Ss3:
      // "ESC O" and nothing more: Alt-O, like any Esc and letter.
      if (length_ == 0) {
        if (alt_prefix_) emit(key::kEsc);
        emit(bios_alt_letter('O'));
      }
      break;
    default:
      break;  // a sequence or character cut short is dropped
  }
  state_ = State::Ground;
  alt_prefix_ = false;
}

bool KeyDecoder::next(BiosKey* key) {
  if (count_ == 0) return false;
  *key = queue_[head_];
  head_ = (head_ + 1) % kQueueSize;
  --count_;
  return true;
}

void KeyDecoder::emit(BiosKey key) {
  if (count_ == kQueueSize) return;  // only when the caller ignored has_room()
  queue_[(head_ + count_) % kQueueSize] = key;
  ++count_;
}

void KeyDecoder::emit_named(int named, int bits) {
  if (named == kNone) return;
  if (alt_prefix_) bits |= kAlt;
  emit(pick(named, bits));
}

void KeyDecoder::emit_lone_escapes() {
  if (alt_prefix_) emit(key::kEsc);
  emit(key::kEsc);
  alt_prefix_ = false;
}

void KeyDecoder::abandon_sequence(uint8_t byte) {
  state_ = State::Ground;
  alt_prefix_ = false;
  ground(byte);
}

void KeyDecoder::start_sequence(State state) {
  state_ = state;
  bad_ = false;
  length_ = 0;
  param_count_ = 0;
  for (int& p : params_) p = 0;
}

int KeyDecoder::param(int index, int absent) const {
  return index < param_count_ ? params_[index] : absent;
}

bool KeyDecoder::parameter(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (param_count_ == 0) param_count_ = 1;
    int& p = params_[param_count_ - 1];
    p = p * 10 + (byte - '0');
    if (p > kMaxParamValue) {
      p = kMaxParamValue;
      bad_ = true;
    }
    return true;
  }
  if (byte == ';') {
    if (param_count_ == 0) param_count_ = 1;
    if (param_count_ == kMaxParams) {
      bad_ = true;
    } else {
      params_[param_count_++] = 0;
    }
    return true;
  }
  return false;
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::Escape;
    alt_prefix_ = false;
    return;
  }
  if (byte < 0x80) {
    emit(control_key(byte));
    return;
  }
  // A UTF-8 lead byte; stray continuation bytes, overlong leads (C0h, C1h)
  // and leads beyond U+10FFFF are dropped.
  if (byte >= 0xC2 && byte <= 0xDF) {
    continuation_left_ = 1;
    code_point_ = byte & 0x1Fu;
    code_point_min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    continuation_left_ = 2;
    code_point_ = byte & 0x0Fu;
    code_point_min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    continuation_left_ = 3;
    code_point_ = byte & 0x07u;
    code_point_min_ = 0x10000;
  } else {
    return;
  }
  state_ = State::Utf8;
}

void KeyDecoder::utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::Ground;  // the character was cut short: drop it
    ground(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  if (--continuation_left_ > 0) return;
  state_ = State::Ground;
  uint32_t cp = code_point_;
  if (cp < code_point_min_ || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return;
  int byte437 = cp437_from_unicode(cp);
  // Scan code 0, as for a character typed with Alt and the numeric keypad.
  if (byte437 >= 0) emit(static_cast<BiosKey>(byte437));
}

void KeyDecoder::escape(uint8_t byte) {
  if (byte == '[') {
    start_sequence(State::Csi);
  } else if (byte == 'O') {
    start_sequence(State::Ss3);
  } else if (byte == 0x1B) {
    // Esc Esc: the first may be rxvt's Alt prefix for what follows.
    if (alt_prefix_) emit(key::kEsc);
    alt_prefix_ = true;
  } else if (is_letter(byte)) {
    if (alt_prefix_) emit(key::kEsc);
    emit(bios_alt_letter(static_cast<char>(byte)));
    state_ = State::Ground;
    alt_prefix_ = false;
  } else {
    emit_lone_escapes();
    state_ = State::Ground;
    ground(byte);
  }
}

void KeyDecoder::csi(uint8_t byte) {
  if (ends_sequence(byte)) {
    abandon_sequence(byte);
    return;
  }
  if (++length_ > kMaxSequenceLength) bad_ = true;
  if (length_ == 1 && byte == '[') {
    state_ = State::LinuxFunction;
    return;
  }
  if (parameter(byte)) return;
  // Private markers, sub-parameters and intermediates belong to replies and
  // reports, never to keys; rxvt's '$' (Shift) is the one exception.
  if (byte <= 0x3F && byte != '$') {
    bad_ = true;
    return;
  }
  state_ = State::Ground;
  if (bad_) {
    alt_prefix_ = false;
    return;
  }
  int bits = modifier_bits(param(1, 1));
  int named = kNone;
  if (byte == 'u' || (byte == '~' && param(0, 0) == 27 && param_count_ == 3)) {
    BiosKey k = modified_character(byte == 'u' ? param(0, 0) : param(2, 0), bits);
    if (alt_prefix_) emit(key::kEsc);
    if (k != 0) emit(k);
    alt_prefix_ = false;
    return;
  }
  switch (byte) {
    case '~': named = tilde_key(param(0, 0), &bits); break;
    // rxvt marks modifiers by the final byte instead.
    case '$': bits |= kShift; named = tilde_key(param(0, 0), &bits); break;
    case '^': bits |= kCtrl; named = tilde_key(param(0, 0), &bits); break;
    case '@': bits |= kCtrl | kShift; named = tilde_key(param(0, 0), &bits); break;
    default: named = letter_key(byte, &bits, false); break;
  }
  emit_named(named, bits);
  alt_prefix_ = false;
}

void KeyDecoder::ss3(uint8_t byte) {
  if (ends_sequence(byte)) {
    abandon_sequence(byte);
    return;
  }
  if (++length_ > kMaxSequenceLength) bad_ = true;
  if (parameter(byte)) return;
  state_ = State::Ground;
  if (bad_ || byte <= 0x3F) {
    alt_prefix_ = false;
    return;
  }
  // Some terminals put the modifier alone after SS3 (ESC O 5 P), others in
  // xterm's second parameter (ESC O 1 ; 5 P).
  int bits = modifier_bits(param_count_ >= 2 ? param(1, 1) : param(0, 1));
  if (byte == 'M') {
    emit(key::kEnter);  // keypad Enter in application mode
  } else if (byte >= 'p' && byte <= 'y') {
    emit(bios_key_for_char(static_cast<uint8_t>('0' + (byte - 'p'))));  // keypad digits
  } else {
    int named = letter_key(byte, &bits, true);
    emit_named(named, bits);
  }
  alt_prefix_ = false;
}

void KeyDecoder::linux_function(uint8_t byte) {
  if (ends_sequence(byte)) {
    abandon_sequence(byte);
    return;
  }
  state_ = State::Ground;
  if (byte >= 'A' && byte <= 'E') emit_named(kF1 + (byte - 'A'), 0);
  alt_prefix_ = false;
}

}  // namespace zev
