#!/usr/bin/python3
"""Makes the desktop icon packaging/quorvane.png from the finished title picture docs/title.png:
the lighthouse and the first letter, with the VGA's tall pixels made square, scaled up sharp."""
import pathlib
import sys

from PIL import Image

root = pathlib.Path(__file__).resolve().parent.parent
title = Image.open(root / "docs" / "title.png").convert("RGB")
# 71 x 59 picture pixels show as about 71 x 71 on a 4:3 screen (each pixel 1.2 times as tall).
crop = title.crop((0, 58, 71, 117)).resize((71, 71), Image.NEAREST)
icon = crop.resize((256, 256), Image.NEAREST)
out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "packaging" / "quorvane.png"
icon.save(out, optimize=True)
