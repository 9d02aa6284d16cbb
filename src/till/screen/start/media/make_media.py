#!/usr/bin/env python3
"""Writes the till's built-in button style pictures and beeps into this folder.

Style pairs: ".gib" grey shading and ".gim" mask (red 255 outside the button, black inside).
Beeps: a short click for good, a low double tone for bad.
"""
import math
import struct
import wave

W, H = 96, 64


def gif(path, pixels, palette):
    """An 8-bit GIF; the LZW stream restarts every 250 codes so that each code stays 9 bits."""
    flat = [p for row in pixels for p in row]
    clear, end = 256, 257
    codes = []
    for i, p in enumerate(flat):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits = 0
    nbits = 0
    out = bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    pal = bytearray()
    for r, g, b in palette:
        pal += bytes((r, g, b))
    pal += bytes(3 * (256 - len(palette)))
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF7, 0, 0) + pal)
    data += b"," + struct.pack("<HHHHB", 0, 0, W, H, 0) + bytes((8,))
    for k in range(0, len(out), 255):
        chunk = out[k:k + 255]
        data += bytes((len(chunk),)) + chunk
    data += b"\x00;"
    with open(path, "wb") as f:
        f.write(data)


GREYS = [(g, g, g) for g in range(256)]


def grey_gif(name, shade):
    gif(name, [[max(0, min(255, int(shade(x, y)))) for x in range(W)] for y in range(H)], GREYS)


def inside_round(x, y, r=16):
    cx = min(max(x, r), W - 1 - r)
    cy = min(max(y, r), H - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mask_gif(name, inside):
    # Palette entry 0 black (button), 1 pure red (outside).
    gif(name, [[0 if inside(x, y) else 1 for x in range(W)] for y in range(H)], [(0, 0, 0), (255, 0, 0)])


def bevel(x, y, edge=4):
    if x < edge or y < edge:
        return 240 if x + y < W + H else 80
    if x >= W - edge or y >= H - edge:
        return 80
    return None


def main():
    grey_gif("Gradient.gib", lambda x, y: 230 - y * 140 / (H - 1))
    grey_gif("3D Gradient.gib", lambda x, y: bevel(x, y) or 215 - y * 110 / (H - 1))
    grey_gif("3D Rectangle.gib", lambda x, y: bevel(x, y) or 180)
    centre = lambda x, y: math.hypot((x - W / 2) / (W / 2), (y - H / 2) / (H / 2))
    grey_gif("Round Gradient.gib", lambda x, y: 240 - 170 * min(1.0, centre(x, y)))
    grey_gif("3D Round.gib", lambda x, y: 235 if not inside_round(x + 3, y + 3) else
             (80 if not inside_round(x - 3, y - 3) else 180))
    for name in ("Gradient", "3D Gradient", "3D Rectangle"):
        mask_gif(name + ".gim", lambda x, y: True)
    for name in ("Round Gradient", "3D Round"):
        mask_gif(name + ".gim", inside_round)

    def tone(name, parts):
        rate = 11025
        frames = bytearray()
        for freq, ms in parts:
            n = rate * ms // 1000
            for i in range(n):
                fade = min(1.0, i / 40, (n - i) / 40)
                frames.append(int(128 + 90 * fade * math.sin(2 * math.pi * freq * i / rate)))
        with wave.open(name, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(rate)
            w.writeframes(bytes(frames))

    tone("good.wav", [(1400, 40)])
    tone("bad.wav", [(330, 120), (250, 160)])


if __name__ == "__main__":
    main()
