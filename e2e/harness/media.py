"""Test clips and what the suites check in the files the program writes.

Clips are made with ffmpeg's test sources. Encoding them is most of a suite's own work, so each
is made once and kept in build/test-media under a name drawn from how it is made: every later
suite, and every later run, that asks for the same clip gets a copy.
"""

import hashlib
import json
import os
import shutil
import subprocess
from pathlib import Path

from .poll import Failed

ROOT = Path(__file__).resolve().parents[2]
CACHE = ROOT / "build" / "test-media"


# Busy noise at 1080p, a minute long: the encoder is still working while a suite watches,
# cancels or closes the window under a job. Both display suites use it, so it is made once.
LONG_CLIP = dict(size="1920x1080", seconds=60, source="testsrc2", fast=True)


def clip_args(size, seconds, source="testsrc", audio=True, fast=False, crf=None, rate=25):
    args = ["-f", "lavfi", "-i", f"{source}=size={size}:rate={rate}:duration={seconds}"]
    if audio:
        args += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}"]
    args += ["-c:v", "libx264", "-pix_fmt", "yuv420p"]
    if fast:
        args += ["-preset", "ultrafast"]
    if crf is not None:
        args += ["-crf", str(crf)]
    if audio:
        args += ["-c:a", "aac", "-shortest"]
    return args


def make_clip(path, size, seconds, **options):
    """Writes a clip of `size` ("WxH") and `seconds` to `path`; see `clip_args` for the rest."""
    args = clip_args(size, seconds, **options)
    kept = CACHE / (hashlib.sha256(json.dumps(args).encode()).hexdigest()[:16] + ".mp4")
    if not kept.exists():
        CACHE.mkdir(parents=True, exist_ok=True)
        partial = kept.with_suffix(f".{os.getpid()}.part.mp4")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args,
                        str(partial)], check=True, capture_output=True, text=True)
        partial.replace(kept)
    shutil.copyfile(kept, path)
    return path


def ffprobe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of",
                          "json", str(path)], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def top_level_atoms(path):
    atoms = []
    with open(path, "rb") as f:
        while True:
            header = f.read(8)
            if len(header) < 8:
                return atoms
            size = int.from_bytes(header[:4], "big")
            kind = header[4:8].decode("latin-1")
            if size == 1:
                size = int.from_bytes(f.read(8), "big")
                f.seek(size - 16, 1)
            elif size == 0:
                atoms.append(kind)
                return atoms
            else:
                f.seek(size - 8, 1)
            atoms.append(kind)


def check_output_mp4(path, width=None, height=None, settings=b"crf=30.0"):
    """What every file the program writes must be: H.264 + AAC at about 128k, index in front,
    made with x264 `settings` (CRF 30 unless told); of `width` x `height` when given."""
    info = ffprobe(path)
    video = [s for s in info["streams"] if s["codec_type"] == "video"]
    audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
    if not video or video[0]["codec_name"] != "h264":
        raise Failed(f"{path.name}: expected an H.264 video stream, got {video}")
    if not audio or audio[0]["codec_name"] != "aac":
        raise Failed(f"{path.name}: expected an AAC audio stream")
    audio_rate = int(audio[0].get("bit_rate", 0))
    # A plain tone needs less than the 128k the encoder is given; anything near it will do.
    if not 90_000 <= audio_rate <= 140_000:
        raise Failed(f"{path.name}: audio at {audio_rate} b/s, expected about 128k")
    atoms = top_level_atoms(path)
    if "moov" not in atoms or "mdat" not in atoms or atoms.index("moov") > atoms.index("mdat"):
        raise Failed(f"{path.name}: index not at the front (atoms {atoms})")
    if settings not in path.read_bytes():
        raise Failed(f"{path.name}: x264 settings do not say {settings.decode()}")
    if width is not None and (video[0]["width"], video[0]["height"]) != (width, height):
        raise Failed(f"{path.name}: {video[0]['width']}x{video[0]['height']}, "
                     f"expected {width}x{height}")
    return f"h264 {video[0]['width']}x{video[0]['height']} + aac {audio_rate} b/s, atoms {atoms}"


def human_size(n):
    """The page's size format, to compare with what the screen shows."""
    if n < 1024:
        return f"{n} B"
    if n < 1048576:
        return f"{n / 1024:.1f} KB"
    if n < 1073741824:
        return f"{n / 1048576:.1f} MB"
    return f"{n / 1073741824:.2f} GB"
