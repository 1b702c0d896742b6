#!/usr/bin/python3
"""Makes the desktop icon packaging/quorvane.png from the finished title picture docs/title.png:
the lighthouse and the first letter, with the VGA's tall pixels made square, scaled up sharp.

    make_icon.py [--out FILE]   writes the icon (by default packaging/quorvane.png)
    make_icon.py --check        exits 1 when the committed icon is not what this makes
"""
import argparse
import pathlib
import sys

from PIL import Image

root = pathlib.Path(__file__).resolve().parent.parent.parent


def make_icon():
    title = Image.open(root / "docs" / "title.png").convert("RGB")
    # 71 x 59 picture pixels show as about 71 x 71 on a 4:3 screen (each pixel 1.2 times as tall).
    crop = title.crop((0, 58, 71, 117)).resize((71, 71), Image.NEAREST)
    return crop.resize((256, 256), Image.NEAREST)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(root / "packaging" / "quorvane.png"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    icon = make_icon()
    if args.check:
        committed = Image.open(root / "packaging" / "quorvane.png").convert("RGB")
        if committed.size != icon.size or list(committed.getdata()) != list(icon.getdata()):
            sys.exit("make_icon: packaging/quorvane.png is not what docs/title.png makes; "
                     "run `cmake --build <dir> --target icon`")
        return
    icon.save(args.out, optimize=True)


if __name__ == "__main__":
    main()
