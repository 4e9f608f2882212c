#!/usr/bin/env python3
"""Clips of the kinds whose size and look the samples must foretell: still and busy pictures,
noise, a talking head, a screen recording, short and long, with and without sound. Made once
with ffmpeg's lavfi sources into build/test-media/look by the corpus's own machinery (a name from
the recipe's hash, a whole file or none).

    python3 tests/sample/make_look_set.py [--dir DIR] [--set test|bench] [KIND ...]

prints {"kind": "/absolute/path", ...}. The "test" set is small and low-resolution, for the unit
suite; the "bench" set is the varied set the estimate's error is measured over; the "cost" set
is one minute of 1080p, what the samples' cost is timed on.
"""

import argparse
import json
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "corpus"))
import make_corpus  # noqa: E402
from make_corpus import Recipe, Step  # noqa: E402

DEFAULT_DIR = make_corpus.ROOT / "build" / "test-media" / "look"
SOURCE = ["-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-g", "50", "-pix_fmt", "yuv420p"]
SOUND = ["-c:a", "aac", "-b:a", "160k"]


def picture(kind, size, seconds, rate=25):
    """The lavfi graph of one kind of picture."""
    if kind == "still":
        return f"smptehdbars=size={size}:rate={rate}:duration={seconds}"
    if kind == "camera":
        # Moving pictures with a camera's grain.
        return f"testsrc2=size={size}:rate={rate}:duration={seconds},noise=alls=3:allf=t"
    if kind == "busy":
        return f"testsrc2=size={size}:rate={rate}:duration={seconds}"
    if kind == "noise":
        return f"testsrc2=size={size}:rate={rate}:duration={seconds},noise=alls=30:allf=t+u"
    if kind == "talking":
        # A still room and a head that moves a little: most of the picture never changes.
        w, h = (int(v) for v in size.split("x"))
        return (f"smptehdbars=size={size}:rate={rate}:duration={seconds},gblur=sigma=8[room];"
                f"testsrc2=size={w // 4}x{h // 3}:rate={rate}:duration={seconds}[head];"
                f"[room][head]overlay=x='W/2-w/2+W/40*sin(t*1.3)':y='H/3+H/60*sin(t*2.1)'")
    if kind == "screen":
        # Sharp-edged pixels of which a few change each frame, at a screen recorder's rate.
        return f"cellauto=size={size}:rate={rate}:rule=110,trim=duration={seconds}"
    if kind == "zoom":
        return f"mandelbrot=size={size}:rate={rate}:end_pts={seconds}:maxiter=200,trim=duration={seconds}"
    raise KeyError(kind)


def recipe(name, kind, size, seconds, sound, rate=25, gop=50):
    args = ["-f", "lavfi", "-i", picture(kind, size, seconds, rate)]
    if sound:
        args += ["-f", "lavfi", "-i",
                 f"anoisesrc=c=pink:r=48000:a=0.1:d={seconds},lowpass=f=3000" if sound == "speech"
                 else f"sine=frequency=330:sample_rate=48000:duration={seconds}"]
    source = [("-g" if a == "-g" else a) for a in SOURCE]
    source[source.index("-g") + 1] = str(gop)
    args += source + (SOUND + ["-shortest"] if sound else [])
    about = f"{kind} {size} {seconds} s {'with ' + sound if sound else 'silent'}"
    return Recipe(name, "mp4", steps=[Step(args, "mp4")], default=False, about=about)


def look_set(which):
    if which == "cost":
        # A phone's or camera's minute: 1080p30, a keyframe every two seconds.
        r = [recipe("cost_1080p_60s", "camera", "1920x1080", 60, "tone", rate=30, gop=60)]
    elif which == "test":
        # Low resolution and short: the unit suite runs under sanitizers on two cores.
        r = [recipe("test_busy", "busy", "320x180", 12, "tone"),
             recipe("test_still", "still", "320x180", 12, None),
             recipe("test_talking", "talking", "320x180", 12, "speech"),
             recipe("test_noise", "noise", "320x180", 4, None)]
    else:
        r = [recipe("still_60s_sound", "still", "640x360", 60, "tone"),
             recipe("still_20s_silent", "still", "640x360", 20, None),
             recipe("busy_60s_sound", "busy", "640x360", 60, "tone"),
             recipe("busy_5s_silent", "busy", "640x360", 5, None),
             recipe("noise_30s_sound", "noise", "640x360", 30, "speech"),
             recipe("noise_10s_silent", "noise", "640x360", 10, None),
             recipe("talking_90s_sound", "talking", "640x360", 90, "speech"),
             recipe("talking_15s_silent", "talking", "640x360", 15, None),
             recipe("screen_120s_silent", "screen", "640x360", 120, None, rate=15),
             recipe("screen_40s_sound", "screen", "640x360", 40, "speech", rate=15),
             recipe("zoom_30s_sound", "zoom", "640x360", 30, "tone"),
             recipe("zoom_8s_silent", "zoom", "640x360", 8, None)]
    return {item.kind: item for item in r}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kinds", nargs="*")
    parser.add_argument("--dir", type=Path, default=DEFAULT_DIR)
    parser.add_argument("--set", choices=["test", "bench", "cost"], default="test")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args(argv)
    recipes = look_set(options.set)
    kinds = options.kinds or list(recipes)
    unknown = [kind for kind in kinds if kind not in recipes]
    if unknown:
        print(f"unknown kinds: {', '.join(unknown)}", file=sys.stderr)
        return 1
    try:
        with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            made = dict(zip(kinds, pool.map(
                lambda kind: make_corpus.make(recipes[kind], options.dir), kinds)))
    except RuntimeError as error:
        print(error.args[0], file=sys.stderr)
        return 1
    json.dump({kind: str(path.resolve()) for kind, path in made.items()}, sys.stdout, indent=2)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
