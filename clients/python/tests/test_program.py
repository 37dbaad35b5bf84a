# SPDX-License-Identifier: GPL-3.0-or-later
"""The client against the real program (nimbus-evm) and the simulated module
(nimbus-evm-sim), both started here as processes. Runs when the build gives
their paths in NIMBUS_EVM and NIMBUS_EVM_SIM and a display is there (the
CTest test python_client_against_program, under xvfb-run); skipped otherwise."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from nimbusevm import AutomationClient  # noqa: E402

PROGRAM = os.environ.get("NIMBUS_EVM")
SIMULATOR = os.environ.get("NIMBUS_EVM_SIM")


@unittest.skipUnless(PROGRAM and SIMULATOR and os.environ.get("DISPLAY"),
                     "needs NIMBUS_EVM, NIMBUS_EVM_SIM and a display")
class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.simulator = subprocess.Popen([SIMULATOR, "--device-type", "c"], stdout=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        while True:
            line = self.simulator.stdout.readline()
            if line.rstrip().endswith("ready"):
                break
            if not line or time.monotonic() > deadline:
                self.fail("the simulator did not get ready")
        environment = dict(os.environ, XDG_CONFIG_HOME=self.folder.name)
        self.program = subprocess.Popen([PROGRAM], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def tearDown(self):
        self.program.send_signal(signal.SIGTERM)
        self.program.wait(timeout=30)
        self.simulator.send_signal(signal.SIGTERM)
        # The simulator ends cleanly when stopped.
        self.assertEqual(self.simulator.wait(timeout=30), 0)
        self.simulator.stdout.close()
        self.folder.cleanup()

    def test_session(self):
        lines = []
        with AutomationClient(recorder=lines.append) as client:
            module = client.connect(timeout=90)
            self.assertEqual(module.program_version, "4.7.3.0")
            self.assertEqual(module.evm_version, "v4.7")
            self.assertEqual(client.set_zone_mode("4 x 4").zone_mode, "4 x 4")
            client.set_threshold(9)
            frames = client.measure(30, timeout=60)
            self.assertEqual(len(frames), 30)
            for frame in frames:
                self.assertEqual((frame.columns, frame.rows, len(frame.zones)), (4, 4, 16))
            # The simulated scene: a wall about 2 m away with a person in front of it.
            nearest = [min(d for d in frame.distances() if d > 0) for frame in frames]
            self.assertTrue(all(200 < d < 4000 for d in nearest), nearest)
            self.assertEqual(client.settings.threshold, 9)
            # Just measured: frames arrived, cycles ran, nothing failed.
            status = client.link_status()
            self.assertGreater(status.frames_per_second, 0.0)
            self.assertGreater(status.link_ms_per_cycle or 0.0, 0.0)
            self.assertEqual(status.failed_exchanges, 0)
            self.assertEqual(client.calibrate(2).operation, 2)
            self.assertEqual(client.errors, [])
        # A second client is served after the first left.
        with AutomationClient() as client:
            client.connect(timeout=30)
            self.assertEqual(len(client.measure(3, timeout=30)), 3)


if __name__ == "__main__":
    unittest.main()
