#!/usr/bin/env python3
"""What a scan costs, measured as a user on a shared machine would: CPU time (user + system of the
whole process tree) and wall time, min and median of alternating rounds, against MediaInfo run
once over the folder and once per file, and against the floor of reading each file's first and
last 64 KB. The sets: 400 and 2,000 mixed camera files of 10 s, the six kinds in equal numbers
(MOV and MP4 H.264, 25p and 50p, MPEG-2 in MXF, .mpg and .m2ts, H.264 .mts), 2,000 of them
QuickTime and MP4 alone, 10,000 broadcast-wave recordings (and
10,000 with an iXML chunk as recorders write it, beside 10,000 without) and
a 2,000-file day of both; `info` on 100 camera files against FFprobe run once per file; and the
prober alone on each master and on interlaced H.264 in MXF. Peak memory is the largest sum of the
resident sizes of the scan's processes (proportional: shared libraries count once), sampled every
10 ms.

Usage: bench/scan_cost_bench.py BUILD_DIR [--rounds N]
                                [--sets camera400,camera2000,quicktime,wav,ixml,day,info,prober]
                                [--cpus LIST]
--cpus runs every command on those cores alone (taskset -c LIST), as on a smaller machine.
Needs ffmpeg and mediainfo (scripts/setup --bench)."""

import argparse
import json
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The camera masters: name, extension, FFmpeg arguments for picture and sound; each is 10 s long.
CAMERA_MASTERS = [
    ("h264_25", "mov", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                        "sine=sample_rate=48000", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", "-c:a", "pcm_s24le", "-timecode", "10:00:00:00"]),
    ("h264_50p", "mp4", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=50", "-f", "lavfi", "-i",
                         "sine=sample_rate=48000", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-timecode", "11:00:00:00"]),
    ("mpeg2_mxf", "mxf", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                          "sine=sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "20M", "-pix_fmt", "yuv422p",
                          "-c:a", "pcm_s24le", "-ac", "1", "-timecode", "12:00:00:00"]),
    ("mpeg2_mpg", "mpg", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                          "sine=sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "15M", "-c:a", "mp2",
                          "-timecode", "13:00:00:00"]),
    ("mpeg2_m2ts", "m2ts", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "25M", "-c:a", "ac3",
                            "-f", "mpegts", "-mpegts_m2ts_mode", "1"]),
    ("h264_mts", "mts", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                         "sine=sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                         "yuv420p", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"]),
]


def run_quiet(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_masters(folder):
    masters = []
    for name, ext, args in CAMERA_MASTERS:
        path = os.path.join(folder, f"{name}.{ext}")
        run_quiet(["ffmpeg", "-y", *args, "-t", "10", path])
        masters.append(path)
    wav = os.path.join(folder, "take.wav")
    run_quiet(["ffmpeg", "-y", "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.5", "-ac", "2",
               "-write_bext", "1", "-metadata", "time_reference=1728000000", "-metadata", "origination_date=2026-03-04",
               "-metadata", "origination_time=10:00:00", "-metadata",
               "description=sSCENE=1\r\nsTAKE=1\r\nsSPEED=025.000-ND\r\n", wav])
    return masters, wav


# An iXML chunk as an 8-track location recorder writes one: the take's fields, the speed and
# timestamp, the broadcast-wave copy, the track list, the file set, history and user fields.
IXML = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n"
        "<PROJECT>Northern Lights</PROJECT>\n<SCENE>12A</SCENE>\n<TAKE>3</TAKE>\n<TAPE>26Y03M04</TAPE>\n"
        "<CIRCLED>TRUE</CIRCLED>\n<WILD_TRACK>FALSE</WILD_TRACK>\n<FALSE_START>FALSE</FALSE_START>\n"
        "<NO_GOOD>FALSE</NO_GOOD>\n<NOTE>plane overhead at the end &amp; a door</NOTE>\n"
        "<FILE_UID>SDVS7AA06E2D00D3204050802150301</FILE_UID>\n<UBITS>26030400</UBITS>\n"
        "<SPEED>\n<NOTE>camera overcrank</NOTE>\n<MASTER_SPEED>25/1</MASTER_SPEED>\n<CURRENT_SPEED>25/1</CURRENT_SPEED>\n"
        "<TIMECODE_RATE>25/1</TIMECODE_RATE>\n<TIMECODE_FLAG>NDF</TIMECODE_FLAG>\n"
        "<FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE>\n<AUDIO_BIT_DEPTH>24</AUDIO_BIT_DEPTH>\n"
        "<DIGITIZER_SAMPLE_RATE>48000</DIGITIZER_SAMPLE_RATE>\n"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1728000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
        "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n</SPEED>\n"
        "<SYNC_POINT_LIST><SYNC_POINT_COUNT>0</SYNC_POINT_COUNT></SYNC_POINT_LIST>\n"
        "<HISTORY>\n<ORIGINAL_FILENAME>12A-3.WAV</ORIGINAL_FILENAME>\n<PARENT_FILENAME></PARENT_FILENAME>\n"
        "<PARENT_UID></PARENT_UID>\n</HISTORY>\n"
        "<FILE_SET>\n<TOTAL_FILES>1</TOTAL_FILES>\n<FAMILY_UID>SDVS7AA06E2D00D3204050802150300</FAMILY_UID>\n"
        "<FILE_SET_INDEX>A</FILE_SET_INDEX>\n</FILE_SET>\n"
        "<TRACK_LIST>\n<TRACK_COUNT>8</TRACK_COUNT>\n"
        + "".join(f"<TRACK>\n<CHANNEL_INDEX>{i}</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>{i}</INTERLEAVE_INDEX>\n"
                  f"<NAME>{name}</NAME>\n<FUNCTION></FUNCTION>\n</TRACK>\n"
                  for i, name in enumerate(["MixL", "MixR", "Boom", "Lav Anna", "Lav Ben", "Lav Cleo", "Plant", "Spare"], 1))
        + "</TRACK_LIST>\n"
        "<BEXT>\n<BWF_DESCRIPTION>sSCENE=12A&#13;&#10;sTAKE=3</BWF_DESCRIPTION>\n<BWF_ORIGINATOR>Sound Devices</BWF_ORIGINATOR>\n"
        "<BWF_ORIGINATOR_REFERENCE>USSDVAA06E2D00D32040508021503</BWF_ORIGINATOR_REFERENCE>\n"
        "<BWF_ORIGINATION_DATE>2026-03-04</BWF_ORIGINATION_DATE>\n<BWF_ORIGINATION_TIME>10:00:00</BWF_ORIGINATION_TIME>\n"
        "<BWF_TIME_REFERENCE_LOW>1728000000</BWF_TIME_REFERENCE_LOW>\n<BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>\n"
        "<BWF_VERSION>1</BWF_VERSION>\n</BEXT>\n"
        "<USER>\n<FULL_TITLE>12A-3</FULL_TITLE>\n<MIX_LEVELS>0,0,0,0,0,0,0,0</MIX_LEVELS>\n</USER>\n"
        "<LOCATION>\n<LOCATION_NAME>Harbour</LOCATION_NAME>\n<LOCATION_TYPE>EXT</LOCATION_TYPE>\n"
        "<LOCATION_TIME>DAY</LOCATION_TIME>\n</LOCATION>\n</BWFXML>\n").encode()


def with_ixml(wav, out):
    """A copy of the recording with the iXML chunk after its other chunks."""
    with open(wav, "rb") as f:
        data = bytearray(f.read())
    chunk = IXML + b"\0" * (len(IXML) % 2)
    data += b"iXML" + struct.pack("<I", len(IXML)) + chunk
    data[4:8] = struct.pack("<I", len(data) - 8)
    with open(out, "wb") as f:
        f.write(data)
    return out


def differences(full, quick, at=""):
    """The paths of the fields in which two answers differ."""
    if isinstance(full, dict) and isinstance(quick, dict):
        return [d for key in set(full) | set(quick) for d in differences(full.get(key), quick.get(key), f"{at}/{key}")]
    if isinstance(full, list) and isinstance(quick, list) and len(full) == len(quick):
        return [d for i, (f, q) in enumerate(zip(full, quick)) for d in differences(f, q, f"{at}/{i}")]
    return [] if full == quick else [at]


def fill(folder, masters, count, prefix):
    """`count` files in the folder, hard links to the masters in turn (the page cache serves
    every tool alike)."""
    os.makedirs(folder, exist_ok=True)
    files = []
    for i in range(count):
        master = masters[i % len(masters)]
        path = os.path.join(folder, f"{prefix}{i:05d}{os.path.splitext(master)[1]}")
        os.link(master, path)
        files.append(path)
    return files


def tree_rss(pid):
    """The memory of a process and everything below it, in bytes: each one's proportional set
    size, so libraries they share count once in all."""
    total = 0
    stack = [pid]
    while stack:
        p = stack.pop()
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    stack.extend(int(c) for c in f.read().split())
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return total


def measure(args, env, stdin=None):
    """CPU seconds of the whole tree (it and every child it waited for), wall seconds, peak
    resident bytes of the tree."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    process = subprocess.Popen(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    peak = [0]

    def sample():
        while process.poll() is None:
            peak[0] = max(peak[0], tree_rss(process.pid))
            time.sleep(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    process.wait()
    sampler.join()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall, peak[0]


def measure_loop(commands, env):
    """The same for a command run once per file, one after another."""
    cpu = wall = 0.0
    peak = 0
    for args in commands:
        c, w, p = measure(args, env)
        cpu += c
        wall += w
        peak = max(peak, p)
    return cpu, wall, peak


def prober_cost(prober, path, count, env, rounds):
    """The prober's CPU for one file, described `count` times in a row, its start (the same
    prober asked nothing) taken off: the least of `rounds` runs each."""
    requests = path + ".requests"
    with open(requests, "w") as f:
        f.write(f'"{path}"\n' * count)
    def run(name):
        with open(name) as f:
            return measure([prober], env, stdin=f)[0]
    idle = min(run(os.devnull) for _ in range(rounds))
    return (min(run(requests) for _ in range(rounds)) - idle) / count


def read_floor(files):
    """Reading each file's first and last 64 KB in this process: the least a scan must do."""
    before = resource.getrusage(resource.RUSAGE_SELF)
    start = time.perf_counter()
    for path in files:
        fd = os.open(path, os.O_RDONLY)
        try:
            size = os.fstat(fd).st_size
            os.pread(fd, 65536, 0)
            if size > 65536:
                os.pread(fd, 65536, max(0, size - 65536))
        finally:
            os.close(fd)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall, 0


def report(name, results, baseline=None):
    cpus = [r[0] for r in results]
    walls = [r[1] for r in results]
    peak = max(r[2] for r in results)
    line = (f"  {name:<42} CPU min {min(cpus):8.3f} s, median {statistics.median(cpus):8.3f} s;"
            f" wall min {min(walls):8.3f} s, median {statistics.median(walls):8.3f} s")
    if peak:
        line += f"; peak {peak / 1e6:6.1f} MB"
    if baseline:
        line += f"; CPU ratio (medians) {statistics.median(cpus) / statistics.median([b[0] for b in baseline]):.3f}"
    print(line)


def compare(title, runs, rounds):
    """Runs every measurement once a round, in turn, so a busy moment costs each alike."""
    print(title)
    results = {name: [] for name, _ in runs}
    for _ in range(rounds):
        for name, work in runs:
            results[name].append(work())
    baseline = results[runs[1][0]] if len(runs) > 1 else None
    for name, _ in runs:
        report(name, results[name], baseline if name == runs[0][0] else None)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sets", default="camera400,camera2000,wav,day,info,prober")
    parser.add_argument("--cpus")
    options = parser.parse_args()
    if options.cpus:
        os.sched_setaffinity(0, {int(c) for c in options.cpus.split(",")})
    cli = os.path.join(os.path.abspath(options.build), "bin", "tollamere-cli")
    sets = options.sets.split(",")
    work = tempfile.mkdtemp(prefix="tollamere-scan-bench-")
    try:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "settings"), QT_QPA_PLATFORM="offscreen")
        masters, wav = make_masters(work)
        print(f"{len(os.sched_getaffinity(0))} of {os.cpu_count()} cores; {options.rounds} alternating rounds;"
              " CPU = user + system of the whole tree")
        # The prober's answers from headers against those of the full search, every field.
        prober = os.path.join(os.path.abspath(options.build), "bin", "tollamere-probe")
        requests = "".join(f'"{m}"\n' for m in masters + [wav])
        answers = {how: subprocess.run([prober, *flags], input=requests, capture_output=True, text=True).stdout.splitlines()
                   for how, flags in (("quick", []), ("full", ["--full-search"]), ("reader", ["--stream-reader-only"]))}
        print("the prober's answers from headers and by the full search are",
              "identical" if answers["quick"] == answers["full"] else "DIFFERENT")
        for path, quick, full, reader in zip(masters, answers["quick"], answers["full"], answers["reader"]):
            by = "libavformat" if "error" in json.loads(reader) else "the stream reader"
            differing = sorted(differences(json.loads(full), json.loads(quick)))
            print(f"  {os.path.basename(path):28} read by {by}; " + (", ".join(differing) if differing else "every field as the full search"))
        scan = lambda folder: measure([cli, "scan", folder, "--rate", "25"], env)
        mediainfo = lambda folder: measure(["mediainfo", "--Output=JSON", folder], env)
        mediainfo_each = lambda files: measure_loop([["mediainfo", "--Output=JSON", f] for f in files], env)
        for size in (400, 2000):
            if f"camera{size}" not in sets:
                continue
            folder = os.path.join(work, f"camera{size}")
            files = fill(folder, masters, size, "C")
            runs = [("tollamere-cli scan", lambda: scan(folder)),
                    ("mediainfo over the folder", lambda: mediainfo(folder)),
                    ("reading first and last 64 KB of each", lambda: read_floor(files))]
            if size == 400:
                runs.append(("mediainfo once per file", lambda: mediainfo_each(files)))
            compare(f"{size} camera files of 10 s (MOV/MP4 H.264 25p and 50p, MPEG-2 in MXF, .mpg and .m2ts, H.264 .mts)",
                    runs, options.rounds)
        if "quicktime" in sets:
            folder = os.path.join(work, "quicktime")
            files = fill(folder, masters[:2], 2000, "Q")
            compare("2,000 QuickTime and MP4 camera files (H.264 25p and 50p), whose headers describe them",
                    [("tollamere-cli scan", lambda: scan(folder)), ("mediainfo over the folder", lambda: mediainfo(folder)),
                     ("reading first and last 64 KB of each", lambda: read_floor(files))], options.rounds)
        if "wav" in sets:
            folder = os.path.join(work, "wav")
            files = fill(folder, [wav], 10000, "T")
            compare("10,000 broadcast-wave recordings",
                    [("tollamere-cli scan", lambda: scan(folder)), ("mediainfo over the folder", lambda: mediainfo(folder)),
                     ("reading first and last 64 KB of each", lambda: read_floor(files))], options.rounds)
        if "ixml" in sets:
            plain = fill(os.path.join(work, "plain"), [wav], 10000, "T")
            ixml = fill(os.path.join(work, "ixml"), [with_ixml(wav, os.path.join(work, "take-ixml.wav"))], 10000, "T")
            compare("10,000 recordings with an iXML chunk as recorders write it, beside the same without",
                    [("tollamere-cli scan, with iXML", lambda: scan(os.path.join(work, "ixml"))),
                     ("tollamere-cli scan, without", lambda: scan(os.path.join(work, "plain"))),
                     ("reading first and last 64 KB of each, with iXML", lambda: read_floor(ixml))], options.rounds)
        if "day" in sets:
            folder = os.path.join(work, "day")
            files = fill(os.path.join(folder, "camera"), masters, 1000, "C") + fill(os.path.join(folder, "sound"), [wav], 1000, "T")
            compare("a day of 1,000 camera files and 1,000 recordings",
                    [("tollamere-cli scan", lambda: scan(folder)), ("mediainfo over the folder", lambda: mediainfo(folder)),
                     ("reading first and last 64 KB of each", lambda: read_floor(files))], options.rounds)
        if "prober" in sets:
            interlaced = os.path.join(work, "h264_interlaced.mxf")
            run_quiet(["ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-c:v", "libx264",
                       "-flags", "+ildct+ilme", "-x264opts", "tff=1", "-t", "1", interlaced])
            print("the prober alone: CPU for one file, described 300 times in a row, its start taken off")
            for path in masters + [interlaced]:
                cost = prober_cost(prober, path, 300, env, options.rounds)
                print(f"  {os.path.basename(path):<42} {cost * 1000:6.2f} ms a file")
        if "info" in sets:
            folder = os.path.join(work, "info")
            files = fill(folder, masters, 100, "I")
            ffprobe = ["ffprobe", "-hide_banner", "-v", "error", "-print_format", "json", "-show_format", "-show_streams"]
            compare("info on 100 camera files",
                    [("tollamere-cli info", lambda: measure([cli, "info", *files], env)),
                     ("ffprobe once per file", lambda: measure_loop([ffprobe + [f] for f in files], env))], options.rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
