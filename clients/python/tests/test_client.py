# SPDX-License-Identifier: GPL-3.0-or-later
"""The client against a scripted server in this process: the greeting, the
records, pipelined measurement requests, retries and errors."""

import os
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from nimbusevm import AutomationClient, AutomationError, LineReader, parse_frame, zone_pixels  # noqa: E402
from nimbusevm import records  # noqa: E402
from nimbusevm.__main__ import main  # noqa: E402


def header_block():
    lines = ["sep=;"]
    for tag in records.header_tags():
        lines.append(tag + ";Timestamp")
    return "".join(line + "\r\n" for line in lines)


VER = "#VER;00-00-00-01;3.133.1.26;4.7.3.0;2.4.0.7;78;2;EVM v4.7\r\n"
CAL = "#CAL;1700000000001;9;2;0A;FF\r\n"


def frame_lines(transaction, columns=3, rows=3, distance=1000):
    pixels = 72 if columns == 8 else 18
    values = []
    for pixel in range(pixels):
        values += [distance + pixel, 50, 0, 0]
    obj = "#OBJ;1700000000100;%d;%d;%d;%s" % (transaction, rows, columns, ";".join(map(str, values)))
    subframes = 4 if columns == 8 else 1
    lines = [obj]
    lines += ["#TMP;1700000000100;%d;-10" % transaction] * subframes
    lines += ["#LIGHT;1700000000100;%d;400;300;20" % transaction] * subframes
    lines.append("#RES;1700000000100;%d;0f;f6" % transaction)
    return "".join(line + "\r\n" for line in lines)


class ScriptedServer:
    """Greets like the program and answers each "(M1)" with a frame."""

    def __init__(self, greeting=None, measure=True, refuse_first=0):
        self.greeting = header_block() + VER + CAL if greeting is None else greeting
        self.measure = measure
        self.refuse_first = refuse_first
        self.received = b""
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        connections = 0
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connections += 1
            if connections <= self.refuse_first:
                connection.sendall((header_block() +
                                    "#ERR;Retrieve serial numbers and other information. COM stream not open.\r\n"
                                    ).encode())
                connection.close()
                continue
            # Split the greeting in the middle of a line.
            data = self.greeting.encode()
            connection.sendall(data[:17])
            time.sleep(0.01)
            connection.sendall(data[17:])
            transaction = 0
            while True:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                self.received += chunk
                for _ in range(chunk.count(b"(M1)") if self.measure else 0):
                    transaction += 1
                    connection.sendall(frame_lines(transaction).encode()
                                       + b"#ITT;1700000000101;550;6;1;Long;3 x 3;0;0\r\n")
                if b"(C1)" in chunk:
                    connection.sendall(b"#CAL;1700000000200;10;1;00\r\n")
                if b"(C0)" in chunk:
                    connection.sendall(b"#ERR;Retrieve calibration data. Command failed. Error code: 3\r\n")
                if b"(L1)" in chunk:
                    connection.sendall(b"#LINK;1700000000400;29.9;12.4;0\r\n#LINK;1700000000401;0.0;;3\r\n")
                if b"(P3)" in chunk:
                    connection.sendall(b"#ITT;1700000000300;125;6;255;Long;8 x 8;0;0\r\n")
            connection.close()

    def close(self):
        self.listener.close()


class LineReaderTest(unittest.TestCase):
    def test_lines_split_anywhere(self):
        reader = LineReader()
        self.assertEqual(reader.feed(b"#TMP;1;2;-1"), [])
        self.assertEqual(reader.feed(b"0\r"), [])
        self.assertEqual(reader.feed(b"\n#ITT;x\r\n#R"), ["#TMP;1;2;-10", "#ITT;x"])
        self.assertEqual(reader.pending, 2)


class RecordsTest(unittest.TestCase):
    def test_zone_pixels(self):
        self.assertEqual(zone_pixels(3, 3), list(range(9)))
        self.assertEqual(zone_pixels(4, 4), [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16])
        eight = zone_pixels(8, 8)
        self.assertEqual(eight[:9], [0, 1, 2, 3, 4, 5, 6, 7, 9])
        self.assertEqual(eight[63], 70)

    def test_frame(self):
        frame = parse_frame(frame_lines(7, columns=4, rows=4).rstrip("\r\n").split("\r\n"))
        self.assertEqual((frame.columns, frame.rows, frame.transaction_id), (4, 4, 7))
        self.assertEqual(len(frame.zones), 16)
        # Zone 8 is pixel 9 (numbered from 0).
        self.assertEqual(frame.distances()[8], 1009)
        self.assertEqual(frame.confidences(1)[0], 0)
        self.assertEqual(frame.temperatures, [-10])
        self.assertEqual(frame.raw, bytes([0x0F, 0xF6]))

    def test_eight_by_eight_frame(self):
        frame = parse_frame(frame_lines(1, columns=8, rows=8).rstrip("\r\n").split("\r\n"))
        self.assertEqual(len(frame.zones), 64)
        self.assertEqual(frame.distances()[63], 1070)
        self.assertEqual(len(frame.temperatures), 4)

    def test_broken_frames(self):
        with self.assertRaises(records.RecordError):
            parse_frame(["#OBJ;1;2;3;3;1;2", "#RES;1;2;0f"])
        with self.assertRaises(records.RecordError):
            parse_frame(["#TMP;1;2;3"])
        with self.assertRaises(records.RecordError):
            parse_frame(frame_lines(1).rstrip("\r\n").split("\r\n")[:-1] + ["#RES;1;2;zz"])

    def test_identification_and_calibration(self):
        ver = records.parse_identification(VER.strip())
        self.assertEqual(ver.serial_number, "00-00-00-01")
        self.assertEqual(ver.evm_version, "v4.7")
        cal = records.parse_calibration(CAL.strip())
        self.assertEqual((cal.operation, cal.data), (2, bytes([0x0A, 0xFF])))


    def test_link_status(self):
        status = records.parse_link_status("#LINK;1700000000400;29.9;12.4;2")
        self.assertEqual((status.timestamp, status.frames_per_second, status.link_ms_per_cycle,
                          status.failed_exchanges), (1700000000400, 29.9, 12.4, 2))
        # No cycle in the last seconds: no link time.
        self.assertIsNone(records.parse_link_status("#LINK;1;0.0;;0").link_ms_per_cycle)
        for broken in ("#LINK;1;2.0;3.0", "#LINK;x;2.0;3.0;0", "#ITT;1;2;3;4"):
            with self.assertRaises(records.RecordError):
                records.parse_link_status(broken)


class ClientTest(unittest.TestCase):
    def setUp(self):
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.close()

    def test_greeting(self):
        self.server = ScriptedServer()
        with AutomationClient(port=self.server.port) as client:
            identification = client.connect(timeout=5)
            self.assertEqual(identification.chip_id, "78")
            self.assertEqual(client.calibration.data, bytes([0x0A, 0xFF]))
            self.assertEqual(len(client.header), 1 + len(records.header_tags()))

    def test_connect_retries_until_the_module_is_there(self):
        self.server = ScriptedServer(refuse_first=2)
        with AutomationClient(port=self.server.port) as client:
            self.assertEqual(client.connect(timeout=10).serial_number, "00-00-00-01")

    def test_connect_gives_up(self):
        self.server = ScriptedServer(refuse_first=100)
        with AutomationClient(port=self.server.port) as client:
            with self.assertRaises(AutomationError):
                client.connect(timeout=1.2)

    def test_measure_pipelines_requests(self):
        self.server = ScriptedServer()
        recorded = []
        with AutomationClient(port=self.server.port, recorder=recorded.append) as client:
            client.connect(timeout=5)
            frames = client.measure(10, outstanding=3, timeout=10)
        self.assertEqual([f.transaction_id for f in frames], list(range(1, 11)))
        self.assertEqual(frames[0].distances()[:3], [1000, 1001, 1002])
        self.assertEqual(self.server.received.count(b"(M1)"), 10)
        self.assertEqual(recorded[0], "sep=;")
        self.assertEqual(client.settings.zone_mode, "3 x 3")

    def test_measure_repeats_a_request_that_brought_nothing(self):
        self.server = ScriptedServer(measure=False)
        with AutomationClient(port=self.server.port) as client:
            client.connect(timeout=5)
            with self.assertRaises(AutomationError):
                client.measure(1, timeout=2.6)
        # The first request, then one per second without a frame.
        self.assertGreaterEqual(self.server.received.count(b"(M1)"), 3)

    def test_calibration(self):
        self.server = ScriptedServer()
        with AutomationClient(port=self.server.port) as client:
            client.connect(timeout=5)
            self.assertEqual(client.calibrate(1).operation, 1)
            with self.assertRaises(AutomationError):
                client.calibrate(0, timeout=5)

    def test_settings_commands(self):
        self.server = ScriptedServer()
        with AutomationClient(port=self.server.port) as client:
            client.connect(timeout=5)
            self.assertEqual(client.set_zone_mode("8 x 8").iterations, 125)
            client.set_iterations(550)
            client.set_threshold(7)
            client.set_spad_map(2)
            client.set_histograms(reference=True, long_range=True)
            client.set_short_range(False)
            client.measure(1, timeout=5)
        self.assertIn(b"(P3)(I550)(T7)(S2)(H3)(R0)", self.server.received)


    def test_link_status_on_request(self):
        self.server = ScriptedServer()
        with AutomationClient(port=self.server.port) as client:
            client.connect(timeout=5)
            status = client.link_status(timeout=5)
        self.assertEqual((status.frames_per_second, status.link_ms_per_cycle, status.failed_exchanges),
                         (29.9, 12.4, 0))
        self.assertIn(b"(L1)", self.server.received)


class CommandLineTest(unittest.TestCase):
    def test_record_writes_the_lines_received(self):
        server = ScriptedServer()
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "out.csv")
                self.assertEqual(main(["record", "--frames", "5", "--port", str(server.port), path]), 0)
                with open(path, "rb") as output:
                    text = output.read().decode("latin-1")
        finally:
            server.close()
        self.assertTrue(text.startswith(header_block() + VER + CAL))
        # Five frames and the header line of the tag.
        self.assertEqual(text.count("\r\n#RES;"), 1 + 5)
        self.assertTrue(text.endswith("\r\n") and text.split("\r\n")[-2].startswith("#RES;"))
        self.assertNotIn("\n", text.replace("\r\n", ""))


if __name__ == "__main__":
    unittest.main()
