# SPDX-License-Identifier: GPL-3.0-or-later
"""The connection to the program's automation server (docs/automation.md)."""

import socket
import time
from typing import Callable, List, Optional

from . import records
from .records import Calibration, Frame, Identification, LineReader, LinkStatus, Settings, tag_of

DEFAULT_HOST = "127.0.0.1"
DEFAULT_PORT = 39998

# The zone modes in the order the program offers them; a module offers a
# prefix of this list (NimbusA: 3 x 3 only, NimbusC: all four).
ZONE_MODES = ["3 x 3", "4 x 4", "3 x 6", "8 x 8"]


class AutomationError(RuntimeError):
    """The program refused or failed a request, or did not answer in time."""


class AutomationClient:
    """A connection to the program's automation server.

    Every line the program sends is handed to `recorder` (when given) in the
    order it arrived, without its line end: writing each with "\\r\\n" gives
    the same text as the program's own log file.
    """

    def __init__(self, host: str = DEFAULT_HOST, port: int = DEFAULT_PORT,
                 recorder: Optional[Callable[[str], None]] = None):
        self.host = host
        self.port = port
        self.recorder = recorder
        self.header: List[str] = []
        self.identification: Optional[Identification] = None
        self.calibration: Optional[Calibration] = None
        self.settings: Optional[Settings] = None
        self.errors: List[str] = []
        self._socket: Optional[socket.socket] = None
        self._reader = LineReader()
        self._lines: List[str] = []

    # -- connection -------------------------------------------------------

    def connect(self, timeout: float = 30.0) -> Identification:
        """Connects and reads what the program sends first: the header block,
        the module's identification ("#VER") and its calibration ("#CAL").

        While the module is not active yet the identification fails; the
        client then connects again until `timeout` seconds have passed.
        """
        deadline = time.monotonic() + timeout
        last_error = "no answer"
        while True:
            try:
                self._open(deadline)
                self._read_header(deadline)
                self.identification = self._wait_identification(deadline)
                self.calibration = self._wait_record("#CAL", "#ERR;Retrieve calibration data.", deadline,
                                                     records.parse_calibration)
                return self.identification
            except (OSError, AutomationError) as error:
                last_error = str(error)
                self.close()
            if time.monotonic() + 0.5 > deadline:
                raise AutomationError("not connected within %.0f s: %s" % (timeout, last_error))
            time.sleep(0.5)

    def close(self) -> None:
        if self._socket is not None:
            try:
                self._socket.close()
            finally:
                self._socket = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _open(self, deadline: float) -> None:
        self.close()
        self._reader = LineReader()
        self._lines = []
        self.header = []
        remaining = max(0.1, deadline - time.monotonic())
        self._socket = socket.create_connection((self.host, self.port), timeout=remaining)
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _read_header(self, deadline: float) -> None:
        expected = ["sep=;"] + records.header_tags()
        while len(self.header) < len(expected):
            line = self._next_line(deadline)
            if line is None:
                raise AutomationError("the header block did not arrive")
            want = expected[len(self.header)]
            if (line if want == "sep=;" else tag_of(line)) != want:
                raise AutomationError("header line %d is %r, expected %s" % (len(self.header), line[:40], want))
            self.header.append(line)

    def _wait_identification(self, deadline: float) -> Identification:
        return self._wait_record("#VER", "#ERR;Retrieve serial numbers and other information.", deadline,
                                 records.parse_identification)

    def _wait_record(self, tag: str, failure: str, deadline: float, parse):
        while True:
            line = self._next_line(deadline)
            if line is None:
                raise AutomationError("no %s record arrived" % tag)
            if tag_of(line) == tag:
                return parse(line)
            if line.startswith(failure):
                raise AutomationError(line)

    # -- lines ------------------------------------------------------------

    def _next_line(self, deadline: float) -> Optional[str]:
        """The next line, or None when none arrived before `deadline`."""
        while not self._lines:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            if self._socket is None:
                raise AutomationError("not connected")
            self._socket.settimeout(remaining)
            try:
                data = self._socket.recv(1 << 16)
            except socket.timeout:
                return None
            if not data:
                raise AutomationError("the program closed the connection")
            self._lines.extend(self._reader.feed(data))
        line = self._lines.pop(0)
        if self.recorder is not None:
            self.recorder(line)
        if tag_of(line) == "#ITT" and line.count(";") == 8 and not line.startswith("#ITT;Timestamp"):
            self.settings = records.parse_settings(line)
        elif line.startswith("#ERR;"):
            self.errors.append(line)
        return line

    def send(self, command: str) -> None:
        """Sends one command, for example "M1" as "(M1)"."""
        if self._socket is None:
            raise AutomationError("not connected")
        self._socket.sendall(("(%s)" % command).encode("ascii"))

    def read_lines(self, seconds: float) -> List[str]:
        """Every line that arrives within `seconds`."""
        deadline = time.monotonic() + seconds
        lines = []
        while True:
            line = self._next_line(deadline)
            if line is None:
                return lines
            lines.append(line)

    # -- settings ---------------------------------------------------------

    def set_iterations(self, iterations: int) -> None:
        self.send("I%d" % iterations)

    def set_threshold(self, threshold: int) -> None:
        self.send("T%d" % threshold)

    def set_spad_map(self, index: int) -> None:
        """Selects the SPAD map at `index` of those the zone mode offers (the
        last one for a larger index); reads the calibration back ("#CAL")."""
        self.send("S%d" % index)

    def set_histograms(self, reference: bool, long_range: bool) -> None:
        self.send("H%d" % ((1 if reference else 0) | (2 if long_range else 0)))

    def set_short_range(self, on: bool) -> None:
        self.send("R%d" % (1 if on else 0))

    def set_zone_mode(self, mode: str, timeout: float = 10.0) -> Settings:
        """Selects the zone mode "3 x 3", "4 x 4", "3 x 6" or "8 x 8" and
        waits for the settings record that states it. AutomationError when
        the module does not offer the mode."""
        if mode not in ZONE_MODES:
            raise ValueError("zone mode must be one of %s" % ", ".join(ZONE_MODES))
        self.send("P%d" % ZONE_MODES.index(mode))
        deadline = time.monotonic() + timeout
        provoked = False
        while True:
            line = self._next_line(min(deadline, time.monotonic() + 1.0))
            if line is None:
                if self.settings is not None and self.settings.zone_mode == mode and provoked:
                    return self.settings
                if time.monotonic() >= deadline:
                    raise AutomationError("no settings record stating the zone mode %s" % mode)
                if not provoked:
                    # Already in that mode: nothing was sent to the sensor, so
                    # no settings record follows. A measurement states them.
                    self.send("M1")
                    provoked = True
                continue
            if tag_of(line) == "#ITT" and self.settings is not None:
                if self.settings.zone_mode == mode:
                    return self.settings
                if provoked:
                    raise AutomationError("the module does not offer the zone mode %s (it measures in %s)"
                                          % (mode, self.settings.zone_mode))

    # -- operations -------------------------------------------------------

    def calibrate(self, operation: int, timeout: float = 30.0) -> Calibration:
        """0 new calibration, 1 clear, 2 read back; returns its "#CAL" record."""
        self.send("C%d" % operation)
        deadline = time.monotonic() + timeout
        while True:
            line = self._next_line(deadline)
            if line is None:
                raise AutomationError("no calibration record within %.0f s" % timeout)
            if tag_of(line) == "#CAL":
                calibration = records.parse_calibration(line)
                if calibration.operation == operation:
                    self.calibration = calibration
                    return calibration
            elif line.startswith("#ERR;Retrieve calibration data."):
                raise AutomationError(line)

    def link_status(self, timeout: float = 10.0) -> LinkStatus:
        """How the measurement runs: new frames per second, link time per
        cycle and failed exchanges of the last minute ("#LINK")."""
        self.send("L1")
        deadline = time.monotonic() + timeout
        while True:
            line = self._next_line(deadline)
            if line is None:
                raise AutomationError("no link status within %.0f s" % timeout)
            if tag_of(line) == "#LINK":
                return records.parse_link_status(line)

    def measure(self, count: int, outstanding: int = 4, timeout: float = 60.0) -> List[Frame]:
        """Triggers measurements until `count` new frames have arrived and
        returns them in order.

        Keeps up to `outstanding` requests ("(M1)") waiting in the program, so
        that it measures on every tick of its 33 ms timer. A request whose
        cycle found no new frame from the sensor is repeated after a second
        without a frame.
        """
        if count <= 0:
            return []
        frames: List[Frame] = []
        sent = 0
        deadline = time.monotonic() + timeout
        last_progress = time.monotonic()
        current: Optional[List[str]] = None

        while sent < min(count, outstanding):
            self.send("M1")
            sent += 1
        while len(frames) < count:
            now = time.monotonic()
            if now >= deadline:
                raise AutomationError("%d of %d frames within %.0f s" % (len(frames), count, timeout))
            line = self._next_line(min(deadline, now + 0.25))
            if line is None:
                if time.monotonic() - last_progress > 1.0:
                    self.send("M1")
                    last_progress = time.monotonic()
                continue
            tag = tag_of(line)
            if tag == "#OBJ":
                current = [line]
            elif tag in ("#TMP", "#LIGHT") and current is not None:
                current.append(line)
            elif tag == "#RES" and current is not None:
                current.append(line)
                frames.append(records.parse_frame(current))
                current = None
                last_progress = time.monotonic()
                if sent < count and sent - len(frames) < outstanding:
                    self.send("M1")
                    sent += 1
        return frames
