#!/usr/bin/env python3
"""Small clips of the kinds people hand the program: what phones, cameras, editors, screen
recorders, browsers and TV cards write, each a second or two long.

Each clip is made once with Debian's ffmpeg into build/test-media/corpus under a name drawn from
its recipe (the kind, then a hash of every argument and helper file), so a changed recipe gives a
new file and an unchanged one is never made again. A clip is written under a temporary name and
renamed when whole: an interrupted run leaves no half file behind, and two suites making the same
clip at once both end with a whole one.

From a shell, a CMake fixture or a C++ test:
    python3 tests/corpus/make_corpus.py [--dir DIR] [--reports DIR] [KIND ...]
makes what is missing, writes DIR/manifest.json and prints the same JSON object,
{"kind": "/absolute/path", ...}, on standard output (nothing else goes there). `--list` prints the
kinds, one a line. With no KIND, the default set is made (every kind but the benchmark clips).

From Python:
    sys.path.insert(0, "tests/corpus"); import make_corpus
    paths = make_corpus.corpus()             # {kind: Path}, the default set
    paths = make_corpus.corpus(["plain"])    # only those
"""

import argparse
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_DIR = ROOT / "build" / "test-media" / "corpus"
FFMPEG = os.environ.get("CLIPSQUEEZE_CORPUS_FFMPEG", "/usr/bin/ffmpeg")

# A phone writes its recording date and its own name into the file; galleries sort by the date.
CREATION_TIME = "2023-06-14T16:32:08.000000Z"
PHONE_TAGS = ["-metadata", f"creation_time={CREATION_TIME}",
              "-metadata", "title=Harbour walk",
              "-metadata", "comment=Recorded on a phone",
              "-metadata", "artist=ClipSqueeze corpus"]

# x265 speaks only at warnings; its banner would otherwise fill the log of every make.
X265_QUIET = "log-level=error"


@dataclass
class Step:
    """One ffmpeg run. `{in}` in args stands for the previous step's output, `{name}` for a
    helper file written beside the steps; the last step's output is the clip."""
    args: list
    ext: str


@dataclass
class Recipe:
    kind: str
    ext: str
    steps: list
    helpers: dict = field(default_factory=dict)  # file name -> bytes
    post: object = None  # a function that edits the finished file in place; its name is hashed
    default: bool = True
    about: str = ""


def lavfi_video(spec):
    return ["-f", "lavfi", "-i", spec]


def lavfi_tone(seconds, rate=48000, frequency=440, layout="stereo"):
    # Each channel its own pitch, so a wrong down-mix or a swapped pair can be heard and seen.
    channels = layout_channels(layout)
    parts = "|".join(f"sin({frequency + 110 * i}*2*PI*t)*0.3" for i in range(channels))
    return ["-f", "lavfi", "-i",
            f"aevalsrc={parts}:sample_rate={rate}:duration={seconds}:channel_layout={layout}"]


def layout_channels(layout):
    return {"mono": 1, "stereo": 2, "5.1": 6, "7.1": 8}[layout]


# --- helper files -------------------------------------------------------------------------------

SRT = """1
00:00:00,200 --> 00:00:01,000
First line of text

2
00:00:01,100 --> 00:00:01,900
Zweite Zeile, äöü
""".encode()

CHAPTERS = """;FFMETADATA1
title=Corpus with subtitles
creation_time=2021-02-03T04:05:06.000000Z
[CHAPTER]
TIMEBASE=1/1000
START=0
END=1000
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=1000
END=2000
title=Ending
""".encode()

ATTACHMENT = b"Notes kept inside the file; a player has no use for them.\n"


def pgs_bitmap_subtitles(width, height, shows):
    """A Blu-ray bitmap subtitle stream (.sup): per (start, end) in seconds, one display set that
    shows a small striped box and one that clears it. ffmpeg cannot turn text into bitmaps, so
    the segments are written here."""
    def segment(kind, pts, payload):
        return b"PG" + struct.pack(">IIBH", pts, 0, kind, len(payload)) + payload

    box_w, box_h = 160, 24
    rle = bytearray()
    for y in range(box_h):
        colour = 1 if (y // 4) % 2 == 0 else 2
        rle += bytes([0x00, 0xC0 | (box_w >> 8), box_w & 0xFF, colour, 0x00, 0x00])
    x, y = (width - box_w) // 2, height - box_h - 16
    out = bytearray()
    for number, (start, end) in enumerate(shows):
        pts, clear = int(start * 90000), int(end * 90000)
        pcs = struct.pack(">HHBHBBBB", width, height, 0x10, 2 * number, 0x80, 0, 0, 1)
        pcs += struct.pack(">HBBHH", 0, 0, 0, x, y)
        wds = struct.pack(">BBHHHH", 1, 0, x, y, box_w, box_h)
        # Y, Cr, Cb, alpha: white and a light grey, opaque.
        pds = struct.pack(">BB", 0, 0) + bytes([1, 235, 128, 128, 255, 2, 180, 128, 128, 255])
        data = struct.pack(">HH", box_w, box_h) + bytes(rle)
        ods = struct.pack(">HBB", 0, 0, 0xC0) + len(data).to_bytes(3, "big") + data
        out += segment(0x16, pts, pcs) + segment(0x17, pts, wds) + segment(0x14, pts, pds)
        out += segment(0x15, pts, ods) + segment(0x80, pts, b"")
        pcs_clear = struct.pack(">HHBHBBBB", width, height, 0x10, 2 * number + 1, 0x00, 0, 0, 0)
        out += segment(0x16, clear, pcs_clear) + segment(0x17, clear, wds)
        out += segment(0x80, clear, b"")
    return bytes(out)


def dolby_vision_8_4_v1(path):
    """Marks a QuickTime HEVC track as Dolby Vision profile 8.4 (HLG base layer, what phones
    record) by adding a dvvC box to its sample entry. ffmpeg cannot write one itself; the
    enhancement data (RPU) is absent, which the base layer's players never miss. The movie box
    must come after the media data, so that no chunk offset moves."""
    data = bytearray(Path(path).read_bytes())

    def boxes(start, end):
        at = start
        while at + 8 <= end:
            size = int.from_bytes(data[at:at + 4], "big")
            yield at, size, bytes(data[at + 4:at + 8])
            at += size

    def find(start, end, path_kinds):
        for at, size, kind in boxes(start, end):
            if kind == path_kinds[0]:
                if len(path_kinds) == 1:
                    return [(at, size)]
                inner = at + 8 + (8 if kind == b"stsd" else 0)
                found = find(inner, at + size, path_kinds[1:])
                if found:
                    return [(at, size)] + found
        return None

    chain = find(0, len(data), [b"moov", b"trak", b"mdia", b"minf", b"stbl", b"stsd", b"hvc1"])
    if not chain or any(kind == b"mdat" and at > chain[0][0] for at, _, kind in boxes(0, len(data))):
        raise RuntimeError("no HEVC track before a trailing movie box")
    config = bytes([1, 0]) + (8 << 9 | 4 << 3 | 1 << 2 | 1).to_bytes(2, "big") + bytes([4 << 4])
    box = (8 + 24).to_bytes(4, "big") + b"dvvC" + config + bytes(24 - len(config))
    entry_at, entry_size = chain[-1]
    data[entry_at + entry_size:entry_at + entry_size] = box
    for at, size in chain:
        data[at:at + 4] = (size + len(box)).to_bytes(4, "big")
    Path(path).write_bytes(bytes(data))


# --- colour test sources ------------------------------------------------------------------------

# SDR picture into HDR: SDR white placed at `white` nits, then the HDR curve. 100 nits for PQ (the "PQ at 100 nits"); for HLG 203 nits, the reference
# white at 75 % signal that cameras and phones use, so the clip looks like a real HLG recording.
def to_hdr(transfer, white):
    # One zscale: split in two, the second cannot tell the primaries of the linear picture.
    return (f"zscale=tin=709:min=709:pin=709:rin=tv:p=2020:t={transfer}:m=2020_ncl:r=tv:"
            f"npl={white},format=yuv420p10le")


def hdr_tags(transfer):
    return ["-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
            "-color_range", "tv"]


def x265(transfer, extra="", lossless=False):
    params = [X265_QUIET, "colorprim=bt2020", f"transfer={transfer}", "colormatrix=bt2020nc",
              "range=limited"]
    if lossless:
        params.append("lossless=1")
    if extra:
        params.append(extra)
    return ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", ":".join(params)]


# A grey ramp from 100 nits (left) to 1000 nits (right), written straight as PQ or HLG code
# values, so that nothing between the formula and the file rounds it.
def pq_code(nits):
    m1, m2, c1, c2, c3 = 0.1593017578125, 78.84375, 0.8359375, 18.8515625, 18.6875
    return f"pow(({c1}+{c2}*pow({nits}/10000,{m1}))/(1+{c3}*pow({nits}/10000,{m1})),{m2})"


def hlg_code(nits):
    # On the nominal 1000-nit display: scene light from the display light (system gamma 1.2),
    # then the HLG curve (always above 1/12 of the scene light in this ramp).
    a, b, c = 0.17883277, 0.28466892, 0.55991073
    scene = f"pow({nits}/1000,1/1.2)"
    return f"({a}*log(12*{scene}-{b})+{c})"


def ramp(code, size="640x64"):
    nits = "(100+900*X/(W-1))"
    luma = f"64*4+876*4*{code(nits)}"
    # geq works in 8-bit-like units per plane for 10-bit formats too: values are 0..1023 here.
    return (f"nullsrc=size={size}:rate=25:duration=1,format=yuv444p10le,"
            f"geq=lum='({luma})/4':cb=512:cr=512,format=yuv420p10le")


# SMPTE RP 219 bars: 75 % and 100 % colours, white, black and the near-black steps. testsrc2's
# picture is mostly colours at full strength, which a tone curve on the brightest component
# treats as highlights, so it says more about the curve's knee than about the conversion.
TEST_PATTERN = "smptehdbars=size=640x360:rate=25:duration=1"


# --- the corpus ---------------------------------------------------------------------------------

def recipes():
    aac = ["-c:a", "aac", "-b:a", "128k"]
    tone2 = lavfi_tone(2)
    r = []
    r.append(Recipe("plain", "mp4", about="H.264 High 8-bit 4:2:0 + AAC 48 kHz stereo, 640x360", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=25:duration=2") + tone2 +
             ["-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p", *aac,
              "-shortest"], "mp4")]))
    r.append(Recipe("phone_portrait", "mp4",
                    about="H.264 1920x1080 stored, rotated 90 degrees, tags, audio language", steps=[
        Step(lavfi_video("testsrc2=size=1920x1080:rate=30:duration=1") + lavfi_tone(1) +
             ["-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p", *aac,
              "-shortest"], "mp4"),
        # ffmpeg 5.1 writes the "rotate" tag as the track's display matrix only when copying.
        Step(["-i", "{in}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270",
              "-metadata:s:a:0", "language=eng", *PHONE_TAGS], "mp4")]))
    r.append(Recipe("phone_hdr_hlg", "mov",
                    about="HEVC Main 10 HLG BT.2020, rotated, .mov, creation_time", steps=[
        Step(lavfi_video("testsrc2=size=1280x720:rate=30:duration=1") + lavfi_tone(1) +
             ["-vf", to_hdr("arib-std-b67", 203), *x265("arib-std-b67"),
              *hdr_tags("arib-std-b67"), "-tag:v", "hvc1", *aac, "-shortest"], "mov"),
        Step(["-i", "{in}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270",
              "-metadata:s:a:0", "language=eng", *PHONE_TAGS], "mov")]))
    r.append(Recipe("phone_dolby_vision", "mov", post=dolby_vision_8_4_v1,
                    about="the phone HLG clip marked Dolby Vision 8.4 (HLG base layer)", steps=[
        Step(lavfi_video("testsrc2=size=1280x720:rate=30:duration=1") + lavfi_tone(1) +
             ["-vf", to_hdr("arib-std-b67", 203), *x265("arib-std-b67"),
              *hdr_tags("arib-std-b67"), "-tag:v", "hvc1", *aac, "-shortest"], "mov"),
        Step(["-i", "{in}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270",
              "-metadata:s:a:0", "language=eng", *PHONE_TAGS], "mov")]))
    r.append(Recipe("hdr10_pq", "mkv",
                    about="HEVC Main 10 PQ BT.2020 with mastering display and light levels", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=24:duration=1") + lavfi_tone(1) +
             ["-vf", to_hdr("smpte2084", 100),
              *x265("smpte2084", "master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
                    "WP(15635,16450)L(10000000,1):max-cll=1000,400:hdr10=1"),
              *hdr_tags("smpte2084"), "-c:a", "libopus", "-b:a", "96k", "-shortest"],
             "mkv")]))
    r.append(Recipe("prores_422_10", "mov", about="ProRes 422 10-bit + PCM, an editor's export", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=25:duration=1") + lavfi_tone(1) +
             ["-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le",
              "-c:a", "pcm_s16le", "-shortest"], "mov")]))
    r.append(Recipe("screen_444", "mp4", about="H.264 High 4:4:4 Predictive, a screen capture", steps=[
        Step(lavfi_video("testsrc2=size=640x400:rate=30:duration=1") + lavfi_tone(1) +
             ["-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv444p", "-crf", "18",
              *aac, "-shortest"], "mp4")]))
    r.append(Recipe("odd_size", "webm", about="VP8 641x361 + Vorbis, a browser's window recording", steps=[
        # testsrc, not testsrc2: the latter rounds a 4:2:0 picture down to even sides.
        Step(lavfi_video("testsrc=size=641x361:rate=25:duration=1") + lavfi_tone(1) +
             ["-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "500k",
              "-c:a", "libvorbis", "-shortest"], "webm")]))
    r.append(Recipe("interlaced_ts", "ts",
                    about="MPEG-2 720x576 25i top field first, two audio tracks (.ts keeps no default mark)",
                    steps=[
        # 50 progressive frames a second woven into 25 interlaced ones.
        Step(lavfi_video("testsrc2=size=720x576:rate=50:duration=2") +
             lavfi_tone(2, frequency=440) + lavfi_tone(2, frequency=660) +
             ["-map", "0:v", "-map", "1:a", "-map", "2:a",
              "-vf", "tinterlace=mode=interleave_top,setfield=tff",
              "-c:v", "mpeg2video", "-b:v", "4M", "-flags", "+ilme+ildct", "-top", "1",
              "-c:a:0", "mp2", "-c:a:1", "ac3", "-b:a", "192k",
              "-metadata:s:a:0", "language=deu", "-metadata:s:a:1", "language=eng"],
             "ts")]))
    r.append(Recipe("mkv_subtitles", "mkv",
                    about="H.264 + two AAC tracks (the second the default), SRT and PGS "
                          "subtitles, chapters, global tags, an attachment",
                    helpers={"subs.srt": SRT, "chapters.txt": CHAPTERS, "notes.txt": ATTACHMENT,
                             "bitmap.sup": pgs_bitmap_subtitles(640, 360, [(0.2, 1.0), (1.1, 1.9)])},
                    steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=25:duration=2") + tone2 +
             lavfi_tone(2, frequency=660) +
             ["-i", "{subs.srt}", "-i", "{bitmap.sup}", "-i", "{chapters.txt}",
              "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s",
              "-map_metadata", "5", "-map_chapters", "5",
              "-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p", *aac,
              "-c:s:0", "srt", "-c:s:1", "copy",
              "-metadata:s:a:0", "language=jpn", "-metadata:s:a:1", "language=eng",
              "-disposition:a:0", "0", "-disposition:a:1", "default",
              "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=deu",
              "-attach", "{notes.txt}", "-metadata:s:t", "mimetype=text/plain"], "mkv")]))
    r.append(Recipe("cover_art", "mp4", about="H.264 + AAC with a 600x600 PNG cover picture", steps=[
        Step(lavfi_video("testsrc2=size=480x270:rate=25:duration=1") + lavfi_tone(1) +
             lavfi_video("color=c=0x3050a0:size=600x600:duration=1") +
             ["-map", "0:v", "-map", "1:a", "-map", "2:v", "-c:v:0", "libx264", "-preset",
              "superfast", "-pix_fmt", "yuv420p", "-c:v:1", "png", "-frames:v:1", "1",
              # No -shortest: the one-frame picture would end the whole file.
              "-disposition:v:1", "attached_pic", *aac], "mp4")]))
    r.append(Recipe("audio_96k_24bit", "mov", about="H.264 + PCM 24-bit 96 kHz stereo", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=25:duration=1") +
             lavfi_tone(1, rate=96000, layout="stereo") +
             ["-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p",
              "-c:a", "pcm_s24le", "-shortest"], "mov")]))
    r.append(Recipe("audio_7_1", "mkv", about="H.264 + 7.1 FLAC at 48 kHz", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=25:duration=1") +
             lavfi_tone(1, layout="7.1") +
             ["-c:v", "libx264", "-preset", "superfast", "-pix_fmt", "yuv420p",
              "-c:a", "flac", "-shortest"], "mkv")]))
    r.append(Recipe("vp9_opus", "webm", about="VP9 + Opus, what a browser records", steps=[
        Step(lavfi_video("testsrc2=size=640x360:rate=30:duration=1") + lavfi_tone(1) +
             ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "500k",
              "-row-mt", "1", "-c:a", "libopus", "-b:a", "96k", "-shortest"], "webm")]))
    # Colour sources: lossless HEVC, so that what a measurement sees is the conversion alone.
    r.append(Recipe("pattern_sdr", "mkv", about="BT.709 8-bit SMPTE bars, lossless H.264", steps=[
        Step(lavfi_video(TEST_PATTERN) +
             ["-vf", "format=yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
              "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
              "-color_range", "tv"], "mkv")]))
    r.append(Recipe("pattern_hlg", "mkv", about="the pattern as HLG BT.2020 10-bit, SDR white at 203 nits",
                    steps=[Step(lavfi_video(TEST_PATTERN) +
                                ["-vf", to_hdr("arib-std-b67", 203),
                                 *x265("arib-std-b67", lossless=True),
                                 *hdr_tags("arib-std-b67")], "mkv")]))
    r.append(Recipe("pattern_pq", "mkv", about="the pattern as PQ BT.2020 10-bit, SDR white at 100 nits",
                    steps=[Step(lavfi_video(TEST_PATTERN) +
                                ["-vf", to_hdr("smpte2084", 100),
                                 *x265("smpte2084", lossless=True),
                                 *hdr_tags("smpte2084")], "mkv")]))
    r.append(Recipe("ramp_pq", "mkv", about="grey ramp 100 to 1000 nits in PQ", steps=[
        Step(lavfi_video(ramp(pq_code)) + [*x265("smpte2084", lossless=True),
                                           *hdr_tags("smpte2084")], "mkv")]))
    r.append(Recipe("ramp_hlg", "mkv", about="grey ramp 100 to 1000 nits in HLG (1000-nit display)",
                    steps=[Step(lavfi_video(ramp(hlg_code)) +
                                [*x265("arib-std-b67", lossless=True),
                                 *hdr_tags("arib-std-b67")], "mkv")]))
    # For the speed ratio only: a phone's 1080p HLG clip, long enough to time.
    r.append(Recipe("phone_hdr_hlg_1080p", "mov", default=False,
                    about="the phone HLG clip at 1920x1080 stored, rotated: 1080x1920 shown",
                    steps=[
        Step(lavfi_video("testsrc2=size=1920x1080:rate=30:duration=2") + lavfi_tone(2) +
             ["-vf", to_hdr("arib-std-b67", 203), *x265("arib-std-b67"),
              *hdr_tags("arib-std-b67"), "-tag:v", "hvc1", *aac, "-shortest"], "mov"),
        Step(["-i", "{in}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=270",
              "-metadata:s:a:0", "language=eng", *PHONE_TAGS], "mov")]))
    r.append(Recipe("bench_hlg_1080p", "mov", default=False,
                    about="HEVC Main 10 HLG 1920x1080, 5 s, for timing", steps=[
        Step(lavfi_video("testsrc2=size=1920x1080:rate=30:duration=5") + lavfi_tone(5) +
             ["-vf", to_hdr("arib-std-b67", 203), *x265("arib-std-b67"),
              *hdr_tags("arib-std-b67"), "-tag:v", "hvc1", *aac, "-shortest"], "mov")]))
    return {recipe.kind: recipe for recipe in r}


RECIPES = recipes()
DEFAULT_KINDS = [kind for kind, recipe in RECIPES.items() if recipe.default]


def file_name(recipe):
    digest = hashlib.sha256()
    post = recipe.post.__name__ if recipe.post else None
    digest.update(json.dumps([recipe.kind, [(s.args, s.ext) for s in recipe.steps],
                              post]).encode())
    for name in sorted(recipe.helpers):
        digest.update(name.encode() + b"\0" + hashlib.sha256(recipe.helpers[name]).digest())
    return f"{recipe.kind}-{digest.hexdigest()[:12]}.{recipe.ext}"


def make(recipe, folder):
    """The clip's path, made first when it is not there yet."""
    kept = folder / file_name(recipe)
    if kept.exists():
        return kept
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=f".{recipe.kind}-", dir=folder) as work:
        work = Path(work)
        names = {}
        for name, data in recipe.helpers.items():
            (work / name).write_bytes(data)
            names[name] = str(work / name)
        previous = None
        for number, step in enumerate(recipe.steps):
            out = work / f"step{number}.{step.ext}"
            args = []
            for arg in step.args:
                if arg == "{in}":
                    arg = str(previous)
                elif arg.startswith("{") and arg.endswith("}") and arg[1:-1] in names:
                    arg = names[arg[1:-1]]
                args.append(arg)
            done = subprocess.run([FFMPEG, "-hide_banner", "-nostdin", "-loglevel", "error",
                                   "-y", *args, str(out)], capture_output=True, text=True)
            if done.returncode != 0:
                raise RuntimeError(f"making {recipe.kind} failed at step {number}:\n"
                                   f"{done.stderr[-2000:]}")
            previous = out
        if recipe.post:
            recipe.post(previous)
        # Same folder, so the rename is atomic: the kept name holds a whole clip or nothing.
        os.replace(previous, kept)
    return kept


def corpus(kinds=None, folder=None, jobs=2):
    """{kind: Path} for `kinds` (the default set when None), each clip made if missing; also
    writes manifest.json in the folder with every clip of the folder's current recipes."""
    folder = Path(folder) if folder else DEFAULT_DIR
    kinds = list(kinds) if kinds else DEFAULT_KINDS
    unknown = [kind for kind in kinds if kind not in RECIPES]
    if unknown:
        raise KeyError(f"unknown corpus kinds: {', '.join(unknown)}")
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        made = dict(zip(kinds, pool.map(lambda kind: make(RECIPES[kind], folder), kinds)))
    write_manifest(folder)
    return made


def write_manifest(folder):
    present = {kind: str((folder / file_name(recipe)).resolve())
               for kind, recipe in RECIPES.items() if (folder / file_name(recipe)).exists()}
    partial = folder / f".manifest.{os.getpid()}.json"
    partial.write_text(json.dumps(present, indent=2) + "\n")
    os.replace(partial, folder / "manifest.json")
    return present


def write_reports(made, folder):
    """What the program's probe reads of each clip (ffmpeg with nothing but the input, named as
    a file: URL), saved as parser fixtures. The clip's real place is replaced by
    file:/videos/<kind>.<ext>, so the texts do not change with the checkout's folder."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    written = []
    for kind, path in made.items():
        path = Path(path).resolve()
        done = subprocess.run([FFMPEG, "-nostdin", "-i", f"file:{path}"], capture_output=True)
        shown = f"file:/videos/{kind}{path.suffix}".encode()
        text = done.stderr.replace(f"file:{path}".encode(), shown)
        target = folder / f"report_corpus_{kind}_{path.suffix[1:]}.txt"
        target.write_bytes(text)
        written.append(target)
    return written


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kinds", nargs="*", help="kinds to make (default: every default kind)")
    parser.add_argument("--dir", type=Path, default=DEFAULT_DIR, help="where the clips live")
    parser.add_argument("--list", action="store_true", help="print the kinds and stop")
    parser.add_argument("--jobs", type=int, default=2, help="clips made at once")
    parser.add_argument("--reports", type=Path, metavar="DIR",
                        help="also save each clip's probe report in DIR (parser fixtures)")
    options = parser.parse_args(argv)
    if options.list:
        for kind, recipe in RECIPES.items():
            print(f"{kind}\t{'default' if recipe.default else 'on request'}\t{recipe.about}")
        return 0
    try:
        made = corpus(options.kinds, options.dir, options.jobs)
    except (KeyError, RuntimeError) as error:
        print(error.args[0], file=sys.stderr)
        return 1
    if options.reports:
        for written in write_reports(made, options.reports):
            print(f"wrote {written}", file=sys.stderr)
    json.dump({kind: str(path.resolve()) for kind, path in made.items()}, sys.stdout, indent=2)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
