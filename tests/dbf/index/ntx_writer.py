#!/usr/bin/python3
"""Independent NTX writer for the interop tests, written from the file layout alone.

ntx_writer.py OUT KEYTEXT KEYLEN DECIMALS TYPE [FILL]

Reads "recno<TAB>value" lines from standard input and writes an index of them to OUT.
TYPE C: the value's bytes (hex) padded with blanks or cut to KEYLEN.
TYPE N: the value is a decimal number; the key is STR(value, KEYLEN, DECIMALS) with leading blanks
        as "0"; for a negative value its "-" as "0" and every digit d as the byte 0x2C - d.
Pages are filled to FILL items at most (default: half a page) and built top down; item slots are
stored in reverse order behind the offset table, so readers must follow the offsets.
"""
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP

PAGE = 1024


def number_key(text, length, decimals):
    value = Decimal(text).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    s = format(value, 'f')
    if s.startswith('-') and Decimal(s) == 0:
        s = s[1:]
    s = s.rjust(length)
    if len(s) > length:
        return b'*' * length
    if s.strip().startswith('-'):
        out = bytearray()
        for ch in s:
            if ch in ' -':
                out.append(0x2C)
            elif ch.isdigit():
                out.append(0x2C - int(ch))
            else:
                out.append(ord(ch))
        return bytes(out)
    return s.replace(' ', '0').encode()


class Writer:
    def __init__(self, keylen, fill):
        self.keylen = keylen
        self.max = (1022 // (keylen + 10)) - 1
        if self.max % 2:
            self.max -= 1
        self.fill = max(1, min(fill or self.max // 2, self.max))
        self.item = keylen + 8
        self.pages = []  # bytes of pages 1, 2, ...

    def page(self, entries, children):
        """One page: entries [(key, recno)], children None for a leaf or len(entries) + 1 offsets."""
        buf = bytearray(PAGE)
        n = len(entries)
        struct.pack_into('<H', buf, 0, n)
        base = 2 + 2 * (self.max + 1)
        for slot in range(self.max + 1):
            at = base + (self.max - slot) * self.item  # reversed slot order
            struct.pack_into('<H', buf, 2 + 2 * slot, at)
            if slot < n:
                key, rec = entries[slot]
                left = children[slot] if children else 0
                struct.pack_into('<II', buf, at, left, rec)
                buf[at + 8:at + 8 + self.keylen] = key
            elif slot == n and children:
                struct.pack_into('<II', buf, at, children[n], 0)
        self.pages.append(bytes(buf))
        return PAGE * len(self.pages)

    def build(self, entries):
        if len(entries) <= self.fill:
            return self.page(entries, None)
        # k children and k - 1 separators in this page
        k = min(self.fill + 1, (len(entries) + 1 + self.fill) // (self.fill + 1))
        k = max(k, 2)
        rest = len(entries) - (k - 1)
        seps, kids, pos = [], [], 0
        for j in range(k):
            count = rest // k + (1 if j < rest % k else 0)
            kids.append(self.build(entries[pos:pos + count]))
            pos += count
            if j < k - 1:
                seps.append(entries[pos])
                pos += 1
        return self.page(seps, kids)


def main():
    out, keytext, keylen, decimals, ktype = sys.argv[1:6]
    fill = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    keylen, decimals = int(keylen), int(decimals)
    entries = []
    for line in sys.stdin:
        line = line.rstrip('\n')
        if not line:
            continue
        rec, value = line.split('\t')
        if ktype == 'N':
            key = number_key(value, keylen, decimals)
        else:
            key = bytes.fromhex(value)[:keylen].ljust(keylen, b' ')
        entries.append((key, int(rec)))
    entries.sort()
    w = Writer(keylen, fill)
    root = w.build(entries)
    head = bytearray(PAGE)
    struct.pack_into('<HHIIHHHHH', head, 0, 6, 1, root, 0, keylen + 8, keylen, decimals, w.max, w.max // 2)
    text = keytext.encode()[:256]
    head[22:22 + len(text)] = text
    with open(out, 'wb') as f:
        f.write(head)
        for p in w.pages:
            f.write(p)


if __name__ == '__main__':
    main()
