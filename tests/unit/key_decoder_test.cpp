// The terminal key decoder: what each terminal family sends for each key,
// the lone-Esc timeout, UTF-8, and garbage that must be dropped.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios_keys.h"

namespace zev {
namespace {

// Bytes arrive in chunks; the sequence timeout strikes between chunks (as
// when the sender paused) but not after the last one unless asked, so
// `keys` are those delivered without waiting.
struct Case {
  // Printed when an expectation fails, so it has to tell one case from the next within its test.
  const char* name;
  // decode() calls timeout() before each chunk but the first. "\x1b", "\x1b[A" as two chunks is
  // therefore Esc and then Up, whereas an Esc directly before a sequence in one chunk can be read
  // as its Alt prefix.
  std::vector<std::string> chunks;
  std::vector<BiosKey> keys;
  // Needed where the last bytes could still begin something longer. A lone "\x1b" gives no key
  // without it and Esc with it.
  bool timeout_at_end = false;
};

// Loops because one byte can release more than one key: the '5' after an Esc delivers both Esc and
// '5'.
std::vector<BiosKey> drain(KeyDecoder& d) {
  std::vector<BiosKey> out;
  BiosKey k;
  while (d.next(&k)) out.push_back(k);
  return out;
}

// Runs one case through a fresh decoder, so no half-read sequence leaks from one case into the
// next. Keys are collected after each byte and once more at the end.
std::vector<BiosKey> decode(const Case& c) {
  KeyDecoder d;
  std::vector<BiosKey> out;
  for (size_t i = 0; i < c.chunks.size(); ++i) {
    if (i > 0) d.timeout();
    for (unsigned char b : c.chunks[i]) {
      // Room is checked before every byte, since feed() may add keys. The drain after each byte is
      // what keeps this true for long input.
      EXPECT_TRUE(d.has_room());
      d.feed(b);
      for (BiosKey k : drain(d)) out.push_back(k);
    }
  }
  // Keys released by this timeout are still collected by the drain below and belong to the result.
  // Those released by the later, unconditional timeout are not, which is how a case can show that
  // Esc is being held back.
  if (c.timeout_at_end) d.timeout();
  for (BiosKey k : drain(d)) out.push_back(k);
  // Whatever came in, nothing is left hanging once the timeout has struck.
  d.timeout();
  // No drain comes between that timeout and this check, so pending() must speak of unfinished
  // input and not of finished keys waiting for next().
  EXPECT_FALSE(d.pending()) << c.name;
  return out;
}

// Comparing text instead of vectors makes a failure readable: {0x0082, 0x1B1D} becomes "0082 1B1D
// ". Both sides end in the same blank, so it does no harm.
std::string hex(const std::vector<BiosKey>& keys) {
  std::string s;
  // Four hex digits, a blank and the terminator take six bytes.
  char buf[8];
  for (BiosKey k : keys) {
    std::snprintf(buf, sizeof buf, "%04X ", k);
    s += buf;
  }
  return s;
}

// EXPECT and not ASSERT, so one failing case does not hide the ones after it.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(hex(decode(c)), hex(c.keys)) << c.name;
}

BiosKey ch(char c) { return bios_key_for_char(static_cast<uint8_t>(c)); }

TEST(KeyDecoder, PlainAndControlKeys) {
  // The Ctrl-@ case gives its length explicitly, because a string built from the bare literal
  // would end at the zero byte. CR LF in a row counts as two Enters and is not folded into one.
  check({
      {"letters and digits", {"aZ7 "}, {ch('a'), ch('Z'), ch('7'), ch(' ')}},
      {"Enter as CR and as LF", {"\r\n"}, {key::kEnter, key::kEnter}},
      {"DEL and Ctrl-H are Backspace", {"\x7f\x08"}, {key::kBackspace, key::kBackspace}},
      {"Tab", {"\t"}, {key::kTab}},
      {"Ctrl-S, Ctrl-Q, Ctrl-C and Ctrl-Z stay keys", {"\x13\x11\x03\x1a"},
       {bios_ctrl_letter('S'), bios_ctrl_letter('Q'), bios_ctrl_letter('C'), bios_ctrl_letter('Z')}},
      {"Ctrl-@ and Ctrl-]", {std::string("\x00\x1d", 2)}, {0x0300, 0x1B1D}},
  });
}

TEST(KeyDecoder, XtermSequences) {
  // The modifier parameter is 1 plus a sum of 1 for Shift, 2 for Alt and 4 for Ctrl. So 6 is Shift
  // and Ctrl, read as Ctrl, and 8 is all three, read as Alt. The numbers before '~' have gaps (15
  // is F5, 17 is F6), so a fixed offset cannot give the F-key.
  check({
      {"cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"cursor keys in application mode", {"\x1bOA\x1bOD"}, {key::kUp, key::kLeft}},
      {"Home and End", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {key::kHome, key::kEnd, key::kHome, key::kEnd}},
      {"editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
      {"F1-F4 as SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {key::f(1), key::f(2), key::f(3), key::f(4)}},
      {"F5-F10", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
       {key::f(5), key::f(6), key::f(7), key::f(8), key::f(9), key::f(10)}},
      {"Shift, Alt and Ctrl F-keys", {"\x1b[1;2P\x1b[1;3Q\x1b[1;5R\x1b[15;2~\x1b[21;5~\x1b[19;3~"},
       {key::shift_f(1), key::alt_f(2), key::ctrl_f(3), key::shift_f(5), key::ctrl_f(10), key::alt_f(8)}},
      {"Alt wins over Ctrl, Ctrl over Shift", {"\x1b[1;8P\x1b[1;6P"}, {key::alt_f(1), key::ctrl_f(1)}},
      {"Ctrl with the cursor and paging keys", {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~"},
       {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp, key::kCtrlPgDn}},
      {"a modifier with no PC code gives the plain key", {"\x1b[1;2A\x1b[1;5B\x1b[3;5~\x1b[1;3D"},
       {key::kUp, key::kDown, key::kDel, key::kLeft}},
      {"Shift-Tab", {"\x1b[Z"}, {key::kShiftTab}},
      {"SS3 with the modifier alone", {"\x1bO5P\x1bO2S"}, {key::ctrl_f(1), key::shift_f(4)}},
  });
}

TEST(KeyDecoder, LinuxConsoleRxvtAndTmuxSequences) {
  // After "ESC [ [" one more letter belongs to the sequence; ending at the second '[' would let
  // that letter through as typed text. In rxvt's numbering 23 is already the shifted F1, so "23@"
  // carries Shift and Ctrl together and Ctrl wins.
  check({
      {"Linux console F1-F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
       {key::f(1), key::f(2), key::f(3), key::f(4), key::f(5)}},
      {"Linux console and tmux Home/End", {"\x1b[1~\x1b[4~"}, {key::kHome, key::kEnd}},
      {"rxvt Home/End and F1-F4", {"\x1b[7~\x1b[8~\x1b[11~\x1b[14~"}, {key::kHome, key::kEnd, key::f(1), key::f(4)}},
      {"rxvt shifted F-keys", {"\x1b[23~\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~"},
       {key::shift_f(1), key::shift_f(3), key::shift_f(4), key::shift_f(5), key::shift_f(6), key::shift_f(7),
        key::shift_f(10)}},
      {"rxvt Ctrl by '^', Shift by '$'", {"\x1b[11^\x1b[7^\x1b[8^\x1b[5^\x1b[21^\x1b[3$"},
       {key::ctrl_f(1), key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp, key::ctrl_f(10), key::kDel}},
      {"rxvt Ctrl-Shift F-key by '@'", {"\x1b[23@"}, {key::ctrl_f(1)}},
      {"rxvt Ctrl and Shift cursor keys", {"\x1bOd\x1bOc\x1b[a\x1b[d"},
       {key::kCtrlLeft, key::kCtrlRight, key::kUp, key::kLeft}},
      {"rxvt Alt by an Esc prefix", {"\x1b\x1b[13~\x1b\x1bOd"}, {key::alt_f(3), key::kCtrlLeft}},
      {"keypad in application mode", {"\x1bOM\x1bOp\x1bOy"}, {key::kEnter, ch('0'), ch('9')}},
  });
}

// Terminals asked to report every modified key (tmux's extended keys,
// xterm's modifyOtherKeys, the CSI u form) send Ctrl- and Alt-letters as
// sequences; they read as the keys a PC reports.
TEST(KeyDecoder, ModifiedCharacterSequences) {
  // The CSI u form is character;modifier, so 97;5 is 'a' with Ctrl. xterm's form puts 27 first and
  // then modifier;character, as in 27;5;113 for Ctrl-Q. Ctrl keeps the low five bits of
  // punctuation: 91 is 0x5B and gives 0x1B, Esc. 1114112 is 0x110000, one past the last Unicode
  // code point.
  check({
      {"Ctrl-letters in the CSI u form", {"\x1b[97;5u\x1b[119;5u\x1b[121;5u"},
       {bios_ctrl_letter('A'), bios_ctrl_letter('W'), bios_ctrl_letter('Y')}},
      {"Ctrl-letters in xterm's form", {"\x1b[27;5;113~\x1b[27;5;86~"}, {bios_ctrl_letter('Q'), bios_ctrl_letter('V')}},
      {"Alt wins over Ctrl", {"\x1b[120;3u\x1b[120;7u"}, {bios_alt_letter('X'), bios_alt_letter('X')}},
      {"Shift upper-cases, plain stays", {"\x1b[97;2u\x1b[97u\x1b[27;2;49~"}, {ch('A'), ch('a'), ch('1')}},
      {"Enter, Esc, Tab, Backspace", {"\x1b[13;5u\x1b[27u\x1b[9;2u\x1b[127;5u"},
       {key::kEnter, key::kEsc, key::kShiftTab, key::kBackspace}},
      {"Ctrl with punctuation types its control character", {"\x1b[91;5u\x1b[93;5u"}, {key::kEsc, 0x1B1D}},
      {"a character beyond ASCII", {"\x1b[233;2u"}, {0x0082}},
      {"keys with no PC code are dropped", {"\x1b[57399u\x1b[0u\x1b[1114112;5u" "z"}, {ch('z')}},
  });
}

TEST(KeyDecoder, EscapeAndAltLetters) {
  // ESC O and ESC [ may both begin a sequence, so only the timeout settles them, and differently:
  // Alt-O for the first, two keys for the second. The literal for Esc and a digit is split in two
  // because "\x1b5" would be read as a single hex escape.
  check({
      {"a lone Esc after the timeout", {"\x1b"}, {key::kEsc}, true},
      {"Esc is not delivered before the timeout", {"\x1b"}, {}},
      {"two Esc presses", {"\x1b", "\x1b"}, {key::kEsc, key::kEsc}, true},
      {"Esc Esc at once", {"\x1b\x1b"}, {key::kEsc, key::kEsc}, true},
      {"Esc then a sequence after a pause", {"\x1b", "\x1b[A"}, {key::kEsc, key::kUp}},
      {"Alt-letters", {"\x1bx\x1bQ"}, {bios_alt_letter('X'), bios_alt_letter('Q')}},
      {"Esc then a digit", {"\x1b" "5"}, {key::kEsc, ch('5')}},
      {"Esc then Enter", {"\x1b\r"}, {key::kEsc, key::kEnter}},
      {"ESC O alone is Alt-O", {"\x1bO"}, {bios_alt_letter('O')}, true},
      {"ESC [ alone is Esc and '['", {"\x1b["}, {key::kEsc, ch('[')}, true},
  });
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  // C3 A9 decodes to 0xE9, which is 0x82 in code page 437. C0 A9 and E0 80 A9 would both come to
  // 0x29, a plain ')', if overlong forms were accepted, and ED A0 80 is the surrogate 0xD800. A
  // pause inside a character loses both halves, while a letter that cuts one short is itself kept.
  check({
      {"accented letters", {"\xc3\xa9\xc3\x87\xc3\xbc"}, {0x0082, 0x0080, 0x0081}},
      {"box drawing and shades", {"\xe2\x96\x91\xe2\x95\x94\xe2\x94\x80"}, {0x00B0, 0x00C9, 0x00C4}},
      {"Greek and maths", {"\xce\xb1\xe2\x89\xa5"}, {0x00E0, 0x00F2}},
      {"a character split over reads", {"\xe2\x96", "\x91"}, {}},
      {"characters mixed with ASCII", {"a\xc3\xa9" "b"}, {ch('a'), 0x0082, ch('b')}},
      {"unmappable code points are dropped", {"\xe4\xb8\xad\xf0\x9f\x98\x80x"}, {ch('x')}},
      {"overlong and surrogate forms are dropped", {"\xc0\xa9\xe0\x80\xa9\xed\xa0\x80y"}, {ch('y')}},
      {"a cut-off character is dropped", {"\xc3" "a\xe2\x96" "b"}, {ch('a'), ch('b')}},
      {"stray continuation and invalid bytes", {"\x80\xbf\xf8\xfe\xff" "c"}, {ch('c')}},
  });
}

TEST(KeyDecoder, GarbageIsDroppedWhole) {
  // The letter after most sequences shows that exactly the sequence was swallowed, with no byte
  // leaking out as text and none of the following input lost. The huge parameter does not fit in
  // 64 bits, so its digits cannot simply be summed up. Empty parameters are no garbage and count
  // as defaults.
  check({
      {"unknown final byte", {"\x1b[9q" "a"}, {ch('a')}},
      {"unknown ~ number", {"\x1b[99~\x1b[200~\x1b[0~" "b"}, {ch('b')}},
      {"private marker (a mouse report)", {"\x1b[<0;12;5M" "c"}, {ch('c')}},
      {"focus report", {"\x1b[I\x1b[O" "d"}, {ch('d')}},
      {"too many parameters", {"\x1b[1;2;3;4;5A" "e"}, {ch('e')}},
      {"huge parameter", {"\x1b[99999999999999999999;5A" "f"}, {ch('f')}},
      {"empty parameters", {"\x1b[;;A"}, {key::kUp}},
      {"a sequence cut by a new one", {"\x1b[1;5\x1b[B"}, {key::kDown}},
      {"a sequence cut by a control byte", {"\x1b[1\r"}, {key::kEnter}},
      {"a sequence cut by the timeout", {"\x1b[1;5", "g"}, {ch('g')}},
      {"Linux console sequence with a bad letter", {"\x1b[[Z" "h"}, {ch('h')}},
      {"SS3 with an unknown final", {"\x1bO~\x1bOz" "i"}, {ch('i')}},
      {"Esc prefix on garbage", {"\x1b\x1b[9q" "j"}, {ch('j')}},
  });
}

// The digits are fed without draining in between. The closing 'A' must end the sequence without
// giving Up, and the 'k' then shows that the decoder is back at rest.
TEST(KeyDecoder, EndlessSequenceNeverHangsAndIsDropped) {
  KeyDecoder d;
  d.feed(0x1B);
  d.feed('[');
  for (int i = 0; i < 100000; ++i) d.feed(static_cast<uint8_t>('0' + i % 10));
  d.feed('A');
  EXPECT_TRUE(drain(d).empty());
  d.feed('k');
  EXPECT_EQ(hex(drain(d)), hex({ch('k')}));
}

// Random bytes with random pauses: every step respects the key budget, and
// the decoder always comes back to rest.
TEST(KeyDecoder, RandomBytesKeepItsInvariants) {
  KeyDecoder d;
  // A fixed seed makes every run feed the same bytes, so a failure can be repeated.
  uint32_t state = 12345;
  auto rnd = [&state]() {
    // Unsigned arithmetic wraps by definition here. The upper bits are returned because the low
    // bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  // Mostly bytes that begin, continue or end sequences and UTF-8 characters, so that long valid
  // prefixes come up often; evenly random bytes would seldom get past the first Esc.
  static const char kAlphabet[] = "\x1b[O;0123456789~^$@ABCDHFPQRSZabcd\xc3\xa9\xe2\x96\x91\r\x7f";
  int keys = 0;
  for (int i = 0; i < 200000; ++i) {
    ASSERT_TRUE(d.has_room());
    // About one step in fifty is a pause, which leaves room for whole sequences between pauses.
    if (rnd() % 50 == 0) {
      d.timeout();
      ASSERT_FALSE(d.pending());
    } else {
      // A quarter of the bytes are drawn from the whole range. The 1 taken off sizeof leaves out
      // the string's terminator.
      uint8_t b = rnd() % 4 == 0 ? static_cast<uint8_t>(rnd()) : kAlphabet[rnd() % (sizeof kAlphabet - 1)];
      d.feed(b);
    }
    keys += static_cast<int>(drain(d).size());
  }
  // Guards against a run in which everything was dropped and the checks above proved little.
  EXPECT_GT(keys, 0);
  // Ends whatever the last random bytes left open and discards its keys, so that the Up below can
  // only come from the three bytes fed next.
  d.timeout();
  drain(d);
  for (char b : std::string("\x1b[A")) d.feed(static_cast<uint8_t>(b));
  EXPECT_EQ(hex(drain(d)), hex({key::kUp}));
}

}  // namespace
}  // namespace zev
