#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into FOLDER/<target>/: a few valid files of each
kind, so that libFuzzer starts inside the parsers instead of at their first comparison."""
import json
import os
import struct
import subprocess
import sys
import tempfile


def chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def fmt(channels=2, rate=48000, bits=16):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


def bext(description, time_reference):
    body = description.ljust(256, b"\0") + b"Recorder".ljust(32, b"\0") + b"REF".ljust(32, b"\0")
    body += b"2019-05-12" + b"10:00:00" + struct.pack("<Q", time_reference) + struct.pack("<H", 1)
    return chunk(b"bext", body.ljust(602, b"\0"))


IXML = (b'<?xml version="1.0"?><BWFXML><PROJECT>Film</PROJECT><SCENE>12A</SCENE><TAKE>3</TAKE>'
        b'<TAPE>DAY01</TAPE><CIRCLED>TRUE</CIRCLED><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE>'
        b'<TIMECODE_FLAG>NDF</TIMECODE_FLAG><MASTER_SPEED>25/1</MASTER_SPEED><CURRENT_SPEED>25/1</CURRENT_SPEED>'
        b'<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>'
        b'<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1728000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>'
        b'<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED>'
        b'<FILE_SET><TOTAL_FILES>2</TOTAL_FILES><FAMILY_UID>ABC</FAMILY_UID><FILE_SET_INDEX>A</FILE_SET_INDEX></FILE_SET>'
        b'<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME>'
        b'<FUNCTION>MIX</FUNCTION></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST>'
        b'<BEXT><BWF_ORIGINATION_DATE>2019-05-12</BWF_ORIGINATION_DATE></BEXT></BWFXML>')


def riff(chunks, magic=b"RIFF"):
    return magic + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def wav_seeds():
    audio = chunk(b"data", b"\0\1" * 32)
    rf64_data = b"data" + struct.pack("<I", 0xFFFFFFFF) + b"\0\1" * 32
    ds64 = chunk(b"ds64", struct.pack("<QQQI", 200, 64, 16, 0))
    return {
        "plain.wav": riff(fmt() + audio),
        "bwf.wav": riff(fmt() + bext(b"sSPEED=025.000-ND\r\nsSCENE=4\r\nsTAKE=1\r\n", 1728000000) + audio),
        "rf64.wav": b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt() + rf64_data,
        "ixml.wav": riff(fmt(8, 48000, 24) + chunk(b"iXML", IXML) + chunk(b"data", b"\0" * 48)),
        "list-junk.wav": riff(chunk(b"JUNK", b"\0" * 28) + fmt(1, 44100, 16) + chunk(b"LIST", b"INFOISFT\x05\0\0\0abcd\0") + audio),
    }


def probe_seeds():
    movie = {"streams": [{"index": 0, "codec_type": "video", "r_frame_rate": "25/1", "avg_frame_rate": "25/1",
                          "pix_fmt": "yuv420p", "width": 1920, "height": 1080, "field_order": "progressive",
                          "start_time": "0.000000", "tags": {"timecode": "10:00:00:00", "reel_name": "A001"}},
                         {"index": 1, "codec_type": "audio", "channels": 2, "start_time": "0.080000"},
                         {"index": 2, "codec_type": "data", "avg_frame_rate": "25/1", "tags": {"timecode": "10:00:00:00"}}],
             "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "12.500000",
                        "tags": {"timecode": "10:00:00:00", "com.apple.quicktime.creationdate": "2019-05-12T10:00:00+0200"}}}
    tagged = {"streams": [{"index": 0, "codec_type": "audio", "channels": 1}],
              "format": {"format_name": "aac", "duration": "620.0",
                         "tags": {"title": "SC=4 TK=1", "album": "FR=29.970-D D=00:10:20;01", "artist": "2019-05-12 TC=10:00:00;00"}}}
    variable = {"streams": [{"index": 0, "codec_type": "video", "r_frame_rate": "120/1", "avg_frame_rate": "32400/1183"}],
                "format": {"duration": "4.0"}}
    return {name: json.dumps(doc).encode() for name, doc in
            {"movie.json": movie, "tagged.json": tagged, "variable.json": variable}.items()}


def ltc_frame(hours, minutes, seconds, frame):
    bits = [0] * 80

    def put(value, at, width):
        for i in range(width):
            bits[at + i] = (value >> i) & 1
    put(frame % 10, 0, 4)
    put(frame // 10, 8, 2)
    put(seconds % 10, 16, 4)
    put(seconds // 10, 24, 3)
    put(minutes % 10, 32, 4)
    put(minutes // 10, 40, 3)
    put(hours % 10, 48, 4)
    put(hours // 10, 56, 2)
    for i, b in enumerate("0011111111111101"):
        bits[64 + i] = int(b)
    return bits


def ltc_signal(frames, rate=16000, fps=25):
    """Biphase-mark LTC as 16-bit samples, the way the LTC target reads its input."""
    half = rate // fps // 160
    level = 8000
    out = []
    for n in range(frames):
        for bit in ltc_frame(10, 0, 0, n):
            level = -level
            out += [level] * half
            if bit:
                level = -level
            out += [level] * half
    return b"".join(struct.pack("<h", v) for v in out)


def mxf_set(kind, fields):
    body = b"".join(struct.pack(">HH", tag, len(value)) + value for tag, value in fields)
    return bytes.fromhex("060e2b34025301010d010101010100")[:14] + bytes([kind, 0]) + bytes([0x83]) \
        + len(body).to_bytes(3, "big") + body


def mxf_header(material, source):
    """Header metadata of one material and one file source package, each with a timecode track."""
    def uid(n):
        return bytes(15) + bytes([n])

    def refs(*ids):
        return struct.pack(">II", len(ids), 16) + b"".join(ids)

    out = b""
    for base, package_kind, frames in ((0x10, 0x36, material), (0x20, 0x37, source)):
        out += mxf_set(package_kind, [(0x3C0A, uid(base)), (0x4403, refs(uid(base + 1)))])
        out += mxf_set(0x3B, [(0x3C0A, uid(base + 1)), (0x4803, uid(base + 2))])
        out += mxf_set(0x0F, [(0x3C0A, uid(base + 2)), (0x1001, refs(uid(base + 3)))])
        out += mxf_set(0x14, [(0x3C0A, uid(base + 3)), (0x1501, struct.pack(">Q", frames)),
                              (0x1502, struct.pack(">H", 25)), (0x1503, b"\0")])
    return out


# An x264 stream's first access unit up to its first slice's header: sequence and picture
# parameter sets, a picture-timing message naming 01:02:03:04, an IDR slice.
H264_SPS = bytes.fromhex("67f4000d919640507ec044000003000400000300c87c50a920")
H264_PPS = bytes.fromhex("68ebc3c44844")
H264_PICTURE = b"".join(b"\0\0\0\1" + unit for unit in [
    H264_SPS, H264_PPS, bytes.fromhex("0601090804040c208000004080"),
    bytes.fromhex("6588840cfffef686f814d85323affff250067f3001")])


# An AVCHD camera's MDPM message: its time code pack and recording date, in an SEI unit of its own
# (no byte of it needs an emulation-prevention byte).
H264_MDPM = bytes.fromhex("06052417ee8c60f84d11d98cd60800200c9a66") + b"MDPM" + bytes.fromhex(
    "03" "1313101111" "1812201904" "1924222405" "80")


def avcc_picture():
    """The same picture as MP4 keeps it: an avcC record (its size first), then length-prefixed units."""
    record = bytes([1, 0xf4, 0, 0x0d, 0xff, 0xe1]) + len(H264_SPS).to_bytes(2, "big") + H264_SPS + b"\1" \
        + len(H264_PPS).to_bytes(2, "big") + H264_PPS
    units = [bytes.fromhex("0601090804040c208000004080"), bytes.fromhex("6588840cfffef686f814d85323affff250067f3001")]
    return bytes([len(record)]) + record + b"".join(len(u).to_bytes(4, "big") + u for u in units)


def stream_seeds():
    """Short program and transport streams as FFmpeg writes them (64x64, a fifth of a second)."""
    kinds = {"mpeg2.mpg": ["-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"],
             "mpeg2.ts": ["-c:v", "mpeg2video", "-bf", "2", "-c:a", "mp2", "-f", "mpegts"],
             "h264.m2ts": ["-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"],
             "h264aac.ts": ["-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mpegts"]}
    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        for name, args in kinds.items():
            path = os.path.join(work, name)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x64:rate=25", "-f", "lavfi",
                            "-i", "sine=sample_rate=48000", *args, "-t", "0.2", path], check=True)
            with open(path, "rb") as f:
                seeds[name] = f.read()
    return seeds


def main(folder):
    seeds = {
        "fuzz_wavreader": wav_seeds(),
        "fuzz_ixml": {"recorder.xml": IXML, "tracks.xml": IXML.replace(b"<SCENE>12A</SCENE>", b""),
                      "empty.xml": b'<?xml version="1.0"?><BWFXML></BWFXML>\0\0\0',
                      # What Qt's XML reader takes and this reader once refused or read otherwise: a
                      # character cut off by the chunk's end, NUL bytes in the declaration and in a
                      # text, line breaks, a byte-order mark inside a text.
                      "cutcharacter.xml": b'<?xml version="1.0"?><BWFXML></BWFXML>\xed\0\0',
                      "nuldeclaration.xml": b'<?xml\0v?><BWFXML></BWFXML>\0',
                      "nultext.xml": b'<?xml version="1.0"?><BWFXML><PROJECT>F]\0m</PROJECT></BWFXML>',
                      "linebreak.xml": b'<?xml version="1.0"?><BWFXML><SCENE>1\r2A\r\n</SCENE></BWFXML>',
                      "bomtext.xml": b'<?xml version="1.0"?><BWFXML><SCENE>\xef\xbb\xbf12A</SCENE></BWFXML>'},
        "fuzz_probejson": probe_seeds(),
        "fuzz_timecode": {"25.txt": b"25\n10:00:00:00", "df.txt": b"29.97d\n01:00:00;00",
                          "slow.txt": b"23.976\n00:59:59:23", "fraction.txt": b"50\n01:02:03.500"},
        "fuzz_cues": {"a.srt": b"1\n00:00:01,000 --> 00:00:02,500\nFirst line\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond\n",
                      "a.vtt": b"WEBVTT\n\nintro\n00:00:01.000 --> 00:00:02.500 align:start\nFirst\n\nNOTE x\n\n00:01.000 --> 00:02.000\nShort\n"},
        "fuzz_mxfgop": {"mxf.bin": mxf_header(900000, 900025), "gop.bin": bytes.fromhex("0000000001b828b986c0"),
                        "gopdf.bin": bytes.fromhex("ff000001b884080240")},
        # A parameter set whose frame number length overflowed a signed sum, once.
        "fuzz_h264timing": {"annexb.bin": b"\0\0" + H264_PICTURE, "avcc.bin": b"\1" + avcc_picture(),
                            "mdpm.bin": b"\0\0\0\0\0\1" + H264_MDPM + H264_PICTURE,
                            "longlength.bin": bytes.fromhex("00000000200000 0167f400004b00000000".replace(" ", ""))
                            + b"\xff" * 96 + b"\0" * 3},
        "fuzz_mpegstreams": stream_seeds(),
        "fuzz_ltc": {"ltc25.raw": ltc_signal(4), "silence.raw": b"\0" * 2048},
        "fuzz_settings": {"prefs.json": json.dumps({"version": "3.2.4", "FFmpeg": "/usr/bin/ffmpeg", "huntirig": False,
                                                     "colorsystem": "29.97d", "gop": 100, "gainVol": "9",
                                                     "patchlist": [True, True, False], "mainPos": [0, 0, 714, 1008],
                                                     "videoResList": ["original", "1280x720"], "parallelRenders": "2"},
                                                    indent=4).encode(),
                          "empty.json": b"{}", "broken.json": b'{"version": "3.2.4",}'},
    }
    for target, files in seeds.items():
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
