"""A bulletin of zalto bulletin --format ansi shown on an emulated terminal.

    python3 bulletin_screen.py BULLETIN

The file's bytes are code page 437 with ANSI colour sequences; they are fed
to an 80-column screen of pyte, a VT100 emulator, tall enough for every
line, as a caller's terminal would take them. Prints one JSON object: the
screen's lines, each 80 characters, the foreground colour and boldness of
each cell, and the cursor's row at the end.
"""
import json
import sys

import pyte

COLUMNS = 80
ROWS = 200

with open(sys.argv[1], "rb") as bulletin:
    text = bulletin.read().decode("cp437")
screen = pyte.Screen(COLUMNS, ROWS)
stream = pyte.Stream(screen)
stream.feed(text)
rows = screen.cursor.y + 1
print(json.dumps({
    "lines": screen.display[:rows],
    "colours": [[screen.buffer[y][x].fg + ("+bold" if screen.buffer[y][x].bold else "")
                 for x in range(COLUMNS)] for y in range(rows)],
    "cursor_row": screen.cursor.y,
}))
