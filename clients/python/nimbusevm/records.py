# SPDX-License-Identifier: GPL-3.0-or-later
"""The measurement log's lines as plain Python objects (docs/log-format.md)."""

from dataclasses import dataclass, field
from typing import Dict, List, Optional

LINE_END = b"\r\n"


class LineReader:
    """Splits a byte stream into log lines ending in CR LF.

    A line is handed out only once its line end has arrived, so a line split
    over several reads comes out whole. Lines are returned without the
    line end, decoded as Latin-1 (the log holds ASCII only).
    """

    def __init__(self):
        self._pending = bytearray()

    def feed(self, data: bytes) -> List[str]:
        self._pending += data
        lines = []
        while True:
            end = self._pending.find(LINE_END)
            if end < 0:
                return lines
            lines.append(bytes(self._pending[:end]).decode("latin-1"))
            del self._pending[: end + len(LINE_END)]

    @property
    def pending(self) -> int:
        return len(self._pending)


def tag_of(line: str) -> str:
    return line.split(";", 1)[0]


def zone_pixels(columns: int, rows: int) -> List[int]:
    """The pixel (storage position, from 0) of each zone in a zone mode.

    zone = row * columns + column. 3 x 3 and 3 x 6: one pixel per zone; 4 x 4:
    the zones skip pixel 8; 8 x 8: each row of 8 zones takes 8 of 9 pixels.
    """
    zones = columns * rows
    if columns == 4:
        return [z if z < 8 else z + 1 for z in range(zones)]
    if columns == 8:
        return [9 * (z // 8) + (z % 8) for z in range(zones)]
    return list(range(zones))


@dataclass
class ZoneObject:
    distance: int  # mm
    confidence: int  # 0: no object


@dataclass
class Frame:
    """One new measurement frame: its "#OBJ", "#TMP", "#LIGHT" and "#RES" lines."""

    timestamp: int  # ms since 1970-01-01 UTC, when the program wrote "#OBJ"
    transaction_id: int
    columns: int
    rows: int
    # Per zone (row * columns + column): the first and the second object.
    zones: List[List[ZoneObject]]
    temperatures: List[int] = field(default_factory=list)  # per sub-frame, °C
    object_photons: List[int] = field(default_factory=list)
    reference_photons: List[int] = field(default_factory=list)
    background_light: List[int] = field(default_factory=list)
    raw: bytes = b""  # the "#RES" payload bytes
    lines: List[str] = field(default_factory=list)

    def distances(self, obj: int = 0) -> List[int]:
        return [zone[obj].distance for zone in self.zones]

    def confidences(self, obj: int = 0) -> List[int]:
        return [zone[obj].confidence for zone in self.zones]


@dataclass
class Identification:
    serial_number: str
    app0_version: str
    program_version: str
    host_driver_version: str
    chip_id: str
    chip_revision: str
    evm_version: str


@dataclass
class Calibration:
    timestamp: int
    transaction_id: int
    operation: int
    data: bytes


@dataclass
class Settings:
    timestamp: int
    iterations: int
    threshold: int
    spad_map: int
    range: str
    zone_mode: str
    descattering: bool
    short_range: bool


@dataclass
class LinkStatus:
    """The answer to "(L1)": how the program's measurement runs."""

    timestamp: int  # ms since 1970-01-01 UTC
    frames_per_second: float  # new frames, over the last 3 s
    link_ms_per_cycle: Optional[float]  # None: no cycle ran in the last 3 s
    failed_exchanges: int  # in the last 60 s


class RecordError(ValueError):
    """A line that does not have the form of its record."""


def _ints(fields: List[str], what: str) -> List[int]:
    try:
        return [int(f) for f in fields]
    except ValueError as error:
        raise RecordError("%s: %s" % (what, error)) from None


def parse_frame(lines: List[str]) -> Frame:
    """A frame from its lines, "#OBJ" first and "#RES" last."""
    if not lines or tag_of(lines[0]) != "#OBJ" or tag_of(lines[-1]) != "#RES":
        raise RecordError("a frame runs from #OBJ to #RES")
    obj = lines[0].split(";")
    if len(obj) < 5:
        raise RecordError("#OBJ line too short")
    header = _ints(obj[1:5], "#OBJ")
    timestamp, transaction, rows, columns = header  # the size columns are swapped
    values = _ints(obj[5:], "#OBJ values")
    pixels = zone_pixels(columns, rows)
    if len(values) < 4 * (max(pixels) + 1 if pixels else 0):
        raise RecordError("#OBJ carries %d values, too few for %d x %d" % (len(values), columns, rows))
    zones = []
    for pixel in pixels:
        v = values[4 * pixel : 4 * pixel + 4]
        zones.append([ZoneObject(v[0], v[1]), ZoneObject(v[2], v[3])])
    frame = Frame(timestamp, transaction, columns, rows, zones, lines=list(lines))
    for line in lines[1:-1]:
        fields = line.split(";")
        tag = fields[0]
        if tag == "#TMP" and len(fields) == 4:
            frame.temperatures.append(_ints(fields[3:4], "#TMP")[0])
        elif tag == "#LIGHT" and len(fields) == 6:
            light = _ints(fields[3:6], "#LIGHT")
            frame.object_photons.append(light[0])
            frame.reference_photons.append(light[1])
            frame.background_light.append(light[2])
        else:
            raise RecordError("unexpected line inside a frame: %s" % line[:40])
    res = lines[-1].split(";")
    try:
        frame.raw = bytes(int(f, 16) for f in res[3:])
    except ValueError:
        raise RecordError("#RES payload is not hex") from None
    return frame


def parse_identification(line: str) -> Identification:
    fields = line.split(";")
    if len(fields) != 8 or fields[0] != "#VER":
        raise RecordError("#VER has 8 fields")
    evm = fields[7][4:] if fields[7].startswith("EVM ") else fields[7]
    return Identification(*fields[1:7], evm)


def parse_calibration(line: str) -> Calibration:
    fields = line.split(";")
    if len(fields) < 4 or fields[0] != "#CAL":
        raise RecordError("#CAL has at least 4 fields")
    timestamp, transaction, operation = _ints(fields[1:4], "#CAL")
    try:
        data = bytes(int(f, 16) for f in fields[4:])
    except ValueError:
        raise RecordError("#CAL data is not hex") from None
    return Calibration(timestamp, transaction, operation, data)


def parse_settings(line: str) -> Settings:
    fields = line.split(";")
    if len(fields) != 9 or fields[0] != "#ITT":
        raise RecordError("#ITT has 9 fields")
    timestamp, iterations, threshold, spad = _ints(fields[1:5], "#ITT")
    return Settings(timestamp, iterations, threshold, spad, fields[5], fields[6], fields[7] == "1", fields[8] == "1")


def parse_link_status(line: str) -> LinkStatus:
    fields = line.split(";")
    if len(fields) != 5 or fields[0] != "#LINK":
        raise RecordError("#LINK has 5 fields")
    try:
        return LinkStatus(int(fields[1]), float(fields[2]), float(fields[3]) if fields[3] else None, int(fields[4]))
    except ValueError as error:
        raise RecordError("#LINK: %s" % error) from None


def header_tags() -> List[str]:
    """The tags of the header block, in order, after "sep=;"."""
    tags = ["#VER", "#CAL"]
    for channel in range(5):
        tags += ["#HECAL%d" % channel, "#HOCAL%d" % channel]
    tags += ["#HLONG%02d" % n for n in range(1, 19)]
    tags += ["#STATISTIC", "#OBJ", "#LIGHT", "#TMP", "#RES", "#ITT"]
    return tags


def group_by_tag(lines: List[str]) -> Dict[str, List[str]]:
    grouped: Dict[str, List[str]] = {}
    for line in lines:
        grouped.setdefault(tag_of(line), []).append(line)
    return grouped


def first(lines: List[str], tag: str) -> Optional[str]:
    for line in lines:
        if tag_of(line) == tag:
            return line
    return None
