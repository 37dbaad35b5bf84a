# SPDX-License-Identifier: GPL-3.0-or-later
"""Python client of the NIMBUS EVM program's automation server.

Standard library only. See docs/automation.md for the protocol and
README.md beside this package for examples.
"""

from .client import AutomationClient, AutomationError, DEFAULT_HOST, DEFAULT_PORT
from .records import (Calibration, Frame, Identification, LineReader, LinkStatus, Settings, ZoneObject, parse_frame,
                      zone_pixels)

__all__ = [
    "AutomationClient",
    "AutomationError",
    "Calibration",
    "DEFAULT_HOST",
    "DEFAULT_PORT",
    "Frame",
    "Identification",
    "LineReader",
    "LinkStatus",
    "Settings",
    "ZoneObject",
    "parse_frame",
    "zone_pixels",
]
