#!/usr/bin/env python3
"""Checks the decimal cases written by decimal_cases against Python's exact
decimal arithmetic.

The rules checked: sums and differences have the larger decimal count,
products the sum of the counts, quotients the larger count and are truncated
toward zero; division by zero gives zero with the quotient's count; a zero is
never negative; more than 63 integer digits or 63 decimals is error 22.
Formatting gives exactly `width` characters or all '*'; the six-byte form
holds the exponent and the first ten significant digits; the text parser
reads blanks, a sign, digits, a point and decimals and ignores the rest.

Usage: decimal_oracle.py DRIVER [--seed N] [--count N]
"""
import decimal
import re
import subprocess
import sys
from decimal import Decimal

CTX = decimal.Context(prec=600, rounding=decimal.ROUND_DOWN, Emax=10**6, Emin=-10**6,
                      traps=[decimal.InvalidOperation, decimal.DivisionByZero])
decimal.setcontext(CTX)
MAX_DIGITS = 63


def decimals_of(text):
    """Decimal count as written: the digits after the point."""
    t = text.strip()
    return len(t.split('.')[1]) if '.' in t else 0


def number_text(value, d):
    """Plain text: '-', integer digits or '0', '.' and exactly d decimals;
    E22 when the integer part or the decimals pass the limit."""
    if d > MAX_DIGITS:
        return 'E22'
    q = value.quantize(Decimal(1).scaleb(-d), rounding=decimal.ROUND_DOWN)
    magnitude = abs(q)
    if int(magnitude) != 0 and len(str(int(magnitude))) > MAX_DIGITS:
        return 'E22'
    body = f'{magnitude:f}'
    return ('-' if q < 0 else '') + body


def arithmetic(op, a_text, b_text):
    a, b = Decimal(a_text.strip()), Decimal(b_text.strip())
    da, db = decimals_of(a_text), decimals_of(b_text)
    if op == 'add':
        return number_text(a + b, max(da, db))
    if op == 'sub':
        return number_text(a - b, max(da, db))
    if op == 'mul':
        return number_text(a * b, da + db)
    d = max(da, db)
    if b == 0:
        return number_text(Decimal(0), d)
    return number_text(a / b, d)  # ROUND_DOWN at 600 digits, then to d places


def compare(a_text, b_text):
    a, b = Decimal(a_text.strip()), Decimal(b_text.strip())
    return str((a > b) - (a < b))


def format_number(a_text, width, n):
    """Right-aligned in width: blanks, '-', integer part ('0' if none), '.'
    and n decimals cut (never rounded) or padded; all '*' if it does not fit,
    if n > 0 leaves under two places, or if width is 259 or more."""
    stars = '*' * min(width, 259)
    if (width - n < 2 and n > 0) or width >= 259:
        return stars
    v = Decimal(a_text.strip())
    negative = v < 0
    cut = abs(v).quantize(Decimal(1).scaleb(-n), rounding=decimal.ROUND_DOWN)
    body = f'{cut:f}'
    room = width - n - (1 if n > 0 else 0)
    blanks = room - len(body.split('.')[0]) - (1 if negative else 0)
    if blanks < 0:
        return stars
    return ' ' * blanks + ('-' if negative else '') + body


def six_byte(a_text):
    """The seven bytes (decimal count first) and the value they give back."""
    v = Decimal(a_text.strip())
    d = decimals_of(a_text)
    if v == 0:
        return '%02X' % d + '00' * 6, number_text(Decimal(0), d)
    digits = abs(v).as_tuple().digits
    exponent = abs(v).adjusted()  # v = m.mmm x 10^exponent
    mantissa = ''.join(map(str, digits)).lstrip('0')[:10].ljust(10, '0')
    first = (0x40 + exponent) | (0x80 if v < 0 else 0)
    data = bytes([d, first]) + bytes.fromhex(mantissa)
    kept = Decimal((1 if v < 0 else 0, tuple(map(int, mantissa)), exponent - 9))
    return data.hex().upper(), number_text(kept, d)


PARSE = re.compile(r'[ \t]*([-+]?)(0*)([0-9]*)(?:\.([0-9]*))?')


def parse(text):
    """The text parser: blanks and tabs, a sign, leading zeros, integer
    digits, '.' and decimal digits; the rest is ignored."""
    sign, zeros, ints, decimals = PARSE.match(text).groups()
    decimals = decimals or ''
    if len(ints) > MAX_DIGITS or len(decimals) > MAX_DIGITS:
        return 'E22 0'
    had_digit = bool(zeros or ints or decimals)
    value = Decimal((ints or '0') + '.' + decimals) if decimals else Decimal(ints or '0')
    if sign == '-':
        value = -value
    return f'{number_text(value, len(decimals))} {int(had_digit)}'


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    run = subprocess.run([sys.argv[1]] + sys.argv[2:], capture_output=True, text=True)
    if run.returncode != 0:
        print(f'the driver failed with status {run.returncode}: {run.stderr}')
        return 1
    lines = run.stdout.splitlines()
    if not lines or lines[-1] != 'end':
        print('the driver output is incomplete')
        return 1
    failures = 0
    for line in lines[:-1]:
        f = line.split('|')
        kind = f[0]
        if kind in ('add', 'sub', 'mul', 'div'):
            expected, got = arithmetic(kind, f[1], f[2]), f[3]
        elif kind == 'cmp':
            expected, got = compare(f[1], f[2]), f[3]
        elif kind == 'fmt':
            expected, got = format_number(f[1], int(f[2]), int(f[3])), f[4]
        elif kind == 'val':
            expected, got = parse(f[1]), f[2]
        elif kind == 'six':
            data, back = six_byte(f[1])
            expected, got = f'{data}|{back}', f'{f[2]}|{f[3]}'
        else:
            print(f'unknown case: {line}')
            return 1
        if expected != got:
            failures += 1
            if failures <= 20:
                print(f'{line!r}: expected {expected!r}')
    if failures:
        print(f'{failures} cases differ from the exact results')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
