#!/usr/bin/env python3
"""Writes RETRACE.COM, a DOS program that waits for N vertical retraces and exits, drawing nothing.

    bench/retrace_com.py OUT.COM [RETRACES]

The anchor that bench/window_bench.py --dosbox runs in DOSBox beside the window, and
bench/web_bench.py --jsdos in js-dos beside the page: the bare cost of an emulator pacing the
same number of retraces as the opening (1778 by default), with the settings of DOSBOX_CONF. It
sets mode 13h (the opening's 320x200 in 256 colours, all black: nothing on screen changes after
that), then for each retrace waits for bit 3 of the VGA's input status register (port 3DAh) to
read 0 and then 1, and ends through DOS with status 0. The bytes are 8086 machine code,
assembled by hand below; a .COM program is loaded at offset 100h of its segment, and every jump
here is relative, so none of them depends on where it lies.
"""

import pathlib
import struct
import sys

OPENING_RETRACES = 1778

# DOSBox's settings for the bare loop, the same for Debian's DOSBox in the window
# (bench/window_bench.py --dosbox) and for js-dos's in the page (bench/web_bench.py --jsdos): its
# defaults (a plain SDL surface, scaled 2x, the CPU's speed chosen by DOSBox), with the sound, the
# MIDI, the joystick and the serial ports off: the opening has none of them either. Each run adds
# its own lines after [autoexec].
DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine=svga_s3
[render]
frameskip=0
aspect=false
scaler=normal2x
[cpu]
core=auto
cycles=auto
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[autoexec]
"""


def program(retraces=OPENING_RETRACES):
    """The program's bytes for `retraces` retraces (1 to 65535: the count lives in CX)."""
    if not 1 <= retraces <= 0xFFFF:
        raise ValueError(f"{retraces} retraces: the count must be 1 to 65535")
    count = struct.pack("<H", retraces)
    listing = [
        # offset 0
        (b"\xB8\x13\x00", "mov ax, 0013h      ; BIOS: set video mode 13h"),
        (b"\xCD\x10", "int 10h"),
        (b"\xB9" + count, "mov cx, RETRACES   ; retraces still to wait for"),
        (b"\xBA\xDA\x03", "mov dx, 03DAh      ; the VGA's input status register"),
        # offset 11: wait_low
        (b"\xEC", "in al, dx"),
        (b"\xA8\x08", "test al, 08h       ; bit 3: in vertical retrace"),
        (b"\x75\xFB", "jnz wait_low       ; -5: until the last retrace has ended"),
        # offset 16: wait_high
        (b"\xEC", "in al, dx"),
        (b"\xA8\x08", "test al, 08h"),
        (b"\x74\xFB", "jz wait_high       ; -5: until the next one begins"),
        (b"\xE2\xF4", "loop wait_low      ; -12: one retrace counted; CX down to 0"),
        # offset 23
        (b"\xB8\x00\x4C", "mov ax, 4C00h      ; DOS: end the program with status 0"),
        (b"\xCD\x21", "int 21h"),
    ]
    return b"".join(code for code, _ in listing)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        sys.exit("usage: " + __doc__.strip().splitlines()[2].strip())
    retraces = int(sys.argv[2]) if len(sys.argv) == 3 else OPENING_RETRACES
    try:
        pathlib.Path(sys.argv[1]).write_bytes(program(retraces))
    except (ValueError, OSError) as e:
        sys.exit(f"retrace_com: {e}")


if __name__ == "__main__":
    main()
