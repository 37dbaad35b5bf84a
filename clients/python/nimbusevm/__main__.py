# SPDX-License-Identifier: GPL-3.0-or-later
"""Command line: record N frames through the program's automation server.

    python3 -m nimbusevm record --frames 100 --zone-mode "8 x 8" run.csv

The CSV file holds every line the program sent, from its header block to the
last line of the last frame, each ended by CR LF: the program's own log
format (docs/log-format.md).
"""

import argparse
import sys

from .client import DEFAULT_HOST, DEFAULT_PORT, ZONE_MODES, AutomationClient, AutomationError


def record(arguments) -> int:
    lines = []
    client = AutomationClient(arguments.host, arguments.port, recorder=lines.append)
    try:
        with client:
            identification = client.connect(timeout=arguments.connect_timeout)
            if arguments.zone_mode:
                client.set_zone_mode(arguments.zone_mode)
            if arguments.iterations is not None:
                client.set_iterations(arguments.iterations)
            if arguments.threshold is not None:
                client.set_threshold(arguments.threshold)
            frames = client.measure(arguments.frames, outstanding=arguments.outstanding,
                                    timeout=arguments.timeout)
    except (AutomationError, OSError) as error:
        print("nimbusevm: %s" % error, file=sys.stderr)
        return 1
    # Up to the line that completed the last frame.
    last = frames[-1].lines[-1] if frames else None
    end = len(lines) - lines[::-1].index(last) if last in lines else len(lines)
    with open(arguments.output, "w", newline="", encoding="latin-1") as output:
        for line in lines[:end]:
            output.write(line + "\r\n")
    mode = "%d x %d" % (frames[-1].columns, frames[-1].rows) if frames else "-"
    print("%d frames (%s) of module %s written to %s" % (len(frames), mode, identification.serial_number,
                                                          arguments.output))
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m nimbusevm", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    rec = commands.add_parser("record", help="record N frames to a CSV file")
    rec.add_argument("output", help="CSV file to write")
    rec.add_argument("--frames", type=int, default=100)
    rec.add_argument("--zone-mode", choices=ZONE_MODES)
    rec.add_argument("--iterations", type=int)
    rec.add_argument("--threshold", type=int)
    rec.add_argument("--outstanding", type=int, default=4, help="measurement requests kept waiting (default 4)")
    rec.add_argument("--host", default=DEFAULT_HOST)
    rec.add_argument("--port", type=int, default=DEFAULT_PORT)
    rec.add_argument("--connect-timeout", type=float, default=30.0)
    rec.add_argument("--timeout", type=float, default=120.0, help="seconds for all frames")
    arguments = parser.parse_args(argv)
    if arguments.command == "record":
        return record(arguments)
    return 2


if __name__ == "__main__":
    sys.exit(main())
